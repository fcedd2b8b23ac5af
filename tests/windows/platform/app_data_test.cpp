// Where the credential file lives on Windows, and the hidden attribute.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "credentials/store.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/wide_string_windows.h"

namespace morva {
namespace {

class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    had_ = platform::LookupEnv(name_, &old_);
    EXPECT_FALSE(platform::Setenv(name_, value));
  }
  ~ScopedEnv() { EXPECT_FALSE(had_ ? platform::Setenv(name_, old_) : platform::Unsetenv(name_)); }

 private:
  std::string name_, old_;
  bool had_ = false;
};

std::string tempFolder(const char* tag) {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  std::string dir = platform::Narrow(base) + "morva-" + tag + "-" +
                    std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64());
  EXPECT_FALSE(platform::MkdirAll(dir, 0700));
  return dir;
}

DWORD attributes(const std::string& path) {
  return GetFileAttributesW(platform::Widen(path).c_str());
}

bool hidden(const std::string& path) {
  DWORD a = attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_HIDDEN);
}

TEST(AppDataDir, FollowsTheApplicationDataVariablesThenHome) {
  std::string root = tempFolder("appdata");
  struct Case {
    std::string local, roaming, home, homeDrive, homePath;
    std::string want;
    bool hidden;
  } cases[] = {
      {root + "\\Local", root + "\\Roaming", "", "", "", root + "\\Local/morvactl/conf", false},
      {"", root + "\\Roaming", root + "\\H", "", "", root + "\\Roaming/morvactl/conf", false},
      {"", "", root + "\\H", "", "", root + "\\H/.morvactl", true},
      // Without HOME, the profile's drive and path are joined as they are.
      {"", "", "", root.substr(0, 2), root.substr(2) + "\\P", root + "\\P/.morvactl", true},
  };
  for (const Case& c : cases) {
    ScopedEnv local("LOCALAPPDATA", c.local), roaming("APPDATA", c.roaming), home("HOME", c.home),
        drive("HOMEDRIVE", c.homeDrive), path("HOMEPATH", c.homePath);
    Result<std::string> dir = credentials::GetAppDataDir("morvactl");
    ASSERT_FALSE(dir.err) << dir.err.Text();
    EXPECT_EQ(*dir, c.want);
    DWORD a = attributes(*dir);
    ASSERT_NE(a, INVALID_FILE_ATTRIBUTES) << *dir << " was not created";
    EXPECT_TRUE(a & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(hidden(*dir), c.hidden) << *dir;
  }
}

TEST(AppDataDir, TheCredentialFileLiesInTheLocalFolder) {
  std::string root = tempFolder("store");
  ScopedEnv local("LOCALAPPDATA", root), roaming("APPDATA", "");
  ASSERT_FALSE(credentials::SaveDigestAuth("AK", "SK", "morvactl"));
  std::string file = root + "\\morvactl\\conf\\.digestauth";
  Result<std::string> data = platform::ReadFile(file);
  ASSERT_FALSE(data.err) << data.err.Text();
  EXPECT_EQ(data->size() % 16, 0u);
  EXPECT_FALSE(hidden(root + "\\morvactl\\conf"));
  Result<credentials::DigestAuth> back = credentials::LoadDigestAuth("morvactl");
  ASSERT_FALSE(back.err) << back.err.Text();
}

TEST(SetHiddenFile, AddsTheAttributeAndKeepsTheOthers) {
  std::string dir = tempFolder("hidden");
  std::string file = dir + "\\plain.txt";
  ASSERT_FALSE(platform::WriteFile(file, "x", 0600));
  ASSERT_TRUE(SetFileAttributesW(platform::Widen(file).c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_FALSE(platform::SetHiddenFile(file));
  DWORD a = attributes(file);
  EXPECT_TRUE(a & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(a & FILE_ATTRIBUTE_READONLY);
  // Already hidden: nothing to do, no error.
  EXPECT_FALSE(platform::SetHiddenFile(file));
  SetFileAttributesW(platform::Widen(file).c_str(), FILE_ATTRIBUTE_NORMAL);

  Error missing = platform::SetHiddenFile(dir + "\\missing");
  ASSERT_TRUE(missing);
  EXPECT_TRUE(platform::IsNotExist(missing)) << missing.Text();
}

}  // namespace
}  // namespace morva
