add_fuzz_target(NAME fuzz_pritok SOURCES pritok_fuzz.cpp LIBS PritokInlet_core)
