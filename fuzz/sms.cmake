add_fuzz_target(NAME fuzz_sms SOURCES sms_fuzz.cpp LIBS SmsInlet_core)
