// HTTPS for tests: a test certificate authority and server certificates
// made with the openssl command, and a real nginx serving HTTPS on loopback
// ports with a configuration and prefix directory of its own in a temporary
// directory. Clients trust the authority through SSL_CERT_FILE.
//
//   HttpTestServer backend;                 // scripted answers ...
//   TlsTestEnv tls(backend.port());         // ... served over HTTPS by nginx
//   tls.TrustInThisProcess();               // before the first TLS connection
//   fetch tls.Url("/page")                  // https://localhost:PORT/page
//
// Three HTTPS ports: port() with a certificate for localhost and 127.0.0.1,
// mismatchPort() with one for another name, untrustedPort() with one from
// an authority nobody trusts.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace orvine::test {

inline constexpr const char* kNginxPath = "/usr/sbin/nginx";
inline constexpr const char* kOpensslPath = "/usr/bin/openssl";

// The files of a test authority and the certificates it signed.
struct TestCertificates {
  std::string caFile, caKey;                // the authority tests trust
  std::string certFile, keyFile;            // for localhost and 127.0.0.1
  std::string otherCertFile, otherKeyFile;  // for other.example only
  std::string rogueCertFile, rogueKeyFile;  // localhost, from an untrusted authority

  // Makes them all in dir; false (and why) when the openssl command fails.
  bool Make(const std::string& dir, std::string& error);
};

// The authority and certificates of this test process, made once in a
// temporary directory that lives until the process ends, so that every TLS
// server of the process is trusted through the same SSL_CERT_FILE. Null
// (and why in *error) when the openssl command fails.
const TestCertificates* ProcessTestCertificates(std::string* error = nullptr);

class TlsTestEnv {
 public:
  // backendPort > 0: nginx passes every request on to 127.0.0.1:backendPort
  // (an HttpTestServer) and its answer back; 0: nginx serves docRoot().
  explicit TlsTestEnv(int backendPort = 0);
  ~TlsTestEnv();
  TlsTestEnv(const TlsTestEnv&) = delete;
  TlsTestEnv& operator=(const TlsTestEnv&) = delete;

  bool ok() const { return pid_ > 0; }
  const std::string& error() const { return error_; }

  int port() const { return ports_[0]; }
  int mismatchPort() const { return ports_[1]; }
  int untrustedPort() const { return ports_[2]; }
  // "https://localhost:" + port() + pathAndQuery
  std::string Url(std::string_view pathAndQuery = "/") const;
  std::string HostPort() const;  // "localhost:PORT"

  // The process's certificates (see ProcessTestCertificates).
  const TestCertificates& certificates() const { return certs_; }
  const std::string& caFile() const { return certs_.caFile; }
  std::string docRoot() const { return dir_.File("www"); }
  // nginx's error log.
  std::string Log() const;

  // SSL_CERT_FILE = caFile() for this process. OpenSSL reads it when the
  // process makes its TLS context, so call it before the first connection.
  void TrustInThisProcess() const;

 private:
  TempDir dir_;
  TestCertificates certs_;
  pid_t pid_ = -1;
  int ports_[3] = {0, 0, 0};
  std::string error_;
};

}  // namespace orvine::test
