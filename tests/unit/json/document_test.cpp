#include "json/document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace morva::json {
namespace {

// A large document has its pages supplied on other threads while it is
// written; what is written must come through whole, however the two meet.
TEST(Document, ALargeTextArrivesWholeWhileItsPagesAreSupplied) {
  constexpr size_t kSize = 96 << 20;
  for (int round = 0; round < 3; ++round) {
    Document document;
    document.Reserve(kSize);
    ASSERT_EQ(document.capacity(), kSize);
    char chunk[16 << 10];
    for (size_t i = 0; i < sizeof chunk; ++i) chunk[i] = static_cast<char>('a' + (i + round) % 26);
    while (document.size() < kSize) {
      const size_t n = std::min(sizeof chunk, kSize - document.size());
      std::memcpy(document.data() + document.size(), chunk, n);
      document.SetSize(document.size() + n);
    }
    size_t wrong = 0;
    for (size_t i = 0; i < kSize; ++i) {
      wrong += document.data()[i] != chunk[i % sizeof chunk] ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u);
    // Growing keeps the text, also while the pages of the larger buffer
    // are being supplied.
    document.Reserve(kSize + (32 << 20));
    EXPECT_EQ(std::memcmp(document.data(), chunk, sizeof chunk), 0);
    EXPECT_EQ(document.data()[kSize - 1], chunk[(kSize - 1) % sizeof chunk]);
  }
}

}  // namespace
}  // namespace morva::json
