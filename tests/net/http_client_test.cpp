/*
 * Tests for the HTTP client, from the pure text helpers up to whole transfers against a local test
 * server. The early tests feed literal strings to the functions that split addresses, compose
 * requests and judge responses; the later ones drive the same logic over sockets in three ways:
 * stepped, waiting, and downloading to a file. A stepped transfer is started once and then polled
 * until it stops answering kNotYet, after which its body is received in steps of its own.
 * NetProgress and the connection's or transfer's failure carry the outcome between the stages, so
 * many checks read them after the status. Time-outs and deadlines run on a manual clock, which has
 * to be created before the transfer whose time it measures.
 */
#include "net/http_client.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "net_fixture.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"
#include "support/tick_override.h"

namespace orvine::test {
namespace {

// ---- request text ----

TEST(ComposeHttpRequest, LinesInTheirOrder) {
  // One request and the exact text it must give. The whole text is compared, so the order of the
  // lines is part of the contract as much as their content.
  struct Case {
    int method;
    const char* target;
    const char* address;
    int bodyLength;
    const char* referer;
    const char* text;
  };
  // The four cases differ in what adds or drops a line. An empty or null referer leaves out the
  // Referer line, only the POST carries Content-Length and Content-Type, and the Host line spells
  // out the port even when the address has none: 80 for http, 443 for https.
  const std::array<Case, 4> cases = {{
      {HttpRequest::kGet, "/p?q=1", "http://h.example/p?q=1", 0, "",
       "GET /p?q=1 HTTP/1.0\r\nConnection: Keep-Alive\r\n"
       "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
       "Gecko) "
       "Chrome/142.0.0.0 Safari/537.36\r\nHost: h.example:80\r\nAccept: */*\r\n\r\n"},
      {HttpRequest::kGet, "/p?q=1", "http://h.example/p?q=1", 0, "http://ref.example/",
       "GET /p?q=1 HTTP/1.0\r\nReferer: http://ref.example/\r\nConnection: Keep-Alive\r\n"
       "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
       "Gecko) "
       "Chrome/142.0.0.0 Safari/537.36\r\nHost: h.example:80\r\nAccept: */*\r\n\r\n"},
      {HttpRequest::kPost, "/s", "http://h.example:8080/s", 7, nullptr,
       "POST /s HTTP/1.0\r\nConnection: Keep-Alive\r\n"
       "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
       "Gecko) "
       "Chrome/142.0.0.0 Safari/537.36\r\nHost: h.example:8080\r\nAccept: */*\r\n"
       "Content-Length: 7\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n"},
      {HttpRequest::kGet, "/", "https://h.example/", 0, "",
       "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n"
       "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
       "Gecko) "
       "Chrome/142.0.0.0 Safari/537.36\r\nHost: h.example:443\r\nAccept: */*\r\n\r\n"},
  }};
  for (const Case& c : cases) {
    std::string out;
    NetFailure failure = NetFailure::kNone;
    // The referer parameter takes a string, so the null pointer of the POST case is turned into an
    // empty one here instead of being passed on.
    int length = ComposeHttpRequest(out, c.method, c.target, c.address, c.bodyLength,
                                    c.referer ? c.referer : "", failure);
    EXPECT_EQ(out, c.text);
    // On success the return value is the length of the text, which leaves -1 free to mean a
    // refusal.
    EXPECT_EQ(length, static_cast<int>(out.size()));
  }
}

// A line break in a field that ends up in the header would start a header line of its own, so the
// request is refused as a whole. Blanks, quotes, control characters and bytes past ASCII in the
// target are percent-encoded instead, for example a tab to %09 and the byte E9 to %E9.
TEST(ComposeHttpRequest, LineBreaksAreRefusedAndTheTargetIsEncoded) {
  struct Case {
    const char* what;
    std::string target, address, referer;
    const char* requestLine;  // nullptr: refused
    NetFailure failure;
  };
  const std::string address = "http://h.example/p";
  // The percent sign itself is left alone, so "a%20b" does not become "a%2520b". In the length
  // case the referer alone is longer than kRequestTextCapacity, whatever that constant is set to.
  const std::vector<Case> cases = {
      {"referer", "/p", address, "http://e.example/\r\nX-Evil: 1", nullptr,
       NetFailure::kLineBreakInRequest},
      {"bare LF in the referer", "/p", address, "http://e.example/\nX-Evil: 1", nullptr,
       NetFailure::kLineBreakInRequest},
      {"target", "/p\r\nX-Evil: 1", address, "", nullptr, NetFailure::kLineBreakInRequest},
      {"address (the Host line)", "/p", "http://h.example\r\nX-Evil: 1/p", "", nullptr,
       NetFailure::kLineBreakInRequest},
      {"too long for the request buffer", "/p", address,
       "http://e.example/" + std::string(kRequestTextCapacity, 'r'), nullptr,
       NetFailure::kRequestTooLong},
      {"blanks and quotes", "/s?q=a b\"<c>", address, "", "GET /s?q=a%20b%22%3Cc%3E HTTP/1.0",
       NetFailure::kNone},
      {"controls and bytes past ASCII", "/s?q=\t\x7f\xe9|{}", address, "",
       "GET /s?q=%09%7F%E9%7C%7B%7D HTTP/1.0", NetFailure::kNone},
      {"what is already encoded stays", "/s?q=a%20b&r=%E9", address, "",
       "GET /s?q=a%20b&r=%E9 HTTP/1.0", NetFailure::kNone},
  };
  for (const Case& c : cases) {
    NetFailure failure = NetFailure::kNone;
    // The output starts with old content so that a refusal is seen to clear it; a caller that
    // overlooks the -1 then has no stale request to send.
    std::string out = "old";
    int length =
        ComposeHttpRequest(out, HttpRequest::kGet, c.target, c.address, 0, c.referer, failure);
    if (c.requestLine == nullptr) {
      EXPECT_EQ(length, -1) << c.what;
      EXPECT_EQ(out, "") << c.what;
      EXPECT_EQ(failure, c.failure) << c.what;
    } else {
      // Only the request line is compared here, since the test above covers the lines behind it.
      EXPECT_EQ(out.substr(0, out.find("\r\n")), c.requestLine) << c.what;
      EXPECT_EQ(length, static_cast<int>(out.size())) << c.what;
    }
  }
}

// Up to 18 digits are read, which fits an int64_t with room to spare; a nineteenth gives -1. The
// -1 means that the length is unknown, and that has to stay distinct from 0, an announced empty
// body. Trailing blanks are accepted, but other trailing characters spoil the whole value.
TEST(ParseContentLength, OnlyDigitsAnnounceALength) {
  const std::array<std::pair<const char*, int64_t>, 10> cases{{
      {"500", 500},
      {"0", 0},
      {"500  ", 500},
      {"3000000000", 3000000000},  // past 2 GiB
      {"999999999999999999", 999999999999999999},
      {"1000000000000000000", -1},  // more digits than we read
      {"abc", -1},
      {"", -1},
      {"-5", -1},
      {"12x", -1},
  }};
  for (const auto& [value, length] : cases) EXPECT_EQ(ParseContentLength(value), length) << value;
}

// The target depends on who receives the request. A server gets path and query without the
// fragment, while a proxy gets the complete address and is also the host and port to connect to.
TEST(PrepareHttpRequest, DirectAndThroughTheProxy) {
  NetFailure failure = NetFailure::kNone;
  HttpRequest request;
  request.url = "h.example/p?q=1#frag";
  std::string text, host;
  int port = 0;
  PrepareHttpRequest(request, text, host, port, failure);
  EXPECT_EQ(request.currentUrl, "http://h.example/p?q=1#frag");
  EXPECT_EQ(host, "h.example");
  EXPECT_EQ(port, 80);
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "GET /p?q=1 HTTP/1.0");

  request.useProxy = true;
  request.proxyHost = "proxy.example";
  request.proxyPort = 3128;
  PrepareHttpRequest(request, text, host, port, failure);
  EXPECT_EQ(host, "proxy.example");
  EXPECT_EQ(port, 3128);
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "GET http://h.example/p?q=1#frag HTTP/1.0");
  // The Host line names the server even when the connection goes to the proxy, so it cannot be
  // built from the host and port that PrepareHttpRequest returns.
  EXPECT_NE(text.find("\r\nHost: h.example:80\r\n"), std::string::npos);

  request.url = "http://h.example";  // no target at all
  request.useProxy = false;
  PrepareHttpRequest(request, text, host, port, failure);
  // A request line needs a target, so an address that ends after the host asks for "/".
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "GET / HTTP/1.0");
}

// The one split every piece of a request is made from.
TEST(SplitRequestAddress, OriginAndTarget) {
  // The fields of RequestAddress as the split should fill them. The web flag is what tells http
  // and https from other schemes.
  struct Case {
    const char* url;
    const char* host;
    int port;
    bool tls;
    bool web;
    const char* target;
  };
  // A port out of range becomes kInvalidPort and is not cut to 16 bits, whereas an empty one, as
  // in "h.example:/x", falls back to the default of the scheme. Schemes are matched without regard
  // to case. A mailto address has no host, and what follows its colon becomes the target.
  const std::array<Case, 7> cases = {{
      {"http://h.example/p;x?q=1#frag", "h.example", 80, false, true, "/p;x?q=1"},
      {"HTTPS://h.example", "h.example", 443, true, true, "/"},
      {"https://h.example:8443/s", "h.example", 8443, true, true, "/s"},
      {"http://h.example:99999/", "h.example", kInvalidPort, false, true, "/"},
      {"http://h.example:/x", "h.example", 80, false, true, "/x"},
      {"ftp://f.example/file", "f.example", 80, false, false, "/file"},
      {"mailto:x@y", "", 80, false, false, "x@y"},
  }};
  for (const Case& c : cases) {
    const RequestAddress a = SplitRequestAddress(c.url);
    EXPECT_EQ(a.host, c.host) << c.url;
    EXPECT_EQ(a.port, c.port) << c.url;
    EXPECT_EQ(a.tls, c.tls) << c.url;
    EXPECT_EQ(a.web, c.web) << c.url;
    EXPECT_EQ(a.target, c.target) << c.url;
  }
  // The request keeps the split of the address it asks for, redirects too.
  HttpRequest request;
  request.url = "https://h.example/a";
  std::string text, host;
  int port = 0;
  NetFailure failure = NetFailure::kNone;
  // The first split has to be in place before the redirect, so that the checks below show each
  // field being replaced: tls goes from true to false and the port from 443 to 81.
  ASSERT_TRUE(PrepareHttpRequest(request, text, host, port, failure));
  EXPECT_TRUE(request.current.tls);
  NetProgress progress;
  ASSERT_EQ(
      EvaluateResponse(request, "HTTP/1.0 302 Found\r\nLocation: http://o.example:81/b\r\n\r\n",
                       text, host, port, HttpRequest::kGet, progress, failure),
      kNotYet);
  EXPECT_EQ(request.current.host, "o.example");
  EXPECT_EQ(request.current.port, 81);
  EXPECT_FALSE(request.current.tls);
  EXPECT_EQ(request.current.target, "/b");
}

// ---- response header ----

TEST(FindHeaderEnd, ThreeKindsOfEnd) {
  // The end is the count of bytes up to and including the empty line, which is also the offset of
  // the first body byte; 0 means that the header is not complete yet.
  struct Case {
    const char* text;
    int end;
  };
  // In the first case 15 characters of status line, 2 for its line end, 4 for "A: b" and 4 for the
  // closing pair make 25. With bare LF or CR each line end is one byte shorter, which gives 15 + 1
  // + 4 + 2 = 22.
  const std::array<Case, 6> cases = {{
      {"HTTP/1.0 200 OK\r\nA: b\r\n\r\nbody", 25},
      {"HTTP/1.0 200 OK\nA: b\n\nbody", 22},
      {"HTTP/1.0 200 OK\rA: b\r\rbody", 22},
      {"HTTP/1.0 200 OK\r\nA: b\r\n", 0},
      {"", 0},
      {"X\n\nY\r\n\r\n", 8},  // CR LF pairs are looked for first
  }};
  // The fourth text has a complete line but no empty one, so it must count as unfinished; a
  // transfer would otherwise take the rest of the header for body.
  for (const Case& c : cases) EXPECT_EQ(FindHeaderEnd(c.text), c.end) << c.text;
}

TEST(HttpStatusCode, ReadsTheSecondToken) {
  struct Case {
    const char* text;
    int status;
  };
  // Digits are read until the first other character, so "30x" gives 30. Text without a usable
  // second token gives 0, which no real status uses, so callers can treat it as no answer.
  const std::array<Case, 6> cases = {{
      {"HTTP/1.0 200 OK\r\n", 200},
      {"HTTP/1.1 404\r\n", 404},
      {"", 0},
      {"HTTP/1.0 30x", 30},
      {"HTTP/1.0  302 Found", 0},  // the three characters end at the second blank
      {"garbage", 0},
  }};
  for (const Case& c : cases) EXPECT_EQ(HttpStatusCode(c.text), c.status) << c.text;
}

TEST(FindHeaderValue, NamesIgnoreCaseValuesSkipBlanks) {
  // The header mixes lower-case names, blanks and a tab before a value, and continuation lines
  // that begin with a blank or a tab.
  const std::string header =
      "HTTP/1.0 200 OK\r\ncontent-length: 1234\r\nX-Blank:    \t500\r\n"
      "X-Folded: first\r\n  second\r\n\tthird\r\nLocation: /next\r\n\r\n";
  struct Case {
    const char* name;
    int found;
    const char* value;
  };
  const std::array<Case, 5> cases = {{
      {"Content-Length", 1, "1234"},
      {"x-blank", 1, "500"},
      {"X-Folded", 1, "third"},  // a folded header keeps its last line
      {"location", 1, "/next"},
      {"Set-Cookie", 0, ""},
  }};
  // A fresh output string for each name makes sure that the empty value expected for Set-Cookie is
  // not left over from an earlier lookup.
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(FindHeaderValue(out, kHeaderValueCapacity, c.name, header), c.found) << c.name;
    EXPECT_EQ(out, c.value) << c.name;
  }
  std::string cut;
  // The capacity counts one place more than the characters it lets through: with 3, "1234" is cut
  // to "12". The result is still 1, so the return value does not tell a cut value from a whole
  // one.
  EXPECT_EQ(FindHeaderValue(cut, 3, "Content-Length", header), 1);
  EXPECT_EQ(cut, "12");
  std::string bare;
  EXPECT_EQ(FindHeaderValue(bare, 100, "A", "HTTP/1.0 200 OK\nB: x\nA: y\n\n"), 1);
  EXPECT_EQ(bare, "y");
  // A last line without a line end may still be incomplete, so its value is not reported as found.
  EXPECT_EQ(FindHeaderValue(bare, 100, "A", "HTTP/1.0 200 OK\r\nA: no line end"), 0);
}

// A 200 and a 304 both end the exchange with kDone. The lines that PrepareHttpRequest would
// normally fill, such as currentUrl, host and port, are set by hand because only the response is
// of interest.
TEST(EvaluateResponse, SuccessAnnouncesTheLength) {
  NetFailure failure = NetFailure::kNone;
  HttpRequest request;
  request.currentUrl = "http://h.example/p";
  std::string text, host = "h.example";
  int port = 80;
  NetProgress progress;
  // A leftover count from an earlier answer. Accepting a response must set it back to 0, or the
  // bytes of the new body would be added to the old ones.
  progress.received = 99;
  EXPECT_EQ(EvaluateResponse(request, "HTTP/1.0 200 OK\r\ncontent-length: 1234\r\n\r\n", text, host,
                             port, HttpRequest::kGet, progress, failure),
            kDone);
  EXPECT_EQ(progress.length, 1234);
  EXPECT_EQ(progress.received, 0);
  EXPECT_EQ(EvaluateResponse(request, "HTTP/1.0 304 Not Modified\r\n\r\n", text, host, port,
                             HttpRequest::kGet, progress, failure),
            kDone);
  // Without a Content-Length the 1234 of the previous answer must not survive, since it would be
  // taken for the length of this body.
  EXPECT_EQ(progress.length, -1);
  // The 302 fails because it has no Location to follow, and the empty header because it has no
  // status. Neither may return kNotYet, which would make the caller send a request again.
  for (const char* failing : {"HTTP/1.0 401 Unauthorized\r\n\r\n", "HTTP/1.0 302 Found\r\n\r\n",
                              "HTTP/1.0 500 Oops\r\n\r\n", ""})
    EXPECT_EQ(
        EvaluateResponse(request, failing, text, host, port, HttpRequest::kGet, progress, failure),
        kFailed)
        << failing;
}

// For a redirect EvaluateResponse does the preparing itself: it changes the method and current
// address, composes the next request into text, updates host and port, and returns kNotYet so that
// the caller connects again. The form body moves into the address because a GET is sent without
// one.
TEST(EvaluateResponse, RedirectedPostContinuesAsGetWithTheBodyInTheQuery) {
  NetFailure failure = NetFailure::kNone;
  HttpRequest request;
  request.url = "http://h.example/search";
  request.method = HttpRequest::kPost;
  request.body = "q=word&n=10";
  request.bodyLength = static_cast<int>(request.body.size());
  std::string text, host;
  int port = 0;
  PrepareHttpRequest(request, text, host, port, failure);
  // The body "q=word&n=10" has 6 + 1 + 4 = 11 characters, and the announced length comes from
  // bodyLength, which the caller has to keep in step with body.
  EXPECT_NE(text.find("Content-Length: 11\r\n"), std::string::npos);

  NetProgress progress;
  EXPECT_EQ(EvaluateResponse(request, "HTTP/1.0 302 Found\r\nLocation: /results?x=1\r\n\r\n", text,
                             host, port, HttpRequest::kPost, progress, failure),
            kNotYet);
  // Called directly, EvaluateResponse leaves the request as a GET. Setting the method back to POST
  // is done by the complete transfer at its end, as RedirectedPostArrivesAsGet checks.
  EXPECT_EQ(request.method, HttpRequest::kGet);
  EXPECT_EQ(request.currentUrl, "http://h.example/results?x=1?q=word&n=10");
  EXPECT_EQ(text,
            "GET /results?x=1?q=word&n=10 HTTP/1.0\r\nConnection: Keep-Alive\r\n"
            "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
            "Gecko) "
            "Chrome/142.0.0.0 Safari/537.36\r\nHost: h.example:80\r\nAccept: */*\r\n\r\n");
}

TEST(EvaluateResponse, BareWwwLocationAndHostChanges) {
  NetFailure failure = NetFailure::kNone;
  HttpRequest request;
  // This is the address that the answers below are judged against; the test sets it directly
  // instead of calling PrepareHttpRequest.
  request.currentUrl = "http://h.example/p";
  std::string text, host = "h.example";
  int port = 80;
  NetProgress progress;
  EXPECT_EQ(EvaluateResponse(request, "HTTP/1.0 301 Moved\r\nLocation: www.h.example:81/x\r\n\r\n",
                             text, host, port, HttpRequest::kGet, progress, failure),
            kNotYet);
  EXPECT_EQ(request.currentUrl, "http://www.h.example:81/x");
  EXPECT_EQ(host, "www.h.example");
  EXPECT_EQ(port, 81);

  // Through the proxy the connection stays with the proxy.
  request.useProxy = true;
  // From here on host and port hold the connection's end, as PrepareHttpRequest would have set
  // them for a proxy. The redirect changes only the target, which must be the complete new
  // address.
  request.proxyHost = "proxy";
  host = "proxy";
  port = 3128;
  EXPECT_EQ(EvaluateResponse(request, "HTTP/1.0 302 Found\r\nLocation: http://o.example/y\r\n\r\n",
                             text, host, port, HttpRequest::kGet, progress, failure),
            kNotYet);
  EXPECT_EQ(host, "proxy");
  EXPECT_EQ(port, 3128);
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "GET http://o.example/y HTTP/1.0");

  // Only web addresses are followed.
  EXPECT_EQ(EvaluateResponse(request, "HTTP/1.0 302 Found\r\nLocation: mailto:x@y\r\n\r\n", text,
                             host, port, HttpRequest::kGet, progress, failure),
            kFailed);
  // A redirect that is not followed is reported like any other unwanted status, so there is no
  // separate failure for it.
  EXPECT_EQ(failure, NetFailure::kBadStatus);
}

// ---- stepped transfers against a real server ----

class SteppedTransferTest : public NetTest {
 protected:
  // Runs a whole stepped transfer and reads the body as the search does.
  Status Fetch(HttpRequest& request, std::string& body, NetProgress* progress = nullptr) {
    NetProgress own;
    if (progress == nullptr) progress = &own;
    // The zero fill matters, because Header() reads the buffer as a C string and stops at the
    // first zero byte.
    header_.assign(10000, '\0');
    // A new transfer for each fetch, kept in the fixture so that a test can look at its failure
    // and socket after Fetch has returned.
    transfer_ = std::make_unique<HttpTransfer>();
    StartHttpRequest(*transfer_, request, header_, progress);
    Status r = StepUntilDone([&] { return StepHttpRequest(*transfer_); });
    if (r != kDone) return r;
    NetConnection& connection = transfer_->connection;
    std::vector<char> page(10000);
    // The receive step takes this tick by reference, so one variable has to live across all pages
    // for the silence of the peer to be measured from one receive to the next.
    uint32_t last = TickCount();
    for (;;) {
      // The count starts at 0 for each page because the step fills the page from there and adds to
      // it over several calls. kDone then means a full page with more to come, not the end of the
      // body.
      int received = 0;
      Status s = StepUntilDone(
          [&] { return ReceiveBodyStep(connection, page, received, progress, last); });
      // The append comes before the status check, since the last page is usually a partial one
      // that arrives together with kClosed. Checking first would lose the tail of the body.
      body.append(page.data(), received);
      if (s != kDone) {
        CloseSocket(connection.socket);
        // The end of the body is reported as kClosed, which is success for the caller of Fetch;
        // other statuses are passed on as they are.
        return s == kClosed ? kDone : s;
      }
    }
  }
  std::string Header() const { return header_.data(); }

  std::vector<char> header_;
  std::unique_ptr<HttpTransfer> transfer_;
};

TEST_F(SteppedTransferTest, GetSendsExactlyTheRequestTextAndReadsTheBody) {
  HttpTestServer server;
  // Larger than the 10000 byte page of Fetch, so the body takes two full pages and a partial one
  // of 5000.
  const std::string page(25000, 'x');
  server.Route("/p", Reply(200, page));
  HttpRequest request;
  request.url = server.Url("/p?q=1");
  request.referer = "http://ref.example/";
  std::string body;
  ASSERT_EQ(Fetch(request, body), kDone);
  EXPECT_EQ(body, page);
  ASSERT_EQ(server.RequestCount(), 1);
  // The server's copy of the head is compared as a whole, so a line added, lost or moved anywhere
  // between composing and sending shows here.
  EXPECT_EQ(server.Requests()[0].head,
            "GET /p?q=1 HTTP/1.0\r\nReferer: http://ref.example/\r\nConnection: Keep-Alive\r\n"
            "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
            "Gecko) "
            "Chrome/142.0.0.0 Safari/537.36\r\nHost: 127.0.0.1:" +
                std::to_string(server.port()) + "\r\nAccept: */*\r\n\r\n");
  EXPECT_EQ(HttpStatusCode(Header()), 200);
}

// Lines given by an engine either replace the program's own line in its place, as Referer and
// Accept do, or are added behind the Accept line in the order given, as Accept-Language and Cookie
// are.
TEST_F(SteppedTransferTest, AnEnginesHeaderLinesReachTheServer) {
  HttpTestServer server;
  server.Route("/p", Reply(200, "ok"));
  HttpRequest request;
  request.url = server.Url("/p?q=1");
  request.referer = "http://ref.example/";
  // Replaces the built-in browser text for this request; the second half of the test shows that a
  // header line of the same name wins over it.
  request.userAgent = "MyAgent/1.0";
  request.headers = {"Accept-Language: en-US,en;q=0.9", "Cookie: region=us",
                     "Referer: https://duckduckgo.com/", "Accept: text/html",
                     // The program's own framing lines stay its own; a line
                     // that is no header is left out.
                     "Host: evil.example", "Content-Length: 99", "no colon here"};
  std::string body;
  ASSERT_EQ(Fetch(request, body), kDone);
  ASSERT_EQ(server.RequestCount(), 1);
  EXPECT_EQ(server.Requests()[0].head,
            "GET /p?q=1 HTTP/1.0\r\nReferer: https://duckduckgo.com/\r\n"
            "Connection: Keep-Alive\r\nUser-Agent: MyAgent/1.0\r\nHost: 127.0.0.1:" +
                std::to_string(server.port()) +
                "\r\nAccept: text/html\r\nAccept-Language: en-US,en;q=0.9\r\n"
                "Cookie: region=us\r\n\r\n");

  // A User-Agent line of the engine's replaces the user's.
  request.headers = {"User-Agent: Engine's Own/2"};
  ASSERT_EQ(Fetch(request, body), kDone);
  ASSERT_EQ(server.RequestCount(), 2);
  EXPECT_NE(server.Requests()[1].head.find("\r\nUser-Agent: Engine's Own/2\r\n"), std::string::npos)
      << server.Requests()[1].head;
}

TEST(ComposeHttpRequest, AHeaderLineWithALineBreakIsRefused) {
  // CR LF, a bare LF and a bare CR are each tried, since a receiver may accept any of them as a
  // line end.
  for (const char* line : {"X-A: 1\r\nX-Injected: 2", "X-A: 1\nX", "X-A: 1\rX"}) {
    std::string out;
    NetFailure failure = NetFailure::kNone;
    EXPECT_EQ(ComposeHttpRequest(out, HttpRequest::kGet, "/", "http://h.example/", 0, "", failure,
                                 "", {line}),
              -1)
        << line;
    EXPECT_EQ(failure, NetFailure::kLineBreakInRequest);
    EXPECT_EQ(out, "");
  }
  std::string out;
  NetFailure failure = NetFailure::kNone;
  // The user agent is a separate parameter with a line of its own, so it needs the same refusal as
  // the extra header lines.
  EXPECT_EQ(ComposeHttpRequest(out, HttpRequest::kGet, "/", "http://h.example/", 0, "", failure,
                               "Agent\r\nX: 1"),
            -1);
}

// The announced length limits the body but does not guarantee it. A body that goes on past it is
// cut there, and one that ends early still counts as done in a stepped transfer.
TEST_F(SteppedTransferTest, BodyLengthsAndHeaderEnds) {
  HttpTestServer server;
  server.Route("/short", RawReply("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n0123456789"));
  server.Route("/long", RawReply("HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\n0123456789"));
  server.Route("/none", ReplyWithoutLength(200, "until the end"));
  server.Route("/lf", Reply(200, "bare lf", {"X: 1"}, "\n"));
  server.Route("/cr", Reply(200, "bare cr", {"X: 1"}, "\r"));
  // Not a number: the length is unknown and the body runs to the close (as 0
  // it would be an empty page reported complete).
  server.Route("/abc", RawReply("HTTP/1.0 200 OK\r\nContent-Length: abc\r\n\r\nall of it"));
  server.Route("/12x", RawReply("HTTP/1.0 200 OK\r\nContent-Length: 12x\r\n\r\nall of it"));
  // Too many digits to be read: not cut to the 18 that would fit.
  server.Route("/huge", RawReply("HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n"
                                 "all of it"));
  struct Case {
    const char* path;
    const char* body;
    // The value expected in progress.length, with -1 where the header gives no usable length.
    int announced;
  };
  // The "/long" case keeps 50 in progress.length while only 10 bytes were received, so a caller
  // that cares about completeness has to compare the two, as DownloadToFile does.
  const std::array<Case, 8> cases = {{
      {"/short", "01234", 5},  // nothing behind the announced length
      {"/long", "0123456789", 50},
      {"/none", "until the end", -1},
      {"/lf", "bare lf", 7},
      {"/cr", "bare cr", 7},
      {"/abc", "all of it", -1},
      {"/12x", "all of it", -1},
      {"/huge", "all of it", -1},
  }};
  for (const Case& c : cases) {
    HttpRequest request;
    request.url = server.Url(c.path);
    NetProgress progress;
    std::string body;
    EXPECT_EQ(Fetch(request, body, &progress), kDone) << c.path;
    EXPECT_EQ(body, c.body) << c.path;
    EXPECT_EQ(progress.length, c.announced) << c.path;
    // The received count covers body bytes only, including those that arrived in the same read as
    // the header.
    EXPECT_EQ(progress.received, static_cast<int>(body.size())) << c.path;
  }
}

TEST_F(SteppedTransferTest, RedirectChainIsFollowedAndALoopEnds) {
  HttpTestServer server;
  // The first hop gives a path and the second a complete address, so both forms of Location are
  // resolved within one chain.
  server.Route("/a", Redirect(301, "/b"));
  server.Route("/b", Redirect(302, server.Url("/c")));
  server.Route("/c", Reply(200, "landed"));
  server.Route("/loop", Redirect(302, "/loop"));
  HttpRequest request;
  request.url = server.Url("/a");
  std::string body;
  ASSERT_EQ(Fetch(request, body), kDone);
  EXPECT_EQ(body, "landed");
  EXPECT_EQ(request.currentUrl, server.Url("/c"));
  EXPECT_EQ(server.RequestCount(), 3);

  HttpRequest looping;
  looping.url = server.Url("/loop");
  EXPECT_EQ(Fetch(looping, body), kFailed);
  EXPECT_EQ(transfer_->failure, NetFailure::kTooManyRedirects);
  EXPECT_FALSE(transfer_->connection.socket.IsOpen());
  // The chain above took 3 requests. The loop adds its first request and one for each allowed
  // redirect, so the limit counts redirects and not requests.
  EXPECT_EQ(server.RequestCount(), 3 + 1 + kMaxRedirects);
}

TEST_F(SteppedTransferTest, RedirectedPostArrivesAsGet) {
  HttpTestServer server;
  server.Route("/form", Redirect(302, "/done"));
  server.Route("/done", Reply(200, "ok"));
  HttpRequest request;
  request.url = server.Url("/form");
  request.method = HttpRequest::kPost;
  request.body = "a=1&b=2";
  request.bodyLength = 7;
  std::string body;
  ASSERT_EQ(Fetch(request, body), kDone);
  // The caller's request can therefore be used again, although the second request on the wire was
  // a GET.
  EXPECT_EQ(request.method, HttpRequest::kPost);  // restored at the end
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, "a=1&b=2");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[1].head.substr(0, requests[1].head.find("\r\n")),
            "GET /done?a=1&b=2 HTTP/1.0");
  // The GET must not carry over the framing of the form: a length without a body would leave the
  // server waiting for bytes that never come.
  EXPECT_EQ(requests[1].Header("Content-Length"), "");
  EXPECT_TRUE(requests[1].body.empty());
}

TEST_F(SteppedTransferTest, FailuresCloseTheConnection) {
  HttpTestServer server;
  server.Route("/missing", Reply(404, "no"));
  server.Route("/cut", RawReply("HTTP/1.0 200"));  // closes before any header end
  struct Case {
    std::string url;
    NetFailure failure;
  };
  // One case for each stage that can fail: the status, the connection, the name lookup and the
  // header. Names under .invalid are reserved and never resolve, so that case does not depend on
  // the network it runs in.
  const std::vector<Case> cases = {
      {server.Url("/missing"), NetFailure::kBadStatus},
      {"http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/",
       NetFailure::kCannotConnect},
      {"http://no-such-host.invalid/", NetFailure::kCannotResolve},
      // A header cut short by the peer is no answer, though it shows a
      // status: the waiting style refuses it the same way.
      {server.Url("/cut"), NetFailure::kPeerClosed},
  };
  for (const Case& c : cases) {
    HttpRequest request;
    request.url = c.url;
    std::string body;
    EXPECT_EQ(Fetch(request, body), kFailed) << c.url;
    EXPECT_EQ(transfer_->failure, c.failure) << c.url;
    EXPECT_FALSE(transfer_->connection.socket.IsOpen());
    // A failed transfer can be stepped again without starting over, so a polling loop may see the
    // failure late or more than once.
    EXPECT_EQ(StepHttpRequest(*transfer_), kFailed);  // and stays failed
  }
}

TEST_F(SteppedTransferTest, StopAndTimeOutEndATransfer) {
  HttpTestServer server;
  // The route accepts the request and never answers, which holds the transfer in its header stage
  // until something else ends it.
  server.Route("/silent", Silent());
  HttpRequest request;
  request.url = server.Url("/silent");
  header_.assign(10000, '\0');
  HttpTransfer transfer;
  StartHttpRequest(transfer, request, header_, nullptr);
  // The bound of 300 ends the wait while the transfer is still pending; kNotYet is the expected
  // result here, and the state check below confirms how far it has come.
  ASSERT_EQ(StepUntilDone([&] { return StepHttpRequest(transfer); }, 300), kNotYet);
  EXPECT_EQ(transfer.exchangeState, HttpTransfer::kReceivingHeader);
  SetNetStop(true);
  EXPECT_EQ(StepHttpRequest(transfer), kFailed);
  EXPECT_EQ(transfer.failure, NetFailure::kStopped);

  // The stop flag is shared by all transfers, so it has to be cleared before the second one
  // starts, or that one would end as stopped instead of timed out.
  SetNetStop(false);
  ManualTickClock clock;
  SetNetTimeout(5000, true);
  HttpTransfer slow;
  StartHttpRequest(slow, request, header_, nullptr);
  ASSERT_EQ(StepUntilDone([&] { return StepHttpRequest(slow); }, 300), kNotYet);
  // One millisecond past the limit of 5000. Only the manual clock moves, so the test does not
  // spend the five seconds.
  clock.Advance(5001);
  EXPECT_EQ(StepHttpRequest(slow), kFailed);
  EXPECT_EQ(slow.failure, NetFailure::kTimedOut);
}

// These requests fail before a connection is opened. Each is tried through the stepped and the
// waiting transfer, and both have to give the same reason.
TEST_F(SteppedTransferTest, ARequestThatCannotBeMadeSendsNothing) {
  HttpTestServer server;
  server.Route("/p", Reply(200, "page"));
  struct Case {
    const char* what;
    // Turns a good request into the faulty one. It runs after the address has been set, so it may
    // append to the address or replace it.
    std::function<void(HttpRequest&)> spoil;
    NetFailure failure;
  };
  const std::vector<Case> cases = {
      {"referer", [](HttpRequest& r) { r.referer = "http://e.example/\r\nX-Evil: 1"; },
       NetFailure::kLineBreakInRequest},
      {"address", [](HttpRequest& r) { r.url += "\r\nX-Evil: 1"; },
       NetFailure::kLineBreakInRequest},
      {"form body",
       [](HttpRequest& r) {
         // The method has to be changed as well, because the request starts out as a GET and the
         // case is about a form that is posted.
         r.method = HttpRequest::kPost;
         r.body = "a=1\r\nX-Evil: 1";
         r.bodyLength = static_cast<int>(r.body.size());
       },
       NetFailure::kLineBreakInRequest},
      {"request too long", [](HttpRequest& r) { r.referer = std::string(8000, 'r'); },
       NetFailure::kRequestTooLong},
      // 65536 + n must not become port n.
      {"port past 65535",
       [&](HttpRequest& r) {
         // Cut to 16 bits, 65536 + n would give n, the port on which the test server listens. The
         // fault would then show as a successful fetch and as a connection in the count at the
         // end.
         r.url = "http://127.0.0.1:" + std::to_string(65536 + server.port()) + "/p";
       },
       NetFailure::kInvalidAddress},
  };
  for (const Case& c : cases) {
    HttpRequest request;
    request.url = server.Url("/p");
    c.spoil(request);
    std::string body;
    // At once: no step waits for a time-out.
    EXPECT_EQ(Fetch(request, body), kFailed) << c.what;
    EXPECT_EQ(transfer_->failure, c.failure) << c.what;
    EXPECT_FALSE(transfer_->connection.socket.IsOpen()) << c.what;

    std::string header;
    NetConnection connection;
    EXPECT_EQ(HttpRequestBlocking(connection, request, header, kWaitingHeaderCapacity, nullptr),
              kFailed)
        << c.what;
    EXPECT_EQ(connection.failure, c.failure) << c.what;
    EXPECT_FALSE(connection.socket.IsOpen()) << c.what;
  }
  // Checked once after all cases, as none of them may have reached the server, not even with a
  // connection that was closed again unused.
  EXPECT_EQ(server.ConnectionCount(), 0);
}

TEST_F(SteppedTransferTest, ADrippingPeerRunsIntoTheDeadline) {
  HttpTestServer server;
  const std::string head = "HTTP/1.0 200 OK\r\n\r\n";
  std::vector<size_t> drops;
  // The offsets count from the start of the reply, so adding the length of the head puts a cut
  // after each body byte. The first piece is the head with one byte of body, and each later one is
  // a single byte.
  for (size_t i = 1; i <= 200; ++i) drops.push_back(head.size() + i);
  server.Route("/drip", RawReply(head + std::string(200, 'd')).SplitAt(drops, 2));
  ManualTickClock clock;
  SetNetTimeout(2000, true);  // deadline: the one-minute floor
  // The deadline is otherwise five times the time-out. Here that would be 10 seconds, which is
  // below the minimum, so the minimum applies.
  ASSERT_EQ(TransferDeadline(), kTransferDeadlineMinimumMs);
  HttpRequest request;
  request.url = server.Url("/drip");
  NetProgress progress;
  header_.assign(10000, '\0');
  HttpTransfer transfer;
  StartHttpRequest(transfer, request, header_, &progress);
  ASSERT_EQ(StepUntilDone([&] { return StepHttpRequest(transfer); }), kDone);
  // A byte a second: never silent for the time-out, but never done.
  std::vector<char> page(10000);
  uint32_t last = TickCount();
  // Unlike in Fetch, received is not set back between receives. The 10000 byte page can never fill
  // from 200 bytes, so the receive step itself does not report kDone.
  int received = 0, seconds = 0;
  Status r = kNotYet;
  while (r == kNotYet) {
    // Remembered outside the step so that progress is measured over the whole wait. The lambda
    // turns the first growth into kDone, which ends StepUntilDone and lets the clock move once for
    // that receive.
    int before = received;
    r = StepUntilDone(
        [&] {
          Status s = ReceiveBodyStep(transfer.connection, page, received, &progress, last);
          return s == kNotYet && received > before ? kDone : s;
        },
        2000);
    if (r == kDone) {
      // One second is under the time-out of 2000, so the silence check is never what ends this
      // transfer.
      clock.Advance(1000);
      ++seconds;
      r = kNotYet;
    }
  }
  CloseSocket(transfer.connection.socket);
  EXPECT_EQ(r, kFailed);
  EXPECT_EQ(transfer.connection.failure, NetFailure::kTooSlow);
  EXPECT_STREQ(NetFailureText(NetFailure::kTooSlow), "too slow");
  // After 60 receives the clock stands at exactly 60000, which is still allowed, so one more
  // succeeds and moves it to 61000. The next step is past the deadline and fails, which leaves the
  // count at 61.
  EXPECT_EQ(seconds, 61);  // the first receive past the minute fails
  EXPECT_LT(received, 200);
}

TEST_F(SteppedTransferTest, BodyCountsPast2GiB) {
  HttpTestServer server;
  const std::string chunk(10000, 'b');
  // The announced 3000000000 is past 2147483647, the largest 32-bit signed value, while only 10000
  // bytes are really sent.
  server.Route("/big", RawReply("HTTP/1.0 200 OK\r\nContent-Length: 3000000000\r\n\r\n" + chunk));
  HttpRequest request;
  request.url = server.Url("/big");
  NetProgress progress;
  header_.assign(10000, '\0');
  HttpTransfer transfer;
  StartHttpRequest(transfer, request, header_, &progress);
  ASSERT_EQ(StepUntilDone([&] { return StepHttpRequest(transfer); }), kDone);
  EXPECT_EQ(progress.length, 3000000000);
  // As if the first 2 GiB had come already.
  progress.received = int64_t{1} << 31;
  std::vector<char> page(20000);
  uint32_t last = TickCount();
  int received = 0;
  EXPECT_EQ(StepUntilDone([&] {
              Status s = ReceiveBodyStep(transfer.connection, page, received, &progress, last);
              // The page of 20000 is only half filled by what the server sends, so the step would
              // go on answering kNotYet; the lambda ends the wait once the 10000 bytes are in.
              return s == kNotYet && received >= 10000 ? kDone : s;
            }),
            kDone);
  CloseSocket(transfer.connection.socket);
  EXPECT_EQ(received, 10000);
  EXPECT_EQ(progress.received, (int64_t{1} << 31) + 10000);
}

TEST_F(SteppedTransferTest, StopDuringLookupFreesTheEntry) {
  HttpRequest request;
  request.url = "http://localhost:1/";
  header_.assign(10000, '\0');
  HttpTransfer transfer;
  StartHttpRequest(transfer, request, header_, nullptr);
  // One step only starts the lookup, which is the moment this test needs: the table entry is taken
  // and the answer has not been collected.
  EXPECT_EQ(StepHttpRequest(transfer), kNotYet);
  ASSERT_EQ(transfer.connection.lookup.state, NameLookup::kWaiting);
  SetNetStop(true);
  EXPECT_EQ(StepHttpRequest(transfer), kFailed);
  // The whole table is checked, because an entry that stayed taken would be lost to later lookups
  // once its transfer is gone.
  for (int i = 0; i < LookupEntry::kCount; ++i)
    EXPECT_EQ(LookupTableEntry(i).state, LookupEntry::kFree);
}

// ---- waiting transfers ----

using WaitingTransferTest = NetTest;

TEST_F(WaitingTransferTest, RequestBlockingReportsAndReadBodyStopsAtTheLength) {
  HttpTestServer server;
  server.Route("/moved", Redirect(302, "/p"));
  server.Route("/p", RawReply("HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\nsix!!!extra"));
  HttpRequest request;
  request.url = server.Url("/moved");
  std::vector<int> statuses;
  NetProgress progress;
  // Records the status of each report, so the test can compare the complete sequence and not just
  // the last state.
  progress.callback = [&](NetProgress& p) { statuses.push_back(p.status); };
  std::string header;
  NetConnection connection;
  ASSERT_EQ(HttpRequestBlocking(connection, request, header, kWaitingHeaderCapacity, &progress),
            kDone);
  // The header ends exactly at the empty line. Body bytes that came with it are not part of the
  // string and must still be delivered by ReadBody.
  EXPECT_EQ(header, "HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\n");
  EXPECT_EQ(progress.length, 6);
  const std::vector<int> once = {kNetResolving,      kNetConnecting,   kNetConnected,
                                 kNetSendingRequest, kNetWaitingReply, kNetReceivedReply};
  std::vector<int> twice = once;
  // Each hop of the redirect goes through all six stages again, from resolving to the reply, so
  // one redirect gives the sequence twice.
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(statuses, twice);

  std::vector<char> buffer(100);
  // The buffer has room for 100 bytes and the server sends 11, so it is the announced length of 6
  // that stops the read. The second call returns 0 for the end of the body, not -1 or the extra
  // bytes.
  EXPECT_EQ(ReadBody(connection, buffer, &progress), 6);
  EXPECT_EQ(std::string(buffer.data(), 6), "six!!!");
  EXPECT_EQ(ReadBody(connection, buffer, &progress), 0);
  CloseConnection(connection.socket);
}

// One transfer code: the search's stepped transfer reports what the waiting
// one does, in the same order.
TEST_F(WaitingTransferTest, SteppedTransferReportsAsTheWaitingOneDoes) {
  HttpTestServer server;
  server.Route("/moved", Redirect(302, "/p"));
  server.Route("/p", Reply(200, "page"));
  std::vector<std::vector<int>> seen;
  // The waiting transfer runs first and fills seen[0]; the stepped one fills seen[1]. Only the
  // exchange is compared, as both close the connection without reading the body.
  for (bool stepped : {false, true}) {
    HttpRequest request;
    request.url = server.Url("/moved");
    std::vector<int> statuses;
    NetProgress progress;
    progress.callback = [&](NetProgress& p) { statuses.push_back(p.status); };
    if (stepped) {
      std::vector<char> page(10000);
      HttpTransfer transfer;
      StartHttpRequest(transfer, request, page, &progress);
      ASSERT_EQ(StepUntilDone([&] { return StepHttpRequest(transfer); }), kDone);
      // At the end of the exchange progress.text holds the header of the final answer, not that of
      // the redirect.
      EXPECT_EQ(progress.text.substr(0, 15), "HTTP/1.0 200 OK");
      CloseSocket(transfer.connection.socket);
    } else {
      std::string header;
      NetConnection connection;
      ASSERT_EQ(HttpRequestBlocking(connection, request, header, kWaitingHeaderCapacity, &progress),
                kDone);
      CloseConnection(connection.socket);
    }
    seen.push_back(statuses);
  }
  EXPECT_EQ(seen[0], seen[1]);
  // Two hops of six reports each. Without this check two empty sequences would also compare equal.
  EXPECT_EQ(seen[1].size(), 12u);
}

// A header that stops coming halfway is still the answer the waiting
// transfer shows: what came of it, with the time-out as the reason.
TEST_F(WaitingTransferTest, AHalfHeaderThatFallsSilentIsKeptWithTheTimeOut) {
  HttpTestServer server;
  // The connection is held open, so the missing end of the header shows as silence. If the peer
  // closed it, the failure would be kPeerClosed and not the time-out.
  server.Route("/half", RawReply("HTTP/1.0 503 Busy\r\nX-A: 1\r\n").HoldOpen());
  ManualTickClock clock;
  SetNetTimeout(1000, true);
  int passes = 0;
  // Takes over the waiting of the blocking transfer. It still polls the real sockets, but after
  // the first 20 passes each one also moves the manual clock by 100, so the limit of 1000 is
  // reached without waiting for it.
  SetWaitCallback([&](std::span<pollfd> fds, int timeoutMs) {
    ::poll(fds.data(), fds.size(), timeoutMs);
    // The half header is in before the clock moves.
    if (++passes > 20) clock.Advance(100);
  });
  TempDir dir;
  HttpRequest request;
  request.url = server.Url("/half");
  request.file = dir.File("half.bin");
  NetConnection connection;
  std::string header;
  EXPECT_EQ(HttpRequestBlocking(connection, request, header, kWaitingHeaderCapacity, nullptr),
            kFailed);
  EXPECT_EQ(connection.failure, NetFailure::kTimedOut);
  EXPECT_EQ(header, "HTTP/1.0 503 Busy\r\nX-A: 1\r\n");
  // So a download says the server answered, not that nothing came.
  EXPECT_EQ(DownloadToFile(connection, request, nullptr), kDownloadUnavailable);
  EXPECT_EQ(connection.failure, NetFailure::kTimedOut);
}

TEST_F(WaitingTransferTest, FailuresLeaveTheLastHeader) {
  HttpTestServer server;
  server.Route("/missing", Reply(404, "no"));
  server.Route("/big", RawReply("HTTP/1.0 200 OK\r\nX: " + std::string(5000, 'b') + "\r\n\r\n"));
  server.Route("/loop", Redirect(301, "/loop"));
  HttpRequest request;
  // Header and connection are used again for all three requests, so each call has to replace what
  // the one before it left behind.
  std::string header;
  NetConnection connection;
  request.url = server.Url("/missing");
  EXPECT_EQ(HttpRequestBlocking(connection, request, header, kWaitingHeaderCapacity, nullptr),
            kFailed);
  EXPECT_EQ(HttpStatusCode(header), 404);
  EXPECT_EQ(connection.failure, NetFailure::kBadStatus);

  request.url = server.Url("/big");
  EXPECT_EQ(HttpRequestBlocking(connection, request, header, kWaitingHeaderCapacity, nullptr),
            kFailed);
  EXPECT_EQ(connection.failure, NetFailure::kHeaderTooLong);
  // An oversized header is cut to one character less than the capacity, so the caller can still
  // show its beginning.
  EXPECT_EQ(header.size(), static_cast<size_t>(kWaitingHeaderCapacity - 1));

  // The server has already counted the requests for the other routes, so only the difference
  // belongs to the loop.
  int before = server.RequestCount();
  request.url = server.Url("/loop");
  EXPECT_EQ(HttpRequestBlocking(connection, request, header, kWaitingHeaderCapacity, nullptr),
            kFailed);
  EXPECT_EQ(connection.failure, NetFailure::kTooManyRedirects);
  EXPECT_EQ(server.RequestCount() - before, 1 + kMaxRedirects);
}

TEST_F(WaitingTransferTest, ADrippingPeerRunsIntoTheDeadline) {
  HttpTestServer server;
  // The length is announced here, so without the deadline the download would end normally after
  // 200 bytes; the failure can only come from the clock.
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 200\r\n\r\n";
  std::vector<size_t> drops;
  for (size_t i = 1; i <= 200; ++i) drops.push_back(head.size() + i);
  server.Route("/drip", RawReply(head + std::string(200, 'd')).SplitAt(drops, 2));
  ManualTickClock clock;
  SetNetTimeout(20000, true);  // deadline: five times that
  ASSERT_EQ(TransferDeadline(), 100000u);
  TempDir dir;
  HttpRequest request;
  request.url = server.Url("/drip");
  request.file = dir.File("drip.bin");
  NetProgress progress;
  int seconds = 0;
  progress.callback = [&](NetProgress& p) {
    // Reports from the earlier stages, and a receiving report before any byte has come, must not
    // move the clock, or the count of seconds would no longer match the receives.
    if (p.status != kNetReceiving || p.received == 0) return;
    clock.Advance(1000);  // a byte a second
    ++seconds;
  };
  NetConnection connection;
  EXPECT_EQ(DownloadToFile(connection, request, &progress), kDownloadFailed);
  EXPECT_EQ(connection.failure, NetFailure::kTooSlow);
  // The same boundary as in the stepped test: at exactly 100000 a receive is still accepted, so
  // the 101st byte is counted and the next attempt fails.
  EXPECT_EQ(seconds, 101);
  EXPECT_LT(progress.received, 200);
}

TEST_F(WaitingTransferTest, BodyCountsPast2GiB) {
  HttpTestServer server;
  server.Route("/big", RawReply("HTTP/1.0 200 OK\r\nContent-Length: 3000000000\r\n\r\n" +
                                std::string(10000, 'b')));
  HttpRequest request;
  request.url = server.Url("/big");
  NetProgress progress;
  std::string header;
  NetConnection connection;
  ASSERT_EQ(HttpRequestBlocking(connection, request, header, kWaitingHeaderCapacity, &progress),
            kDone);
  EXPECT_EQ(progress.length, 3000000000);
  progress.received = int64_t{1} << 31;  // as if that much had come already
  std::vector<char> buffer(20000);
  // The peer has sent all it has, far short of the announced length. ReadBody hands over those
  // 10000 bytes; judging the shortfall is left to its caller.
  EXPECT_EQ(ReadBody(connection, buffer, &progress), 10000);
  EXPECT_EQ(progress.received, (int64_t{1} << 31) + 10000);
  CloseConnection(connection.socket);
}

// The test framework builds a new fixture object for each test, so routes, request counts and
// files do not carry over from one download test to the next.
class DownloadTest : public NetTest {
 protected:
  HttpTestServer server_;
  TempDir dir_;
};

TEST_F(DownloadTest, BodyGoesToTheFile) {
  std::string page(100000, 'p');
  server_.Route("/cat", Reply(200, page));
  HttpRequest request;
  request.url = server_.Url("/cat");
  request.file = dir_.File("cat.bin");
  NetProgress progress;
  int reports = 0;
  // Adds 1 for each report made while receiving and 0 for the others; the test needs several of
  // them, because a progress display depends on reports during the body and not just at its end.
  progress.callback = [&](NetProgress& p) { reports += p.status == kNetReceiving; };
  NetConnection connection;
  EXPECT_EQ(DownloadToFile(connection, request, &progress), kDownloadDone);
  EXPECT_EQ(ReadFileBytes(request.file), page);
  EXPECT_GT(reports, 2);
  EXPECT_EQ(progress.received, 100000);
}

// Receives fill whole blocks now, so a block written twice, out of order or
// cut short shows only in a body whose bytes differ from place to place,
// a few bytes longer than a whole number of blocks.
TEST_F(DownloadTest, LargeBodyArrivesByteForByteWithAndWithoutLength) {
  std::string page(3 * kDownloadBlock + 7, '\0');
  // i * 7 alone would repeat every 256 bytes. The i / 251 term shifts the pattern: byte 0 is 0,
  // while byte 256 is (1792 + 1) % 256 = 1, so a piece put in the wrong place does not match by
  // accident.
  for (std::size_t i = 0; i < page.size(); ++i)
    page[i] = static_cast<char>((i * 7 + i / 251) % 256);
  server_.Route("/known", Reply(200, page));
  server_.Route("/open", ReplyWithoutLength(200, page));
  // With a length the receive ends at the announced count, without one at the close of the
  // connection. The 7 bytes past the last whole block have to arrive in both cases.
  for (const char* path : {"/known", "/open"}) {
    HttpRequest request;
    request.url = server_.Url(path);
    request.file = dir_.File("big.bin");
    NetProgress progress;
    NetConnection connection;
    EXPECT_EQ(DownloadToFile(connection, request, &progress), kDownloadDone) << path;
    EXPECT_EQ(ReadFileBytes(request.file), page) << path;
    EXPECT_EQ(progress.received, static_cast<int>(page.size())) << path;

    // The search's way: stepped receives into a page buffer.
    std::string header(kWaitingHeaderCapacity, '\0');
    HttpRequest stepped;
    stepped.url = server_.Url(path);
    HttpTransfer transfer;
    NetProgress steppedProgress;
    StartHttpRequest(transfer, stepped, header, &steppedProgress);
    ASSERT_EQ(StepUntilDone([&] { return StepHttpRequest(transfer); }), kDone) << path;
    std::vector<char> buffer(10000);
    std::string body;
    uint32_t last = TickCount();
    // kDone stands for a filled buffer and keeps the loop going; kClosed or a failure ends it
    // after the last bytes are appended. A failure is not checked by itself but shows as a body
    // that differs from the page.
    for (Status s = kDone; s == kDone;) {
      int received = 0;
      s = StepUntilDone([&] {
        return ReceiveBodyStep(transfer.connection, buffer, received, &steppedProgress, last);
      });
      body.append(buffer.data(), received);
    }
    CloseSocket(transfer.connection.socket);
    EXPECT_EQ(body, page) << path;
  }
}

TEST_F(DownloadTest, StatusesAndFailures) {
  server_.Route("/same", Reply(304, ""));
  server_.Route("/busy", Reply(503, "later"));
  server_.Route("/gone", Reply(404, "no"));
  server_.Route("/empty", RawReply(""));
  server_.Route("/cut", RawReply("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly a part"));
  const std::string old = dir_.File("old.bin");
  // The content and the old time below give the 304 case something to preserve and something to
  // change.
  WriteFileBytes(old, "kept");
  // Access and modification time, both set far in the past, so a later change of the time cannot
  // be missed because of the clock's resolution.
  struct timespec past[2] = {{1000000, 0}, {1000000, 0}};
  ::utimensat(AT_FDCWD, old.c_str(), past, 0);

  struct Case {
    const char* path;
    std::string file;
    int result;
  };
  // A 503 is reported apart from a 404, and a connection closed without a byte apart from both.
  // The "/cut" reply has status 200 but only 11 of the 100 announced bytes, which must not pass as
  // a finished file.
  const std::vector<Case> cases = {
      {"/same", old, kDownloadNotModified},       {"/busy", dir_.File("b"), kDownloadUnavailable},
      {"/gone", dir_.File("g"), kDownloadFailed}, {"/empty", dir_.File("e"), kDownloadNothing},
      {"/cut", dir_.File("c"), kDownloadFailed},  // shorter than announced
  };
  for (const Case& c : cases) {
    HttpRequest request;
    request.url = server_.Url(c.path);
    request.file = c.file;
    NetConnection connection;
    EXPECT_EQ(DownloadToFile(connection, request, nullptr), c.result) << c.path;
  }
  struct stat info {};
  ASSERT_EQ(::stat(old.c_str(), &info), 0);
  EXPECT_GT(info.st_mtime, 1000000);  // a 304 touches the file
  // The time has moved but the content has not, so a 304 must not open the file in a way that
  // empties it.
  EXPECT_EQ(ReadFileBytes(old), "kept");
}

TEST_F(DownloadTest, FileThatCannotBeCreatedIsAFailure) {
  server_.Route("/cat", Reply(200, "data"));
  HttpRequest request;
  request.url = server_.Url("/cat");
  // The parent directories do not exist and are not created for the caller, so opening the file
  // fails although the server's answer is good.
  request.file = dir_.File("no/such/dir/cat.bin");
  NetConnection connection;
  EXPECT_EQ(DownloadToFile(connection, request, nullptr), kDownloadFailed);
  EXPECT_EQ(connection.failure, NetFailure::kCannotCreateFile);
}

TEST_F(DownloadTest, AFullDiskIsAFailureEvenForASmallBody) {
  // This Linux device fails writes with the error for a full disk; where it is not available the
  // test is skipped, not failed.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  server_.Route("/cat", Reply(200, "data"));  // all of it fits in the stdio buffer
  HttpRequest request;
  request.url = server_.Url("/cat");
  request.file = "/dev/full";
  NetConnection connection;
  // The four bytes stay in the stdio buffer when they are written, so the error appears only when
  // the buffer is flushed. A download that ignored the result of flushing or closing would report
  // success here.
  EXPECT_EQ(DownloadToFile(connection, request, nullptr), kDownloadFailed);
  // Told apart from a file that cannot be made: the user can make room.
  EXPECT_EQ(connection.failure, NetFailure::kDiskFull);
  EXPECT_STREQ(NetFailureText(NetFailure::kDiskFull), "disk full");
}

}  // namespace
}  // namespace orvine::test
