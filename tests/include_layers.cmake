# Checks that every include of src/ points down the layers:
# driver -> fields -> board -> host -> runtime (the DOS runtime, beneath the
# DOS host), with the leaves result_code.h, dos_text.h and run_notes.h beside
# them all, including nothing of the program's own; and that nothing in
# fields/, which is pure functions, reaches host/, neither directly nor
# through another header. Run by CTest as
#   cmake -DSRC=<src folder> [-DNM=<nm> -DRUNTIME=<objects or archives>]
#         -P include_layers.cmake
# With NM and RUNTIME, the linked symbols too: the runtime's objects may
# call nothing of the program's above them, so every undefined kelpie::
# symbol of theirs (or kelpie_ one, of C linkage) must be defined by the
# runtime itself. What the program hands the runtime at run time goes
# through a pointer that the runtime holds.

cmake_minimum_required(VERSION 3.21)
get_filename_component(SRC "${SRC}" ABSOLUTE)
set(rank_runtime 0)
set(rank_host 1)
set(rank_board 2)
set(rank_fields 3)
set(rank_driver 4)
set(leaves result_code.h dos_text.h run_notes.h)

# The program's own includes of a file of src/.
function(own_includes source out)
  file(STRINGS "${SRC}/${source}" lines REGEX "^#include \"")
  set(targets "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "\"([^\"]+)\"" _ "${line}")
    list(APPEND targets "${CMAKE_MATCH_1}")
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${SRC}" "${SRC}/*.h" "${SRC}/*.cc")
set(faults "")
foreach(source IN LISTS sources)
  if(source MATCHES "_test\\.cc$")
    continue()  # tests may use any layer and the test helpers
  endif()
  own_includes("${source}" includes)
  if(source IN_LIST leaves)
    if(includes)
      string(APPEND faults "  ${source} includes ${includes}\n")
    endif()
    continue()
  endif()
  string(REGEX MATCH "^[a-z]+" layer "${source}")
  foreach(target IN LISTS includes)
    if(target IN_LIST leaves)
      continue()
    endif()
    string(REGEX MATCH "^[a-z]+" target_layer "${target}")
    if(NOT DEFINED rank_${target_layer})
      string(APPEND faults "  ${source} includes ${target}, outside the layers\n")
    elseif(rank_${target_layer} GREATER rank_${layer})
      string(APPEND faults "  ${source} (${layer}) includes ${target} (${target_layer})\n")
    endif()
  endforeach()

  # Every header that a source of fields/ reaches, followed to the end.
  if(layer STREQUAL "fields")
    set(seen "")
    set(pending ${includes})
    while(pending)
      list(POP_FRONT pending target)
      if(target IN_LIST seen OR NOT EXISTS "${SRC}/${target}")
        continue()
      endif()
      list(APPEND seen "${target}")
      if(target MATCHES "^host/")
        string(APPEND faults "  ${source} (fields) reaches ${target}\n")
      endif()
      own_includes("${target}" more)
      list(APPEND pending ${more})
    endwhile()
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "Includes that point up the layers, or past them:\n${faults}")
endif()
message(STATUS "Every include of src/ points down the layers")

if(NOT NM OR NOT RUNTIME)
  return()
endif()
# The program's own symbols among nm's names (demangled, one a line).
function(own_symbols out)
  execute_process(COMMAND "${NM}" -C --format=just-symbols ${ARGN} ${RUNTIME}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${NM} cannot read ${RUNTIME}")
  endif()
  string(REPLACE ";" "," listing "${listing}")
  string(REPLACE "\n" ";" listing "${listing}")
  list(FILTER listing INCLUDE REGEX "^kelpie(::|_)")
  list(REMOVE_DUPLICATES listing)
  set(${out} "${listing}" PARENT_SCOPE)
endfunction()
own_symbols(defined --defined-only)
own_symbols(undefined --undefined-only)
set(calls "")
foreach(symbol IN LISTS undefined)
  if(NOT symbol IN_LIST defined)
    string(APPEND calls "  ${symbol}\n")
  endif()
endforeach()
if(calls)
  message(FATAL_ERROR "The runtime calls up into the program:\n${calls}")
endif()
message(STATUS "The runtime calls nothing of the program above it")
