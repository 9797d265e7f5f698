// The variable table: lookup, creation limits, errors, assignment, ParseData and pointers.
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/errors/errors.h"
#include "engine/host/parse_data.h"
#include "engine/values/string_heap.h"
#include "engine/values/variable_pointers.h"
#include "engine/values/variable_table.h"
#include "platform/settings.h"
#include "test_support.h"

namespace tav::test {
namespace {

using VariableTableTest = EngineFixture;

// Names are folded to lower case both when stored and when looked up. Creating a name that already
// exists returns its slot.
TEST_F(VariableTableTest, NamesAreCaseInsensitiveAndStoredLowerCase) {
  std::uint16_t slot = create_var(st, "MyVar", false);
  ASSERT_NE(slot, kNoSlot);
  EXPECT_STREQ(st.vars[slot].name, "myvar");
  EXPECT_EQ(st.vars[slot].kind, kind::kUninitialized);
  EXPECT_EQ(st.vars[slot].integer, -1);
  EXPECT_EQ(lookup_var(st, "MYVAR"), slot);
  EXPECT_EQ(create_var(st, "myVAR", false), slot) << "an existing name is not created twice";
}

// find_var tells the two failures apart: 3051 when no record has the name, 3052 when the record
// exists but was never assigned.
TEST_F(VariableTableTest, FindVarTellsAbsentFromUninitialized) {
  EXPECT_EQ(find_var(st, "nothing", false), kNoSlot);
  EXPECT_EQ(st.error, 3051);
  st.error = 0;
  std::uint16_t slot = create_var(st, "later", false);
  EXPECT_EQ(find_var(st, "later", false), kNoSlot);
  EXPECT_EQ(st.error, 3052);
  st.error = 0;
  assign_var_int(st, slot, 5);
  EXPECT_EQ(find_var(st, "LATER", false), slot);
  EXPECT_EQ(st.error, 0);
}

// Reporting a 3052 writes to the settings file, so the settings directory is pointed at a
// temporary one. The text starts with a heading, then two CRLFs and the indented name. Each added
// piece is kept apart by "\n\n", 40 dashes and "\n\xA0\n". The whole text is capped at 1024 bytes.
TEST_F(VariableTableTest, ReportedUninitializedNameGoesToErrorInfo) {
  ::setenv("TAV_SETTINGS_DIR", ::testing::TempDir().c_str(), 1);
  create_var(st, "ghost", false);
  EXPECT_EQ(find_var(st, "ghost", true), kNoSlot);
  EXPECT_EQ(st.error, 3052);
  EXPECT_NE(st.additional_error_info.find("Uninitialized variable or undefined function:"),
            std::string::npos);
  EXPECT_NE(st.additional_error_info.find("\r\n\r\n    ghost"), std::string::npos);
  add_error_info(st, "second piece");
  EXPECT_NE(st.additional_error_info.find("ghost\n\n" + std::string(40, '-') + "\n\xA0\nsecond piece"),
            std::string::npos)
      << "pieces are kept apart by a rule";
  add_error_info(st, std::string(2000, 'x'));
  EXPECT_EQ(st.additional_error_info.size(), 1024u);
}

// The name of a reported 3052 is recorded in the settings file, which is read, cut and rewritten
// for that: an error handled over and over leaves the file alone while its record is right.
TEST_F(VariableTableTest, ARepeated3052RewritesTheSettingsFileOnlyWhenItsRecordChanges) {
  namespace fs = std::filesystem;
  // A directory per process id, emptied first, keeps runs from seeing each other's settings file.
  fs::path dir = fs::path(::testing::TempDir()) / ("settings-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  ::setenv("TAV_SETTINGS_DIR", dir.c_str(), 1);
  const fs::path file = platform::settings_file_path();
  // The file's write time is set a day back, so a time that is still equal afterwards shows the
  // file was not rewritten.
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24);
  create_var(st, "ghost", false);
  create_var(st, "phantom", false);
  auto report = [&](const char* name) {
    st.error = 0;
    st.additional_error_info.clear();
    EXPECT_EQ(find_var(st, name, true), kNoSlot);
    EXPECT_EQ(st.error, 3052);
    return platform::read_setting_text("Error Reporting", "3052", "");
  };
  EXPECT_EQ(report("ghost"), "ghost");
  fs::last_write_time(file, long_ago);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(report("ghost"), "ghost");
  EXPECT_EQ(fs::last_write_time(file), long_ago) << "the same record was written again";
  EXPECT_EQ(report("phantom"), "phantom");
  EXPECT_NE(fs::last_write_time(file), long_ago);
  // Whoever changed the record meanwhile, the next report puts the name back.
  ASSERT_TRUE(platform::write_setting_text("Error Reporting", "3052", "other"));
  EXPECT_EQ(report("phantom"), "phantom");
  fs::remove_all(dir);
}

TEST_F(VariableTableTest, NameLengthLimit) {
  std::string thirty(30, 'a'), thirty_one(31, 'a');
  EXPECT_NE(create_var(st, thirty, false), kNoSlot);
  EXPECT_EQ(create_var(st, thirty_one, false), kNoSlot);
  EXPECT_EQ(st.error, 3055);
}

// With kCapacity 64, 62 names fit; the 63rd fails with 3097. After v10 and v20 are dropped, v20's
// slot is reused first because it was created later and is the higher slot; v10's slot is reused
// next.
TEST_F(VariableTableTest, CapacityHoldsTwoLessThanTheTableSize) {
  for (int i = 0; i < kCapacity - 2; ++i)
    ASSERT_NE(create_var(st, "v" + std::to_string(i), false), kNoSlot) << i;
  EXPECT_EQ(st.error, 0);
  EXPECT_EQ(create_var(st, "onemore", false), kNoSlot);
  EXPECT_EQ(st.error, 3097);
  st.error = 0;
  // A dropped slot is reused: the highest free slot below the in-use count.
  std::uint16_t a = lookup_var(st, "v10"), b = lookup_var(st, "v20");
  drop_var(st, a);
  drop_var(st, b);
  EXPECT_EQ(create_var(st, "onemore", false), b);
  EXPECT_EQ(create_var(st, "twomore", false), a);
  EXPECT_EQ(st.error, 0);
}

TEST_F(VariableTableTest, PointerTargetsAreCreatedAsIntMinusOne) {
  // Passing true creates the record as INT -1, the same form a name after a unary & gets in the
  // tokenizer.
  std::uint16_t slot = create_var(st, "target", true);
  EXPECT_EQ(st.vars[slot].kind, kind::kInt);
  EXPECT_EQ(st.vars[slot].integer, -1);
}

TEST_F(VariableTableTest, AssignmentReleasesTheOldString) {
  std::uint16_t slot = create_var(st, "s", false);
  ASSERT_TRUE(assign_var_text(st, slot, "first"));
  HeapOffset first = st.vars[slot].text;
  ASSERT_TRUE(assign_var_text(st, slot, "second"));
  EXPECT_EQ(heap_text(st, st.vars[slot].text), "second");
  // The old block went back to the free list: its tag says so.
  EXPECT_EQ(std::string(heap_ptr(st, first) - 8, 4), "QRST");
}

TEST_F(VariableTableTest, LongNamesFoldIntoThirtyBytes) {
  // Index 26 is '0', so index 29 is '3' and index 35 is '9'. Position 5 becomes 'f' + '3' = 102 +
  // 51 = 153. Position 11 becomes 'l' + '9' = 108 + 57 = 165. Position 12 keeps its own 'm'.
  std::string name = "abcdefghijklmnopqrstuvwxyz0123456789";  // 36 characters
  std::string folded = fold_long_name(name);
  ASSERT_EQ(folded.size(), 30u);
  EXPECT_EQ(folded.substr(0, 5), "abcde");
  // Characters from the 30th on are added onto positions 5, 6, ...
  EXPECT_EQ(static_cast<unsigned char>(folded[5]),
            static_cast<unsigned char>('f' + name[29]) & 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(folded[11]),
            static_cast<unsigned char>('l' + name[35]) & 0xFF);
  EXPECT_EQ(folded[12], 'm');
  EXPECT_EQ(fold_long_name("short"), "short");
}

// Blanks and tabs separate words, and any of the three quote kinds groups a phrase. An unclosed
// quote runs to the end of the text. A quote inside a word stays a literal character: x"y and z"
// are two words.
TEST_F(VariableTableTest, ParseDataSplitsWordsAndQuotes) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"a b  c", {"a", "b", "c"}},
      {"\t\"two words\" 'single q' `back q`", {"two words", "single q", "back q"}},
      {"\"unterminated rest", {"unterminated rest"}},
      {"x\"y z\"", {"x\"y", "z\""}},
      {"   ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_parameter_words(c.text), c.words) << c.text;
}

// param1 to paramN get the words as text and param0 gets the count. Parameters past the new count
// are dropped, so "only" leaves just param1, and a blank line keeps param0, now set to 0.
TEST_F(VariableTableTest, ParseDataReplacesTheOldParameters) {
  EXPECT_EQ(parse_data(st, "one two three"), 3);
  EXPECT_EQ(heap_text(st, st.vars[lookup_var(st, "param3")].text), "three");
  EXPECT_EQ(st.vars[lookup_var(st, "param0")].integer, 3);
  EXPECT_EQ(parse_data(st, "only"), 1);
  EXPECT_EQ(lookup_var(st, "param2"), kNoSlot) << "old parameters are dropped";
  EXPECT_EQ(lookup_var(st, "param3"), kNoSlot);
  EXPECT_EQ(st.vars[lookup_var(st, "param0")].integer, 1);
  EXPECT_EQ(parse_data(st, "  \t "), 0);
  EXPECT_EQ(lookup_var(st, "param1"), kNoSlot);
  EXPECT_EQ(st.vars[lookup_var(st, "param0")].integer, 0);
}

// By contrast with the test above, blanks with no earlier parameters create no param0 at all.
TEST_F(VariableTableTest, ParseDataOnlyBlanksCreatesNothing) {
  EXPECT_EQ(parse_data(st, " "), 0);
  EXPECT_EQ(lookup_var(st, "param0"), kNoSlot);
}

// UTF-16 input gives UNICODE values whose text is in wtext; quotes group words as in the byte
// version.
TEST_F(VariableTableTest, ParseDataUnicodeMakesUnicodeValues) {
  EXPECT_EQ(parse_data(st, std::u16string_view(u"\u4E2D\u6587 \"a b\"")), 2);
  const VarRecord& p1 = st.vars[lookup_var(st, "param1")];
  EXPECT_EQ(p1.kind, kind::kUnicode);
  EXPECT_EQ(heap_wtext(st, p1.wtext), u"\u4E2D\u6587");
  EXPECT_EQ(heap_wtext(st, st.vars[lookup_var(st, "param2")].wtext), u"a b");
}

TEST_F(VariableTableTest, PointerStringsRoundTrip) {
  st.frames[0].generation = 7;
  st.frames[0].created_tick = 0xABCDEF;
  // The pointer is "#VAR$PTR#", the frame as four hex digits ("0000"), 24 more characters, then
  // the lower-cased name. "counter" therefore gives 37 + 7 = 44 characters.
  std::string p = pointer_to_variable(st, "Counter");
  ASSERT_EQ(p.size(), 37u + 7u);
  EXPECT_EQ(p.substr(0, 13), "#VAR$PTR#0000");
  EXPECT_EQ(p.substr(p.size() - 7), "counter");
  int frame = -1;
  std::string name;
  EXPECT_EQ(parse_variable_pointer(st, p, frame, name), 0);
  EXPECT_EQ(frame, 0);
  EXPECT_EQ(name, "counter");
  {
    // The target is resolved in its own scope, and the write through its slot is then read back
    // outside it.
    PointerTarget target(st, p);
    ASSERT_NE(target.slot(), kNoSlot);
    assign_var_int(st, target.slot(), 42);
  }
  EXPECT_EQ(st.vars[lookup_var(st, "counter")].integer, 42);
}

TEST_F(VariableTableTest, MalformedAndStalePointersAreRefused) {
  std::string good = pointer_to_variable(st, "v");
  int frame;
  std::string name;
  // 3813 marks a malformed pointer and 3814 a frame that is gone. "00G0" is not hex. "0065" is hex
  // for frame 101. Adding 30 x's makes the name 31 characters, one over the limit.
  struct Case {
    std::string text;
    int error;
  } cases[] = {
      {"#VAR$PTR#", 3813},
      {"hello", 3813},
      {good.substr(0, 37), 3813},  // no name
      {"#VAR$PTR#00G0" + good.substr(13), 3813},
      {good + std::string(30, 'x'), 3813},        // too long
      {"#VAR$PTR#0065" + good.substr(13), 3814},  // frame 101
      {"#VAR$PTR#0003" + good.substr(13), 3814},  // a frame that does not exist
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_variable_pointer(st, c.text, frame, name), c.error) << c.text;
  // The frame is replaced by a new one with the same index: the generation differs.
  st.frames[0].generation += 1;
  EXPECT_EQ(parse_variable_pointer(st, good, frame, name), 3814);
}

TEST_F(VariableTableTest, PointerIntoAFunctionFrameGoesStaleWhenTheFrameIsReplaced) {
  platform::MemHandle t1 = platform::mem_alloc(std::size_t{kCapacity} * sizeof(VarRecord));
  st.frames[1] = FrameEntry{t1, 100, 5000, kCapacity, 1, kNoSlot};
  ASSERT_TRUE(switch_frame(st, 1));
  std::string p = pointer_to_variable(st, "local");
  ASSERT_TRUE(switch_frame(st, 0));
  {
    // While the target lives, the state is switched to the pointer's frame, here frame 1; its
    // destructor switches back to frame 0.
    PointerTarget target(st, p);
    EXPECT_NE(target.slot(), kNoSlot);
    EXPECT_EQ(st.current_frame, 1);
  }
  EXPECT_EQ(st.current_frame, 0) << "the guard switches back";
  // The function returns and a new call reuses index 1 with a new generation.
  st.frames[1].generation = 101;
  {
    PointerTarget target(st, p);
    EXPECT_EQ(target.slot(), kNoSlot);
    EXPECT_EQ(st.error, 3814);
  }
  // Clearing the frame entry before freeing its table leaves no frame pointing at freed memory
  // when TearDown runs.
  st.frames[1] = FrameEntry{};
  platform::mem_free(t1);
}

// A slot found for a name is trusted without reading the name again while the table's slot
// stamp is the one it was found under: anything that may free, move or rename a record, another
// table, and the host's turn at the table, each give another stamp.
TEST_F(VariableTableTest, RememberedSlotsHoldOnlyUnderTheStampTheyWereFoundUnder) {
  std::uint16_t a = create_var(st, "a", false);
  std::uint64_t found = st.var_stamp;
  // A stamp of 0 never holds. Creating a variable keeps the stamp; dropping one changes it.
  EXPECT_TRUE(slot_stamp_holds(st, found, a));
  EXPECT_FALSE(slot_stamp_holds(st, 0, a)) << "a slot never checked is not trusted";
  std::uint16_t b = create_var(st, "b", false);
  EXPECT_TRUE(slot_stamp_holds(st, found, a)) << "making a variable moves none";
  drop_var(st, a);
  EXPECT_FALSE(slot_stamp_holds(st, found, b)) << "after a free a slot may hold another name";
  found = st.var_stamp;

  // A function frame, its table held locked as calls hold it.
  platform::MemHandle t1 = platform::mem_alloc(std::size_t{kCapacity} * sizeof(VarRecord));
  void* records = platform::mem_lock(t1);
  ASSERT_NE(records, nullptr);
  std::memset(records, 0, std::size_t{kCapacity} * sizeof(VarRecord));
  st.frames[1] = FrameEntry{t1, 100, 5000, kCapacity, 1, kNoSlot, records};
  ASSERT_TRUE(switch_frame(st, 1));
  // Switching frames gives another stamp, and switching back brings the old one back. Re-entering
  // frame 1 gives the stamp it had before.
  EXPECT_FALSE(slot_stamp_holds(st, found, b)) << "another table";
  std::uint64_t in_frame = st.var_stamp;
  ASSERT_TRUE(switch_frame(st, 0));
  EXPECT_TRUE(slot_stamp_holds(st, found, b)) << "back in the caller's frame, its slots hold";
  ASSERT_TRUE(switch_frame(st, 1));
  EXPECT_EQ(st.var_stamp, in_frame);
  ASSERT_TRUE(switch_frame(st, 0));
  // The call ends and the next one makes its frame in the same place, on the same table.
  st.frames[1] = FrameEntry{t1, 101, 5001, kCapacity, 1, kNoSlot, records};
  ASSERT_TRUE(switch_frame(st, 1));
  EXPECT_NE(st.var_stamp, in_frame) << "a new frame is another table";
  ASSERT_TRUE(switch_frame(st, 0));
  EXPECT_TRUE(slot_stamp_holds(st, found, b));
  st.frames[1] = FrameEntry{};
  platform::mem_unlock(t1);
  platform::mem_free(t1);

  // The host's turn: the table unlocked, then locked again.
  platform::mem_unlock(st.frames[0].table);
  // st.vars is cleared so that VarTableLock locks the table again. The lock is then re-taken by
  // hand below, so that TearDown's unlock has a lock to release.
  st.vars = nullptr;
  {
    VarTableLock lock(st);
    ASSERT_TRUE(lock);
    EXPECT_FALSE(slot_stamp_holds(st, found, b)) << "the host may have written the table";
  }
  st.vars = static_cast<VarRecord*>(platform::mem_lock(st.frames[0].table));
}

TEST_F(VariableTableTest, PointerToAMissingNameIsUninitialized) {
  // The pointer is well formed and names frame 0, but no record has the name, so resolving it
  // fails with 3817.
  std::string p = make_variable_pointer(st, 0, "nosuchvar");
  PointerTarget target(st, p);
  EXPECT_EQ(target.slot(), kNoSlot);
  EXPECT_EQ(st.error, 3817);
}

TEST_F(VariableTableTest, GlobalPointers) {
  // An unknown name and a plain assigned variable are both refused with 3821, each with its own
  // message. ptr_global_define lower-cases the name and returns the pointer that later ptr_global
  // calls return too.
  EXPECT_EQ(ptr_global_test(st, "g"), 0);
  EXPECT_EQ(ptr_global(st, "g"), "");
  EXPECT_EQ(st.error, 3821);
  EXPECT_NE(st.additional_error_info.find("Unable to create pointer variable"), std::string::npos);
  st.error = 0;
  std::uint16_t plain = create_var(st, "plain", false);
  assign_var_int(st, plain, 1);
  EXPECT_EQ(ptr_global(st, "plain"), "");
  EXPECT_NE(st.additional_error_info.find("Not a global variable"), std::string::npos);
  st.error = 0;
  std::string p = ptr_global_define(st, "G");
  EXPECT_EQ(p.substr(p.size() - 1), "g");
  EXPECT_EQ(ptr_global_test(st, "g"), 1);
  EXPECT_EQ(ptr_global(st, "G"), p);
  EXPECT_EQ(st.error, 0);
  EXPECT_EQ(lookup_var(st, "g"), lookup_var(st, "G")) << "the global mark does not hide the name";
}

TEST_F(VariableTableTest, GlobalDefineOnlyInTheMainFrame) {
  platform::MemHandle t1 = platform::mem_alloc(std::size_t{kCapacity} * sizeof(VarRecord));
  // Only frame 0 may define globals; defining one from frame 1 fails with 3821.
  st.frames[1] = FrameEntry{t1, 9, 9, kCapacity, 1, kNoSlot};
  ASSERT_TRUE(switch_frame(st, 1));
  EXPECT_EQ(ptr_global_define(st, "x"), "");
  EXPECT_EQ(st.error, 3821);
  EXPECT_NE(st.additional_error_info.find("PtrGlobalDefine may only be called from the main script"),
            std::string::npos);
  ASSERT_TRUE(switch_frame(st, 0));
  st.frames[1] = FrameEntry{};
  platform::mem_free(t1);
}

}  // namespace
}  // namespace tav::test
