// Log records in the shape of bunyan's JSON lines, for the log command's
// "bunyan" form.
#pragma once

#include <cstdint>
#include <string_view>

#include "json/codec.h"
#include "records/instance.h"

namespace morva::commands {

// Its texts are those of the record it was made from, which it must not
// outlive: it is made to be written out at once.
struct recordBunyan {
  std::string_view InstanceID;
  std::string_view Message;
  std::string_view Timestamp;  // as the controller wrote it
  std::string_view Type;       // the output stream
  int32_t Pid = 0;
  int32_t Level = 0;
  int32_t LogVersion = 0;

  static constexpr auto JsonFields() {
    namespace j = ::morva::json;
    using B = recordBunyan;
    return j::Fields(j::Field("hostname", &B::InstanceID), j::Field("msg", &B::Message),
                     j::Field("time", &B::Timestamp), j::Field("name", &B::Type),
                     j::Field("pid", &B::Pid), j::Field("level", &B::Level),
                     j::Field("v", &B::LogVersion));
  }
};

// Takes the record's texts; the level is that of the first level word
// ("TRACE" 10 ... "FATAL" 60, case-sensitive) found in the message, 20
// when there is none.
recordBunyan recode_bunyan(const api::Record& record);

}  // namespace morva::commands
