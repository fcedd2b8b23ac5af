/* The app of the container tests: a static program that an image holds
 * alone. It says on standard output where it listens and on standard error
 * that it is ready, then answers every HTTP request on PORT with the text
 * of GREETING and the instance's host name. "app fail" only exits with
 * status 1: a health check that never passes. */
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv) {
  /* "app fail" is a health check that never passes. */
  if (argc > 1 && strcmp(argv[1], "fail") == 0) return 1;
  const char* portText = getenv("PORT");
  const char* greeting = getenv("GREETING");
  int port = portText ? atoi(portText) : 8080;
  if (!greeting) greeting = "hello";
  char host[256] = "";
  gethostname(host, sizeof host - 1);

  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  struct sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_port = htons((unsigned short)port);
  if (bind(fd, (struct sockaddr*)&addr, sizeof addr) != 0 || listen(fd, 16) != 0) {
    perror("listen");
    return 3;
  }
  printf("listening on %d\n", port);
  fflush(stdout);
  fprintf(stderr, "ready\n");
  for (;;) {
    int c = accept(fd, NULL, NULL);
    if (c < 0) continue;
    char request[4096];
    ssize_t n = recv(c, request, sizeof request - 1, 0);
    if (n > 0) {
      request[n] = 0;
      if (strncmp(request, "GET /exit", 9) == 0) return 7;
      char body[600];
      int len = snprintf(body, sizeof body, "%s from %s\n", greeting, host);
      char head[128];
      int hlen = snprintf(head, sizeof head,
                          "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n\r\n",
                          len);
      send(c, head, (size_t)hlen, 0);
      send(c, body, (size_t)len, 0);
      printf("answered %.*s\n", (int)(strcspn(request, "\r\n")), request);
      fflush(stdout);
    }
    close(c);
  }
}
