add_fuzz_target(NAME fuzz_mapjournal SOURCES mapjournal_fuzz.cpp LIBS Mapvault)
