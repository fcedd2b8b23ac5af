#include "httpclient/curl_library.h"

#include <iterator>
#include <memory>
#include <mutex>

#include "httpclient/library.h"
#include "platform/dynamic_library.h"

namespace morva::httpclient {
namespace {

constexpr const char* kLibraryName = "libcurl.so.4";
constexpr const char* kPackage = "libcurl4";

Error loadFailure(const Error& why) {
  return NewError(std::string("cannot load ") + kLibraryName + " (install the package " + kPackage +
                  "): " + why.Text());
}

// Looks up every symbol into table; the first one missing fails the load.
class Binder {
 public:
  explicit Binder(const platform::DynamicLibrary& lib) : lib_(lib) {}

  template <class Fn>
  void Bind(Fn*& slot, const char* name) {
    slot = reinterpret_cast<Fn*>(lib_.Symbol(name));
    if (slot == nullptr && !err_) {
      err_ = loadFailure(NewError(std::string(kLibraryName) + " lacks " + name));
    }
  }
  const Error& err() const { return err_; }

 private:
  const platform::DynamicLibrary& lib_;
  Error err_;
};

// The dependencies of Debian's libcurl with the largest trees of their own,
// opened one by one before it. A library opened on its own is linked
// against its own few dependencies; opened as part of libcurl, each of its
// symbols would be looked up through all thirty libraries that libcurl
// brings. This takes a seventh off the loader's work. A name the system
// lacks is skipped: libcurl then loads what it needs as before.
constexpr const char* kOpenedAhead[] = {"libcrypto.so.3", "librtmp.so.1", "libgssapi_krb5.so.2",
                                        "libldap-2.5.so.0"};

void OpenDependencies() {
  // Stay loaded with libcurl, which holds them anyway.
  [[maybe_unused]] static platform::DynamicLibrary* opened[std::size(kOpenedAhead)] = {};
  for (size_t i = 0; i < std::size(kOpenedAhead); ++i) {
    auto dep = platform::DynamicLibrary::Open(kOpenedAhead[i]);
    if (!dep.err) opened[i] = dep->release();
  }
}

Result<const CurlLibrary*> Load() {
  OpenDependencies();
  auto lib = platform::DynamicLibrary::Open(kLibraryName);
  if (lib.err) return loadFailure(lib.err);
  static CurlLibrary table;
  Binder b(**lib);
  CURLcode (*global_init)(long) = nullptr;
  b.Bind(global_init, "curl_global_init");
  b.Bind(table.easy_init, "curl_easy_init");
  b.Bind(table.easy_setopt, "curl_easy_setopt");
  b.Bind(table.easy_getinfo, "curl_easy_getinfo");
  b.Bind(table.easy_reset, "curl_easy_reset");
  b.Bind(table.easy_cleanup, "curl_easy_cleanup");
  b.Bind(table.easy_pause, "curl_easy_pause");
  b.Bind(table.easy_strerror, "curl_easy_strerror");
  b.Bind(table.multi_init, "curl_multi_init");
  b.Bind(table.multi_add_handle, "curl_multi_add_handle");
  b.Bind(table.multi_remove_handle, "curl_multi_remove_handle");
  b.Bind(table.multi_perform, "curl_multi_perform");
  b.Bind(table.multi_poll, "curl_multi_poll");
  b.Bind(table.multi_wakeup, "curl_multi_wakeup");
  b.Bind(table.multi_info_read, "curl_multi_info_read");
  b.Bind(table.multi_cleanup, "curl_multi_cleanup");
  b.Bind(table.slist_append, "curl_slist_append");
  b.Bind(table.slist_free_all, "curl_slist_free_all");
  if (b.err()) return b.err();
  if (CURLcode rc = global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    return NewError("cannot initialise " + std::string(kLibraryName));
  }
  table.library = lib->release();
  return &table;
}

}  // namespace

Result<const CurlLibrary*> LoadCurl() {
  static std::once_flag once;
  static Result<const CurlLibrary*> loaded;
  std::call_once(once, [] { loaded = Load(); });
  return loaded;
}

Error LoadHttpLibrary() {
  return LoadCurl().err;
}

}  // namespace morva::httpclient
