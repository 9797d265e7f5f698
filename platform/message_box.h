// The system message box. The engine reaches it only through its own routine, which honours
// quiet mode. Windows: MessageBoxA; elsewhere a console stand-in on stdout and stdin.
#pragma once

#include <cstdint>
#include <string_view>

namespace tav::platform {

// Flags and answers with the Windows values.
inline constexpr unsigned kMbOk = 0x0;
inline constexpr unsigned kMbOkCancel = 0x1;
inline constexpr unsigned kMbYesNoCancel = 0x3;
inline constexpr unsigned kMbYesNo = 0x4;
inline constexpr unsigned kMbTypeMask = 0xF;
inline constexpr unsigned kMbIconHand = 0x10;
inline constexpr unsigned kMbIconQuestion = 0x20;
inline constexpr unsigned kMbIconExclamation = 0x30;
inline constexpr unsigned kMbSetForeground = 0x10000;
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// `owner` is a window handle (0 for none).
int show_message_box(std::uintptr_t owner, std::string_view text, std::string_view caption,
                     unsigned flags);

}  // namespace tav::platform
