#include <dlfcn.h>

#include "platform/dynamic_library.h"

namespace morva::platform {

Result<std::unique_ptr<DynamicLibrary>> DynamicLibrary::Open(const std::string& name) {
  // Lazy binding: of a large library and its dependencies only the few
  // functions called are ever resolved.
  void* handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    return NewError(why ? why : name + ": unknown error");
  }
  return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle));
}

DynamicLibrary::~DynamicLibrary() {
  dlclose(handle_);
}

void* DynamicLibrary::Symbol(const char* name) const {
  return dlsym(handle_, name);
}

}  // namespace morva::platform
