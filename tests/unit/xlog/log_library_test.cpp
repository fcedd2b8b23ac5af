/*
 * Checks the line logger by sending its output to a capturing writer and comparing whole lines.
 * The fixture fixes the clock, while file and line numbers come from a source location taken in
 * the test. Flags, prefix and level stay set on a logger until changed, so their order matters
 * within a test. The last tests use the shared logger of Std(), and those that end the process run
 * it in a child through death tests.
 */
#include "xlog/log_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/xlog/src/here.h"

namespace morva::xlog::log {
namespace {

// 14 July 2017, 02:40:01.000042 at an offset of +08:00.
Time FixedTime() {
  // 1500000001 is 02:40:01 UTC on that day; taking off eight hours lets the zone's offset bring
  // the shown time back to 02:40:01. The 42000 nanoseconds appear as 000042 microseconds.
  return Time::FromUnix(1500000001 - 8 * 3600, 42000, Zone{8 * 3600, "CST"});
}

class LibraryLoggerTest : public ::testing::Test {
 protected:
  // logger_ is declared before lines_ and so is built first. The writer only keeps this at that
  // point, and no line may be written until lines_ exists too.
  LibraryLoggerTest() : logger_(Capture(), "", kStdFlags) { logger_.SetClock(&FixedTime); }

  Logger::Writer Capture() {
    return [this](std::string_view line) {
      // The line is copied, so what is kept does not depend on the caller's buffer.
      lines_.emplace_back(line);
      return morva::Error();
    };
  }

  Logger logger_;
  std::vector<std::string> lines_;
};

TEST_F(LibraryLoggerTest, WritesTheStandardHeader) {
  // Here() asks for the location inside its own body, so the expected file is here.h and not this
  // test.
  auto loc = testing::Here();
  ASSERT_FALSE(logger_.Output("LBoAAAAAFnsNEtEU", kError, loc, "boom"));
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0], "2017/07/14 02:40:01.000042 [LBoAAAAAFnsNEtEU][ERROR] here.h:" +
                           std::to_string(loc.line()) + ": boom\n");
}

TEST_F(LibraryLoggerTest, HeaderFollowsTheFlags) {
  auto loc = testing::Here();
  const std::string line = std::to_string(loc.line());
  const std::string full = loc.file_name();
  const std::string parent = full.substr(0, full.rfind('/'));
  // The parts bring their own spacing: date and time end with a space, the level has none and the
  // file starts with one. kMicroseconds prints the time even when kTime is not set.
  const struct {
    int flag;
    std::string prefix, id, want;
  } cases[] = {
      {0, "", "", "m\n"},
      {0, "p: ", "id", "p: [id]m\n"},
      {kDate, "", "", "2017/07/14 m\n"},
      {kTime, "", "", "02:40:01 m\n"},
      {kMicroseconds, "", "", "02:40:01.000042 m\n"},
      {kLevel, "", "", "[WARN]m\n"},
      {kShortFile, "", "", " here.h:" + line + ": m\n"},
      {kLongFile, "", "", " " + full + ":" + line + ": m\n"},
      {kDate | kTime | kLevel, "", "x", "2017/07/14 02:40:01 [x][WARN]m\n"},
  };
  for (const auto& c : cases) {
    // The size check below counts only this case's line.
    lines_.clear();
    logger_.SetFlags(c.flag);
    logger_.SetPrefix(c.prefix);
    ASSERT_FALSE(logger_.Output(c.id, kWarn, loc, "m"));
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0], c.want) << "flags " << c.flag;
  }
  EXPECT_EQ(parent.substr(parent.rfind('/')), "/src") << "the fixture must sit in a src folder";
}

// A newline is added only if the text is not empty and does not end in one already. Newlines
// inside the text are kept.
TEST_F(LibraryLoggerTest, OneNewlineAtMostAndNoneForAnEmptyText) {
  logger_.SetFlags(kLevel);
  auto loc = testing::Here();
  (void)logger_.Output("", kInfo, loc, "done\n");
  (void)logger_.Output("", kInfo, loc, "");
  (void)logger_.Output("", kInfo, loc, "two\nlines");
  EXPECT_EQ(lines_, (std::vector<std::string>{"[INFO]done\n", "[INFO]", "[INFO]two\nlines\n"}));
}

// Counts how often it is turned into text. The count sits behind a pointer, so copies share it and
// the const method can raise it.
struct CountedFormat {
  int* calls;
  std::string String() const {
    ++*calls;
    return "v";
  }
};

TEST_F(LibraryLoggerTest, LevelFiltersAndCounts) {
  logger_.SetFlags(kLevel);
  int formatted = 0;
  CountedFormat value{&formatted};
  logger_.Debug("dropped", value);
  logger_.Debugf("%v", value);
  logger_.Info("info", value);
  logger_.Warnf("warn %d", 2);
  logger_.Error("error", 3);
  logger_.Print("print", 4);
  EXPECT_EQ(formatted, 1) << "lines below the level must not be formatted";
  // Print writes at the info level and joins "print" and 4 without a space, while Info and Error
  // put a space between their arguments.
  EXPECT_EQ(lines_, (std::vector<std::string>{"[INFO]info v\n", "[WARN]warn 2\n",
                                              "[ERROR]error 3\n", "[INFO]print4\n"}));
  // The array is indexed by level. Info and Print make the 2, and the two dropped debug calls are
  // not counted.
  EXPECT_EQ(logger_.Stat(), (std::array<int64_t, kLevelCount>{0, 2, 1, 1, 0, 0}));

  lines_.clear();
  logger_.SetOutputLevel(kDebug);
  logger_.Debug("now", "kept");
  logger_.SetOutputLevel(kError);
  logger_.Warn("dropped");
  logger_.Infof("dropped");
  EXPECT_EQ(lines_, (std::vector<std::string>{"[DEBUG]now kept\n"}));
  EXPECT_EQ(logger_.Stat()[kDebug], 1);
}

TEST_F(LibraryLoggerTest, LineOperationsRecordTheirCaller) {
  logger_.SetFlags(kLongFile);
  logger_.Errorf("at %s", "caller");
  // The logging call must stay on the line directly above, because that is the line worked out
  // here.
  int line = __LINE__ - 1;
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0], std::string(" ") + __FILE__ + ":" + std::to_string(line) + ": at caller\n");
}

TEST_F(LibraryLoggerTest, StackAppendsADump) {
  logger_.SetFlags(kLevel);
  logger_.SingleStack("where", 1);
  ASSERT_EQ(lines_.size(), 1u);
  // The dump itself varies, so only the start of the text, its length and its final newline are
  // checked.
  EXPECT_EQ(lines_[0].rfind("[ERROR]where1\n", 0), 0u) << lines_[0];
  EXPECT_GT(lines_[0].size(), std::string("[ERROR]where1\n\n").size());
  EXPECT_EQ(lines_[0].back(), '\n');
}

TEST_F(LibraryLoggerTest, WriteErrorIsReturned) {
  logger_.SetOutput([](std::string_view) { return NewError("disk full"); });
  EXPECT_EQ(logger_.Output("", kError, testing::Here(), "x").Text(), "disk full");
}

TEST(StdTest, StartsWithTheStandardSettings) {
  // Std() is shared by the whole process, so this holds only while no earlier test leaves other
  // settings behind.
  EXPECT_EQ(Std().Flags(), 119);
  EXPECT_EQ(Std().Prefix(), "");
  EXPECT_EQ(Std().OutputLevel(), kInfo);
  EXPECT_EQ(levels[kPanic], "[PANIC]");
  EXPECT_EQ(levels[kFatal], "[FATAL]");
}

TEST(StdDeathTest, FatalExitsWithOne) {
  // The pattern is matched against what the child process writes to stderr, so this also shows
  // where the standard logger sends its lines.
  EXPECT_EXIT(Std().Fatalf("bye %d", 1), ::testing::ExitedWithCode(1), "\\[FATAL\\].*bye 1");
}

TEST(StdDeathTest, PanicAbortsAfterWriting) {
  // The space after "broken" is part of the argument, since no space is put between two strings.
  EXPECT_DEATH(Std().Panic("broken ", "state"), "\\[PANIC\\].*broken state");
}

}  // namespace
}  // namespace morva::xlog::log
