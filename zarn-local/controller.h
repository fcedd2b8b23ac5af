// The controller behind the HTTP server: every request is journaled,
// authenticated, routed and answered with "X-Reqid" and "X-Log" headers,
// errors in the controller's JSON shape.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "httpd/request.h"
#include "httpd/response.h"
#include "journal.h"
#include "router.h"
#include "service.h"

namespace morva::zarnlocal {

class Controller {
 public:
  explicit Controller(Service& svc);

  // Opens the journal when the settings name one.
  morva::Error OpenJournal();
  httpd::HttpResponse Handle(const httpd::HttpRequest& req);
  // The answer to a request the HTTP layer refused (400, 408, 413, 414,
  // 431, 501, 505) or whose handler failed (500), given what was read of it.
  static httpd::HttpResponse Refuse(int status, const httpd::HttpRequest& req);

 private:
  // `trusted` names the account of a request that needs no signature.
  Reply Dispatch(const httpd::HttpRequest& req, std::string_view rawPath, std::string_view rawQuery,
                 const std::string* trusted, std::vector<std::string>& xlog);

  Service& svc_;
  Router router_ = ApiRouter();
  Journal journal_;
};

// 16 characters of URL-safe base64 over the process id and the time.
std::string NewRequestId();

}  // namespace morva::zarnlocal
