#include "xlog/recorder.h"

namespace morva::xlog {
namespace {

class Dummy final : public Recorder {
 public:
  void Kv(std::string_view, std::string_view) override {}
  void Tag(std::string_view) override {}
  void Prof(std::string_view, TimePoint, TimePoint) override {}
  std::shared_ptr<Recorder> Tagged(std::string_view, std::string_view) override {
    return DummyRecorder();
  }
  std::shared_ptr<Recorder> Shadow() override { return DummyRecorder(); }
};

}  // namespace

std::shared_ptr<Recorder> DummyRecorder() {
  static const auto* dummy = new std::shared_ptr<Recorder>(std::make_shared<Dummy>());
  return *dummy;
}

}  // namespace morva::xlog
