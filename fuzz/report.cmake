# The report plug-in's answer decoders, every layout in one target (the first byte picks it).
add_fuzz_target(NAME fuzz_report SOURCES report_fuzz.cpp LIBS report_answers)
