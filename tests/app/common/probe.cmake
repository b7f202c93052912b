# The probe test opens the probe dialogs of the program's own resources.
if(TARGET app_common_probe_test AND TARGET sky_resources)
  target_link_libraries(app_common_probe_test PRIVATE sky_resources)
endif()
