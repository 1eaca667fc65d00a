# The DOS build: KELPIE.EXE, SMOKE.EXE (the runtime on its own) and the
# FreeDOS package KELPIE.ZIP, configured by the "dos" preset with the
# toolchain in cmake/dos-i386.cmake.
#
# The product is the same driver, fields and board sources as in the hosted
# builds, with the DOS host, the DOS path rules (those of host/paths_win32.cc)
# and the runtime in src/runtime. The runtime stands in for the C and C++
# libraries and libgcc, so it is linked into every program of this build.

set(KELPIE_RUNTIME_DIR ${PROJECT_SOURCE_DIR}/src/runtime)

# The split of the command tail (runtime/command_line.cc), or while there is
# none a stand-in that cuts it at blanks.
if(EXISTS ${KELPIE_RUNTIME_DIR}/command_line.cc)
  set(kelpie_command_line ${KELPIE_RUNTIME_DIR}/command_line.cc)
else()
  set(kelpie_command_line ${KELPIE_RUNTIME_DIR}/command_line_stub.cc)
endif()
add_library(kelpie_dos_runtime STATIC
  ${KELPIE_RUNTIME_DIR}/charconv.cc
  ${KELPIE_RUNTIME_DIR}/compiler_rt.cc
  ${KELPIE_RUNTIME_DIR}/cxx_abi.cc
  ${KELPIE_RUNTIME_DIR}/dos_startup.cc
  ${KELPIE_RUNTIME_DIR}/float_text.cc
  ${KELPIE_RUNTIME_DIR}/heap.cc
  ${KELPIE_RUNTIME_DIR}/int_text.cc
  ${KELPIE_RUNTIME_DIR}/libc.cc
  ${KELPIE_RUNTIME_DIR}/printf.cc
  ${kelpie_command_line})
target_include_directories(kelpie_dos_runtime PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_compile_features(kelpie_dos_runtime PUBLIC cxx_std_20)
if(TARGET kelpie_settings)
  target_link_libraries(kelpie_dos_runtime PUBLIC kelpie_settings)
else()
  # The name scan's buffer is static memory of the one segment: the "dos"
  # preset reads 16 index records per block.
  set(KELPIE_NAME_SCAN_RECORDS 16 CACHE STRING
      "Index records read per block when a user is looked up by name")
  target_compile_definitions(kelpie_dos_runtime PUBLIC
    KELPIE_VERSION="${PROJECT_VERSION}"
    KELPIE_NAME_SCAN_RECORDS=${KELPIE_NAME_SCAN_RECORDS})
endif()

set(KELPIE_DOS_LINKER_SCRIPT ${KELPIE_RUNTIME_DIR}/dos.ld)
# The stack's share of the segment (dos.ld): it holds main's run state, the
# driver's stream buffers most of it, besides the calls.
set(KELPIE_DOS_STACK_SIZE 15360 CACHE STRING
    "Bytes of the DOS program's segment kept for its stack")

# kelpie_dos_program(TARGET NAME SOURCE...): NAME.EXE from the sources and
# the runtime, beside NAME.ELF (the same program with its symbols, for nm
# and size) and NAME.MAP.
function(kelpie_dos_program target name)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE kelpie_dos_runtime)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name} SUFFIX ".ELF"
    LINK_DEPENDS ${KELPIE_DOS_LINKER_SCRIPT})
  target_link_options(${target} PRIVATE
    -Wl,-T,${KELPIE_DOS_LINKER_SCRIPT} -Wl,--undefined=_start
    -Wl,--defsym=KELPIE_STACK_SIZE=${KELPIE_DOS_STACK_SIZE}
    -Wl,-Map,${CMAKE_CURRENT_BINARY_DIR}/${name}.MAP)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${KELPIE_OBJCOPY} -O binary $<TARGET_FILE:${target}>
            ${CMAKE_CURRENT_BINARY_DIR}/${name}.EXE
    COMMENT "Writing ${name}.EXE"
    VERBATIM)
endfunction()

kelpie_dos_program(kelpie_dos_smoke SMOKE
  ${PROJECT_SOURCE_DIR}/tests/dos/smoke_main.cc)
target_include_directories(kelpie_dos_smoke PRIVATE ${PROJECT_SOURCE_DIR}/tests)

# `ctest --preset dos` runs the runtime in DOSBox.
enable_testing()
add_test(NAME dos_runtime_smoke
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/dos/run_smoke.sh
          ${CMAKE_CURRENT_BINARY_DIR}/SMOKE.EXE)

# KELPIE.EXE: the core of every build with the DOS host, the DOS path rules
# and the DOS way for a failure to reach finish. Where the top level has
# built them as the product's library of this platform (kelpie_lib), main
# links that; the library comes first in the link and the runtime that it
# calls after it.
if(TARGET kelpie_lib)
  target_link_libraries(kelpie_lib PUBLIC kelpie_dos_runtime)
  kelpie_dos_program(kelpie KELPIE ${PROJECT_SOURCE_DIR}/src/driver/main.cc)
  target_link_libraries(kelpie PRIVATE kelpie_lib)
else()
  file(GLOB kelpie_dos_core CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/*.cc
    ${PROJECT_SOURCE_DIR}/src/board/*.cc
    ${PROJECT_SOURCE_DIR}/src/driver/*.cc
    ${PROJECT_SOURCE_DIR}/src/fields/*.cc)
  list(FILTER kelpie_dos_core EXCLUDE REGEX "(_test|/driver/fail_[a-z]+)\\.cc$")
  list(APPEND kelpie_dos_core
    ${PROJECT_SOURCE_DIR}/src/host/paths.cc
    ${PROJECT_SOURCE_DIR}/src/host/paths_win32.cc)
  # Until the DOS host and the DOS failure path join the build, stand-ins
  # take their place, to measure the core: see tests/dos/host_stub.cc and
  # fail_stub.cc. With the stand-in failure the driver's catch is compiled
  # with exceptions.
  if(EXISTS ${PROJECT_SOURCE_DIR}/src/host/host_dos.cc)
    list(APPEND kelpie_dos_core ${PROJECT_SOURCE_DIR}/src/host/host_dos.cc)
  else()
    message(STATUS "KELPIE.EXE: a stand-in host (measurement only)")
    list(APPEND kelpie_dos_core ${PROJECT_SOURCE_DIR}/tests/dos/host_stub.cc)
  endif()
  if(EXISTS ${PROJECT_SOURCE_DIR}/src/driver/fail_dos.cc)
    list(APPEND kelpie_dos_core ${PROJECT_SOURCE_DIR}/src/driver/fail_dos.cc)
  else()
    message(STATUS "KELPIE.EXE: a stand-in failure path (measurement only)")
    list(APPEND kelpie_dos_core ${PROJECT_SOURCE_DIR}/tests/dos/fail_stub.cc)
    set_source_files_properties(${PROJECT_SOURCE_DIR}/src/driver/run.cc
      PROPERTIES COMPILE_OPTIONS "-fexceptions")
  endif()
  kelpie_dos_program(kelpie KELPIE ${kelpie_dos_core})
endif()

# KELPIE.ZIP, the FreeDOS package (cmake/dos_package.cmake).
find_program(KELPIE_ZIP zip)
find_program(KELPIE_GROFF groff)
if(KELPIE_ZIP AND KELPIE_GROFF)
  set(KELPIE_DOS_ZIP ${CMAKE_CURRENT_BINARY_DIR}/KELPIE.ZIP)
  add_custom_command(
    OUTPUT ${KELPIE_DOS_ZIP}
    COMMAND ${CMAKE_COMMAND} -DZIP=${KELPIE_ZIP} -DGROFF=${KELPIE_GROFF}
            -DSOURCE=${PROJECT_SOURCE_DIR}
            -DEXE=${CMAKE_CURRENT_BINARY_DIR}/KELPIE.EXE
            -DVERSION=${PROJECT_VERSION} -DOUT=${KELPIE_DOS_ZIP}
            -P ${PROJECT_SOURCE_DIR}/cmake/dos_package.cmake
    DEPENDS kelpie ${PROJECT_SOURCE_DIR}/cmake/dos_package.cmake
            ${PROJECT_SOURCE_DIR}/cmake/man_to_text.cmake
            ${PROJECT_SOURCE_DIR}/doc/kelpie.1 ${PROJECT_SOURCE_DIR}/LICENSE
            ${PROJECT_SOURCE_DIR}/doc/changelog
    COMMENT "Writing KELPIE.ZIP"
    VERBATIM)
  add_custom_target(kelpie_zip ALL DEPENDS ${KELPIE_DOS_ZIP})
else()
  message(WARNING "zip and groff are needed for KELPIE.ZIP, which is not built")
endif()
