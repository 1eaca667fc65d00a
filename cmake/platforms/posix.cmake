# The POSIX platform (Linux and its kin): the host's system calls, the POSIX
# path rules, failures thrown to run_to_finish, the C library as runtime,
# and the board's code pages, which this host converts texts with. Its
# whole-program tests run the built program natively (tests/child_process).

set(KELPIE_HOST_SOURCES
  src/host/host_posix.cc
  src/host/code_page.cc)
set(KELPIE_PATH_RULES posix)
set(KELPIE_FAILURE hosted)
# The name scan's loop aligned to 64 bytes (see user_index.cc's setting in
# CMakeLists.txt).
set(KELPIE_ALIGN_NAME_SCAN ON)
# Unit tests of this platform's own sources.
set(KELPIE_PLATFORM_UNIT_TESTS src/host/code_page_test.cc
  src/host/host_files_test.cc src/host/host_terminal_test.cc)
# The whole-program tests are built here (their fixture starts processes the
# POSIX way), and they run this platform's program natively.
set(KELPIE_PROGRAM_TESTS ON)
set(KELPIE_TEST_RUNNERS native)
