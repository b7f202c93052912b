# The frame-control tests link the texts and boxes they show, need the companion DLL
# built, and move the focus on the shared display.
if(TARGET app_zm_controls_test)
  target_sources(app_zm_controls_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/controls_test.rc
                 ${CMAKE_SOURCE_DIR}/util/umisc.rc)
  add_dependencies(app_zm_controls_test sky_companion)
  set_tests_properties(app_zm_controls_test PROPERTIES RESOURCE_LOCK desktop)
endif()
