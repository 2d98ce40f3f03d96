// A scriptable HTTP server on a loopback port for tests (and benchmarks) of
// everything that talks to the network. Each connection is served on its own
// thread: the request is read (header block and a Content-Length body) and
// captured byte for byte, then a scripted response is sent in pieces, each
// after its own pause, and the connection is closed or held open.
//
//   HttpTestServer server;
//   server.Route("/page", Reply(200, "<html>...</html>"));
//   server.Route("/moved", Redirect(302, server.Url("/page")));
//   server.Route("/slow", Reply(200, "late").DelayedBy(3000));
//   ... fetch server.Url("/page") ...
//   EXPECT_EQ(server.Requests()[0].target, "/page");
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvine::test {

// Bytes sent after a pause.
struct Piece {
  std::string bytes;
  int delayMs = 0;
};

struct ScriptedResponse {
  std::vector<Piece> pieces;
  // After the last piece: 0 closes at once, a positive value holds the
  // connection open that long, kHoldUntilClosed until the client closes it
  // or the server stops.
  static constexpr int kHoldUntilClosed = -1;
  int holdMs = 0;
  // When not empty: sent again and again after the last piece, until the
  // client closes or the server stops (a body that never ends).
  std::string repeated;

  // The whole answer as one text.
  std::string Bytes() const;
  // The first piece waits ms before it is sent.
  ScriptedResponse& DelayedBy(int ms);
  // Cuts the answer at these byte offsets into pieces sent pauseMs apart
  // (a header split over several packets).
  ScriptedResponse& SplitAt(std::vector<size_t> offsets, int pauseMs);
  ScriptedResponse& HoldOpen(int ms = kHoldUntilClosed);
  // After the last piece, bytes for ever (see repeated).
  ScriptedResponse& ThenEndlessly(std::string bytes);
};

// "HTTP/1.0 <status> <reason>", Content-Length of the body, the extra
// header lines (without line ends), an empty line, the body. lineEnd is what
// ends every header line ("\n" or "\r" for bare header ends).
ScriptedResponse Reply(int status, std::string_view body,
                       const std::vector<std::string>& headerLines = {},
                       std::string_view lineEnd = "\r\n");
// The same without a Content-Length line: the body ends when the server closes.
ScriptedResponse ReplyWithoutLength(int status, std::string_view body,
                                    const std::vector<std::string>& headerLines = {});
// Exactly these bytes (a header cut short, a wrong Content-Length...).
ScriptedResponse RawReply(std::string bytes);
// 301 or 302 with a Location line.
ScriptedResponse Redirect(int status, std::string_view location);
// Nothing at all; the connection stays open until the client closes it.
ScriptedResponse Silent();

struct CapturedRequest {
  std::string head;  // the exact bytes up to and including the empty line
  std::string body;  // Content-Length bytes behind it
  std::string method;
  std::string target;

  // The value of the first header line with this name (any letter case);
  // empty when there is none.
  std::string Header(std::string_view name) const;
  // The target without its query.
  std::string Path() const;
};

class HttpTestServer {
 public:
  // Called for a request that no route takes; the default answers 404.
  using Handler = std::function<ScriptedResponse(const CapturedRequest&)>;

  HttpTestServer();  // listens on 127.0.0.1, ephemeral port
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  int port() const { return port_; }
  // "127.0.0.1:PORT"
  std::string HostPort() const;
  // "http://127.0.0.1:PORT" (https once TLS is on) followed by pathAndQuery.
  std::string Url(std::string_view pathAndQuery = "/") const;

  // Serves every later connection over TLS with this certificate (for
  // example TestCertificates of tls_test_env.h: certFile names localhost and
  // 127.0.0.1). Each scripted piece then travels in records of its own.
  bool EnableTls(const std::string& certFile, const std::string& keyFile);

  // The answer to every request whose path (target without query) is path.
  void Route(const std::string& path, ScriptedResponse response);
  void SetHandler(Handler handler);

  std::vector<CapturedRequest> Requests() const;
  int RequestCount() const;
  // Waits (wall clock) until at least count requests were captured.
  bool WaitForRequests(int count, int limitMs = 5000) const;
  int ConnectionCount() const;

  // Closes every connection and ends the threads (also done by the destructor).
  void Stop();

 private:
  void AcceptLoop();
  void Serve(int fd);
  // Sleeps ms or until Stop; false when stopped.
  bool Pause(int ms);
  ScriptedResponse Answer(const CapturedRequest& request);

  void* tlsContext_ = nullptr;  // SSL_CTX
  int listenFd_ = -1;
  int port_ = 0;
  int wakePipe_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::map<std::string, ScriptedResponse> routes_;
  Handler handler_;
  std::vector<CapturedRequest> requests_;
  std::vector<std::thread> connections_;
  int connectionCount_ = 0;
};

// A loopback port on which nothing listens (connections are refused).
int ClosedLoopbackPort();

}  // namespace orvine::test
