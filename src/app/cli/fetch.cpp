// orvine-cli fetch: one request in the waiting style, the body to standard
// output or a file, the last response header to standard error.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "cli/cli.h"
#include "net/http_client.h"
#include "net/socket_layer.h"

namespace orvine::cli {

namespace {

const char kFetchUsage[] =
    "usage: orvine-cli fetch [--proxy HOST:PORT] [--timeout SECONDS] [--post BODY]\n"
    "                        [--referer URL] [--output FILE] URL\n"
    "\n"
    "Fetches URL (http or https) the way the engine update does: HTTP/1.0,\n"
    "redirects followed (at most 10), directly or through an HTTP proxy.\n"
    "The body goes to standard output, the last response header to standard\n"
    "error.\n"
    "\n"
    "  --proxy HOST:PORT  send the request through this HTTP proxy\n"
    "  --timeout SECONDS  longest silence allowed in a wait (default 60)\n"
    "  --post BODY        POST the form body BODY (already %-encoded)\n"
    "  --referer URL      name URL as the referring page\n"
    "  --output FILE      write the body to FILE instead\n"
    "\n"
    "Certificates of https servers are checked against the system's trust store\n"
    "(SSL_CERT_FILE and SSL_CERT_DIR name others).\n"
    "\n"
    "Exit status: 0 for a 2xx or 304 answer; otherwise 1 with a one-line reason\n"
    "(cannot resolve, cannot connect, timed out, status N, too many redirects,\n"
    "certificate not trusted, host name mismatch, ...).\n";

int Fetch(const Args& args);

const Command kFetchCommand{"fetch", "fetch one address over HTTP or HTTPS", kFetchUsage, Fetch};

// The reason of a failed request, in the words of the usage text.
std::string Reason(const std::string& header) {
  NetFailure failure = LastNetFailure();
  if (failure == NetFailure::kBadStatus || failure == NetFailure::kNone) {
    int status = HttpStatusCode(header);
    if (status != 0) return "status " + std::to_string(status);
  }
  if (failure == NetFailure::kNone) return "no answer";
  return NetFailureText(failure);
}

bool ParseSeconds(const std::string& text, long& seconds) {
  if (text.empty() || text.size() > 6) return false;
  for (char c : text)
    if (!IsAsciiDigit(c)) return false;
  seconds = std::strtol(text.c_str(), nullptr, 10);
  return seconds > 0;
}

int Fetch(const Args& args) {
  if (WantsHelp(args)) return PrintUsage(kFetchCommand);
  HttpRequest request;
  std::string output;
  long seconds = 60;
  bool haveUrl = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      if (i + 1 >= args.size()) return Fail("fetch: " + arg + " needs a value");
      const std::string& value = args[++i];
      if (arg == "--proxy") {
        size_t colon = value.rfind(':');
        long port = 0;
        if (colon == std::string::npos || colon == 0 ||
            !ParseSeconds(value.substr(colon + 1), port) || port > 65535)
          return Fail("fetch: --proxy wants HOST:PORT");
        request.useProxy = true;
        request.proxyHost = value.substr(0, colon);
        request.proxyPort = static_cast<int>(port);
      } else if (arg == "--timeout") {
        if (!ParseSeconds(value, seconds))
          return Fail("fetch: --timeout wants a number of seconds");
      } else if (arg == "--post") {
        request.method = HttpRequest::kPost;
        request.body = value;
        request.bodyLength = static_cast<int>(value.size());
      } else if (arg == "--referer") {
        request.referer = value;
      } else if (arg == "--output") {
        output = value;
      } else {
        return Fail("fetch: unknown option '" + arg + "' (see orvine-cli fetch --help)");
      }
    } else if (!haveUrl) {
      request.url = arg;
      haveUrl = true;
    } else {
      return Fail("fetch: only one URL, please");
    }
  }
  if (!haveUrl) return Fail("fetch: no URL (see orvine-cli fetch --help)");

  NetStartup();
  SetNetStop(false);
  SetNetTimeout(static_cast<uint32_t>(seconds) * 1000u, true);
  std::string header;
  NetProgress progress;
  progress.callback = [&header](NetProgress& p) {
    if (p.status == kNetReceivedReply) header = p.text;
  };
  auto finish = [&](int status) {
    NetShutdown();
    return status;
  };

  if (!output.empty()) {
    request.file = output;
    int r = DownloadToFile(request, &progress);
    std::fputs(header.c_str(), stderr);
    if (r == kDownloadDone || r == kDownloadNotModified) return finish(0);
    if (r == kDownloadUnavailable)
      return finish(Fail("status " + std::to_string(HttpStatusCode(header))));
    return finish(Fail(Reason(header)));
  }

  int socket = HttpRequestBlocking(request, header, kWaitingHeaderCapacity, &progress);
  std::fputs(header.c_str(), stderr);
  if (socket < 0) return finish(Fail(Reason(header)));
  std::vector<char> buffer(kRecvChunk);
  for (;;) {
    int n = ReadBody(socket, buffer, &progress);
    if (n < 0) {
      CloseConnection(socket);
      return finish(Fail(NetFailureText(LastNetFailure())));
    }
    if (n == 0) break;
    std::fwrite(buffer.data(), 1, n, stdout);
  }
  CloseConnection(socket);
  std::fflush(stdout);
  if (progress.length >= 0 && progress.received < progress.length)
    return finish(Fail("the body ended before its announced length"));
  return finish(0);
}

}  // namespace

ORVINE_CLI_COMMAND(kFetchCommand);

}  // namespace orvine::cli
