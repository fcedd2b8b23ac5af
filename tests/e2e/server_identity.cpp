#include "server_identity.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>

namespace morva::e2e {
namespace {

Error openSslError(const std::string& what) {
  char text[256] = "unknown error";
  if (unsigned long code = ERR_get_error()) ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return NewError(what + ": " + text);
}

class TlsConnection final : public ServerConnection {
 public:
  TlsConnection(int fd, SSL* ssl) : ServerConnection(fd), ssl_(ssl) {}
  ~TlsConnection() override { SSL_free(ssl_); }

  long Read(char* buf, size_t size) override {
    int n = SSL_read(ssl_, buf, static_cast<int>(size));
    if (n > 0) return n;
    return SSL_get_error(ssl_, n) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
  }

  bool Buffered() const override { return SSL_pending(ssl_) > 0; }

  bool Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      int n = SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  void EndOutput() override {
    SSL_shutdown(ssl_);
    ServerConnection::EndOutput();
  }

 private:
  SSL* ssl_;
};

bool addExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
  bool ok = ext && X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
  return ok;
}

// A certificate that is its own issuer, valid for an hour either side of
// now, for the loopback address.
X509* selfSigned(EVP_PKEY* key) {
  X509* cert = X509_new();
  if (!cert) return nullptr;
  X509_NAME* name = X509_get_subject_name(cert);
  auto cn = reinterpret_cast<const unsigned char*>("127.0.0.1");
  bool ok = X509_set_version(cert, 2) && ASN1_INTEGER_set(X509_get_serialNumber(cert), 1) &&
            X509_gmtime_adj(X509_getm_notBefore(cert), -3600) &&
            X509_gmtime_adj(X509_getm_notAfter(cert), 3600) && X509_set_pubkey(cert, key) &&
            X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, cn, -1, -1, 0) &&
            X509_set_issuer_name(cert, name) &&
            addExtension(cert, NID_basic_constraints, "critical,CA:TRUE") &&
            addExtension(cert, NID_subject_alt_name, "IP:127.0.0.1") &&
            X509_sign(cert, key, EVP_sha256());
  if (ok) return cert;
  X509_free(cert);
  return nullptr;
}

Error writePem(X509* cert, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return NewError("cannot write " + path);
  bool ok = PEM_write_X509(f, cert) == 1;
  if (std::fclose(f) != 0) ok = false;
  return ok ? Error() : NewError("cannot write " + path);
}

}  // namespace

Result<std::shared_ptr<ServerIdentity>> ServerIdentity::Make(const std::string& certificateFile) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) return openSslError("making a key");
  X509* cert = selfSigned(key);
  SSL_CTX* ctx = cert ? SSL_CTX_new(TLS_server_method()) : nullptr;
  bool ok = ctx && SSL_CTX_use_certificate(ctx, cert) == 1 && SSL_CTX_use_PrivateKey(ctx, key) == 1;
  Error err = ok ? writePem(cert, certificateFile) : openSslError("making a certificate");
  X509_free(cert);
  EVP_PKEY_free(key);
  if (err) {
    SSL_CTX_free(ctx);
    return err;
  }
  return std::shared_ptr<ServerIdentity>(new ServerIdentity(ctx, certificateFile));
}

ServerIdentity::~ServerIdentity() {
  SSL_CTX_free(ctx_);
}

Result<std::unique_ptr<ServerConnection>> ServerIdentity::Accept(int fd) const {
  SSL* ssl = SSL_new(ctx_);
  if (!ssl) {
    ServerConnection owner(fd);  // closes the socket
    return openSslError("starting TLS");
  }
  auto conn = std::make_unique<TlsConnection>(fd, ssl);
  if (SSL_set_fd(ssl, fd) != 1 || SSL_accept(ssl) != 1) return openSslError("TLS handshake");
  return std::unique_ptr<ServerConnection>(std::move(conn));
}

}  // namespace morva::e2e
