// Drives and volumes: the current drive, which drives there are, their space and their volume
// facts, and the system's own folders. Only Windows has drives; elsewhere each of these
// functions is "not supported".
#include <cstdio>
#include <string>

#include "engine/calls/builtins.h"
#include "engine/errors/errors.h"
#include "functions/data/text_forms.h"
#include "functions/system/byte_totals.h"
#include "platform/drives.h"
#include "platform/system.h"
#include "platform/text_services.h"

namespace tav {
namespace {

constexpr int kErrNotSupported = 1193;
#ifdef _WIN32
constexpr int kErrDriveNotOnline = 1028;
constexpr int kErrDiskExistArgument = 1385;
constexpr int kErrDiskInfoDrive = 1468;
constexpr int kErrDiskInfoRequest = 1469;
constexpr int kErrDiskInfoFailed = 1470;
constexpr int kErrVolumeRoot = 1519;
constexpr int kErrVolumeRequest = 1520;
constexpr int kErrVolumeFailed = 1522;
constexpr int kErrDirWindowsRequest = 1679;
constexpr int kErrIllegalDrive = 3026;

constexpr unsigned long kSysInvalidData = 13;
constexpr unsigned long kSysBadNetPath = 53;
constexpr unsigned long kSysBadPathName = 161;
#endif

#ifdef _WIN32

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char upper(char c) { return static_cast<char>(c & ~0x20); }

// The drive letter of an argument that is a letter alone or starts with a letter and ":".
bool drive_letter(std::string_view arg, char& letter) {
  if (arg.empty() || !is_letter(arg[0]) || (arg.size() > 1 && arg[1] != ':')) return false;
  letter = upper(arg[0]);
  return true;
}

std::string root_of(char letter) { return std::string{letter, ':', '\\'}; }

// A drive that answers: its kind is known and it has a root directory.
bool drive_ready(char letter) { return platform::drive_type(root_of(letter)) > 1; }

void dir_windows(InterpreterState& st, CallContext& call) {
  const std::int32_t request = call.args[1].integer;
  std::u16string dir;
  if (request < 0 || request > 2) {
    set_error(st, kErrDirWindowsRequest);
    return;
  }
  if (!platform::windows_directory(request, dir)) dir.clear();
  platform::upper_case(dir.data(), dir.size());
  if (dir.size() > 3 && dir.back() != u'\\') dir += u'\\';
  return_in_form(st, call, std::u16string_view(dir));
}

void log_disk(InterpreterState& st, CallContext& call) {
  char letter;
  if (!drive_letter(ansi_arg(st, call, 1), letter)) {
    set_error(st, kErrIllegalDrive);
    return;
  }
  unsigned long error = 0;
  const bool present = (platform::drives_in_use() >> (letter - 'A')) & 1u;
  if (!present || !platform::change_drive(letter, error)) {
    record_system_failure(st, error, "SetCurrentDirectory");
    set_error(st, kErrDriveNotOnline);
    return;
  }
  platform::set_drive_directory_entry();
  return_int(call, 1);
}

void disk_exist(InterpreterState& st, CallContext& call) {
  char letter;
  if (!drive_letter(ansi_arg(st, call, 1), letter)) {
    set_error(st, kErrDiskExistArgument);
    return;
  }
  return_int(call, drive_ready(letter) ? 1 : 0);
}

// The DiskScan flag of each drive kind (0 for the kinds no flag selects).
int kind_flag(int drive_type) {
  switch (drive_type) {
    case 2: return 1;
    case 3: return 2;
    case 4: return 4;
    case 5: return 8;
    case 6: return 16;
    default: return 0;
  }
}

// Flag 64 also lists a drive of an unselected kind whose storage bus is USB. A device that
// refuses the question is taken for another bus; any other failure ends the scan.
enum class ScanUsb { kListed, kNotListed, kFailed };
ScanUsb listed_for_usb(InterpreterState& st, char letter) {
  unsigned long error = 0;
  switch (platform::drive_bus_is_usb(letter, error)) {
    case platform::UsbBus::kUsb: return ScanUsb::kListed;
    case platform::UsbBus::kFailed:
      record_system_failure(st, error, "IsStorageDeviceBusTypeUSB");
      set_error(st, kErrDiskInfoFailed);
      return ScanUsb::kFailed;
    default: return ScanUsb::kNotListed;
  }
}

void disk_scan(InterpreterState& st, CallContext& call) {
  constexpr std::int32_t kUsbFlag = 64;
  const std::int32_t flags = call.args[1].integer;
  const std::uint32_t present = platform::drives_in_use();
  const std::uint32_t used = present | platform::remembered_network_drives();
  const bool free_letters = flags == 0 || (flags & 32) != 0;
  std::string list;
  for (int i = 0; i < 26; ++i) {
    const char letter = static_cast<char>('A' + i);
    const bool in_use = (used >> i) & 1u;
    bool listed = in_use ? (kind_flag(platform::drive_type(root_of(letter))) & flags) != 0
                         : free_letters;
    // Only a drive that is there has a device to ask; a remembered connection may not.
    if (!listed && ((present >> i) & 1u) && (flags & kUsbFlag)) {
      const ScanUsb usb = listed_for_usb(st, letter);
      if (usb == ScanUsb::kFailed) return return_int(call, 0);
      listed = usb == ScanUsb::kListed;
    }
    if (!listed) continue;
    if (!list.empty()) list += '\t';
    list += letter;
    list += ':';
  }
  return_text(st, call, list);
}

// DiskFree and DiskSize: each entry of the list is a drive or a UNC root; drives that do not
// answer count nothing.
template <bool kFree>
void disk_bytes(InterpreterState& st, CallContext& call) {
  std::string_view list = ansi_arg(st, call, 1);
  const std::int32_t format = call.argc >= 2 ? call.args[2].integer : 0;
  ByteTotal total;
  std::size_t i = 0;
  while (i <= list.size()) {
    std::size_t j = list.find_first_of("\t|", i);
    if (j == std::string_view::npos) j = list.size();
    std::string_view entry = list.substr(i, j - i);
    i = j + 1;
    if (entry.empty()) continue;
    std::string root;
    char letter;
    if (entry[0] == '\\') {
      root.assign(entry);
      if (root.back() != '\\') root += '\\';
    } else if (drive_letter(entry.substr(0, entry.size() > 1 ? 2 : 1), letter)) {
      root = root_of(letter);
    } else {
      continue;
    }
    platform::DiskSpace space;
    unsigned long error = 0;
    if (platform::disk_space(root, space, error))
      total.add(kFree ? space.free_bytes : space.total_bytes);
  }
  return_byte_total(st, call, total, format);
}

void disk_info(InterpreterState& st, CallContext& call) {
  char letter;
  const std::int32_t request = call.args[2].integer;
  if (!drive_letter(ansi_arg(st, call, 1), letter) || !drive_ready(letter)) {
    set_error(st, kErrDiskInfoDrive);
    return;
  }
  platform::DiskSpace space;
  unsigned long error = 0;
  if (!platform::disk_space(root_of(letter), space, error)) {
    set_error(st, kErrDiskInfoFailed);
    return;
  }
  const std::uint32_t values[] = {space.sectors_per_cluster, space.bytes_per_sector,
                                  space.free_clusters, space.total_clusters};
  if (request < 1 || request > 4) {
    set_error(st, kErrDiskInfoRequest);
    return;
  }
  return_int(call, static_cast<std::int32_t>(values[request - 1]));
}

void disk_vol_info(InterpreterState& st, CallContext& call) {
  std::string root(ansi_arg(st, call, 1));
  const std::int32_t request = call.args[2].integer;
  if (root.empty() || root.back() != '\\') root += '\\';
  char letter;
  if (drive_letter(root.substr(0, 2), letter) && !drive_ready(letter)) {
    set_error(st, kErrVolumeRoot);
    return;
  }
  platform::VolumeFacts v;
  unsigned long error = 0;
  if (!platform::volume_facts(root, v, error)) {
    record_system_failure(st, error, "GetVolumeInformation");
    const bool bad_root =
        error == kSysInvalidData || error == kSysBadNetPath || error == kSysBadPathName;
    set_error(st, bad_root ? kErrVolumeRoot : kErrVolumeFailed);
    return;
  }
  // The volume flag each of requests 6 to 11 reads.
  constexpr std::uint32_t kFlagOf[] = {0x2, 0x1, 0x4, 0x8, 0x10, 0x8000};
  if (request == 1) {
    return_text(st, call, v.label);
  } else if (request == 2) {
    return_text(st, call, v.file_system);
  } else if (request == 3) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "%04X-%04X", static_cast<unsigned>(v.serial >> 16),
                  static_cast<unsigned>(v.serial & 0xFFFF));
    return_text(st, call, serial);
  } else if (request == 4) {
    return_int(call, static_cast<std::int32_t>(v.serial));
  } else if (request == 5) {
    return_int(call, static_cast<std::int32_t>(v.max_component));
  } else if (request >= 6 && request <= 11) {
    return_int(call, (v.flags & kFlagOf[request - 6]) ? 1 : 0);
  } else {
    set_error(st, kErrVolumeRequest);
  }
}

#define DRIVE_HANDLER(f) f

#else

void not_supported(InterpreterState& st, CallContext&) { set_error(st, kErrNotSupported); }

// Without drives every row goes to the one "not supported" handler.
#define DRIVE_HANDLER(f) not_supported

#endif

}  // namespace

extern const BuiltinRow kDriveBuiltins[] = {
    {"dirwindows", DRIVE_HANDLER(dir_windows)},
    {"diskexist", DRIVE_HANDLER(disk_exist)},
    {"diskfree", DRIVE_HANDLER(disk_bytes<true>)},
    {"diskinfo", DRIVE_HANDLER(disk_info)},
    {"diskscan", DRIVE_HANDLER(disk_scan)},
    {"disksize", DRIVE_HANDLER(disk_bytes<false>)},
    {"diskvolinfo", DRIVE_HANDLER(disk_vol_info)},
    {"logdisk", DRIVE_HANDLER(log_disk)},
    {"", nullptr},
};

}  // namespace tav
