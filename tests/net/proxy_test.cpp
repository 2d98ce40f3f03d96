// Requests through a real HTTP proxy (tinyproxy) started for the test.
#include <gtest/gtest.h>

#include <string>

#include "net/http_client.h"
#include "net_fixture.h"
#include "support/http_test_server.h"
#include "support/tinyproxy.h"

namespace orvine::test {
namespace {

class ProxyTest : public NetTest {
 protected:
  // The base SetUp runs first so that the network layer is up before a test sends anything. A
  // proxy that could not start ends the test here, before its body runs, and shows the proxy's own
  // error.
  void SetUp() override {
    NetTest::SetUp();
    ASSERT_TRUE(proxy_.ok()) << proxy_.error();
  }
  // The URL stays the origin's; only the three proxy fields redirect the connection.
  HttpRequest ThroughProxy(const std::string& url) {
    HttpRequest request;
    request.url = url;
    request.useProxy = true;
    request.proxyHost = "127.0.0.1";
    request.proxyPort = proxy_.port();
    return request;
  }

  TinyProxy proxy_;
  HttpTestServer origin_;
};

TEST_F(ProxyTest, GetNamesTheWholeAddressAndTheOrigin) {
  origin_.Route("/p", Reply(200, "through the proxy"));
  const std::string url = origin_.Url("/p?q=1");
  HttpRequest request = ThroughProxy(url);
  NetProgress progress;
  std::string sent;
  progress.callback = [&](NetProgress& p) {
    // Copies the text while this status is current, because the same progress object carries the
    // later reports too.
    if (p.status == kNetSendingRequest) sent = p.text;
  };
  std::string header;
  NetConnection connection;
  ASSERT_EQ(HttpRequestBlocking(connection, request, header, kWaitingHeaderCapacity, &progress),
            kDone)
      << NetFailureText(connection.failure) << "\n"
      << proxy_.Log();
  EXPECT_EQ(progress.port, proxy_.port());
  // Cutting at the first CRLF leaves the request line alone. It must hold the absolute URL, while
  // the origin, checked below, is asked only for "/p?q=1".
  EXPECT_EQ(sent.substr(0, sent.find("\r\n")), "GET " + url + " HTTP/1.0");
  EXPECT_NE(sent.find("\r\nHost: " + origin_.HostPort() + "\r\n"), std::string::npos);

  std::vector<char> body(100);
  int n = ReadBody(connection, body, &progress);
  CloseConnection(connection.socket);
  // ReadBody gives -1 on failure; clamping to 0 turns that into an empty string instead of a huge
  // length.
  EXPECT_EQ(std::string(body.data(), std::max(n, 0)), "through the proxy");
  ASSERT_EQ(origin_.RequestCount(), 1);
  EXPECT_EQ(origin_.Requests()[0].target, "/p?q=1");
  EXPECT_EQ(origin_.Requests()[0].Header("Host"), origin_.HostPort());
}

TEST_F(ProxyTest, SteppedGetAndARedirectStayWithTheProxy) {
  origin_.Route("/old", Redirect(302, "/new"));
  origin_.Route("/new", Reply(200, "moved here"));
  HttpRequest request = ThroughProxy(origin_.Url("/old"));
  std::vector<char> header(10000);
  HttpTransfer transfer;
  StartHttpRequest(transfer, request, header, nullptr);
  ASSERT_EQ(StepUntilDone([&] { return StepHttpRequest(transfer); }), kDone)
      << NetFailureText(transfer.failure);
  // The port is still the proxy's after the redirect, while currentUrl has moved on to "/new".
  EXPECT_EQ(transfer.connection.port, proxy_.port());
  EXPECT_EQ(request.currentUrl, origin_.Url("/new"));
  CloseSocket(transfer.connection.socket);
  ASSERT_EQ(origin_.RequestCount(), 2);
  EXPECT_EQ(origin_.Requests()[1].target, "/new");
}

}  // namespace
}  // namespace orvine::test
