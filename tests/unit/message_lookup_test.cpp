// The message table and the message lookup: compiled texts, language files found beside the
// program or on the search path, the once-made language decision and the '~' / '|' translation.
#include "engine/errors/message_lookup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "engine/errors/messages.h"
#include "platform/settings.h"
#include "platform/system.h"

namespace tav::test {
namespace {

namespace fs = std::filesystem;

struct TableEntry {
  int number;
  const char* text;
};

// Each MSG(n, t) line of resources/messages.inc becomes one {n, t} entry, so the tests can compare
// message_text against every listed entry.
constexpr TableEntry kTable[] = {
#define MSG(n, t) {n, t},
#include "resources/messages.inc"
#undef MSG
};

// Strictly ascending numbers also rule out duplicates, and at least two entries are needed for any
// pair to be compared.
TEST(MessageTable, NumbersStrictlyAscend) {
  ASSERT_GT(std::size(kTable), 1u);
  for (std::size_t i = 1; i < std::size(kTable); ++i)
    EXPECT_LT(kTable[i - 1].number, kTable[i].number) << "after entry " << kTable[i - 1].number;
}

// Past each listed number, the first number of every gap must give empty text, as must 0 and -1.
TEST(MessageTable, EveryEntryIsFoundAndGapsAreEmpty) {
  for (const auto& e : kTable) EXPECT_EQ(message_text(e.number), e.text) << e.number;
  // Numbers between entries have no text.
  for (std::size_t i = 1; i < std::size(kTable); ++i) {
    if (kTable[i].number - kTable[i - 1].number > 1) {
      EXPECT_TRUE(message_text(kTable[i - 1].number + 1).empty()) << kTable[i - 1].number + 1;
    }
  }
  EXPECT_TRUE(message_text(0).empty());
  EXPECT_TRUE(message_text(-1).empty());
}

TEST(MessageTable, KnownTextsStandExactly) {
  EXPECT_EQ(message_text(3096), "Memory allocation failure.  Out of memory for strings");
  EXPECT_EQ(message_text(211),
            "Encrypted/Encoded verification failed.  \n\nIf you are CALL'ing a QLT from a "
            "compiled \nprogram, you must encode the QLT using \nthe compiler's Encode option.");
  EXPECT_EQ(message_text(845), "INTERNAL DYNALLOC ERROR");
  EXPECT_EQ(message_text(846), "Tag Overwrite 1");
  EXPECT_EQ(message_text(847), "Tag Overwrite 2");
  EXPECT_EQ(message_text(3057), "Variable could not be converted to a valid number");
  EXPECT_EQ(message_text(3053), "Character string too long (>2048 chars?\?)");
  EXPECT_EQ(message_text(9999), "User requested Cancel");
}

// Restores an environment variable when the test ends.
class EnvGuard {
 public:
  // The value at construction is kept, and the optional tells an unset variable apart from an
  // empty one, so the destructor either restores it or unsets it.
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~EnvGuard() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  void set(const std::string& value) { ::setenv(name_, value.c_str(), 1); }
  void unset() { ::unsetenv(name_); }
  // old() lets a caller build on the value from before, as SetUp does for PATH.
  const std::optional<std::string>& old() const { return old_; }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Each test works under a per-process root holding a settings folder and a search-path folder.
// TAV_SETTINGS_DIR points at the first, PATH is prefixed with the second and TAV_LANGUAGE is
// unset. The code is t plus the process id, so the QLNDLANG file name is unique to this process.
class LanguageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string unique = std::to_string(::getpid());
    root = fs::path(::testing::TempDir()) / ("message_lookup_" + unique);
    fs::remove_all(root);
    fs::create_directories(root / "settings");
    fs::create_directories(root / "path");
    settings_env.set((root / "settings").string());
    language_env.unset();
    // The colon and the old PATH are appended only when PATH was set before.
    path_env.set((root / "path").string() + (path_env.old() ? ":" + *path_env.old() : ""));
    code = "t" + unique;
    // The language decision is made once, so it is reset here and in TearDown to let each test
    // decide anew.
    reset_language_choice();
  }

  void TearDown() override {
    // Only a test that wrote a file beside the program leaves a path here to remove.
    if (!beside_program.empty()) fs::remove(beside_program);
    fs::remove_all(root);
    reset_language_choice();
  }

  static void write_file(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << file;
  }

  std::string file_name() const { return "QLNDLANG." + code; }

  void choose_language(const std::string& language) {
    ASSERT_TRUE(platform::write_setting_text("MAIN", "Language", language));
  }

  // A language file on the search path.
  void write_path_file(const std::string& text) { write_file(root / "path" / file_name(), text); }

  // A language file in the program's own folder, removed again in TearDown.
  void write_program_folder_file(const std::string& text) {
    std::string dir = platform::module_directory();
    ASSERT_FALSE(dir.empty());
    beside_program = platform::join_path(dir, file_name());
    write_file(beside_program, text);
  }

  std::string lookup(int id) { return load_message(*st, id); }

  EnvGuard settings_env{"TAV_SETTINGS_DIR"};
  EnvGuard language_env{"TAV_LANGUAGE"};
  EnvGuard path_env{"PATH"};
  fs::path root;
  std::string code;
  std::string beside_program;
  std::unique_ptr<InterpreterState> st = std::make_unique<InterpreterState>();
};

// With no file in any searched folder, the choice keeps the code with an empty file path and the
// table text answers.
TEST_F(LanguageFileTest, WithoutALanguageFileTheCompiledTableAnswers) {
  choose_language(code);
  EXPECT_EQ(lookup(3057), message_text(3057));
  EXPECT_EQ(language_choice().code, code);
  EXPECT_TRUE(language_choice().language_file.empty());
}

TEST_F(LanguageFileTest, LanguageFileOnSearchPathReplacesAText) {
  choose_language(code);
  // Keys in the MAIN section are X followed by the message number, and CR LF line ends are read as
  // well.
  write_path_file("[MAIN]\r\nX3057=Kein gueltiger Wert\r\n");
  EXPECT_EQ(lookup(3057), "Kein gueltiger Wert");
  EXPECT_EQ(fs::path(language_choice().language_file), root / "path" / file_name());
  // Keys the file lacks still come from the table.
  EXPECT_EQ(lookup(3096), message_text(3096));
}

TEST_F(LanguageFileTest, TildeAndBarBecomeLineBreakAndTab) {
  choose_language(code);
  write_path_file("[MAIN]\nX3057=first~second|tabbed~\n");
  EXPECT_EQ(lookup(3057), "first\nsecond\ttabbed\n");
}

TEST_F(LanguageFileTest, XxxValueFallsBackToTheTable) {
  choose_language(code);
  write_path_file("[MAIN]\nX3057=XXX\nX3096=replaced\n");
  EXPECT_EQ(lookup(3057), message_text(3057));
  EXPECT_EQ(lookup(3096), "replaced");
}

// Numbers below 100 come from the table even when the file has them, while 100 itself is read from
// the file.
TEST_F(LanguageFileTest, IdsBelowOneHundredNeverComeFromTheLanguageFile) {
  choose_language(code);
  write_path_file("[MAIN]\nX99=from the file\nX100=from the file too\n");
  EXPECT_EQ(lookup(99), std::string(message_text(99)));
  EXPECT_EQ(lookup(100), "from the file too");
}

TEST_F(LanguageFileTest, OtherSectionsAreIgnored) {
  choose_language(code);
  write_path_file("[OTHER]\nX3057=wrong section\n[MAIN]\nX3096=right section\n");
  EXPECT_EQ(lookup(3057), message_text(3057));
  EXPECT_EQ(lookup(3096), "right section");
}

TEST_F(LanguageFileTest, DefaultLanguageIsTheSystemLanguage) {
  // No "Language" setting: the system language picks the file.
  language_env.set(code);
  write_path_file("[MAIN]\nX3057=system language\n");
  EXPECT_EQ(lookup(3057), "system language");
  EXPECT_EQ(language_choice().code, code);
}

TEST_F(LanguageFileTest, ProgramFolderComesBeforeTheSearchPath) {
  choose_language(code);
  write_path_file("[MAIN]\nX3057=from the search path\n");
  write_program_folder_file("[MAIN]\nX3057=from the program folder\n");
  EXPECT_EQ(lookup(3057), "from the program folder");
}

// After the first lookup, a new setting and a new file change nothing. lookup(0) gives empty text
// and drops the decision, so the next lookup reads the second language's file.
TEST_F(LanguageFileTest, DecisionIsMadeOnceUntilIdZero) {
  choose_language(code);
  write_path_file("[MAIN]\nX3057=first language\n");
  EXPECT_EQ(lookup(3057), "first language");

  std::string first_code = code;
  code += "b";
  write_path_file("[MAIN]\nX3057=second language\n");
  choose_language(code);
  EXPECT_EQ(lookup(3057), "first language");
  EXPECT_EQ(language_choice().code, first_code);

  EXPECT_EQ(lookup(0), "");
  EXPECT_EQ(lookup(3057), "second language");
  EXPECT_EQ(language_choice().code, code);
}

// LoadMyString answers the number of bytes copied, at most size minus one, and ends them with a
// NUL. Size 7 copies 6 bytes and leaves buffer[7] untouched, size 0 writes nothing and size 1
// writes only the NUL.
TEST_F(LanguageFileTest, LoadMyStringCopiesAtMostSizeMinusOneBytes) {
  choose_language(code);
  std::string full(message_text(3096));
  char buffer[256];
  std::memset(buffer, 'z', sizeof buffer);
  EXPECT_EQ(LoadMyString(*st, 3096, buffer, sizeof buffer), static_cast<int>(full.size()));
  EXPECT_EQ(std::string(buffer), full);

  std::memset(buffer, 'z', sizeof buffer);
  EXPECT_EQ(LoadMyString(*st, 3096, buffer, 7), 6);
  EXPECT_EQ(std::string(buffer), full.substr(0, 6));
  EXPECT_EQ(buffer[7], 'z');

  std::memset(buffer, 'z', sizeof buffer);
  EXPECT_EQ(LoadMyString(*st, 3096, buffer, 0), 0);
  EXPECT_EQ(buffer[0], 'z');
  EXPECT_EQ(LoadMyString(*st, 3096, buffer, 1), 0);
  EXPECT_EQ(buffer[0], '\0');
}

TEST_F(LanguageFileTest, LoadMyStringTranslatesLanguageText) {
  choose_language(code);
  write_path_file("[MAIN]\nX3057=a~b|c\n");
  char buffer[16];
  // The answer 5 counts the translated bytes, each ~ and | becoming one character.
  EXPECT_EQ(LoadMyString(*st, 3057, buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "a\nb\tc");
}

// module_directory ends with a slash and holds this test binary, tav_unit_tests.
TEST(ModuleDirectory, HoldsTheRunningProgram) {
  std::string dir = platform::module_directory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_TRUE(platform::file_exists(platform::join_path(dir, "tav_unit_tests")));
}

// Double or single quotes around a value are dropped with the spaces inside kept, and an unquoted
// value is trimmed. Section and key match whatever their case, and a missing key or file gives the
// default.
TEST(IniText, QuotesAroundAValueAreDropped) {
  fs::path file = fs::path(::testing::TempDir()) / ("ini_text_" + std::to_string(::getpid()));
  {
    std::ofstream out(file);
    out << "[MAIN]\nA=\"  padded  \"\nB = plain value \nC='x'\n";
  }
  EXPECT_EQ(platform::read_ini_text(file.string(), "MAIN", "A", "none"), "  padded  ");
  EXPECT_EQ(platform::read_ini_text(file.string(), "main", "b", "none"), "plain value");
  EXPECT_EQ(platform::read_ini_text(file.string(), "MAIN", "C", "none"), "x");
  EXPECT_EQ(platform::read_ini_text(file.string(), "MAIN", "D", "none"), "none");
  EXPECT_EQ(platform::read_ini_text((file.string() + ".missing"), "MAIN", "A", "none"), "none");
  fs::remove(file);
}

}  // namespace
}  // namespace tav::test
