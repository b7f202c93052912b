# The control tests link a resource script with icons, a tray tip, a resizable
# dialog and the pages of a three-page sheet.
foreach(t util_listview_test util_treeview_test util_tray_test util_composite_test util_treepropsheet_test
          util_treesearch_test)
  if(TARGET ${t})
    target_sources(${t} PRIVATE ${CMAKE_SOURCE_DIR}/tests/fixtures/util/controls/controls_test.rc)
    target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR}/tests/fixtures/util/controls)
  endif()
endforeach()
# Tests that hit-test the screen or move the focus must not share the display with
# other windows at the same time.
foreach(t util_listview_test util_treeview_test util_composite_test util_treepropsheet_test util_treesearch_test)
  if(TARGET ${t})
    sky_test_desktop(${t})
  endif()
endforeach()
