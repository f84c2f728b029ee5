add_fuzz_target(NAME fuzz_granit SOURCES granit_fuzz.cpp LIBS GranitInlet_core)
