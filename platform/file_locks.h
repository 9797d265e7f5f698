// The programs that hold a file open, as the system's restart manager lists them. Only the
// Windows build has this interface.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tav::platform {

enum class LockList { kListed, kNotSupported, kFailed };

// The programs holding `path`: each one's full image path, or its application name when the
// path cannot be had. kNotSupported when the system lacks the restart manager.
LockList programs_holding_file(std::u16string_view path, std::vector<std::u16string>& out);

}  // namespace tav::platform
