add_fuzz_target(NAME fuzz_naviset SOURCES naviset_fuzz.cpp LIBS NavisetInlet_core)
