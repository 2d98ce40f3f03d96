// HTTPS against real TLS peers: nginx with certificates of a test authority
// made by the openssl command, the scripted test server speaking TLS, and
// tinyproxy opening CONNECT tunnels.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "net_fixture.h"
#include "support/http_test_server.h"
#include "support/tick_override.h"
#include "support/tinyproxy.h"
#include "support/tls_test_env.h"

namespace orvine::test {
namespace {

// The two servers are started once and shared by the suite, while each test gets its own session
// and registers its own routes. Requests to nginx arrive at the plain backend behind it, which is
// where the tests look at what was sent.
class TlsTest : public NetTest {
 protected:
  static void SetUpTestSuite() {
    // The backend comes first because nginx is given its port. They are taken down in the reverse
    // order.
    backend_ = new HttpTestServer();
    nginx_ = new TlsTestEnv(backend_->port());
    nginx_->TrustInThisProcess();
  }
  static void TearDownTestSuite() {
    delete nginx_;
    delete backend_;
  }
  void SetUp() override {
    NetTest::SetUp();
    ASSERT_TRUE(nginx_->ok()) << nginx_->error();
    // The time-out belongs to the session, which is new for each test, so it has to be set here
    // and not once for the suite.
    SetNetTimeout(10000, true);
  }

  // A whole waiting transfer; the body, or the failure's text.
  static std::string FetchWaiting(HttpRequest& request) {
    std::string header;
    NetConnection connection;
    if (HttpRequestBlocking(connection, request, header, kWaitingHeaderCapacity, nullptr) != kDone)
      return std::string("failed: ") + NetFailureText(connection.failure);
    NetProgress progress;
    // Stays at -1, for a length not known, when the header has no Content-Length.
    progress.length = -1;
    std::string length;
    if (FindHeaderValue(length, kContentLengthCapacity, "Content-Length", header))
      progress.length = std::stoi(length);
    std::string body;
    std::vector<char> buffer(kRecvChunk);
    // Zero and a negative count both end the loop, so a read that fails midway shows as a body too
    // short for the caller's comparison.
    for (int n; (n = ReadBody(connection, buffer, &progress)) > 0;) body.append(buffer.data(), n);
    CloseConnection(connection.socket);
    return body;
  }

  // A stepped transfer as the search runs it.
  struct Stepped {
    HttpRequest request;
    // Holds the header first and each piece of the body after that.
    std::vector<char> page = std::vector<char>(10000);
    HttpTransfer transfer;
    NetProgress progress;
    std::string body;
    uint32_t last = 0;
    Status state = kNotYet;  // of the header, then of the body
    bool inBody = false;

    explicit Stepped(std::string url) { request.url = std::move(url); }
    // The transfer is given the request, the page and the progress here, and later steps pass only
    // the transfer. The object must therefore stay where it is once started.
    void Start() { StartHttpRequest(transfer, request, page, &progress); }
    // One step; answers whether it is over.
    bool Step() {
      if (!inBody) {
        state = StepHttpRequest(transfer);
        if (state == kFailed) return true;
        if (state == kDone) {
          inBody = true;
          last = TickCount();
        }
        return false;
      }
      int received = 0;
      Status r = ReceiveBodyStep(transfer.connection, page, received, &progress, last);
      // Each step writes from the start of the page, so the bytes are saved before the result is
      // looked at; the step that reports the end may still have brought some.
      body.append(page.data(), received);
      // For the body, kDone only means that this piece is complete. The body is over at kClosed,
      // which the lines below turn into the transfer's kDone.
      if (r == kDone || r == kNotYet) return false;
      CloseSocket(transfer.connection.socket);
      state = r == kClosed ? kDone : kFailed;
      return true;
    }
    std::string Result() const {
      return state == kDone ? body : std::string("failed: ") + NetFailureText(transfer.failure);
    }
  };

  static std::string FetchStepped(HttpRequest& request) {
    Stepped s(request.url);
    // The copy brings the method, the body and the proxy fields, which the constructor does not
    // take.
    s.request = request;
    s.Start();
    // The transfer's own state says how it ended.
    (void)StepUntilDone([&] { return s.Step() ? kDone : kNotYet; });
    // The transfer worked on the copy, so the address reached after redirects is handed back for
    // the caller to check.
    request.currentUrl = s.request.currentUrl;
    return s.Result();
  }

  static HttpTestServer* backend_;
  static TlsTestEnv* nginx_;
};

HttpTestServer* TlsTest::backend_ = nullptr;
TlsTestEnv* TlsTest::nginx_ = nullptr;

TEST_F(TlsTest, FetchOverHttpsInBothStyles) {
  // At 200000 bytes the body is twenty times the stepped page, so it has to be put together from
  // many pieces.
  const std::string page(200000, 's');
  backend_->Route("/page", Reply(200, page));
  HttpRequest request;
  request.url = nginx_->Url("/page");
  EXPECT_EQ(FetchWaiting(request), page);
  EXPECT_EQ(FetchStepped(request), page);
  auto requests = backend_->Requests();
  ASSERT_GE(requests.size(), 2u);
  // The backend sees the Host header with nginx's own host and port, as the client wrote it.
  EXPECT_EQ(requests.back().Header("Host"), nginx_->HostPort());
  EXPECT_EQ(requests.back().Header("User-Agent"), std::string(kUserAgent));
}

TEST_F(TlsTest, PostsActionIsAPostOverHttps) {
  backend_->Route("/form", Reply(200, "posted"));
  // What a "posts://" action splits into (core's query tests check the split).
  const std::string address = nginx_->Url("/form");
  const std::string parameters = "q=word&n=10";
  HttpRequest request;
  request.url = address;
  request.method = HttpRequest::kPost;
  request.body = parameters;
  request.bodyLength = static_cast<int>(parameters.size());
  EXPECT_EQ(FetchStepped(request), "posted");
  EXPECT_EQ(request.currentUrl, nginx_->Url("/form"));
  EXPECT_EQ(backend_->Requests().back().method, "POST");
  EXPECT_EQ(backend_->Requests().back().body, "q=word&n=10");
}

TEST_F(TlsTest, VerificationFailuresSayWhy) {
  struct Case {
    int port;
    const char* failure;
  };
  const std::array<Case, 2> cases = {{
      {nginx_->mismatchPort(), "failed: host name mismatch"},
      {nginx_->untrustedPort(), "failed: certificate not trusted"},
  }};
  for (const Case& c : cases) {
    HttpRequest request;
    // The host name is the same in both cases; the port alone decides which certificate the client
    // is shown.
    request.url = "https://localhost:" + std::to_string(c.port) + "/page";
    EXPECT_EQ(FetchWaiting(request), c.failure);
    EXPECT_EQ(FetchStepped(request), c.failure);
  }
  // The address literal is checked against the certificate's IP entry.
  HttpRequest literal;
  backend_->Route("/ip", Reply(200, "by address"));
  literal.url = "https://127.0.0.1:" + std::to_string(nginx_->port()) + "/ip";
  EXPECT_EQ(FetchStepped(literal), "by address");
}

// A certificate for localhost by the trusted test authority, valid from
// `from` to `to` seconds from now; false when it cannot be made.
bool MakeCertificate(const TestCertificates& authority, long from, long to,
                     const std::string& certFile, const std::string& keyFile) {
  // Any of these calls may leave a null pointer. The results are gathered in one flag, and
  // everything is freed at the end whichever step failed; the OpenSSL free functions accept null.
  std::FILE* in = std::fopen(authority.caKey.c_str(), "r");
  EVP_PKEY* caKey = in ? PEM_read_PrivateKey(in, nullptr, nullptr, nullptr) : nullptr;
  if (in) std::fclose(in);
  in = std::fopen(authority.caFile.c_str(), "r");
  X509* caCert = in ? PEM_read_X509(in, nullptr, nullptr, nullptr) : nullptr;
  if (in) std::fclose(in);
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  X509* cert = X509_new();
  // The null checks stand first because && stops at the first failure, which keeps the later calls
  // from using a missing object. Version 2 is the encoded value for X.509 v3, the version that
  // allows extensions. The issuer name is copied from the authority's subject so that the chain
  // can be built.
  bool ok = caKey && caCert && key && cert && X509_set_version(cert, 2) == 1 &&
            ASN1_INTEGER_set(X509_get_serialNumber(cert), 77) == 1 &&
            X509_gmtime_adj(X509_getm_notBefore(cert), from) != nullptr &&
            X509_gmtime_adj(X509_getm_notAfter(cert), to) != nullptr &&
            X509_set_pubkey(cert, key) == 1 &&
            X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>("localhost"), -1, -1,
                                       0) == 1 &&
            X509_set_issuer_name(cert, X509_get_subject_name(caCert)) == 1;
  if (ok) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, caCert, cert, nullptr, nullptr, 0);
    // The names go into the subject alternative name extension, with both the DNS name and the
    // address, so that the host check passes and only the dates can fail.
    X509_EXTENSION* names =
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    // Signing comes last because the signature covers the extensions as well. X509_add_ext adds a
    // copy, so the extension is still owned here and freed below.
    ok = names != nullptr && X509_add_ext(cert, names, -1) == 1 &&
         X509_sign(cert, caKey, EVP_sha256()) > 0;
    X509_EXTENSION_free(names);
  }
  if (ok) {
    std::FILE* out = std::fopen(certFile.c_str(), "w");
    ok = out && PEM_write_X509(out, cert) == 1;
    if (out) std::fclose(out);
    out = std::fopen(keyFile.c_str(), "w");
    // With no cipher given the key is written unencrypted, so the server can load it without a
    // password.
    ok = ok && out && PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (out) std::fclose(out);
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  X509_free(caCert);
  EVP_PKEY_free(caKey);
  return ok;
}

// A certificate of the trusted authority outside its dates is named as
// such, not as one nobody trusts.
TEST_F(TlsTest, ACertificateOutsideItsDatesSaysSo) {
  constexpr long kDay = 86400;
  struct Case {
    long from, to;
    const char* failure;
  };
  // The offsets are seconds from now. The first certificate ran from two days ago to yesterday;
  // the second runs from tomorrow to the day after.
  const std::array<Case, 2> cases = {{
      {-2 * kDay, -kDay, "failed: certificate expired"},
      {kDay, 2 * kDay, "failed: certificate not yet valid"},
  }};
  for (const Case& c : cases) {
    // Declared before the server, so the directory with the certificate files is destroyed after
    // it.
    TempDir dir;
    ASSERT_TRUE(MakeCertificate(nginx_->certificates(), c.from, c.to, dir.File("c.pem"),
                                dir.File("c.key")));
    HttpTestServer server;
    ASSERT_TRUE(server.EnableTls(dir.File("c.pem"), dir.File("c.key")));
    server.Route("/page", Reply(200, "dated"));
    HttpRequest request;
    request.url = server.Url("/page");
    EXPECT_EQ(FetchWaiting(request), c.failure);
    EXPECT_EQ(FetchStepped(request), c.failure);
  }
}

TEST_F(TlsTest, RedirectsBetweenHttpAndHttps) {
  // nginx passes requests to this same backend, so all four routes are set on it. Only the address
  // in each redirect decides whether the next request uses TLS.
  backend_->Route("/to-tls", Redirect(302, nginx_->Url("/secure")));
  backend_->Route("/secure", Reply(200, "secure page"));
  backend_->Route("/to-plain", Redirect(301, backend_->Url("/plain")));
  backend_->Route("/plain", Reply(200, "plain page"));
  HttpRequest up;
  up.url = backend_->Url("/to-tls");
  EXPECT_EQ(FetchStepped(up), "secure page");
  EXPECT_EQ(FetchWaiting(up), "secure page");
  EXPECT_EQ(up.currentUrl, nginx_->Url("/secure"));
  HttpRequest down;
  down.url = nginx_->Url("/to-plain");
  EXPECT_EQ(FetchStepped(down), "plain page");
  EXPECT_EQ(down.currentUrl, backend_->Url("/plain"));
}

TEST_F(TlsTest, ThreeHttpsTransfersAndOneHttpInterleaved) {
  for (const char* path : {"/a", "/b", "/c", "/d"})
    backend_->Route(path, Reply(200, std::string(30000, path[1])).DelayedBy(50));
  // Held by pointer because a started transfer refers to members of its own object, which must not
  // move when the vector grows.
  std::vector<std::unique_ptr<Stepped>> all;
  for (const char* path : {"/a", "/b", "/c"})
    all.push_back(std::make_unique<Stepped>(nginx_->Url(path)));
  all.push_back(std::make_unique<Stepped>(backend_->Url("/d")));
  for (auto& s : all) s->Start();
  std::vector<bool> over(all.size(), false);
  // Each transfer's own state says how it ended.
  (void)StepUntilDone([&] {
    bool all_over = true;
    for (size_t i = 0; i < all.size(); ++i) {
      // A finished transfer has closed its socket and must not be stepped again. The flag skips it
      // while the others go on.
      if (!over[i]) over[i] = all[i]->Step();
      all_over = all_over && over[i];
    }
    return all_over ? kDone : kNotYet;
  });
  for (size_t i = 0; i < all.size(); ++i)
    EXPECT_EQ(all[i]->Result(), std::string(30000, "abcd"[i])) << i;
}

TEST_F(TlsTest, HeaderInRecordsOfItsOwn) {
  // The scripted server sends each piece in TLS records of its own: the
  // header's end arrives records after its start, and must still be found.
  HttpTestServer tls;
  const TestCertificates& certs = nginx_->certificates();
  ASSERT_TRUE(tls.EnableTls(certs.certFile, certs.keyFile));
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 4\r\nX-A: 1\r\n\r\n";
  // The header is 46 bytes long, so the cuts fall at 9, 20, 44 and 46. The blank line that ends it
  // arrives as a piece of its own, and the body starts in the next one.
  tls.Route("/pieces", RawReply(head + "BODY").SplitAt({9, 20, head.size() - 2, head.size()}, 30));
  tls.Route("/long", RawReply("HTTP/1.0 200 OK\r\nX-Long: " + std::string(5000, 'l') + "\r\n\r\n"));
  tls.Route("/cut", RawReply("HTTP/1.0 200 OK\r\nContent-"));
  HttpRequest request;
  request.url = tls.Url("/pieces");
  EXPECT_EQ(FetchStepped(request), "BODY");
  EXPECT_EQ(FetchWaiting(request), "BODY");
  request.url = tls.Url("/long");
  EXPECT_EQ(FetchStepped(request), "failed: response header too long");
  request.url = tls.Url("/cut");
  // Closed before the header's end: no answer, in either style.
  EXPECT_EQ(FetchStepped(request), "failed: connection closed by the server");
  EXPECT_EQ(FetchWaiting(request), "failed: connection closed by the server");
}

TEST_F(TlsTest, SilentPeerTimesOutInTheHandshake) {
  // A plain server that never answers the client's hello, even when the
  // hello's random bytes happen to end the way a request's head does.
  HttpTestServer plain;
  plain.SetHandler([](const CapturedRequest&) { return Silent(); });
  ManualTickClock clock;
  SetNetTimeout(2000, true);
  Stepped s("https://127.0.0.1:" + std::to_string(plain.port()) + "/");
  s.Start();
  // The 200 is a wall-clock limit in milliseconds. The manual tick clock stands still meanwhile,
  // so the transfer cannot time out and is still in the handshake when the loop gives up.
  EXPECT_EQ(StepUntilDone([&] { return s.Step() ? kDone : kNotYet; }, 200), kNotYet);
  EXPECT_EQ(s.transfer.connection.state, NetConnection::kHandshake);
  // One tick past the limit of 2000, so the very next step must fail.
  clock.Advance(2001);
  EXPECT_TRUE(s.Step());
  EXPECT_EQ(s.transfer.failure, NetFailure::kTimedOut);
}

TEST_F(TlsTest, HttpsThroughTheProxyOpensATunnel) {
  TinyProxy proxy;
  ASSERT_TRUE(proxy.ok()) << proxy.error();
  backend_->Route("/tunnelled", Reply(200, "inside the tunnel"));
  HttpRequest request;
  request.url = nginx_->Url("/tunnelled?x=1");
  request.useProxy = true;
  request.proxyHost = "127.0.0.1";
  request.proxyPort = proxy.port();
  EXPECT_EQ(FetchWaiting(request), "inside the tunnel") << proxy.Log();
  EXPECT_EQ(FetchStepped(request), "inside the tunnel") << proxy.Log();
  // Inside the tunnel the request names only its target.
  EXPECT_EQ(backend_->Requests().back().target, "/tunnelled?x=1");
  EXPECT_NE(proxy.Log().find("CONNECT"), std::string::npos);

  // A proxy that refuses the tunnel (nothing listens at the far end).
  request.url = "https://localhost:" + std::to_string(ClosedLoopbackPort()) + "/";
  EXPECT_EQ(FetchWaiting(request), "failed: proxy refused the tunnel");
  EXPECT_EQ(FetchStepped(request), "failed: proxy refused the tunnel");
}

}  // namespace
}  // namespace orvine::test
