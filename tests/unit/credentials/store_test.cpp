#include "credentials/store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "credentials/encrypt.h"
#include "credentials/key_text.h"
#include "json/writer.h"
#include "platform/fs.h"

namespace morva::credentials {
namespace {

namespace fs = std::filesystem;

const char* const kVars[] = {"LOCALAPPDATA", "APPDATA", "HOME", "HOMEDRIVE", "HOMEPATH"};

// Each case gets a fresh folder and an environment holding only the
// variables it sets; the old values come back afterwards.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kVars) {
      const char* old = std::getenv(v);
      saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
      ::unsetenv(v);
    }
    root_ =
        fs::path(::testing::TempDir()) /
        ("store-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    fs::remove_all(root_);
  }
  void Set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
  std::string Root() const { return root_.string(); }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static unsigned Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  fs::path root_;
};

TEST_F(StoreTest, FolderFollowsTheEnvironmentRules) {
  struct Case {
    std::vector<std::pair<const char*, std::string>> vars;
    std::string dir;  // below the test's root
  } cases[] = {
      {{{"LOCALAPPDATA", "/local"}, {"APPDATA", "/roaming"}, {"HOME", "/home"}},
       "/local/morvactl/conf"},
      {{{"LOCALAPPDATA", ""}, {"APPDATA", "/roaming"}, {"HOME", "/home"}},
       "/roaming/morvactl/conf"},
      {{{"HOME", "/home"}, {"HOMEDRIVE", "/drive"}}, "/home/.morvactl"},
      {{{"HOMEDRIVE", "/drive"}, {"HOMEPATH", "/users/u"}}, "/drive/users/u/.morvactl"},
  };
  for (const auto& c : cases) {
    for (const char* v : kVars) ::unsetenv(v);
    for (const auto& [name, value] : c.vars) {
      // HOMEPATH continues HOMEDRIVE; every other variable names a folder.
      bool whole = std::string_view(name) != "HOMEPATH" && !value.empty();
      Set(name, whole ? Root() + value : value);
    }
    ASSERT_FALSE(SaveDigestAuth("AK", "SK", "morvactl"));
    std::string file = Root() + c.dir + "/.digestauth";
    EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(Mode(file), 0600u);
    EXPECT_EQ(Mode(Root() + c.dir), 0700u);
    auto dir = GetAppDataDir("morvactl");
    EXPECT_EQ(*dir, Root() + c.dir);
  }
  // The name keeps its case under an application-data folder only.
  for (const char* v : kVars) ::unsetenv(v);
  Set("HOME", Root());
  EXPECT_EQ(*GetAppDataDir("MorvaCtl"), Root() + "/.morvactl");
  Set("APPDATA", Root());
  EXPECT_EQ(*GetAppDataDir("MorvaCtl"), Root() + "/MorvaCtl/conf");
}

TEST_F(StoreTest, SavedKeysLoadBackAndTwoSavesGiveTheSameBytes) {
  Set("HOME", Root());
  std::string file = Root() + "/.morvactl/.digestauth";
  ASSERT_FALSE(SaveDigestAuth("AK<&>", "SK", "morvactl"));
  std::string first = Slurp(file);
  ASSERT_FALSE(SaveDigestAuth("AK<&>", "SK", "morvactl"));
  EXPECT_EQ(Slurp(file), first);
  EXPECT_EQ(*decrypt(first), R"({"access_key":"AK\u003c\u0026\u003e","secret_key":"SK"})");
  auto keys = LoadDigestAuth("morvactl");
  ASSERT_FALSE(keys.err) << keys.err.Text();
  EXPECT_EQ(keys->AccessKey, "AK<&>");
  EXPECT_EQ(keys->SecretKey, "SK");
  // The replacement went through a temporary file that is gone now.
  EXPECT_EQ(std::distance(fs::directory_iterator(Root() + "/.morvactl"), fs::directory_iterator()),
            1);
}

TEST_F(StoreTest, DamagedFilesFailToLoadAndStayAsTheyWere) {
  Set("HOME", Root());
  std::string file = Root() + "/.morvactl/.digestauth";
  std::string badCount = encrypt(std::string("0123456789abcde0")).value.substr(0, 16);
  struct Case {
    std::string content;
    const char* error;
  } cases[] = {
      {"", "Need a multiple of the blocksize 16"},
      {std::string(20, 'x'), "Need a multiple of the blocksize 16"},
      {badCount, "Need a multiple of the blocksize 16"},
      {*encrypt("not json"), nullptr},
      {*encrypt("null"), "json: cannot unmarshal null into object"},
      {*encrypt("[]"), "json: cannot unmarshal array into object"},
  };
  ASSERT_FALSE(GetAppDataDir("morvactl").err);
  for (const auto& c : cases) {
    ASSERT_FALSE(platform::WriteFile(file, c.content, 0600));
    auto keys = LoadDigestAuth("morvactl");
    EXPECT_TRUE(keys.err) << c.content.size();
    if (c.error) {
      EXPECT_EQ(keys.err.Text(), c.error);
    }
    EXPECT_EQ(Slurp(file), c.content);
  }
  ASSERT_FALSE(platform::WriteFile(file, *encrypt("{}"), 0600));
  auto empty = LoadDigestAuth("morvactl");
  ASSERT_FALSE(empty.err);
  EXPECT_EQ(empty->AccessKey, "");
  EXPECT_EQ(empty->SecretKey, "");
}

TEST_F(StoreTest, MissingFileAndRemoval) {
  Set("HOME", Root());
  std::string file = Root() + "/.morvactl/.digestauth";
  auto missing = LoadDigestAuth("morvactl");
  EXPECT_EQ(missing.err.Text(), "open " + file + ": no such file or directory");
  const auto* info = missing.err.As<ErrorInfo>();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->Cmd, std::vector<std::string>{"Read config data failed"});
  EXPECT_TRUE(platform::IsNotExist(info->Cause()));
  EXPECT_TRUE(fs::is_directory(Root() + "/.morvactl"));  // loading made the folder

  ASSERT_FALSE(SaveProperty("morvactl", "other", "value"));
  EXPECT_EQ(*LoadProperty("morvactl", "other"), "value");
  EXPECT_FALSE(RemoveProperty("morvactl", "other"));
  Error again = RemoveProperty("morvactl", "other");
  EXPECT_EQ(again.Text(), "remove " + Root() + "/.morvactl/.other: no such file or directory");
  EXPECT_EQ(again.As<ErrorInfo>(), nullptr);  // returned as the system gave it
}

TEST_F(StoreTest, UnusableFolderIsReportedWithItsLabel) {
  Set("HOME", Root() + "/file");
  ASSERT_FALSE(platform::WriteFile(Root() + "/file", "x", 0600));
  Error err = SaveDigestAuth("AK", "SK", "morvactl");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.As<ErrorInfo>()->Cmd, std::vector<std::string>{"GetAppDataDir failed"});
  EXPECT_EQ(err.Text(), "mkdir " + Root() + "/file: not a directory");
  Result<std::string> dir = GetAppDataDir("morvactl");
  EXPECT_EQ(*dir, Root() + "/file/.morvactl");  // the path comes back with the error
}

// A key is refused for its first byte below 0x20 or of 0x7f, wherever it
// stands; blanks and bytes of UTF-8 sequences are plain text.
TEST_F(StoreTest, KeysWithControlCharactersAreNeitherSavedNorLoaded) {
  Set("HOME", Root());
  std::string file = Root() + "/.morvactl/.digestauth";
  ASSERT_FALSE(SaveDigestAuth("AK-kept", "SK-kept", "morvactl"));
  std::string kept = Slurp(file);
  struct Case {
    std::string ak, sk;
    const char* refused;  // the error's text, nullptr when the keys pass
  } cases[] = {
      {"AK\r\nX-Injected: yes", "SK", "access key holds a control character (0x0d)"},
      {"AK\n", "SK", "access key holds a control character (0x0a)"},
      {std::string("A\0K", 3), "SK", "access key holds a control character (0x00)"},
      {"AK", "\tSK", "secret key holds a control character (0x09)"},
      {"AK", "SK\x1f", "secret key holds a control character (0x1f)"},
      {"AK", "SK\x7f", "secret key holds a control character (0x7f)"},
      {"A\x01K", "S\x02K", "access key holds a control character (0x01)"},
      {" AK ", "s k \xd0\xba\xd0\xbb\xd1\x8e\xd1\x87 ~", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused ? c.refused : "plain keys");
    Error saved = SaveDigestAuth(c.ak, c.sk, "morvactl");
    if (!c.refused) {
      EXPECT_FALSE(saved) << saved.Text();
      continue;
    }
    ASSERT_NE(saved.As<KeyTextError>(), nullptr) << saved.Text();
    EXPECT_EQ(saved.Text(), std::string(c.refused) + "; keys are plain text, nothing was stored");
    EXPECT_EQ(Slurp(file), kept);

    // The same keys in a file written by other means.
    std::string json = R"({"access_key":)";
    json::AppendQuoted(json, c.ak);
    json += R"(,"secret_key":)";
    json::AppendQuoted(json, c.sk);
    json += "}";
    ASSERT_FALSE(SaveProperty("morvactl", "digestauth", json));
    auto loaded = LoadDigestAuth("morvactl");
    ASSERT_NE(loaded.err.As<KeyTextError>(), nullptr) << loaded.err.Text();
    EXPECT_EQ(loaded.err.Text(), "the stored " + std::string(c.refused) + "; keys are plain text");
    ASSERT_FALSE(platform::WriteFile(file, kept, 0600));
  }
}

}  // namespace
}  // namespace morva::credentials
