/* The anchor of the read benchmark: a minimal epoll server in C that
 * answers every request head it receives (each ends with an empty line)
 * with the same bytes, read from a file, over keep-alive connections.
 * It parses nothing, checks nothing and logs nothing: what zarn-local
 * does beyond it is what the comparison measures.
 *
 *   epoll_anchor ANSWER_FILE    prints "port N" and serves until killed
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

enum { kMaxConnections = 65536 };

static char answer[1 << 20];
static size_t answerSize;
/* How much of "\r\n\r\n" each connection has seen at the end of its input. */
static unsigned char matched[kMaxConnections];

static void Answer(int fd, int count) {
  for (int i = 0; i < count; ++i) {
    size_t sent = 0;
    while (sent < answerSize) {
      ssize_t n = send(fd, answer + sent, answerSize - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += (size_t)n;
    }
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s ANSWER_FILE\n", argv[0]);
    return 2;
  }
  FILE* f = fopen(argv[1], "rb");
  if (!f) return 1;
  answerSize = fread(answer, 1, sizeof answer, f);
  fclose(f);

  int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  struct sockaddr_in addr = {.sin_family = AF_INET, .sin_addr.s_addr = htonl(INADDR_LOOPBACK)};
  socklen_t len = sizeof addr;
  if (bind(listener, (struct sockaddr*)&addr, sizeof addr) || listen(listener, 1024)) return 1;
  getsockname(listener, (struct sockaddr*)&addr, &len);
  printf("port %d\n", ntohs(addr.sin_port));
  fflush(stdout);

  int ep = epoll_create1(0);
  struct epoll_event ev = {.events = EPOLLIN, .data.fd = listener};
  epoll_ctl(ep, EPOLL_CTL_ADD, listener, &ev);
  struct epoll_event ready[256];
  static char buf[64 << 10];
  for (;;) {
    int n = epoll_wait(ep, ready, 256, -1);
    for (int i = 0; i < n; ++i) {
      int fd = ready[i].data.fd;
      if (fd == listener) {
        int c = accept4(listener, NULL, NULL, SOCK_NONBLOCK);
        if (c < 0 || c >= kMaxConnections) {
          if (c >= 0) close(c);
          continue;
        }
        int on = 1;
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        matched[c] = 0;
        struct epoll_event cev = {.events = EPOLLIN, .data.fd = c};
        epoll_ctl(ep, EPOLL_CTL_ADD, c, &cev);
        continue;
      }
      ssize_t got = recv(fd, buf, sizeof buf, 0);
      if (got <= 0) {
        close(fd);
        continue;
      }
      int heads = 0;
      for (ssize_t j = 0; j < got; ++j) {
        char want = matched[fd] % 2 == 0 ? '\r' : '\n';
        if (buf[j] == want) {
          if (++matched[fd] == 4) ++heads, matched[fd] = 0;
        } else {
          matched[fd] = buf[j] == '\r' ? 1 : 0;
        }
      }
      Answer(fd, heads);
    }
  }
}
