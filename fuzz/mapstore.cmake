add_fuzz_target(NAME fuzz_mapcodec SOURCES mapcodec_fuzz.cpp LIBS Mapcodec)
