// Whole files replaced by a file written beside them: a write that fails part way leaves the old
// file whole, and a finished one keeps the old file's permissions and links.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "language_test_support.h"
#include "platform/file_io.h"

namespace tav::test {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

std::u16string wide_path(const fs::path& p) {
  return p.u16string();
}

class FileReplacementTest : public LanguageFixture {
 protected:
  void SetUp() override {
    LanguageFixture::SetUp();
    char pattern[] = "/tmp/tav-replace-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    target = dir / "target.txt";
    write_file(target, kOld);
  }
  void TearDown() override {
    fs::remove_all(dir);
    LanguageFixture::TearDown();
  }

  // Everything in the folder besides the target: a replacement must leave nothing behind.
  int strays() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path() != target) ++n;
    return n;
  }

  // Runs `line` while the process may write files of at most `limit` bytes: a write past it
  // fails as on a full disk.
  std::string run_limited(const std::string& line, rlim_t limit) {
    struct rlimit old;
    ::getrlimit(RLIMIT_FSIZE, &old);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = {limit, old.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::string outcome = eval(line);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    return outcome;
  }

  static constexpr const char* kOld = "the old contents\r\n";
  fs::path dir, target;
};

TEST_F(FileReplacementTest, InterruptedWholeFileWritesLeaveTheOldFileWhole) {
  const std::string t = target.string();
  const char* lines[] = {
      "FilePut(\"{}\", StrFix(\"\", \"x\", 300000))",
      "FilePutW(\"{}\", StrFix(\"\", \"x\", 300000))",
      "ArrayFilePut(\"{}\", ArrayFromStr(StrFix(\"\", \"y\", 300000)))",
  };
  for (std::string line : lines) {
    for (std::size_t at; (at = line.find("{}")) != std::string::npos;) line.replace(at, 2, t);
    SCOPED_TRACE(line);
    write_file(target, kOld);
    EXPECT_EQ(run_limited(line, 65536), "error 1802");
    const std::string now = contents(target);
    EXPECT_TRUE(now == kOld) << "the target now holds " << now.size() << " bytes";
    EXPECT_EQ(strays(), 0);
  }
  // Within the limit the same write goes through.
  EXPECT_EQ(run_limited("FilePut(\"" + t + "\", \"new\")", 65536), "INT:3");
  EXPECT_EQ(contents(target), "new");
  EXPECT_EQ(strays(), 0);
}

TEST_F(FileReplacementTest, AnUnfinishedReplacementChangesNothing) {
  {
    platform::FileReplacement out;
    ASSERT_TRUE(out.begin(wide_path(target), 0));
    ASSERT_TRUE(out.write("partial", 7));
    EXPECT_EQ(strays(), 1);  // the new contents wait beside the target
  }
  EXPECT_EQ(contents(target), kOld);
  EXPECT_EQ(strays(), 0);
}

TEST_F(FileReplacementTest, TheReplacedFileKeepsItsPermissionsAndItsLinks) {
  ::chmod(target.c_str(), 0640);
  fs::path link = dir / "link.txt";
  fs::create_symlink(target, link);
  platform::FileReplacement out;
  ASSERT_TRUE(out.begin(wide_path(link), 0));
  ASSERT_TRUE(out.write("fresh", 5));
  ASSERT_TRUE(out.commit());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(contents(target), "fresh");
  struct stat info;
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(FileReplacementTest, AFileThatMayNotBeWrittenIsNotReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write any file";
  ::chmod(target.c_str(), 0444);
  EXPECT_EQ(eval("FilePut(\"" + target.string() + "\", \"new\")"), "error 1800");
  EXPECT_EQ(contents(target), kOld);
  EXPECT_EQ(strays(), 0);
}

}  // namespace
}  // namespace tav::test
