#include "controller.h"

#include "support/local_controller.h"

namespace morva::e2e {
namespace {

class ZarnLocal final : public CaseController {
 public:
  Error Start(const std::vector<std::string>& flags) {
    testing::LocalControllerOptions options;
    options.extraArgs = flags;
    return zarn_.Start(options).err;
  }

  Vars Placeholders() const override {
    return {{"PORT", std::to_string(zarn_.port())},
            {"HOSTS", zarn_.HostsConfigFile()},
            {"AK", testing::kAlice.accessKey},
            {"SK", testing::kAlice.secretKey}};
  }

  std::string TakeReceived() override {
    std::string text;
    for (const testing::JournalRecord& r : zarn_.Journal()) {
      text += r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query) + "\n";
      if (!r.body.empty()) text += r.body + "\n";
    }
    zarn_.ClearJournal();
    return text;
  }

 private:
  testing::LocalController zarn_;
};

}  // namespace

std::unique_ptr<CaseController> StartCaseController(const std::vector<std::string>& flags,
                                                    std::string* why) {
  auto controller = std::make_unique<ZarnLocal>();
  if (Error err = controller->Start(flags)) {
    *why = err.Text();
    return nullptr;
  }
  return controller;
}

}  // namespace morva::e2e
