// Runs command lines through the tool's whole command tree, with every
// controller client a fake one, and keeps what they printed.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/root.h"
#include "unit/commands/fake_controller.h"

namespace morva::commands::testing {

// One command line against the fake controller, and what it must do.
struct CommandCase {
  std::vector<std::string> words{};
  std::map<std::string, std::string> answers{};  // by operation, as FakeController takes them
  std::vector<std::string> calls{};              // the operations called, in order
  std::string out{};   // the whole output; for a usage error, only its message
  bool usage = false;  // a usage error, shown with the command's help
};

class CommandTest : public ::testing::Test {
 protected:
  // Runs c and checks the calls made and what was printed; the command
  // succeeds either way.
  void Check(const CommandCase& c) {
    std::string line;
    for (const std::string& w : c.words) line += " " + w;
    SCOPED_TRACE("morvactl" + line);
    fake = FakeFactory();
    controller().answers = c.answers;
    Error err = Run(c.words);
    EXPECT_FALSE(err) << err.Text();
    EXPECT_EQ(calls(), c.calls);
    if (c.usage) {
      EXPECT_EQ(firstLine(), c.out);
      EXPECT_TRUE(showsHelpOf(c.words[0])) << out;
    } else {
      EXPECT_EQ(out, c.out);
    }
  }

  // Runs the words after the program name, as typed; out then holds what
  // went to the command's output, err what went to its error stream.
  Error Run(const std::vector<std::string>& words) {
    std::vector<std::string> typed{"morvactl"};
    typed.insert(typed.end(), words.begin(), words.end());
    fake.invocation = testInvocation(env, typed, fake.invocation.workDir);
    std::unique_ptr<cli::Command> root =
        rootCmd([this](const std::shared_ptr<const RootOptions>&) { return fake.Make(); });
    Error failed = root->Execute(words);
    out = fake.out->Take();
    err = fake.err->Take();
    return failed;
  }

  FakeController& controller() { return *fake.controller; }
  const std::vector<std::string>& calls() { return fake.controller->calls; }
  // The first line of the output: a usage error's message.
  std::string firstLine() const { return out.substr(0, out.find('\n')); }
  // Whether the output is a usage error's: its message, an empty line and
  // the help of the command named.
  bool showsHelpOf(const std::string& command) const {
    return out.find("\n\n") == firstLine().size() &&
           out.find("Usage:\n  morvactl " + command + " ") != std::string::npos;
  }

  FakeFactory fake;
  std::map<std::string, std::string> env;  // the variables the commands read
  std::string out;
  std::string err;
};

}  // namespace morva::commands::testing
