// Test helper: the checks of the Windows test programs, which print one line per check and end
// with "N passed, M failed" (the exit status tells CTest).
#pragma once

#include <cstdio>
#include <string>

namespace tav::test {

// How long a test waits for a window to appear. The first window of a Wine process loads the
// common controls and the fonts, which took more than 10 s on a busy machine; every wait that
// uses this ends as soon as the window is there (or the call that shows it has returned).
inline constexpr unsigned long kWindowAppearsMs = 60000;

inline int g_passed = 0;
inline int g_failed = 0;

inline bool check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
  std::fflush(stdout);
  (ok ? g_passed : g_failed)++;
  return ok;
}

inline std::string shown(const std::string& s) {
  return "\"" + s + "\"";
}
template <class T>
std::string shown(const T& v) {
  return std::to_string(v);
}

template <class T, class U>
bool check_eq(const T& got, const U& want, const std::string& what) {
  return check(got == want, what + " (got " + shown(got) + ", want " + shown(T(want)) + ")");
}

// Prints the summary; returns the process exit status.
inline int summary() {
  std::printf("%d passed, %d failed\n", g_passed, g_failed);
  std::fflush(stdout);
  return g_failed == 0 ? 0 : 1;
}

}  // namespace tav::test
