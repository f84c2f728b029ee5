# What the Archive reads from outside: the record frames every peer sends, and its journal's items.
add_fuzz_target(NAME fuzz_archive_records SOURCES archive_records_fuzz.cpp LIBS Archive_core)
