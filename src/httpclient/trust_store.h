// Which certificates an https connection trusts, from the variables that
// OpenSSL programs read: SSL_CERT_FILE (a file of PEM certificates) and
// SSL_CERT_DIR (a folder of them, by hash). Unset, the system's store is
// used. The HTTP library is told them itself, since it is built with a
// fixed bundle and never reads the variables.
#pragma once

#include <string>

namespace morva::httpclient {

struct TrustStore {
  std::string file;  // SSL_CERT_FILE; empty for the system's
  std::string dir;   // SSL_CERT_DIR; empty for the system's

  // An empty value counts as unset.
  static TrustStore FromEnvironment();
};

}  // namespace morva::httpclient
