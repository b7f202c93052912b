# The frame-control tests show the program's own texts and boxes, need the companion DLL
# built, and move the focus on the shared display.
if(TARGET app_zm_controls_test)
  target_link_libraries(app_zm_controls_test PRIVATE sky_resources)
  add_dependencies(app_zm_controls_test sky_companion)
  sky_test_desktop(app_zm_controls_test)
endif()
