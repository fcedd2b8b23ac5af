// Peak memory of answers as a controller may send them, honest or not. Each
// case runs in a process of its own (forked before anything is loaded),
// which receives the answer through the RPC layer over the real HTTP
// transport into the records the commands decode it into, from a loopback
// server in another process that makes the answer as it writes it. The
// figure is the receiving process's peak resident memory (getrusage)
// against the bytes that arrived.
//
//   build/release/bench/answer_memory/answer_memory_bench [case...]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/large_answer.h"
#include "httpclient/curl_transport.h"
#include "records/instance.h"
#include "records/vexa.h"
#include "rpc/client.h"

namespace {

using morva::Error;

// One log record of the answer, with the comma before all but the first.
std::string LogRecord(size_t i, size_t messageBytes) {
  std::string message = "request " + std::to_string(i) + " ";
  message.resize(std::max(message.size(), messageBytes), 'm');
  return std::string(i ? "," : "") + R"({"instance_id":"i-7f3a9c2b)" + std::to_string(i % 16) +
         R"(","message":")" + message +
         R"(","timestamp":"2017-06-01T08:00:00.000001+08:00","type":"stdout"})";
}

// An answer as the server writes it: its head, then pieces of its body
// until next gives an empty one.
struct Answer {
  std::string head;  // the header lines after the status line
  std::function<std::string()> next;
  // How long the connection stays open after the last piece, as a peer
  // that stops sending without closing keeps it.
  std::chrono::milliseconds linger{0};
};

// A log answer of count records, record i with a message of sizeOf(i)
// bytes.
Answer LogAnswer(size_t count, bool stateLength, const std::function<size_t(size_t)>& sizeOf) {
  auto next = std::make_shared<size_t>(0);  // the record to write next; past count at the end
  auto produce = [next, count, sizeOf]() -> std::string {
    if (*next > count) return "";
    std::string piece = *next == 0 ? R"({"records":[)" : "";
    for (; piece.size() < (1 << 20) && *next < count; ++*next) {
      piece += LogRecord(*next, sizeOf(*next));
    }
    if (*next == count) {
      piece += "]}";
      ++*next;
    }
    return piece;
  };
  Answer answer;
  if (stateLength) {
    size_t total = 0;
    for (std::string p = produce(); !p.empty(); p = produce()) total += p.size();
    *next = 0;
    answer.head = "Content-Length: " + std::to_string(total) + "\r\n";
  }
  answer.next = produce;
  return answer;
}

// A listing of count vexas with descriptions of a hundred bytes.
Answer VexaAnswer(size_t count) {
  auto next = std::make_shared<size_t>(0);
  return {"", [next, count]() -> std::string {
            if (*next > count) return "";
            std::string piece = *next == 0 ? "[" : "";
            for (; piece.size() < (1 << 20) && *next < count; ++*next) {
              piece += std::string(*next ? "," : "") + R"({"desc":")" + std::string(100, 'd') +
                       R"(","mode":"public","name":"vexa-)" + std::to_string(*next) + "\"}";
            }
            if (*next == count) {
              piece += "]";
              ++*next;
            }
            return piece;
          }};
}

// A body that stops short of what head states, the connection left open
// for a second before it closes.
Answer Short(std::string head, std::string body) {
  auto sent = std::make_shared<bool>(false);
  return {std::move(head),
          [sent, body = std::move(body)]() -> std::string {
            if (*sent) return "";
            *sent = true;
            return body;
          },
          std::chrono::seconds(1)};
}

// Serves one answer on a loopback port from a process of its own, so that
// none of its memory is counted, and tells how many body bytes it sent.
class Server {
 public:
  explicit Server(const std::function<Answer()>& make) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    socklen_t len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(listener_, 1);
    int report[2];
    if (pipe(report) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(report[0]);
      const size_t sent = Serve(make());
      (void)!write(report[1], &sent, sizeof sent);
      _exit(0);
    }
    close(report[1]);
    close(listener_);
    report_ = report[0];
  }
  ~Server() { Sent(); }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1/answer"; }
  // The body bytes sent, once the server is done.
  size_t Sent() {
    if (pid_ > 0) {
      if (read(report_, &sent_, sizeof sent_) != sizeof sent_) sent_ = 0;
      close(report_);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    return sent_;
  }

 private:
  size_t Serve(const Answer& answer) {
    int c = accept(listener_, nullptr, nullptr);
    if (c < 0) return 0;
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = read(c, buf, sizeof buf);
      if (n <= 0) break;
      head.append(buf, static_cast<size_t>(n));
    }
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n" + answer.head +
        "\r\n";
    size_t sent = 0;
    bool ok = WriteAll(c, reply);
    for (std::string piece = answer.next(); ok && !piece.empty(); piece = answer.next()) {
      ok = WriteAll(c, piece);
      if (ok) sent += piece.size();
    }
    std::this_thread::sleep_for(answer.linger);
    close(c);
    return sent;
  }
  static bool WriteAll(int c, const std::string& s) {
    for (size_t at = 0; at < s.size();) {
      ssize_t n = send(c, s.data() + at, s.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }

  int listener_ = -1;
  int port_ = 0;
  pid_t pid_ = -1;
  int report_ = -1;
  size_t sent_ = 0;
};

morva::rpc::Client CurlClient() {
  return morva::rpc::Client(std::make_shared<morva::httpclient::Client>(
      std::make_shared<morva::httpclient::CurlTransport>()));
}

// What a case reports: the records it got, or the call's error.
std::string Receive(const std::string& url, bool logAnswer) {
  morva::rpc::Client client = CurlClient();
  if (logAnswer) {
    morva::api::LogSearchRet ret;
    Error err =
        client.Call(nullptr, morva::rpc::Target(&ret, &morva::api::LogAnswerPages()), "GET", url);
    return err ? err.Text() : std::to_string(ret.Records.size()) + " records";
  }
  morva::api::VexaList vexas;
  Error err = client.Call(nullptr, &vexas, "GET", url);
  return err ? err.Text() : std::to_string(vexas.Items.size()) + " vexas";
}

struct Case {
  const char* name;
  bool logAnswer;
  std::function<Answer()> make;
};

const Case kCases[] = {
    {"lie-2g", false,
     [] {
       return Short("Content-Length: 2000000000\r\n", R"([{"name":"tj"},{"name":"tj"},{"name":"t)");
     }},
    {"lie-2g-log", true,
     [] {
       return Short("Content-Length: 2000000000\r\n",
                    R"({"records":[{"instance_id":"i-1","message":"m"},{"instan)");
     }},
    {"lie-40g", false,
     [] {
       return Short("Content-Length: 40000000000\r\n",
                    R"([{"name":"tj"},{"name":"tj"},{"name":"t)");
     }},
    {"lie-1g-empties", false,
     [] {
       std::string empties = "[";
       for (int i = 0; i < 1000000; ++i) empties += "{},";
       return Short("Content-Length: 1000000000\r\n", empties);
     }},
    // The same records in two orders: 230,000 with short messages and
    // 14,000 with long ones, each kind about half of the 59 MB.
    {"list-60m-small-first", true,
     [] { return LogAnswer(244000, true, [](size_t i) { return i < 230000 ? 20 : 2000; }); }},
    {"list-60m-large-first", true,
     [] { return LogAnswer(244000, true, [](size_t i) { return i < 14000 ? 2000 : 20; }); }},
    {"vexas-140m-unstated", false, [] { return VexaAnswer(950000); }},
    // Records of about 200 bytes, as a log search sends them.
    {"log-1g-unstated", true, [] { return LogAnswer(4850000, false, [](size_t) { return 100; }); }},
    {"log-1g-stated", true, [] { return LogAnswer(4850000, true, [](size_t) { return 100; }); }},
};

// Runs c in this process and prints its line.
void Run(const Case& c) {
  Server server(c.make);
  const auto start = std::chrono::steady_clock::now();
  const std::string outcome = Receive(server.Url(), c.logAnswer);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double peak = static_cast<double>(usage.ru_maxrss) * 1024;
  const auto sent = static_cast<double>(server.Sent());
  // Against a few bytes the ratio says nothing.
  const std::string ratio = sent < 1e6 ? "" : std::to_string(peak / sent).substr(0, 4);
  std::printf("%-22s %12.0f %10.1f %8s %7.2f  %s\n", c.name, sent, peak / 1e6, ratio.c_str(),
              seconds, outcome.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("%-22s %12s %10s %8s %7s  %s\n", "case", "bytes sent", "peak MB", "peak/x", "s",
              "outcome");
  std::fflush(stdout);
  int status = 0;
  for (const Case& c : kCases) {
    bool wanted = argc == 1;
    for (int i = 1; i < argc; ++i) wanted = wanted || std::strcmp(argv[i], c.name) == 0;
    if (!wanted) continue;
    const pid_t child = fork();
    if (child == 0) {
      Run(c);
      _exit(0);
    }
    int ended = 0;
    waitpid(child, &ended, 0);
    if (WIFSIGNALED(ended)) {
      std::printf("%-22s killed by signal %d (%s)\n", c.name, WTERMSIG(ended),
                  strsignal(WTERMSIG(ended)));
      std::fflush(stdout);
      status = 1;
    }
  }
  return status;
}
