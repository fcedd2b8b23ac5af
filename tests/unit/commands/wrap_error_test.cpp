#include "commands/wrap_error.h"

#include <gtest/gtest.h>

#include "base/output_stream.h"
#include "errors/cli_error.h"

namespace morva::commands {
namespace {

class WrapErrorTest : public ::testing::Test {
 protected:
  // Runs cmd wrapped, returning its result; the output lands in out.
  Error run(const Error& result) {
    sub.run =
        wrapError([result](cli::Command&, const std::vector<std::string>&) { return result; });
    Error err = root.Execute({"sub"});
    out = capture.Take();
    return err;
  }

  cli::Command root{{.use = "tool <command>", .shortHelp = "Tool."}};
  cli::Command sub{{.use = "sub <name>", .shortHelp = "Does things."}};
  BufferStream capture;
  std::string out;
  const std::string help =
      "Does things.\n\nUsage:\n  tool sub <name> [flags]\n\nFlags:\n"
      "  -h, --help   help for sub\n";

  void SetUp() override {
    root.AddCommand(sub);
    root.SetOutput([this](std::string_view text) { IgnoreError(capture.Write(text)); });
  }
};

TEST_F(WrapErrorTest, UsageErrorPrintsMessageAndHelpAndSucceeds) {
  EXPECT_FALSE(run(errors::newVexaCliError(errors::ErrCodeUsage, "Missing vexa name.")));
  EXPECT_EQ(out, "Missing vexa name.\n\n" + help);
}

TEST_F(WrapErrorTest, EmptyUsageMessageGivesTwoEmptyLines) {
  EXPECT_FALSE(run(errors::newVexaCliError(errors::ErrCodeUsage, "")));
  EXPECT_EQ(out, "\n\n" + help);
}

TEST_F(WrapErrorTest, OtherResultsPassUnchanged) {
  Error notLoggedIn = errors::newVexaCliError(errors::ErrCodeNotLoggedIn,
                                              "Please login with access key/secret key first.");
  EXPECT_TRUE(run(notLoggedIn).Is(notLoggedIn));
  EXPECT_EQ(out, "");
  Error plain = NewError("open x: no such file or directory");
  EXPECT_TRUE(run(plain).Is(plain));
  EXPECT_EQ(out, "");
  EXPECT_FALSE(run(Error()));
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace morva::commands
