# The launcher test starts copies of a stand-in program under the names of the programs it
# launches, and reads the program's own strings and dialogs.
if(TARGET app_zm_launch_test)
  add_executable(app_zm_fakeprog ${CMAKE_CURRENT_LIST_DIR}/fakeprog.cpp)
  add_dependencies(app_zm_launch_test app_zm_fakeprog)
  if(TARGET sky_resources)
    target_link_libraries(app_zm_launch_test PRIVATE sky_resources)
  endif()
endif()
