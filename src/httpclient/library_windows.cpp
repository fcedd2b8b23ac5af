#include "httpclient/library.h"

namespace morva::httpclient {

// WinHTTP is linked in and part of every Windows system.
Error LoadHttpLibrary() {
  return {};
}

}  // namespace morva::httpclient
