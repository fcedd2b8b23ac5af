// Stands in for the Linux binary in the end-to-end harness and runs
// morvactl.exe under Wine instead, as a Windows user would start it:
// invoked as "morvactl" it runs the program under that bare name (typed at
// the prompt), invoked by its own path it runs the program by its full
// Windows path (C:\Program Files\morvactl\morvactl.exe).
//
// Wine fills LOCALAPPDATA, APPDATA, HOMEDRIVE and HOMEPATH from its prefix
// and drops HOME; the shim hands the harness's values on instead (empty
// where the harness set none), so that every case keeps its own HOME.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char kWine[] = MORVA_WINE;
const char kPrefix[] = MORVA_WINEPREFIX;
const char kExe[] = MORVA_WINDOWS_EXE;
const char kLauncher[] = MORVA_WINDOWS_LAUNCHER;
const char kInstalled[] = "C:\\Program Files\\morvactl\\morvactl.exe";

// "Z:\..." for a Linux path: Wine's Z: drive is the Linux root.
std::string dosPath(const std::string& path) {
  std::string out = "Z:" + path;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

// The program as installed, a link to the build's morvactl.exe.
void install() {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(kPrefix) / "drive_c" / "Program Files" / "morvactl";
  fs::path link = dir / "morvactl.exe";
  std::error_code ec;
  if (fs::is_symlink(link, ec)) return;
  fs::create_directories(dir, ec);
  fs::create_symlink(kExe, link, ec);
}

void handOn(const char* name) {
  const char* value = std::getenv(name);
  setenv(("MORVA_WINENV_" + std::string(name)).c_str(), value ? value : "", 1);
}

}  // namespace

int main(int argc, char** argv) {
  bool byName = std::string(argv[0]) == "morvactl";
  install();
  for (const char* name : {"HOME", "LOCALAPPDATA", "APPDATA", "HOMEDRIVE", "HOMEPATH"}) {
    handOn(name);
  }
  setenv("WINEPREFIX", kPrefix, 1);
  setenv("WINEDEBUG", "-all", 1);
  setenv("WINEDLLOVERRIDES", "winemenubuilder.exe=d;mscoree=;mshtml=", 1);

  std::vector<std::string> args = {kWine, dosPath(kLauncher), byName ? "morvactl" : kInstalled,
                                   kInstalled};
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  std::vector<char*> cargs;
  for (std::string& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  execv(kWine, cargs.data());
  return 127;
}
