add_fuzz_target(NAME fuzz_metering SOURCES metering_fuzz.cpp LIBS filetransfer metering)
