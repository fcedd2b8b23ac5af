// The per-user credential store: encrypted "property" files in the
// program's application-data folder. The tool keeps one property,
// "digestauth", holding the access key and secret key.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "credentials/error_info.h"

namespace morva::credentials {

struct DigestAuth {
  std::string AccessKey;
  std::string SecretKey;
};

// An environment variable's value, empty when it is unset: the process's
// own, or the one a command was handed (its invocation, a test's).
using EnvLookup = std::function<std::string(const std::string& name)>;
EnvLookup ProcessEnvironment();

// LOCALAPPDATA (or APPDATA)/<name>/conf, else <home>/.<name in lower case>
// (hidden), where home is HOME or HOMEDRIVE followed by HOMEPATH. The folder
// is created (0700); the path comes back even when that fails. The
// variables are getenv's.
Result<std::string> GetAppDataDir(const std::string& name,
                                  const EnvLookup& getenv = ProcessEnvironment());
Error SetHiddenFile(const std::string& path);

// The file is <folder>/.<property>, replaced whole with mode 0600. Before a
// value is encrypted or decrypted, the process is kept out of core files.
Error SaveProperty(const std::string& name, const std::string& property, const std::string& value,
                   const EnvLookup& getenv = ProcessEnvironment());
Result<std::string> LoadProperty(const std::string& name, const std::string& property,
                                 const EnvLookup& getenv = ProcessEnvironment());
Error RemoveProperty(const std::string& name, const std::string& property,
                     const EnvLookup& getenv = ProcessEnvironment());

// Keys holding a control character are neither saved nor loaded: the
// error is a KeyTextError (credentials/key_text.h).
Error SaveDigestAuth(const std::string& accessKey, const std::string& secretKey,
                     const std::string& name, const EnvLookup& getenv = ProcessEnvironment());
Result<DigestAuth> LoadDigestAuth(const std::string& name,
                                  const EnvLookup& getenv = ProcessEnvironment());
// The keys of a decrypted credential file: a JSON object whose missing
// members give empty keys.
Result<DigestAuth> DecodeDigestAuth(std::string_view plain);

}  // namespace morva::credentials
