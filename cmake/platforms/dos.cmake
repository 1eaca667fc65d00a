# The DOS platform, KELPIE.EXE: the host over int 21h with DOS itself behind
# the seam (dos_services_dos.cc), the DOS path rules, failures that end the
# process from fail itself (no exceptions), and the program's own runtime,
# built by cmake/Dos.cmake (the start-up code splits the arguments through
# src/runtime/command_line.cc). Its whole-program tests run KELPIE.EXE
# inside DOSBox (tests/dosbox_runner) and under FreeDOS in QEMU
# (tests/freedos_runner), from a hosted build (scripts/dos_tests.sh).

set(KELPIE_HOST_SOURCES
  src/host/host_dos.cc
  src/host/dos_services_dos.cc)
set(KELPIE_PATH_RULES dos)
set(KELPIE_FAILURE dos)
set(KELPIE_RUNTIME_CMAKE ${PROJECT_SOURCE_DIR}/cmake/Dos.cmake)
# The DOS build keeps its code bytes: no alignment padding.
set(KELPIE_ALIGN_NAME_SCAN OFF)
set(KELPIE_PLATFORM_UNIT_TESTS)
# The DOS build builds no tests: a hosted build runs them against it, inside
# DOSBox and under FreeDOS in QEMU.
set(KELPIE_PROGRAM_TESTS OFF)
set(KELPIE_TEST_RUNNERS dosbox freedos)
