add_fuzz_target(NAME fuzz_mapfilebase SOURCES mapfilebase_fuzz.cpp LIBS Mapvault)
