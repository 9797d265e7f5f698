// Load-time #include expansion, with the line-origin marker lines that let errors name the
// source file and line of every line of the expanded text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tav {

inline constexpr int kErrWorkBuffer = 216;
inline constexpr int kErrIncludeFile = 217;
inline constexpr int kErrIncludeDepth = 218;
inline constexpr int kMaxIncludeName = 260;
// The largest expanded text, in bytes, markers included: far above any real script, and low
// enough that files including one another many times over fail quickly instead of growing
// without end.
inline constexpr std::size_t kMaxExpandedText = std::size_t{64} << 20;
inline constexpr char kMarkerByte = 0x0B;
inline constexpr char kDecodedByte = 0x0C;
// Flag bit of a marker: set for ordinary text, clear for a decoded encoded script.
inline constexpr std::uint8_t kMarkerOrdinaryText = 0x01;

// One marker line: ';' 0x0B flag '@' four line bytes, the file name, LF.
std::string make_marker_line(std::uint32_t line, std::string_view file, bool ordinary_text);
// Reads a marker line at the start of `line`; false when it is not one.
bool parse_marker_line(std::string_view line, std::uint32_t& number, std::string& file,
                       bool& ordinary_text);

// Results of expand_includes besides the new length.
inline constexpr long kIncludeFileFailed = 0;
inline constexpr long kIncludeWorkBuffer = -1;
inline constexpr long kIncludeTooDeep = -2;
inline constexpr long kIncludeTooLarge = -3;
inline constexpr long kIncludeCancelled = -4;

// Expands the #include lines of `text` in place. `including_file` names the file the text came
// from (relative names are tried in its directory first). Returns the new length (> 0), or
// kIncludeWorkBuffer, kIncludeTooDeep, kIncludeTooLarge (the expanded text would pass `limit`
// bytes; the include that passed it in `failed_name`), kIncludeCancelled (the user asked to
// stop) or kIncludeFileFailed (an include file failed; its name in `failed_name`).
long expand_includes(std::string& text, std::string_view including_file, int depth,
                     std::string& failed_name, std::size_t limit = kMaxExpandedText);

// Maps an expansion result to its message number (0 for success); a cancelled expansion is the
// cancel error.
int include_failure_message(long result);

}  // namespace tav
