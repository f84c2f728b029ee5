# Reports 9 (fuel), 25 (graphic) and 29 (sensor graph) in the client host with the real plug-in
# beside the stand-in connection and find plug-ins (addresses; a cancel or an answer during a
# look-up): hand-made answers checked cell by cell and curve point by point, requests from the panel and the forms read back by the report server's job on the test
# database, its real answers shown and cut at every object boundary.
add_module_test(NAME tst_report_bodies_charts SOURCES tst_report_bodies_charts.cpp ${CMAKE_SOURCE_DIR}/plugins/Report/testing/bodiestestrig.h
  LIBS MainWindow_core shell_testprobe report_answers report_views ReckonServer_core Qt5::Widgets DB TIMEOUT 240 ENV TZ=UTC)
target_compile_definitions(tst_report_bodies_charts PRIVATE HOST_PLUGIN_DIR="${CMAKE_BINARY_DIR}/tests/hostplugins"
  REPORT_PLUGIN="$<TARGET_FILE:Report>" FIND_PLUGIN="$<TARGET_FILE:report_standinfind>")
add_dependencies(tst_report_bodies_charts standin_plugins Report report_standinfind)
