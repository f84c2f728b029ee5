add_fuzz_target(NAME fuzz_tr151 SOURCES tr151_fuzz.cpp LIBS Tr151Inlet_core)
