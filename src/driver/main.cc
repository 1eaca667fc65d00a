// The kelpie program: shows and changes single fields of one user's record
// in a bulletin board's user file.

#include "driver/run.h"

int main(int argc, char** argv) {
  kelpie::host::start_process(&argc, &argv);
  return kelpie::run_main(argc, argv, kelpie::host::system_host());
}
