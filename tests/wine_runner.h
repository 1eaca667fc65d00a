// Test support: running a Windows build, kelpie.exe, through Wine's loader
// ($KELPIE_WINE) in a temporary board. The board's root is drive BOARD_DRIVE
// and the run's current folder lies on it; RunOptions::drives map more
// letters; a "PATH=" entry of the environment becomes Wine's WINEPATH.
// A start that Wine itself fails before the program runs is tried again.

#ifndef KELPIE_TESTS_WINE_RUNNER_H_
#define KELPIE_TESTS_WINE_RUNNER_H_

#include <string>
#include <vector>

#include "board_fixture.h"

namespace kelpie::testing {

Result run_under_wine(const TempBoard& board,
                      const std::vector<std::string>& args,
                      const RunOptions& options);

}  // namespace kelpie::testing

#endif  // KELPIE_TESTS_WINE_RUNNER_H_
