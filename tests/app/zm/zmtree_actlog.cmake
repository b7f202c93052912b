# The trap-to-activity-log test opens the log window with the program's own resources.
if(TARGET app_zm_zmtree_actlog_test)
  target_link_libraries(app_zm_zmtree_actlog_test PRIVATE sky_resources)
endif()
