add_fuzz_target(NAME fuzz_bk031 SOURCES bk031_fuzz.cpp LIBS PritokBk031Inlet_core)
