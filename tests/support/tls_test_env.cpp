/*
 * Builds a small certificate hierarchy with the openssl command and serves it through one nginx
 * process on three loopback ports. The certificates are made once per process and copied into each
 * environment, while the ports, configuration and logs belong to the single object. The
 * constructor gives up early with error_ set when a tool or certificate is lacking; otherwise it
 * writes the configuration, spawns nginx and waits for all three ports. As with the proxy, pid_ is
 * set only once everything answers.
 */
#include "support/tls_test_env.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/http_test_server.h"
#include "support/run_process.h"
#include "support/tinyproxy.h"

namespace orvine::test {

namespace {

// args[0] is the openssl subcommand and must be present, since the failure text names it. A
// success leaves error untouched.
bool Openssl(const std::vector<std::string>& args, std::string& error) {
  std::vector<std::string> argv = {kOpensslPath};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessResult r = RunProcess(argv);
  if (r.status == 0) return true;
  error = "openssl " + args[0] + " failed: " + r.err;
  return false;
}

// A fresh P-256 key and a certificate request for it.
bool KeyAndRequest(const std::string& base, const std::string& subject, std::string& error) {
  return Openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                  "-nodes", "-keyout", base + ".key", "-out", base + ".csr", "-subj", subject},
                 error);
}

// With -x509, req writes a self-signed certificate in place of a request. CA:TRUE and keyCertSign
// are what let a verifier accept it as the issuer of others.
bool Authority(const std::string& base, const std::string& name, std::string& error) {
  return Openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                  "-nodes", "-keyout", base + ".key", "-out", base + ".pem", "-days", "30", "-subj",
                  "/CN=" + name, "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                  "keyUsage=critical,keyCertSign,cRLSign"},
                 error);
}

// Needs the request that KeyAndRequest left at base and the key pair that Authority left at ca.
// The extensions come from a file of their own because the request carries no alternative names,
// and clients match the host against those names.
bool Sign(const std::string& base, const std::string& ca, const std::string& altNames, int serial,
          std::string& error) {
  WriteFileBytes(base + ".ext", "subjectAltName=" + altNames +
                                    "\nbasicConstraints=CA:FALSE\n"
                                    "keyUsage=critical,digitalSignature\n"
                                    "extendedKeyUsage=serverAuth\n");
  return Openssl({"x509", "-req", "-in", base + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
                  "-set_serial", std::to_string(serial), "-out", base + ".pem", "-days", "30",
                  "-extfile", base + ".ext"},
                 error);
}

}  // namespace

bool TestCertificates::Make(const std::string& dir, std::string& error) {
  if (::access(kOpensslPath, X_OK) != 0) {
    error = std::string(kOpensslPath) + " is not installed";
    return false;
  }
  const std::string ca = dir + "/ca", rogue = dir + "/rogue-ca";
  const std::string local = dir + "/localhost", other = dir + "/other", stray = dir + "/rogue";
  // The chain stops at the first failure, so error describes that command. Both authorities come
  // first because signing reads their files, and each request precedes its signature. The serial
  // numbers differ, as an issuer must not use one twice.
  bool ok = Authority(ca, "Orvine Test Authority", error) &&
            Authority(rogue, "Nobody Trusts This Authority", error) &&
            KeyAndRequest(local, "/CN=localhost", error) &&
            Sign(local, ca, "DNS:localhost,IP:127.0.0.1", 1, error) &&
            KeyAndRequest(other, "/CN=other.example", error) &&
            Sign(other, ca, "DNS:other.example", 2, error) &&
            KeyAndRequest(stray, "/CN=localhost", error) &&
            Sign(stray, rogue, "DNS:localhost,IP:127.0.0.1", 3, error);
  // The paths are filled in only after every step succeeded, so a failure leaves all the fields as
  // they were.
  if (!ok) return false;
  caFile = ca + ".pem";
  caKey = ca + ".key";
  certFile = local + ".pem";
  keyFile = local + ".key";
  otherCertFile = other + ".pem";
  otherKeyFile = other + ".key";
  rogueCertFile = stray + ".pem";
  rogueKeyFile = stray + ".key";
  return true;
}

const TestCertificates* ProcessTestCertificates(std::string* error) {
  // The initialisation order matters: the lambda below uses both dir and failure. A plain pointer
  // is not destroyed with the other statics, so the directory lasts until the exit handler runs.
  static TempDir* dir = new TempDir();  // removed by hand at exit, see below
  static std::string failure;
  // Runs once per process, and a failure is kept too: later calls return null with the same text
  // and do not run openssl again.
  static TestCertificates* certs = [] {
    auto* made = new TestCertificates();
    if (!made->Make(dir->path().string(), failure)) {
      delete made;
      return static_cast<TestCertificates*>(nullptr);
    }
    std::atexit([] { delete dir; });
    return made;
  }();
  // On success failure is empty, so this also clears the caller's string.
  if (error != nullptr) *error = failure;
  return certs;
}

TlsTestEnv::TlsTestEnv(int backendPort) {
  const TestCertificates* shared = ProcessTestCertificates(&error_);
  if (shared == nullptr) return;
  // Copied before nginx is looked for, so certificates() is filled even when the server cannot
  // start.
  certs_ = *shared;
  if (::access(kNginxPath, X_OK) != 0) {
    error_ = std::string(kNginxPath) + " is not installed";
    return;
  }
  std::filesystem::create_directories(docRoot());
  const std::string d = dir_.path().string();
  // With a backend, nginx only adds the TLS layer: the client's Host header keeps its port,
  // answers are passed on as they arrive, and Location headers are not rewritten.
  std::string location = backendPort > 0
                             ? "      proxy_pass http://127.0.0.1:" + std::to_string(backendPort) +
                                   ";\n"
                                   "      proxy_http_version 1.0;\n"
                                   "      proxy_set_header Host $http_host;\n"
                                   "      proxy_buffering off;\n"
                                   "      proxy_redirect off;\n"
                             : "      root " + docRoot() + ";\n";
  // A port that was free a moment ago may be taken by now: a failed start
  // is tried again on new ports.
  for (int attempt = 0; attempt < 3 && pid_ <= 0; ++attempt) {
    for (int i = 0; i < 3; ++i) {
      do {
        // The three server blocks share one address and server_name, so only the port selects the
        // certificate. A number equal to an earlier one is therefore drawn again.
        ports_[i] = ClosedLoopbackPort();
      } while ((i > 0 && ports_[i] == ports_[0]) || (i > 1 && ports_[i] == ports_[1]));
    }
    auto server = [&](int port, const std::string& cert, const std::string& key) {
      return "  server {\n"
             "    listen 127.0.0.1:" +
             std::to_string(port) +
             " ssl;\n"
             "    server_name localhost;\n"
             "    ssl_certificate " +
             cert + ";\n    ssl_certificate_key " + key +
             ";\n"
             "    location / {\n" +
             location + "    }\n  }\n";
    };
    // nginx heeds the user directive only when started as root. With daemon and master_process
    // off, the spawned pid is the one serving process, so the wait and the signals reach it. All
    // the temporary paths lie under d, because the built-in ones may not be writable for an
    // ordinary user.
    std::string conf = std::string(geteuid() == 0 ? "user root;\n" : "") +
                       "daemon off;\n"
                       "master_process off;\n"
                       "worker_processes 1;\n"
                       "pid " +
                       d +
                       "/nginx.pid;\n"
                       "error_log " +
                       d +
                       "/error.log warn;\n"
                       "events { worker_connections 256; }\n"
                       "http {\n"
                       "  access_log " +
                       d +
                       "/access.log;\n"
                       "  client_body_temp_path " +
                       d +
                       "/body;\n"
                       "  proxy_temp_path " +
                       d +
                       "/proxy;\n"
                       "  fastcgi_temp_path " +
                       d +
                       "/fastcgi;\n"
                       "  uwsgi_temp_path " +
                       d +
                       "/uwsgi;\n"
                       "  scgi_temp_path " +
                       d +
                       "/scgi;\n"
                       "  default_type text/html;\n"
                       "  keepalive_timeout 5;\n" +
                       server(ports_[0], certs_.certFile, certs_.keyFile) +
                       server(ports_[1], certs_.otherCertFile, certs_.otherKeyFile) +
                       server(ports_[2], certs_.rogueCertFile, certs_.rogueKeyFile) + "}\n";
    WriteFileBytes(d + "/nginx.conf", conf);
    pid_t pid = SpawnDaemon({kNginxPath, "-p", d, "-c", d + "/nginx.conf", "-e", d + "/error.log"},
                            d + "/output.log");
    bool up = pid > 0;
    // Each port gets up to five seconds, but after the first failure the && skips the remaining
    // waits.
    for (int p : ports_) up = up && WaitForListening(p, 5000, pid);
    if (up) {
      pid_ = pid;
    } else {
      EndDaemon(pid);
      error_ = "nginx did not start: " + ReadFileBytes(d + "/output.log") + Log();
    }
  }
}

TlsTestEnv::~TlsTestEnv() {
  EndDaemon(pid_);
}

std::string TlsTestEnv::Url(std::string_view pathAndQuery) const {
  return "https://" + HostPort() + std::string(pathAndQuery);
}

std::string TlsTestEnv::HostPort() const {
  return "localhost:" + std::to_string(port());
}

std::string TlsTestEnv::Log() const {
  return ReadFileBytes(dir_.File("error.log"));
}

// Replaces a value inherited from outside, and programs started later inherit the new one. Since
// the certificates are shared, another TlsTestEnv sets the same path.
void TlsTestEnv::TrustInThisProcess() const {
  ::setenv("SSL_CERT_FILE", caFile().c_str(), 1);
}

}  // namespace orvine::test
