#include "base/error.h"

#include <gtest/gtest.h>

#include "base/io.h"

namespace morva {
namespace {

struct CodedError : ErrorValue {
  explicit CodedError(int c) : code(c) {}
  std::string Error() const override { return "code " + std::to_string(code); }
  int code;
};

TEST(Error, EmptyMeansSuccess) {
  Error err;
  EXPECT_FALSE(err);
  EXPECT_EQ(err.Text(), "");
  EXPECT_EQ(err.As<CodedError>(), nullptr);
}

TEST(Error, TypedErrorsAreFoundAgain) {
  Error err = MakeError<CodedError>(7);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "code 7");
  ASSERT_NE(err.As<CodedError>(), nullptr);
  EXPECT_EQ(err.As<CodedError>()->code, 7);
}

TEST(Error, SentinelsCompareByIdentityNotText) {
  Error copy = ErrEOF;
  EXPECT_TRUE(copy.Is(ErrEOF));
  EXPECT_FALSE(NewError("EOF").Is(ErrEOF));
  EXPECT_FALSE(Error().Is(Error()));
}

TEST(Result, CarriesValueOrError) {
  Result<int> ok = 3;
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(*ok, 3);
  Result<int> bad = NewError("boom");
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.err.Text(), "boom");
}

}  // namespace
}  // namespace morva
