# The runners of the whole-program tests: how a platform's program is
# started for them. A platform names its runners in
# cmake/platforms/<platform>.cmake (KELPIE_TEST_RUNNERS); each runner is a
# function here, kelpie_add_<runner>_tests(program), which registers the
# test programs it runs against `program` and tells the fixture which runner
# it is through $KELPIE_RUNNER (board_fixture.h). Every test it registers is
# labelled with the runner's name. A runner of a new kind is a function here
# and its part of the fixture: a `Runner` of board_fixture.h, and
# tests/<runner>_runner.*.

# The runners that cmake/platforms/<platform>.cmake names, in `out`. The
# file is read in this function's scope, so that its settings do not reach
# the build, which may be of another platform.
function(kelpie_test_runners platform out)
  set(file ${PROJECT_SOURCE_DIR}/cmake/platforms/${platform}.cmake)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "no platform ${platform} in cmake/platforms/")
  endif()
  unset(KELPIE_TEST_RUNNERS)
  include(${file})
  if(NOT KELPIE_TEST_RUNNERS)
    message(FATAL_ERROR "cmake/platforms/${platform}.cmake names no test runner")
  endif()
  foreach(runner IN LISTS KELPIE_TEST_RUNNERS)
    if(NOT COMMAND kelpie_add_${runner}_tests)
      message(FATAL_ERROR "no test runner ${runner} in tests/runners.cmake")
    endif()
  endforeach()
  set(${out} ${KELPIE_TEST_RUNNERS} PARENT_SCOPE)
endfunction()

# The whole-program test programs, which every runner but FreeDOS's runs.
set(KELPIE_PROGRAM_TEST_PROGRAMS kelpie_program_tests kelpie_adverse_tests)

# Registers each test of the test program `tests` for `runner`, labelled with
# the runner's name, with the environment `env` (a list of NAME=VALUE) and
# the further properties in ARGN. gtest_discover_tests hands its properties
# on as one flat list, in which a list value falls apart, so the environment
# is set by a file of its own that ctest reads after the discovered tests.
function(kelpie_discover_runner_tests tests runner env)
  set(list ${tests}_${runner})
  gtest_discover_tests(${tests} DISCOVERY_TIMEOUT 60 TEST_LIST ${list}
    PROPERTIES LABELS ${runner} ${ARGN})
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${list}_environment.cmake)
  file(GENERATE OUTPUT ${file} CONTENT "if(${list})
  set_tests_properties(\${${list}} PROPERTIES ENVIRONMENT [==[${env}]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# The program started natively by the fixture itself (child_process.h).
function(kelpie_add_native_tests program)
  foreach(tests IN LISTS KELPIE_PROGRAM_TEST_PROGRAMS)
    kelpie_discover_runner_tests(${tests} native
      "KELPIE_BINARY=${program};KELPIE_RUNNER=native")
  endforeach()
endfunction()

# kelpie.exe started through Wine's loader (wine_runner.h), in the prefixes
# that scripts/windows_check.sh makes.
function(kelpie_add_wine_tests program)
  find_program(KELPIE_WINE NAMES wine64 PATHS /usr/lib/wine)
  if(NOT KELPIE_WINE)
    message(FATAL_ERROR "the tests of a Windows program need wine64")
  endif()
  foreach(tests IN LISTS KELPIE_PROGRAM_TEST_PROGRAMS)
    kelpie_discover_runner_tests(${tests} wine
      "KELPIE_BINARY=${program};KELPIE_RUNNER=wine;KELPIE_WINE=${KELPIE_WINE}")
  endforeach()
endfunction()

# KELPIE.EXE inside DOSBox (dosbox_runner.h). Each test program runs in a few
# parts, each part one process with one start of the emulator for all its
# cases.
set(KELPIE_DOS_TEST_PARTS 2 CACHE STRING
    "Processes each whole-program test program is split into inside DOSBox")
function(kelpie_add_dosbox_tests program)
  if(NOT KELPIE_NASM OR NOT KELPIE_DOSBOX_PROGRAM)
    message(FATAL_ERROR "the tests inside DOSBox need nasm and dosbox")
  endif()
  math(EXPR last_part "${KELPIE_DOS_TEST_PARTS} - 1")
  foreach(tests IN LISTS KELPIE_PROGRAM_TEST_PROGRAMS)
    foreach(part RANGE ${last_part})
      add_test(NAME dosbox.${tests}.${part} COMMAND ${tests})
      set_tests_properties(dosbox.${tests}.${part} PROPERTIES
        ENVIRONMENT "KELPIE_BINARY=${program};KELPIE_RUNNER=dosbox;KELPIE_DOSBOX=${KELPIE_DOSBOX_PROGRAM};GTEST_TOTAL_SHARDS=${KELPIE_DOS_TEST_PARTS};GTEST_SHARD_INDEX=${part}"
        LABELS dosbox TIMEOUT 900)
    endforeach()
  endforeach()
endfunction()

# KELPIE.EXE under FreeDOS in QEMU (freedos_runner.h): the cases that
# DOSBox's own DOS cannot show, one boot a test. Without the FreeDOS floppy,
# QEMU or mtools they say so and are skipped.
function(kelpie_add_freedos_tests program)
  # Each test boots once, in one to five seconds; the deadline of a boot is
  # the runner's, the timeout here only backs it up.
  kelpie_discover_runner_tests(kelpie_freedos_tests freedos
    "KELPIE_BINARY=${program};KELPIE_RUNNER=freedos"
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" TIMEOUT 300)
endfunction()
