// The registry's own account of the images it holds, through its HTTP API
// (the Docker registry API, version 2): the repositories of its catalogue
// and the tags of each. Asked while a request waits, each exchange within
// a short time and a bounded size.
//
// With credentials, a request carries them as basic authentication; a
// registry with a token service instead answers 401 with a Bearer
// challenge, and the token its realm gives for the same credentials is
// sent in their place.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace morva::zarnlocal {

class Registry {
 public:
  // url like "http://127.0.0.1:5000"; an empty one is no registry.
  static Result<Registry> Parse(const std::string& url);

  void SetCredentials(std::string user, std::string password);
  // "namespace/name" of every repository.
  Result<std::vector<std::string>> Repositories();
  // The tags of one repository; none when it is unknown.
  Result<std::vector<std::string>> Tags(const std::string& repository);

 private:
  Result<std::vector<std::string>> List(const std::string& path, const char* member);
  // The answer to a GET of path, after a token when the registry asks for one.
  Result<std::string> Get(const std::string& path);
  Result<std::string> Ask(const std::string& host, int port, const std::string& target,
                          const std::string& authorization) const;
  // The bearer token the challenge's realm gives for the credentials.
  Result<std::string> FetchToken(const std::map<std::string, std::string>& challenge);
  std::string Basic() const;

  std::string host_;
  int port_ = 0;
  std::string user_, password_;
  std::map<std::string, std::string> tokens_;  // by scope, for this object's requests
};

// The list of strings a registry's answer holds in the member of its JSON
// object: a 200 answer, whole or in chunks; a 404 holds none.
Result<std::vector<std::string>> RegistryList(std::string_view answer, const char* member);

// Each account pushes under a namespace made from its access key, in
// lower case.
std::string RegistryNamespace(const std::string& account);

// A registry's answer split: its status, a header's value, its body
// (chunks joined).
struct RegistryAnswer {
  int status = 0;
  std::string head;  // the header lines, names as sent
  std::string body;
  // The first value of the header, letter case of the name aside.
  std::string Header(std::string_view name) const;
};
Result<RegistryAnswer> ReadRegistryAnswer(std::string_view answer);

}  // namespace morva::zarnlocal
