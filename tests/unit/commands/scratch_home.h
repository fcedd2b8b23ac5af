// A home folder of the test's own, where the credential store lives.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace morva::commands {

class ScratchHome {
 public:
  ScratchHome()
      : dir_(std::filesystem::path(::testing::TempDir()) /
             ("client-test-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    unsetenv("LOCALAPPDATA");
    unsetenv("APPDATA");
    setenv("HOME", dir_.c_str(), 1);
  }
  ~ScratchHome() { std::filesystem::remove_all(dir_); }
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string WriteFile(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name)) << text;
    return Path(name);
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace morva::commands
