# The archive player's readers of black-box dump files (plain record dumps and MK7 packet dumps);
# only the reader's source, so the fuzz build does not compile the whole plug-in.
add_fuzz_target(NAME fuzz_player_dumps
  SOURCES player_dumps_fuzz.cpp ${CMAKE_SOURCE_DIR}/plugins/Player/readarcfile.cpp
  LIBS Tessil Qt5::Widgets Qt5::Sql)
