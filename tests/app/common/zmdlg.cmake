# The device-dialog test opens the dialogs of the program's own resources.
if(TARGET app_common_zmdlg_test AND TARGET sky_resources)
  target_link_libraries(app_common_zmdlg_test PRIVATE sky_resources)
endif()
