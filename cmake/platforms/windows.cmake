# The Windows platform: the Win32 host, the DOS path rules (drive letters,
# "\" and ";"), failures thrown to run_to_finish, the C library as runtime.
# Its unit tests run under Wine when cross compiled; its kelpie.exe is run by
# a Linux build of the whole-program tests through tests/wine_runner
# (scripts/windows_check.sh).

set(KELPIE_HOST_SOURCES src/host/host_win32.cc)
set(KELPIE_PATH_RULES dos)
set(KELPIE_FAILURE hosted)
set(KELPIE_ALIGN_NAME_SCAN ON)
set(KELPIE_PLATFORM_UNIT_TESTS src/host/host_files_test.cc
  src/host/host_terminal_test.cc)
# A Windows build runs only the unit tests; the whole-program tests are built
# on Linux, and run kelpie.exe through Wine's loader.
set(KELPIE_PROGRAM_TESTS OFF)
set(KELPIE_TEST_RUNNERS wine)
