#include "base/error.h"

namespace morva {
namespace {

class TextError final : public ErrorValue {
 public:
  explicit TextError(std::string text) : text_(std::move(text)) {}
  std::string Error() const override { return text_; }

 private:
  std::string text_;
};

}  // namespace

Error NewError(std::string text) {
  return MakeError<TextError>(std::move(text));
}

}  // namespace morva
