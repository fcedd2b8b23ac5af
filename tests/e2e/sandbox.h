// A fresh HOME and working folder for the runs of one case, removed
// afterwards, and the environment the runs start from.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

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

// PATH, HOME, and the time zone and sanitizer settings of the harness's
// own environment.
inline std::vector<std::string> BaseEnvironment(const std::string& home) {
  std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + home};
  for (const char* name : {"TZ", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

}  // namespace morva::e2e
