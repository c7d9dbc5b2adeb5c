# Appends PACKAGE to EXECUTABLE: cmake -DEXECUTABLE=... -DPACKAGE=... -P append_package.cmake
foreach(var EXECUTABLE PACKAGE)
  if(NOT EXISTS "${${var}}")
    message(FATAL_ERROR "append_package: ${var} '${${var}}' does not exist")
  endif()
endforeach()
set(joined "${EXECUTABLE}.with-pages")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E cat "${EXECUTABLE}" "${PACKAGE}"
  OUTPUT_FILE "${joined}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${joined}")
  message(FATAL_ERROR "append_package: joining failed (${result})")
endif()
file(CHMOD "${joined}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(RENAME "${joined}" "${EXECUTABLE}")
