# The main-window test holds the window with the program's own resources, and moves the
# focus on the shared display.
if(TARGET app_zm_mainwindow_test)
  target_link_libraries(app_zm_mainwindow_test PRIVATE sky_resources)
  sky_test_desktop(app_zm_mainwindow_test)
endif()
