#include "platform/fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace morva::platform {
namespace {

namespace fs = std::filesystem;

class WriteFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) /
            ("fs-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    oldMask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(oldMask_);
    fs::remove_all(root_);
  }
  std::string Path(const std::string& name) const { return (root_ / name).string(); }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static struct stat Stat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
  }

  fs::path root_;
  mode_t oldMask_ = 0;
};

TEST_F(WriteFileTest, WritesIntoTheExistingFileNotANewOne) {
  const std::string file = Path("zarn.yaml"), other = Path("other-name");
  std::ofstream(file) << std::string(5000, 'x');
  fs::permissions(file, fs::perms(0640));
  fs::create_hard_link(file, other);
  const ino_t inode = Stat(file).st_ino;

  ASSERT_FALSE(WriteFile(file, "short\n", 0600));
  EXPECT_EQ(Slurp(file), "short\n");  // cut to the new length
  EXPECT_EQ(Stat(file).st_ino, inode);
  EXPECT_EQ(Slurp(other), "short\n");
  EXPECT_EQ(Stat(file).st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 2);
}

TEST_F(WriteFileTest, WritesThroughSymbolicLinks) {
  fs::create_directories(root_ / "real");
  std::ofstream(Path("real/zarn.yaml")) << "old text\n";
  fs::create_symlink("real/zarn.yaml", root_ / "zarn.yaml");
  fs::create_symlink("real/new.yaml", root_ / "dangling.yaml");

  ASSERT_FALSE(WriteFile(Path("zarn.yaml"), "new\n", 0600));
  ASSERT_FALSE(WriteFile(Path("dangling.yaml"), "made\n", 0600));
  EXPECT_TRUE(fs::is_symlink(root_ / "zarn.yaml"));
  EXPECT_EQ(Slurp(Path("real/zarn.yaml")), "new\n");
  EXPECT_TRUE(fs::is_symlink(root_ / "dangling.yaml"));
  EXPECT_EQ(Slurp(Path("real/new.yaml")), "made\n");
  EXPECT_EQ(Stat(Path("real/new.yaml")).st_mode & 0777, 0600u);
}

TEST_F(WriteFileTest, NewFileGetsTheModeAndAMissingFolderIsNotFound) {
  ASSERT_FALSE(WriteFile(Path("new"), "", 0600));
  EXPECT_EQ(Stat(Path("new")).st_mode & 0777, 0600u);
  EXPECT_EQ(Slurp(Path("new")), "");

  Error err = WriteFile(Path("missing/zarn.yaml"), "x", 0600);
  EXPECT_TRUE(IsNotExist(err));
  EXPECT_EQ(err.Text(), "open " + Path("missing/zarn.yaml") + ": no such file or directory");
}

// A file that says it holds nothing, as those of /proc do, is still read
// only up to the limit.
TEST(ReadRegularFileTest, TheLimitHoldsWhateverTheFileSaysOfItsSize) {
  Result<std::string> status = ReadRegularFile("/proc/self/status", 64 * 1024);
  ASSERT_FALSE(status.err) << status.err.Text();
  EXPECT_NE(status->find("Name:"), std::string::npos);
  EXPECT_EQ(ReadRegularFile("/proc/self/status", 16).err.Text(),
            "read /proc/self/status: file too large, over 16 bytes");
  EXPECT_EQ(ReadRegularFile("/proc/self", 16).err.Text(), "read /proc/self: is a directory");
  EXPECT_TRUE(IsNotExist(ReadRegularFile("/proc/self/none", 16).err));
}

}  // namespace
}  // namespace morva::platform
