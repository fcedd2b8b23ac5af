// A TLS identity for a test server: a fresh key and a certificate for
// 127.0.0.1 signed by that key, written out so that a client can be told
// to trust it.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "server_connection.h"

struct ssl_ctx_st;

namespace morva::e2e {

class ServerIdentity {
 public:
  // Writes the certificate as PEM to certificateFile.
  static Result<std::shared_ptr<ServerIdentity>> Make(const std::string& certificateFile);
  ~ServerIdentity();
  ServerIdentity(const ServerIdentity&) = delete;
  ServerIdentity& operator=(const ServerIdentity&) = delete;

  const std::string& CertificateFile() const { return certificateFile_; }
  // Runs the server's side of the handshake over an accepted socket,
  // which the connection then owns (also when the handshake fails).
  Result<std::unique_ptr<ServerConnection>> Accept(int fd) const;

 private:
  ServerIdentity(ssl_ctx_st* ctx, std::string certificateFile)
      : ctx_(ctx), certificateFile_(std::move(certificateFile)) {}

  ssl_ctx_st* ctx_;
  std::string certificateFile_;
};

}  // namespace morva::e2e
