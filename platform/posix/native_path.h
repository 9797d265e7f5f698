// A script's file name as the Linux file system takes it: UTF-8, with a `\` taken as `/` so that
// one script's names work in both builds. A name holding a NUL can name no file.
#pragma once

#include <string>
#include <string_view>

#include "platform/text_codepage.h"

namespace tav::platform {

inline bool native_path(std::u16string_view path, std::string& out) {
  if (!utf16_to_ansi(path, kCodePageUtf8, out) || out.find('\0') != std::string::npos)
    return false;
  for (char& c : out)
    if (c == '\\') c = '/';
  return true;
}

// The same without trailing separators, for calls that name a folder by its entry.
inline bool native_entry_path(std::u16string_view path, std::string& out) {
  if (!native_path(path, out)) return false;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return true;
}

}  // namespace tav::platform
