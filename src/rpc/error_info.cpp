#include "rpc/error_info.h"

#include "http/status.h"
#include "json/writer.h"

namespace morva::rpc {

std::string ErrorInfo::Error() const {
  if (!Err.empty()) return Err;
  return std::string(http::StatusText(Code));
}

std::string ErrorInfo::ErrorDetail() const {
  json::Writer w;
  w.BeginObject().Key("error").String(Err).Key("desc").String(Desc).Key("reqid").String(Reqid);
  w.Key("details");
  if (Details.empty()) {
    w.Null();
  } else {
    w.BeginArray();
    for (const std::string& d : Details) w.String(d);
    w.EndArray();
  }
  w.Key("code").Int(Code).EndObject();
  return w.Take();
}

}  // namespace morva::rpc
