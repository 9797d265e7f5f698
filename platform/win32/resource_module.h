// The module whose dialog templates the boxes use.
#pragma once

#include <windows.h>

#include "platform/system.h"

namespace tav::platform {

// Only the DLL's DllMain records an instance; linked into an executable, the templates are the
// executable's own.
inline HINSTANCE resource_module() {
  const std::uintptr_t instance = module_instance();
  return instance ? reinterpret_cast<HINSTANCE>(instance) : GetModuleHandleA(nullptr);
}

}  // namespace tav::platform
