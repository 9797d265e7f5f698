// Drives and volumes through Win32.
#include "platform/drives.h"

#include <windows.h>
#include <winioctl.h>

#include <cstdio>

namespace tav::platform {

// Returns the system's drive type code unchanged; root is expected in a form such as "C:\".
int drive_type(std::string_view root) {
  return static_cast<int>(GetDriveTypeA(std::string(root).c_str()));
}

// Bit 0 stands for A:, bit 1 for B:, and so on.
std::uint32_t drives_in_use() { return GetLogicalDrives(); }

std::uint32_t remembered_network_drives() {
  // Remembered connections live under HKCU\Network, one subkey per drive letter.
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Network", 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  std::uint32_t mask = 0;
  char name[256];
  // Enumeration stops at the first failure, which is normally the end of the subkeys.
  for (DWORD i = 0;; ++i) {
    // RegEnumKeyExA overwrites n with the name's length, so the capacity is reset on each pass.
    DWORD n = sizeof name;
    if (RegEnumKeyExA(key, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    // Clearing bit 5 turns an ASCII lower-case letter into upper case, e.g. 'k' becomes 'K'.
    char c = name[0] & ~0x20;
    // Only one-letter subkeys are drives, e.g. "K" sets bit 10; other names are ignored.
    if (n == 1 && c >= 'A' && c <= 'Z') mask |= 1u << (c - 'A');
  }
  RegCloseKey(key);
  return mask;
}

UsbBus drive_bus_is_usb(char letter, unsigned long& error) {
  char device[8];
  // The device path "\\.\X:" plus its terminator fits in the eight bytes.
  std::snprintf(device, sizeof device, "\\\\.\\%c:", letter);
  // Zero access opens the volume for queries only, which needs no read rights on the medium.
  HANDLE h = CreateFileA(device, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return error == ERROR_ACCESS_DENIED ? UsbBus::kDenied : UsbBus::kFailed;
  }
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  STORAGE_DEVICE_DESCRIPTOR descriptor{};
  DWORD got = 0;
  // Only the fixed descriptor is asked for; it already holds BusType, so the variable-length tail
  // is not needed.
  const BOOL asked = DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query,
                                     &descriptor, sizeof descriptor, &got, nullptr);
  // error is set to 0 on success, so a caller can always read it after the call.
  error = asked ? 0 : GetLastError();
  CloseHandle(h);
  if (!asked) return error == ERROR_ACCESS_DENIED ? UsbBus::kDenied : UsbBus::kFailed;
  return descriptor.BusType == BusTypeUsb ? UsbBus::kUsb : UsbBus::kOther;
}

bool disk_space(std::string_view root, DiskSpace& out, unsigned long& error) {
  const std::string r(root);
  DWORD spc = 0, bps = 0, fc = 0, tc = 0;
  if (!GetDiskFreeSpaceA(r.c_str(), &spc, &bps, &fc, &tc)) {
    error = GetLastError();
    return false;
  }
  out.sectors_per_cluster = spc;
  out.bytes_per_sector = bps;
  out.free_clusters = fc;
  out.total_clusters = tc;
  // The cluster counts stop near 2 GB worth on large volumes; the byte counts do not.
  ULARGE_INTEGER avail, total, free_total;
  if (GetDiskFreeSpaceExA(r.c_str(), &avail, &total, &free_total)) {
    // The free figure is what is available to this user, which quotas can make smaller than the
    // volume's total free space.
    out.free_bytes = avail.QuadPart;
    out.total_bytes = total.QuadPart;
  } else {
    // The products are taken in 64 bits: e.g. 4 sectors per cluster, 512 bytes per sector,
    // 1,000,000 clusters give 2,048,000,000 bytes without overflowing 32 bits.
    out.free_bytes = std::uint64_t{fc} * spc * bps;
    out.total_bytes = std::uint64_t{tc} * spc * bps;
  }
  return true;
}

bool volume_facts(std::string_view root, VolumeFacts& out, unsigned long& error) {
  char label[MAX_PATH + 1] = {0}, fs[MAX_PATH + 1] = {0};
  DWORD serial = 0, max_component = 0, flags = 0;
  if (!GetVolumeInformationA(std::string(root).c_str(), label, sizeof label, &serial,
                             &max_component, &flags, fs, sizeof fs)) {
    error = GetLastError();
    return false;
  }
  out.label = label;
  out.file_system = fs;
  out.serial = serial;
  out.max_component = max_component;
  out.flags = flags;
  return true;
}

bool windows_directory(int request, std::u16string& out) {
  wchar_t buffer[MAX_PATH + 1];
  UINT n = 0;
  // 1 asks for the system folder, 2 for the shared Windows folder, and any other value for the
  // Windows folder as this session sees it.
  if (request == 1) {
    n = GetSystemDirectoryW(buffer, MAX_PATH + 1);
  } else if (request == 2) {
    n = GetSystemWindowsDirectoryW(buffer, MAX_PATH + 1);
  } else {
    n = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
  }
  // A result above MAX_PATH is the size needed, not a length, so nothing was copied.
  if (n == 0 || n > MAX_PATH) return false;
  out.assign(reinterpret_cast<const char16_t*>(buffer), n);
  return true;
}

bool change_drive(char letter, unsigned long& error) {
  const char name[3] = {letter, ':', 0};
  // A bare "X:" is drive-relative, so the call moves to the directory last current on that drive.
  if (SetCurrentDirectoryA(name)) return true;
  error = GetLastError();
  return false;
}

}  // namespace tav::platform
