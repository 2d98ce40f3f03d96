// orvine-cli fetch: one request in the waiting style, the body to standard
// output or a file, the last response header to standard error.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "cli/cli.h"
#include "net/http_client.h"
#include "net/socket_layer.h"
#include "store/record_stream.h"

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
    "  --output FILE      write the body to FILE instead; FILE is replaced only\n"
    "                     when the whole body arrived\n"
    "\n"
    "Certificates of https servers are checked against the system's trust store\n"
    "(SSL_CERT_FILE and SSL_CERT_DIR name others).\n"
    "\n"
    "Exit status: 0 for a 2xx or 304 answer; otherwise 1 with a one-line reason\n"
    "(cannot resolve, cannot connect, timed out, status N, too many redirects,\n"
    "certificate not trusted, host name mismatch, ...); 130 when Ctrl+C stopped\n"
    "the transfer, 143 when SIGTERM did.\n";

// Declared ahead because kFetchCommand and the function refer to each other.
int Fetch(const Args& args);

const Command kFetchCommand{"fetch", "fetch one address over HTTP or HTTPS", kFetchUsage, Fetch};

// The reason of a failed request, in the words of the usage text.
std::string Reason(const std::string& header, NetFailure failure) {
  if (failure == NetFailure::kBadStatus || failure == NetFailure::kNone) {
    int status = HttpStatusCode(header);
    if (status != 0) return "status " + std::to_string(status);
  }
  if (failure == NetFailure::kNone) return "no answer";
  return NetFailureText(failure);
}

// The last response header on standard error. A header the transfer broke
// off in the middle gets its line ended, so the reason that follows stands
// on a line of its own.
void PrintHeader(const std::string& header) {
  std::string text = TerminalText(header, "\t\r\n");
  if (!text.empty() && text.back() != '\n') text += '\n';
  std::fputs(text.c_str(), stderr);
}

// Written in the signal handler and read in the normal flow, which is why it is a volatile
// sig_atomic_t.
volatile std::sig_atomic_t g_interrupted = 0;

// The signal that stopped the transfer (SIGINT or SIGTERM); 0 while none did.
void OnInterrupt(int signal) {
  // The number is stored before the stop is raised, so code that ends because of the stop already
  // finds the signal here.
  g_interrupted = signal;
  SetNetStop(true);
}

// Accepts one to six digits and nothing else, so signs, blanks and "0" are refused. The largest
// value is 999999, which strtol can hold on any platform. The proxy port is read by the same rule,
// with its own upper limit added by the caller.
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
  ParsedOptions options;
  std::string error;
  const bool parsed = ParseOptions(args,
                                   {{"--proxy", true},
                                    {"--timeout", true},
                                    {"--post", true},
                                    {"--referer", true},
                                    {"--output", true}},
                                   options, error, "fetch");
  bool haveUrl = false;
  // The values are checked in the order given, before a fault further on.
  for (const ParsedOptions::Item& item : options.items) {
    const std::string& value = item.value;
    const std::string_view option = item.option ? item.option : "";
    if (item.option == nullptr) {
      if (haveUrl) return Fail("fetch: only one URL, please");
      request.url = value;
      haveUrl = true;
    } else if (option == "--proxy") {
      size_t colon = value.rfind(':');
      long port = 0;
      if (colon == std::string::npos || colon == 0 ||
          !ParseSeconds(value.substr(colon + 1), port) || port > 65535)
        return Fail("fetch: --proxy wants HOST:PORT");
      request.useProxy = true;
      request.proxyHost = value.substr(0, colon);
      request.proxyPort = static_cast<int>(port);
    } else if (option == "--timeout") {
      if (!ParseSeconds(value, seconds)) return Fail("fetch: --timeout wants a number of seconds");
    } else if (option == "--post") {
      request.method = HttpRequest::kPost;
      request.body = value;
      request.bodyLength = static_cast<int>(value.size());
    } else if (option == "--referer") {
      request.referer = value;
    } else if (option == "--output") {
      output = value;
    }
  }
  if (!parsed) return Fail(error);
  if (!haveUrl) return Fail("fetch: no URL (see orvine-cli fetch --help)");

  // --output's body goes into a file beside FILE that replaces it only when
  // the body arrived whole, so a failed, cut or interrupted transfer leaves
  // an earlier FILE as it was (a device or a pipe is written directly).
  ReplacementFile download;
  if (!output.empty()) {
    errno = 0;
    if (OpenReplacementFile(output, download) != kDone)
      return Fail("fetch: cannot write '" + output +
                  "': " + std::strerror(errno != 0 ? errno : EIO));
  }

  NetStartup();
  SetNetStop(false);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESETHAND;  // a second Ctrl-C ends the program
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);  // ends the transfer as Ctrl-C does
  SetNetTimeout(static_cast<uint32_t>(seconds) * 1000u, true);
  std::string header;
  NetProgress progress;
  progress.callback = [&header](NetProgress& p) {
    if (p.status == kNetReceivedReply) header = p.text;
  };
  auto done = [] {
    NetShutdown();
    return 0;
  };
  auto failed = [](const std::string& reason) {
    NetShutdown();
    if (g_interrupted) {
      Fail("fetch: interrupted");
      return 128 + g_interrupted;
    }
    return Fail(reason);
  };

  if (!output.empty()) {
    request.file = download.writePath;
    request.fileDescriptor = download.fd;
    NetConnection connection;
    const DownloadResult r = DownloadToFile(connection, request, &progress);
    PrintHeader(header);
    // Like any download tool's output, the file is not synced to the disk.
    if (r == kDownloadDone && CommitReplacementFile(download, ReplacementSync::kUnsynced) != kDone)
      return failed("fetch: cannot write '" + output + "': " +
                    (download.swapped ? std::string("its temporary file was replaced by another "
                                                    "while the body came; nothing was put in place")
                                      : std::string(std::strerror(errno))));
    AbandonReplacementFile(download);
    if (r == kDownloadDone || r == kDownloadNotModified) return done();
    if (r == kDownloadUnavailable)
      return failed("status " + std::to_string(HttpStatusCode(header)));
    return failed(Reason(header, connection.failure));
  }

  NetConnection connection;
  const bool open =
      HttpRequestBlocking(connection, request, header, kWaitingHeaderCapacity, &progress) == kDone;
  PrintHeader(header);
  if (!open) return failed(Reason(header, connection.failure));
  std::vector<char> buffer(kDownloadBlock);
  int writeError = 0;
  for (;;) {
    int n = ReadBody(connection, buffer, &progress);
    if (n < 0) {
      CloseConnection(connection.socket);
      return failed(NetFailureText(connection.failure));
    }
    if (n == 0) break;
    if (std::fwrite(buffer.data(), 1, n, stdout) != static_cast<std::size_t>(n)) {
      writeError = errno != 0 ? errno : EIO;
      break;
    }
  }
  CloseConnection(connection.socket);
  if (writeError == 0 && std::fflush(stdout) != 0) writeError = errno != 0 ? errno : EIO;
  if (writeError != 0)
    return failed(std::string("fetch: cannot write standard output: ") + std::strerror(writeError));
  if (progress.length >= 0 && progress.received < progress.length)
    return failed(NetFailureText(NetFailure::kBodyCut));
  return done();
}

}  // namespace

ORVINE_CLI_COMMAND(kFetchCommand);

}  // namespace orvine::cli
