/*
 * Checks a reader over fixed bytes: reading moves its position, Len and Bytes describe what is
 * left, and seeking moves the position within the text.
 */
#include "http/bytes_reader.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/io.h"

namespace morva::http {
namespace {

// Reads once, for up to n bytes, and cuts the buffer to what arrived, so asking for 100 near the
// end returns the rest.
std::string ReadN(Reader& r, size_t n) {
  std::string buf(n, '\0');
  auto got = r.Read(buf.data(), n);
  EXPECT_FALSE(got.err) << got.err.Text();
  buf.resize(*got);
  return buf;
}

TEST(ReaderTest, ReadsAndRewinds) {
  Reader r("hello world");
  EXPECT_EQ(ReadN(r, 5), "hello");
  EXPECT_EQ(r.Len(), 6u);
  EXPECT_EQ(r.Bytes(), " world");
  EXPECT_EQ(r.Len(), 6u) << "Bytes must not consume";
  EXPECT_EQ(ReadN(r, 100), " world");

  char c;
  auto end = r.Read(&c, 1);
  EXPECT_EQ(*end, 0u);
  EXPECT_TRUE(end.err.Is(ErrEOF));
  auto empty = r.Read(&c, 0);
  EXPECT_FALSE(empty.err) << "a read of nothing is not an end";

  EXPECT_FALSE(r.SeekToBegin());
  EXPECT_EQ(ReadN(r, 100), "hello world");
  EXPECT_FALSE(r.Close());
}

TEST(ReaderTest, Seeks) {
  const int64_t kMax = std::numeric_limits<int64_t>::max();
  // Each row first moves to start in a text of 10 bytes. Positions past the end stop at 10, even
  // where 4 plus the largest int64 would overflow; positions before 0 and the unknown whence 3
  // fail.
  const struct {
    int64_t start, offset;
    int whence;
    int64_t want;  // -1: fails with ErrInvalidArgument
  } cases[] = {
      {4, 2, Reader::kSeekStart, 2},       {4, 3, Reader::kSeekCurrent, 7},
      {4, -2, Reader::kSeekEnd, 8},        {4, 99, Reader::kSeekStart, 10},
      {4, kMax, Reader::kSeekCurrent, 10}, {4, -5, Reader::kSeekCurrent, -1},
      {4, -11, Reader::kSeekEnd, -1},      {4, 0, 3, -1},
  };
  for (const auto& c : cases) {
    Reader r("0123456789");
    ASSERT_EQ(*r.Seek(c.start, Reader::kSeekStart), c.start);
    auto got = r.Seek(c.offset, c.whence);
    if (c.want < 0) {
      EXPECT_TRUE(got.err.Is(ErrInvalidArgument)) << c.offset << " from " << c.whence;
      // The position is still 4, so 10 - 4 = 6 bytes remain.
      EXPECT_EQ(r.Len(), 6u) << "a failed seek must not move";
    } else {
      ASSERT_FALSE(got.err);
      EXPECT_EQ(*got, c.want) << c.offset << " from " << c.whence;
      EXPECT_EQ(r.Len(), static_cast<size_t>(10 - c.want));
    }
  }
}

}  // namespace
}  // namespace morva::http
