// A function that the DOS build compiles to x87 instructions: the check
// that keeps them out of KELPIE.EXE (cmake/no_x87.cmake) must refuse it.

float sum_on_the_fpu(float a, float b) {
  return a + b;
}
