# Reports 23 (consolidated ship) and 27 (revolutions) in the client host beside the stand-in
# connection, with the real plug-in: hand-made answers checked cell by cell and curve by curve,
# requests from the panel read back by the report server's job on the test database, its real
# answers shown whole and cut at every object boundary.
if(TARGET report_qwt)
  set(_ship_qwt report_qwt)
else()
  pkg_check_modules(SHIP_TEST_QWT QUIET IMPORTED_TARGET Qt5Qwt6)
  set(_ship_qwt PkgConfig::SHIP_TEST_QWT)
endif()
add_module_test(NAME tst_report_bodies_ship SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_report_bodies_ship.cpp
  ${CMAKE_SOURCE_DIR}/plugins/Report/testing/bodiestestrig.h
  LIBS MainWindow_core shell_testprobe report_answers ReckonServer_core ${_ship_qwt} Qt5::Widgets DB TIMEOUT 240 ENV TZ=UTC)
target_compile_definitions(tst_report_bodies_ship PRIVATE HOST_PLUGIN_DIR="${CMAKE_BINARY_DIR}/tests/hostplugins"
  REPORT_PLUGIN="$<TARGET_FILE:Report>")
add_dependencies(tst_report_bodies_ship standin_plugins Report)
