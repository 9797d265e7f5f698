// Test helper: a script written to a file and run in tav.exe with --vars, its variable listing
// read back, and checks of that listing's lines.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/windows/checks.h"

namespace tav::test {

// Writes `script` to DIR/NAME.tav, runs it in `tav` quietly (its log in DIR/NAME.log) and
// returns what it printed, without carriage returns.
inline std::string run_tav_script(const std::string& tav, const std::string& dir,
                                  const std::string& name, const std::string& script) {
  const std::string path = dir + name + ".tav";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fputs(script.c_str(), f);
    std::fclose(f);
  }
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &sa, 0)) return "";
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = write_end;
  si.hStdError = write_end;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  std::string cmd = "\"" + tav + "\" --quiet=\"" + dir + name + ".log\" --vars \"" + path + "\"";
  std::vector<char> line(cmd.begin(), cmd.end());
  line.push_back('\0');
  BOOL started =
      CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  CloseHandle(write_end);
  std::string out;
  if (started) {
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(read_end, buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
    WaitForSingleObject(pi.hProcess, 60000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  CloseHandle(read_end);
  std::string clean;
  for (char c : out)
    if (c != '\r') clean += c;
  return clean;
}

// Whether `text` holds `line` as a whole line.
inline bool has_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// Checks that the output holds the line; prints the whole output when it does not.
inline void expect(const std::string& out, const std::string& line, const std::string& what) {
  if (!check(has_line(out, line), what + ": " + line))
    std::printf("--- output:\n%s---\n", out.c_str());
}

}  // namespace tav::test
