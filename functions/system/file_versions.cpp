// Version resources of executables and the system's version-aware installation of a file.
// Only Windows keeps version resources and has the installer; elsewhere both functions are
// "not supported".
#include <cstdio>
#include <string>

#include "engine/calls/builtins.h"
#include "engine/errors/errors.h"
#include "functions/data/text_forms.h"

#ifdef _WIN32
#include "functions/system/file_list_walk.h"
#include "functions/system/path_parts.h"
#include "platform/directories.h"
#include "platform/text_codepage.h"
#include "platform/version_resources.h"
#endif

namespace tav {
namespace {

#ifdef _WIN32

constexpr int kErrVersionFileNotFound = 1496;
constexpr int kErrVersionMemory = 1498;
constexpr int kErrInstallSource = 1434;
constexpr int kErrInstallTargetName = 1435;
constexpr int kErrInstallTargetDir = 1436;
constexpr int kErrInstallBuffer = 1512;

// ---------------------------------------------------------------------------------------------
// FileVerInfo

bool same_ignoring_case(std::string_view a, std::string_view b) {
  // Case folds only for ASCII letters, by adding 32, and other bytes must match exactly.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// Each 32-bit half yields two 16-bit numbers, high then low. For example ms 0x00010002 and ls
// 0x00030004 give "1,2,3,4".
std::string four_numbers(std::uint32_t ms, std::uint32_t ls) {
  char text[48];
  std::snprintf(text, sizeof text, "%d,%d,%d,%d", static_cast<int>(ms >> 16),
                static_cast<int>(ms & 0xFFFF), static_cast<int>(ls >> 16),
                static_cast<int>(ls & 0xFFFF));
  return text;
}

// The names of the fixed part; false when `name` is none of them.
bool fixed_item(const platform::VersionResource& resource, std::string_view name,
                std::string& out) {
  struct Item {
    const char* name;
    // A pointer to the FixedVersion member that each name reads.
    std::uint32_t platform::FixedVersion::*field;
  };
  static constexpr Item kNumbers[] = {
      {"#FileFlagsMask", &platform::FixedVersion::flags_mask},
      {"#FileFlags", &platform::FixedVersion::flags},
      {"#FileOS", &platform::FixedVersion::os},
      {"#FileType", &platform::FixedVersion::type},
      {"#FileSubtype", &platform::FixedVersion::subtype},
  };
  const bool file_version = same_ignoring_case(name, "#FileVersion");
  const bool product_version = same_ignoring_case(name, "#ProductVersion");
  const Item* number = nullptr;
  for (const Item& item : kNumbers)
    if (same_ignoring_case(name, item.name)) number = &item;
  if (!file_version && !product_version && !number) return false;
  platform::FixedVersion f;
  out.clear();
  // A recognised name on a file without a fixed part still returns true, with empty text.
  if (!resource.fixed(f)) return true;
  if (file_version) out = four_numbers(f.file_ms, f.file_ls);
  if (product_version) out = four_numbers(f.product_ms, f.product_ls);
  if (number) out = std::to_string(f.*(number->field));
  return true;
}

// Item names and language keys are ASCII; any other byte is kept as its own code.
std::u16string widened(std::string_view ascii) {
  std::u16string out;
  for (char c : ascii) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

// For example key "040904B0" and name "FileDescription" give
// \StringFileInfo\040904B0\FileDescription.
std::u16string string_path(std::string_view key, std::string_view name) {
  return u"\\StringFileInfo\\" + widened(key) + u"\\" + widened(name);
}

// A string item under the language key given, or under the first usual key that holds it.
std::u16string string_item(const platform::VersionResource& resource, std::string_view key,
                           std::string_view name) {
  static constexpr const char* kUsualKeys[] = {"040904E4", "040904B0", "000004E4",
                                               "04090000", "00000000", "000004B0"};
  std::u16string value;
  // A given key is the only one tried, and with an empty name the result is empty.
  if (!key.empty()) {
    if (!name.empty() && resource.string_value(string_path(key, name), value)) return value;
    return {};
  }
  // Without a key the usual keys are tried in the order listed, and the first one holding the name
  // wins.
  for (const char* usual : kUsualKeys)
    if (resource.string_value(string_path(usual, name), value)) return value;
  return {};
}

// The file's translations as language and code page in hexadecimal, TAB between them.
std::string translation_list(const platform::VersionResource& resource) {
  constexpr std::size_t kMostTranslations = 25;
  std::string out;
  std::size_t listed = 0;
  for (std::uint32_t t : resource.translations()) {
    // The increment happens before the comparison, so the 26th translation stops the list.
    if (listed++ == kMostTranslations) break;
    char one[16];
    // The low 16 bits print first, then the high, four hex digits each. For example 0x04B00409
    // gives "040904b0".
    std::snprintf(one, sizeof one, "%04x%04x", static_cast<unsigned>(t & 0xFFFF),
                  static_cast<unsigned>(t >> 16));
    if (!out.empty()) out += '\t';
    out += one;
  }
  return out;
}

void file_ver_info(InterpreterState& st, CallContext& call) {
  std::u16string path;
  if (!locate_file(wide_arg(st, call, 1), path)) {
    set_error(st, kErrVersionFileNotFound);
    return;
  }
  platform::VersionResource resource;
  switch (resource.read(path)) {
    case platform::VersionRead::kNone:
      // A file without a version resource answers the text "NONE" rather than an error.
      return_in_form(st, call, std::u16string_view(u"NONE"));
      return;
    case platform::VersionRead::kNoMemory: set_error(st, kErrVersionMemory); return;
    case platform::VersionRead::kRead: break;
  }
  const std::string_view key = ansi_arg(st, call, 2);
  const std::string_view name = ansi_arg(st, call, 3);
  std::string text;
  // Fixed names are tried before the emptiness check, so a key passed with them is ignored.
  if (fixed_item(resource, name, text)) {
    return_in_form(st, call, std::u16string_view(widened(text)));
  } else if (name.empty() && key.empty()) {
    return_in_form(st, call, std::u16string_view(widened(translation_list(resource))));
  } else {
    return_in_form(st, call, std::u16string_view(string_item(resource, key, name)));
  }
}

// ---------------------------------------------------------------------------------------------
// InstallFile

std::u16string wide(std::string_view ansi) {
  std::u16string out;
  // A conversion failure gives empty text, which the later steps treat as missing.
  if (!platform::ansi_to_utf16(ansi, platform::kCodePageAnsi, out)) out.clear();
  return out;
}

std::string narrow(std::u16string_view text) {
  std::string out;
  if (!platform::utf16_to_ansi(text, platform::kCodePageAnsi, out)) out.clear();
  return out;
}

// Step 1: a name with a folder part is taken as given, a bare one searched for.
bool locate_source(std::u16string_view name, std::u16string& out) {
  if (name.empty()) return false;
  // A name with a folder part is only checked for existence, and a folder there passes too.
  if (split_name(name, platform::kDriveLetters).dir_end > 0) {
    out = walk_full_path(name);
    return path_exists(out);
  }
  return locate_file(name, out);
}

// Any "/", ":" or "\" means the name carries a path.
bool holds_path(std::string_view name) { return name.find_first_of("/:\\") != name.npos; }

void install_file(InterpreterState& st, CallContext& call) {
  constexpr std::uint32_t kSourceOlder = 4;  // the installer's "source is older" bit
  std::u16string source;
  if (!locate_source(wide(ansi_arg(st, call, 1)), source)) {
    set_error(st, kErrInstallSource);
    return;
  }
  // The folder part keeps its trailing separator, and both parts are converted to the ANSI code
  // page for the installer.
  const std::size_t split = split_name(source, platform::kDriveLetters).dir_end;
  const std::string source_dir = narrow(std::u16string_view(source).substr(0, split));
  const std::string source_name = narrow(std::u16string_view(source).substr(split));
  std::string target_name(ansi_arg(st, call, 2));
  // An empty target name means the source's own name is used.
  if (target_name.empty()) target_name = source_name;
  if (holds_path(target_name)) {
    set_error(st, kErrInstallTargetName);
    return;
  }
  const std::string target_dir(ansi_arg(st, call, 3));
  if (target_dir.empty() || !directory_exists(wide(target_dir))) {
    set_error(st, kErrInstallTargetDir);
    return;
  }
  // Flag value 1 marks a shared install and value 2 forces it.
  const std::int32_t flags = call.args[5].integer;
  const bool shared = (flags & 1) != 0;
  platform::InstallPlace place;
  if (!platform::find_installed_file(shared, target_name, target_dir, place)) {
    set_error(st, kErrInstallBuffer);
    return;
  }
  platform::InstallRequest request;
  request.delete_old = call.args[4].integer != 0;
  request.force = (flags & 2) != 0;
  request.source_name = source_name;
  request.target_name = target_name;
  request.source_dir = source_dir;
  // A shared install goes where a copy already exists, otherwise to the suggested folder; a
  // private one goes to the folder given.
  request.target_dir = !shared ? target_dir
                       : !place.current_dir.empty() ? place.current_dir
                                                    : place.suggested_dir;
  request.current_dir = place.current_dir;
  std::uint32_t code = 0;
  std::string temp_name;
  bool decided = false;
  // The time check runs only when a current copy exists and the install is not forced.
  if (!place.current_dir.empty() && !request.force) {
    // Without a version resource the installer cannot tell which copy is newer: the times do.
    platform::VersionResource version;
    std::u16string current = wide(place.current_dir);
    if (!current.empty() && current.back() != u'\\') current += u'\\';
    current += wide(target_name);
    // A source with a readable version resource is left to the installer. Without one, a strictly
    // older write time decides, and unreadable times give 1, so they never decide.
    if (version.read(source) != platform::VersionRead::kRead &&
        compare_write_times(source, current) < 0) {
      code = kSourceOlder;
      decided = true;
    }
  }
  // Otherwise the installer sets the code, and temp_name receives whatever it reports.
  if (!decided) code = platform::install_file(request, temp_name);
  // The answer is the code, "|", then the temporary name. For example "4|" when the time check
  // alone decided.
  return_text(st, call, std::to_string(code) + "|" + temp_name);
}

#define VERSION_HANDLER(f) f

#else

constexpr int kErrNotSupported = 1193;

// Every call sets the error and leaves no result.
void not_supported(InterpreterState& st, CallContext&) { set_error(st, kErrNotSupported); }

#define VERSION_HANDLER(f) not_supported

#endif

}  // namespace

// Ends with the empty row that terminates the table.
extern const BuiltinRow kFileVersionBuiltins[] = {
    {"fileverinfo", VERSION_HANDLER(file_ver_info)},
    {"installfile", VERSION_HANDLER(install_file)},
    {"", nullptr},
};

}  // namespace tav
