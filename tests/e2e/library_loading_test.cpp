// The shared libraries are found through the loader's search path, so a
// folder early on LD_LIBRARY_PATH holding an empty file of a library's
// name makes that library fail to load, as on a system that lacks it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "support/local_controller.h"
#include "tool_run.h"

namespace morva::e2e {
namespace {

namespace fs = std::filesystem;
using testing::kAlice;
using testing::LocalController;

constexpr char kTime[] = R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )";

struct Library {
  const char* file;
  const char* package;
};
const Library kCurl{"libcurl.so.4", "libcurl4"};
const Library kCrypto{"libcrypto.so.3", "libssl3"};

class LibraryLoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto port = zarn_.Start();
    ASSERT_FALSE(port.err) << port.err.Text();
  }
  // A folder in which the given libraries are empty files.
  std::string stubs(std::initializer_list<Library> missing) {
    fs::path dir = box_.root / ("stubs-" + std::to_string(++folders_));
    fs::create_directories(dir);
    for (const Library& lib : missing) std::ofstream(dir / lib.file);
    return dir.string();
  }
  ProcessResult run(std::vector<std::string> args, const std::string& libraryPath = "") {
    args.insert(args.begin(), {"--hosts_config", zarn_.HostsConfigFile()});
    ProcessSpec spec = ToolRun(box_, args);
    if (!libraryPath.empty()) spec.env.push_back("LD_LIBRARY_PATH=" + libraryPath);
    return RunProcess(spec);
  }
  bool stored() const { return fs::exists(box_.home / ".morvactl" / ".digestauth"); }

  LocalController zarn_;
  Sandbox box_;
  int folders_ = 0;
};

// Reported as itself, before any key is read or saved: login neither
// stores the keys nor says it succeeded, a logged-in user is not asked to
// log in, and nothing reaches the controller.
TEST_F(LibraryLoadingTest, AMissingLibraryIsNamedWithItsPackage) {
  const std::vector<std::string> login = {"login", "-u", kAlice.accessKey, "-p", kAlice.secretKey};
  for (const Library& lib : {kCurl, kCrypto}) {
    SCOPED_TRACE(lib.file);
    std::string dir = stubs({lib});
    std::string line = kTime + std::string("cannot load ") + lib.file + " \\(install the package " +
                       lib.package + "\\): " + dir + "/" + lib.file + ": file too short\n";
    auto expectLine = [&](const ProcessResult& r) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(std::regex_match(r.err, std::regex(line))) << r.err;
    };
    run({"logout"});
    expectLine(run(login, dir));
    EXPECT_FALSE(stored());
    EXPECT_EQ(zarn_.TakeReceived(), "");

    ASSERT_EQ(run(login).out, "login success\n");
    zarn_.TakeReceived();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list"}, {"release", "demo"}}) {
      SCOPED_TRACE(args[0]);
      expectLine(run(args, dir));
    }
    EXPECT_EQ(zarn_.TakeReceived(), "");
  }
}

// Commands that send nothing load neither library, so they work without.
TEST_F(LibraryLoadingTest, CommandsThatSendNothingNeedNeither) {
  ASSERT_EQ(run({"login", kAlice.accessKey, kAlice.secretKey}).out, "login success\n");
  std::string dir = stubs({kCurl, kCrypto});
  for (const char* command : {"--help", "--version", "attach", "register", "logout"}) {
    SCOPED_TRACE(command);
    ProcessResult r = run({command}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_FALSE(stored());
}

}  // namespace
}  // namespace morva::e2e
