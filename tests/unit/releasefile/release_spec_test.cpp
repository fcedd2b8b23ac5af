#include "releasefile/release_spec.h"

#include <gtest/gtest.h>

namespace morva::releasefile {
namespace {

TEST(DefaultSpec, IsTheCommentedFileOfTheDefaultRelease) {
  EXPECT_EQ(defaultSpec.size(), 1139u);
  EXPECT_EQ(defaultSpec.substr(0, 5), "\n---\n");
  EXPECT_EQ(defaultSpec.back(), '\n');

  Result<buildArgs> got = decodeBuildArgs(defaultSpec);
  ASSERT_FALSE(got.err) << got.err.Text();
  EXPECT_EQ(got->VexaName, "you-vexa-name");
  EXPECT_EQ(got->Verstr, "v1");
  EXPECT_EQ(got->Image, "you-app:1.0");
  EXPECT_EQ(got->Flavor, "C1M1");
  EXPECT_EQ(got->Desc, "");
  EXPECT_EQ(got->Port, 0u);
  EXPECT_EQ(got->MountPath, "");
  EXPECT_EQ(got->HealthCk.Path, "");
  EXPECT_EQ(got->HealthCk.Timeout, 0u);
  EXPECT_FALSE(got->Env.has_value());
  ASSERT_TRUE(got->LogFilePaths.has_value());
  EXPECT_TRUE(got->LogFilePaths->empty());
}

TEST(DecodeBuildArgs, ReadsEveryKey) {
  Result<buildArgs> got = decodeBuildArgs(R"(
vexaname: demo
verstr: 1.0
desc: first
image: app:1.0
flavor: C2M4
port: 8080
mount_path: /data
health_check:
  path: /health
  timeout: 3
log_file_paths: [/var/log/a, /var/log/b]
env:
  global:
    - key: A
      value: "1"
  z0:
    - key: B
      value: two
    - key: C
  z1:
Vexaname: ignored
misspelt: ignored
)");
  ASSERT_FALSE(got.err) << got.err.Text();
  EXPECT_EQ(got->VexaName, "demo");
  EXPECT_EQ(got->Verstr, "1.0");  // a number where text belongs is read as its text
  EXPECT_EQ(got->Desc, "first");
  EXPECT_EQ(got->Port, 8080u);
  EXPECT_EQ(got->MountPath, "/data");
  EXPECT_EQ(got->HealthCk.Path, "/health");
  EXPECT_EQ(got->HealthCk.Timeout, 3u);
  EXPECT_EQ(*got->LogFilePaths, (std::vector<std::string>{"/var/log/a", "/var/log/b"}));
  ASSERT_TRUE(got->Env.has_value());
  const auto& env = *got->Env;
  ASSERT_EQ(env.size(), 3u);
  ASSERT_EQ(env.at("global").size(), 1u);
  EXPECT_EQ(env.at("global")[0].Key, "A");
  EXPECT_EQ(env.at("global")[0].Value, "1");
  ASSERT_EQ(env.at("z0").size(), 2u);
  EXPECT_EQ(env.at("z0")[1].Key, "C");
  EXPECT_EQ(env.at("z0")[1].Value, "");
  EXPECT_TRUE(env.at("z1").empty());
}

TEST(DecodeBuildArgs, KeepsMissingAndEmptyApart) {
  Result<buildArgs> bare = decodeBuildArgs("vexaname: demo\nverstr: v1\n");
  ASSERT_FALSE(bare.err);
  EXPECT_FALSE(bare->LogFilePaths.has_value());
  EXPECT_FALSE(bare->Env.has_value());

  Result<buildArgs> empty = decodeBuildArgs("env: {}\nlog_file_paths: []\ndesc: ~\n");
  ASSERT_FALSE(empty.err);
  ASSERT_TRUE(empty->Env.has_value());
  EXPECT_TRUE(empty->Env->empty());
  ASSERT_TRUE(empty->LogFilePaths.has_value());
  EXPECT_EQ(empty->Desc, "");

  Result<buildArgs> nothing = decodeBuildArgs("");
  ASSERT_FALSE(nothing.err);
  EXPECT_EQ(nothing->VexaName, "");
}

TEST(DecodeBuildArgs, WrongKindsOfValuesFailWithTheReadersMessage) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"port: abc\n", "yaml-cpp: error at line 1, column 7: bad conversion"},
      {"port: -1\n", "yaml-cpp: error at line 1, column 7: bad conversion"},
      {"port: 4294967296\n", "yaml-cpp: error at line 1, column 7: bad conversion"},
      {"health_check:\n  timeout: -1\n", "yaml-cpp: error at line 2, column 12: bad conversion"},
      {"vexaname:\n  a: b\n", "yaml-cpp: error at line 2, column 3: bad conversion"},
      {"log_file_paths: /var/log\n", "yaml-cpp: error at line 1, column 17: bad conversion"},
      {"env:\n  z0: {key: A}\n", "yaml-cpp: error at line 2, column 7: bad conversion"},
      {"just text\n", "yaml-cpp: error at line 1, column 1: bad conversion"},
      {"image: [app\n", "yaml-cpp: error at line 2, column 1: end of sequence flow not found"},
  };
  for (const Case& c : cases) {
    Result<buildArgs> got = decodeBuildArgs(c.text);
    ASSERT_TRUE(got.err) << c.text;
    EXPECT_EQ(got.err.Text(), c.error) << c.text;
  }
}

TEST(DecodeBuildArgs, QuotedNumbersAreTexts) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"port: \"80\"\n",
       "yaml-cpp: error at line 1, column 7: bad conversion: port must be an unsigned number, not "
       "the text \"80\""},
      {"port: '80'\n",
       "yaml-cpp: error at line 1, column 7: bad conversion: port must be an unsigned number, not "
       "the text \"80\""},
      {"port: !!str 80\n",
       "yaml-cpp: error at line 1, column 7: bad conversion: port must be an unsigned number, not "
       "the text \"80\""},
      {"port: |\n  80\n",
       "yaml-cpp: error at line 1, column 7: bad conversion: port must be an unsigned number, not "
       "the text \"80\\n\""},
      {"port: \"\"\n",
       "yaml-cpp: error at line 1, column 7: bad conversion: port must be an unsigned number, not "
       "the text \"\""},
      {"health_check:\n  path: /health\n  timeout: \"3\"\n",
       "yaml-cpp: error at line 3, column 12: bad conversion: health_check.timeout must be an "
       "unsigned number, not the text \"3\""},
  };
  for (const Case& c : cases) {
    Result<buildArgs> got = decodeBuildArgs(c.text);
    ASSERT_TRUE(got.err) << c.text;
    EXPECT_EQ(got.err.Text(), c.error) << c.text;
  }

  // Plain scalars keep their rules, an explicit integer tag included; text
  // members take quoted scalars as they are, also those that read like
  // null.
  Result<buildArgs> got = decodeBuildArgs(
      "port: !!int \"8080\"\nhealth_check: {timeout: 3}\nverstr: \"1.0\"\ndesc: \"~\"\n"
      "image: 'null'\n");
  ASSERT_FALSE(got.err) << got.err.Text();
  EXPECT_EQ(got->Port, 8080u);
  EXPECT_EQ(got->HealthCk.Timeout, 3u);
  EXPECT_EQ(got->Verstr, "1.0");
  EXPECT_EQ(got->Desc, "~");
  EXPECT_EQ(got->Image, "null");
}

}  // namespace
}  // namespace morva::releasefile
