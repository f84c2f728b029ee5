add_fuzz_target(NAME fuzz_radio SOURCES radio_fuzz.cpp LIBS Radioinlet_core)
