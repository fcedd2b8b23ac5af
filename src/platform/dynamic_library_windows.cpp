#include <windows.h>

#include "platform/dynamic_library.h"
#include "platform/wide_string_windows.h"

namespace morva::platform {

Result<std::unique_ptr<DynamicLibrary>> DynamicLibrary::Open(const std::string& name) {
  // Only the system folder is searched, never the working folder, so that
  // a DLL dropped beside a project cannot be loaded by mistake.
  HMODULE handle = LoadLibraryExW(Widen(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (handle == nullptr) {
    return NewError(name + ": " + SystemErrorText(GetLastError()));
  }
  return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle));
}

DynamicLibrary::~DynamicLibrary() {
  FreeLibrary(static_cast<HMODULE>(handle_));
}

void* DynamicLibrary::Symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace morva::platform
