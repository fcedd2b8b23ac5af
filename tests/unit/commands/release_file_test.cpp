// release --mkconfig and --config against the fake controller: the file is
// the one in the folder typed, taken from where the command started, and
// the process's own working folder is never left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "releasefile/release_spec.h"
#include "unit/commands/command_fixture.h"

namespace morva::commands {
namespace {

namespace fs = std::filesystem;

class ReleaseFileTest : public testing::CommandTest {
 protected:
  void SetUp() override {
    started_ = fs::path(::testing::TempDir()) /
               ("release-file-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(started_);
    fs::create_directories(started_ / "app");
    fs::create_directories(started_ / "empty");
    cwd_ = fs::current_path();
  }
  void TearDown() override {
    // Whatever a command did, the process is where it was.
    EXPECT_EQ(fs::current_path(), cwd_);
    fs::remove_all(started_);
  }
  // Runs words as typed in the folder the test made, which is not the
  // process's working folder.
  Error RunThere(const std::vector<std::string>& words) {
    fake = testing::FakeFactory();
    fake.invocation.workDir = started_.string();
    return Run(words);
  }
  std::string path(const std::string& name) const { return (started_ / name).string(); }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path(name)) << text;
  }
  std::string read(const std::string& name) const {
    std::stringstream text;
    text << std::ifstream(path(name)).rdbuf();
    return text.str();
  }

  fs::path started_;
  fs::path cwd_;
};

TEST_F(ReleaseFileTest, MkconfigWritesTheDefaultFileIntoTheFolderTyped) {
  for (const char* folder : {"app", "."}) {
    SCOPED_TRACE(folder);
    std::string file = std::string(folder) == "." ? path("zarn.yaml") : path("app/zarn.yaml");
    ASSERT_FALSE(RunThere({"release", "--mkconfig", folder}));
    EXPECT_EQ(out, "write default spec to " + file + "\n\n-----content-----" +
                       std::string(releasefile::defaultSpec) + "----------\n");
    EXPECT_EQ(read(file.substr(started_.string().size() + 1)), releasefile::defaultSpec);
    EXPECT_TRUE(calls().empty());
  }
}

TEST_F(ReleaseFileTest, ConfigBuildsTheReleaseTheFileDescribes) {
  write("app/zarn.yaml", "vexaname: demo\nverstr: v2\nimage: app:2.0\nflavor: C1M1\n");
  ASSERT_FALSE(RunThere({"release", "--config", "app"}));
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].rfind(R"(CreateRelease demo {"verstr":"v2","image":"app:2.0",)", 0), 0u)
      << calls()[0];
  EXPECT_EQ(out.rfind("Use the config file of " + path("app/zarn.yaml") + "\nBuild success\n", 0),
            0u)
      << out;
  EXPECT_NE(out.find("You can also see the release via run `morvactl release demo -d`\n"),
            std::string::npos)
      << out;
}

TEST_F(ReleaseFileTest, AFolderThatCannotBeEnteredIsNamedAsTyped) {
  write("app/zarn.yaml", "vexaname: demo\n");
  struct Case {
    std::vector<std::string> words;
    std::string err;
  } cases[] = {
      {{"release", "--mkconfig", "missing"}, "chdir missing: no such file or directory"},
      {{"release", "--config", "missing"}, "chdir missing: no such file or directory"},
      {{"release", "--config", "app/zarn.yaml"}, "chdir app/zarn.yaml: not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[1] + " " + c.words[2]);
    EXPECT_EQ(RunThere(c.words).Text(), c.err);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(calls().empty());
  }
}

TEST_F(ReleaseFileTest, AFolderWithoutTheFileIsAUsageErrorAndSendsNothing) {
  ASSERT_FALSE(RunThere({"release", "--config", "empty"}));
  EXPECT_EQ(firstLine(), "Use the config file of " + path("empty/zarn.yaml"));
  EXPECT_NE(out.find("\nMissing zarn.yaml, run `morvactl release --mkconfig <path>` to generate "
                     "one.\n\nList releases or create one release.\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(calls().empty());
}

}  // namespace
}  // namespace morva::commands
