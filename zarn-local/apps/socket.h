// The router's connections as blocking streams with bounded waits: every
// wait ends when its time is up or when the router stops, whichever comes
// first. Every socket call of the router is in socket_posix.cpp (and
// httpd's net_posix.cpp, whose listener and accept it uses).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace morva::apps {

// Ends every wait of the streams made with it at once, for good; safe
// from any thread.
class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  bool ok() const { return readFd_ >= 0; }
  void Raise();
  // What a wait watches beside its socket.
  int fd() const { return readFd_; }

 private:
  int readFd_ = -1;
  std::atomic<int> writeFd_{-1};
};

enum class Outcome { Done, End, TimedOut, Stopped, Failed };

struct ReadResult {
  Outcome outcome;
  size_t bytes = 0;
};

// A connected non-blocking socket, closed with the stream.
class Stream {
 public:
  Stream(int fd, const StopSignal& stop) : fd_(fd), stopFd_(stop.fd()) {}
  ~Stream();
  Stream(Stream&& other) noexcept : fd_(other.fd_), stopFd_(other.stopFd_) { other.fd_ = -1; }
  Stream& operator=(Stream&&) = delete;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // What has come, up to size bytes, waiting for it up to limit: Done
  // with the bytes, or End once the peer closed its side.
  ReadResult Read(char* buffer, size_t size, std::chrono::milliseconds limit);
  // All of first and then second; each wait for the peer to take more is
  // bounded by limit.
  Outcome Write(std::string_view first, std::string_view second, std::chrono::milliseconds limit);
  Outcome Write(std::string_view bytes, std::chrono::milliseconds limit) {
    return Write(bytes, {}, limit);
  }
  // The peer reads the end of what was sent; reading goes on.
  void ShutdownWrite();
  // The peer's address as text, "127.0.0.1" or "::1".
  std::string PeerAddress() const;

 private:
  // Done once fd is ready for events.
  Outcome WaitFor(short events, std::chrono::milliseconds limit) const;

  int fd_;
  int stopFd_;
};

// Ends the connection of fd in both directions, from any thread: its
// waits wake and find it ended.
void EndConnection(int fd);

// Waits for fd to be readable (a listener: for a connection); a negative
// limit waits as long as it takes.
Outcome WaitReadable(int fd, const StopSignal& stop, std::chrono::milliseconds limit);

// A stream to 127.0.0.1:port, connected within limit; Done or Failed,
// TimedOut, Stopped.
Outcome Dial(uint16_t port, std::chrono::milliseconds limit, const StopSignal& stop, int& fd);

}  // namespace morva::apps
