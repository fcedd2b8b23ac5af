// Reading one HTTP/1.x request from the bytes of a connection as they
// arrive: the head line by line, then a body of stated length or in
// chunks. Every part has a bound, checked before what passes it is kept:
// a line, the head as a whole, and the body however it is sent. The
// framing is strict (RFC 9112): what a peer could read otherwise than we
// do, such as a bare CR, control bytes or a second Host, is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morva::httpd {

struct HttpRequest {
  std::string method;
  // As sent, without a "#fragment"; an absolute-form target ("http://h/p")
  // is given in origin form ("/p").
  std::string target;
  // The Host header, or the authority of an absolute-form target.
  std::string host;
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
  std::string body;
  bool http11 = true;  // else HTTP/1.0

  // The first value of a header (names compared without letter case), or
  // an empty text.
  std::string_view Header(std::string_view name) const;
};

struct RequestLimits {
  size_t maxLine = 8192;      // one line of the head or of a chunk, with its line end
  size_t maxHead = 64 << 10;  // the request line and every header line together
  size_t maxBody = 16 << 20;
  std::set<std::string, std::less<>> methods;  // anything else is refused
};

class RequestReader {
 public:
  enum class State { Head, Body, Done, Failed };

  explicit RequestReader(RequestLimits limits) : limits_(std::move(limits)) {}

  // Takes what it can of the bytes and says how many it took. The end of a
  // line not yet complete is left for the next call, which must pass it
  // again with what came after it.
  size_t Feed(std::string_view bytes);
  // Back to reading a new request.
  void Reset();

  State state() const { return state_; }
  // The status a refused request is answered with: 400, 413, 414, 431,
  // 501 (a method or transfer coding not served) or 505 (HTTP/2 and later).
  int failure() const { return failure_; }
  // What was read of the request; whole once Done.
  const HttpRequest& request() const { return request_; }
  HttpRequest TakeRequest() { return std::move(request_); }
  // Whether the connection may carry another request after the answer.
  bool keepAlive() const { return keepAlive_; }
  // The head asked for "100 Continue" before its body is sent.
  bool expectsContinue() const { return expectContinue_; }
  // Once the head is read: whether the body comes in chunks, and else
  // its stated length.
  bool chunked() const { return chunked_; }
  uint64_t statedLength() const { return chunked_ ? 0 : statedLength_; }
  // Room for a body of stated length at once, none to spare; called once
  // the memory is granted.
  void ReserveBody();

 private:
  enum class Chunk { Size, Data, DataEnd, Trailer };

  size_t FeedHead(std::string_view bytes);
  size_t FeedBody(std::string_view bytes);
  size_t FeedChunks(std::string_view bytes);
  // The next whole line (without its CRLF) into line; 0 when it has not
  // all come yet, else the bytes it took. A line too long fails with status.
  size_t NextLine(std::string_view bytes, int status, std::string_view& line);
  void RequestLine(std::string_view line);
  bool SetTarget(std::string_view target);
  void HeaderLine(std::string_view line);
  void HeadDone();
  void ReadCodings(std::string_view value);
  void ChunkSize(std::string_view line);
  void Fail(int status);

  RequestLimits limits_;
  State state_ = State::Head;
  Chunk chunk_ = Chunk::Size;
  int failure_ = 0;
  HttpRequest request_;
  bool requestLineSeen_ = false;
  size_t headBytes_ = 0;
  size_t searched_ = 0;  // bytes of the coming line known to hold no line end
  bool chunked_ = false;
  uint64_t left_ = 0;  // bytes still to come of the body or of this chunk
  uint64_t statedLength_ = 0;
  bool http11_ = false;
  bool keepAlive_ = true;
  bool expectContinue_ = false;
  bool absoluteForm_ = false;
  int hosts_ = 0;
  // The codings of every Transfer-Encoding line, in order: some were
  // named, chunked came last, something came after chunked or was not a
  // token, some coding is not one we serve.
  bool codings_ = false, chunkedLast_ = false, codingsBad_ = false, codingsUnknown_ = false;
};

}  // namespace morva::httpd
