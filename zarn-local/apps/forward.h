// What the router changes in the heads it passes between a client and an
// app, as a proxy does (RFC 9110 7.6): the fields of one connection
// (Connection, the ones it names, Keep-Alive, Transfer-Encoding, TE,
// Upgrade...) stay with it, the framing is the router's own, and the app
// learns who asked and by which host.
#pragma once

#include <string>
#include <string_view>

#include "apps/answer.h"
#include "httpd/request.h"

namespace morva::apps {

// The head of the request to the app: the client's method and target
// over HTTP/1.1 on a connection of its own, its end-to-end fields, the
// body framed as given (None, Length or Chunked), X-Forwarded-For with the
// client's address added, X-Forwarded-Host and X-Forwarded-Proto.
std::string AppRequestHead(const httpd::HttpRequest& req, std::string_view clientAddress,
                           const BodyFraming& body);

// How the answer's body goes on to the client: with its length when the
// app gave one, else in chunks to an HTTP/1.1 client, or up to the end of
// the connection to an HTTP/1.0 one.
BodyFraming ClientFraming(const BodyFraming& fromApp, bool http11);

// The head of the answer to the client: the app's status and end-to-end
// fields, the framing given, and "Connection: close" unless the
// connection is kept.
std::string ClientAnswerHead(const AnswerHead& answer, const BodyFraming& toClient, bool keepAlive);

}  // namespace morva::apps
