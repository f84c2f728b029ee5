# Reports 16, 31 and 33 (route histories) in the client host beside the stand-in connection, with
# the real plug-in: hand-made answers checked cell by cell, requests read back by the report
# server's job, real history answers of the route-check server's kernel shown whole and cut at
# every object boundary, and the history answer kept to the request that asked for it.
add_module_test(NAME tst_report_bodies_routes SOURCES tst_report_bodies_routes.cpp
  ${CMAKE_SOURCE_DIR}/plugins/Report/testing/bodiestestrig.h
  LIBS MainWindow_core shell_testprobe report_answers ReckonServer_core Routewatch_core Qt5::Widgets DB TIMEOUT 240
  ENV TZ=UTC)
target_compile_definitions(tst_report_bodies_routes PRIVATE HOST_PLUGIN_DIR="${CMAKE_BINARY_DIR}/tests/hostplugins"
  REPORT_PLUGIN="$<TARGET_FILE:Report>")
add_dependencies(tst_report_bodies_routes standin_plugins Report)
