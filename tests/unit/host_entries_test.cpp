// The host entries driven the way a host drives them: blocks, version check, the init types,
// ProcessDaBatBuffer and shutdown.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/values/array_record.h"
#include "engine/host/host_entries.h"
#include "engine/host/script_preparation.h"
#include "platform/address_range.h"
#include "platform/memory_blocks.h"

namespace tav::test {
namespace {

namespace fs = std::filesystem;
using platform::MemHandle;

// Each test gets a fresh state block, a variable block for kCapacity slots and a heap range with
// kCommit of its kReserve bytes committed. They are handed over through init types 0 to 3 in that
// order, and TearDown calls type 99 before any of them is freed.
class HostEntriesTest : public ::testing::Test {
 protected:
  static constexpr std::size_t kReserve = 16u << 20;
  static constexpr std::uint32_t kCommit = 64u << 10;
  static constexpr std::uint16_t kCapacity = 100;

  void SetUp() override {
    ::setenv("TAV_SETTINGS_DIR", ::testing::TempDir().c_str(), 1);
    state = platform::mem_alloc(kStateBlockSize);
    vars = platform::mem_alloc(std::size_t{kCapacity} * 76);
    heap = platform::reserve_range(kReserve);
    std::uint32_t err;
    ASSERT_TRUE(state && vars && heap && platform::commit_range(heap, kCommit, &err));
    desc = {kCommit, static_cast<std::uint32_t>(kReserve), heap};
    ASSERT_EQ(DoDaDllInit(0, 0, 0x1300, 0, 0, nullptr, nullptr), kInterfaceAccepted);
    // Type 1 sets up the state block with the host's name and answers 76, the same figure SetUp
    // multiplies by kCapacity to size the variable block.
    ASSERT_EQ(DoDaDllInit(0, state, 0, 1, 0, "unit-test-host-with-a-long-name", nullptr), 76);
    ASSERT_EQ(DoDaDllInit(0, state, vars, 2, kCapacity, nullptr, nullptr), 1);
    // Type 3 takes the heap base as the third argument, the committed size as the fifth and desc,
    // cast to a char pointer, as the last.
    ASSERT_EQ(DoDaDllInit(0, state, reinterpret_cast<std::uintptr_t>(heap), 3, kCommit, nullptr,
                          reinterpret_cast<const char*>(&desc)),
              1);
    // Quiet mode is switched on with 1 in the fifth argument; the include test reads back the box
    // it suppressed through kLastSuppressedBox.
    char on[] = "";
    DLLServices(state, service::kQuietMode, on, nullptr, 1, nullptr);
  }

  // Type 99 runs while the blocks still exist and answers 1; the heap range is then released with
  // the same size it was reserved with.
  void TearDown() override {
    EXPECT_EQ(DoDaDllInit(0, state, 0, 99, 0, nullptr, nullptr), 1);
    platform::mem_free(vars);
    platform::mem_free(state);
    platform::release_range(heap, kReserve);
  }

  // Runs a script held in a new block; returns ProcessDaBatBuffer's result and keeps the block.
  std::int32_t run(const std::string& bytes, MemHandle* kept = nullptr) {
    // ProcessDaBatBuffer gets only the handle, so the end of the text is found in the block itself
    // unless kScriptLength was set before the run; the block is two bytes longer than the text.
    MemHandle script = platform::mem_alloc(bytes.size() + 2);
    std::memcpy(platform::mem_lock(script), bytes.data(), bytes.size());
    platform::mem_unlock(script);
    // 1 means the run started and 0 that it was refused, as for a failed include or a byte order
    // mark alone; a script error still gives 1 and shows only through final_error().
    std::int32_t r = ProcessDaBatBuffer(0, state, script, nullptr, nullptr);
    if (kept) {
      *kept = script;
    } else {
      platform::mem_free(script);
    }
    return r;
  }
  int final_error() { return DLLServices(state, service::kFinalError, nullptr, nullptr, 0, nullptr); }
  // The state block is left locked here, so each caller unlocks it after reading completion.
  const StateBlock* block() { return static_cast<const StateBlock*>(platform::mem_lock(state)); }

  std::string var_text(const char* name) {
    char buf[256] = {};
    DLLServices(state, service::kVariableText, const_cast<char*>(name), nullptr, sizeof buf, buf);
    return buf;
  }

  MemHandle state = 0, vars = 0;
  void* heap = nullptr;
  struct {
    std::uint32_t committed_size, reserved_size;
    void* base;
  } desc{};
};

// Every value whose high byte is 0x13 is accepted with 65240, whatever its low byte.
TEST(HostVersionCheck, AcceptsAnyLowByteOfInterface13) {
  for (std::uintptr_t v : {0x1300u, 0x1301u, 0x13FFu, 0x13A5u})
    EXPECT_EQ(DoDaDllInit(0, 0, v, 0, 0, nullptr, nullptr), 65240) << std::hex << v;
}

TEST(HostVersionCheck, OtherInterfacesAndUnknownTypesGiveZero) {
  // The refusal shows a box; on the console it is printed.
  EXPECT_EQ(DoDaDllInit(0, 0, 0x1200, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(DoDaDllInit(0, 0, 0x1400, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(DoDaDllInit(0, 0, 0x1300, 4, 0, nullptr, nullptr), 0);
  EXPECT_EQ(DoDaDllInit(0, 0, 0x1300, 0x10000 + 4, 0, nullptr, nullptr), 0);
  EXPECT_EQ(DoDaDllInit(0, 0, 0, 1, 0, nullptr, nullptr), 0) << "type 1 needs a state block";
}

TEST(HostVersionCheck, TypeIsReadAsSixteenBits) {
  // 0x10000 reads as type 0.
  EXPECT_EQ(DoDaDllInit(0, 0, 0x1300, 0x10000, 0, nullptr, nullptr), 65240);
}

// A state block that never went through type 1 is refused with 0 by type 2, by a run and by the
// final-error service, yet type 99 still answers 1 on it.
TEST(HostLifecycle, AnUninitialisedBlockIsRefused) {
  MemHandle state = platform::mem_alloc(kStateBlockSize);
  MemHandle vars = platform::mem_alloc(76 * 10);
  EXPECT_EQ(DoDaDllInit(0, state, vars, 2, 10, nullptr, nullptr), 0);
  EXPECT_EQ(ProcessDaBatBuffer(0, state, vars, nullptr, nullptr), 0);
  EXPECT_EQ(DLLServices(state, service::kFinalError, nullptr, nullptr, 0, nullptr), 0);
  EXPECT_EQ(DoDaDllInit(0, state, 0, 99, 0, nullptr, nullptr), 1);
  platform::mem_free(vars);
  platform::mem_free(state);
}

TEST_F(HostEntriesTest, UnknownTypeChangesNothing) {
  EXPECT_EQ(DoDaDllInit(0, state, vars, 4, kCapacity, nullptr, nullptr), 0);
  EXPECT_EQ(run("x = 1\n"), 1);
}

TEST_F(HostEntriesTest, RunEndsCleanlyAndLeavesTheScriptScrambled) {
  MemHandle script;
  ASSERT_EQ(run("a = 1\r\nb = 2\r\n", &script), 1);
  EXPECT_EQ(final_error(), 0);
  EXPECT_EQ(block()->completion, 1);
  platform::mem_unlock(state);
  const char* text = static_cast<const char*>(platform::mem_lock(script));
  std::string_view stored(text, platform::mem_size(script));
  EXPECT_EQ(stored.find("a = 1"), std::string_view::npos) << "the text stays scrambled";
  // Unscrambled, it is the normalised text: CR LF became one trailing space.
  std::string back;
  for (std::size_t k = 0; k < platform::mem_size(script); ++k) {
    // Each byte is unscrambled with its offset k in the block, and the first byte that comes back
    // as 0 ends the text.
    std::uint8_t c = unscramble_byte(scramble_tables(), static_cast<std::uint8_t>(text[k]), k, 0);
    if (!c) break;
    back += static_cast<char>(c);
  }
  // Everything up to the first newline is left out of the comparison; the rest shows each CR LF of
  // the script turned into a space and a newline.
  EXPECT_EQ(back.substr(back.find('\n') + 1), "a = 1 \nb = 2 \n");
  platform::mem_unlock(script);
  platform::mem_free(script);
}

TEST_F(HostEntriesTest, ByteOrderMarkAloneGivesZero) {
  EXPECT_EQ(run(std::string("\xFF\xFE", 2)), 0);
  EXPECT_EQ(run(std::string("\xFF\xFEx\0=\0", 6)), 1) << "a converted UTF-16 script runs";
}

TEST_F(HostEntriesTest, ATextToldByLengthKeepsItsNulBytesAsLineEnds) {
  struct Case {
    const char* name;
    std::string script;
    bool told;
    const char* b;  // the value of b after the run
  } cases[] = {
      {"ANSI, length told", std::string("a = 1\0b = 2\nc = 3\n", 18), true, "2"},
      {"ANSI, NUL at the very end", std::string("a = 1\nb = 2\0", 13), true, "2"},
      {"UTF-16, length told", std::string("\xFF\xFE" "a\0=\0""1\0\0\0b\0=\0""2\0", 16), true, "2"},
      {"ANSI, no length: the block ends at its NUL", std::string("a = 1\0b = 2\n", 13), false,
       "not run"},
  };
  // b is reset to "not run" before each case, so a case whose b line is never reached keeps that
  // text.
  for (const Case& c : cases) {
    char b[] = "b";
    DLLServices(state, service::kAssignText, b, const_cast<char*>("not run"), 0, nullptr);
    // The length must be given before the run it applies to, and only the told cases give it.
    if (c.told) {
      ASSERT_EQ(DLLServices(state, service::kScriptLength, nullptr, nullptr,
                            static_cast<int>(c.script.size()), nullptr),
                1);
    }
    EXPECT_EQ(run(c.script), 1) << c.name;
    EXPECT_EQ(final_error(), 0) << c.name;
    EXPECT_EQ(var_text("a"), "1") << c.name;
    EXPECT_EQ(var_text("b"), c.b) << c.name;
  }
}

TEST_F(HostEntriesTest, AToldLengthHoldsForOneBlockAndNumbersLinesAsTheFileDoes) {
  const std::string cut("x = 1\0y = 2\nz = 1 / 0\n", 23);
  ASSERT_EQ(DLLServices(state, service::kScriptLength, nullptr, nullptr,
                        static_cast<int>(cut.size()), nullptr),
            1);
  EXPECT_EQ(run(cut), 1);
  EXPECT_EQ(final_error(), 3062);
  char where[512] = {};
  DLLServices(state, service::kErrorLocation, nullptr, nullptr, sizeof where, where);
  EXPECT_EQ(std::string(where).substr(0, 4), "\t2\tz") << where;
  EXPECT_EQ(var_text("y"), "2");
  // The next block, told nothing, ends at its first NUL again.
  EXPECT_EQ(run(std::string("z = 1\0z = 1 / 0\n", 17)), 1);
  EXPECT_EQ(final_error(), 0);
}

TEST_F(HostEntriesTest, VariablesPersistBetweenRuns) {
  char name[] = "shared", value[] = "kept";
  ASSERT_EQ(DLLServices(state, service::kAssignText, name, value, 0, nullptr), 1);
  ASSERT_EQ(run("x = 1\n"), 1);
  ASSERT_EQ(run("y = 2\n"), 1);
  EXPECT_EQ(var_text("shared"), "kept");
}

TEST_F(HostEntriesTest, ConsecutiveRunsSeeEachOthersVariables) {
  ASSERT_EQ(run("x = 5\n"), 1);
  ASSERT_EQ(run("y = x + 1\n"), 1);
  EXPECT_EQ(var_text("y"), "6");
  EXPECT_EQ(block()->completion, 1);
  platform::mem_unlock(state);
}

// Each run starts with no open blocks, whatever the runs before it left open: more runs that
// end inside a loop than the stack has room for must not make a later loop too deep.
TEST_F(HostEntriesTest, EachRunStartsWithNoOpenBlocks) {
  // Each of the 120 runs ends with Exit inside While inside For, so each leaves blocks open and
  // ends with 9000; after them a plain For loop must still run through to k = 2.
  for (int n = 0; n < 120; ++n) {
    ASSERT_EQ(run("For i = 1 To 3\nWhile 1\nExit\nEndWhile\nNext\n"), 1) << n;
    ASSERT_EQ(final_error(), 9000) << n;
    platform::mem_unlock(state);
  }
  ASSERT_EQ(run("For j = 1 To 2\nk = j\nNext\n"), 1);
  EXPECT_EQ(final_error(), 0);
  EXPECT_EQ(var_text("k"), "2");
  EXPECT_EQ(block()->completion, 1);
  platform::mem_unlock(state);
}

// completion is 1 for a run to its end, 0 after Exit or a script error and -1 after Return; Exit
// gives 9000 as the final error while Return gives 0.
TEST_F(HostEntriesTest, OutcomesOfARun) {
  struct Case {
    const char* script;
    int final_error;
    int completion;
  } cases[] = {
      {"a = 1\n", 0, 1},
      {"Exit\nb = 1\n", 9000, 0},
      {"Return\n", 0, -1},
      {"c = 1 / 0\n", 3062, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.script), 1) << c.script;
    EXPECT_EQ(final_error(), c.final_error) << c.script;
    EXPECT_EQ(block()->completion, c.completion) << c.script;
    platform::mem_unlock(state);
  }
}

TEST_F(HostEntriesTest, IncludeFailuresAreReportedAndTheRunDoesNotStart) {
  fs::path dir = fs::path(::testing::TempDir()) / "tav_host_inc";
  fs::create_directories(dir);
  std::ofstream(dir / "main.tav") << "";
  std::string path = (dir / "main.tav").string();
  char* p = path.data();
  // The script path makes bare include names resolve in main.tav's folder, where self.tav and
  // ok.tav are written.
  DLLServices(state, service::kScriptPath, p, nullptr, 0, nullptr);

  // The include's name has no closing quote: the run is refused with 217, and the suppressed box's
  // caption is the name without its opening quote.
  EXPECT_EQ(run("#include \"open.tav\n"), 0);
  EXPECT_EQ(final_error(), 217);
  char caption[300] = {}, text[300] = {};
  ASSERT_EQ(DLLServices(state, service::kLastSuppressedBox, caption, text, 300, nullptr), 1);
  EXPECT_STREQ(caption, "open.tav");
  EXPECT_STREQ(text, "Unable to access or process specified #include file");

  // Each file includes itself: the nesting limit stops it.
  std::ofstream(dir / "self.tav") << "#include self.tav\n";
  // self.tav includes itself, so the includes nest until the limit stops them with 218 and the run
  // is refused.
  EXPECT_EQ(run("#include self.tav\n"), 0);
  EXPECT_EQ(final_error(), 218);

  std::ofstream(dir / "ok.tav") << "fine = 1\n";
  EXPECT_EQ(run("#include ok.tav\n"), 1);
  EXPECT_EQ(final_error(), 0) << "a later clean run clears the error";
  fs::remove_all(dir);
}

TEST_F(HostEntriesTest, IncludeExpansionCanBeSwitchedOff) {
  // The service answers 3 when set to 2 and 2 when set back to 3, the flags held before each call;
  // with 2, an include of a missing file no longer stops the run.
  EXPECT_EQ(DLLServices(state, service::kIncludeFlags, nullptr, nullptr, 2, nullptr), 3);
  EXPECT_EQ(run("#include \"nowhere.tav\"\n"), 1);
  EXPECT_EQ(DLLServices(state, service::kIncludeFlags, nullptr, nullptr, 3, nullptr), 2);
}

// A name that is too long is refused with 0, as is the unknown service 9999; a variable that does
// not exist answers 3 and the text ---.
TEST_F(HostEntriesTest, ServicesKeepTheScriptsError) {
  char bad[] = "a_name_that_is_much_too_long_for_a_variable";
  char value[] = "x";
  EXPECT_EQ(DLLServices(state, service::kAssignText, bad, value, 0, nullptr), 0);
  EXPECT_EQ(DLLServices(state, 9999, nullptr, nullptr, 0, nullptr), 0);
  char ghost[] = "ghost";
  char buf[16];
  EXPECT_EQ(DLLServices(state, service::kVariableText, ghost, nullptr, sizeof buf, buf), 3);
  EXPECT_STREQ(buf, "---");
}

TEST_F(HostEntriesTest, SlotEnumerationAndTypeNames) {
  char p0[] = "param0";
  DLLServices(state, service::kAssignInt, p0, nullptr, 2, nullptr);
  int count = DLLServices(state, service::kVariableCount, nullptr, nullptr, 1, nullptr);
  ASSERT_EQ(count, 2);
  char name[33] = {};
  EXPECT_EQ(DLLServices(state, service::kSlotName, nullptr, name, 1, nullptr), 1);
  EXPECT_STREQ(name, "param0");
  char type[32] = {};
  EXPECT_EQ(DLLServices(state, service::kTypeName, p0, nullptr, sizeof type, type), 1);
  EXPECT_STREQ(type, "INT");
  EXPECT_EQ(var_text("param0"), "2");
}

// CreateMyArray gets five sizes, the tag 7 and a count of sizes to use. It answers 1 for an array,
// 0 for the empty array and -1 for a refusal that leaves v empty; 2 x 3 with count 2 gives 2
// dimensions and 6 elements.
TEST_F(HostEntriesTest, CreateMyArrayForCompanionModules) {
  struct Case {
    std::uint32_t sizes[5];
    std::int32_t count;
    std::int32_t expected;
    std::uint8_t dimensions;
    std::uint32_t elements;
  };
  const Case cases[] = {
      {{2, 3, 4, 0, 0}, 2, 1, 2, 6},           // sizes after `count` are taken as 0
      {{0, 0, 0, 0, 0}, 5, 0, 0, 0},           // the empty array
      {{3, 0, 4, 0, 0}, 3, -1, 0, 0},          // a size after a zero one
      {{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}, 5, -1, 0, 0},
      {{0xFFFFFFFF, 0, 0, 0, 0}, 1, -1, 0, 0},  // -1 as a size
  };
  for (const Case& c : cases) {
    Value v = empty_value();
    std::int32_t r = ::CreateMyArray(state, &v, c.sizes[0], c.sizes[1], c.sizes[2],
                                     c.sizes[3], c.sizes[4], 7, c.count);
    EXPECT_EQ(r, c.expected) << c.sizes[0] << " x " << c.sizes[1];
    if (r < 0) {
      EXPECT_EQ(v.kind, 0u);
      continue;
    }
    ASSERT_EQ(v.kind, kind::kArray);
    {
      ArrayView a(v.text);
      ASSERT_NE(a.header(), nullptr);
      EXPECT_EQ(a.header()->dimensions, c.dimensions);
      EXPECT_EQ(a.header()->element_count, c.elements);
      EXPECT_EQ(a.header()->tag, 7);
    }
    platform::mem_free(v.text);  // all elements are uninitialised: nothing else to release
  }
}

}  // namespace
}  // namespace tav::test

namespace tav::test {
namespace {

// Counts this process's open descriptors by listing /proc/self/fd, so it needs Linux; the
// iterator's own descriptor is counted alike in every call.
int open_descriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// The script opens one file for writing and for reading and closes neither. After the run the
// descriptor count is back where it was, and the file holds kept followed by CR LF.
TEST_F(HostEntriesTest, FilesLeftOpenAreClosedWhenTheRunEnds) {
  const fs::path dir = fs::path(::testing::TempDir()) / "tav-open-files";
  fs::create_directories(dir);
  const std::string out = (dir / "left.txt").string();
  const int before = open_descriptors();
  const std::string script = "w = FileOpen(\"" + out + "\", \"WRITE\")\n" +
                             "FileWrite(w, \"kept\")\n" +
                             "r = FileOpen(\"" + out + "\", \"READ\")\n" +
                             "seen = IntControl(94, w, 0, 0, 0) == w\n";
  ASSERT_EQ(run(script), 1);
  EXPECT_EQ(final_error(), 0);
  EXPECT_EQ(var_text("seen"), "1");
  EXPECT_EQ(open_descriptors(), before);
  std::ifstream in(out, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "kept\r\n");
  // The numbers the run held name no file any more, for an extender or for the next run.
  const std::int32_t w = std::stoi(var_text("w"));
  EXPECT_EQ(DLLServices(state, service::kOpenFile, nullptr, nullptr, w, nullptr), 0);
  run("x = FileRead(w)\n");
  EXPECT_EQ(final_error(), 3082);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tav::test
