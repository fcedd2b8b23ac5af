// A server on loopback for the WinHTTP transport's tests: it accepts up to
// a number of connections, one after the other, reads each request (head
// and body) and writes the same answer to each; a silent server holds its
// connection open until it is destroyed.
#pragma once

// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <mutex>
#include <string>
#include <thread>

namespace morva::httpclient {

class CannedAnswerServer {
 public:
  explicit CannedAnswerServer(std::string answer, bool silent = false, int connections = 1)
      : answer_(std::move(answer)) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener_, 4);
    int len = sizeof addr;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this, silent, connections] {
      for (int i = 0; i < connections && serve(silent); ++i) {
      }
    });
  }
  ~CannedAnswerServer() {
    SetEvent(stop_);
    closesocket(listener_);
    thread_.join();
    CloseHandle(stop_);
  }
  int port() const { return port_; }
  std::string url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
  }
  // Every request, once all the connections have been served.
  std::string received() {
    thread_.join();
    thread_ = std::thread([] {});
    return arrived();
  }
  // The requests that have arrived so far.
  std::string arrived() {
    std::lock_guard lock(mu_);
    return received_;
  }

 private:
  bool serve(bool silent) {
    SOCKET s = accept(listener_, nullptr, nullptr);
    if (s == INVALID_SOCKET) return false;
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      int n = recv(s, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    size_t head = request.find("\r\n\r\n");
    size_t cl = request.find("Content-Length: ");
    if (head != std::string::npos && cl != std::string::npos && cl < head) {
      size_t want = head + 4 + std::stoul(request.substr(cl + 16));
      while (request.size() < want) {
        int n = recv(s, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
    }
    {
      std::lock_guard lock(mu_);
      received_ += request;
    }
    if (silent)
      WaitForSingleObject(stop_, 10000);
    else
      send(s, answer_.data(), static_cast<int>(answer_.size()), 0);
    shutdown(s, SD_BOTH);
    closesocket(s);
    return true;
  }

  std::string answer_;
  std::mutex mu_;
  std::string received_;
  SOCKET listener_;
  int port_ = 0;
  HANDLE stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread thread_;
};

}  // namespace morva::httpclient
