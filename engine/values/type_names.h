// Type names of kinds, as VarType, dumps and the host's --vars listing show them.
#pragma once

#include <cstdint>
#include <string>

namespace tav {

// `variant_type_name` names the VARIANT's type when the VARIANT bit is set without COMOBJ.
std::string kind_type_name(std::uint32_t kind, const char* variant_type_name = "");

}  // namespace tav
