// tav.exe (console) and tavw.exe (GUI subsystem, built with TAV_GUI_HOST): load QLNDLL44.dll
// from the executable's own folder and run the command line shared by every host.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/cli.h"

namespace {

constexpr const char* kDllName = "QLNDLL44.dll";

// The folder of this executable, with its trailing backslash. Loading by full path keeps a
// stray copy of the DLL on the search path from being picked up instead.
std::string executable_directory() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    DWORD got = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (got == 0) return {};
    if (got < path.size()) {
      path.resize(got);
      break;
    }
    path.resize(path.size() * 2);
  }
  std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

template <class Fn>
Fn entry(HMODULE dll, const char* name) {
  // Through void (*)(): a cast GCC accepts between unrelated function pointer types.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(dll, name)));
}

int run(int argc, char** argv) {
  std::string dll_path = executable_directory() + kDllName;
  HMODULE dll = LoadLibraryA(dll_path.c_str());
  if (!dll) {
    std::fprintf(stderr, "tav: cannot load %s\n", kDllName);
    return 2;
  }
  tav::host::EngineEntries engine;
  engine.init = entry<tav::host::DoDaDllInitFn>(dll, "DoDaDllInit");
  engine.process = entry<tav::host::ProcessDaBatBufferFn>(dll, "ProcessDaBatBuffer");
  engine.services = entry<tav::host::DLLServicesFn>(dll, "DLLServices");
  const char* missing = !engine.init       ? "DoDaDllInit"
                        : !engine.process  ? "ProcessDaBatBuffer"
                        : !engine.services ? "DLLServices"
                                           : nullptr;
  if (missing) {
    std::fprintf(stderr, "tav: cannot load %s: it has no entry %s\n", kDllName, missing);
    FreeLibrary(dll);
    return 2;
  }
  int status = tav::host::run_cli(engine, argc, argv, {stdout, stderr});
  std::fflush(stdout);
  std::fflush(stderr);
  FreeLibrary(dll);
  return status;
}

int run_guarded(int argc, char** argv) noexcept {
  try {
    return run(argc, argv);
  } catch (...) {
    return tav::host::report_escaped_exception(stderr);
  }
}

}  // namespace

#ifdef TAV_GUI_HOST
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  return run_guarded(__argc, __argv);
}
#else
int main(int argc, char** argv) {
  return run_guarded(argc, argv);
}
#endif
