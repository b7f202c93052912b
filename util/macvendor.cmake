# The MAC vendor tables, generated from the IEEE registry files of Debian's ieee-data.
set(SKY_IEEE_DATA /usr/share/ieee-data CACHE PATH "folder of the IEEE registry files")
set(SKY_MACVENDOR_CPP ${CMAKE_CURRENT_BINARY_DIR}/macvendor_tables.cpp)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(
  OUTPUT ${SKY_MACVENDOR_CPP}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/gen_macvendor.py ${SKY_IEEE_DATA} ${SKY_MACVENDOR_CPP}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/gen_macvendor.py
          ${SKY_IEEE_DATA}/oui.txt ${SKY_IEEE_DATA}/iab.txt ${SKY_IEEE_DATA}/mam.txt ${SKY_IEEE_DATA}/oui36.txt
  COMMENT "Generating the MAC vendor tables"
  VERBATIM)
target_sources(sky_util PRIVATE ${SKY_MACVENDOR_CPP})
set_source_files_properties(${SKY_MACVENDOR_CPP} PROPERTIES COMPILE_OPTIONS "-O0")
