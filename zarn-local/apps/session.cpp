#include "apps/session.h"

#include <optional>

#include "apps/forward.h"
#include "apps/host.h"
#include "httpd/response.h"

namespace morva::apps {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Interim answers (100 Continue, 103 Early Hints) an app may send before
// its answer; past this it is taken as one that never answers.
constexpr int kMaxInterimAnswers = 8;

// How long a connection that ends is read from before it is closed.
constexpr milliseconds kLinger{2000};

// What ReadAnswerHead gives when the router stops.
constexpr int kStopped = -1;

// Feeds the reader the head's lines one at a time, so that it stops at
// the end of the head: the body is passed on, not read into the request.
size_t FeedHead(httpd::RequestReader& reader, std::string_view bytes) {
  size_t used = 0;
  while (reader.state() == httpd::RequestReader::State::Head && used < bytes.size()) {
    size_t end = bytes.find('\n', used);
    std::string_view line =
        bytes.substr(used, end == std::string_view::npos ? end : end + 1 - used);
    size_t n = reader.Feed(line);
    used += n;
    if (n < line.size()) break;
  }
  return used;
}

BodyFraming RequestFraming(const httpd::RequestReader& reader) {
  if (reader.chunked()) return {BodyFraming::Kind::Chunked, 0};
  if (reader.statedLength() > 0) return {BodyFraming::Kind::Length, reader.statedLength()};
  return {};
}

milliseconds Left(Clock::time_point deadline) {
  return std::max(milliseconds(0),
                  std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
}

}  // namespace

Session::Session(Stream client, const AppRouterOptions& options, Backends& backends,
                 const StopSignal& stop, WaitingSince& waiting)
    : client_(std::move(client)),
      options_(options),
      backends_(backends),
      stop_(stop),
      waiting_(waiting),
      fromClient_(client_, options.readSize),
      clientAddress_(client_.PeerAddress()) {}

void Session::Run() {
  while (ServeOne()) {
  }
  client_.ShutdownWrite();
  Linger();
}

// Closing with bytes of the client unread resets the connection, and the
// reset can overtake the answer: what still comes is read and dropped, for
// a while.
void Session::Linger() {
  Clock::time_point deadline = Clock::now() + std::min(kLinger, options_.readTimeout);
  do {
    fromClient_.Consume(fromClient_.View().size());
  } while (fromClient_.Fill(Left(deadline)) == Outcome::Done);
}

Outcome Session::ReadHead(httpd::RequestReader& reader) {
  // Idle until the first byte comes, then the whole head within the read
  // timeout.
  std::optional<Clock::time_point> deadline;
  // Never 0, which would say it serves one.
  waiting_ = std::max<int64_t>(1, Clock::now().time_since_epoch().count());
  while (true) {
    fromClient_.Consume(FeedHead(reader, fromClient_.View()));
    if (reader.state() != httpd::RequestReader::State::Head) {
      waiting_ = 0;
      return Outcome::Done;
    }
    if (!deadline && !fromClient_.Empty()) deadline = Clock::now() + options_.readTimeout;
    Outcome o = fromClient_.Fill(deadline ? Left(*deadline) : options_.idleTimeout);
    // A connection idle for long enough just ends.
    if (o == Outcome::TimedOut && !deadline) return Outcome::End;
    if (o != Outcome::Done) return o;
    if (!deadline) deadline = Clock::now() + options_.readTimeout;
  }
}

bool Session::ServeOne() {
  httpd::RequestReader reader(options_.request);
  answeringHead_ = false;
  Outcome head = ReadHead(reader);
  if (head == Outcome::TimedOut) return Answer(408, "the request did not come in time", false);
  if (head != Outcome::Done) return false;
  if (reader.state() == httpd::RequestReader::State::Failed) {
    return Answer(reader.failure(), "the request cannot be read", false);
  }
  const httpd::HttpRequest& req = reader.request();
  answeringHead_ = req.method == "HEAD";
  // An answer of the router's own leaves the body unread: the connection
  // ends after it.
  bool keep = reader.keepAlive() && reader.state() == httpd::RequestReader::State::Done;
  auto vexa = VexaOfHost(req.host);
  if (!vexa) return Answer(503, "no app here: ask for http://<vexa>.localhost:<port>/", keep);
  std::string name(*vexa);
  auto ports = backends_.InTurn(name);
  if (ports.empty()) return Answer(503, "vexa " + name + " has no running instance", keep);
  int fd = -1;
  Outcome dialed = Connect(ports, fd);
  if (dialed == Outcome::Stopped) return false;
  if (dialed != Outcome::Done) {
    return Answer(502, "no instance of vexa " + name + " takes connections", keep);
  }
  Stream app(fd, stop_);
  return Forward(reader, app);
}

Outcome Session::Connect(const std::vector<uint16_t>& ports, int& fd) {
  Outcome last = Outcome::Failed;
  for (uint16_t port : ports) {
    last = Dial(port, options_.connectTimeout, stop_, fd);
    if (last == Outcome::Done || last == Outcome::Stopped) break;
  }
  return last;
}

bool Session::Forward(const httpd::RequestReader& reader, Stream& app) {
  const httpd::HttpRequest& req = reader.request();
  BodyFraming body = RequestFraming(reader);
  if (reader.expectsContinue() &&
      client_.Write(httpd::kContinueHead, options_.readTimeout) != Outcome::Done) {
    return false;
  }
  Outcome sent = app.Write(AppRequestHead(req, clientAddress_, body), options_.appTimeout);
  if (sent == Outcome::Stopped) return false;
  if (sent != Outcome::Done) {
    return Answer(502, "the app's instance did not take the request", false);
  }
  BodyReader fromClient(fromClient_, body, options_.readTimeout, options_.request.maxLine);
  BodyWriter toApp(app, body.kind, options_.appTimeout);
  switch (Copy(fromClient, toApp)) {
    case CopyEnd::Finished:
      break;
    case CopyEnd::Malformed:
      return Answer(400, "the request's chunks cannot be read", false);
    case CopyEnd::SinkFailed:
      return Answer(502, "the app's instance did not take the request", false);
    case CopyEnd::SourceTimedOut:
      return Answer(408, "the request's body did not come in time", false);
    case CopyEnd::SourceCut:
    case CopyEnd::Stopped:
      return false;
  }
  Inbox fromApp(app, options_.readSize);
  return PassAnswer(req, reader.keepAlive(), fromApp);
}

bool Session::PassAnswer(const httpd::HttpRequest& req, bool keepAlive, Inbox& fromApp) {
  AnswerHead head;
  int failure = ReadAnswerHead(fromApp, head);
  if (failure == kStopped) return false;
  if (failure == 504) return Answer(504, "the app's instance did not answer in time", false);
  if (failure != 0) return Answer(502, "the app's instance gave no answer it could pass on", false);
  BodyFraming fromAppBody;
  if (!FramingOf(head, req.method, fromAppBody)) {
    return Answer(502, "the app's answer cannot be read", false);
  }
  BodyFraming toClient = ClientFraming(fromAppBody, req.http11);
  bool keep = keepAlive && toClient.kind != BodyFraming::Kind::ToClose;
  if (client_.Write(ClientAnswerHead(head, toClient, keep), options_.readTimeout) !=
      Outcome::Done) {
    return false;
  }
  BodyReader fromBody(fromApp, fromAppBody, options_.appTimeout, options_.maxAnswerLine);
  BodyWriter toBody(client_, toClient.kind, options_.readTimeout);
  // A body cut short is cut short for the client too: the connection ends
  // before the length or the last chunk said it would.
  return Copy(fromBody, toBody) == CopyEnd::Finished && keep;
}

int Session::ReadAnswerHead(Inbox& fromApp, AnswerHead& head) {
  for (int interim = 0; interim <= kMaxInterimAnswers; ++interim) {
    AnswerReader reader(options_.maxAnswerLine, options_.maxAnswerHead);
    while (reader.state() == AnswerReader::State::Head) {
      fromApp.Consume(reader.Feed(fromApp.View()));
      if (reader.state() != AnswerReader::State::Head) break;
      Outcome o = fromApp.Fill(options_.appTimeout);
      if (o == Outcome::Stopped) return kStopped;
      if (o == Outcome::TimedOut) return 504;
      if (o != Outcome::Done) return 502;
    }
    if (reader.state() == AnswerReader::State::Failed) return 502;
    head = reader.head();
    // 101 would switch protocols, which the router never asked for.
    if (head.status == 101) return 502;
    if (head.status >= 200) return 0;
  }
  return 502;
}

bool Session::Answer(int status, std::string_view text, bool keepAlive) {
  httpd::HttpResponse r;
  r.status = status;
  r.contentType = "text/plain; charset=utf-8";
  std::string body = std::string(text) + "\n";
  r.body = body;
  int idleSeconds = static_cast<int>(options_.idleTimeout.count() / 1000);
  std::string head = httpd::ResponseHead(r, keepAlive, idleSeconds);
  std::string_view sent = answeringHead_ ? std::string_view() : r.body;
  return client_.Write(head, sent, options_.readTimeout) == Outcome::Done && keepAlive;
}

}  // namespace morva::apps
