// login's prompts on a real terminal: the secret key is read with echo
// off, the terminal is left as it was on every way out, and the keys typed
// are the keys stored.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "support/local_controller.h"
#include "support/pty_session.h"

namespace morva::testing {
namespace {

class LoginPrompt : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(zarn_.Start().err) << zarn_.Stderr();
    char tmpl[] = "/tmp/login-prompt-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    home_ = tmpl;
  }
  void TearDown() override {
    Error stopped = zarn_.Stop();
    EXPECT_FALSE(stopped) << stopped.Text();
    std::string cmd = "rm -rf '" + home_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  void StartLogin(PtySession& s, std::vector<std::string> loginArgs) {
    std::vector<std::string> argv = {"morvactl", "--hosts_config", zarn_.HostsConfigFile(),
                                     "login"};
    argv.insert(argv.end(), loginArgs.begin(), loginArgs.end());
    ASSERT_TRUE(s.Start(MORVA_E2E_BINARY, argv, {"HOME=" + home_, "TERM=dumb"}));
  }

  // The terminal shows the prompt, then the program turns echo off.
  void ExpectSecretPrompt(PtySession& s) {
    ASSERT_TRUE(s.WaitFor("Secret key: \r\n")) << s.screen();
    ASSERT_TRUE(s.WaitForRawMode()) << s.screen();
  }

  LocalController zarn_;
  std::string home_;
};

TEST_F(LoginPrompt, SecretIsReadWithoutEchoAndEdited) {
  PtySession s;
  StartLogin(s, {"-u", kAlice.accessKey});
  ExpectSecretPrompt(s);
  // A slip corrected with backspace, as the key is typed.
  std::string typed = kAlice.secretKey;
  typed.insert(typed.size() - 1, "x\x7f");
  s.Type(typed + "\r");
  EXPECT_EQ(s.Wait(), 0) << s.screen();
  EXPECT_NE(s.screen().find("login success"), std::string::npos) << s.screen();
  EXPECT_EQ(s.screen().find(kAlice.secretKey), std::string::npos) << s.screen();
  EXPECT_EQ(s.screen().find("Login with your access key"), std::string::npos);
  EXPECT_TRUE(s.EchoOn());
}

TEST_F(LoginPrompt, BothKeysPromptedAfterTheIntroduction) {
  PtySession s;
  StartLogin(s, {"only-one-argument"});
  ASSERT_TRUE(s.WaitFor("Access key: \r\n")) << s.screen();
  EXPECT_NE(s.screen().find("Login with your access key and secret key to proceed with vexa."),
            std::string::npos);
  s.Type("  " + kAlice.accessKey + "  \r");
  ExpectSecretPrompt(s);
  s.Type(kAlice.secretKey + "\n");
  EXPECT_EQ(s.Wait(), 0) << s.screen();
  EXPECT_NE(s.screen().find("login success"), std::string::npos) << s.screen();
  EXPECT_EQ(s.screen().find(kAlice.secretKey), std::string::npos) << s.screen();
}

TEST_F(LoginPrompt, FailedSecretReadsRestoreTheTerminal) {
  struct Case {
    const char* name;
    std::string typed;
  } cases[] = {
      {"ctrl-c", "half-typed\x03"},
      {"too long", std::string(513, 'k')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession s;
    StartLogin(s, {"-u", kAlice.accessKey});
    ExpectSecretPrompt(s);
    s.Type(c.typed);
    EXPECT_EQ(s.Wait(), 1) << s.screen();
    EXPECT_NE(s.screen().find(" Failed to read password from command-line.\r\n"), std::string::npos)
        << s.screen();
    EXPECT_EQ(s.screen().find("half-typed"), std::string::npos) << s.screen();
    EXPECT_TRUE(s.EchoOn());
  }
}

}  // namespace
}  // namespace morva::testing
