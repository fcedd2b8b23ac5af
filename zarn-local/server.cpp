#include "server.h"

#include "controller.h"
#include "http_server.h"

namespace morva::zarnlocal {

namespace {

HttpServerOptions ServerOptions(const Options& o) {
  HttpServerOptions h;
  h.limits.maxBody = o.maxBodyBytes;
  h.limits.methods = {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};
  h.readTimeout = o.readTimeout;
  h.idleTimeout = o.idleTimeout;
  h.maxConnections = o.maxConnections;
  return h;
}

}  // namespace

struct ControllerServer::Impl {
  const Options& opts;
  Controller controller;
  HttpServer http;

  explicit Impl(Service& s)
      : opts(s.opts),
        controller(s),
        http(
            ServerOptions(s.opts),
            [this](const HttpRequest& req) { return controller.Handle(req); }, Controller::Refuse) {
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

void ControllerServer::Run() {
  impl_->http.Run();
}

void ControllerServer::Stop() {
  impl_->http.Stop();
}

}  // namespace morva::zarnlocal
