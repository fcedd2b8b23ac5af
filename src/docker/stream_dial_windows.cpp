// The system headers need this order.
// clang-format off
#include <winsock2.h>
#include <afunix.h>
#include <windows.h>
// clang-format on

#include <atomic>

#include "chrono/duration.h"
#include "docker/stream_transport_windows.h"
#include "httpclient/dial_error.h"
#include "platform/connect_error.h"
#include "platform/wide_string_windows.h"

namespace morva::docker {
namespace {

Error socketError(const std::string& what) {
  return NewError(what + ": " + platform::SystemErrorText(static_cast<DWORD>(WSAGetLastError())));
}

// A read or write that waited the whole stall limit without a byte, as the
// HTTP transport words it.
Error stalled(const char* what, std::chrono::milliseconds stall) {
  return NewError(std::string(what) + ": nothing sent or received for " + DurationString(stall));
}

// A connection the system did not make, with its reason for the client.
Error dialError(const std::string& what, int code) {
  return MakeError<httpclient::DialError>(what + ": " + platform::ConnectErrorText(code),
                                          platform::ConnectFailureOf(code));
}

class UnixSocket final : public Stream {
 public:
  // A daemon that goes silent ends the wait after stall.
  UnixSocket(SOCKET s, std::chrono::milliseconds stall) : s_(s), stall_(stall) {
    const DWORD millis = static_cast<DWORD>(stall.count());
    setsockopt(s_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&millis), sizeof millis);
    setsockopt(s_, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&millis), sizeof millis);
  }
  ~UnixSocket() override { closesocket(s_); }
  Result<size_t> Read(char* buf, size_t n) override {
    int want = static_cast<int>(n > (1u << 30) ? (1u << 30) : n);
    int got = recv(s_, buf, want, 0);
    if (aborted_) return Result<size_t>(0, NewError("read: connection aborted"));
    if (got < 0 && WSAGetLastError() == WSAETIMEDOUT)
      return Result<size_t>(0, stalled("read", stall_));
    if (got < 0) return Result<size_t>(0, socketError("read"));
    return static_cast<size_t>(got);
  }
  Error Write(std::string_view data) override {
    while (!data.empty()) {
      int chunk = static_cast<int>(data.size() > (1u << 30) ? (1u << 30) : data.size());
      int n = send(s_, data.data(), chunk, 0);
      if (aborted_) return NewError("write: connection aborted");
      if (n < 0 && WSAGetLastError() == WSAETIMEDOUT) return stalled("write", stall_);
      if (n <= 0) return socketError("write");
      data.remove_prefix(static_cast<size_t>(n));
    }
    return {};
  }
  // Shutting the socket down wakes a thread blocked in recv or send.
  void Abort() override {
    aborted_ = true;
    shutdown(s_, SD_BOTH);
  }

 private:
  SOCKET s_;
  std::chrono::milliseconds stall_;
  std::atomic<bool> aborted_{false};
};

// Overlapped I/O on the pipe, so that a read can be abandoned from another
// thread: each call waits for its own completion or for the abort event.
class NamedPipe final : public Stream {
 public:
  NamedPipe(HANDLE h, std::chrono::milliseconds stall)
      : h_(h),
        stall_(stall),
        io_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        abort_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~NamedPipe() override {
    CloseHandle(h_);
    CloseHandle(io_);
    CloseHandle(abort_);
  }
  Result<size_t> Read(char* buf, size_t n) override {
    DWORD want = static_cast<DWORD>(n > (1u << 30) ? (1u << 30) : n);
    Result<DWORD> got =
        transfer([&](OVERLAPPED* ov) { return ReadFile(h_, buf, want, nullptr, ov); });
    if (got.err) return Result<size_t>(0, got.err);
    return static_cast<size_t>(*got);
  }
  Error Write(std::string_view data) override {
    while (!data.empty()) {
      DWORD chunk = static_cast<DWORD>(data.size() > (1u << 30) ? (1u << 30) : data.size());
      Result<DWORD> n =
          transfer([&](OVERLAPPED* ov) { return WriteFile(h_, data.data(), chunk, nullptr, ov); });
      if (n.err) return n.err;
      if (*n == 0) return NewError("write: pipe closed");
      data.remove_prefix(*n);
    }
    return {};
  }
  void Abort() override { SetEvent(abort_); }

 private:
  template <class Start>
  Result<DWORD> transfer(Start start) {
    OVERLAPPED ov{};
    ov.hEvent = io_;
    ResetEvent(io_);
    if (!start(&ov) && GetLastError() != ERROR_IO_PENDING) return finish(GetLastError());
    HANDLE events[2] = {io_, abort_};
    // A daemon that goes silent ends the wait after the stall limit.
    DWORD which = WaitForMultipleObjects(2, events, FALSE, static_cast<DWORD>(stall_.count()));
    DWORD n = 0;
    if (which != WAIT_OBJECT_0) {
      CancelIoEx(h_, &ov);
      GetOverlappedResult(h_, &ov, &n, TRUE);
      if (which == WAIT_TIMEOUT) return Result<DWORD>(0, stalled("pipe", stall_));
      return Result<DWORD>(0, NewError("pipe: connection aborted"));
    }
    if (!GetOverlappedResult(h_, &ov, &n, FALSE)) return finish(GetLastError());
    return n;
  }
  // The other end closing the pipe is the end of the stream.
  static Result<DWORD> finish(DWORD code) {
    if (code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED || code == ERROR_HANDLE_EOF) {
      return DWORD{0};
    }
    return Result<DWORD>(0, NewError("pipe: " + platform::SystemErrorText(code)));
  }

  HANDLE h_;
  std::chrono::milliseconds stall_;
  HANDLE io_, abort_;
};

}  // namespace

Result<std::shared_ptr<Stream>> DialUnixSocket(const std::string& path,
                                               std::chrono::milliseconds stall) {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) return socketError("WSAStartup");
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return NewError("dial unix " + path + ": path too long");
  path.copy(addr.sun_path, path.size());
  SOCKET s = socket(AF_UNIX, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) return socketError("dial unix " + path);
  if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    Error err = dialError("dial unix " + path + ": connect", WSAGetLastError());
    closesocket(s);
    return err;
  }
  return std::shared_ptr<Stream>(std::make_shared<UnixSocket>(s, stall));
}

std::string PipePath(const std::string& name) {
  std::string path = name;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

Result<std::shared_ptr<Stream>> DialNamedPipe(const std::string& name,
                                              std::chrono::milliseconds stall) {
  std::wstring path = platform::Widen(PipePath(name));
  for (int attempt = 0;; ++attempt) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      return std::shared_ptr<Stream>(std::make_shared<NamedPipe>(h, stall));
    }
    DWORD code = GetLastError();
    // Every instance of the pipe is busy serving another client: wait for
    // one to come free, as the daemon's own clients do.
    if (code == ERROR_PIPE_BUSY && attempt < 3 && WaitNamedPipeW(path.c_str(), 2000)) continue;
    return dialError("open " + PipePath(name), static_cast<int>(code));
  }
}

}  // namespace morva::docker
