#include "commands/logger.h"

#include <gtest/gtest.h>

#include "commands/root.h"

namespace morva::commands {
namespace {

TEST(ConsoleLoggerTest, PrintEndsEveryTextWithOneNewline) {
  BufferStream capture;
  ConsoleLogger logger(capture);
  logger.Print("Access key: ");
  logger.Print("done\n");
  logger.Print("");
  logger.Printf("%s has %d", "demo", 2);
  logger.Printf("%s\n", "kept");
  EXPECT_EQ(capture.Take(), "Access key: \ndone\n\ndemo has 2\nkept\n");
}

TEST(ConsoleLoggerTest, PrintlnJoinsOperandsWithBlanks) {
  BufferStream capture;
  ConsoleLogger logger(capture);
  logger.Println();
  logger.Println("a ", std::string("b"));
  logger.Println("n", 42, -1u, true);
  EXPECT_EQ(capture.Take(), "\na  b\nn 42 4294967295 true\n");
}

TEST(ConsoleLoggerTest, VersionLineHasTwoBlanksBeforeTheVersion) {
  BufferStream capture;
  printVersion(ConsoleLogger(capture));
  EXPECT_EQ(capture.Take(), "Kelvo zarn command-line tool, version:  0.4.4\n");
}

TEST(RootTest, CommandGroups) {
  for (const char* name : {"list", "push", "image", "deploy", "release", "register"}) {
    EXPECT_EQ(command_type(name), "Essential") << name;
  }
  EXPECT_EQ(command_type("login"), "Login");
  EXPECT_EQ(command_type("logout"), "Login");
  for (const char* name : {"apply", "attach", "help", "unregister", "Login", ""}) {
    EXPECT_EQ(command_type(name), "Other") << name;
  }
}

TEST(RootTest, ReplaceToolNameReplacesEveryOccurrenceOnce) {
  EXPECT_EQ(replaceToolName("morvactl a\nmorvactl b", "  /opt/morvactl"),
            "  /opt/morvactl a\n  /opt/morvactl b");
  EXPECT_EQ(replaceToolName("no name", "x"), "no name");
}

}  // namespace
}  // namespace morva::commands
