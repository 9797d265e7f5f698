// Type names of kinds, joined from the names of their bits, as VarType and the dumps show them.
#include "engine/values/type_names.h"

#include <string_view>

#include "engine/values/value.h"

namespace tav {

std::string kind_type_name(std::uint32_t k, const char* variant_type_name) {
  if (k == kind::kUndefined) return "UNDEFINED";
  if (k == kind::kUninitialized) return "UNINITIALIZED";

  std::string name;
  auto add = [&name](std::string_view part) {
    if (!name.empty()) name += '/';
    name += part;
  };
  bool file = (k & kind::kFileBit) != 0;
  bool binbuf = (k & kind::kBinbufBit) != 0;
  // FILE and BINBUF carry the INT bit for their handle; naming it as well would say nothing.
  if ((k & kind::kInt) && !file && !binbuf) add("INT");
  if (k & kind::kString) add("STRING");
  if (file) add("FILE");
  if (k & kind::kFloat) add("FLOAT");
  if (binbuf) add("BINBUF");
  if (k & kind::kArray) add("ARRAY");
  if (k & kind::kComObjBit) {
    add("COMOBJ");
  } else if (k & kind::kVariant) {
    add(std::string("VARIANT_") + (variant_type_name ? variant_type_name : ""));
  }
  if (k & kind::kUnicode) add("UNICODE");
  if (k & kind::kComTemp) add("COMTEMP");
  return name.empty() ? "UNKNOWN" : name;
}

}  // namespace tav
