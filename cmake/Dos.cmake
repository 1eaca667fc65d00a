# The DOS build: KELPIE.EXE, SMOKE.EXE (the runtime on its own) and the
# FreeDOS package KELPIE.ZIP, configured by the "dos" preset with the
# toolchain in cmake/dos-i386.cmake.
#
# The product is the same driver, fields and board sources as in the hosted
# builds, with the DOS host, the DOS path rules (those of host/paths_win32.cc)
# and the runtime in src/runtime. The runtime stands in for the C and C++
# libraries and libgcc, so it is linked into every program of this build.

set(KELPIE_RUNTIME_DIR ${PROJECT_SOURCE_DIR}/src/runtime)

# The split of the command tail, or a stand-in that passes the program's name
# alone while there is none.
if(EXISTS ${KELPIE_RUNTIME_DIR}/command_line.cc)
  set(kelpie_command_line ${KELPIE_RUNTIME_DIR}/command_line.cc)
else()
  set(kelpie_command_line ${KELPIE_RUNTIME_DIR}/command_line_stub.cc)
endif()
add_library(kelpie_dos_runtime STATIC
  ${KELPIE_RUNTIME_DIR}/charconv.cc
  ${KELPIE_RUNTIME_DIR}/compiler_rt.cc
  ${KELPIE_RUNTIME_DIR}/dos_startup.cc
  ${KELPIE_RUNTIME_DIR}/float_text.cc
  ${KELPIE_RUNTIME_DIR}/heap.cc
  ${KELPIE_RUNTIME_DIR}/int_text.cc
  ${KELPIE_RUNTIME_DIR}/libc.cc
  ${KELPIE_RUNTIME_DIR}/printf.cc
  ${kelpie_command_line})
if(EXISTS ${PROJECT_SOURCE_DIR}/src/driver/fail_dos.cc)
  target_sources(kelpie_dos_runtime PRIVATE ${KELPIE_RUNTIME_DIR}/cxx_abi.cc)
endif()
target_include_directories(kelpie_dos_runtime PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_compile_features(kelpie_dos_runtime PUBLIC cxx_std_20)
target_compile_definitions(kelpie_dos_runtime PUBLIC
  KELPIE_VERSION="${PROJECT_VERSION}")

set(KELPIE_DOS_LINKER_SCRIPT ${KELPIE_RUNTIME_DIR}/dos.ld)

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
    -Wl,-Map,${CMAKE_CURRENT_BINARY_DIR}/${name}.MAP)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${KELPIE_OBJCOPY} -O binary $<TARGET_FILE:${target}>
            ${CMAKE_CURRENT_BINARY_DIR}/${name}.EXE
    COMMENT "Writing ${name}.EXE"
    VERBATIM)
endfunction()

kelpie_dos_program(kelpie_dos_smoke SMOKE
  ${PROJECT_SOURCE_DIR}/tests/dos/smoke_main.cc)

# `ctest --preset dos` runs the runtime in DOSBox.
enable_testing()
add_test(NAME dos_runtime_smoke
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/dos/run_smoke.sh
          ${CMAKE_CURRENT_BINARY_DIR}/SMOKE.EXE)
