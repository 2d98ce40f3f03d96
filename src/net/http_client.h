// The HTTP/1.0 client over the socket layer: composes the request text,
// connects directly or through an HTTP proxy, sends the request and its form
// body, receives the response header without taking a body byte off the
// socket, follows redirects and hands the open connection to its caller.
// Two styles: a stepped transfer (the search advances up to three at once)
// and a waiting transfer (engine update, capture mode, `orvine-cli fetch`).
//
// https addresses run the same exchange inside a TLS session; through the
// proxy they first open a tunnel with CONNECT.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/net_progress.h"
#include "net/socket_layer.h"
#include "net/url.h"

namespace orvine {

// A request's address split once into the server it names (origin) and what
// it asks that server for (target). Every piece of the exchange (the
// connection, the Host line, the request line, the tunnel, the TLS name) is
// made from it; the address is not parsed again on the way.
struct RequestAddress {
  std::string host;      // the host name (SplitHostPort's, at most kHostNameCapacity)
  int port = kHttpPort;  // the scheme's default when the address names none
  bool tls = false;      // an https address
  bool web = false;      // the scheme is http or https
  std::string target;    // path, params and query; "/" when the address has none
};

struct HttpRequest {
  enum Method : int { kGet = 0, kPost = 1 };
  static constexpr int kCurrentUrlCapacity = 2000;  // at most 1999 characters

  std::string url;         // what the caller asks for
  std::string currentUrl;  // what was actually requested, after redirects
  RequestAddress current;  // currentUrl split (PrepareHttpRequest, each redirect)
  std::string file;        // where DownloadToFile writes
  // When >= 0, DownloadToFile writes through this descriptor (a file the
  // caller created, never opened again by name) and file only names it.
  int fileDescriptor = -1;
  bool useProxy = false;
  std::string proxyHost;
  int proxyPort = 0;
  int method = kGet;  // a redirect may change it; restored when the transfer ends
  std::string body;   // a POST's form body, already %-encoded
  int bodyLength = 0;
  std::string referer;  // sent when non-empty
  // The User-Agent line's value; empty sends kUserAgent.
  std::string userAgent;
  // Further header lines, "Name: value", in order (an engine's HEADER
  // lines). One named User-Agent, Referer or Accept replaces the program's
  // own line; Host, Connection, Content-Length and Content-Type are the
  // program's and are left out; a line that is no header is left out.
  std::vector<std::string> headers;
  // A redirect from an https address to a plain http one fails the
  // transfer (kLeftHttps) instead of being followed.
  bool keepHttps = false;
};

// Working buffers of a transfer; texts longer than these are cut there.
inline constexpr int kRequestTextCapacity = 7001;
inline constexpr int kConnectionHostCapacity = 95;
inline constexpr int kHostLineCapacity = 96;
inline constexpr int kRequestTargetCapacity = 2001;
inline constexpr int kHeaderNameCapacity = 256;
inline constexpr int kHeaderValueCapacity = 4096;
inline constexpr int kLocationCapacity = 2000;
// A Content-Length of up to 18 digits (a body past 2 GiB is announced
// with 10 or more); a longer value, or one that is not all digits, counts
// as absent: the body then runs to the close.
inline constexpr int kContentLengthDigits = 18;
// The value is read with room for more than that many, so that a longer one
// is seen as too long rather than cut to a number it is not.
inline constexpr int kContentLengthCapacity = kContentLengthDigits + 2;
// The header buffer of the waiting transfer.
inline constexpr int kWaitingHeaderCapacity = 4096;
// A transfer follows at most this many redirects, then fails.
inline constexpr int kMaxRedirects = 10;

// What a request says it is when nothing else is asked for: a current
// desktop browser, since engines serve a client they do not know a page of
// another era, or none.
inline constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/142.0.0.0 Safari/537.36";

// One header line split into its name and value: the name is the text in
// front of the first ":" (trimmed, not empty, no blank or control inside),
// the value what follows it, trimmed. false for a line that is no header.
bool SplitHeaderLine(std::string_view line, std::string& name, std::string& value);

// The User-Agent a request sends: the value of a "User-Agent" line among
// headers, else userAgent, else kUserAgent.
std::string RequestUserAgent(std::string_view userAgent, const std::vector<std::string>& headers);

// The target with every character that may not stand in a request target
// (blanks, controls, quotes, bytes past ASCII...) %-encoded.
std::string EncodeRequestTarget(std::string_view target);

// The request text, lines in their fixed order, the target %-encoded where
// needed; answers its length. -1 and an empty text when the target, the
// address or the referer holds a CR or LF (kLineBreakInRequest) or the text
// does not fit kRequestTextCapacity (kRequestTooLong), both set in failure.
// userAgent empty sends kUserAgent; headers as HttpRequest::headers says (a
// CR or LF in one is refused the same way).
int ComposeHttpRequest(std::string& out, int method, std::string_view target,
                       std::string_view address, int bodyLength, std::string_view referer,
                       NetFailure& failure, std::string_view userAgent = {},
                       const std::vector<std::string>& headers = {});

// The address split into origin and target: host and port (the scheme's
// default when none is named; the host with its port cut to
// kHostLineCapacity first), target cut to kRequestTargetCapacity.
RequestAddress SplitRequestAddress(std::string_view url);

// currentUrl from url and split (current), the connection's host and port
// (the proxy's with useProxy), and the first request text. False when no request can be made
// (see ComposeHttpRequest; a form body with a CR or LF is refused too),
// failure then says why.
bool PrepareHttpRequest(HttpRequest& request, std::string& requestText, std::string& host,
                        int& port, NetFailure& failure);

// The value of a Content-Length line: all digits (trailing blanks allowed),
// at most kContentLengthDigits of them; -1 (not announced) for anything else.
int64_t ParseContentLength(std::string_view value);

// Offset just behind the header block ("\r\n\r\n", else "\n\n", else
// "\r\r"), 0 while incomplete.
int FindHeaderEnd(std::string_view text);
// The status code of a response header; 0 for an empty text.
int HttpStatusCode(std::string_view text);
// 1 and the value (at most outSize - 1 characters) when the header has a
// line with that name (any letter case), else 0.
int FindHeaderValue(std::string& out, int outSize, std::string_view name, std::string_view text);

// 1 success (progress.length announced or -1), 0 failure (failure says
// why), 3 send again: a redirect replaced currentUrl, the request text, host
// and port.
[[nodiscard]] Status EvaluateResponse(HttpRequest& request, std::string_view header,
                                      std::string& requestText, std::string& host, int& port,
                                      int savedMethod, NetProgress& progress, NetFailure& failure);

// ---- stepped transfer ----

struct HttpTransfer {
  enum Exchange : int {
    kConnecting = 1,
    kSendingRequest = 2,
    kSendingBody = 3,
    kReceivingHeader = 4,
    kSendingConnect = 5,   // asking the proxy for a tunnel
    kReceivingTunnel = 6,  // its answer
    kTunnelHandshake = 7,  // TLS inside the tunnel
  };
  enum State : int { kRunning = 1, kSucceeded = 2, kFailedState = 3 };

  NetConnection connection;
  int exchangeState = kConnecting;
  int done = 0;
  std::string requestText;
  std::string_view bodyText;
  std::span<char> header;
  NetProgress* progress = nullptr;
  uint32_t lastActivity = 0;
  HttpRequest* request = nullptr;  // the caller's record, kept alive by the caller
  int savedMethod = HttpRequest::kGet;
  int transferState = kFailedState;
  int redirects = 0;
  // Why the transfer failed; kNone while it has not.
  NetFailure failure = NetFailure::kNone;
  std::string tunnelText;   // the CONNECT request
  NetProgress ownProgress;  // used when the caller gives none
  // A refused answer with this status (0: none) keeps its connection open
  // at the first body byte, progress->length set from its Content-Length:
  // the caller may read some of the body (a block page comes as a 403) with
  // ReceiveBodyStep and closes connection.socket. The transfer still fails
  // with kBadStatus.
  int keepBodyOfStatus = 0;
  // The most bytes one peek for a response header looks at, and so the
  // longest header taken (within header's size less one): a longer one
  // fails with kHeaderTooLong.
  int headerPeek = kRecvChunk;
  // Bytes in header of the last response header received, also when the
  // transfer failed in it (what came of it) or later (a redirect's header).
  int headerLength = 0;
};

// Prepares the first request and starts connecting. A request that cannot be
// made (PrepareHttpRequest) sends nothing: the transfer is failed at once.
// progress->transferStarted is set: the whole transfer, body included, must
// end within TransferDeadline of it, or fails with kTooSlow. Reported on the
// way, for each request of a redirect chain: kNetResolving, kNetConnecting,
// kNetConnected, kNetSendingRequest, kNetWaitingReply, kNetReceivedReply.
void StartHttpRequest(HttpTransfer& transfer, HttpRequest& request, std::span<char> header,
                      NetProgress* progress);
// 1 header received (the connection is open at the first body byte: the
// caller reads it with ReceiveBodyStep and closes transfer.connection.socket
// with CloseSocket), 0 failed (closed; transfer.failure says why: kPeerClosed
// when the server closed before the header's end), 3 not yet.
[[nodiscard]] Status StepHttpRequest(HttpTransfer& transfer);
// As RecvStep with the receive chunk, and 2 (complete) once progress counts
// the announced length. Never reads past the announced length.
[[nodiscard]] Status ReceiveBodyStep(NetConnection& connection, std::span<char> buffer,
                                     int& received, NetProgress* progress, uint32_t& lastActivity);

// ---- waiting transfer: the stepped one run to its end (RunStepped) ----

// 1 with the connection open at the first body byte after a 2xx or 304
// answer (the caller reads it with ReadBody and closes it with
// CloseConnection); 0 otherwise, the socket closed and connection.failure
// telling why. header holds the last response header received (also on
// failure), at most headerSize - 1 bytes: headerSize bounds the header.
[[nodiscard]] Status HttpRequestBlocking(NetConnection& connection, HttpRequest& request,
                                         std::string& header, int headerSize,
                                         NetProgress* progress);
// Bytes read into buffer (0 when the peer closed at once), -1 on error,
// time-out or stop (connection.failure says which). It returns when the
// buffer is full, the announced length is reached or the peer closed; each
// receive may fill all the room left in the buffer, and each is reported
// (kNetReceiving).
int ReadBody(NetConnection& connection, std::span<char> buffer, NetProgress* progress);

enum DownloadResult : int {
  kDownloadFailed = -1,
  kDownloadNothing = 0,  // no header was received
  kDownloadDone = 1,
  kDownloadNotModified = 304,
  kDownloadUnavailable = 501,  // the server answered 501 or 503
};
// DownloadToFile reads the body and writes the file in blocks of this size.
inline constexpr int kDownloadBlock = 64 * 1024;
// The body into request.file, over connection, which is closed again when
// it returns; a failed download leaves the reason in connection.failure.
DownloadResult DownloadToFile(NetConnection& connection, HttpRequest& request,
                              NetProgress* progress);

}  // namespace orvine
