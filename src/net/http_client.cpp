#include "net/http_client.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "base/file_write.h"
#include "base/text.h"
#include "base/tick_clock.h"
#include "net/net_session.h"
#include "net/url.h"

namespace orvine {

namespace {

// The capacity counts a terminator, so one character less is kept: with capacity 10 a text of 12
// characters is cut to 9. It must be at least 1, since capacity - 1 becomes the new size.
void CutTo(std::string& text, int capacity) {
  if (static_cast<int>(text.size()) > capacity - 1) text.resize(capacity - 1);
}

// 304 counts as a success although it brings no page: DownloadToFile then gets its socket back and
// can answer kDownloadNotModified.
bool IsSuccess(int status) {
  return (status >= 200 && status <= 299) || status == 304;
}

// An address of a scheme the client does not speak ("ftp://h/"): taken as
// a host name, it would only fail as one that cannot be resolved.
bool HasOtherScheme(std::string_view url) {
  const std::size_t mark = url.find("://");
  if (mark == std::string_view::npos || mark == 0) return false;
  const std::string_view scheme = url.substr(0, mark);
  if (!IsAsciiLetter(scheme[0])) return false;
  for (char c : scheme)
    if (!IsAsciiAlnum(c) && c != '+' && c != '-' && c != '.') return false;
  return !EqualsIgnoreCase(scheme, "http") && !EqualsIgnoreCase(scheme, "https");
}

// The status line has a status of exactly three digits: "HTTP/1.0 2000000"
// is no status 200.
bool HasValidStatus(std::string_view header) {
  const std::size_t space = header.find(' ');
  if (space == std::string_view::npos || space > 20) return false;
  std::size_t i = space + 1;
  for (std::size_t k = 0; k < 3; ++k, ++i)
    if (i >= header.size() || !IsAsciiDigit(header[i])) return false;
  return i == header.size() || header[i] == ' ' || header[i] == '\t' || header[i] == '\r' ||
         header[i] == '\n';
}

// Whether every Content-Length header of the answer names the same length
// (blanks around it aside). Of two that differ none can be trusted: HTTP
// asks that such an answer be refused.
bool ContentLengthsAgree(std::string_view header) {
  constexpr std::string_view kName = "content-length";
  std::optional<std::string_view> first;
  std::size_t line = header.find('\n');
  while (line != std::string_view::npos && line + 1 < header.size()) {
    const std::size_t start = line + 1;
    line = header.find('\n', start);
    const std::string_view text =
        header.substr(start, (line == std::string_view::npos ? header.size() : line) - start);
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || !EqualsIgnoreCase(text.substr(0, colon), kName))
      continue;
    const std::string_view value = TrimView(text.substr(colon + 1));
    if (!first) {
      first = value;
    } else if (*first != value) {
      return false;
    }
  }
  return true;
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// Characters that may stand in a request target as they are: everything
// else (blanks, controls, quotes, angle brackets, bytes past ASCII...) is
// sent %-encoded. A '%' stays: the target is already encoded where the
// engine or the page encoded it.
bool IsTargetCharacter(unsigned char c) {
  // Blanks and controls end at 0x20; 0x7f is DEL, and every byte above it is outside ASCII. The
  // parameter is unsigned so that those high bytes do not compare as negative.
  if (c <= 0x20 || c >= 0x7f) return false;
  return std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) == std::string_view::npos;
}

// The answer is a view into request.body and holds only while that string is unchanged. It is
// empty for a GET, so a POST that a redirect has turned into a GET does not send its form a second
// time.
std::string_view BodyToSend(const HttpRequest& request) {
  if (request.method != HttpRequest::kPost || request.bodyLength <= 0) return {};
  return std::string_view(request.body).substr(0, request.bodyLength);
}

int ComposeRequestText(std::string& out, int method, std::string_view target,
                       std::string_view address, const RequestAddress& origin, int bodyLength,
                       std::string_view referer, NetFailure& failure, std::string_view userAgent,
                       const std::vector<std::string>& headers);

// request.current := address (request.currentUrl split), then the target,
// the connection's host and port and the request text from it. With the
// proxy an http request names the whole address; an https request travels
// through a tunnel and names only its target there. False (failure tells
// why) when no request can be made of it.
bool DeriveRequest(HttpRequest& request, RequestAddress address, std::string& requestText,
                   std::string* host, int* port, NetFailure& failure) {
  request.current = std::move(address);
  if (HasOtherScheme(request.url)) {
    failure = NetFailure::kUnsupportedScheme;
    requestText.clear();
    return false;
  }
  const RequestAddress& origin = request.current;
  std::string target;
  if (request.useProxy && !origin.tls) {
    target = request.currentUrl;
    CutTo(target, kRequestTargetCapacity);
  }
  if (host != nullptr && port != nullptr) {
    if (request.useProxy) {
      *host = request.proxyHost;
      *port = request.proxyPort;
    } else {
      *host = origin.host;
      *port = origin.port;
    }
    CutTo(*host, kConnectionHostCapacity);
  }
  // A line break in the form body would end it early for a server that
  // reads lines; a form body is %-encoded and never holds one.
  if (HasLineBreak(BodyToSend(request))) {
    failure = NetFailure::kLineBreakInRequest;
    requestText.clear();
    return false;
  }
  return ComposeRequestText(requestText, request.method, target.empty() ? origin.target : target,
                            request.currentUrl, origin, request.bodyLength, request.referer,
                            failure, request.userAgent, request.headers) >= 0;
}

bool NeedsTunnel(const HttpRequest& request) {
  return request.useProxy && request.current.tls;
}

std::string TunnelText(const HttpRequest& request) {
  const RequestAddress& origin = request.current;
  std::string at = origin.host + ":" + std::to_string(origin.port);
  std::string text = "CONNECT " + at + " HTTP/1.0\r\n";
  text += "User-Agent: ";
  // The proxy sees the same client the engine does (a line break in it
  // refuses the request itself before any tunnel is asked for).
  std::string agent = RequestUserAgent(request.userAgent, request.headers);
  text += HasLineBreak(agent) ? std::string(kUserAgent) : agent;
  text += "\r\nHost: " + at + "\r\n\r\n";
  return text;
}

// Answers the index in text of the next line end, or -1, and sets length only when it finds one.
// The endings are tried by kind, not by place: for "a\nb\r\n" from 0 the answer is 3 with length
// 2, because CRLF is looked for first.
int LineEnd(std::string_view text, size_t from, size_t& length) {
  std::string_view rest = text.substr(std::min(from, text.size()));
  for (std::string_view end :
       {std::string_view("\r\n"), std::string_view("\n"), std::string_view("\r")}) {
    size_t at = rest.find(end);
    if (at != std::string_view::npos) {
      length = end.size();
      return static_cast<int>(from + at);
    }
  }
  return -1;
}

// Gives the receive functions a callback inside this file; 0 tells them that the header is not
// complete yet.
int FindEnd(std::string_view text) {
  return FindHeaderEnd(text);
}

}  // namespace

bool SplitHeaderLine(std::string_view line, std::string& name, std::string& value) {
  name.clear();
  value.clear();
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view n = TrimView(line.substr(0, colon));
  if (n.empty()) return false;
  for (const char c : n) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f) return false;
  }
  name.assign(n);
  value.assign(TrimView(line.substr(colon + 1)));
  return true;
}

std::string RequestUserAgent(std::string_view userAgent, const std::vector<std::string>& headers) {
  std::string agent(userAgent.empty() ? kUserAgent : userAgent);
  std::string name, value;
  for (const std::string& line : headers)
    if (SplitHeaderLine(line, name, value) && EqualsIgnoreCase(name, "User-Agent")) agent = value;
  return agent;
}

// "a b" becomes "a%20b": the blank is 0x20, whose high half gives '2' and low half '0'. Text that
// is already encoded passes unchanged because '%' counts as a target character.
std::string EncodeRequestTarget(std::string_view target) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(target.size());
  for (char ch : target) {
    // Through a signed char, a byte past ASCII would give a negative index into kHex.
    unsigned char c = static_cast<unsigned char>(ch);
    if (IsTargetCharacter(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

RequestAddress SplitRequestAddress(std::string_view url) {
  const UrlParts parts = SplitUrl(url);
  RequestAddress address;
  std::string hostAndPort = parts.host;
  CutTo(hostAndPort, kHostLineCapacity);
  SplitHostPort(hostAndPort, address.host, address.port);
  if (address.port == -1) address.port = DefaultPortForScheme(parts.scheme);
  address.tls = EqualsIgnoreCase(parts.scheme, "https");
  address.web = address.tls || EqualsIgnoreCase(parts.scheme, "http");
  address.target = ComposeUrl({}, {}, parts.path, parts.params, parts.query, {});
  CutTo(address.target, kRequestTargetCapacity);
  // Appended, not assigned: assigning "/" trips a false -Wrestrict of GCC 12 at -O3.
  if (address.target.empty()) address.target.push_back('/');
  return address;
}

int ComposeHttpRequest(std::string& out, int method, std::string_view target,
                       std::string_view address, int bodyLength, std::string_view referer,
                       NetFailure& failure, std::string_view userAgent,
                       const std::vector<std::string>& headers) {
  return ComposeRequestText(out, method, target, address, SplitRequestAddress(address), bodyLength,
                            referer, failure, userAgent, headers);
}

namespace {

int ComposeRequestText(std::string& out, int method, std::string_view target,
                       std::string_view address, const RequestAddress& origin, int bodyLength,
                       std::string_view referer, NetFailure& failure, std::string_view userAgent,
                       const std::vector<std::string>& headers) {
  out.clear();
  // A CR or LF in any of them would end a line of the request and start
  // another one of the sender's choosing (an injected header).
  bool lineBreak = HasLineBreak(target) || HasLineBreak(address) || HasLineBreak(referer) ||
                   HasLineBreak(userAgent);
  for (const std::string& line : headers) lineBreak = lineBreak || HasLineBreak(line);
  if (lineBreak) {
    failure = NetFailure::kLineBreakInRequest;
    return -1;
  }
  // The engine's own lines: the three the program writes anyway are
  // replaced in place, the ones that frame the request stay the program's.
  const std::string agent = RequestUserAgent(userAgent, headers);
  std::string accept = "*/*";
  std::string refererValue(referer);
  std::string extra;
  std::string name, value;
  for (const std::string& line : headers) {
    if (!SplitHeaderLine(line, name, value)) continue;
    if (EqualsIgnoreCase(name, "User-Agent")) {
      continue;  // taken above
    } else if (EqualsIgnoreCase(name, "Referer")) {
      refererValue = value;
    } else if (EqualsIgnoreCase(name, "Accept")) {
      accept = value;
    } else if (EqualsIgnoreCase(name, "Host") || EqualsIgnoreCase(name, "Connection") ||
               EqualsIgnoreCase(name, "Content-Length") || EqualsIgnoreCase(name, "Content-Type")) {
      continue;
    } else {
      extra += name + ": " + value + "\r\n";
    }
  }
  out += method == HttpRequest::kGet ? "GET " : "POST ";
  out += EncodeRequestTarget(target);
  out += " HTTP/1.0\r\n";
  if (!refererValue.empty()) {
    out += "Referer: ";
    out += refererValue;
    out += "\r\n";
  }
  out += "Connection: Keep-Alive\r\n";
  out += "User-Agent: ";
  out += agent;
  out += "\r\n";
  out += "Host: " + origin.host + ":" + std::to_string(origin.port) + "\r\n";
  out += "Accept: " + accept + "\r\n";
  out += extra;
  if (method != HttpRequest::kGet) {
    out += "Content-Length: " + std::to_string(bodyLength) + "\r\n";
    out += "Content-Type: application/x-www-form-urlencoded\r\n";
  }
  out += "\r\n";
  // Cut, the request would lack its empty line and the server would wait
  // for the rest until the time-out.
  if (out.size() > static_cast<size_t>(kRequestTextCapacity - 1)) {
    out.clear();
    failure = NetFailure::kRequestTooLong;
    return -1;
  }
  return static_cast<int>(out.size());
}

}  // namespace

bool PrepareHttpRequest(HttpRequest& request, std::string& requestText, std::string& host,
                        int& port, NetFailure& failure) {
  request.currentUrl = EnsureHttpScheme(request.url);
  CutTo(request.currentUrl, HttpRequest::kCurrentUrlCapacity);
  return DeriveRequest(request, SplitRequestAddress(request.currentUrl), requestText, &host, &port,
                       failure);
}

// -1 stands for an unknown length, the value progress.length also uses. "512 " gives 512, while
// "", "12a" and "-5" give -1. Blanks in front are not removed here; FindHeaderValue has already
// skipped them.
int64_t ParseContentLength(std::string_view value) {
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  // The number of digits is limited before the sum is built, not checked afterwards.
  if (value.empty() || value.size() > kContentLengthDigits) return -1;
  int64_t length = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return -1;
    length = length * 10 + (c - '0');
  }
  return length;
}

// Answers the offset just behind the empty line, or 0 while there is none: "HTTP/1.0 200
// OK\r\n\r\n" gives 15 + 4 = 19. A match is at least 2 characters long, so 0 cannot be a real
// position.
int FindHeaderEnd(std::string_view text) {
  for (std::string_view end :
       {std::string_view("\r\n\r\n"), std::string_view("\n\n"), std::string_view("\r\r")}) {
    size_t at = text.find(end);
    if (at != std::string_view::npos) return static_cast<int>(at + end.size());
  }
  return 0;
}

// Reads up to three characters behind the first blank. In "HTTP/1.0 404 Not Found" the blank is at
// 8, so the number is taken from 9 to 11 and gives 404. The limit of 20 keeps the search near the
// start of a text that is no status line.
int HttpStatusCode(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && i < 20 && text[i] != ' ') ++i;
  if (i < text.size() && text[i] == ' ') ++i;
  size_t j = i;
  while (j < text.size() && j - i < 3 && text[j] != ' ') ++j;
  return static_cast<int>(ReadDecimalInteger(text.substr(std::min(i, text.size()), j - i)));
}

// Answers 1 with the first value whose name matches, ignoring case, or 0 with out untouched.
// outSize counts a terminator, so at most outSize - 1 characters are stored.
int FindHeaderValue(std::string& out, int outSize, std::string_view name, std::string_view text) {
  size_t endLength = 0;
  int statusEnd = LineEnd(text, 0, endLength);
  if (statusEnd < 0) return 0;
  // The search starts behind the status line, which is no header and may itself hold a colon.
  size_t line = statusEnd + endLength;
  for (;;) {
    size_t colon = text.find(':', line);
    if (colon == std::string_view::npos) return 0;
    std::string_view lineName =
        text.substr(line, std::min<size_t>(colon - line, kHeaderNameCapacity - 1));
    size_t valueStart = colon + 1;
    std::string_view value;
    for (;;) {
      while (valueStart < text.size() && (text[valueStart] == ' ' || text[valueStart] == '\t'))
        ++valueStart;
      int end = LineEnd(text, valueStart, endLength);
      // A value without a line end was cut off by the end of the text. It is refused, since part
      // of an address or of a number would be taken for the whole.
      if (end < 0) return 0;
      value = text.substr(valueStart, std::min<size_t>(end - valueStart, kHeaderValueCapacity - 1));
      line = end + endLength;
      // A folded header: its last line is the value.
      if (line < text.size() && (text[line] == ' ' || text[line] == '\t')) {
        // Going round again replaces the value read so far: "Location: a\r\n b\r\n" yields "b".
        valueStart = line;
        continue;
      }
      break;
    }
    if (EqualsIgnoreCase(lineName, name)) {
      out.assign(value.substr(0, std::max(outSize - 1, 0)));
      return 1;
    }
  }
}

Status EvaluateResponse(HttpRequest& request, std::string_view header, std::string& requestText,
                        std::string& host, int& port, int savedMethod, NetProgress& progress,
                        NetFailure& failure) {
  progress.received = 0;
  progress.length = -1;
  if (!HasValidStatus(header)) {
    failure = NetFailure::kInvalidStatusLine;
    return kFailed;
  }
  int status = HttpStatusCode(header);
  if (IsSuccess(status) && !ContentLengthsAgree(header)) {
    failure = NetFailure::kConflictingLengths;
    return kFailed;
  }
  if (IsSuccess(status)) {
    std::string length;
    if (FindHeaderValue(length, kContentLengthCapacity, "Content-Length", header))
      progress.length = ParseContentLength(length);
    return kDone;
  }
  std::string location;
  if ((status == 301 || status == 302) &&
      FindHeaderValue(location, kLocationCapacity, "Location", header)) {
    ExpandBareWww(location);
    std::string next = ResolveUrl(location, request.currentUrl);
    RequestAddress address = SplitRequestAddress(next);
    // Only web addresses are followed; anything else ends the transfer.
    if (!address.web) {
      failure = NetFailure::kBadStatus;
      return kFailed;
    }
    // Refused before a byte goes out in the clear.
    if (request.keepHttps && request.current.tls && !address.tls) {
      failure = NetFailure::kLeftHttps;
      return kFailed;
    }
    request.currentUrl = std::move(next);
    const std::size_t resolved = request.currentUrl.size();
    if (savedMethod == HttpRequest::kPost) {
      // The form fields travel on in the query of the new address.
      request.method = HttpRequest::kGet;
      request.currentUrl += "?";
      request.currentUrl +=
          std::string_view(request.body)
              .substr(0, std::clamp(request.bodyLength, 0, static_cast<int>(request.body.size())));
    }
    CutTo(request.currentUrl, HttpRequest::kCurrentUrlCapacity);
    // The address split above is the one asked for, unless the form's
    // fields went into its query (or the cut took something off).
    if (request.currentUrl.size() != resolved) address = SplitRequestAddress(request.currentUrl);
    bool made =
        request.useProxy
            ? DeriveRequest(request, std::move(address), requestText, nullptr, nullptr, failure)
            : DeriveRequest(request, std::move(address), requestText, &host, &port, failure);
    return made ? kNotYet : kFailed;
  }
  failure = NetFailure::kBadStatus;
  return kFailed;
}

// ---- stepped transfer ----

namespace {

void EnterExchange(HttpTransfer& t, int state) {
  t.exchangeState = state;
  t.done = 0;
  t.lastActivity = TickCount();
  SessionOf(t.connection).progress = true;
}

void BeginExchange(HttpTransfer& t, const std::string& host, int port) {
  const RequestAddress& origin = t.request->current;
  t.connection.tls = origin.tls && !t.request->useProxy;
  t.connection.tlsName = origin.host;
  t.bodyText = BodyToSend(*t.request);
  ConnectStart(t.connection, host, port, t.progress);
  EnterExchange(t, HttpTransfer::kConnecting);
}

enum class Exchange { kRunning, kComplete, kFailed };

Exchange Failed(HttpTransfer& t, NetFailure failure) {
  t.failure = failure;
  return Exchange::kFailed;
}

Exchange ExchangeStep(HttpTransfer& t) {
  switch (t.exchangeState) {
    case HttpTransfer::kConnecting: {
      Status r = ConnectStep(t.connection);
      if (r == kFailed) return Failed(t, t.connection.failure);
      if (r == kDone) {
        // A step of a connected connection reports it (to the proxy, when
        // there is one).
        static_cast<void>(ConnectStep(t.connection));
        if (NeedsTunnel(*t.request)) {
          t.tunnelText = TunnelText(*t.request);
          EnterExchange(t, HttpTransfer::kSendingConnect);
        } else {
          ReportProgress(t.progress, kNetSendingRequest, t.requestText);
          EnterExchange(t, HttpTransfer::kSendingRequest);
        }
      }
      return Exchange::kRunning;
    }
    case HttpTransfer::kSendingRequest: {
      Status r = SendStep(t.connection, t.requestText, t.done, kSendChunk, t.lastActivity);
      if (r == kFailed) return Failed(t, t.connection.failure);
      if (r == kDone) {
        if (!t.bodyText.empty()) {
          EnterExchange(t, HttpTransfer::kSendingBody);
        } else {
          ReportProgress(t.progress, kNetWaitingReply);
          EnterExchange(t, HttpTransfer::kReceivingHeader);
        }
      }
      return Exchange::kRunning;
    }
    case HttpTransfer::kSendingBody: {
      Status r = SendStep(t.connection, t.bodyText, t.done, kSendChunk, t.lastActivity);
      if (r == kFailed) return Failed(t, t.connection.failure);
      if (r == kDone) {
        ReportProgress(t.progress, kNetWaitingReply);
        EnterExchange(t, HttpTransfer::kReceivingHeader);
      }
      return Exchange::kRunning;
    }
    case HttpTransfer::kReceivingHeader: {
      Status r =
          RecvTerminatedStep(t.connection, t.header, t.done, t.headerPeek, FindEnd, t.lastActivity);
      if (r != kNotYet) t.headerLength = t.done;
      if (r == kFailed) return Failed(t, t.connection.failure);
      // A close before the header's end is a broken answer: what came of
      // it is no page, whatever status it shows.
      if (r == kClosed) return Failed(t, NetFailure::kPeerClosed);
      if (r == kDone) return Exchange::kComplete;
      return Exchange::kRunning;
    }
    case HttpTransfer::kSendingConnect: {
      Status r = SendStep(t.connection, t.tunnelText, t.done, kSendChunk, t.lastActivity);
      if (r == kFailed) return Failed(t, t.connection.failure);
      if (r == kDone) EnterExchange(t, HttpTransfer::kReceivingTunnel);
      return Exchange::kRunning;
    }
    case HttpTransfer::kReceivingTunnel: {
      Status r =
          RecvTerminatedStep(t.connection, t.header, t.done, t.headerPeek, FindEnd, t.lastActivity);
      if (r == kFailed) return Failed(t, t.connection.failure);
      if (r == kClosed) return Failed(t, NetFailure::kProxyRefused);
      if (r == kDone) {
        int status = HttpStatusCode(std::string_view(t.header.data(), t.done));
        // The proxy's answer is the last header only when it refuses: a
        // tunnel that opens leads to the server's own.
        if (status < 200 || status > 299) {
          t.headerLength = t.done;
          return Failed(t, NetFailure::kProxyRefused);
        }
        t.headerLength = 0;
        t.connection.tls = true;
        t.connection.tlsName = t.request->current.host;
        if (StartTlsOnConnection(t.connection) != kDone) return Failed(t, t.connection.failure);
        EnterExchange(t, HttpTransfer::kTunnelHandshake);
      }
      return Exchange::kRunning;
    }
    case HttpTransfer::kTunnelHandshake: {
      Status r = ConnectStep(t.connection);
      if (r == kFailed) return Failed(t, t.connection.failure);
      if (r == kDone) {
        ReportProgress(t.progress, kNetSendingRequest, t.requestText);
        EnterExchange(t, HttpTransfer::kSendingRequest);
      }
      return Exchange::kRunning;
    }
    default:
      return Failed(t, NetFailure::kConnectionFailed);
  }
}

void EndTransfer(HttpTransfer& t, int state, bool keepOpen = false) {
  t.transferState = state;
  t.request->method = t.savedMethod;
  t.requestText.clear();
  t.tunnelText.clear();
  t.bodyText = {};
  if (state == HttpTransfer::kFailedState && !keepOpen) {
    CloseSocket(t.connection.socket);
    CancelLookup(t.connection.lookup);
    if (t.failure == NetFailure::kNone) t.failure = NetFailure::kConnectionFailed;
  }
  SessionOf(t.connection).progress = true;
}

}  // namespace

void StartHttpRequest(HttpTransfer& transfer, HttpRequest& request, std::span<char> header,
                      NetProgress* progress) {
  // The transfer runs in the session it starts in, its connection with it.
  transfer.connection.session = &NetSession::Current();
  transfer.request = &request;
  transfer.header = header;
  transfer.progress = progress != nullptr ? progress : &transfer.ownProgress;
  transfer.savedMethod = request.method;
  transfer.redirects = 0;
  transfer.failure = NetFailure::kNone;
  transfer.headerLength = 0;
  if (!header.empty()) header[0] = '\0';
  transfer.progress->transferStarted = TickCount();
  std::string host;
  int port = 0;
  transfer.transferState = HttpTransfer::kRunning;
  if (!PrepareHttpRequest(request, transfer.requestText, host, port, transfer.failure)) {
    // Nothing is sent: the first step answers the failure.
    EndTransfer(transfer, HttpTransfer::kFailedState);
    return;
  }
  BeginExchange(transfer, host, port);
}

Status StepHttpRequest(HttpTransfer& t) {
  if (t.transferState == HttpTransfer::kSucceeded) return kDone;
  if (t.transferState != HttpTransfer::kRunning) return kFailed;
  if (IsPastTransferDeadline(t.connection, t.progress->transferStarted)) {
    t.failure = NetFailure::kTooSlow;
    EndTransfer(t, HttpTransfer::kFailedState);
    return kFailed;
  }
  switch (ExchangeStep(t)) {
    case Exchange::kRunning:
      return kNotYet;
    case Exchange::kFailed:
      EndTransfer(t, HttpTransfer::kFailedState);
      return kFailed;
    case Exchange::kComplete:
      break;
  }
  std::string host = t.connection.host;
  int port = t.connection.port;
  std::string_view header(t.header.data(), t.done);
  ReportProgress(t.progress, kNetReceivedReply, header);
  NetFailure failure = NetFailure::kNone;
  Status r = EvaluateResponse(*t.request, header, t.requestText, host, port, t.savedMethod,
                              *t.progress, failure);
  if (r == kDone) {
    EndTransfer(t, HttpTransfer::kSucceeded);
    return kDone;
  }
  if (r == kNotYet && t.redirects < kMaxRedirects) {
    ++t.redirects;
    CloseSocket(t.connection.socket);
    BeginExchange(t, host, port);
    return kNotYet;
  }
  t.failure = r == kNotYet ? NetFailure::kTooManyRedirects : failure;
  const bool keepOpen = t.failure == NetFailure::kBadStatus && t.keepBodyOfStatus != 0 &&
                        HttpStatusCode(header) == t.keepBodyOfStatus;
  if (keepOpen) {
    std::string length;
    if (FindHeaderValue(length, kContentLengthCapacity, "Content-Length", header))
      t.progress->length = ParseContentLength(length);
  }
  EndTransfer(t, HttpTransfer::kFailedState, keepOpen);
  return kFailed;
}

Status ReceiveBodyStep(NetConnection& connection, std::span<char> buffer, int& received,
                       NetProgress* progress, uint32_t& lastActivity) {
  const bool announced = progress != nullptr && progress->length >= 0;
  if (announced && progress->received >= progress->length) return kClosed;
  if (progress != nullptr && IsPastTransferDeadline(connection, progress->transferStarted)) {
    connection.failure = NetFailure::kTooSlow;
    return kFailed;
  }
  std::span<char> space = buffer;
  if (announced) {
    // Bytes behind the announced length are not part of the page.
    uint64_t limit = static_cast<uint64_t>(received) +
                     static_cast<uint64_t>(progress->length - progress->received);
    space = buffer.first(static_cast<size_t>(std::min<uint64_t>(buffer.size(), limit)));
  }
  int before = received;
  // One receive may fill all the room the caller's buffer has.
  Status r = RecvStep(connection, space, received, static_cast<int>(space.size()), lastActivity);
  if (progress != nullptr) {
    progress->received += received - before;
    if (announced && progress->received >= progress->length) return kClosed;
  }
  return r;
}

// ---- waiting transfer ----

namespace {

// The open connection of a finished transfer, handed to the caller's
// record (a lookup is over by then and stays behind; the progress record
// is the caller's own, never the transfer's).
void HandOver(NetConnection& to, NetConnection& from) {
  to.socket = std::move(from.socket);
  to.state = from.state;
  to.host = from.host;
  to.port = from.port;
  to.address = from.address;
  to.peer = from.peer;
  to.session = from.session;
  to.connectStarted = from.connectStarted;
  to.tls = from.tls;
  to.tlsName = from.tlsName;
}

}  // namespace

Status HttpRequestBlocking(NetConnection& connection, HttpRequest& request, std::string& header,
                           int headerSize, NetProgress* progress) {
  header.clear();
  CloseSocket(connection.socket);
  std::vector<char> buffer(static_cast<size_t>(std::max(headerSize, 1)));
  HttpTransfer transfer;
  // The header may fill the caller's whole buffer.
  transfer.headerPeek = static_cast<int>(buffer.size());
  StartHttpRequest(transfer, request, buffer, progress);
  const Status r = RunStepped(&transfer.connection, [&] { return StepHttpRequest(transfer); });
  header.assign(buffer.data(), static_cast<size_t>(transfer.headerLength));
  connection.failure = transfer.failure;
  if (r != kDone) return kFailed;
  HandOver(connection, transfer.connection);
  connection.progress = progress;
  return kDone;
}

int ReadBody(NetConnection& connection, std::span<char> buffer, NetProgress* progress) {
  int received = 0;
  uint32_t lastActivity = TickCount();
  const Status r = RunStepped(&connection, [&] {
    const int before = received;
    const Status step = ReceiveBodyStep(connection, buffer, received, progress, lastActivity);
    if (received > before) ReportProgress(progress, kNetReceiving);
    return step;
  });
  return r == kFailed ? -1 : received;
}

namespace {

void SetFileTime(std::FILE* file, const std::string& path, const timespec& when) {
  timespec times[2] = {when, when};
  if (file != nullptr) {
    // Flushed first: bytes still in the stdio buffer would be written by fclose later and set the
    // modification time anew.
    std::fflush(file);
    ::futimens(::fileno(file), times);
  } else {
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
}

// The file a download writes: through the caller's descriptor (a copy, so
// closing the stream leaves the caller's open), or the named file opened
// without following a link at its name, so a link planted there cannot
// turn the download into a write to some other file.
std::FILE* OpenDownloadFile(const HttpRequest& request) {
  return request.fileDescriptor >= 0 ? OpenStreamOnCopyOf(request.fileDescriptor)
                                     : OpenFileForWritingNoFollow(request.file);
}

timespec Now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

}  // namespace

DownloadResult DownloadToFile(NetConnection& connection, HttpRequest& request,
                              NetProgress* progress) {
  NetProgress own;
  NetProgress& report = progress != nullptr ? *progress : own;
  std::string header;
  const bool open =
      HttpRequestBlocking(connection, request, header, kWaitingHeaderCapacity, &report) == kDone;
  int status = HttpStatusCode(header);
  if (!open) {
    if (header.empty()) return kDownloadNothing;
    if (status == 501 || status == 503) return kDownloadUnavailable;
    return kDownloadFailed;
  }
  if (status >= 200 && status <= 299) {
    timespec taken = Now();
    uint32_t started = TickCount();
    report.elapsed = 0;
    ReportProgress(&report, kNetReceiving);
    std::FILE* file = OpenDownloadFile(request);
    if (file == nullptr) {
      // Not a download: the caller would take 1 for a file that is not there.
      connection.failure = FileFailureOf(errno);
      CloseConnection(connection.socket);
      return kDownloadFailed;
    }
    std::vector<char> block(kDownloadBlock);
    int last = 0;
    bool written = true;
    int writeError = 0;
    for (;;) {
      last = ReadBody(connection, block, &report);
      if (last <= 0) break;
      report.elapsed = static_cast<int>(TickCount() - started);
      ReportProgress(&report, kNetReceiving);
      if (std::fwrite(block.data(), 1, last, file) != static_cast<size_t>(last)) {
        written = false;
        writeError = errno;
        break;
      }
    }
    CloseConnection(connection.socket);
    errno = 0;
    SetFileTime(file, request.file, taken);
    // The last bytes leave the stdio buffer in that flush: a full disk shows there.
    if (std::ferror(file) != 0 && written) {
      written = false;
      writeError = errno;
    }
    errno = 0;
    if (std::fclose(file) != 0 && written) {
      written = false;
      writeError = errno;
    }
    // A short write or a body that ended before its announced length is a
    // failed download, not a complete one.
    bool complete = report.length < 0 || report.received >= report.length;
    if (last < 0 || !written || !complete) {
      if (!written) {
        connection.failure = FileFailureOf(writeError);
      } else if (last >= 0) {
        connection.failure = NetFailure::kBodyCut;
      }
      return kDownloadFailed;
    }
    return kDownloadDone;
  }
  CloseConnection(connection.socket);
  if (status == 304) {
    struct stat info {};
    if (request.fileDescriptor >= 0) {
      const timespec now = Now();
      const timespec times[2] = {now, now};
      ::futimens(request.fileDescriptor, times);
    } else if (!request.file.empty() && ::lstat(request.file.c_str(), &info) == 0 &&
               S_ISREG(info.st_mode)) {
      SetFileTime(nullptr, request.file, Now());
    }
    return kDownloadNotModified;
  }
  return kDownloadFailed;
}

}  // namespace orvine
