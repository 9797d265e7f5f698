// Test helper: scripts run inside the test program itself, through the entry points of the
// library loaded into it, with their variables written to a file and read back.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

#include "host/cli.h"
#include "tests/windows/checks.h"
#include "tests/windows/script_runs.h"

namespace tav::test {

// The library's entry points; false when it does not load.
inline bool load_library_engine(tav::host::EngineEntries& engine) {
  HMODULE dll = LoadLibraryA("QLNDLL44.dll");
  if (!dll) return false;
  engine.init = reinterpret_cast<tav::host::DoDaDllInitFn>(
      reinterpret_cast<void*>(GetProcAddress(dll, "DoDaDllInit")));
  engine.process = reinterpret_cast<tav::host::ProcessDaBatBufferFn>(
      reinterpret_cast<void*>(GetProcAddress(dll, "ProcessDaBatBuffer")));
  engine.services = reinterpret_cast<tav::host::DLLServicesFn>(
      reinterpret_cast<void*>(GetProcAddress(dll, "DLLServices")));
  return engine.init && engine.process && engine.services;
}

// A file's text with the carriage returns dropped.
inline std::string read_text(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  std::string clean;
  for (char c : text)
    if (c != '\r') clean += c;
  return clean;
}

// Runs `script` (kept as `dir`name.tav) inside this process; its output with the variables.
inline std::string run_inside(const tav::host::EngineEntries& engine, const std::string& dir,
                              const std::string& name, const std::string& script) {
  const std::string path = dir + name + ".tav", out_path = dir + name + ".out";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fputs(script.c_str(), f);
    std::fclose(f);
  }
  FILE* out = std::fopen(out_path.c_str(), "wb");
  if (!out) return "";
  std::string quiet = "--quiet=" + dir + name + ".log";
  char* argv[] = {const_cast<char*>("tav"), quiet.data(), const_cast<char*>("--vars"),
                  const_cast<char*>(path.c_str()), nullptr};
  tav::host::run_cli(engine, 4, argv, tav::host::Output{out, out});
  std::fclose(out);
  return read_text(out_path);
}

}  // namespace tav::test
