// How morvactl.exe, started under Wine by the shim, writes what the Linux
// program writes otherwise: its own path, the working folder and the
// system's error texts.
#pragma once

#include <string>

namespace morva::e2e::wine {

// Where the shim installs the program, and the path it starts it by.
inline constexpr char kInstalled[] = R"(C:\Program Files\morvactl\morvactl.exe)";

// "Z:\..." for a Linux path: Wine's Z: drive is the Linux root.
inline std::string DosPath(const std::string& path) {
  std::string out = "Z:" + path;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

// Wine's wording of the system errors that cases meet (a Windows system
// words them at more length).
inline constexpr char kNotFound[] = "File not found.";
inline constexpr char kNotFolder[] = "Directory name invalid.";

}  // namespace morva::e2e::wine
