# The DOS build: KELPIE.EXE, SMOKE.EXE (the runtime on its own) and the
# FreeDOS package KELPIE.ZIP, configured by the "dos" preset with the
# toolchain in cmake/dos-i386.cmake.
#
# The product is the top level's kelpie_lib: the same driver, fields and
# board sources as in the hosted builds, with the DOS host, the DOS path
# rules (host/paths_dos.cc, which Windows shares) and the DOS failure path.
# The runtime in src/runtime stands in for the C and C++ libraries and
# libgcc, so it is linked into every program of this build. KELPIE.EXE may
# hold no x87 instruction: every float is handled as its bits. (The
# compiler's -mno-80387 would make any float operation a call that the link
# refuses, but this clang then rejects the long double functions that the
# C++ library's headers define, so the linked program's code is checked.)

set(KELPIE_RUNTIME_DIR ${PROJECT_SOURCE_DIR}/src/runtime)

# Every function of this build takes its first three arguments in EAX, EDX
# and ECX (-mregparm=3; the compiler's own calls of memcpy, memset and the
# 64-bit division follow it too, and the runtime defines them so): in real
# mode each push and pop of a 32-bit value costs a prefix byte besides, and
# passing in registers makes KELPIE.EXE a tenth smaller and its run no
# slower. It changes how functions are called, so it goes to every source
# of the build through kelpie_settings, which each of them links; the
# start-up code calls main accordingly (src/runtime/dos_startup.cc).
target_compile_options(kelpie_settings INTERFACE -mregparm=3)

# The portable parts (CMakeLists.txt) and what only DOS needs.
add_library(kelpie_dos_runtime STATIC
  ${KELPIE_PORTABLE_RUNTIME_SOURCES}
  ${KELPIE_RUNTIME_DIR}/charconv.cc
  ${KELPIE_RUNTIME_DIR}/compiler_rt.cc
  ${KELPIE_RUNTIME_DIR}/cxx_abi.cc
  ${KELPIE_RUNTIME_DIR}/dos_startup.cc
  ${KELPIE_RUNTIME_DIR}/libc.cc
  ${KELPIE_RUNTIME_DIR}/printf.cc)
target_link_libraries(kelpie_dos_runtime PUBLIC kelpie_settings)
# The programs are compiled and linked as a whole (-flto, through the LLVM
# plugin of binutils' ld; every source of the build gets it through
# kelpie_settings): the compiler then sees every call at once,
# inlines what is called once and drops what is never used, and
# KELPIE.EXE is a thirteenth smaller and its runs take fewer instructions.
# (It also decides the float texts' inlining afresh, where an inlining
# threshold of the file's own once kept their small helpers calls.) What
# the code made at the link calls stays ordinary objects, which the link
# keeps whole: memcpy and its kin, bcmp and the 64-bit division, and the
# start-up code, which calls main from assembly that the optimisation does
# not read.
target_compile_options(kelpie_settings INTERFACE -flto)
set_source_files_properties(${KELPIE_RUNTIME_DIR}/compiler_rt.cc
  ${KELPIE_RUNTIME_DIR}/dos_startup.cc ${KELPIE_RUNTIME_DIR}/libc.cc
  PROPERTIES COMPILE_OPTIONS -fno-lto)
# For the memory figures only: the start-up code paints the stack, so that
# rt::stack_untouched() tells how deep it went.
option(KELPIE_DOS_STACK_PAINT "Paint the DOS stack at start-up to measure its depth" OFF)
if(KELPIE_DOS_STACK_PAINT)
  target_compile_definitions(kelpie_dos_runtime PRIVATE KELPIE_DOS_STACK_PAINT)
endif()

set(KELPIE_DOS_LINKER_SCRIPT ${KELPIE_RUNTIME_DIR}/dos.ld)
# The stack's share of the segment (dos.ld): it holds main's run state (the
# three stream buffers of KELPIE_STREAM_BUFFER bytes among it) besides the
# calls. The deepest runs measured (KELPIE_DOS_STACK_PAINT), changes of a
# float over a set of users, used 3.8 KiB with the preset's buffers of 128
# bytes, the float texts' conversions at the bottom (the whole-program
# optimisation merges the frames of what it inlines: a show of 25 fields
# used 3.0 KiB); the undo of a set run whose write failed goes less deep.
# What the stack leaves is the heap, which holds the copied environment
# (CMDLINE, where a long line came, and the arguments split in its bytes)
# and the run's texts: a set run on a CMDLINE of 1,982 bytes used 3.1 KiB
# of it.
set(KELPIE_DOS_STACK_SIZE 4736 CACHE STRING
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
    -Wl,-Map,${CMAKE_CURRENT_BINARY_DIR}/${name}.MAP -flto)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${KELPIE_OBJCOPY} -O binary $<TARGET_FILE:${target}>
            ${CMAKE_CURRENT_BINARY_DIR}/${name}.EXE
    COMMENT "Writing ${name}.EXE"
    VERBATIM)
endfunction()

kelpie_dos_program(kelpie_dos_smoke SMOKE
  ${PROJECT_SOURCE_DIR}/tests/dos/smoke_main.cc)
target_include_directories(kelpie_dos_smoke PRIVATE ${PROJECT_SOURCE_DIR}/tests)
# Its checks stay an ordinary object, so that they call the runtime's code
# rather than what the whole-program optimisation could work out at the link.
set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/dos/smoke_main.cc
  PROPERTIES COMPILE_OPTIONS -fno-lto)

# `ctest --preset dos` runs the runtime in DOSBox.
enable_testing()
add_test(NAME dos_runtime_smoke
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/dos/run_smoke.sh
          ${CMAKE_CURRENT_BINARY_DIR}/SMOKE.EXE)

# The runtime depends on nothing above it: no object of it calls the
# program (tests/include_layers.cmake, which checks the includes too).
add_test(NAME IncludeLayers
  COMMAND ${CMAKE_COMMAND} -DSRC=${PROJECT_SOURCE_DIR}/src -DNM=${CMAKE_NM}
          -DRUNTIME=$<TARGET_FILE:kelpie_dos_runtime>
          -P ${PROJECT_SOURCE_DIR}/tests/include_layers.cmake)

# KELPIE.EXE: main with the product's library of this platform
# (kelpie_lib); the library comes first in the link and the runtime that it
# calls after it.
target_link_libraries(kelpie_lib PUBLIC kelpie_dos_runtime)
kelpie_dos_program(kelpie KELPIE ${PROJECT_SOURCE_DIR}/src/driver/main.cc)
target_link_libraries(kelpie PRIVATE kelpie_lib)
# KELPIE.EXE is refused when it holds an x87 instruction: it runs without a
# floating-point unit (cmake/no_x87.cmake). SMOKE.EXE, a test of the
# runtime's float texts, may use one.
add_custom_command(TARGET kelpie POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${KELPIE_OBJDUMP}
          -DPROGRAM=$<TARGET_FILE:kelpie>
          -P ${PROJECT_SOURCE_DIR}/cmake/no_x87.cmake
  COMMENT "Checking that KELPIE.EXE holds no x87 instruction"
  VERBATIM)

# The check itself: an object that holds x87 instructions is refused.
add_library(kelpie_dos_uses_x87 OBJECT ${PROJECT_SOURCE_DIR}/tests/dos/uses_x87.cc)
add_test(NAME dos_no_x87_check_refuses_an_fpu_instruction
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${KELPIE_OBJDUMP}
          -DPROGRAM=$<TARGET_OBJECTS:kelpie_dos_uses_x87>
          -P ${PROJECT_SOURCE_DIR}/cmake/no_x87.cmake)
set_tests_properties(dos_no_x87_check_refuses_an_fpu_instruction PROPERTIES
  PASS_REGULAR_EXPRESSION "holds [0-9]+ x87 instructions")

# KELPIE.ZIP, the FreeDOS package (cmake/dos_package.cmake). It carries
# the source tree that git tracks, so it is written again at every build.
find_program(KELPIE_ZIP zip)
find_package(Git QUIET)
if(KELPIE_ZIP AND GIT_FOUND)
  set(KELPIE_DOS_ZIP ${CMAKE_CURRENT_BINARY_DIR}/KELPIE.ZIP)
  add_custom_target(kelpie_zip ALL
    COMMAND ${CMAKE_COMMAND} -DZIP=${KELPIE_ZIP} -DGIT=${GIT_EXECUTABLE}
            -DSOURCE=${PROJECT_SOURCE_DIR}
            -DEXE=${CMAKE_CURRENT_BINARY_DIR}/KELPIE.EXE
            -DVERSION=${PROJECT_VERSION} -DOUT=${KELPIE_DOS_ZIP}
            -P ${PROJECT_SOURCE_DIR}/cmake/dos_package.cmake
    BYPRODUCTS ${KELPIE_DOS_ZIP}
    COMMENT "Writing KELPIE.ZIP"
    VERBATIM)
  add_dependencies(kelpie_zip kelpie)
else()
  message(WARNING "zip and git are needed for KELPIE.ZIP, which is not built")
endif()
