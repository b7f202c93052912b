# The message-box test links the dialog templates of the program's message boxes.
if(TARGET util_msgbox_test)
  target_sources(util_msgbox_test PRIVATE ${CMAKE_SOURCE_DIR}/util/umisc.rc)
  target_include_directories(util_msgbox_test PRIVATE ${CMAKE_SOURCE_DIR}/util)
endif()
