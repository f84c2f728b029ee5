add_fuzz_target(NAME fuzz_lumo_page SOURCES lumo_page_fuzz.cpp LIBS Lumo_core Qt5::Widgets)
