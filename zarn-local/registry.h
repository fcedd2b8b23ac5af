// The registry's own account of the images it holds, through its HTTP API
// (the Docker registry API, version 2): the repositories of its catalogue
// and the tags of each. Asked while a request waits, within a short time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace morva::zarnlocal {

class Registry {
 public:
  // url like "http://127.0.0.1:5000"; an empty one is no registry.
  static Result<Registry> Parse(const std::string& url);

  // "namespace/name" of every repository.
  Result<std::vector<std::string>> Repositories() const;
  // The tags of one repository; none when it is unknown.
  Result<std::vector<std::string>> Tags(const std::string& repository) const;

 private:
  Result<std::vector<std::string>> List(const std::string& path, const char* member) const;

  std::string host_;
  int port_ = 0;
};

// The list of strings a registry's answer holds in the member of its JSON
// object: a 200 answer, whole or in chunks; a 404 holds none.
Result<std::vector<std::string>> RegistryList(std::string_view answer, const char* member);

// Each account pushes under a namespace made from its access key, in
// lower case.
std::string RegistryNamespace(const std::string& account);

}  // namespace morva::zarnlocal
