// The error of a controller answer other than 200.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace morva::rpc {

class ErrorInfo final : public ErrorValue {
 public:
  std::string Err;                   // error name from the body, or the whole body text
  std::string Desc;                  // description from the body
  std::string Reqid;                 // first "X-Reqid" of the answer
  std::vector<std::string> Details;  // every "X-Log" of the answer
  int32_t Code = 0;                  // HTTP status

  // Err, or the status's reason phrase when Err is empty.
  std::string Error() const override;
  const std::string& ErrorDesc() const { return Desc; }
  // {"error":…,"desc":…,"reqid":…,"details":[…] or null,"code":N}
  std::string ErrorDetail() const;
  int32_t HttpCode() const { return Code; }
};

}  // namespace morva::rpc
