/*
 * Runs a loopback HTTP server for tests and builds the byte scripts it plays back. The constructor
 * starts an accept thread, which gives every connection a thread of its own in Serve; that reads
 * one request, gets the response from Answer, records the request and sends the pieces. Routes,
 * handler, captured requests and counters are shared under mu_, while cv_ serves both callers
 * waiting for requests and pauses that Stop cuts short. Stop has to end and join the threads
 * before it closes the descriptors they poll.
 */
#include "support/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>

namespace orvine::test {

namespace {

// A code missing from the table still yields a complete status line: 418 becomes "HTTP/1.0 418
// Status".
const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

std::string StatusLine(int status, std::string_view lineEnd) {
  return "HTTP/1.0 " + std::to_string(status) + " " + Reason(status) + std::string(lineEnd);
}

// The casts matter because std::tolower is undefined for negative char values, which bytes above
// 127 can be.
bool EqualsFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Gives the offset just past the first empty line, or npos while none has arrived. For "GET /
// HTTP/1.0\r\n\r\n" the match is at 14, so the result is 18. npos is kept out of the additions
// since it would wrap to a small number; left alone it is the largest size_t, so min picks
// whichever ending was found first.
size_t HeadEnd(const std::string& data) {
  size_t crlf = data.find("\r\n\r\n");
  size_t lf = data.find("\n\n");
  size_t a = crlf == std::string::npos ? crlf : crlf + 4;
  size_t b = lf == std::string::npos ? lf : lf + 2;
  return std::min(a, b);
}

// send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
// client into an error return instead of a SIGPIPE that would end the test process.
bool SendBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Every live connection, so that Stop can unblock a send to a client that
// no longer reads.
std::mutex g_liveMu;
std::set<int> g_live;

}  // namespace

// ---- scripted responses ----

std::string ScriptedResponse::Bytes() const {
  std::string all;
  for (const Piece& p : pieces) all += p.bytes;
  return all;
}

ScriptedResponse& ScriptedResponse::DelayedBy(int ms) {
  // An answer without pieces, such as Silent, gets an empty one to carry the delay.
  if (pieces.empty()) pieces.push_back({});
  pieces.front().delayMs = ms;
  return *this;
}

// Offsets count from the first byte of the status line and may come unsorted, repeated or too
// large. "abcdef" cut at {4, 2, 2, 9} gives "ab", "cd", "ef" and a final empty piece, because 9 is
// clamped to 6. The first piece keeps an earlier DelayedBy; the other old delays are replaced by
// pauseMs.
ScriptedResponse& ScriptedResponse::SplitAt(std::vector<size_t> offsets, int pauseMs) {
  std::string all = Bytes();
  int firstDelay = pieces.empty() ? 0 : pieces.front().delayMs;
  pieces.clear();
  std::sort(offsets.begin(), offsets.end());
  size_t from = 0;
  for (size_t at : offsets) {
    at = std::min(at, all.size());
    if (at <= from) continue;
    pieces.push_back({all.substr(from, at - from), pieces.empty() ? firstDelay : pauseMs});
    from = at;
  }
  pieces.push_back({all.substr(from), pieces.empty() ? firstDelay : pauseMs});
  return *this;
}

ScriptedResponse& ScriptedResponse::HoldOpen(int ms) {
  holdMs = ms;
  return *this;
}

ScriptedResponse& ScriptedResponse::ThenEndlessly(std::string bytes) {
  repeated = std::move(bytes);
  return *this;
}

// Extra header lines are added, not merged: a Content-Length passed in headerLines becomes a
// second such line after the computed one.
ScriptedResponse Reply(int status, std::string_view body,
                       const std::vector<std::string>& headerLines, std::string_view lineEnd) {
  std::string text = StatusLine(status, lineEnd);
  text += "Content-Length: " + std::to_string(body.size()) + std::string(lineEnd);
  for (const std::string& line : headerLines) text += line + std::string(lineEnd);
  text += lineEnd;
  text += body;
  return RawReply(std::move(text));
}

ScriptedResponse ReplyWithoutLength(int status, std::string_view body,
                                    const std::vector<std::string>& headerLines) {
  std::string text = StatusLine(status, "\r\n");
  for (const std::string& line : headerLines) text += line + "\r\n";
  text += "\r\n";
  text += body;
  return RawReply(std::move(text));
}

ScriptedResponse RawReply(std::string bytes) {
  ScriptedResponse r;
  r.pieces.push_back({std::move(bytes), 0});
  return r;
}

ScriptedResponse Redirect(int status, std::string_view location) {
  return Reply(status, "", {"Location: " + std::string(location)});
}

// With no pieces to send, Serve goes straight to its hold loop.
ScriptedResponse Silent() {
  ScriptedResponse r;
  r.holdMs = ScriptedResponse::kHoldUntilClosed;
  return r;
}

// ---- captured requests ----

std::string CapturedRequest::Header(std::string_view name) const {
  // Starting at the first newline skips the request line. In the loop, line is the newline before
  // the header being examined, and npos from the last search ends it. Blanks before the value are
  // dropped, those after it are kept.
  size_t line = head.find('\n');
  while (line != std::string::npos && line + 1 < head.size()) {
    size_t start = line + 1;
    size_t end = head.find('\n', start);
    std::string_view text(head.data() + start,
                          (end == std::string::npos ? head.size() : end) - start);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    size_t colon = text.find(':');
    if (colon != std::string_view::npos && EqualsFolded(text.substr(0, colon), name)) {
      std::string_view value = text.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
      return std::string(value);
    }
    line = end;
  }
  return {};
}

std::string CapturedRequest::Path() const {
  return target.substr(0, target.find('?'));
}

// ---- server ----

HttpTestServer::HttpTestServer() {
  // A failed setup leaves port_ at 0 and starts no thread; Stop copes with that by testing each
  // descriptor and joinable.
  if (::pipe(wakePipe_) != 0) return;
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 64) != 0) {
    ::close(listenFd_);
    listenFd_ = -1;
    return;
  }
  // Port 0 let the system choose, so the real number has to be read back.
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // The socket is already listening, so a client may connect as soon as the constructor returns,
  // even before this thread reaches poll.
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

HttpTestServer::~HttpTestServer() {
  Stop();
}

std::string HttpTestServer::HostPort() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::string HttpTestServer::Url(std::string_view pathAndQuery) const {
  // The scheme is decided at the time of the call: a URL built before EnableTls keeps http.
  return (tlsContext_ != nullptr ? "https://" : "http://") + HostPort() + std::string(pathAndQuery);
}

bool HttpTestServer::EnableTls(const std::string& certFile, const std::string& keyFile) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr || SSL_CTX_use_certificate_chain_file(context, certFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    // SSL_CTX_free accepts null, so this covers a failed SSL_CTX_new too. An earlier context stays
    // in use.
    SSL_CTX_free(context);
    return false;
  }
  std::lock_guard<std::mutex> lock(mu_);
  // Connections already running keep working, since each SSL object holds its own reference to the
  // context.
  SSL_CTX_free(static_cast<SSL_CTX*>(tlsContext_));
  tlsContext_ = context;
  return true;
}

// A second call for the same path replaces the first. Answer looks up the path without its query,
// so a key containing '?' never matches.
void HttpTestServer::Route(const std::string& path, ScriptedResponse response) {
  std::lock_guard<std::mutex> lock(mu_);
  routes_[path] = std::move(response);
}

void HttpTestServer::SetHandler(Handler handler) {
  std::lock_guard<std::mutex> lock(mu_);
  handler_ = std::move(handler);
}

std::vector<CapturedRequest> HttpTestServer::Requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  // A copy, so the caller can inspect it while other threads go on capturing.
  return requests_;
}

int HttpTestServer::RequestCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<int>(requests_.size());
}

bool HttpTestServer::WaitForRequests(int count, int limitMs) const {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(limitMs),
                      [&] { return static_cast<int>(requests_.size()) >= count; });
}

int HttpTestServer::ConnectionCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return connectionCount_;
}

void HttpTestServer::Stop() {
  // Only the first call does the work, which lets the destructor follow an explicit Stop.
  if (stopping_.exchange(true)) return;
  if (wakePipe_[1] >= 0) {
    char c = 'x';
    // The byte is never read back, so the pipe stays readable and wakes every poll on it: the
    // accept loop and all Serve threads.
    ssize_t ignored = ::write(wakePipe_[1], &c, 1);
    (void)ignored;
  }
  cv_.notify_all();
  // Joined first, so that no connection can be added to g_live or connections_ after this point.
  if (acceptThread_.joinable()) acceptThread_.join();
  {
    std::lock_guard<std::mutex> lock(g_liveMu);
    for (int fd : g_live) ::shutdown(fd, SHUT_RDWR);
  }
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The threads are taken out under the lock but joined without it, because Serve itself needs
    // mu_ to finish.
    threads.swap(connections_);
  }
  for (std::thread& t : threads) t.join();
  if (listenFd_ >= 0) ::close(listenFd_);
  SSL_CTX_free(static_cast<SSL_CTX*>(tlsContext_));
  tlsContext_ = nullptr;
  for (int fd : wakePipe_)
    if (fd >= 0) ::close(fd);
  listenFd_ = -1;
  wakePipe_[0] = wakePipe_[1] = -1;
}

void HttpTestServer::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    // Stopping is checked before the listening socket, so a waiting client is not accepted during
    // shutdown.
    if (stopping_ || fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    {
      std::lock_guard<std::mutex> live(g_liveMu);
      // Registered before its thread exists, so Stop finds every accepted socket once the accept
      // thread is joined.
      g_live.insert(fd);
    }
    std::lock_guard<std::mutex> lock(mu_);
    ++connectionCount_;
    connections_.emplace_back([this, fd] { Serve(fd); });
  }
}

bool HttpTestServer::Pause(int ms) {
  if (ms <= 0) return !stopping_;
  std::unique_lock<std::mutex> lock(mu_);
  // wait_for returns the predicate's value, true when stopped, so the negation means the full
  // pause went by.
  return !cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

// Routes win over the handler. The handler runs with mu_ held, so it must not call members of this
// server that lock it, such as Route or Requests; that would deadlock.
ScriptedResponse HttpTestServer::Answer(const CapturedRequest& request) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = routes_.find(request.Path());
  if (it != routes_.end()) return it->second;
  if (handler_) return handler_(request);
  return Reply(404, "not found");
}

void HttpTestServer::Serve(int fd) {
  SSL* ssl = nullptr;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (tlsContext_ != nullptr) ssl = SSL_new(static_cast<SSL_CTX*>(tlsContext_));
  }
  // Waits until fd is readable; false when stopped or after a long silence.
  auto readable = [this, fd, &ssl](int limitMs) {
    // Bytes already decrypted inside the SSL object no longer show on the socket, so poll could
    // wait for them in vain.
    if (ssl != nullptr && SSL_pending(ssl) > 0) return true;
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    int r = ::poll(fds, 2, limitMs);
    // A hang-up also sets revents and counts as readable; the next receive then reports the close.
    return r > 0 && !stopping_ && fds[1].revents == 0 && fds[0].revents != 0;
  };
  auto receive = [fd, &ssl](char* buf, size_t len) -> ssize_t {
    if (ssl == nullptr) return ::recv(fd, buf, len, 0);
    int r = SSL_read(ssl, buf, static_cast<int>(len));
    // -2 means no application data yet, so callers try again; 0 or -1 ends the connection.
    return r > 0 ? r : (SSL_get_error(ssl, r) == SSL_ERROR_WANT_READ ? -2 : -1);
  };
  auto sendBytes = [fd, &ssl](std::string_view bytes) {
    if (ssl == nullptr) return SendBytes(fd, bytes);
    while (!bytes.empty()) {
      int n = SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()));
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  };
  // The descriptor leaves g_live before it is closed, otherwise Stop could shut down an unrelated
  // socket that was given the same number. The TLS closing message must go out while the socket
  // can still write.
  auto finish = [fd, &ssl] {
    {
      std::lock_guard<std::mutex> live(g_liveMu);
      g_live.erase(fd);
    }
    if (ssl != nullptr) {
      SSL_shutdown(ssl);
      SSL_free(ssl);
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
  };
  // The handshake runs on the connection's own thread, so a slow client does not hold up the
  // accept loop.
  if (ssl != nullptr && (SSL_set_fd(ssl, fd) != 1 || SSL_accept(ssl) != 1)) {
    SSL_free(ssl);
    ssl = nullptr;
    ::close(fd);
    std::lock_guard<std::mutex> live(g_liveMu);
    g_live.erase(fd);
    return;
  }

  std::string data;
  char buf[16384];
  size_t headEnd = std::string::npos;
  while ((headEnd = HeadEnd(data)) == std::string::npos) {
    // The ten seconds apply to each wait, not to the whole header; the size check stops a header
    // that never ends after about 1 MiB.
    if (data.size() > (1u << 20) || !readable(10000)) return finish();
    ssize_t n = receive(buf, sizeof buf);
    if (n == -2) continue;
    if (n <= 0) return finish();
    data.append(buf, static_cast<size_t>(n));
  }
  CapturedRequest request;
  request.head = data.substr(0, headEnd);
  size_t space = request.head.find(' ');
  if (space != std::string::npos) {
    request.method = request.head.substr(0, space);
    size_t end = request.head.find(' ', space + 1);
    // For "GET /a?b=1 HTTP/1.0" the spaces are at 3 and 10, giving the 6 characters "/a?b=1".
    // Without a second space the target stays empty.
    request.target = request.head.substr(space + 1, end == std::string::npos ? 0 : end - space - 1);
  }
  // A missing header yields an empty string, which strtoul turns into 0, so no body is awaited.
  size_t length = std::strtoul(request.Header("Content-Length").c_str(), nullptr, 10);
  while (data.size() - headEnd < length) {
    if (!readable(10000)) return finish();
    ssize_t n = receive(buf, sizeof buf);
    if (n == -2) continue;
    if (n <= 0) return finish();
    data.append(buf, static_cast<size_t>(n));
  }
  // Part of the body may have arrived with the header; bytes beyond the declared length are
  // ignored.
  request.body = data.substr(headEnd, length);
  ScriptedResponse response = Answer(request);
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Recorded before the first piece is sent, so a client that has received response bytes can
    // count on its request being captured.
    requests_.push_back(request);
  }
  cv_.notify_all();

  for (const Piece& piece : response.pieces) {
    if (!Pause(piece.delayMs)) return finish();
    if (!sendBytes(piece.bytes)) return finish();
  }
  // A send fails once the client has closed; Stop shuts the socket down.
  if (!response.repeated.empty()) {
    // The condition does the sending. holdMs has no effect on such a response, as this branch
    // returns.
    while (!stopping_ && sendBytes(response.repeated)) {
    }
    return finish();
  }
  if (response.holdMs != 0) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(response.holdMs);
    for (;;) {
      // Used for kHoldUntilClosed: each minute without input just starts another wait. A positive
      // holdMs replaces it with the time remaining.
      int left = 60000;
      if (response.holdMs > 0) {
        left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    until - std::chrono::steady_clock::now())
                                    .count());
        if (left <= 0) break;
      }
      if (!readable(left)) {
        if (stopping_ || response.holdMs > 0) break;
        continue;
      }
      ssize_t n = receive(buf, sizeof buf);
      if (n == -2) continue;
      // Whatever the client sends meanwhile is read and dropped, since only reading reveals the
      // close.
      if (n <= 0) break;  // the client closed
    }
  }
  finish();
}

// Binding to port 0 makes the system pick an unused port; its number is read, then the socket is
// closed without ever listening.
int ClosedLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace orvine::test
