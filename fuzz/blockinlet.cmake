add_fuzz_target(NAME fuzz_blockinlet SOURCES blockinlet_fuzz.cpp LIBS blockcore)
