// Window names, window ids and window coordinates: text and arithmetic only, in both builds.
#include "functions/system/windows_names.h"

#include <algorithm>
#include <cstdio>

namespace tav::windows {
namespace {

// Accepts upper- and lower-case hexadecimal, so 'c' and 'C' both give 12; for any other unit it
// returns false and leaves `v` as it was.
template <class Unit>
bool hex_digit(Unit c, std::uint32_t& v) {
  if (c >= '0' && c <= '9') {
    v = static_cast<std::uint32_t>(c - '0');
  } else if (c >= 'A' && c <= 'F') {
    v = static_cast<std::uint32_t>(c - 'A' + 10);
  } else if (c >= 'a' && c <= 'f') {
    v = static_cast<std::uint32_t>(c - 'a' + 10);
  } else {
    return false;
  }
  return true;
}

// The size check makes a text shorter than `start` fail before any comparison; an empty `start`
// matches every text.
template <class Unit>
bool starts_with(std::basic_string_view<Unit> text, std::basic_string_view<Unit> start) {
  return text.size() >= start.size() && text.substr(0, start.size()) == start;
}

}  // namespace

// Beyond the prefix, the eight hexadecimal digits are read most significant first, so
// "#WIN$ID#0000001F" gives 31; eight digits always fit in 32 bits.
template <class Unit>
bool parse_window_id(std::basic_string_view<Unit> name, std::uint32_t& handle) {
  // Checking the exact length first also keeps every index below in range.
  if (name.size() != kWindowIdLength) return false;
  for (std::size_t i = 0; i < kWindowIdPrefix.size(); ++i) {
    if (name[i] != static_cast<Unit>(kWindowIdPrefix[i])) return false;
  }
  // Hex digits that do not parse leave the id naming no window: the name still is an id.
  handle = 0;
  for (std::size_t i = kWindowIdPrefix.size(); i < kWindowIdLength; ++i) {
    std::uint32_t v = 0;
    if (!hex_digit(name[i], v)) {
      handle = 0;
      return true;
    }
    handle = handle * 16 + v;
  }
  return true;
}

// Nine bytes hold the eight zero-padded digits and the NUL, so 31 becomes "#WIN$ID#0000001F",
// which parse_window_id reads back as 31.
std::string format_window_id(std::uint32_t handle) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(handle));
  return std::string(kWindowIdPrefix) + digits;
}

template <class Unit>
bool match_window_title(std::basic_string_view<Unit> title,
                        std::basic_string_view<Unit> pattern) {
  using View = std::basic_string_view<Unit>;
  const std::size_t n = pattern.size();
  const Unit tilde = static_cast<Unit>('~');
  // Requiring two units keeps a lone "~" from counting as both the opening and closing tilde, so
  // it falls through to the prefix test.
  if (n >= 2 && pattern.front() == tilde) {
    View inner = pattern.substr(1);
    // "~abc" drops its tilde and matches any title that contains "abc".
    if (pattern.back() != tilde) return title.find(inner) != View::npos;
    inner.remove_suffix(1);
    // Every occurrence is tried, so "~ab~" matches "ab-ab" by its second one.
    return title.size() >= inner.size() && title.substr(title.size() - inner.size()) == inner;
  }
  // "abc~" matches only the title "abc" exactly.
  if (n >= 2 && pattern.back() == tilde) return title == pattern.substr(0, n - 1);
  // An empty pattern is a prefix of every title, so it matches them all.
  return starts_with(title, pattern);
}

template <class Unit>
bool listable_title(std::basic_string_view<Unit> title) {
  static constexpr Unit kOldApp[] = {'W', 'i', 'n', 'O', 'l', 'd', 'A', 'p'};
  // Empty titles are excluded along with the exact eight-unit title.
  return !title.empty() && title != std::basic_string_view<Unit>(kOldApp, 8);
}

template bool parse_window_id<char>(std::string_view, std::uint32_t&);
template bool parse_window_id<char16_t>(std::u16string_view, std::uint32_t&);
template bool match_window_title<char>(std::string_view, std::string_view);
template bool match_window_title<char16_t>(std::u16string_view, std::u16string_view);
template bool listable_title<char>(std::string_view);
template bool listable_title<char16_t>(std::u16string_view);

std::int32_t to_thousandths(std::int64_t pixels, std::int64_t whole) {
  if (whole <= 0) return 0;
  // The product is taken in 64 bits and truncated, so 960 of 1920 gives 500, and 1 of 1920 gives
  // 0.
  return static_cast<std::int32_t>(pixels * 1000 / whole);
}

std::int32_t from_thousandths(std::int64_t thousandths, std::int64_t whole) {
  // Rounded half away from zero, as MulDiv rounds.
  std::int64_t product = thousandths * whole;
  // Here 333 of 1920 gives (639360+500)/1000 = 639, and -1 of 1500 gives (-1500-500)/1000 = -2.
  std::int64_t q = (product >= 0 ? product + 500 : product - 500) / 1000;
  return static_cast<std::int32_t>(q);
}

Rect place_window(const ScreenFacts& s, const Rect& current, std::int32_t x1, std::int32_t y1,
                  std::int32_t x2, std::int32_t y2) {
  // Only x2 and y2 carry the sentinels; the width or height worked out from them is replaced after
  // the branch.
  const bool keep_width = x2 == kNoResize;
  const bool keep_height = y2 == kNoResize;
  const bool above_icons = y2 == kAboveIcons;
  std::int32_t left, top, width, height;
  // With several monitors no clamping or minimum size applies, so the window may land anywhere on
  // the virtual desktop.
  if (s.several_monitors) {
    left = from_thousandths(x1, s.width);
    top = from_thousandths(y1, s.height);
    width = from_thousandths(x2, s.width) - left;
    height = from_thousandths(y2, s.height) - top;
  } else {
    // Clamping to -1000..2000 allows at most one screen length beyond either edge, so -5000 of a
    // 1920 width becomes -1920.
    auto clamp = [](std::int32_t v) { return std::clamp<std::int32_t>(v, -1000, 2000); };
    std::int32_t cx1 = clamp(x1), cy1 = clamp(y1), cx2 = clamp(x2), cy2 = clamp(y2);
    // This cap keeps at least the minimum window width on screen at the right edge.
    left = std::min(from_thousandths(cx1, s.width), s.width - s.min_width);
    top = std::min(from_thousandths(cy1, s.height), s.height - s.min_height);
    width = std::max(s.min_width, from_thousandths(cx2, s.width)) - left;
    width = std::clamp(width, s.min_width, std::max(s.min_width, s.width));
    height = std::max(s.min_height, from_thousandths(cy2, s.height)) - top;
    height = std::clamp(height, s.min_height, std::max(s.min_height, s.height));
    // Since right is left plus width, this keeps at least min_width of the window inside the
    // screen's left edge.
    left = std::max(left, s.min_width - width);
    top = std::max(top, s.min_height - height);
  }
  if (keep_width) width = current.right - current.left;
  if (keep_height) height = current.bottom - current.top;
  // kAboveIcons keeps the computed top and ends the window at default_bottom.
  if (above_icons) height = s.default_bottom - top;
  // Right and bottom are stored as left+width and top+height.
  return Rect{left, top, left + width, top + height};
}

// The numbers are joined with no spaces, for example "0,0,800,600".
std::string position_text(const Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

}  // namespace tav::windows
