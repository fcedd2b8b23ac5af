// Starts a Windows program under a chosen name, the way a console shell
// does when the user types that name: launch_as NAME PROGRAM [ARGS...]
// runs PROGRAM with NAME as the first word of its command line, standard
// handles inherited, and exits with its exit status.
//
// Variables named MORVA_WINENV_<NAME> set <NAME> for the program (an empty
// value sets it empty): Wine fills LOCALAPPDATA and APPDATA from its own
// prefix, which the tests need to choose.
// The system headers need this order.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Quotes one word so that CommandLineToArgvW gives it back unchanged.
std::wstring quote(const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) return word;
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    if (c == L'"')
      out.append(slashes * 2 + 1, L'\\');
    else
      out.append(slashes, L'\\');
    slashes = 0;
    out.push_back(c);
  }
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}

void applyEnvironment() {
  const wchar_t prefix[] = L"MORVA_WINENV_";
  const size_t len = wcslen(prefix);
  std::vector<std::pair<std::wstring, std::wstring>> sets;
  wchar_t* block = GetEnvironmentStringsW();
  for (wchar_t* p = block; *p; p += wcslen(p) + 1) {
    std::wstring entry = p;
    if (entry.compare(0, len, prefix) != 0) continue;
    size_t eq = entry.find(L'=', len);
    if (eq == std::wstring::npos) continue;
    sets.emplace_back(entry.substr(len, eq - len), entry.substr(eq + 1));
    sets.emplace_back(entry.substr(0, eq), L"");  // not handed on
  }
  FreeEnvironmentStringsW(block);
  for (auto& [name, value] : sets) {
    bool drop = name.compare(0, len, prefix) == 0;
    SetEnvironmentVariableW(name.c_str(), drop ? nullptr : value.c_str());
  }
}

}  // namespace

int main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 3) return 125;
  std::wstring line = quote(argv[1]);
  for (int i = 3; i < argc; ++i) line += L" " + quote(argv[i]);
  applyEnvironment();
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(argv[2], line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                      &pi)) {
    DWORD error = GetLastError();
    fwprintf(stderr, L"launch_as: cannot start %ls: error %lu\n", argv[2], error);
    return 126;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(pi.hProcess, &status);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(status);
}
