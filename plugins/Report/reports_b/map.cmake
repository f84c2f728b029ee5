# The map picture report takes its picture with the export commands' screenshot.
target_link_libraries(report_bodies_b PRIVATE report_export)
