// The switch that sends every line down the plain path: read from TAV_PLAIN_LINES when an
// instance is created, and honoured by every shortcut (remembered tokens, the name index,
// remembered jump targets, spare frame tables), with the same outcome either way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/run/compiled_lines.h"
#include "engine/run/substituted_forms.h"
#include "engine/host/host_entries.h"
#include "engine/host/instance_access.h"
#include "platform/address_range.h"
#include "platform/memory_blocks.h"

namespace tav::test {
namespace {

using platform::MemHandle;

constexpr const char* kSwitch = "TAV_PLAIN_LINES";

// An instance created while the environment holds `value` for the switch (nothing: unset).
class SwitchedInstance {
 public:
  static constexpr std::size_t kReserve = 16u << 20;
  static constexpr std::uint32_t kCommit = 64u << 10;
  static constexpr std::uint16_t kCapacity = 100;

  explicit SwitchedInstance(std::optional<std::string> value) {
    ::setenv("TAV_SETTINGS_DIR", ::testing::TempDir().c_str(), 1);
    if (value) {
      ::setenv(kSwitch, value->c_str(), 1);
    } else {
      ::unsetenv(kSwitch);
    }
    state_ = platform::mem_alloc(kStateBlockSize);
    vars_ = platform::mem_alloc(std::size_t{kCapacity} * 76);
    heap_ = platform::reserve_range(kReserve);
    std::uint32_t err = 0;
    ok_ = state_ && vars_ && heap_ && platform::commit_range(heap_, kCommit, &err) &&
          DoDaDllInit(0, state_, 0, 1, 0, "fast-paths-test", nullptr) == kInitResult;
    ::unsetenv(kSwitch);  // read once, at type 1: later changes must not matter
    desc_ = {kCommit, static_cast<std::uint32_t>(kReserve), heap_};
    ok_ = ok_ && DoDaDllInit(0, state_, vars_, 2, kCapacity, nullptr, nullptr) == 1 &&
          DoDaDllInit(0, state_, reinterpret_cast<std::uintptr_t>(heap_), 3, kCommit, nullptr,
                      reinterpret_cast<const char*>(&desc_)) == 1;
    char none[] = "";
    if (ok_) DLLServices(state_, service::kQuietMode, none, nullptr, 1, nullptr);
  }
  ~SwitchedInstance() {
    if (ok_) DoDaDllInit(0, state_, 0, 99, 0, nullptr, nullptr);
    if (vars_) platform::mem_free(vars_);
    if (state_) platform::mem_free(state_);
    if (heap_) platform::release_range(heap_, kReserve);
  }
  SwitchedInstance(const SwitchedInstance&) = delete;
  SwitchedInstance& operator=(const SwitchedInstance&) = delete;

  bool ok() const { return ok_; }

  std::int32_t run(const std::string& text) {
    MemHandle script = platform::mem_alloc(text.size() + 2);
    std::memcpy(platform::mem_lock(script), text.data(), text.size());
    platform::mem_unlock(script);
    std::int32_t r = ProcessDaBatBuffer(0, state_, script, nullptr, nullptr);
    platform::mem_free(script);
    return r;
  }

  std::string var_text(const char* name) {
    char buf[256] = {};
    DLLServices(state_, service::kVariableText, const_cast<char*>(name), nullptr, sizeof buf,
                buf);
    return buf;
  }

  // The caption and text of the last box that quiet mode kept from showing.
  std::string last_box() {
    char caption[256] = {}, text[256] = {};
    if (!DLLServices(state_, service::kLastSuppressedBox, caption, text, sizeof text, nullptr))
      return "none";
    return std::string(caption) + "/" + text;
  }

  // Limits the lines the next run may execute.
  void set_line_budget(std::int32_t lines) {
    DLLServices(state_, service::kLineBudget, nullptr, nullptr, lines, nullptr);
  }

  // Grows the host's variable table by one record: refused while anything holds it locked.
  bool grow_variable_table() {
    std::size_t size = platform::mem_size(vars_);
    MemHandle grown = platform::mem_realloc(vars_, size + 76);
    if (grown) vars_ = grown;
    return grown != 0;
  }

  // The engine's record, between runs.
  const InterpreterState& record() {
    platform::MemLock lock(state_);
    return *instance_of(lock.as<StateBlock>());
  }

 private:
  MemHandle state_ = 0, vars_ = 0;
  void* heap_ = nullptr;
  struct {
    std::uint32_t committed_size, reserved_size;
    void* base;
  } desc_{};
  bool ok_ = false;
};

TEST(PlainLinesSwitch, OnlyOneTurnsItOn) {
  struct Case {
    std::optional<std::string> value;
    bool plain;
  } cases[] = {
      {std::nullopt, false}, {"1", true}, {"0", false}, {"", false}, {"11", false}, {"yes", false},
  };
  for (const Case& c : cases) {
    SwitchedInstance inst(c.value);
    ASSERT_TRUE(inst.ok());
    EXPECT_EQ(inst.record().plain_lines, c.plain) << (c.value ? *c.value : "(unset)");
    EXPECT_EQ(fast_paths(inst.record()), !c.plain);
  }
}

// A loop calls a function and jumps: every shortcut the engine has gets its chance.
constexpr const char* kBusyScript =
    "#DefineFunction twice(n)\n"
    "  Return n * 2\n"
    "#EndFunction\n"
    "total = 0\n"
    "For i = 1 To 4\n"
    "  total = total + twice(i)\n"
    "Next\n"
    "GoTo done\n"
    "total = -1\n"
    ":done\n"
    "k = 0\n"
    ":again\n"
    "k = k + 1\n"
    "If k < 3 Then GoTo again\n";

std::size_t remembered_tokens(const InterpreterState& st) {
  std::size_t n = 0;
  for (const auto& [number, memos] : st.function_memos)
    for (const auto& [offset, memo] : memos.lines) n += memo.tokens.size();
  return n;
}

// `count` assignments, each a line of its own: lines that each run once.
std::string distinct_lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "  v" + std::to_string(i % 50) + " = " + std::to_string(i) + "\n";
  return text;
}

// A body that runs more different lines than a body may remember, then a loop; and a body that
// does the same while runs of itself are nested inside it.
std::string wide_script(int lines) {
  return "#DefineFunction wide(n)\n" + distinct_lines(lines) +
         "  total = 0\n"
         "  For i = 1 To 50\n"
         "    total = total + n\n"
         "  Next\n"
         "  Return total\n"
         "#EndFunction\n"
         "#DefineFunction deep(k)\n"
         "  If k > 0 Then deep(k - 1)\n" +
         distinct_lines(lines) +
         "  Return k\n"
         "#EndFunction\n"
         "r1 = wide(2)\n"
         "r2 = wide(3)\n"
         "r3 = deep(3)\n";
}

TEST(LineMemoBound, ABodyRemembersAtMostItsLimitAndKeepsWhatRunsRepeatedly) {
  const int lines = static_cast<int>(kMaxLineMemos) + 5000;
  for (bool plain : {false, true}) {
    SwitchedInstance inst(plain ? std::optional<std::string>("1") : std::nullopt);
    ASSERT_TRUE(inst.ok());
    ASSERT_EQ(inst.run(wide_script(lines)), 1) << plain;
    EXPECT_EQ(inst.var_text("r1"), "100") << plain;
    EXPECT_EQ(inst.var_text("r2"), "150") << plain;
    EXPECT_EQ(inst.var_text("r3"), "3") << plain;
    const InterpreterState& st = inst.record();
    EXPECT_EQ(st.final_error, 0) << plain;
    if (plain) continue;
    ASSERT_EQ(st.function_memos.size(), 2u);
    bool counted_loop = false;
    for (const auto& [number, memos] : st.function_memos) {
      EXPECT_LE(memos.lines.size(), kMaxLineMemos) << "function " << number;
      EXPECT_GT(memos.lines.size(), 0u) << "function " << number;
      EXPECT_EQ(memos.runs, 0) << "function " << number;
      for (const auto& [offset, memo] : memos.lines) counted_loop = counted_loop || memo.counted;
    }
    EXPECT_TRUE(counted_loop) << "the loop that ran after the trim is remembered";
  }
}

// A body's first line, kept for its calls, is forgotten with the body's lines: the calls after
// the lines were forgotten find it again and run it.
TEST(LineMemoBound, TheFirstLineKeptForCallsGoesWithTheLines) {
  const int lines = static_cast<int>(kMaxLineMemos) + 5000;
  SwitchedInstance inst(std::nullopt);
  ASSERT_TRUE(inst.ok());
  const std::string small = "#DefineFunction small(n)\n  Return n + 1\n#EndFunction\n";
  ASSERT_EQ(inst.run(small + wide_script(lines) + "r4 = wide(4)\nr5 = wide(5)\n" +
                     "s1 = small(1)\ns2 = small(2)\n"),
            1);
  EXPECT_EQ(inst.var_text("r2"), "150");
  EXPECT_EQ(inst.var_text("r4"), "200");
  EXPECT_EQ(inst.var_text("r5"), "250");
  EXPECT_EQ(inst.var_text("s2"), "3");
  const InterpreterState& st = inst.record();
  EXPECT_EQ(st.final_error, 0);
  bool kept_any = false;
  for (const auto& [number, memos] : st.function_memos) {
    const LineMemo* first = memos.lines.first_line;
    if (!first) continue;
    kept_any = true;
    auto found = memos.lines.find(0);
    ASSERT_NE(found, memos.lines.end()) << "function " << number;
    EXPECT_EQ(first, &found->second) << "function " << number;
  }
  EXPECT_TRUE(kept_any) << "a function called twice keeps its first line";
}

// A line of a body that runs without a script run calls a function that runs the same body
// again, and that run meets new lines when the body already remembers as many as it may: the
// lines are not forgotten under the line that waits for the call (it reads its memo after it).
TEST(LineMemoBound, ALineWaitingForACallKeepsItsBodysLines) {
  const int fill = static_cast<int>(kMaxLineMemos) - 100;
  const std::string script =
      "#DefineFunction tall(k, mode, a)\n"
      "  a = k * 1\n"
      "  a = a + down(k)\n"
      "  If k > 0 Then Return a\n"
      "  If mode == 1 Then GoTo others\n" +
      distinct_lines(fill) +
      "  Return a\n"
      "  :others\n" +
      distinct_lines(300) +
      "  Return a + 5\n"
      "#EndFunction\n"
      "#DefineFunction down(k)\n"
      "  If k > 0 Then Return tall(k - 1, 1, 0)\n"
      "  Return 0\n"
      "#EndFunction\n"
      "w = tall(0, 0, 0) + tall(0, 0, 0) + tall(0, 0, 0)\n"
      "r = tall(1, 0, 0)\n";
  for (bool plain : {false, true}) {
    SwitchedInstance inst(plain ? std::optional<std::string>("1") : std::nullopt);
    ASSERT_TRUE(inst.ok());
    ASSERT_EQ(inst.run(script), 1) << plain;
    EXPECT_EQ(inst.var_text("w"), "0") << plain;
    EXPECT_EQ(inst.var_text("r"), "6") << plain;
    const InterpreterState& st = inst.record();
    EXPECT_EQ(st.final_error, 0) << plain;
    for (const auto& [number, memos] : st.function_memos) EXPECT_EQ(memos.runs, 0) << number;
  }
}

TEST(PlainLinesSwitch, PlainRunsTakeNoShortcutAndEndTheSame) {
  for (bool plain : {false, true}) {
    SwitchedInstance inst(plain ? std::optional<std::string>("1") : std::nullopt);
    ASSERT_TRUE(inst.ok());
    ASSERT_EQ(inst.run(kBusyScript), 1) << plain;
    EXPECT_EQ(inst.var_text("total"), "20") << plain;
    EXPECT_EQ(inst.var_text("k"), "3") << plain;
    const InterpreterState& st = inst.record();
    EXPECT_EQ(st.final_error, 0) << plain;
    if (plain) {
      EXPECT_EQ(remembered_tokens(st), 0u) << "a plain run remembers no tokens";
      EXPECT_TRUE(st.name_index[0].empty()) << "a plain run keeps no name index";
      EXPECT_TRUE(st.spare_frame_tables.empty()) << "a plain run keeps no spare frame tables";
    } else {
      EXPECT_GT(remembered_tokens(st), 0u);
      EXPECT_EQ(st.name_index[0].count("total"), 1u);
      EXPECT_FALSE(st.spare_frame_tables.empty());
    }
  }
}

// A function whose assignments and conditions run often enough to be compiled, beside lines
// that keep the long way (a call, a For line, a join onto the target itself).
constexpr const char* kCompilableScript =
    "#DefineFunction work(n)\n"
    "  acc = 0\n"
    "  s = \"\"\n"
    "  For i = 1 To n\n"
    "    acc = acc + i * 2 - (i mod 3)\n"
    "    If acc > 10\n"
    "      acc -= 1\n"
    "    EndIf\n"
    "    s = s : i\n"
    "    len = StrLen(s)\n"
    "  Next\n"
    "  Return acc + len\n"
    "#EndFunction\n"
    "r = work(5)\n"
    "r = r + work(6)\n";

struct CompiledCount {
  int assignments = 0;
  int conditions = 0;
};

CompiledCount compiled_lines(const InterpreterState& st) {
  CompiledCount n;
  for (const auto& [number, memos] : st.function_memos) {
    for (const auto& [offset, memo] : memos.lines) {
      if (!memo.compiled) continue;
      if (memo.compiled->form == compiled::kAssignment) ++n.assignments;
      if (memo.compiled->form == compiled::kCondition) ++n.conditions;
    }
  }
  return n;
}

TEST(CompiledLines, MadeOnlyWithFastPathsAndOnlyForTheirStatements) {
  for (bool plain : {false, true}) {
    SwitchedInstance inst(plain ? std::optional<std::string>("1") : std::nullopt);
    ASSERT_TRUE(inst.ok());
    ASSERT_EQ(inst.run(kCompilableScript), 1) << plain;
    // work(5): acc 1, 3, 9, 16 -> 15, 23 -> 22, and "12345": 27; work(6) goes on to
    // 34 -> 33 and "123456": 39.
    EXPECT_EQ(inst.var_text("r"), "66") << plain;
    CompiledCount n = compiled_lines(inst.record());
    if (plain) {
      EXPECT_EQ(n.assignments + n.conditions, 0) << "the plain path compiles nothing";
    } else {
      // acc = 0 and s = "" run once per call, so they are compiled at the second call; then
      // the arithmetic line, acc -= 1, the append onto s and the call of StrLen. The For line
      // is not.
      EXPECT_EQ(n.assignments, 6);
      EXPECT_EQ(n.conditions, 1);
    }
  }
}

// Calls made from compiled lines, from the script's own frame and from function frames, with a
// value that is a text on some calls.
constexpr const char* kCallingScript =
    "#DefineFunction fib(n)\n"
    "  If n < 2 Then Return n\n"
    "  Return fib(n - 1) + fib(n - 2)\n"
    "#EndFunction\n"
    "#DefineFunction mix(a, b)\n"
    "  If b == 4 Then Return \"7\"\n"
    "  Return (a * 3 + b) mod 1009\n"
    "#EndFunction\n"
    "acc = 0\n"
    "For i = 1 To 8\n"
    "  acc = mix(acc, i) + fib(i)\n"
    "Next\n";

int compiled_calling_lines(const InterpreterState& st) {
  int n = 0;
  for (const auto& [number, memos] : st.function_memos)
    for (const auto& [offset, memo] : memos.lines)
      n += memo.compiled && memo.compiled->calls ? 1 : 0;
  return n;
}

TEST(CompiledCalls, GiveTheLongWaysValuesAndLeaveNoTableLocked) {
  for (bool plain : {false, true}) {
    SwitchedInstance inst(plain ? std::optional<std::string>("1") : std::nullopt);
    ASSERT_TRUE(inst.ok());
    ASSERT_EQ(inst.run(kCallingScript), 1) << plain;
    // acc: 1+1, 8+1, 30+2, "7"+3, 35+5, 126+8, 409+13, 265+21.
    EXPECT_EQ(inst.var_text("acc"), "286") << plain;
    EXPECT_EQ(compiled_calling_lines(inst.record()), plain ? 0 : 1)
        << "fib's Return line calls from compiled code, and only without the switch";
    // The host's table is locked only while a run uses it, however its frames were switched.
    EXPECT_TRUE(inst.grow_variable_table()) << plain;
  }
}

// A recursion deeper than the tries a line gets before its tokens cover it: the Return line is
// still compiled once the outermost call has read it to its end.
TEST(CompiledCalls, DeepRecursionStillCompilesTheCallingLine) {
  SwitchedInstance inst(std::nullopt);
  ASSERT_TRUE(inst.ok());
  ASSERT_EQ(inst.run("#DefineFunction down(n)\n"
                     "  If n == 0 Then Return 0\n"
                     "  Return down(n - 1) + 1\n"
                     "#EndFunction\n"
                     "r = down(40)\n"
                     "r = r + down(3)\n"),
            1);
  EXPECT_EQ(inst.var_text("r"), "43");
  EXPECT_EQ(compiled_calling_lines(inst.record()), 1);
}

// Calls of read-only built-ins are compiled, others are not; a line that substitutes keeps a
// memo, compiled in its turn, for each text it substitutes to, up to its bound.
constexpr const char* kCallsAndSubstitutions =
    "#DefineFunction work(n)\n"
    "  t = \"abc\"\n"
    "  op0 = \"+\"\n"
    "  op1 = \"-\"\n"
    "  For i = 1 To n\n"
    "    a = StrLen(t) + i\n"
    "    b = StrUpper(StrSub(t, i, 1)) : StrIndex(t, \"c\", 0, @FWDSCAN)\n"
    "    c = Max(ItemCount(t, \",\"), 0)\n"
    "    If StrLen(b) > 1\n"
    "      c = c + 1\n"
    "    EndIf\n"
    "    k = i mod 2\n"
    "    op = op%k%\n"
    "    d = 5 %op% 1\n"
    "    name = \"v\" : i\n"
    "    %name% = i\n"
    "  Next\n"
    "  Return a + c + d\n"
    "#EndFunction\n"
    "r = work(10)\n"
    "r = r + work(10)\n";

TEST(CompiledLines, ReadOnlyBuiltInCallsAndSubstitutedTexts) {
  for (bool plain : {false, true}) {
    SwitchedInstance inst(plain ? std::optional<std::string>("1") : std::nullopt);
    ASSERT_TRUE(inst.ok());
    ASSERT_EQ(inst.run(kCallsAndSubstitutions), 1) << plain;
    // Each call ends with a = 13, c = 1 (one item; b is "3" on the last pass), d = 5 + 1.
    EXPECT_EQ(inst.var_text("r"), "40") << plain;
    std::set<std::string> compiled;
    std::map<std::string, std::size_t> forms, compiled_forms;
    for (const auto& [number, memos] : inst.record().function_memos) {
      for (const auto& [offset, memo] : memos.lines) {
        if (memo.compiled) compiled.insert(memo.line);
        if (!memo.substituted) continue;
        for (const auto& form : memo.substituted->forms) {
          ++forms[memo.line];
          if (form->memo.compiled) ++compiled_forms[memo.line];
        }
      }
    }
    if (plain) {
      EXPECT_TRUE(compiled.empty() && forms.empty()) << "the plain path compiles nothing";
      continue;
    }
    for (const char* line : {"a = StrLen(t) + i",
                             "b = StrUpper(StrSub(t, i, 1)) : StrIndex(t, \"c\", 0, @FWDSCAN)",
                             "If StrLen(b) > 1", "k = i mod 2"})
      EXPECT_EQ(compiled.count(line), 1u) << line;
    EXPECT_EQ(compiled.count("c = Max(ItemCount(t, \",\"), 0)"), 0u)
        << "Max reads its own arguments";
    EXPECT_EQ(forms["op = op%k%"], 2u);
    EXPECT_EQ(compiled_forms["op = op%k%"], 2u);
    EXPECT_EQ(forms["d = 5 %op% 1"], 2u);
    EXPECT_EQ(compiled_forms["d = 5 %op% 1"], 2u);
    EXPECT_EQ(forms["%name% = i"], kMaxSubstitutedForms) << "ten texts, the first ones kept";
    EXPECT_EQ(compiled_forms["%name% = i"], kMaxSubstitutedForms) << "compiled in the second call";
  }
}

// Built-in calls whose arguments are lent in every way: a text literal (stored for the call), a
// call's result, a variable, and numbers or texts the call converts. Whatever a call stores or
// converts for its arguments is freed when it returns.
std::string lent_arguments_loop(int passes) {
  return "t = \"the quick brown fox\"\n"
         "w = ChrStringToUnicode(t)\n"
         "n = 0\n"
         "For i = 1 To " + std::to_string(passes) + "\n"
         "  a = StrIndex(t, \"fox\", 0, @FWDSCAN)\n"
         "  b = StrLen(StrUpper(t))\n"
         "  c = StrLen(i * 1000) + StrIndex(w, \"own\", 0, @FWDSCAN)\n"
         "  d = StrSub(12345, 2, 3)\n"
         "  n = n + a + b + c + d\n"
         "Next\n";
}

TEST(CompiledLines, BuiltInCallsFreeWhatTheyLendAndConvert) {
  // A string memory that ends where a few passes leave it, and ends there after many more.
  std::uint32_t few_end = 0;
  for (int passes : {50, 20000}) {
    SwitchedInstance inst(std::nullopt);
    ASSERT_TRUE(inst.ok());
    ASSERT_EQ(inst.run(lent_arguments_loop(passes)), 1) << passes;
    std::int64_t n = 0;
    for (std::int64_t i = 1; i <= passes; ++i)
      n += 17 + 19 + static_cast<std::int64_t>(std::to_string(i * 1000).size()) + 13 + 234;
    EXPECT_EQ(inst.var_text("n"), std::to_string(n)) << passes;
    if (passes == 50) {
      few_end = inst.record().heap_end;
    } else {
      EXPECT_EQ(inst.record().heap_end, few_end);
    }
  }
}

// Text results stored in a variable that already holds a text, in passes that run compiled:
// a call inside another, the target cut, searched or used as the replacement. Whatever block a
// result is built in, no block is freed twice (the heap would report damaged tags in a box),
// and many passes leave the string memory where a few do.
std::string results_in_targets_loop(int passes) {
  return "t = \"the quick brown fox\"\n"
         "out = \"\"\n"
         "For i = 1 To " + std::to_string(passes) + "\n"
         "  z = \"placeholder\"\n"
         "  z = StrLower(StrSub(StrUpper(t), 5, 5))\n"
         "  r = StrSub(t, 1, 9)\n"
         "  r = StrReplace(r, \"e\", \"EE\")\n"
         "  x = \"<>\"\n"
         "  x = StrReplace(t, \" \", x)\n"
         "  s = StrSub(t, 1, 12)\n"
         "  s = StrSub(s, 5, 5)\n"
         "  out = z : r : x : s\n"
         "Next\n";
}

// Runs `loop` for a few and for many passes, each way: `out` ends as expected, no box is shown
// (the heap reports damaged tags in one), and many passes leave the string memory where a few do.
void expect_heap_whole_after(std::string (*loop)(int), const char* out, int few, int many) {
  for (bool plain : {false, true}) {
    std::uint32_t few_end = 0;
    for (int passes : {few, many}) {
      SwitchedInstance inst(plain ? std::optional<std::string>("1") : std::nullopt);
      ASSERT_TRUE(inst.ok());
      ASSERT_EQ(inst.run(loop(passes)), 1) << plain << passes;
      EXPECT_EQ(inst.var_text("out"), out) << plain << passes;
      EXPECT_EQ(inst.last_box(), "none") << plain << passes;
      if (passes == few) {
        few_end = inst.record().heap_end;
      } else {
        EXPECT_EQ(inst.record().heap_end, few_end) << plain;
      }
    }
  }
}

TEST(CompiledLines, TextResultsStoredInTheirTargetsLeaveTheHeapWhole) {
  expect_heap_whole_after(results_in_targets_loop, "quickthEE quickthe<>quick<>brown<>foxquick",
                          50, 5000);
}

// Texts copied into variables that hold texts, the copy written over the target's block when
// it fits: the values are the copies, no block is freed twice or written past its end (the heap
// would report damaged tags in a box), and many passes leave the string memory where a few do.
std::string copies_in_targets_loop(int passes) {
  return "src = \"the quick brown fox\"\n"
         "For i = 1 To " + std::to_string(passes) + "\n"
         "  cut = StrSub(src, 1 + i mod 9, 3 + i mod 11)\n"
         "  a = \"0123456789\"\n"
         "  a = cut\n"
         "  b = a\n"
         "  b = b : \"+\"\n"
         "  c = \"longer than the copy\"\n"
         "  c = \"short\"\n"
         "  c = src\n"
         "  out = a : \"/\" : b : \"/\" : c\n"
         "Next\n";
}

TEST(CompiledLines, TextsCopiedIntoTheirTargetsLeaveTheHeapWhole) {
  expect_heap_whole_after(copies_in_targets_loop, "the /the +/the quick brown fox", 45, 4995);
}

// Calls whose frames hold texts, an array, more variables than most frames, or nothing at all,
// called from the script's frame and from other functions' frames.
std::string calls_with_texts_loop(int passes) {
  return "#DefineFunction keep(n, t)\n"
         "  Return n + StrLen(t)\n"
         "#EndFunction\n"
         "#DefineFunction texts(n, t)\n"
         "  u = t : n\n"
         "  w = StrFill(\"x\", 100 + n)\n"
         "  Return keep(StrLen(u), w)\n"
         "#EndFunction\n"
         "#DefineFunction many(a, b, c, d, e)\n"
         "  f = a + b\n"
         "  g = \"g\" : f\n"
         "  Return f + c + d + e + StrLen(g)\n"
         "#EndFunction\n"
         "#DefineFunction arr(n)\n"
         "  x = ArrDimension(3)\n"
         "  x[0] = \"abc\" : n\n"
         "  Return StrLen(x[0])\n"
         "#EndFunction\n"
         "#DefineFunction none()\n"
         "  Return \"done\"\n"
         "#EndFunction\n"
         "For i = 1 To " + std::to_string(passes) + "\n"
         "  out = texts(7, \"abc\") : \"/\" : many(1, 2, 3, 4, 5) : \"/\" : arr(7) : \"/\" : none()\n"
         "Next\n";
}

// An ended call lets go of what its variables own (many calls leave the string memory where a
// few do), and its table waits among the spare ones cleared: slot 0 ready, every other record
// zero, whatever the number of variables the call made.
TEST(CompiledCalls, EndedFramesLeaveTheHeapWholeAndTheirTablesCleared) {
  expect_heap_whole_after(calls_with_texts_loop, "111/17/4/done", 20, 2000);
  SwitchedInstance inst(std::nullopt);
  ASSERT_TRUE(inst.ok());
  ASSERT_EQ(inst.run(calls_with_texts_loop(3)), 1);
  const InterpreterState& st = inst.record();
  ASSERT_GE(st.spare_frame_tables.size(), 2u) << "a call within a call uses a second table";
  for (const SpareFrameTable& t : st.spare_frame_tables) {
    const auto* records = static_cast<const VarRecord*>(t.records);
    EXPECT_EQ(records[0].kind, kind::kUninitialized);
    EXPECT_EQ(records[0].integer, -1);
    VarRecord zero{};
    zero.kind = kind::kUninitialized;
    zero.integer = -1;
    EXPECT_EQ(std::memcmp(&records[0], &zero, sizeof zero), 0);
    std::size_t dirty = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(records + 1);
    for (std::size_t i = 0; i < std::size_t{t.capacity - 1u} * sizeof(VarRecord); ++i)
      dirty += bytes[i] != 0;
    EXPECT_EQ(dirty, 0u) << "bytes left in the records after slot 0";
  }
}

// Functions whose first statement, after comment lines, ends the call or lets it go on: a run
// that may execute only so many lines stops after the same line, and with the same values, with
// and without the switch, wherever the limit falls among the calls.
constexpr const char* kFirstLineScript =
    "#DefineFunction inc(n)\n"
    "  ; counts\n"
    "  Return n + 1\n"
    "#EndFunction\n"
    "#DefineFunction twice(n)\n"
    "  n = n * 2\n"
    "  If n > 0 Then n = n - 1\n"
    "  Return n\n"
    "#EndFunction\n"
    "c = 0\n"
    "d = 0\n"
    "While 1\n"
    "  c = inc(c)\n"
    "  d = d + twice(c)\n"
    "EndWhile\n";

TEST(CompiledCalls, ALineBudgetEndsTheRunAtTheSameLineEitherWay) {
  for (std::int32_t budget = 20; budget < 140; budget += 7) {
    std::string seen[2];
    for (bool plain : {false, true}) {
      SwitchedInstance inst(plain ? std::optional<std::string>("1") : std::nullopt);
      ASSERT_TRUE(inst.ok());
      inst.set_line_budget(budget);
      inst.run(kFirstLineScript);
      seen[plain] = inst.var_text("c") + "/" + inst.var_text("d");
    }
    EXPECT_EQ(seen[0], seen[1]) << "budget " << budget;
    EXPECT_NE(seen[0], "0/0") << "budget " << budget;
  }
}

// Bodies whose lines after the first call functions, with comment lines among them, and a
// single-line If after a line that called; one whose first statement makes a local.
constexpr const char* kLeadingLinesScript =
    "#DefineFunction fib(n, a)\n"
    "  ; a comment before the first statement\n"
    "  If n < 2 Then Return n\n"
    "  a = fib(n - 1, 0)\n"
    "  ; a comment between two statements\n"
    "  a = a + fib(n - 2, 0)\n"
    "  If a > 0 Then a = a * 1\n"
    "  Return a\n"
    "#EndFunction\n"
    "#DefineFunction pair(x)\n"
    "  y = x * 2\n"
    "  Return fib(y, 0) + fib(x, 0)\n"
    "#EndFunction\n"
    "total = 0\n"
    "calls = 0\n"
    "While calls < 3\n"
    "  calls = calls + 1\n"
    "  total = total + pair(calls)\n"
    "EndWhile\n"
    "done = 1\n";

// What a run of `script` leaves under each line budget from 1 to `lines`, with the fast paths
// on (false) and off (true): the box it ended with and the texts of `names`, each after a '|'.
// A fresh instance for each run: nothing one run leaves behind reaches the next.
std::map<bool, std::vector<std::string>> outcomes_by_budget(const char* script,
                                                            std::vector<const char*> names,
                                                            std::int32_t lines) {
  std::map<bool, std::vector<std::string>> seen;
  for (bool plain : {false, true}) {
    for (std::int32_t budget = 1; budget <= lines; ++budget) {
      SwitchedInstance inst(plain ? std::optional<std::string>("1") : std::nullopt);
      if (!inst.ok()) {
        ADD_FAILURE() << "no instance";
        return seen;
      }
      inst.set_line_budget(budget);
      inst.run(script);
      std::string where = inst.last_box() + "|";
      for (const char* name : names) where += inst.var_text(name) + "|";
      seen[plain].push_back(where);
    }
  }
  return seen;
}

// A line budget that runs out inside a function cancels the run at the same line, shown the
// same, with the same values, whether the body's lines run with or without a script run: at
// every line the script runs.
TEST(LeadingLines, ALineBudgetCancelsAtTheSameLineEitherWay) {
  constexpr std::int32_t kLines = 300;  // beyond the script's lines
  std::map<bool, std::vector<std::string>> seen =
      outcomes_by_budget(kLeadingLinesScript, {"calls", "total", "done"}, kLines);
  ASSERT_EQ(seen[false].size(), seen[true].size());
  ASSERT_EQ(seen[false].size(), static_cast<std::size_t>(kLines));
  for (std::size_t n = 0; n < seen[false].size(); ++n)
    EXPECT_EQ(seen[false][n], seen[true][n]) << "budget " << n + 1;
  const std::string cancelled = "/Execution terminated by user request|";
  std::set<std::string> shown;
  for (const std::string& where : seen[false])
    if (where.find(cancelled) != std::string::npos) shown.insert(where.substr(0, where.find('/')));
  EXPECT_TRUE(shown.count("a = fib(n - 1, 0)")) << "a line that called, and the comment after it";
  EXPECT_TRUE(shown.count("If a > 0 Then a = a * 1"));
  EXPECT_EQ(seen[false].back(), "none|3|16|1|") << "the last budget lets the script end";
}

// Loops whose passes run compiled, with a comment line and a single-line If in their bodies.
constexpr const char* kCancelledLoopsScript =
    "total = 0\n"
    "For i = 1 To 40\n"
    "  total = total + i\n"
    "  ; a comment is a line too\n"
    "  k = total mod 7\n"
    "Next\n"
    "w = 0\n"
    "While w < 40\n"
    "  w = w + 1\n"
    "  If w mod 3 == 0 Then total = total + 1\n"
    "EndWhile\n"
    "done = 1\n";

// Loops whose bodies only store integers or are blank: a counted loop stepping down with a
// variable end that its body moves, and a While whose limit the body moves, each with blank
// and comment lines where a pass starts and ends.
constexpr const char* kIntegerLoopsScript =
    "total = 0\n"
    "stop = 1\n"
    "For i = 30 To stop By -3\n"
    "\n"
    "  total = total + i * 2\n"
    "  stop = stop + i mod 2\n"
    "  ; a comment ends the body\n"
    "Next\n"
    "n = 5\n"
    "w = 0\n"
    "While w < n\n"
    "  ; a comment starts the body\n"
    "  w = w + 1\n"
    "  n = n + w mod 2\n"
    "EndWhile\n"
    "done = 1\n";

// A line budget that runs out cancels the run at the same line, with the same line shown and
// the same values, however the loop's passes are run: at every line of every loop.
TEST(LoopPasses, ALineBudgetCancelsAtTheSameLineEitherWay) {
  const std::string cancelled = "/Execution terminated by user request|";
  struct Seen {
    std::int32_t budget;
    std::string where;
  };
  struct Case {
    const char* script;
    std::vector<const char*> names;
    std::int32_t lines;  // beyond the lines the script runs
    std::vector<Seen> seen;
  } cases[] = {
      {kCancelledLoopsScript,
       {"i", "total", "k", "w", "done"},
       380,
       {
           {1, "total = 0" + cancelled + "---|0|---|---|---|"},  // the first line
           // A comment line is charged like any other, and leaves the line before it shown.
           {4, "total = total + i" + cancelled + "1|1|---|---|---|"},
           {371, "EndWhile" + cancelled + "41|833|1|40|---|"},
           {380, "none|41|833|1|40|1|"},  // the budget lets the script end
       }},
      {kIntegerLoopsScript,
       {"i", "total", "stop", "w", "n", "done"},
       140,
       {
           // The blank line that starts the second pass shows the loop's line, as the step
           // that read it left it; the comment after a line leaves that line shown.
           {10, "For i = 30 To stop By -3" + cancelled + "27|60|1|---|---|---|"},
           {13, "stop = stop + i mod 2" + cancelled + "27|114|2|---|---|---|"},
           {140, "none|3|324|5|10|10|1|"},
       }},
  };
  for (const Case& c : cases) {
    std::map<bool, std::vector<std::string>> seen = outcomes_by_budget(c.script, c.names, c.lines);
    ASSERT_EQ(seen[false].size(), seen[true].size());
    ASSERT_EQ(seen[false].size(), static_cast<std::size_t>(c.lines));
    for (std::size_t n = 0; n < seen[false].size(); ++n)
      EXPECT_EQ(seen[false][n], seen[true][n]) << "budget " << n + 1 << " in\n" << c.script;
    for (const Seen& s : c.seen)
      EXPECT_EQ(seen[false][s.budget - 1], s.where) << "budget " << s.budget << " in\n" << c.script;
  }
}

// A loop of % lines whose values come round again (each pass runs the form made of them) and a
// Switch that passes over Cases that do not match (one of them holding a block) and that Break
// leaves, over and over.
constexpr const char* kSubstitutedDispatchScript =
    "acc = 0\n"
    "op0 = \"+\"\n"
    "op1 = \"-\"\n"
    "op2 = \"*\"\n"
    "For i = 1 To 6\n"
    "  k = i mod 3\n"
    "  o = op%k%\n"
    "  v = i %o% 2\n"
    "  Switch k\n"
    "    Case 7\n"
    "      If k > 0\n"
    "        acc = 0\n"
    "      EndIf\n"
    "      Break\n"
    "    Case 0\n"
    "      acc = acc + v\n"
    "      Break\n"
    "    Case 1\n"
    "      acc = acc - v\n"
    "      Break\n"
    "    Case 2\n"
    "      acc = acc * v\n"
    "      Break\n"
    "  EndSwitch\n"
    "Next\n"
    "done = 1\n";

// A line budget that runs out cancels the run at the same line either way, showing the text
// the line was substituted to, with the same values: also where a Break's jump over the
// remaining Cases, or a jump over the Cases that do not match, would pass the line where the
// budget ends.
TEST(SubstitutedDispatch, ALineBudgetCancelsAtTheSameLineEitherWay) {
  constexpr std::int32_t kLines = 160;  // beyond the 152 lines the script runs
  std::map<bool, std::vector<std::string>> seen =
      outcomes_by_budget(kSubstitutedDispatchScript, {"i", "k", "o", "v", "acc", "done"}, kLines);
  ASSERT_EQ(seen[false].size(), seen[true].size());
  ASSERT_EQ(seen[false].size(), static_cast<std::size_t>(kLines));
  for (std::size_t n = 0; n < seen[false].size(); ++n)
    EXPECT_EQ(seen[false][n], seen[true][n]) << "budget " << n + 1;
  const std::string cancelled = "/Execution terminated by user request|";
  // The fourth pass substitutes `v = i %o% 2` to a text it had on the first pass.
  std::size_t shown = 0;
  for (const std::string& s : seen[false])
    if (s.rfind("v = i - 2" + cancelled + "4|1|-|2|", 0) == 0) ++shown;
  EXPECT_EQ(shown, 1u) << "the substituted text is the line shown";
  EXPECT_EQ(seen[false].back(), "none|7|0|+|8|78|1|") << "the last budget lets the script end";
}

}  // namespace
}  // namespace tav::test
