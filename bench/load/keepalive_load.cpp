// A keep-alive load generator for the read benchmark: CONNECTIONS threads,
// each with one connection, send the same request (read from a file) one
// after another, each once the answer before it has come whole (its head,
// then Content-Length bytes), for SECONDS; prints the answers per second
// and how many were not 200.
//
//   keepalive_load PORT REQUEST_FILE CONNECTIONS SECONDS
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Counts {
  std::atomic<long> answers{0};
  std::atomic<long> failed{0};
};

int Connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
  int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

// Reads one answer off the front of what came; false when the connection ended.
bool ReadAnswer(int fd, std::string& got, bool& ok) {
  char buf[65536];
  size_t end;
  while ((end = got.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    got.append(buf, static_cast<size_t>(n));
  }
  size_t at = got.find("Content-Length: ");
  size_t length = at < end ? std::strtoul(got.c_str() + at + 16, nullptr, 10) : 0;
  while (got.size() < end + 4 + length) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    got.append(buf, static_cast<size_t>(n));
  }
  ok = got.compare(0, 13, "HTTP/1.1 200 ") == 0;
  got.erase(0, end + 4 + length);
  return true;
}

void Client(int port, const std::string& request, std::chrono::steady_clock::time_point until,
            Counts& counts) {
  int fd = Connect(port);
  std::string got;
  while (fd >= 0 && std::chrono::steady_clock::now() < until) {
    bool ok = false;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size()) ||
        !ReadAnswer(fd, got, ok)) {
      ::close(fd);
      fd = Connect(port);
      got.clear();
      ++counts.failed;
      continue;
    }
    ++counts.answers;
    if (!ok) ++counts.failed;
  }
  if (fd >= 0) ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s PORT REQUEST_FILE CONNECTIONS SECONDS\n", argv[0]);
    return 2;
  }
  int port = std::atoi(argv[1]);
  std::ifstream in(argv[2], std::ios::binary);
  std::string request((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int connections = std::atoi(argv[3]);
  double seconds = std::atof(argv[4]);
  Counts counts;
  auto start = std::chrono::steady_clock::now();
  auto until = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(seconds));
  std::vector<std::thread> clients;
  clients.reserve(static_cast<size_t>(connections));
  for (int i = 0; i < connections; ++i) {
    clients.emplace_back(Client, port, std::cref(request), until, std::ref(counts));
  }
  for (auto& t : clients) t.join();
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.0f requests/s, %ld not 200\n", static_cast<double>(counts.answers) / took,
              counts.failed.load());
  return counts.failed > 0 ? 1 : 0;
}
