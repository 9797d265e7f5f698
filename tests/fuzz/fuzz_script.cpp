// The libFuzzer target: arbitrary bytes as a script.
#include <cstdlib>
#include <string>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Settings the engine writes (error records) go to a scratch folder, not the user's: an input
  // may write them thousands of times.
  tav::fuzz::use_scratch_settings();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size) {
  tav::fuzz::run_input(data, size);
  return 0;
}
