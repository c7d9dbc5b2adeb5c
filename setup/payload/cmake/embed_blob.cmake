# add_embedded_blob(<target> BLOB <file> SYMBOL <name>)
#
# A static library that holds <file> in the program's read-only data as one constant byte
# array: the symbols <name> (the first byte) and <name>_size (a 64-bit byte count). The blob is
# pulled in by the assembler's .incbin, so it is neither appended nor a resource nor a side
# file; the object is rebuilt whenever the blob changes.
function(add_embedded_blob target)
  cmake_parse_arguments(ARG "" "BLOB;SYMBOL" "" ${ARGN})
  if(NOT ARG_BLOB OR NOT ARG_SYMBOL)
    message(FATAL_ERROR "add_embedded_blob needs BLOB and SYMBOL")
  endif()
  set(asm ${CMAKE_CURRENT_BINARY_DIR}/${target}.S)
  file(CONFIGURE OUTPUT ${asm} @ONLY CONTENT [[
    .section .rodata.@ARG_SYMBOL@, "a", %progbits
    .balign 16
    .globl @ARG_SYMBOL@
    .type @ARG_SYMBOL@, %object
@ARG_SYMBOL@:
    .incbin "@ARG_BLOB@"
.L@ARG_SYMBOL@_end:
    .size @ARG_SYMBOL@, .L@ARG_SYMBOL@_end - @ARG_SYMBOL@
    .balign 8
    .globl @ARG_SYMBOL@_size
    .type @ARG_SYMBOL@_size, %object
@ARG_SYMBOL@_size:
    .quad .L@ARG_SYMBOL@_end - @ARG_SYMBOL@
    .size @ARG_SYMBOL@_size, 8
    .section .note.GNU-stack, "", %progbits
]])
  set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${ARG_BLOB})
  # Listing the blob makes the command that produces it part of this target.
  set_source_files_properties(${ARG_BLOB} PROPERTIES HEADER_FILE_ONLY TRUE GENERATED TRUE)
  add_library(${target} STATIC ${asm} ${ARG_BLOB})
endfunction()

# pack_payload(OUTPUT <blob> CONTENT <folder> [PROGRAM <target> <payload path>...]
#              FOLDERS <payload folder>...)
#
# Stages <folder> (a tree laid out as the payload) plus the built programs at their payload
# paths, and packs the stage into <blob> with the given folders in the given order.
function(pack_payload)
  cmake_parse_arguments(ARG "" "OUTPUT;CONTENT" "PROGRAM;FOLDERS" ${ARGN})
  get_filename_component(name ${ARG_OUTPUT} NAME_WE)
  set(stage ${CMAKE_CURRENT_BINARY_DIR}/${name}_stage)
  file(GLOB_RECURSE content_files CONFIGURE_DEPENDS ${ARG_CONTENT}/*)
  set(copy_programs)
  set(program_targets)
  if(ARG_PROGRAM)
    list(GET ARG_PROGRAM 0 program)
    list(SUBLIST ARG_PROGRAM 1 -1 program_paths)
    list(APPEND program_targets ${program})
    foreach(payload_path ${program_paths})
      string(REPLACE "\\" "/" disk_path "${payload_path}")
      get_filename_component(disk_folder "${stage}/${disk_path}" DIRECTORY)
      list(APPEND copy_programs
        COMMAND ${CMAKE_COMMAND} -E make_directory ${disk_folder}
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${program}> "${stage}/${disk_path}")
    endforeach()
  endif()
  add_custom_command(OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${ARG_CONTENT} ${stage}
    ${copy_programs}
    COMMAND $<TARGET_FILE:payloadpack> pack ${stage} ${ARG_OUTPUT} ${ARG_FOLDERS}
    DEPENDS payloadpack ${program_targets} ${content_files}
    COMMENT "Packing the payload ${name}"
    VERBATIM)
endfunction()
