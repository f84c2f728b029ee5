# The fast track player's readers of outside bytes: the route answer and the "*.dat" track file.
add_fuzz_target(NAME fuzz_rushtrack_answer SOURCES rushtrack_answer_fuzz.cpp LIBS Rushtrack_core)
add_fuzz_target(NAME fuzz_rushtrack_trackfile SOURCES rushtrack_trackfile_fuzz.cpp LIBS Rushtrack_core)
