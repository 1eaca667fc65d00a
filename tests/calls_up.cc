// An object that calls up into the program, as no object of the runtime may:
// the layers' check of linked symbols refuses it.

#include "result_code.h"

void call_up() {
  kelpie::fail(kelpie::RC_IO);
}
