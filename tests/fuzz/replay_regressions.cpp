// Runs every input the fuzzer once found a fault with, so a fault that comes back fails the
// test suite (under the sanitizers in the native-asan build).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_input.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: replay_regressions FOLDER\n");
    return 2;
  }
  setenv("TAV_SETTINGS_DIR", std::filesystem::temp_directory_path().c_str(), 1);
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
    std::ifstream f(entry.path(), std::ios::binary);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(f)),
                                    std::istreambuf_iterator<char>());
    tav::fuzz::run_input(data.data(), data.size());
    ++count;
  }
  // Reaching here is the test: a fault would have stopped the process.
  std::printf("%d passed, 0 failed\n", count);
  return count > 0 ? 0 : 1;
}
