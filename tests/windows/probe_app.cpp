// The probe program: shows the probe window (tests/windows/probe_window.h) in a process of its
// own. First argument: the record file; second, optional: the window's title.
#include <windows.h>

#include "tests/windows/probe_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 2) return 2;
  std::wstring title = argc >= 3 ? argv[2] : L"TAV Probe - Main";
  if (!tav::probe::show_probe(instance, argv[1], title, show == SW_HIDE ? SW_SHOW : show)) return 3;
  tav::probe::run_probe();
  return 0;
}
