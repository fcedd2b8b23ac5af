#include "server_connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace morva::e2e {

ServerConnection::~ServerConnection() {
  close(fd_);
}

long ServerConnection::Read(char* buf, size_t size) {
  ssize_t n;
  do {
    n = recv(fd_, buf, size, 0);
  } while (n < 0 && errno == EINTR);
  return n;
}

bool ServerConnection::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void ServerConnection::EndOutput() {
  shutdown(fd_, SHUT_WR);
}

void ServerConnection::ResetOnClose() {
  linger l{.l_onoff = 1, .l_linger = 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

}  // namespace morva::e2e
