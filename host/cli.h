// The command line shared by every host: tav (native), tav.exe and tavw.exe.
#pragma once

#include <cstdint>
#include <cstdio>

namespace tav::host {

// Block handles cross the entries pointer-sized, as the system's own handles.
using DoDaDllInitFn = std::int32_t (*)(std::uintptr_t, std::uintptr_t, std::uintptr_t,
                                       std::int32_t, std::uintptr_t, const char*, const char*);
using ProcessDaBatBufferFn = std::int32_t (*)(std::uintptr_t, std::uintptr_t, std::uintptr_t, void*,
                                              void*);
using DLLServicesFn = std::int32_t (*)(std::uintptr_t, std::int32_t, char*, char*, std::int32_t,
                                       void*);

// The engine as a host sees it: three entries, linked or looked up in the DLL.
struct EngineEntries {
  DoDaDllInitFn init = nullptr;
  ProcessDaBatBufferFn process = nullptr;
  DLLServicesFn services = nullptr;
};

struct Output {
  std::FILE* out;
  std::FILE* err;
};

// Exit status 0: the script ran to its end (or Exit, or a top-level Return); 1: it stopped on an
// error; 2: the command line is wrong, or the script cannot be read (not a regular file, or
// larger than 32 MB).
int run_cli(const EngineEntries& engine, int argc, char** argv, const Output& io);

// For a host's main, inside `catch (...)`: no exception may end the program unreported (memory
// running out while a script file is read or a report is made). Says what happened on `err` and
// returns exit status 2.
int report_escaped_exception(std::FILE* err) noexcept;

}  // namespace tav::host
