add_fuzz_target(NAME fuzz_asc SOURCES asc_fuzz.cpp LIBS AscInlet_core)
