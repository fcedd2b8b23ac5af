// A fresh HOME and working folder for the runs of one test, removed
// afterwards.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>

namespace morva::e2e {

struct Sandbox {
  std::filesystem::path root, home, work;
  Sandbox() {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "morva-e2e-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    root = tmpl;
    home = root / "home";
    work = root / "work";
    fs::create_directories(home);
    fs::create_directories(work);
  }
  ~Sandbox() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
};

}  // namespace morva::e2e
