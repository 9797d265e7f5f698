// Command lines split the way a started program's start-up code splits them, arguments quoted so
// that they come back unchanged, association templates filled, and program names matched
// against image names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "functions/system/command_line.h"
#include "functions/system/process_names.h"

namespace tav {
namespace {

using Words = std::vector<std::u16string>;

struct SplitCase {
  const char16_t* line;
  Words words;
};

// The table covers the quoting rules. Backslashes are literal unless a quote follows them. An even
// run before a quote is halved and the quote opens or closes quoting. An odd run is halved,
// rounded down, and the last backslash makes the quote literal. So `a\\\"b` (three backslashes,
// then a quote) gives `a\"b`. An unclosed quote runs to the end of the line, and `""` still yields
// one empty word.
TEST(CommandLineTest, SplitsByTheQuotingRules) {
  const SplitCase cases[] = {
      {u"", {}},
      {u"   \t ", {}},
      {u"a b\tc", {u"a", u"b", u"c"}},
      {u"  lead  trail  ", {u"lead", u"trail"}},
      {u"\"a b\" c", {u"a b", u"c"}},
      {u"x\"a b\"y", {u"xa by"}},
      {u"\"\"", {u""}},
      {u"a \"\" b", {u"a", u"", u"b"}},
      {u"a\\b c\\\\d", {u"a\\b", u"c\\\\d"}},          // backslashes alone are literal
      {u"a\\\"b", {u"a\"b"}},                          // \" is a quote
      {u"a\\\\\"b c\"", {u"a\\b c"}},                  // \\" is a backslash and a toggle
      {u"a\\\\\\\"b", {u"a\\\"b"}},                    // \\\" is a backslash and a quote
      {u"\"a\"\"b\"", {u"a\"b"}},                      // "" inside quotes is a quote
      {u"\"open end", {u"open end"}},
      {u"\"C:\\Program Files\\x.exe\" -v", {u"C:\\Program Files\\x.exe", u"-v"}},
      {u"-c \"exit 3\"", {u"-c", u"exit 3"}},
  };
  // Each result is compared as a whole vector, so a missing or extra empty word fails just as
  // wrong text does.
  for (const SplitCase& c : cases) EXPECT_EQ(split_command_line(c.line), c.words);
}

// The arguments are quoted one by one, joined after the quoted program path, and split again; the
// split must return the exact list. They include the empty string, a tab, embedded quotes,
// trailing backslashes and a lone quote or backslash, the inputs where a quoting mistake would
// shift word boundaries.
TEST(CommandLineTest, QuotedArgumentsComeBackUnchanged) {
  const Words arguments = {u"plain",         u"",           u"two words", u"tab\there",
                           u"say \"hi\"",    u"trail\\",    u"dir\\ name\\", u"\\\\server\\share",
                           u"a\\\"b",        u"\"",         u"\\",        u"end with space "};
  std::u16string line = quote_program(u"C:\\Program Files\\prog.exe");
  for (const std::u16string& a : arguments) line += u" " + quote_argument(a);
  Words expected = {u"C:\\Program Files\\prog.exe"};
  expected.insert(expected.end(), arguments.begin(), arguments.end());
  EXPECT_EQ(split_command_line(line), expected);
  // A word needing no quotes stays bare. `a b\` gets quotes, and its trailing backslash is doubled
  // to `\\` so the closing quote is not read as escaped.
  EXPECT_EQ(quote_argument(u"plain"), u"plain");
  EXPECT_EQ(quote_argument(u"a b\\"), u"\"a b\\\\\"");
}

// quote_program leaves a line that already starts with a quote untouched, text after the closing
// quote included, and otherwise wraps the whole text in quotes. join_command_line adds the space
// only when the parameters are not empty.
TEST(CommandLineTest, ProgramsKeepTheirOwnQuotes) {
  EXPECT_EQ(quote_program(u"\"C:\\a b\\x.exe\" -q"), u"\"C:\\a b\\x.exe\" -q");
  EXPECT_EQ(quote_program(u"notepad"), u"\"notepad\"");
  EXPECT_EQ(join_command_line(u"\"p\"", u""), u"\"p\"");
  EXPECT_EQ(join_command_line(u"\"p\"", u"-x y"), u"\"p\" -x y");
}

// split_leading_word skips leading blanks and strips the quotes from a quoted first word. It trims
// the blanks between that word and the rest. A single word leaves an empty rest.
TEST(CommandLineTest, SplitsTheLeadingWord) {
  LeadingWord w = split_leading_word(u"  prog.exe  -a \"b c\"");
  EXPECT_EQ(w.word, u"prog.exe");
  EXPECT_EQ(w.rest, u"-a \"b c\"");
  w = split_leading_word(u"\"C:\\a b\\x.exe\" %1");
  EXPECT_EQ(w.word, u"C:\\a b\\x.exe");
  EXPECT_EQ(w.rest, u"%1");
  w = split_leading_word(u"alone");
  EXPECT_EQ(w.word, u"alone");
  EXPECT_EQ(w.rest, u"");
}

struct TemplateCase {
  const char16_t* templ;
  const char16_t* parameters;
  const char16_t* filled;
};

// %1 is the document, quoted only when the template does not already quote it. %2 and %3 take the
// first and second parameter words, split by the quoting rules and requoted where needed ("y z").
// Words not referenced are dropped. %* gives the parameter words not already taken by %2, so x is
// not repeated. %9 past the two words gives nothing. %%, %x and a lone % pass through unchanged.
TEST(CommandLineTest, FillsAssociationTemplates) {
  const char16_t* doc = u"C:\\My Files\\a.txt";
  const TemplateCase cases[] = {
      {u"%1", u"", u"\"C:\\My Files\\a.txt\""},              // a bare %1 is quoted
      {u"\"%1\"", u"", u"\"C:\\My Files\\a.txt\""},          // a quoted one is left alone
      {u"/p %1 %2", u"x \"y z\" w", u"/p \"C:\\My Files\\a.txt\" x"},
      {u"%1 %3 %2", u"x \"y z\" w", u"\"C:\\My Files\\a.txt\" \"y z\" x"},
      {u"\"%1\" %*", u"x \"y z\" w", u"\"C:\\My Files\\a.txt\" x \"y z\" w"},
      {u"\"%1\" %2 %*", u"x \"y z\" w", u"\"C:\\My Files\\a.txt\" x \"y z\" w"},
      {u"%9", u"a b", u""},
      {u"100%% %x %", u"", u"100%% %x %"},
  };
  for (const TemplateCase& c : cases)
    EXPECT_EQ(fill_association_template(c.templ, doc, c.parameters), c.filled);
}

struct NameCase {
  const char16_t* wanted;
  const char16_t* image;
  bool matches;
};

// Case is ignored, and any directory part of wanted is dropped at either kind of separator. ".exe"
// is implied only when wanted has no extension, so notepad matches NOTEPAD.EXE. A different
// extension or extra characters do not match. Spaces inside the name are kept. An image without an
// extension does not match a wanted name that has one. Empty wanted, or wanted ending in a
// separator, matches nothing.
TEST(ProcessNamesTest, MatchesImageNames) {
  const NameCase cases[] = {
      {u"notepad", u"NOTEPAD.EXE", true},
      {u"Notepad.exe", u"notepad.exe", true},
      {u"notepad.exe", u"notepad.com", false},
      {u"notepad", u"notepad2.exe", false},
      {u"C:\\Windows\\notepad.exe", u"notepad.exe", true},
      {u"/usr/bin/sleep", u"sleep", true},
      {u"sleep.exe", u"sleep", false},
      {u"my prog", u"My Prog.exe", true},
      {u"", u"x.exe", false},
      {u"C:\\dir\\", u"dir", false},
  };
  // The length of wanted is streamed with each failure to tell the cases apart.
  for (const NameCase& c : cases)
    EXPECT_EQ(process_name_matches(c.wanted, c.image), c.matches)
        << std::u16string(c.wanted).size();
  // program_file_name keeps what follows the last separator, and '/' counts as one too. A path
  // ending in a separator gives an empty name.
  EXPECT_TRUE(program_file_name(u"C:\\dir\\").empty());
  EXPECT_EQ(program_file_name(u"a/b/c.exe"), u"c.exe");
}

}  // namespace
}  // namespace tav
