add_fuzz_target(NAME fuzz_fm4xxx SOURCES fm4xxx_fuzz.cpp LIBS Fm4xxxInlet_core)
