# The activity-log test opens the file dialogs with the program's own texts.
if(TARGET app_common_activitylog_test AND TARGET sky_resources)
  target_link_libraries(app_common_activitylog_test PRIVATE sky_resources)
endif()
