add_fuzz_target(NAME fuzz_tr206 SOURCES tr206_fuzz.cpp LIBS Tr206Inlet_core)
