// Drives and volumes, which only Windows has: drive kinds, free space, volume facts and the
// system's own folders. Only the Windows build has this interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tav::platform {

// The system's drive kinds (GetDriveType numbering): 0 unknown, 1 no root directory,
// 2 removable, 3 fixed, 4 remote, 5 CD-ROM, 6 RAM disk.
int drive_type(std::string_view root);
// Bit n set: drive letter 'A' + n is in use.
std::uint32_t drives_in_use();
// Bit n set: a remembered network connection holds letter 'A' + n.
std::uint32_t remembered_network_drives();

// Whether the storage bus of drive `letter` is USB, as its device answers when asked.
enum class UsbBus { kUsb, kOther, kDenied, kFailed };
UsbBus drive_bus_is_usb(char letter, unsigned long& error);

struct DiskSpace {
  std::uint32_t sectors_per_cluster = 0;
  std::uint32_t bytes_per_sector = 0;
  std::uint32_t free_clusters = 0;
  std::uint32_t total_clusters = 0;
  std::uint64_t free_bytes = 0;
  std::uint64_t total_bytes = 0;
};
// False (with the system's error code) when the call fails.
bool disk_space(std::string_view root, DiskSpace& out, unsigned long& error);

struct VolumeFacts {
  std::string label;
  std::string file_system;
  std::uint32_t serial = 0;
  std::uint32_t max_component = 0;
  std::uint32_t flags = 0;  // the system's FILE_* volume flags
};
bool volume_facts(std::string_view root, VolumeFacts& out, unsigned long& error);

// 0 the Windows folder, 1 the system folder, 2 the shared Windows folder.
bool windows_directory(int request, std::u16string& out);
// Makes drive `letter` current (its own remembered directory); false with the system's code.
bool change_drive(char letter, unsigned long& error);

}  // namespace tav::platform
