# The string-table test links the program's own resources.
if(TARGET util_program_strings_test AND TARGET sky_resources)
  target_link_libraries(util_program_strings_test PRIVATE sky_resources)
endif()
