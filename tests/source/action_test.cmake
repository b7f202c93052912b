# The action test starts a small program that records its arguments.
if(TARGET source_action_test)
  add_executable(action_test_recorder WIN32 ${CMAKE_SOURCE_DIR}/tests/source/action_test_recorder.cpp)
  add_dependencies(source_action_test action_test_recorder)
endif()
