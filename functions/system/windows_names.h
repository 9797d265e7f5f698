// The portable part of the window functions: how a window name is matched against a title, the
// window-id strings that name one window exactly, and the thousandths-of-the-screen coordinates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tav::windows {

inline constexpr std::size_t kWindowIdLength = 16;
inline constexpr std::string_view kWindowIdPrefix = "#WIN$ID#";

// Whether `name` has the form of a window id; the handle it holds in `handle`. A name of that
// form is never taken for a title, even when its window has gone.
template <class Unit>
bool parse_window_id(std::basic_string_view<Unit> name, std::uint32_t& handle);

// The window id of a handle: the prefix and eight upper-case hexadecimal digits.
std::string format_window_id(std::uint32_t handle);

// Whether `title` satisfies the window name `pattern`: "~text" anywhere, "~text~" at the end,
// "text~" the whole title, anything else a prefix. Case counts.
template <class Unit>
bool match_window_title(std::basic_string_view<Unit> title, std::basic_string_view<Unit> pattern);

// Titles that never name a window in a lookup or a list.
template <class Unit>
bool listable_title(std::basic_string_view<Unit> title);

// ---- coordinates in thousandths of a length (the screen's, or a parent's client area)

inline constexpr std::int32_t kNoResize = 1000000000;
inline constexpr std::int32_t kAboveIcons = 1000000001;

// A length in pixels as thousandths of `whole`, truncated; 0 when there is no length.
std::int32_t to_thousandths(std::int64_t pixels, std::int64_t whole);
// Thousandths of `whole` in pixels, rounded as the system's multiply-divide does.
std::int32_t from_thousandths(std::int64_t thousandths, std::int64_t whole);

struct Rect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct ScreenFacts {
  std::int32_t width = 0, height = 0;          // of the primary screen
  std::int32_t min_width = 0, min_height = 0;  // the smallest window the system allows
  bool several_monitors = false;
  std::int32_t default_bottom = 0;  // where a default-sized new window ends
};

// Where a window goes for the thousandths x1, y1, x2, y2; `current` is its rectangle now. The
// result is its new rectangle in pixels.
Rect place_window(const ScreenFacts& screen, const Rect& current, std::int32_t x1, std::int32_t y1,
                  std::int32_t x2, std::int32_t y2);

// Four numbers as "a,b,c,d", the form of the position functions.
std::string position_text(const Rect& r);

}  // namespace tav::windows
