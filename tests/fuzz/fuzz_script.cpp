// The libFuzzer target: arbitrary bytes as a script.
#include <cstdlib>
#include <string>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Settings the engine writes (error reports) go to a scratch folder, not the user's.
  std::string dir = "/tmp/tav-fuzz-settings";
  setenv("TAV_SETTINGS_DIR", dir.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size) {
  tav::fuzz::run_input(data, size);
  return 0;
}
