// Script preparation: UTF-16 conversion, line ends, scrambling, #include expansion with its
// markers, and encoded scripts.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "engine/host/encoded_scripts.h"
#include "engine/errors/error_reporting.h"
#include "engine/host/include_expansion.h"
#include "engine/host/script_preparation.h"
#include "platform/system.h"
#include "test_support.h"

namespace tav::test {
namespace {

namespace fs = std::filesystem;

// Builds a byte string that begins with a two-byte mark, followed by each unit low byte first.
// big_mark changes only which mark leads; the units stay little-endian.
std::string utf16_bytes(std::u16string_view text, bool big_mark = false) {
  std::string out = big_mark ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

TEST(Utf16Script, ConvertsAfterTheMarkAsLittleEndian) {
  std::string out;
  // The expected bytes E9 and 80 show one output byte for each UTF-16 unit after the mark.
  ASSERT_TRUE(convert_utf16_script(utf16_bytes(u"x = \u00E9\u20AC"), 100, 0, out));
  EXPECT_EQ(out, "x = \xE9\x80");
  // The other mark is read as little-endian units too.
  ASSERT_TRUE(convert_utf16_script(utf16_bytes(u"ab", true), 100, 0, out));
  EXPECT_EQ(out, "ab");
}

// A NUL unit inside the text is kept, while trailing NUL units are dropped before the text is
// returned.
TEST(Utf16Script, NulUnitsInsideTheTextStayAndNulUnitsAtItsEndAreDropped) {
  using namespace std::string_literals;
  std::string out;
  ASSERT_TRUE(convert_utf16_script(utf16_bytes(u"a\0b\n"s), 100, 0, out));
  EXPECT_EQ(out, "a\0b\n"s);
  ASSERT_TRUE(convert_utf16_script(utf16_bytes(u"ab\0\0"s), 100, 0, out));
  EXPECT_EQ(out, "ab");
}

// A mark with no units, or with only a NUL unit, counts as empty and fails. The length limit
// counts a terminating NUL, so four units need a limit of at least five.
TEST(Utf16Script, EmptyOrTooLongFails) {
  std::string out;
  EXPECT_FALSE(convert_utf16_script(std::string("\xFF\xFE", 2), 100, 0, out));
  EXPECT_FALSE(convert_utf16_script(std::string("\xFF\xFE\0\0", 4), 100, 0, out));
  EXPECT_FALSE(convert_utf16_script(utf16_bytes(u"abcd"), 4, 0, out)) << "4 chars + NUL > 4";
  EXPECT_TRUE(convert_utf16_script(utf16_bytes(u"abcd"), 5, 0, out));
  // Only a string starting with both mark bytes counts. A lone first byte or ordinary text does
  // not.
  EXPECT_TRUE(starts_with_utf16_bom("\xFF\xFE"));
  EXPECT_FALSE(starts_with_utf16_bom("\xFF"));
  EXPECT_FALSE(starts_with_utf16_bom("ab"));
}

// A CR LF pair becomes a space then LF, and a lone CR becomes LF. So "a\r\r\nb\r" becomes "a\n
// \nb\n": the first CR breaks the line, the CR LF adds a space-only line, and the final CR ends
// the text.
TEST(LineEnds, CrLfLeavesOneTrailingSpaceAndLoneCrBreaksTheLine) {
  struct Case {
    std::string in, out;
  } cases[] = {{"a\r\nb", "a \nb"}, {"a\rb", "a\nb"}, {"a\r\r\nb\r", "a\n \nb\n"}, {"", ""}};
  // Each case is taken by copy because normalize_line_ends edits its string in place.
  for (Case c : cases) {
    normalize_line_ends(c.in);
    EXPECT_EQ(c.in, c.out);
  }
}

TEST(Scrambling, PermutationIsABijectionAndRoundTrips) {
  // A fixed seed makes the drawn tables the same on every run.
  RandomGenerator random;
  random.seed(4242);
  draw_scramble_tables(random);
  const ScrambleTables& t = scramble_tables();
  // p is a permutation when its 256 entries hold 256 distinct values, and q undoes it: q[p[b]]
  // equals b for every byte.
  std::set<int> values(std::begin(t.p), std::end(t.p));
  EXPECT_EQ(values.size(), 256u);
  for (int b = 0; b < 256; ++b) EXPECT_EQ(t.q[t.p[b]], b);

  std::string text = "x = 1\nMessage(\"a\", x)\n";
  text.append(600, 'z');  // past 256 bytes the position wraps
  std::vector<std::uint8_t> body(text.begin(), text.end());
  // A zero byte ends the body, and the reading loop below stops at the first byte that unscrambles
  // to zero.
  body.push_back(0);
  scramble(body.data(), body.size());
  // The final zero is left out of the comparison because text itself has none.
  EXPECT_NE(std::string(body.begin(), body.end() - 1), text) << "not left in the clear";
  std::string back;
  for (std::size_t k = 0; k < body.size(); ++k) {
    // unscramble_byte takes the byte's position k, so the same plain byte can scramble differently
    // at different positions.
    std::uint8_t c = unscramble_byte(t, body[k], k, 0);
    if (c == 0) break;
    back += static_cast<char>(c);
  }
  EXPECT_EQ(back, text);
}

// The drawing rule taken literally: count through the unused values for each pick.
ScrambleTables permutation_by_counting(RandomGenerator& random) {
  ScrambleTables t{};
  bool used[256] = {};
  for (int i = 0; i < 256; ++i) {
    // Each pick takes one number from the generator and reduces it modulo the count of values
    // still unused, from 256 on the first pick down to 1 on the last.
    int pick = random.next() % (256 - i);
    int v = 0;
    // Walks the values in ascending order, skipping used ones, until pick unused values have been
    // passed. pick-- tests before it decrements, so a pick of 0 selects the first unused value.
    for (;; ++v) {
      if (!used[v] && pick-- == 0) break;
    }
    used[v] = true;
    t.p[i] = static_cast<std::uint8_t>(v);
    // q records the inverse: for each value, the index at which it was drawn.
    t.q[v] = static_cast<std::uint8_t>(i);
  }
  return t;
}

TEST(Scrambling, PermutationFollowsTheDrawingRule) {
  // Several seeds, including two near the top of the 32-bit range, so that a difference in any
  // single draw shows up.
  for (std::uint32_t seed : {1u, 4242u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    RandomGenerator a, b;
    a.seed(seed);
    // Seeding both generators alike makes the drawn and the counted permutation consume identical
    // number streams.
    b.seed(seed);
    ScrambleTables drawn{};
    draw_permutation(a, drawn);
    const ScrambleTables want = permutation_by_counting(b);
    EXPECT_EQ(std::vector<int>(std::begin(drawn.p), std::end(drawn.p)),
              std::vector<int>(std::begin(want.p), std::end(want.p)))
        << "seed " << seed;
    EXPECT_EQ(std::vector<int>(std::begin(drawn.q), std::end(drawn.q)),
              std::vector<int>(std::begin(want.q), std::end(want.q)))
        << "seed " << seed;
    // Both used the same 256 numbers: the generators are left at the same place.
    EXPECT_EQ(a.next(), b.next()) << "seed " << seed;
  }
}

// A temporary folder of script files.
class IncludeTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The folder name joins the test run's random seed with the test's name, so no two tests share
    // a folder.
    dir = fs::path(::testing::TempDir()) /
          ("tav_inc_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Anything left under the same name from an earlier run is removed before the folder is made
    // again.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Writes the text in binary mode, so CR LF and other bytes reach the file unchanged, and makes
  // parent folders as needed. Returns the full path so tests can pass it as the including file.
  std::string write(const std::string& name, const std::string& text) {
    fs::path p = dir / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  // The lines of an expanded text with markers shown as "@<line> <file>".
  static std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t lf = text.find('\n', pos);
      // A last line without LF runs to the end of the text, and the loop stops after it rather
      // than adding an empty line.
      std::string line = text.substr(pos, lf == std::string::npos ? std::string::npos : lf - pos);
      std::uint32_t n;
      std::string file;
      bool ordinary;
      // The LF is restored because a marker line is built with one. Only the file's name part is
      // shown, which keeps the temporary folder out of the expected lines.
      if (parse_marker_line(line + "\n", n, file, ordinary))
        line = "@" + std::to_string(n) + " " + fs::path(file).filename().string();
      out.push_back(line);
      if (lf == std::string::npos) break;
      pos = lf + 1;
    }
    return out;
  }
  fs::path dir;
};

TEST_F(IncludeTest, MarkerLineFormat) {
  std::string m = make_marker_line(1, "C:\\a.tav", true);
  // As the expected text shows, a marker line is the two-byte lead, six characters for the line
  // number, then the file name and LF.
  EXPECT_EQ(m, std::string(";\x0B" "A@@@@A" "C:\\a.tav\n"));
  m = make_marker_line(0x041041 + 0x40 * 0, "f", false);  // groups 1,1,1,1
  EXPECT_EQ(m.substr(2, 6), "@@AAAA");
  std::uint32_t n;
  std::string file;
  bool ordinary;
  // A round trip through parse_marker_line returns the number, the file name without its LF, and
  // the flag given to make_marker_line.
  ASSERT_TRUE(parse_marker_line(make_marker_line(123456, "x.tav", true), n, file, ordinary));
  EXPECT_EQ(n, 123456u);
  EXPECT_EQ(file, "x.tav");
  EXPECT_TRUE(ordinary);
}

TEST_F(IncludeTest, ExpandsWithMarkersThatRestoreTheNumbering) {
  write("sub/lib.tav", "b = 2\r\nc = 3");
  std::string main = write("main.tav", "");
  // The include line is indented and still expands. The #DefineFunction line stays as text but is
  // followed by a fresh marker.
  std::string text = "a = 1\n  #include \"sub/lib.tav\"\n#DefineFunction f()\nd = 4\n";
  std::string failed;
  // The expansion rewrites text in place and returns its new length; on failure, failed holds the
  // offending name.
  long r = expand_includes(text, main, 0, failed);
  ASSERT_GT(r, 0) << failed;
  EXPECT_EQ(r, static_cast<long>(text.size()));
  // Each stretch of a file's text starts with a marker giving the file line of the next line, and
  // "@3 main.tav" resumes the count after the include. The included file's CR LF comes out as a
  // trailing space on "b = 2 ", as in normalize_line_ends.
  std::vector<std::string> expected = {"@1 main.tav", "a = 1",           "@1 lib.tav",
                                       "b = 2 ",      "c = 3",           "@3 main.tav",
                                       "#DefineFunction f()", "@4 main.tav", "d = 4"};
  EXPECT_EQ(lines_of(text), expected);
}

// Single quotes, backquotes, double quotes and no quotes all name a file, and text after a closing
// quote is ignored. A tab may follow the directive, while "#includes" is not the directive and
// stays in the text.
TEST_F(IncludeTest, QuotesAndUnquotedNames) {
  write("q1.tav", "one");
  write("q2.tav", "two");
  write("q3.tav", "three");
  write("q4.tav", "four");
  std::string main = write("main.tav", "");
  // The unquoted name comes from a CR LF line: its trailing space is not part of the name.
  std::string text = "#include 'q1.tav'\n#include `q2.tav` ignored\n#include q3.tav \n"
                     "#include\t\"q4.tav\"\n#includes x\n";
  std::string failed;
  ASSERT_GT(expand_includes(text, main, 0, failed), 0) << failed;
  for (const char* word : {"one", "two", "three", "four", "#includes x"})
    EXPECT_NE(text.find(word), std::string::npos) << word;
}

TEST_F(IncludeTest, MissingClosingQuoteFailsWithTheName) {
  std::string main = write("main.tav", "");
  std::string text = "#include \"half.tav\n";
  std::string failed;
  // A return of 0 is a failure, and failed holds the name as written. include_failure_message maps
  // each failure return to an error number.
  EXPECT_EQ(expand_includes(text, main, 0, failed), 0);
  EXPECT_EQ(failed, "half.tav");
  EXPECT_EQ(include_failure_message(0), 217);
}

TEST_F(IncludeTest, MissingFileFailsWithTheName) {
  std::string main = write("main.tav", "");
  std::string text = "x\n#include nowhere.tav\n";
  std::string failed;
  EXPECT_EQ(expand_includes(text, main, 0, failed), 0);
  EXPECT_EQ(failed, "nowhere.tav");
}

// main includes f1, f1 includes f2, ... f<depth-1> is the last file.
std::string make_chain(IncludeTest* t, int files) {
  // Writes f1 to f(files-1), each but the last including the next. With 16, main plus f1 to f15
  // makes sixteen files in the chain.
  for (int i = 1; i < files; ++i) {
    std::string body = "v" + std::to_string(i) + " = 1\n";
    if (i + 1 < files) body += "#include f" + std::to_string(i + 1) + ".tav\n";
    t->write("f" + std::to_string(i) + ".tav", body);
  }
  return "#include f1.tav\n";
}

// Sixteen files expand and the text holds the last file's "v15 = 1". Seventeen return -2.
TEST_F(IncludeTest, SixteenFilesDeepExpandsSeventeenFails) {
  std::string main = write("main.tav", "");
  std::string text = make_chain(this, 16);
  std::string failed;
  ASSERT_GT(expand_includes(text, main, 0, failed), 0) << failed;
  EXPECT_NE(text.find("v15 = 1"), std::string::npos);

  text = make_chain(this, 17);
  EXPECT_EQ(expand_includes(text, main, 0, failed), -2);
  EXPECT_EQ(include_failure_message(-2), 218);
}

// g1 includes g2 ten times, g2 includes g3 ten times, ...: the text grows tenfold a level.
std::string make_fan_out(IncludeTest* t, int files) {
  // Each of g1 to g(files-1) holds ten includes of the next file, and the last holds one
  // statement. With 4 files, the script gets 1000 copies of "x = x + 1".
  for (int i = 1; i < files; ++i) {
    std::string body;
    for (int k = 0; k < 10; ++k) body += "#include g" + std::to_string(i + 1) + ".tav\n";
    t->write("g" + std::to_string(i) + ".tav", body);
  }
  t->write("g" + std::to_string(files) + ".tav", "x = x + 1\n");
  return "x = 0\n#include g1.tav\ndone = 1\n";
}

TEST_F(IncludeTest, ExpansionPastTheLimitFailsAndUpToItSucceeds) {
  std::string main = write("main.tav", "");
  std::string text = make_fan_out(this, 4), failed;
  // The expansion with no limit gives full, the exact length the limit checks below compare
  // against.
  long full = expand_includes(text, main, 0, failed);
  ASSERT_GT(full, 0) << failed;
  EXPECT_NE(text.find("done = 1"), std::string::npos);

  // A limit equal to the expanded length succeeds, so the limit is inclusive; one unit more also
  // succeeds.
  for (long limit : {full, full + 1}) {
    text = make_fan_out(this, 4);
    EXPECT_EQ(expand_includes(text, main, 0, failed, static_cast<std::size_t>(limit)), full);
  }
  // Each smaller limit, down to a tenth, fails with kIncludeTooLarge and names a g file as the
  // include that passed the limit.
  for (long limit : {full - 1, full / 2, full / 10}) {
    text = make_fan_out(this, 4);
    failed.clear();
    EXPECT_EQ(expand_includes(text, main, 0, failed, static_cast<std::size_t>(limit)),
              kIncludeTooLarge)
        << limit;
    // rfind with position 0 checks only whether failed starts with "g".
    EXPECT_EQ(failed.rfind("g", 0), 0u) << "the include that passed the limit: " << failed;
  }
  // The script itself is already too large: no include is to blame.
  text = make_fan_out(this, 4);
  failed.clear();
  // A limit of 10 is below the size of the unexpanded script, so the failure comes before any
  // include and failed stays empty.
  EXPECT_EQ(expand_includes(text, main, 0, failed, 10), kIncludeTooLarge);
  EXPECT_EQ(failed, "");
  EXPECT_EQ(include_failure_message(kIncludeTooLarge), 216);
}

TEST_F(IncludeTest, AnIncludedFileLargerThanTheLimitIsNotExpanded) {
  std::string main = write("main.tav", "");
  // big.tav includes itself, but its 4096 bytes already exceed the 1024 limit, so the size failure
  // names big.tav.
  write("big.tav", std::string(4096, 'x') + "\n#include big.tav\n");
  std::string text = "#include big.tav\n", failed;
  EXPECT_EQ(expand_includes(text, main, 0, failed, 1024), kIncludeTooLarge);
  EXPECT_EQ(failed, "big.tav");
}

TEST_F(IncludeTest, ACancelRequestStopsTheExpansion) {
  std::string main = write("main.tav", "");
  std::string text = make_fan_out(this, 3), failed;
  // watch_for_cancel comes first so that the raised SIGINT is recorded as a cancel request that
  // the expansion can see.
  platform::watch_for_cancel();
  ASSERT_EQ(std::raise(SIGINT), 0);
  EXPECT_EQ(expand_includes(text, main, 0, failed), kIncludeCancelled);
  EXPECT_EQ(include_failure_message(kIncludeCancelled), kErrCancel);
  // The expansion takes the request, so a later check finds none pending.
  EXPECT_FALSE(platform::take_cancel_request()) << "the request was taken by the expansion";
  // Without a request the same text expands.
  text = make_fan_out(this, 3);
  // The same text expanding now shows that no request was left behind.
  EXPECT_GT(expand_includes(text, main, 0, failed), 0) << failed;
}

TEST_F(IncludeTest, AlreadyMarkedOrDecodedTextIsLeftAlone) {
  // Texts that already start with a marker lead, even after a space, or with the other lead come
  // back unchanged at their own length. Their #include lines are not expanded.
  for (std::string text : {std::string(";\x0B" "A@@@@Ax\n#include nothing\n"),
                           std::string(" ;\x0B" "A@@@@Ax\n"),
                           std::string(";\x0C@rest\n#include nothing\n")}) {
    std::string before = text, failed;
    EXPECT_EQ(expand_includes(text, "", 0, failed), static_cast<long>(before.size()));
    EXPECT_EQ(text, before);
  }
  // A decoded script that is not yet expanded gets markers with the flag bit clear.
  std::string text = ";\x0C" "Ax\n", failed;
  ASSERT_GT(expand_includes(text, "enc.tav", 0, failed), 0);
  std::uint32_t n;
  std::string file;
  bool ordinary = true;
  ASSERT_TRUE(parse_marker_line(text, n, file, ordinary));
  EXPECT_FALSE(ordinary);
}

TEST(EncodedScripts, TypeThreeSwapsNibbles) {
  // encode_type3 needs a leading space and puts the type byte 3 in its place. Each later byte has
  // its two hex digits swapped, so 0x78 becomes 0x87, and text without the space is refused.
  std::string text = " x = 1\n";
  ASSERT_TRUE(encode_type3(text));
  EXPECT_EQ(text[0], 3);
  EXPECT_EQ(static_cast<unsigned char>(text[1]), 0x87);  // 'x' = 0x78
  // decode_script returns 0 on success and restores the text in place. The two nulls are the code
  // asker and the empty-answer callback, which this type does not call.
  ASSERT_EQ(decode_script(text, nullptr, nullptr), 0);
  EXPECT_EQ(text, " x = 1\n");
  std::string no_space = "x";
  EXPECT_FALSE(encode_type3(no_space));
}

TEST(EncodedScripts, TypeOneRoundTripsInBothLayouts) {
  // The plain text starts with the decoded lead and runs past 3000 bytes.
  std::string plain = std::string(";\x0C@") + "\nx = 1\n" + std::string(3000, 'q');
  // Both layouts must decode back to the exact plain text, and neither encoded form may show "x =
  // 1" in the clear.
  for (EncodedLayout layout : {EncodedLayout::kTagAtFour, EncodedLayout::kTagAtEight}) {
    std::string data = encode_script(plain, 1, 0x5C, "", layout);
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(data.find("x = 1"), std::string::npos);
    ASSERT_EQ(decode_script(data, nullptr, nullptr), 0);
    EXPECT_EQ(data, plain);
  }
}

TEST(EncodedScripts, DamageAndUnknownHeadersAreRefused) {
  std::string plain = std::string(";\x0C" "A") + "\nbody\n";
  std::string data = encode_script(plain, 1, 7, "", EncodedLayout::kTagAtFour);
  // Flipping one bit near the end makes verification fail with 211. An unreadable header gives
  // 219, and so does a lone type byte.
  data[data.size() - 2] ^= 0x10;
  EXPECT_EQ(decode_script(data, nullptr, nullptr), 211);
  std::string bogus = std::string("\x01") + "not a header at all";
  EXPECT_EQ(decode_script(bogus, nullptr, nullptr), 219);
  std::string tiny = "\x02";
  EXPECT_EQ(decode_script(tiny, nullptr, nullptr), 219);
  // Text that does not begin like a decoded script fails verification too.
  std::string wrong = encode_script("plain text", 1, 7, "", EncodedLayout::kTagAtEight);
  EXPECT_EQ(decode_script(wrong, nullptr, nullptr), 211);
}

TEST(EncodedScripts, TypeTwoNeedsTheAuthorizationCode) {
  std::string plain = std::string(";\x0C@") + "\nsecret = 1\n";
  std::string encoded = encode_script(plain, 2, 99, "Open Sesame", EncodedLayout::kTagAtFour);

  // The asker returns these answers in order. Each empty answer calls the empty-signal callback
  // and asks again, and the third answer matches.
  std::vector<std::string> answers = {"", "", "Open Sesame"};
  std::size_t asked = 0;
  int empty_signals = 0;
  auto ask = [&](std::string& code) {
    code = answers[asked++];
    return true;
  };
  std::string data = encoded;
  ASSERT_EQ(decode_script(data, ask, [&] { ++empty_signals; }), 0);
  EXPECT_EQ(data, plain);
  EXPECT_EQ(asked, 3u) << "an empty answer asks again";
  EXPECT_EQ(empty_signals, 2);

  data = encoded;
  // The code is compared with its case kept, so the lower-case version fails with 211.
  auto wrong = [](std::string& code) {
    code = "open sesame";
    return true;
  };
  EXPECT_EQ(decode_script(data, wrong, nullptr), 211);
  data = encoded;
  // An asker that returns false gives no code, which yields 212 rather than the mismatch number.
  EXPECT_EQ(decode_script(data, [](std::string&) { return false; }, nullptr), 212);
}

}  // namespace
}  // namespace tav::test
