// What a file's directory entry says beside its data: attribute bits, the three times, and
// new temporary files. Attribute bits use the Windows numbering in every build; a build whose
// file system lacks an attribute reads it as clear.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace tav::platform {

inline constexpr std::uint32_t kAttrReadOnly = 0x01;
inline constexpr std::uint32_t kAttrHidden = 0x02;
inline constexpr std::uint32_t kAttrSystem = 0x04;
inline constexpr std::uint32_t kAttrDirectory = 0x10;
inline constexpr std::uint32_t kAttrArchive = 0x20;
inline constexpr std::uint32_t kAttrNormal = 0x80;

bool read_attributes(std::u16string_view path, std::uint32_t& bits);
bool write_attributes(std::u16string_view path, std::uint32_t bits);

// 1 creation, 2 last write, 3 last access.
inline constexpr int kTimeCreation = 1;
inline constexpr int kTimeWrite = 2;
inline constexpr int kTimeAccess = 3;

// The selected time of a directory entry (files in use and directories too), as local time.
bool read_file_time(std::u16string_view path, int field, CivilTime& local);

enum class TimeSet { kDone, kBadTime, kCannotOpen };
// Sets the selected time of a file from a local time.
TimeSet write_file_time(std::u16string_view path, int field, const CivilTime& local);

enum class TempFile { kDone, kNoFolder, kNotCreated };
// Creates a new empty file in the temporary folder, its name starting with up to three
// characters of `prefix`; `out` gets its full name.
TempFile create_temp_file(std::u16string_view prefix, std::u16string& out);

}  // namespace tav::platform
