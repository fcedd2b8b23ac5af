// A home folder of the test's own, where the credential store lives. The
// process's environment is left alone: a command or a store call is handed
// the variables that put the store here (Env, Lookup).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "credentials/store.h"

namespace morva::commands {

class ScratchHome {
 public:
  ScratchHome()
      : dir_(std::filesystem::path(::testing::TempDir()) /
             ("client-test-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~ScratchHome() { std::filesystem::remove_all(dir_); }
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string WriteFile(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name)) << text;
    return Path(name);
  }
  // The environment of a command whose home this is.
  std::map<std::string, std::string> Env() const { return {{"HOME", dir_.string()}}; }
  credentials::EnvLookup Lookup() const {
    return [home = dir_.string()](const std::string& name) {
      return name == "HOME" ? home : std::string();
    };
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace morva::commands
