/*
 * Fills both trust locations from the environment on each call, keeping nothing between calls.
 */
#include "httpclient/trust_store.h"

#include "platform/env.h"

namespace morva::httpclient {

TrustStore TrustStore::FromEnvironment() {
  return {platform::Getenv("SSL_CERT_FILE"), platform::Getenv("SSL_CERT_DIR")};
}

}  // namespace morva::httpclient
