// Window names matched against titles, window ids read and written, and window placement in
// thousandths of the screen.
#include <gtest/gtest.h>

#include <string>

#include "functions/system/windows_names.h"

namespace tav::windows {
namespace {

struct MatchCase {
  const char* title;
  const char* pattern;
  bool match;
};

TEST(WindowNamesTest, MatchesTitlesByEachRule) {
  const MatchCase cases[] = {
      {"Untitled - Editor", "Untitled", true},
      {"Untitled - Editor", "~Editor", true},
      {"Untitled - Editor", "~Editor~", true},
      {"Untitled - Editor", "Untitled - Editor~", true},
      {"Untitled - Editor", "untitled", false},
      {"Untitled - Editor", "Editor", false},
      {"Untitled - Editor", "~Untitled~", false},
      {"Untitled - Editor", "Untitled~", false},
      {"ab-ab", "~ab~", true},
      {"ab-abc", "~ab~", false},
      {"Probe", "~", false},
      {"~Probe", "~", true},
      {"Pro", "Probe", false},
      {"a*b", "a*", true},
      {"axb", "a?", false},
      {"Probe", "", true},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(match_window_title<char>(c.title, c.pattern), c.match)
        << c.title << " / " << c.pattern;
    std::u16string t(c.title, c.title + std::char_traits<char>::length(c.title));
    std::u16string p(c.pattern, c.pattern + std::char_traits<char>::length(c.pattern));
    EXPECT_EQ(match_window_title<char16_t>(t, p), c.match) << c.title << " / " << c.pattern;
  }
}

TEST(WindowNamesTest, ReadsAndWritesWindowIds) {
  EXPECT_EQ(format_window_id(0x1A2B), "#WIN$ID#00001A2B");
  EXPECT_EQ(format_window_id(0xFFFFFFFFu), "#WIN$ID#FFFFFFFF");
  std::uint32_t h = 1;
  EXPECT_TRUE(parse_window_id<char>("#WIN$ID#00001a2B", h));
  EXPECT_EQ(h, 0x1A2Bu);
  EXPECT_TRUE(parse_window_id<char16_t>(u"#WIN$ID#DEADBEEF", h));
  EXPECT_EQ(h, 0xDEADBEEFu);
  // The form alone makes an id: bad digits name no window rather than a title.
  EXPECT_TRUE(parse_window_id<char>("#WIN$ID#0000XYZ1", h));
  EXPECT_EQ(h, 0u);
  EXPECT_FALSE(parse_window_id<char>("#WIN$ID#0001A2B", h));
  EXPECT_FALSE(parse_window_id<char>("#WIN$ID#00001A2B0", h));
  EXPECT_FALSE(parse_window_id<char>("#win$id#00001A2B", h));
}

TEST(WindowNamesTest, LeavesOutUntitledAndOldAppWindows) {
  EXPECT_FALSE(listable_title<char>(""));
  EXPECT_FALSE(listable_title<char16_t>(u"WinOldAp"));
  EXPECT_TRUE(listable_title<char>("WinOldApp"));
}

TEST(WindowNamesTest, ConvertsThousandths) {
  EXPECT_EQ(to_thousandths(512, 1024), 500);
  EXPECT_EQ(to_thousandths(1023, 1024), 999);
  EXPECT_EQ(to_thousandths(5, 0), 0);
  EXPECT_EQ(from_thousandths(500, 1024), 512);
  EXPECT_EQ(from_thousandths(1, 1500), 2);  // 1.5 rounds away from zero
  EXPECT_EQ(from_thousandths(-1, 1500), -2);
}

TEST(WindowNamesTest, PlacesWindowsOnOneScreen) {
  ScreenFacts s{1000, 800, 100, 30, false, 600};
  Rect now{10, 20, 310, 220};
  struct Case {
    std::int32_t x1, y1, x2, y2;
    Rect want;
  } cases[] = {
      {100, 100, 500, 500, {100, 80, 500, 400}},
      {100, 100, kNoResize, kNoResize, {100, 80, 400, 280}},
      {100, 100, 500, kAboveIcons, {100, 80, 500, 600}},
      // a left edge past the screen stays where the smallest window still shows; the width
      // is at most the screen's
      {1500, 0, 2500, 1000, {900, 0, 1900, 800}},
      // a right edge before the left gives the smallest width
      {500, 500, 100, 100, {500, 400, 600, 430}},
  };
  for (const Case& c : cases) {
    Rect r = place_window(s, now, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(position_text(r), position_text(c.want)) << c.x1 << "," << c.y1 << "," << c.x2;
  }
}

TEST(WindowNamesTest, PlacesWindowsUnclampedOnSeveralScreens) {
  ScreenFacts s{1000, 800, 100, 30, true, 600};
  Rect r = place_window(s, Rect{}, 1500, -100, 2500, 1000);
  EXPECT_EQ(position_text(r), "1500,-80,2500,800");
}

}  // namespace
}  // namespace tav::windows
