// The files the tool reads of the user's, the stored keys, a host
// configuration file and zarn.yaml, are read only when they are regular
// files of a sane size: a FIFO, a link to a device or a huge sparse file
// ends the command at once, with the line an unreadable file gives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "tool_run.h"

namespace morva::e2e {
namespace {

namespace fs = std::filesystem;

constexpr char kTime[] = R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )";
constexpr long kMemoryBoundKiB = 200 * 1024;

struct Target {
  const char* name;
  const char* file;  // below the sandbox's root
  std::vector<std::string> args;
  // Keys from the environment: the credential file is not read then.
  bool keysGiven;
  uintmax_t limit;
  int status;
  // The error line after its time stamp; "${REASON}" stands for the
  // reading error's text.
  std::string line;
};

const Target kTargets[] = {
    {"keys",
     "home/.morvactl/.digestauth",
     {"--hosts_config", "../nowhere.json", "list"},
     false,
     64 * 1024,
     1,
     "Please login with access key/secret key first."},
    {"hosts",
     "hosts.json",
     {"--hosts_config", "../hosts.json", "list"},
     false,
     1024 * 1024,
     2,
     "Read hostsConfigFile error: ${REASON}"},
    {"spec",
     "work/app/zarn.yaml",
     {"release", "--config", "app"},
     true,
     16 * 1024 * 1024,
     1,
     "${REASON}"},
};

struct Kind {
  const char* name;
  // Makes the file at path, one of target's.
  void (*make)(const fs::path& path, const Target& target);
  // What reading it says, with the path as the tool names it.
  std::string (*reason)(const std::string& path, const Target& target);
};

std::string sizeText(uintmax_t limit) {
  return limit >= 1024 * 1024 ? std::to_string(limit / (1024 * 1024)) + " MiB"
                              : std::to_string(limit / 1024) + " KiB";
}

const Kind kKinds[] = {
    {"fifo", [](const fs::path& p, const Target&) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
     [](const std::string& p, const Target&) { return "open " + p + ": not a regular file"; }},
    {"link_to_dev_zero",
     [](const fs::path& p, const Target&) { fs::create_symlink("/dev/zero", p); },
     [](const std::string& p, const Target&) { return "open " + p + ": not a regular file"; }},
    {"sparse_3_gb",
     [](const fs::path& p, const Target&) {
       std::ofstream(p).close();
       fs::resize_file(p, uintmax_t{3} << 30);
     },
     [](const std::string& p, const Target& t) {
       return "read " + p + ": file too large, over " + sizeText(t.limit);
     }},
    {"one_byte_too_many",
     [](const fs::path& p, const Target& t) {
       std::ofstream(p).close();
       fs::resize_file(p, t.limit + 1);
     },
     [](const std::string& p, const Target& t) {
       return "read " + p + ": file too large, over " + sizeText(t.limit);
     }},
};

std::string replaced(std::string text, const std::string& key, const std::string& value) {
  size_t at = text.find(key);
  return at == std::string::npos ? text : text.replace(at, key.size(), value);
}

std::string escapeRegex(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

ProcessResult runOn(const Sandbox& box, const std::vector<std::string>& args,
                    bool keysGiven = false) {
  ProcessSpec spec = ToolRun(box, args);
  if (keysGiven)
    spec.env.insert(spec.env.end(), {"MORVACTL_ACCESS_KEY=AK", "MORVACTL_SECRET_KEY=SK"});
  spec.stdinText = "";
  spec.timeoutSeconds = 10;
  spec.memoryLimitKiB = kMemoryBoundKiB;
  return RunProcess(spec);
}

TEST(InputFiles, OnlyRegularFilesOfASaneSizeAreRead) {
  for (const Target& target : kTargets) {
    for (const Kind& kind : kKinds) {
      SCOPED_TRACE(std::string(target.name) + ", " + kind.name);
      Sandbox box;
      std::ofstream(box.root / "nowhere.json") << R"({"zarn-controller": "http://127.0.0.1:1"})";
      fs::path file = box.root / target.file;
      fs::create_directories(file.parent_path());
      kind.make(file, target);
      ProcessResult r = runOn(box, target.args, target.keysGiven);
      ASSERT_EQ(r.failure, "") << r.err;
      EXPECT_EQ(r.status, target.status);
      EXPECT_LT(r.peakKiB, kMemoryBoundKiB);
      // The tool names the file as it was given, from the working folder.
      std::string given = target.args[1] == "--config" ? "zarn.yaml" : target.args[1];
      std::string line = replaced(target.line, "${REASON}", kind.reason(given, target));
      EXPECT_TRUE(std::regex_match(r.err, std::regex(kTime + escapeRegex(line) + "\n"))) << r.err;
      if (std::string(target.name) != "keys") continue;
      // Nor does a TAB wait: it offers nothing.
      ProcessResult tab = runOn(box, {"--hosts_config", "../nowhere.json", "__complete", "vexas"});
      ASSERT_EQ(tab.failure, "");
      EXPECT_EQ(tab.status, 0);
      EXPECT_EQ(tab.out + tab.err, "");
    }
  }
}

// Up to the limit a file is read whole: past a host configuration file of
// exactly 1 MiB, the command goes on to find nobody logged in.
TEST(InputFiles, AFileOfTheLimitIsRead) {
  Sandbox box;
  std::string json = R"({"zarn-controller": "http://127.0.0.1:1"})";
  std::ofstream(box.root / "hosts.json") << json << std::string(1024 * 1024 - json.size(), ' ');
  ProcessResult r = runOn(box, {"--hosts_config", "../hosts.json", "list"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(std::regex_match(
      r.err, std::regex(kTime + escapeRegex("Please login with access key/secret key first.\n"))))
      << r.err;
}

}  // namespace
}  // namespace morva::e2e
