#include "server.h"

#include <cstdio>

#include "access_log.h"
#include "controller.h"
#include "httpd/server.h"

namespace morva::zarnlocal {

namespace {

httpd::HttpServerOptions ServerOptions(const Options& o) {
  httpd::HttpServerOptions h;
  h.limits.maxBody = o.maxBodyBytes;
  h.limits.methods = {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};
  h.readTimeout = o.readTimeout;
  h.idleTimeout = o.idleTimeout;
  h.maxConnections = o.maxConnections;
  h.bodyBudget = o.bodyMemory;
  h.workers = o.workers;
  h.queueLimit = o.queueLimit;
  return h;
}

}  // namespace

struct ControllerServer::Impl {
  const Options& opts;
  Controller controller;
  std::FILE* accessLog;
  httpd::HttpServer http;

  explicit Impl(Service& s)
      : opts(s.opts),
        controller(s),
        accessLog(s.opts.quiet ? nullptr : stderr),
        http(
            ServerOptions(s.opts), [this](const httpd::HttpRequest& req) { return Answer(req); },
            [this](int status, const httpd::HttpRequest& req) { return Refuse(status, req); }) {}

  httpd::HttpResponse Answer(const httpd::HttpRequest& req) {
    auto start = std::chrono::steady_clock::now();
    httpd::HttpResponse r = controller.Handle(req);
    WriteAccessLine(accessLog, req, r, std::chrono::steady_clock::now() - start);
    return r;
  }
  httpd::HttpResponse Refuse(int status, const httpd::HttpRequest& req) {
    httpd::HttpResponse r = Controller::Refuse(status, req);
    WriteAccessLine(accessLog, req, r, {});
    return r;
  }
};

ControllerServer::ControllerServer(Service& svc) : impl_(std::make_unique<Impl>(svc)) {}

ControllerServer::~ControllerServer() = default;

Result<int> ControllerServer::Bind() {
  const Options& o = impl_->opts;
  if (auto err = impl_->controller.OpenJournal()) return err;
  auto port = impl_->http.Bind(o.address, o.port);
  if (port.err) {
    return NewError("cannot listen on " + o.address + ":" + std::to_string(o.port) + ": " +
                    port.err.Text());
  }
  return port.value;
}

bool ControllerServer::loopbackOnly() const {
  return impl_->http.loopbackOnly();
}

void ControllerServer::Run() {
  impl_->http.Run();
}

void ControllerServer::Stop() {
  impl_->http.Stop();
}

}  // namespace morva::zarnlocal
