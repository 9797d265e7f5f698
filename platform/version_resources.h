// Version resources of executables and the system's version-aware installer. Only the Windows
// build has this interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tav::platform {

enum class VersionRead { kRead, kNone, kNoMemory };

// The fixed part of a version resource, as the system keeps it.
struct FixedVersion {
  std::uint32_t file_ms = 0, file_ls = 0;
  std::uint32_t product_ms = 0, product_ls = 0;
  std::uint32_t flags_mask = 0, flags = 0, os = 0, type = 0, subtype = 0;
};

// A file's whole version resource, read once and then asked for its parts.
class VersionResource {
 public:
  VersionRead read(std::u16string_view path);
  bool fixed(FixedVersion& out) const;
  // The string under a path such as "\StringFileInfo\040904B0\FileDescription"; false when the
  // resource has none.
  bool string_value(std::u16string_view path, std::u16string& out) const;
  // "\VarFileInfo\Translation": language in the low word, code page in the high word.
  std::vector<std::uint32_t> translations() const;

 private:
  std::vector<unsigned char> block_;
};

// Where the system's installer finds the current copy of a file and where it wants the new one.
struct InstallPlace {
  std::uint32_t result = 0;  // the VFF_* bits
  std::string current_dir;   // empty when there is no current copy
  std::string suggested_dir;
};
// False when the installer's answer did not fit its buffers.
bool find_installed_file(bool shared, const std::string& name, const std::string& app_dir,
                         InstallPlace& out);

struct InstallRequest {
  bool delete_old = false;
  bool force = false;
  std::string source_name, target_name, source_dir, target_dir, current_dir;
};
// The installer's VIF_* result bits; `temp_name` is the temporary file it left behind, if any.
std::uint32_t install_file(const InstallRequest& request, std::string& temp_name);

}  // namespace tav::platform
