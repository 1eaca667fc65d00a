# Reliability tests: injected I/O faults and allocation failures (in
# process, through a Host that fails a chosen call), and the program from
# outside under adverse conditions.

add_library(kelpie_faulty_host STATIC faulty_host.cc)
target_include_directories(kelpie_faulty_host PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kelpie_faulty_host PUBLIC kelpie_lib)

add_executable(kelpie_fault_tests fault_test.cc host_calls_test.cc)
target_link_libraries(kelpie_fault_tests PRIVATE kelpie_faulty_host
                      kelpie_board_fixture GTest::gtest_main)
# The header whose calls FaultyHost's table must cover.
target_compile_definitions(kelpie_fault_tests PRIVATE
  KELPIE_HOST_H="${PROJECT_SOURCE_DIR}/src/host/host.h")
gtest_discover_tests(kelpie_fault_tests DISCOVERY_TIMEOUT 60)

# A changing set run under simulated power cuts, and under another
# program's write, in process over a host that records what reached the
# disk.
add_executable(kelpie_power_cut_tests power_cut_test.cc)
target_link_libraries(kelpie_power_cut_tests PRIVATE kelpie_faulty_host
                      kelpie_board_fixture GTest::gtest_main)
gtest_discover_tests(kelpie_power_cut_tests DISCOVERY_TIMEOUT 60)

# The built program under adverse conditions: damaged boards, concurrent
# runs and locks, signals, folders that cannot be searched, board files that are not regular files, the
# file-size limit, refused and broken outputs and streams, the progress line
# on terminals, and texts that would forge result lines.
add_executable(kelpie_adverse_tests
  board_search_test.cc
  concurrency_test.cc
  console_screen_test.cc
  damaged_board_test.cc
  discard_test.cc
  file_kinds_test.cc
  file_size_limit_test.cc
  journal_test.cc
  lock_test.cc
  output_option_test.cc
  progress_terminal_test.cc
  shown_text_test.cc
  streams_test.cc)
target_link_libraries(kelpie_adverse_tests PRIVATE kelpie_board_fixture
                      GTest::gtest_main)
add_dependencies(kelpie_adverse_tests kelpie)

# Allocation failures, in a program of its own: it replaces operator new.
add_executable(kelpie_alloc_fault_tests alloc_fault_test.cc)
target_link_libraries(kelpie_alloc_fault_tests PRIVATE kelpie_board_fixture
                      GTest::gtest_main)
gtest_discover_tests(kelpie_alloc_fault_tests DISCOVERY_TIMEOUT 60)
