// One HTTP exchange driven through its own curl multi handle, so that the
// response head can be handed out first and the body read as it arrives.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/error.h"
#include "http/message.h"
#include "httpclient/curl_library.h"
#include "httpclient/response_body.h"
#include "httpclient/trust_store.h"

namespace morva::httpclient {

class Transfer;

// An easy handle with the multi handle that drives it. The multi handle
// keeps the connection cache, so reusing the pair reuses connections.
struct Conn {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
};

// What one transport shares with the bodies it handed out: idle handles
// and the transfers in flight, found again by their request for cancelling.
class Pool {
 public:
  Pool() = default;
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  Result<Conn> Take(const CurlLibrary& api);
  void Give(Conn conn);
  void Register(const http::Request* key, Transfer* t);
  void Unregister(const http::Request* key, Transfer* t);
  void Cancel(const http::Request* key);
  void CloseIdle();

 private:
  static constexpr size_t kMaxIdle = 8;
  std::mutex mu_;
  const CurlLibrary* api_ = nullptr;
  std::vector<Conn> idle_;
  std::multimap<const http::Request*, Transfer*> flights_;
};

struct TransferOptions {
  std::string unixSocketPath;
  std::string proxy;  // empty: a direct connection
  TrustStore trust;
  std::chrono::milliseconds connectTimeout;
  std::chrono::milliseconds stallTimeout;
};

class Transfer {
 public:
  Transfer(const CurlLibrary& api, std::shared_ptr<Pool> pool, Conn conn);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Sends req (taking its body) and waits for the response head. On
  // success the transfer stays registered under req until it is destroyed.
  Error Begin(http::Request& req, const TransferOptions& options);

  int status() const { return status_; }
  http::Header& header() { return header_; }

  // Body bytes as they arrive; ErrEOF at the end, ErrUnexpectedEOF when the
  // connection ends before the stated length.
  Result<size_t> Read(char* buf, size_t n);
  // May be called from any thread while another one drives the transfer.
  void Cancel();

 private:
  static size_t OnHeader(char* data, size_t size, size_t n, void* self);
  static size_t OnWrite(char* data, size_t size, size_t n, void* self);
  static size_t OnRead(char* buf, size_t size, size_t n, void* self);

  Error Configure(http::Request& req, const TransferOptions& options);
  void SetMethod(const http::Request& req);
  Error SetHeaders(const http::Request& req);
  void HeaderLine(std::string_view line);
  template <class Stop>
  void RunUntil(Stop stop);
  void CollectDone();
  void Finish(Error err);
  Error Wrap(const std::string& why) const;
  // A failure to connect, as a DialError with the system's reason.
  Error DialFailure(CURLcode rc) const;
  size_t TakeBuffered(char* buf, size_t n);

  const CurlLibrary& api_;
  std::shared_ptr<Pool> pool_;
  Conn conn_;
  const http::Request* key_ = nullptr;
  std::string op_;  // "Get \"http://...\"" for error texts
  std::string unixSocketPath_;
  curl_slist* headers_ = nullptr;
  std::unique_ptr<http::Body> upload_;
  Error uploadErr_;
  bool added_ = false;
  std::atomic<bool> cancelled_{false};
  std::chrono::milliseconds stallTimeout_{};
  uint64_t moved_ = 0;  // bytes through the callbacks, to tell a stall

  int status_ = 0;
  http::Header header_;
  bool headDone_ = false;
  bool done_ = false;
  Error err_;  // why the transfer ended, when it failed

  // What arrived beyond the reader's room, kept for its next read.
  std::string buf_;
  size_t off_ = 0;
  char* direct_ = nullptr;  // the reader's buffer, filled first
  size_t directCap_ = 0;
  size_t directLen_ = 0;
  bool paused_ = false;      // held back until the reader asks again
  bool discarding_ = false;  // what arrives is dropped: the transfer ends
  char errbuf_[CURL_ERROR_SIZE] = {};
};

}  // namespace morva::httpclient
