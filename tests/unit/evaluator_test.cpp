// The expression evaluator: precedence, integer and float rules, strings, comparisons,
// assignment, arrays, pointers and the variable-name functions.
#include "engine/values/array_record.h"
#include "engine/values/string_heap.h"
#include "language_test_support.h"

namespace tav::test {
namespace {

// Tests the expression evaluator by running one-line expressions through the fixture and comparing
// the rendered result, a KIND:value text or "error N", with the expected text. Most tests walk a
// table of Case rows. Others drive set_line, get_token and ProcessSubExpression directly when they
// need the raw Value, a multi-line source or the assignment flags. The fixture's state (st, its
// variables and string heap) persists within a test, so later lines see the variables that earlier
// lines made or changed.
class EvaluatorTest : public LanguageFixture {};

// One table row: the input line and the exact text eval is expected to render for it.
struct Case {
  const char* line;
  const char* want;
};

TEST_F(EvaluatorTest, Precedence) {
  for (Case c : std::initializer_list<Case>{
           {"-2 ** 2", "INT:4"},            // unary minus binds tighter than **
           {"2 ** 3 ** 2", "INT:64"},       // left to right
           {"2 + 3 * 4", "INT:14"},
           {"(2 + 3) * 4", "INT:20"},
           {"1 + 2 << 1", "INT:6"},         // shifts below additive
           {"\"a\" : \"b\" == \"ab\"", "INT:1"},
           {"6 & 3 == 3", "INT:0"},         // & takes the comparison's 1 as operand: 6 & 1
           {"7 & 3 == 3", "INT:1"},
           {"1 || 0 && 0", "INT:0"},        // one level, left to right: (1 || 0) && 0
           {"!0 + 1", "INT:2"},
           {"~0", "INT:-1"},
           {"10 - 2 - 3", "INT:5"},
           {"2 * (3", "error 3065"},
           {"1 +", "error 3061"},
       }) {
    // Streaming the line names the failing row, since the loop otherwise reports only the
    // mismatch.
    EXPECT_EQ(eval(c.line), c.want) << c.line;
  }
}

// Integers behave as wrapping 32-bit values: 65536 * 65536 is 2^32 and wraps to 0, and 2147483647
// + 1 wraps to the minimum. Division truncates toward zero (-7 / 2 gives -3), and mod takes the
// dividend's sign (5 mod -3 gives 2, -5 mod 3 gives -2).
TEST_F(EvaluatorTest, IntegerRules) {
  for (Case c : std::initializer_list<Case>{
           {"7 / 2", "INT:3"},
           {"-7 / 2", "INT:-3"},
           {"5 mod -3", "INT:2"},
           {"-5 mod 3", "INT:-2"},
           {"2147483647 + 1", "INT:-2147483648"},
           {"-2147483648 / -1", "INT:-2147483648"},
           {"-2147483648 mod -1", "INT:0"},
           {"65536 * 65536", "INT:0"},
           {"1 << 33", "INT:2"},
           {"-8 >> 1", "INT:-4"},
           {"2 ** 0", "INT:1"},
           {"2 ** 31", "INT:-2147483648"},
           {"3 ** 40", "INT:689956897"},  // wraps like repeated multiplication
           {"2 ** -1", "error 1351"},
           {"1 / 0", "error 3062"},
           {"1 mod 0", "error 3062"},
           {"-(-2147483648)", "INT:-2147483648"},
           {"5 && 7", "INT:1"},
           {"6 ^ 3", "INT:5"},
           {"6 | 3", "INT:7"},
       }) {
    EXPECT_EQ(eval(c.line), c.want) << c.line;
  }
}

// Float overflow is an error, but underflow flushes to 0.0. Bitwise and shift operators refuse a
// float operand, while ! and && still answer with an INT.
TEST_F(EvaluatorTest, FloatRules) {
  for (Case c : std::initializer_list<Case>{
           {"7.0 / 2", "FLOAT:3.5"},
           {"5.5 mod 2", "FLOAT:1.5"},
           {"2.0 ** -1", "FLOAT:0.5"},
           {"1e200 * 1e200", "error 1342"},
           {"1e-200 * 1e-200", "FLOAT:0.0"},
           {"1.0 / 0", "error 3062"},
           {"1.5 & 1", "error 3063"},
           {"1.5 << 1", "error 3063"},
           {"~1.5", "error 3064"},
           {"-1.5", "FLOAT:-1.5"},
           {"!0.0", "INT:1"},
           {"0.5 && 1", "INT:1"},
       }) {
    EXPECT_EQ(eval(c.line), c.want) << c.line;
  }
}

// A string counts as a number only when all of it reads as one: leading spaces pass ("  12" + 1 is
// 13), but trailing ones fail. The ':' operator joins any operands as text, so 1 : 2.5 gives
// "12.5".
TEST_F(EvaluatorTest, StringsAsNumbersAndConcatenation) {
  for (Case c : std::initializer_list<Case>{
           {"\"7\" / 2", "INT:3"},
           {"\"7.5\" / 2", "FLOAT:3.75"},
           {"\"abc\" + 1", "error 3057"},
           {"\"abc\" : 1", "STRING:abc1"},
           {"1 : 2.5", "STRING:12.5"},
           {"\"  12\" + 1", "INT:13"},
           {"\"12 \" + 1", "error 3057"},
           {"-\"3\"", "INT:-3"},
           {"@crlf : @tab", "STRING:\r\n\t"},
           {"@pi * 0 + @true", "FLOAT:1.0"},
       }) {
    EXPECT_EQ(eval(c.line), c.want) << c.line;
  }
}

TEST_F(EvaluatorTest, UnicodeConcatenationAndComparison) {
  // The value is stored directly as UTF-16 because a literal typed in a line would be ANSI.
  ASSERT_TRUE(assign_var_wtext(st, create_var(st, "w", false), u"\u4E2D\u6587"));
  // Cleared so the check after evaluation reflects only this line.
  st.error = 0;
  line_ = "w : \"x\" : 1";
  set_line(st, line_.c_str());
  get_token(st);
  Value v = empty_value();
  // Driving the steps by hand returns the Value itself, so its kind and wide text can be
  // inspected, which eval's rendered string would hide.
  ProcessSubExpression(st, v, false, false);
  ASSERT_EQ(st.error, 0);
  EXPECT_EQ(v.kind, kind::kUnicode) << "one UTF-16 operand makes the result UTF-16";
  EXPECT_EQ(heap_wtext(st, v.wtext), u"\u4E2D\u6587x1");
  // The Value owns heap text and must be released here, or the heap balance checked in the last
  // test would drift.
  free_value(st, v);
  EXPECT_EQ(eval("\"a\" : \"b\""), "STRING:ab") << "two ANSI operands stay ANSI";
  EXPECT_EQ(eval("w == w"), "INT:1");
  EXPECT_EQ(eval("w != \"x\""), "INT:1");
  ASSERT_TRUE(assign_var_wtext(st, create_var(st, "wnum", false), u"42"));
  EXPECT_EQ(eval("wnum + 1"), "INT:43") << "UTF-16 digits read as a number";
  EXPECT_EQ(eval("wnum == 42"), "INT:1");
}

// The operands choose the mode. Two integer-like strings compare as integers ("2" < "10" holds,
// though as text it would not). Digit strings too long for 32 bits compare as big numbers. Floats
// count as equal when they print the same, yet are still ordered by value.
TEST_F(EvaluatorTest, ComparisonModes) {
  for (Case c : std::initializer_list<Case>{
           {"\"10\" == 10.0", "INT:1"},                  // text to integer, float mode
           {"\"abc\" < \"abd\"", "INT:1"},              // text mode
           {"\"12345678901\" > \"9\"", "INT:1"},        // big-number mode
           {"\"-12345678901\" < \"9\"", "INT:1"},
           {"\"00000000012\" == 12", "INT:1"},          // long text against a number
           {"2147483647 > -2147483647", "INT:1"},
           {"0.1 + 0.2 == 0.3", "INT:1"},                // equal as they print
           {"0.1 + 0.2 > 0.3", "INT:1"},                 // but ordered by value
           {"\"1.5\" == 1.5", "INT:1"},
           {"\"b\" > 1", "INT:1"},                       // the number compared as text
           {"\"2\" < \"10\"", "INT:1"},                  // both convert: integer mode
           {"\"apple\" != \"Apple\"", "INT:1"},
           {"5 <> 5", "INT:0"},
           {"3 >= 3", "INT:1"},
           {"1 = 1", "error 3069"},
       }) {
    EXPECT_EQ(eval(c.line), c.want) << c.line;
  }
}

TEST_F(EvaluatorTest, AssignmentAndCompoundAssignment) {
  // run executes the first line as a statement and then evaluates the second. x goes 5, 7, 21,
  // then 1 (21 mod 4), then 16 (1 << 4).
  EXPECT_EQ(run("x = 5", "x"), "INT:5");
  EXPECT_EQ(run("x += 2", "x"), "INT:7");
  EXPECT_EQ(run("x *= 3", "x"), "INT:21");
  EXPECT_EQ(run("x mod= 4", "x"), "INT:1");
  EXPECT_EQ(run("x <<= 4", "x"), "INT:16");
  EXPECT_EQ(run("s = \"ab\"", "s"), "STRING:ab");
  // ':=' appends, so "ab" becomes "abcd".
  EXPECT_EQ(run("s := \"cd\"", "s"), "STRING:abcd");
  EXPECT_EQ(run("f = 1.5", "f"), "FLOAT:1.5");
  EXPECT_EQ(run("y = 2", "y"), "INT:2");
  EXPECT_EQ(run("x = y = 1", "x"), "error 3069");
  // The refusal of a chained assignment carries a hint in the additional error info.
  EXPECT_NE(st.additional_error_info.find("use == instead"), std::string::npos);
  EXPECT_EQ(eval("never += 1"), "error 3052");
  EXPECT_EQ(eval("x = 1 2"), "error 3074");
  // x is still 16 because the lines that failed above never stored into it.
  EXPECT_EQ(eval("x == 16"), "INT:1") << "a comparison as a statement";
  // With the second argument false, eval refuses plain and compound assignment alike.
  EXPECT_EQ(eval("x = 1", false), "error 3069") << "no assignment inside an expression";
  EXPECT_EQ(eval("x += 1", false), "error 3069");
  EXPECT_EQ(eval("nothing_here"), "error 3052");
}

TEST_F(EvaluatorTest, FailedRightHandSideLeavesTheTargetAlone) {
  EXPECT_EQ(run("k = 1", "k"), "INT:1");
  EXPECT_EQ(eval("k = 1 / 0"), "error 3062");
  EXPECT_EQ(eval("k"), "INT:1");
}

// A 2 by 3 array, so valid subscripts are 0..1 by 0..2.
TEST_F(EvaluatorTest, ArraysElementsAndErrors) {
  std::uint32_t sizes[2] = {2, 3};
  Value a = empty_value();
  ASSERT_EQ(CreateMyArray(st, a, sizes, 2, 0), 1);
  std::uint16_t slot = create_var(st, "arr", false);
  assign_var_value(st, slot, a);
  EXPECT_EQ(run("arr[1, 2] = \"x\"", "arr[1, 2]"), "STRING:x");
  EXPECT_EQ(run("arr[0, 0] = 5", "arr[0,0] + arr[0, 0]"), "INT:10");
  EXPECT_EQ(run("arr[0, 0] += 1", "arr[0, 0]"), "INT:6");
  {
    ArrayView v(st.vars[slot].text);
    // Element [1, 2] sits at 1 * 3 + 2 = 5 in the flat element list.
    EXPECT_EQ(v.elements()[1 * 3 + 2].kind, kind::kString) << "row-major storage";
  }
  // [0, 1] was never written. Row 2 is past the 2 rows. A single subscript and a ';' separator do
  // not fit a 2-dimension array.
  EXPECT_EQ(eval("arr[0, 1]"), "error 1640");
  EXPECT_EQ(eval("arr[2, 0]"), "error 1636");
  EXPECT_EQ(eval("arr[0]"), "error 1635");
  EXPECT_EQ(eval("arr[\"a\", 0]"), "error 1634");
  EXPECT_EQ(eval("arr[0; 0]"), "error 1633");
  EXPECT_EQ(eval("arr[0, 0] = arr"), "error 3647");
  EXPECT_EQ(eval("arr"), "ARRAY:") << "an array shows its kind";
  // Copies share the record.
  EXPECT_EQ(run("other = arr", "other[0, 0]"), "INT:6");
  EXPECT_EQ(run("other[0, 0] = 9", "arr[0, 0]"), "INT:9");
  ArrayView v(st.vars[slot].text);
  EXPECT_EQ(v.header()->holders, 2u);
}

TEST_F(EvaluatorTest, EmptyArrayHasNoElements) {
  std::uint32_t sizes[1] = {0};
  Value a = empty_value();
  // A zero-size dimension makes CreateMyArray answer 0 where the 2 by 3 case answered 1, yet the
  // value can still be bound to a variable.
  ASSERT_EQ(CreateMyArray(st, a, sizes, 1, 0), 0);
  assign_var_value(st, create_var(st, "empty", false), a);
  EXPECT_EQ(eval("empty[0]"), "error 1710");
}

TEST_F(EvaluatorTest, PointersThroughAmpersandAndStar) {
  EXPECT_EQ(run("n = 3", "n"), "INT:3");
  EXPECT_EQ(run("p = &n", "*p"), "INT:3");
  std::string p = eval("p");
  // A pointer is a string starting with a fixed marker, and '*' resolves it back to the named
  // variable.
  EXPECT_EQ(p.substr(0, 16), "STRING:#VAR$PTR#");
  EXPECT_EQ(eval("&5"), "error 3818");
  EXPECT_EQ(eval("*5"), "error 3064");
  EXPECT_EQ(eval("*\"nonsense\""), "error 3813");
  // Assignment through the pointer, with a leading '*' naming the target.
  st.error = 0;
  line_ = "p = 42";
  set_line(st, line_.c_str());
  get_token(st);
  Value v = empty_value();
  // With both flags set, the store meant for p reaches n, the variable p points to, as the next
  // check shows.
  ProcessSubExpression(st, v, true, true);
  EXPECT_EQ(st.error, 0);
  EXPECT_EQ(eval("n"), "INT:42");
  EXPECT_EQ(eval("&fresh + 0"), "error 3057") << "a pointer string is no number";
  // Taking &fresh created fresh, so its type is reported afterwards.
  EXPECT_EQ(eval("vartype(fresh)"), "INT:1") << "&fresh made it INT -1";
}

TEST_F(EvaluatorTest, VariableNameFunctions) {
  EXPECT_EQ(eval("isdefined(ghost)"), "INT:0");
  // isdefined answers without creating the variable it is asked about.
  EXPECT_EQ(lookup_var(st, "ghost"), kNoSlot) << "asking creates nothing";
  EXPECT_EQ(run("g = \"t\"", "IsDefined(g)"), "INT:1");
  EXPECT_EQ(eval("VarType(g)"), "INT:2");
  EXPECT_EQ(run("q = &g", "VarType(*q)"), "INT:2");
  // A pointer string whose target does not resolve makes IsDefined give -1 rather than 0.
  EXPECT_EQ(run("bad = \"#VAR$PTR#0000\"", "IsDefined(*bad)"), "INT:-1");
  // Drop accepts several names and removes both here, so the sum of the two IsDefined checks below
  // is 0.
  EXPECT_EQ(eval("Drop(g, q)"), "INT:1");
  EXPECT_EQ(eval("IsDefined(g) + IsDefined(q)"), "INT:0");
  EXPECT_EQ(eval("Drop(nothing)"), "error 3102");
  EXPECT_EQ(eval("IsDefined g"), "error 3067");
  EXPECT_EQ(eval("PtrGlobalTest(glob)"), "INT:0");
  std::string def = eval("PtrGlobalDefine(glob)");
  EXPECT_EQ(def.substr(0, 16), "STRING:#VAR$PTR#");
  // Once defined, PtrGlobal returns the same pointer text that PtrGlobalDefine produced.
  EXPECT_EQ(eval("PtrGlobal(glob)"), def);
  EXPECT_EQ(eval("PtrGlobalTest(glob)"), "INT:1");
  EXPECT_EQ(eval("ObjectTypeGet(glob)"), "STRING:");
}

TEST_F(EvaluatorTest, FunctionsNotYetAvailableSayso) {
  EXPECT_EQ(eval("PipeClientClose(0)"), "error 3046");
  EXPECT_NE(st.additional_error_info.find("pipeclientclose"), std::string::npos);
  // COM exists only on Windows: without it the member call is "not supported".
  EXPECT_EQ(eval("obj.Method(1)"), "error 1193");
  EXPECT_EQ(eval("WinExist(\"x\")"), "error 1193");
}

TEST_F(EvaluatorTest, MultilineStrings) {
  std::vector<std::string> lines = {"first:: line", "second ## line", "$\" : \"!\""};
  std::size_t i = 0;
  // Feeds the lines that follow the opening $" one at a time and reports false when they run out.
  // i is reset before each reuse.
  NextLineSource source = [&](std::string& out) {
    if (i >= lines.size()) return false;
    out = lines[i++];
    return true;
  };
  st.error = 0;
  line_ = "$\"";
  set_line(st, line_.c_str());
  get_token(st);
  Value v = empty_value();
  ProcessSubExpression(st, v, false, false, &source);
  ASSERT_EQ(st.error, 0);
  // Inside the block "::" becomes ":" and "##" becomes "#", and lines are joined with \n. The
  // closing line ends the text and goes on as an expression, appending "!".
  EXPECT_EQ(heap_text(st, v.text), "first: line\nsecond # line\n!");
  free_value(st, v);

  lines = {"a single : colon", "$\""};
  i = 0;
  set_line(st, line_.c_str());
  get_token(st);
  ProcessSubExpression(st, v, false, false, &source);
  // A lone ':' inside the block fails with 3605.
  EXPECT_EQ(st.error, 3605);
  st.error = 0;
  lines = {"never closed"};
  i = 0;
  set_line(st, line_.c_str());
  get_token(st);
  ProcessSubExpression(st, v, false, false, &source);
  // A source that runs out before any closing $" fails with 3059.
  EXPECT_EQ(st.error, 3059);
}

TEST_F(EvaluatorTest, TemporariesAreFreedOnEveryPath) {
  // Every string made while evaluating goes back to the heap, also when the line fails.
  auto free_bytes = [&] {
    std::uint32_t total = 0;
    for (std::uint32_t f = *reinterpret_cast<std::uint32_t*>(base + 8); f;
         f = *reinterpret_cast<std::uint32_t*>(base + f + 8))
      total += *reinterpret_cast<std::uint32_t*>(base + f + 4);
    return total;
  };
  eval("s = \"seed\"");
  // Measured after s exists, so s's own storage is not counted as a leak.
  std::uint32_t before = free_bytes();
  for (const char* line : {"\"a\" : \"b\" : \"c\" == \"abc\"", "\"x\" : (1 / 0)",
                           "\"abc\" + \"def\"", "s : s : s", "(\"q\" : \"r\"", "s == s"}) {
    eval(line);
    // Failing lines (division by zero, a non-numeric sum, an unclosed parenthesis) must also
    // return the free total to its starting value.
    EXPECT_EQ(free_bytes(), before) << line;
  }
}

}  // namespace
}  // namespace tav::test
