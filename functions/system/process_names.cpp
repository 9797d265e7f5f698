// Matching program names against the image names of running processes.
#include "functions/system/process_names.h"

namespace tav {
namespace {

// Only ASCII a to z are folded to upper case; every other character compares as it is.
char16_t fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

struct BaseAndExtension {
  std::u16string_view base;
  std::u16string_view extension;  // without its dot
  bool has_dot = false;
};

BaseAndExtension split(std::u16string_view file) {
  // The split is at the last dot, and a dot at index 0 does not start an extension. "a.b.c" splits
  // into "a.b" and "c", while ".profile" is all base.
  const std::size_t dot = file.rfind(u'.');
  if (dot == std::u16string_view::npos || dot == 0) return {file, {}, false};
  return {file.substr(0, dot), file.substr(dot + 1), true};
}

}  // namespace

bool same_name_ignoring_case(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

std::u16string_view program_file_name(std::u16string_view name) {
  // The cut falls after the last "\", "/" or ":", so "C:x.exe" gives "x.exe". Empty names and
  // names ending in a separator give an empty result.
  const std::size_t cut = name.find_last_of(u"\\/:");
  std::u16string_view file = cut == std::u16string_view::npos ? name : name.substr(cut + 1);
  return split(file).base.empty() ? std::u16string_view() : file;
}

bool process_name_matches(std::u16string_view wanted, std::u16string_view image) {
  const BaseAndExtension w = split(program_file_name(wanted));
  const BaseAndExtension i = split(program_file_name(image));
  if (w.base.empty() || !same_name_ignoring_case(w.base, i.base)) return false;
  // A wanted name without a dot accepts any extension of the image, including none.
  return !w.has_dot || same_name_ignoring_case(w.extension, i.extension);
}

}  // namespace tav
