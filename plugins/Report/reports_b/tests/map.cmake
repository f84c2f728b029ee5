# Reports 7 and 21 in the client host with the real Report and map plug-ins over a generated town:
# the map picture, the accident place from a press on the map, the request read back by the report
# server's job on the test database, its real answer shown, checked by hand and cut.
add_module_test(NAME tst_report_bodies_map
  SOURCES tst_report_bodies_map.cpp ${CMAKE_SOURCE_DIR}/plugins/Report/testing/bodiestestrig.h
  LIBS MainWindow_core shell_testprobe report_answers ReckonServer_core Mapvault_testing Qt5::Widgets
  DB TIMEOUT 240 ENV TZ=UTC)
target_compile_definitions(tst_report_bodies_map PRIVATE
  HOST_PLUGIN_DIR="${CMAKE_BINARY_DIR}/tests/hostplugins"
  REPORT_PLUGIN="$<TARGET_FILE:Report>" LUMO_PLUGIN="$<TARGET_FILE:Lumo>")
add_dependencies(tst_report_bodies_map standin_plugins Report Lumo)
