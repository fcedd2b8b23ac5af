// A home folder of the test's own, where the credential store lives. The
// variables that choose the store's folder are the process's; they are
// given back as they were when the test ends.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace morva::commands {

class ScratchHome {
 public:
  ScratchHome()
      : dir_(std::filesystem::path(::testing::TempDir()) /
             ("client-test-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    for (const char* name : kVariables) {
      const char* value = getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    unsetenv("LOCALAPPDATA");
    unsetenv("APPDATA");
    setenv("HOME", dir_.c_str(), 1);
  }
  ~ScratchHome() {
    for (size_t i = 0; i < std::size(kVariables); ++i) {
      if (saved_[i]) {
        setenv(kVariables[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kVariables[i]);
      }
    }
    std::filesystem::remove_all(dir_);
  }
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string WriteFile(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name)) << text;
    return Path(name);
  }

 private:
  static constexpr const char* kVariables[] = {"LOCALAPPDATA", "APPDATA", "HOME"};
  std::filesystem::path dir_;
  std::vector<std::optional<std::string>> saved_;
};

}  // namespace morva::commands
