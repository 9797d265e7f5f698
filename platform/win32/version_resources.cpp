// Version resources and the version-aware installer through the system's version library.
#include "platform/version_resources.h"

#include <windows.h>

#include <new>

namespace tav::platform {
namespace {

// Copies code unit by code unit; with the 16-bit wchar_t of Windows the UTF-16 text passes
// unchanged.
std::wstring w(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }

std::string windows_folder() {
  char dir[MAX_PATH + 1] = {0};
  const UINT n = GetWindowsDirectoryA(dir, sizeof dir);
  // A zero or truncated result gives an empty folder name rather than a cut one.
  return n > 0 && n < sizeof dir ? std::string(dir, n) : std::string();
}

}  // namespace

VersionRead VersionResource::read(std::u16string_view path) {
  // Cleared first so every failed read leaves an empty block, which the query methods treat as
  // nothing to read.
  block_.clear();
  const std::wstring name = w(path);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(name.c_str(), &handle);
  if (size == 0) return VersionRead::kNone;
  // A failed allocation is told apart from a file without version data.
  try {
    block_.resize(size);
  } catch (const std::bad_alloc&) {
    return VersionRead::kNoMemory;
  }
  if (!GetFileVersionInfoW(name.c_str(), 0, size, block_.data())) {
    block_.clear();
    return VersionRead::kNone;
  }
  return VersionRead::kRead;
}

// The root path "\" yields the fixed block; a returned size smaller than VS_FIXEDFILEINFO gives
// false rather than reading past the data.
bool VersionResource::fixed(FixedVersion& out) const {
  void* p = nullptr;
  UINT n = 0;
  if (block_.empty() ||
      !VerQueryValueW(const_cast<unsigned char*>(block_.data()), L"\\", &p, &n) ||
      n < sizeof(VS_FIXEDFILEINFO))
    return false;
  const auto* f = static_cast<const VS_FIXEDFILEINFO*>(p);
  out.file_ms = f->dwFileVersionMS;
  out.file_ls = f->dwFileVersionLS;
  out.product_ms = f->dwProductVersionMS;
  out.product_ls = f->dwProductVersionLS;
  out.flags_mask = f->dwFileFlagsMask;
  out.flags = f->dwFileFlags;
  out.os = f->dwFileOS;
  out.type = f->dwFileType;
  out.subtype = f->dwFileSubtype;
  return true;
}

bool VersionResource::string_value(std::u16string_view path, std::u16string& out) const {
  void* p = nullptr;
  UINT n = 0;
  if (block_.empty() ||
      !VerQueryValueW(const_cast<unsigned char*>(block_.data()), w(path).c_str(), &p, &n) || !p)
    return false;
  // Here n counts characters, so a count of 4 over "1.0" and its NUL gives len 3.
  const auto* s = static_cast<const char16_t*>(p);
  // The count may or may not include the terminating NUL; the text ends at the first one.
  std::size_t len = 0;
  while (len < n && s[len] != u'\0') ++len;
  out.assign(s, len);
  return true;
}

std::vector<std::uint32_t> VersionResource::translations() const {
  std::vector<std::uint32_t> out;
  void* p = nullptr;
  UINT n = 0;
  if (block_.empty() ||
      !VerQueryValueW(const_cast<unsigned char*>(block_.data()), L"\\VarFileInfo\\Translation",
                      &p, &n) || !p)
    return out;
  const auto* words = static_cast<const WORD*>(p);
  // Entries are pairs of WORDs, the first becoming the low half: words 0x0409 and 0x04B0 give
  // 0x04B00409, and a size of 6 bytes yields one entry, the odd word ignored.
  for (UINT i = 0; (i + 2) * sizeof(WORD) <= n; i += 2)
    out.push_back(words[i] | (static_cast<std::uint32_t>(words[i + 1]) << 16));
  return out;
}

bool find_installed_file(bool shared, const std::string& name, const std::string& app_dir,
                         InstallPlace& out) {
  char current[MAX_PATH + 1] = {0}, suggested[MAX_PATH + 1] = {0};
  UINT current_len = sizeof current, suggested_len = sizeof suggested;
  // The system's declarations take writable texts; it only reads them.
  std::string file = name, windows = windows_folder(), app = app_dir;
  out.result = VerFindFileA(shared ? VFFF_ISSHAREDFILE : 0, file.data(), windows.data(),
                            app.data(), current, &current_len, suggested, &suggested_len);
  // On a too-small buffer out.result still carries the flags but the folders are left as they
  // were.
  if (out.result & VFF_BUFFTOOSMALL) return false;
  out.current_dir = current;
  out.suggested_dir = suggested;
  return true;
}

std::uint32_t install_file(const InstallRequest& r, std::string& temp_name) {
  char temp[MAX_PATH + 1] = {0};
  UINT temp_len = sizeof temp;
  // A false delete_old asks the system to keep the old file; force adds forced installation.
  const DWORD flags = (r.delete_old ? 0 : VIFF_DONTDELETEOLD) | (r.force ? VIFF_FORCEINSTALL : 0);
  std::string source_name = r.source_name, target_name = r.target_name;
  std::string source_dir = r.source_dir, target_dir = r.target_dir, current_dir = r.current_dir;
  const DWORD result = VerInstallFileA(flags, source_name.data(), target_name.data(),
                                       source_dir.data(), target_dir.data(), current_dir.data(),
                                       temp, &temp_len);
  // The temporary name is copied whatever the result, and the result bits are returned as given
  // for the caller to test.
  temp_name = temp;
  return result;
}

}  // namespace tav::platform
