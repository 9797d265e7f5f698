// The tokenizer: token kinds, numbers, strings, names, operators, putback.
#include <vector>

#include "engine/run/keyword_table.h"
#include "language_test_support.h"

namespace tav::test {
namespace {

// Adds a helper that runs the tokenizer over a whole line and returns its tokens as comparable
// strings.
class TokenizerTest : public LanguageFixture {
 protected:
  // The tokens of a line as "type:text" (entries as their table name), ending with the error
  // number if one stops it.
  std::vector<std::string> tokens(const std::string& line) {
    st.error = 0;
    // The line is copied into the member first, so the c_str pointer given to set_line stays valid
    // for every get_token call that follows.
    line_ = line;
    set_line(st, line_.c_str());
    std::vector<std::string> out;
    // Caps the list at 50 tokens, so a line that never yields kEnd still ends the loop. An error
    // is recorded as the last entry, in place of the token that raised it.
    for (int guard = 0; guard < 50; ++guard) {
      int type = get_token(st);
      if (st.error) {
        out.push_back("error " + std::to_string(st.error));
        break;
      }
      if (type == token::kEnd) break;
      // For example, "x = 1" gives "2:x", "1:=", "3:1". The table below shows the types: 1 for
      // entries and operators, 2 for names, 3 for integers, 4 for strings and 5 for floats.
      out.push_back(std::to_string(type) + ":" + std::string(st.tok.text, st.tok.text_length));
    }
    return out;
  }
};

using Tokens = std::vector<std::string>;

// Spaces split compound operators ("< =" is two tokens) and text after ';' is dropped. A quote
// doubled inside its own kind of quote stands for one quote character, and an unclosed string runs
// to the end of the line. A second decimal point and a second exponent fail with different error
// numbers.
TEST_F(TokenizerTest, LexicalCases) {
  struct Case {
    const char* line;
    Tokens want;
  } cases[] = {
      {"x = 1 ; a comment", {"2:x", "1:=", "3:1"}},
      {"a<<=2", {"2:a", "1:<<=", "3:2"}},
      {"a < = 2", {"2:a", "1:<", "1:=", "3:2"}},
      {"b mod= 3", {"2:b", "1:mod=", "3:3"}},
      {"b mod = 3", {"2:b", "1:mod", "1:=", "3:3"}},
      {"'It''s'", {"4:It's"}},
      {"\"say \"\"hi\"\"\" `a``b`", {"4:say \"hi\"", "4:a`b"}},
      {"\"open to the end", {"4:open to the end"}},
      {"1.5e3 .5 5. 7", {"5:1.5e3", "5:.5", "5:5.", "3:7"}},
      {"2e-3 2E+3", {"5:2e-3", "5:2E+3"}},
      {"1.5.3", {"error 3338"}},
      {"1e ", {"error 3054"}},
      {"1e5e3", {"error 3339"}},
      {". ", {"error 3054"}},
      {"$\"", {"6:"}},
      {"x # y", {"2:x", "error 3054"}},
      {"@CRLF @Pi", {"1:@crlf", "1:@pi"}},
      {"STRLEN(s)", {"1:strlen", "1:(", "2:s", "1:)"}},
      {"obj.Method(1)", {"1:obj.Method", "1:(", "3:1", "1:)"}},
      {"a && b || !c", {"2:a", "1:&&", "2:b", "1:||", "1:!", "2:c"}},
      {"If x Then", {"1:if", "2:x", "1:then"}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.line), c.want) << c.line;
}

// A dotted name is kept whole as one entry token, "obj.Sub.Method", not split at the dots. Its
// index is the ?oleobject keyword, 34.
TEST_F(TokenizerTest, DottedNameIsTheComMemberEntry) {
  set_line(st, "obj.Sub.Method(1)");
  ASSERT_EQ(get_token(st), token::kEntry);
  EXPECT_EQ(st.tok.index, kw::kQOleobject);
  EXPECT_EQ(kw::kQOleobject, 34);
  EXPECT_STREQ(st.tok.text, "obj.Sub.Method");
}

// 4294967297 is 2^32 + 1 and keeps only its low 32 bits, giving 1. 2147483648 is 2^31, which reads
// as INT32_MIN.
TEST_F(TokenizerTest, IntegerLiteralsWrapAroundIn32Bits) {
  set_line(st, "4294967297 2147483648");
  get_token(st);
  EXPECT_EQ(st.tok.int_value, 1);
  get_token(st);
  EXPECT_EQ(st.tok.int_value, INT32_MIN);
}

// 30 characters is the longest name accepted; 31 fails with 3055, the same limit create_var
// applies.
TEST_F(TokenizerTest, NamesOfThirtyOneCharactersFail) {
  EXPECT_EQ(tokens(std::string(31, 'v')), Tokens{"error 3055"});
  EXPECT_EQ(tokens(std::string(30, 'v')), Tokens{"2:" + std::string(30, 'v')});
}

// Reading a line creates the variables it names. "fresh" is created uninitialized. "&target"
// follows an operator, so its & is unary and target is made INT -1. In "a & other" the & follows a
// name, so it is binary and "other" stays uninitialized.
TEST_F(TokenizerTest, UnknownNamesBecomeVariablesAndUnaryAmpersandMakesThemInt) {
  tokens("fresh = &target");
  std::uint16_t fresh = lookup_var(st, "fresh"), target = lookup_var(st, "target");
  ASSERT_NE(fresh, kNoSlot);
  ASSERT_NE(target, kNoSlot);
  EXPECT_EQ(st.vars[fresh].kind, kind::kUninitialized);
  EXPECT_EQ(st.vars[target].kind, kind::kInt) << "a name after a unary & is created as INT -1";
  EXPECT_EQ(st.vars[target].integer, -1);
  tokens("a & other");
  EXPECT_EQ(st.vars[lookup_var(st, "other")].kind, kind::kUninitialized) << "binary &";
}

// Each line starts with a token of a different form: a string with a doubled quote, a dotted
// entry, a compound operator and a float. After putback, get_token must return the same type and
// text, and the token after it must still be readable.
TEST_F(TokenizerTest, PutbackRereadsTheSameToken) {
  for (const char* line : {"'a''b' + 1", "obj.Name(2)", "<<= 1", "12.5e1 x"}) {
    set_line(st, line);
    get_token(st);
    std::string first(st.tok.text, st.tok.text_length);
    int type = st.tok.type;
    putback(st);
    EXPECT_EQ(get_token(st), type) << line;
    EXPECT_EQ(std::string(st.tok.text, st.tok.text_length), first) << line;
    get_token(st);
    EXPECT_NE(st.tok.type, token::kEnd) << "the token after it follows: " << line;
  }
}

// get_string_token skips leading blanks and reads a bare word as a string. A ';' comment ends the
// line with kEnd. A line starting with '(' gives kEnd together with error 3054.
TEST_F(TokenizerTest, StringTokensForLabels) {
  set_line(st, "  label_1 rest ; c");
  EXPECT_EQ(get_string_token(st), token::kString);
  EXPECT_STREQ(st.tok.text, "label_1");
  EXPECT_EQ(get_string_token(st), token::kString);
  EXPECT_EQ(get_string_token(st), token::kEnd);
  set_line(st, "(x");
  EXPECT_EQ(get_string_token(st), token::kEnd);
  EXPECT_EQ(st.error, 3054);
  EXPECT_EQ(lookup_var(st, "label_1"), kNoSlot) << "a bare word creates no variable";
}

// The anchors pin table positions that other code refers to by number. The loops check that names
// are in strictly increasing byte order, so none repeats, and that each record id is its index
// plus one. Lookups match only the exact name, not a longer name or a prefix.
TEST(KeywordTable, AnchoredPositionsAndOrder) {
  struct Anchor {
    const char* name;
    int index;
  } anchors[] = {{"!", 0},       {">>=", 30},    {"?oleobject", 34}, {"[", 237},
                 {"by", 337},    {"call", 338},  {"for", 490},       {"foreach", 491},
                 {"mod", 541},   {"mod=", 542},  {"switch", 684},    {"while", 716},
                 {"|", 763},     {"~", 766}};
  for (const Anchor& a : anchors) EXPECT_EQ(find_keyword(a.name), a.index) << a.name;
  for (int i = 1; i < kKeywordCount; ++i)
    EXPECT_LT(keyword_name(i - 1), keyword_name(i)) << "byte order at " << i;
  for (int i = 0; i < kKeywordCount; ++i) EXPECT_EQ(keyword(i).record.id, i + 1u);
  EXPECT_EQ(find_keyword("strlenx"), -1);
  EXPECT_EQ(find_keyword("strle"), -1);
}

// For a constant, count_or_value holds a base plus the constant's index: the float base for @pi
// and the string base for @crlf. @regclasses holds the bit pattern of INT32_MIN.
TEST(KeywordTable, ConstantsResolveSentinels) {
  const KeywordRecord& pi = keyword(find_keyword("@pi")).record;
  EXPECT_EQ(pi.kind, kwkind::kConstant);
  EXPECT_EQ(pi.count_or_value, kFloatConstantBase + 0);
  EXPECT_EQ(keyword(find_keyword("@crlf")).record.count_or_value, kStringConstantBase + 0);
  EXPECT_EQ(static_cast<std::int32_t>(keyword(find_keyword("@regclasses")).record.count_or_value),
            INT32_MIN);
  EXPECT_DOUBLE_EQ(float_constant(19), 186272.0);
  EXPECT_EQ(float_constant(20), 0.0);
}

// The low byte of count_or_value is 255 for strcat and dllcall. objectclrnew packs 1 into the low
// byte and 15 into the byte above it.
TEST(KeywordTable, TellingRowsOfFunctionEntries) {
  auto count = [](const char* n) { return keyword(find_keyword(n)).record.count_or_value; };
  EXPECT_EQ(count("strcat") & 0xFF, 255u);
  EXPECT_EQ(count("dllcall") & 0xFF, 255u);
  EXPECT_EQ(count("objectclrnew"), 1u | (15u << 8));
  EXPECT_EQ(count("arrdimension"), 1u | (4u << 8));
  EXPECT_EQ(count("intcontrol"), 5u);
  EXPECT_EQ(keyword(find_keyword("intcontrol")).record.types_lo, 0x11110u);
  EXPECT_NE(keyword(find_keyword("objectclrnew")).record.types_hi, 0u);
  EXPECT_EQ(keyword(find_keyword("?ddeserver")).record.count_or_value, 0u);
}

// A call keeps its caller's tokenizer aside in a snapshot and gives it back: reading goes on
// exactly where it stopped, with the same token, whatever the call read in between.
TEST_F(TokenizerTest, ASnapshotGivesBackTheStateAndTheCurrentToken) {
  // The 300-character literal is the third token. It is read after "total" and "=", and followed
  // by ": rest + 1".
  std::string caller = "total = \"" + std::string(300, 'q') + "\" : rest + 1";
  line_ = caller;
  set_line(st, line_.c_str());
  get_token(st);
  get_token(st);
  get_token(st);  // the long string literal
  ASSERT_EQ(st.tok.text_length, 300u);
  TokenState before = st.tok;
  // The snapshot is taken before the callee line replaces the tokenizer's line and overwrites
  // st.tok with its own tokens.
  TokenSnapshot saved(st.tok);

  std::string callee = "other_name + 2.5";
  set_line(st, callee.c_str());
  get_token(st);
  get_token(st);
  saved.restore(st.tok);

  EXPECT_EQ(st.tok.line, before.line);
  EXPECT_EQ(st.tok.cursor, before.cursor);
  EXPECT_EQ(st.tok.start, before.start);
  EXPECT_EQ(st.tok.type, before.type);
  EXPECT_EQ(st.tok.index, before.index);
  EXPECT_EQ(st.tok.prev_type, before.prev_type);
  EXPECT_EQ(st.tok.prev_index, before.prev_index);
  EXPECT_EQ(st.tok.memo, before.memo);
  // The full 300-character text and its terminator must come back, not just the fields the
  // callee's tokens overwrote.
  EXPECT_EQ(std::string(st.tok.text, st.tok.text_length), std::string(300, 'q'));
  EXPECT_EQ(st.tok.text[300], '\0');
  std::vector<std::string> rest;
  while (get_token(st) != token::kEnd && !st.error)
    rest.push_back(std::string(st.tok.text, st.tok.text_length));
  EXPECT_EQ(rest, (std::vector<std::string>{":", "rest", "+", "1"}));
}

}  // namespace
}  // namespace tav::test
