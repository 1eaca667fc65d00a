# Checks that every include of src/ points down the layers:
# driver -> fields -> board -> host -> runtime, with result_code.h beside them all and
# including nothing of the program's own. Run by CTest as
#   cmake -DSRC=<src folder> -P include_layers.cmake

set(rank_runtime -1)  # the DOS runtime, beneath the DOS host
set(rank_host 0)
set(rank_board 1)
set(rank_fields 2)
set(rank_driver 3)

file(GLOB_RECURSE sources RELATIVE "${SRC}" "${SRC}/*.h" "${SRC}/*.cc")
set(faults "")
foreach(source IN LISTS sources)
  if(source MATCHES "_test\\.cc$")
    continue()  # tests may use any layer and the test helpers
  endif()
  file(STRINGS "${SRC}/${source}" includes REGEX "^#include \"")
  if(source STREQUAL "result_code.h")
    if(includes)
      string(APPEND faults "  result_code.h includes ${includes}\n")
    endif()
    continue()
  endif()
  string(REGEX MATCH "^[a-z]+" layer "${source}")
  foreach(line IN LISTS includes)
    string(REGEX MATCH "\"([^\"]+)\"" _ "${line}")
    set(target "${CMAKE_MATCH_1}")
    if(target STREQUAL "result_code.h")
      continue()
    endif()
    string(REGEX MATCH "^[a-z]+" target_layer "${target}")
    if(NOT DEFINED rank_${target_layer})
      string(APPEND faults "  ${source} includes ${target}, outside the layers\n")
    elseif(rank_${target_layer} GREATER rank_${layer})
      string(APPEND faults "  ${source} (${layer}) includes ${target} (${target_layer})\n")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "Includes that point up the layers:\n${faults}")
endif()
message(STATUS "Every include of src/ points down the layers")
