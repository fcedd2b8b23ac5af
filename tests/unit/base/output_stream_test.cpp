#include "base/output_stream.h"

#include <gtest/gtest.h>

namespace morva {
namespace {

// A stream that takes limit bytes, then refuses as refusal says.
class FillingStream final : public OutputStream {
 public:
  FillingStream(size_t limit, bool readerGone) : limit_(limit), readerGone_(readerGone) {}
  std::string taken;

 private:
  std::optional<Refusal> Put(std::string_view text) override {
    if (taken.size() + text.size() > limit_) {
      return Refusal{readerGone_ ? "Broken pipe" : "No space left on device", readerGone_};
    }
    taken += text;
    return std::nullopt;
  }
  size_t limit_;
  bool readerGone_;
};

TEST(OutputStream, TheFirstFailureEndsTheStreamAndStaysWithIt) {
  FillingStream full(6, false);
  EXPECT_FALSE(full.Write("Name\n"));
  EXPECT_FALSE(full.Failure());
  Error failed = full.Write("demo\n");
  EXPECT_EQ(failed.Text(), "write error: No space left on device");
  // Later text is dropped, even what would fit, with the same failure.
  EXPECT_EQ(full.Write("x").Text(), failed.Text());
  EXPECT_EQ(full.taken, "Name\n");
  EXPECT_EQ(full.Failure().Text(), failed.Text());
}

TEST(OutputStream, AReaderThatLeftOrUnreportedOutputFailsNothing) {
  FillingStream closed(0, true);
  EXPECT_EQ(closed.Write("a").Text(), "write error: Broken pipe");
  EXPECT_FALSE(closed.Failure());

  FillingStream full(0, false);
  EXPECT_TRUE(full.WriteUnreported("names\n"));
  EXPECT_FALSE(full.Failure());
  // The stream has ended all the same.
  EXPECT_TRUE(full.Write("more"));
  EXPECT_EQ(full.taken, "");
}

TEST(BufferStream, TakeEmptiesTheBuffer) {
  BufferStream buffer;
  EXPECT_FALSE(buffer.Write("a"));
  EXPECT_FALSE(buffer.Write("b"));
  EXPECT_EQ(buffer.Take(), "ab");
  EXPECT_EQ(buffer.Take(), "");
}

}  // namespace
}  // namespace morva
