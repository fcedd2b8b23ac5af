// One client connection of the app router: its requests one after another,
// each answered by the router itself (no such app, no instance up, a
// request it cannot read) or passed to an instance of the app and its
// answer passed back, both as they come.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "apps/backends.h"
#include "apps/body.h"
#include "apps/options.h"
#include "apps/socket.h"
#include "httpd/request.h"

namespace morva::apps {

// Since when a connection waits for a request, in nanoseconds of the
// steady clock; 0 while it serves one.
using WaitingSince = std::atomic<int64_t>;

class Session {
 public:
  // The session keeps waiting up to date.
  Session(Stream client, const AppRouterOptions& options, Backends& backends,
          const StopSignal& stop, WaitingSince& waiting);

  // Serves the connection until it ends.
  void Run();

 private:
  void Linger();
  // Each returns whether the connection is kept for another request.
  bool ServeOne();
  bool Forward(const httpd::RequestReader& reader, Stream& app);
  bool PassAnswer(const httpd::HttpRequest& req, bool keepAlive, Inbox& fromApp);
  // The router's own answer, a line of text (none to a HEAD).
  bool Answer(int status, std::string_view text, bool keepAlive);

  // The head of the next request, read into reader.
  Outcome ReadHead(httpd::RequestReader& reader);
  // A connection to the first instance of ports that takes one.
  Outcome Connect(const std::vector<uint16_t>& ports, int& fd);
  // The app's answer head past its interim answers; the status to answer
  // with instead (502, 504), or 0; -1 when the router stops.
  int ReadAnswerHead(Inbox& fromApp, AnswerHead& head);

  Stream client_;
  const AppRouterOptions& options_;
  Backends& backends_;
  const StopSignal& stop_;
  WaitingSince& waiting_;
  Inbox fromClient_;
  std::string clientAddress_;
  bool answeringHead_ = false;
};

}  // namespace morva::apps
