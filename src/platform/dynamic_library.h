// Shared libraries loaded at run time, so that a command pays for a library
// only when it uses it.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"

namespace morva::platform {

class DynamicLibrary {
 public:
  // Loads the library by file name ("libcurl.so.4"), searched the system's
  // usual way. The error is the loader's reason, led by the file it failed
  // on ("libcurl.so.4: cannot open shared object file: ..."), which may be
  // a dependency of the library asked for.
  static Result<std::unique_ptr<DynamicLibrary>> Open(const std::string& name);

  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // The address of an exported symbol, or null when there is none.
  void* Symbol(const char* name) const;

 private:
  explicit DynamicLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace morva::platform
