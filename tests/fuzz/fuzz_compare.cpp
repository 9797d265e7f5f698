// The comparing libFuzzer target: arbitrary bytes as a script, run once with the fast paths and
// once on the plain path (TAV_PLAIN_LINES=1). Outcomes that differ stop the process, so libFuzzer
// keeps the input.
#include <cstdio>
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
  std::string difference = tav::fuzz::compare_fast_and_plain(data, size);
  if (!difference.empty()) {
    std::fputs(difference.c_str(), stderr);
    std::abort();
  }
  return 0;
}
