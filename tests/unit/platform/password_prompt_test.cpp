#include "platform/password_prompt.h"

#include <gtest/gtest.h>

#include <string>

#include "base/io.h"
#include "platform/line_reader.h"

namespace morva::platform {
namespace {

// Input that arrives a few bytes per read, as from a terminal or a pipe.
BufferedReader readerOver(std::string input, size_t chunk = 3) {
  auto pos = std::make_shared<size_t>(0);
  return BufferedReader(
      [input = std::move(input), pos, chunk](char* buf, size_t n) -> Result<size_t> {
        size_t take = std::min({n, chunk, input.size() - *pos});
        input.copy(buf, take, *pos);
        *pos += take;
        return take;
      },
      16);
}

TEST(MaskedInput, AppliesTheEditingRules) {
  struct Case {
    std::string typed;
    std::string secret;
  } cases[] = {
      {"secret\r", "secret"},
      {"secret\n", "secret"},
      {"\n", ""},
      {"sex\x7f"
       "cret\r",
       "secret"},
      {"sx\b\becret\r", "ecret"},
      {"\b\x7fok\r", "ok"},                        // nothing to remove yet
      {std::string("s\0e\0cret\r", 9), "secret"},  // null bytes are skipped
      {"p\xc3\xa4\x7fss\r", "pss"},                // backspace removes a whole character
      {"  padded  \r", "  padded  "},              // trimming is the caller's
      {"first\rsecond\r", "first"},
  };
  for (const Case& c : cases) {
    BufferedReader in = readerOver(c.typed);
    Result<std::string> got = ReadMaskedInput(in);
    ASSERT_FALSE(got.err) << c.typed << ": " << got.err.Text();
    EXPECT_EQ(*got, c.secret) << c.typed;
  }
}

TEST(MaskedInput, FailsOnInterruptEndOfInputAndOverlongInput) {
  struct Case {
    std::string typed;
    Error want;
  } cases[] = {
      {"sec\x03ret\r", ErrInterrupted},
      {"no line end", ErrEOF},
      {"", ErrEOF},
      {std::string(513, 'a') + "\r", ErrMaxLengthExceeded},
      // Edits count as input too.
      {std::string(300, 'a') + std::string(213, '\x7f') + "\r", ErrMaxLengthExceeded},
  };
  for (const Case& c : cases) {
    BufferedReader in = readerOver(c.typed, 64);
    Result<std::string> got = ReadMaskedInput(in);
    EXPECT_TRUE(got.err.Is(c.want)) << c.typed.substr(0, 20) << ": " << got.err.Text();
  }

  BufferedReader longest = readerOver(std::string(512, 'a') + "\r", 64);
  Result<std::string> got = ReadMaskedInput(longest);
  ASSERT_FALSE(got.err) << got.err.Text();
  EXPECT_EQ(got->size(), 512u);
}

TEST(BufferedReader, LinesAndTheSecretShareOneBuffer) {
  // Both answers arrive in one read; the second must not be lost to the
  // buffer of the first.
  BufferedReader in = readerOver("my-access-key\nmy-secret\n", 64);
  Result<std::string> line = in.ReadLine();
  ASSERT_FALSE(line.err);
  EXPECT_EQ(*line, "my-access-key\n");
  Result<std::string> secret = ReadMaskedInput(in);
  ASSERT_FALSE(secret.err);
  EXPECT_EQ(*secret, "my-secret");
}

TEST(BufferedReader, LineLongerThanTheBufferAndUnfinishedLine) {
  std::string longLine(40, 'k');
  BufferedReader in = readerOver(longLine + "\npartial");
  Result<std::string> first = in.ReadLine();
  ASSERT_FALSE(first.err);
  EXPECT_EQ(*first, longLine + "\n");
  Result<std::string> second = in.ReadLine();
  EXPECT_TRUE(second.err.Is(ErrEOF));
  EXPECT_EQ(second.value, "partial");
}

}  // namespace
}  // namespace morva::platform
