# sky_test_desktop(NAME...): the tests need the foreground (focus, input, the active window);
# ctest gives each a desktop of the pool that scripts/test.sh makes, no two at once. Such tests
# now run beside each other, so each program lies in a folder of its own: the settings and state
# files the windows keep in the program's folder are its own.
function(sky_test_desktop)
  foreach(t ${ARGN})
    set_tests_properties(${t} PROPERTIES RESOURCE_GROUPS "desktops:1")
    set_property(TEST ${t} APPEND PROPERTY LABELS desktop)
    if(TARGET ${t})
      get_target_property(dir ${t} RUNTIME_OUTPUT_DIRECTORY)
      if(NOT dir)
        set_target_properties(${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${t})
      endif()
    endif()
  endforeach()
endfunction()

# sky_test_unmanaged(NAME...): Wine's X11 driver manages none of the programs' windows. Each
# hide or destroy of a shown, managed window waits up to 2 s for the withdrawn state that only a
# window manager sets, and Xvfb runs none; tests that open and close windows hundreds of times
# take this. Such windows still show, come to the front with the focus and are destroyed.
function(sky_test_unmanaged)
  foreach(t ${ARGN})
    set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT "SKY_WINE_UNMANAGED=1")
  endforeach()
endfunction()

# sky_test_heapcheck(NAME...): the tests run with Wine's heap checks; an invalid heap at the end
# of a test or an "err:heap" line fails them.
function(sky_test_heapcheck)
  foreach(t ${ARGN})
    set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT "WINEDEBUG=-all,err+heap,warn+heap")
    set_property(TEST ${t} APPEND PROPERTY LABELS heap)
  endforeach()
endfunction()

# sky_add_test(NAME SOURCES src... [LIBS lib...] [LOCK res...] [LABELS l...] [TIMEOUT s] [GUI])
# One test program, one ctest entry; on Windows it runs under Wine through the emulator.
function(sky_add_test name)
  cmake_parse_arguments(T "GUI;NOMAIN" "TIMEOUT" "SOURCES;LIBS;LOCK;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_NOMAIN)
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  if(WIN32)
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/heapcheck.cpp)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "SKY_SOURCE_DIR=${CMAKE_SOURCE_DIR};SKY_BINARY_DIR=${CMAKE_BINARY_DIR}")
  if("desktop" IN_LIST T_LOCK)
    list(REMOVE_ITEM T_LOCK desktop)
    sky_test_desktop(${name})
  endif()
  if(T_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_LOCK}")
  endif()
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
