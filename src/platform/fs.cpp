#include "platform/fs.h"

namespace morva::platform {

bool IsNotExist(const Error& err) {
  const auto* pathErr = err.As<PathError>();
  return pathErr != nullptr && pathErr->NotExist();
}

}  // namespace morva::platform
