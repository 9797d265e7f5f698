// The module entry of QLNDLL44.dll: it only records the instance handle, which the engine's
// window classes and resources are registered under. Anything more would run under the loader
// lock.
#include <windows.h>

#include <cstdint>

#include "platform/system.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  tav::platform::set_module_instance(reinterpret_cast<std::uintptr_t>(instance));
  return TRUE;
}
