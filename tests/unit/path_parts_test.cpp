// Name parts with and without drives, and full names against a current directory under both
// the drive rules and the POSIX ones.
#include <gtest/gtest.h>

#include <string>

#include "functions/system/path_parts.h"

namespace tav {
namespace {

// One row of name splitting: the name, whether drive letters count, and the expected root,
// extension, path and base under both dot settings.
struct PartsCase {
  const char16_t* name;
  bool drives;
  const char16_t* root;
  const char16_t* extension;
  const char16_t* path;
  const char16_t* base;      // without the dot flag
  const char16_t* base_dot;  // with it
};

// The drive flag decides whether "C:" is a path prefix or part of the root. The last dot splits
// root from extension, and a leading dot makes the whole tail an extension with an empty root.
// Both slash kinds end the path, even without drives. With the dot flag, a base with no extension
// gains a trailing dot: "report" becomes "report." and the empty name becomes ".".
TEST(PathPartsTest, SplitsNames) {
  const PartsCase cases[] = {
      {u"C:\\a\\report.txt", true, u"report", u"txt", u"C:\\a\\", u"report.txt", u"report.txt"},
      {u"C:report.txt", true, u"report", u"txt", u"C:", u"report.txt", u"report.txt"},
      {u"C:report.txt", false, u"C:report", u"txt", u"", u"C:report.txt", u"C:report.txt"},
      {u"report", true, u"report", u"", u"", u"report", u"report."},
      {u"report.", true, u"report", u"", u"", u"report", u"report."},
      {u"a.b/c\\d", false, u"d", u"", u"a.b/c\\", u"d", u"d."},
      {u"dir.x/a.b.c", false, u"a.b", u"c", u"dir.x/", u"a.b.c", u"a.b.c"},
      {u"/x/.profile", false, u"", u"profile", u"/x/", u".profile", u".profile"},
      {u"", false, u"", u"", u"", u"", u"."},
      {u"with blank/my file.t x", false, u"my file", u"t x", u"with blank/", u"my file.t x",
       u"my file.t x"},
  };
  for (const PartsCase& c : cases) {
    // The trace shows only the name's length, because char16_t text cannot be streamed straight
    // into the message.
    SCOPED_TRACE(std::u16string(c.name).size());
    EXPECT_EQ(name_root(c.name, c.drives), c.root);
    EXPECT_EQ(name_extension(c.name, c.drives), c.extension);
    EXPECT_EQ(name_path(c.name, c.drives), c.path);
    EXPECT_EQ(name_base(c.name, c.drives, false), c.base);
    EXPECT_EQ(name_base(c.name, c.drives, true), c.base_dot);
  }
}

// Per the rows, COM and LPT take one digit from 1 to 9 and USB exactly three digits, with letter
// case ignored. A suffix such as ".txt", a different prefix, or letters in the number are refused.
TEST(PathPartsTest, TellsPortNames) {
  const struct {
    const char16_t* name;
    bool port;
  } cases[] = {
      {u"COM1", true},    {u"lpt9", true},     {u"Com5", true},    {u"USB001", true},
      {u"usb999", true},  {u"COM0", false},    {u"LPT10", false},  {u"COM", false},
      {u"USB01", false},  {u"USB0012", false}, {u"USBa01", false}, {u"COM1.txt", false},
      {u"PRN", false},    {u"XOM1", false},    {u"", false},       {u"LPTx", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::u16string(c.name).size());
    EXPECT_EQ(is_port_name(c.name), c.port);
  }
}

TEST(PathPartsTest, MapsNamesThroughMasks) {
  const struct {
    const char16_t* source;
    const char16_t* mask;
    const char16_t* expected;
  } cases[] = {
      {u"report.txt", u"*.bak", u"report.bak"},   {u"report.txt", u"x?y.*", u"xey.txt"},
      {u"report", u"*.*", u"report"},             {u"report.txt", u"*.*", u"report.txt"},
      {u"report.txt", u"new.txt", u"new.txt"},    {u"a.b.c", u"*.?", u"a.b.c"},
      {u"report.txt", u"*x", u"reportx"},         {u"ab", u"????z", u"abz"},
      {u"my file.t x", u"*.*", u"my file.t x"},   {u"report.txt", u"*.", u"report"},
  };
  // For the failure message the mask is narrowed unit by unit to plain chars; every mask here is
  // ASCII.
  for (const auto& c : cases)
    EXPECT_EQ(map_name(c.source, c.mask), c.expected)
        << std::string(c.mask, c.mask + std::u16string(c.mask).size());
}

// Drive lookup handed to full_name. It answers only for d or D, folding case by setting the 0x20
// bit, and gives that drive's current directory. Any other letter returns false.
bool d_drive(char16_t letter, std::u16string& out) {
  if ((letter | 0x20) != u'd') return false;
  out = u"D:\\work\\deep";
  return true;
}

// One full_name row: the name, the current directory, whether drive rules apply, and the expected
// result.
struct FullCase {
  const char16_t* name;
  const char16_t* cwd;
  bool drive_rules;
  const char16_t* expected;
};

// A bare drive with no lookup answer gets its root ("E:" gives "E:\\"), and a leading separator
// under a share goes to the share root. Some rows come back unchanged, such as "E:sub\\..\\.."
// and, under POSIX rules, "..\\..\\..". An empty name gives empty text, and ".." from "/a" stops
// at "/".
TEST(PathPartsTest, ResolvesFullNames) {
  const FullCase cases[] = {
      {u"..\\x", u"C:\\a\\b", true, u"C:\\a\\x"},
      {u"x", u"C:\\", true, u"C:\\x"},
      {u"\\x\\.\\y", u"C:\\a\\b", true, u"C:\\x\\y"},
      {u"C:", u"C:\\a", true, u"C:\\a"},
      {u"E:", u"C:\\a", true, u"E:\\"},
      {u"d:sub", u"C:\\a", true, u"D:\\work\\deep\\sub"},
      {u"E:sub\\..\\..", u"C:\\a", true, u"E:sub\\..\\.."},
      {u"\\\\srv\\share\\f", u"C:\\a", true, u"\\\\srv\\share\\f"},
      {u"\\top", u"\\\\srv\\share\\d\\e", true, u"\\\\srv\\share\\top"},
      {u"f", u"\\\\srv\\share\\d", true, u"\\\\srv\\share\\d\\f"},
      {u"a\\b\\", u"C:\\w", true, u"C:\\w\\a\\b\\"},
      {u"", u"C:\\w", true, u""},
      {u"../x", u"/a/b", false, u"/a/x"},
      {u"..\\..\\..", u"/a/b", false, u"..\\..\\.."},
      {u"/etc//x/./y", u"/a", false, u"/etc/x/y"},
      {u"with blank", u"/", false, u"/with blank"},
      {u"..", u"/a", false, u"/"},
  };
  for (const FullCase& c : cases) {
    // The separator passed matches the rules: backslash for drive rules, slash for POSIX. The row
    // "/etc//x/./y" shows doubled slashes and "." parts collapsing.
    const char16_t sep = c.drive_rules ? u'\\' : u'/';
    EXPECT_EQ(full_name(c.name, c.cwd, c.drive_rules, sep, d_drive), c.expected)
        << std::string(c.name, c.name + std::u16string(c.name).size());
  }
}

}  // namespace
}  // namespace tav
