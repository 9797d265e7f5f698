// Whole-file copies and moves that fail part way leave the target as it was and leave nothing
// behind; moves across file systems copy completely before the source goes.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/file_copy.h"

namespace tav {
namespace {

// Each byte becomes one UTF-16 unit unchanged, which matches the real UTF-16 text only for ASCII
// paths like the temporary ones built here.
std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream text;
  text << f.rdbuf();
  return text.str();
}

void write_all(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Counts everything in the folder except "." and "..", so the tests can show that no temporary
// file was left behind.
int entries_in(const std::string& folder) {
  int n = 0;
  DIR* d = opendir(folder.c_str());
  while (dirent* e = readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
  closedir(d);
  return n;
}

class FileCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the array holds the new folder's name once the call
    // succeeds.
    char pattern[] = "/tmp/tav-copy-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // Removes the folder together with anything a failed copy might have left in it.
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string at(const char* name) const { return dir_ + "/" + name; }
  std::string dir_;
};

TEST_F(FileCopyTest, AReadThatFailsPartWayLeavesTheTargetWhole) {
  write_all(at("target"), "old contents");
  // Reading the process's own memory file at offset 0 fails after it has been opened.
  EXPECT_FALSE(platform::copy_file(u"/proc/self/mem", wide(at("target"))));
  EXPECT_EQ(read_all(at("target")), "old contents");
  // One entry means only "target" remains, with no partial file beside it.
  EXPECT_EQ(entries_in(dir_), 1);
  // A failed copy to a name that did not exist must not create that file either.
  EXPECT_FALSE(platform::copy_file(u"/proc/self/mem", wide(at("fresh"))));
  EXPECT_EQ(entries_in(dir_), 1);
}

TEST_F(FileCopyTest, CopiesAndMovesReplaceTheirTargets) {
  write_all(at("a"), "new");
  // The target is longer than the source, so the check below also shows the old tail was cut off.
  write_all(at("b"), "older and longer");
  EXPECT_TRUE(platform::copy_file(wide(at("a")), wide(at("b"))));
  EXPECT_EQ(read_all(at("b")), "new");
  write_all(at("c"), "moved");
  EXPECT_TRUE(platform::move_file(wide(at("c")), wide(at("b"))));
  EXPECT_EQ(read_all(at("b")), "moved");
  EXPECT_EQ(access(at("c").c_str(), F_OK), -1);
  EXPECT_FALSE(platform::move_file(wide(at("missing")), wide(at("b"))));
  EXPECT_EQ(read_all(at("b")), "moved");
}

TEST_F(FileCopyTest, KnowsOneFileUnderTwoNames) {
  write_all(at("a"), "x");
  ASSERT_EQ(link(at("a").c_str(), at("hard").c_str()), 0);
  // The "/./" spelling and the hard link are two other names for the same file.
  EXPECT_TRUE(platform::same_file(wide(at("a")), wide(dir_ + "/./a")));
  EXPECT_TRUE(platform::same_file(wide(at("a")), wide(at("hard"))));
  EXPECT_FALSE(platform::same_file(wide(at("a")), wide(at("missing"))));
}

TEST_F(FileCopyTest, RenameNeverReplaces) {
  write_all(at("a"), "a");
  write_all(at("b"), "b");
  // The rename fails because "b" already exists, and "b" keeps its contents.
  EXPECT_FALSE(platform::rename_file(wide(at("a")), wide(at("b"))));
  EXPECT_EQ(read_all(at("b")), "b");
  EXPECT_TRUE(platform::rename_file(wide(at("a")), wide(at("c"))));
}

TEST_F(FileCopyTest, MovesAcrossFileSystemsCopyBeforeDeleting) {
  struct stat shm, tmp;
  // Equal st_dev values mean one file system, which would make the move an ordinary rename.
  if (stat("/dev/shm", &shm) != 0 || stat(dir_.c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  // The process id in the name keeps runs that happen at the same time apart.
  const std::string source = "/dev/shm/tav-move-" + std::to_string(getpid());
  write_all(source, "across");
  EXPECT_TRUE(platform::move_file(wide(source), wide(at("landed"))));
  EXPECT_EQ(read_all(at("landed")), "across");
  EXPECT_EQ(access(source.c_str(), F_OK), -1);
}

}  // namespace
}  // namespace tav
