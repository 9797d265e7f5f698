// Runs every input the fuzzer once found a fault with, so a fault that comes back fails the
// test suite (under the sanitizers in the native-asan build). With --compare, every input of the
// folders runs with the fast paths and on the plain path, and the outcomes must agree.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_input.h"

int main(int argc, char** argv) {
  bool compare = argc > 1 && std::strcmp(argv[1], "--compare") == 0;
  int first = compare ? 2 : 1;
  if (argc <= first) {
    std::fprintf(stderr, "usage: replay_regressions [--compare] FOLDER...\n");
    return 2;
  }
  tav::fuzz::use_scratch_settings();
  int count = 0, failed = 0;
  for (int a = first; a < argc; ++a) {
    for (const auto& entry : std::filesystem::directory_iterator(argv[a])) {
      std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || extension == ".md" || extension == ".expect") continue;
      std::ifstream f(entry.path(), std::ios::binary);
      std::vector<unsigned char> data((std::istreambuf_iterator<char>(f)),
                                      std::istreambuf_iterator<char>());
      ++count;
      if (!compare) {
        tav::fuzz::run_input(data.data(), data.size());
        continue;
      }
      std::string path = entry.path().string();
      std::string difference =
          tav::fuzz::compare_fast_and_plain(data.data(), data.size(), path.c_str());
      if (!difference.empty()) {
        ++failed;
        std::printf("FAIL %s: %s", entry.path().c_str(), difference.c_str());
      }
    }
  }
  // Without --compare, reaching here is the test: a fault would have stopped the process.
  std::printf("%d passed, %d failed\n", count - failed, failed);
  return count > 0 && failed == 0 ? 0 : 1;
}
