// Compiled calls of the string built-ins that have lean forms, against the evaluator's own call
// of the same text: the arguments lent as variables, literals and numbers of every kind (ready
// as they lie, or needing a conversion first), the target's block offered or kept back, and a
// call that the user's cancel stops.
#include <cctype>
#include <string>
#include <vector>

#include "engine/errors/error_reporting.h"
#include "engine/run/compiled_builtin_calls.h"
#include "engine/run/keyword_table.h"
#include "engine/values/string_heap.h"
#include "language_test_support.h"

namespace tav::test {
namespace {

class LeanBuiltinCallsTest : public LanguageFixture {
 protected:
  void SetUp() override {
    LanguageFixture::SetUp();
    set_text("t", "the cat and the hat");
    set_text("e", "");
    set_text("s", "3");  // a text that reads as a number
    eval("n = 12345");
    eval("f = 2.5");
    eval("w = ChrStringToUnicode(\"the cat\")");
  }

  void set_text(const char* name, std::string_view text) {
    std::uint16_t slot = create_var(st, name, false);
    ASSERT_NE(slot, kNoSlot);
    ASSERT_TRUE(assign_var_text(st, slot, text));
  }

  std::uint16_t slot_of(const std::string& name) { return find_var(st, name.c_str(), false); }

  // The operands as a compiled line pushes them: a variable read in place, a text literal or an
  // integer.
  Temp operand(const std::string& arg, std::vector<std::string>& literals) {
    if (arg.front() == '"') {
      literals.push_back(arg.substr(1, arg.size() - 2));
      return Temp{kind::kString, 0, 0.0, kNoSlot, &literals.back(), 0, 0};
    }
    if (std::isdigit(static_cast<unsigned char>(arg.front())) || arg.front() == '-')
      return Temp{kind::kInt, std::stoi(arg), 0.0, kNoSlot, nullptr, 0, 0};
    std::uint16_t slot = slot_of(arg);
    const VarRecord& r = st.vars[slot];
    return Temp{r.kind, r.integer, r.real, slot, nullptr, 0, 0};
  }

  // The compiled call's outcome shown as eval() shows a value ("gave up" when it left the call
  // to the long way).
  std::string compiled(const std::string& name, const std::vector<std::string>& args,
                       HeapOffset spare = 0, HeapOffset* result_text = nullptr) {
    std::vector<std::string> literals;
    literals.reserve(args.size());
    std::vector<Temp> temps;
    for (const std::string& a : args) temps.push_back(operand(a, literals));
    Temp r{};
    st.error = 0;
    std::string keyword = name;
    for (char& ch : keyword) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    CallOutcome outcome = run_compiled_builtin(st, find_keyword(keyword), temps.data(),
                                               static_cast<int>(temps.size()), r, spare);
    if (outcome == CallOutcome::kStopped) return "error " + std::to_string(st.error);
    if (outcome == CallOutcome::kGaveUp) return "gave up";
    if (result_text) *result_text = r.owned_text;
    Value v = empty_value();
    put_temp_fields(r, v);
    std::string text;
    value_as_text(st, v, text);
    std::string out = kind_type_name(v.kind) + ":" + text;
    if (v.text != spare || spare == 0) free_value(st, v);
    return out;
  }

  static std::string call_text(const std::string& name, const std::vector<std::string>& args) {
    std::string text = name + "(";
    for (std::size_t i = 0; i < args.size(); ++i) text += (i ? ", " : "") + args[i];
    return text + ")";
  }
};

struct Case {
  std::string name;
  std::vector<std::string> args;
};

TEST_F(LeanBuiltinCallsTest, GiveWhatTheEvaluatorsCallGives) {
  const Case cases[] = {
      {"StrIndex", {"t", "\"he\"", "0", "0"}},
      {"StrIndex", {"t", "\"he\"", "0", "1"}},
      {"StrIndex", {"t", "\"he\"", "5", "0"}},
      {"StrIndex", {"t", "\"he\"", "12", "1"}},
      {"StrIndex", {"t", "\"he\"", "30", "0"}},
      {"StrIndex", {"t", "\"he\"", "-1", "0"}},
      {"StrIndex", {"t", "\"\"", "5", "0"}},
      {"StrIndex", {"t", "\"dog\"", "0", "0"}},
      {"StrIndex", {"e", "\"a\"", "0", "0"}},
      {"StrIndex", {"n", "\"34\"", "0", "0"}},   // a number where a text is read
      {"StrIndex", {"t", "\"cat\"", "s", "0"}},  // a text where a number is read
      {"StrIndex", {"t", "\"cat\"", "f", "0"}},  // a float where an integer is read
      {"StrIndex", {"w", "\"cat\"", "0", "0"}},  // UTF-16
      {"StrIndexNc", {"t", "\"HAT\"", "0", "0"}},
      {"StrIndexNc", {"t", "\"THE\"", "0", "1"}},
      {"StrLen", {"t"}},
      {"StrLen", {"e"}},
      {"StrLen", {"n"}},
      {"StrLen", {"\"four\""}},
      {"StrCharCount", {"w"}},
      {"StrSub", {"t", "5", "3"}},
      {"StrSub", {"t", "0", "3"}},
      {"StrSub", {"t", "0", "0"}},
      {"StrSub", {"t", "18", "5"}},
      {"StrSub", {"t", "5", "-1"}},
      {"StrSub", {"t", "5", "0"}},
      {"StrSub", {"t", "25", "1"}},
      {"StrSub", {"t", "s", "2"}},
      {"StrSub", {"w", "2", "2"}},
      {"StrSub", {"n", "2", "2"}},
      {"StrUpper", {"t"}},
      {"StrUpper", {"e"}},
      {"StrUpper", {"n"}},
      {"StrLower", {"\"MiXeD \xC9T\xC9\""}},
      {"StrLower", {"w"}},
      {"StrReplace", {"t", "\"he\"", "\"HE!\""}},
      {"StrReplace", {"t", "\"\"", "\"x\""}},
      {"StrReplace", {"t", "\"zz\"", "\"y\""}},
      {"StrReplace", {"t", "t", "e"}},
      {"StrReplace", {"\"aaaa\"", "\"aa\"", "\"a\""}},
      {"StrReplace", {"t", "\"t\"", "n"}},
  };
  for (const Case& c : cases) {
    std::string want = eval(call_text(c.name, c.args));
    EXPECT_EQ(compiled(c.name, c.args), want) << call_text(c.name, c.args);
  }
}

// The target's block is written only when no argument reads it.
TEST_F(LeanBuiltinCallsTest, WriteTheTargetsBlockOnlyWhenNoArgumentReadsIt) {
  set_text("target", "a text of some length");
  const HeapOffset block = st.vars[slot_of("target")].text;
  HeapOffset result = 0;
  EXPECT_EQ(compiled("StrUpper", {"target"}, block, &result), "STRING:A TEXT OF SOME LENGTH");
  EXPECT_NE(result, block);
  EXPECT_EQ(heap_text(st, block), "a text of some length");

  EXPECT_EQ(compiled("StrSub", {"t", "5", "3"}, block, &result), "STRING:cat");
  EXPECT_EQ(result, block) << "the result is written over the target's text";
  EXPECT_EQ(heap_text(st, block), "cat");

  // A number argument read from a variable that holds the target's block as its text (a text
  // read as a number carries both) keeps it back too.
  set_text("count", "2");
  VarRecord& count = st.vars[slot_of("count")];
  count.kind |= kind::kInt;
  count.integer = 2;
  EXPECT_EQ(compiled("StrSub", {"t", "count", "3"}, count.text, &result), "STRING:he ");
  EXPECT_NE(result, st.vars[slot_of("count")].text);
  EXPECT_EQ(heap_text(st, st.vars[slot_of("count")].text), "2");
}

// A replacement that sees the user's cancel stops with its error, as the long way does.
TEST_F(LeanBuiltinCallsTest, StopOnTheUsersCancel) {
  set_text("big", std::string(200000, 'a'));
  st.cancel_requested = true;
  EXPECT_EQ(compiled("StrReplace", {"big", "\"a\"", "\"b\""}), "error " + std::to_string(kErrCancel));
  EXPECT_FALSE(st.cancel_requested) << "the request was taken";
  st.error = 0;
  EXPECT_EQ(compiled("StrLen", {"big"}), "INT:200000");
}

}  // namespace
}  // namespace tav::test
