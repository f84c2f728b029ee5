add_fuzz_target(NAME fuzz_metering SOURCES metering_fuzz.cpp LIBS filetransfer metering)
# The report request readers of Wattreckon.
add_fuzz_target(NAME fuzz_metering_reports SOURCES metering_reports_fuzz.cpp LIBS Wattreckon_core)
