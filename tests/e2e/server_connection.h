// One accepted connection of a test server: plain bytes over the socket,
// or TLS over it (server_identity.h). Owns the socket.
#pragma once

#include <cstddef>
#include <string_view>

namespace morva::e2e {

class ServerConnection {
 public:
  explicit ServerConnection(int fd) : fd_(fd) {}
  virtual ~ServerConnection();
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  // Bytes read into buf, 0 when the peer has ended, below 0 on failure.
  virtual long Read(char* buf, size_t size);
  // Whether Read has bytes at hand that polling the socket cannot show.
  virtual bool Buffered() const { return false; }
  // Whether all of bytes went out.
  virtual bool Write(std::string_view bytes);
  // Ends this side in order: the peer reads an end after what was sent.
  virtual void EndOutput();
  // Makes the close send a reset instead of an orderly end.
  void ResetOnClose();

  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace morva::e2e
