// Response headers come from any server the program talks to. The input is
// read as a response header; the header parsers and the evaluation of a
// response (redirects included) must stay within their buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/http_client.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvine;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const int end = FindHeaderEnd(text);
  Require(end >= 0 && static_cast<std::size_t>(end) <= size);
  const std::string_view header = end > 0 ? text.substr(0, end) : text;
  HttpStatusCode(header);

  std::string value;
  for (const char* name : {"Content-Length", "Location", "", ":"}) {
    if (FindHeaderValue(value, kContentLengthCapacity, name, header))
      Require(value.size() <= static_cast<std::size_t>(kContentLengthCapacity - 1));
    if (FindHeaderValue(value, kHeaderValueCapacity, name, header))
      Require(value.size() <= static_cast<std::size_t>(kHeaderValueCapacity - 1));
  }

  for (bool proxy : {false, true}) {
    HttpRequest request;
    request.url = "http://h.example/dir/page?x=1";
    request.useProxy = proxy;
    request.proxyHost = "proxy.example";
    request.proxyPort = 3128;
    request.method = HttpRequest::kPost;
    request.body = "q=" + std::string(300, 'w');
    request.bodyLength = static_cast<int>(request.body.size());
    std::string requestText, host;
    int port = 0;
    NetFailure failure = NetFailure::kNone;
    if (!PrepareHttpRequest(request, requestText, host, port, failure)) continue;
    NetProgress progress;
    // A chain of redirects read from the same header, as a looping server
    // would send them.
    for (int i = 0; i < 3; ++i) {
      Status r = EvaluateResponse(request, header, requestText, host, port, HttpRequest::kPost,
                                  progress, failure);
      Require(r == kFailed || r == kDone || r == kNotYet);
      Require(request.currentUrl.size() <
              static_cast<std::size_t>(HttpRequest::kCurrentUrlCapacity));
      Require(requestText.size() < static_cast<std::size_t>(kRequestTextCapacity));
      Require(host.size() < static_cast<std::size_t>(kConnectionHostCapacity));
      if (r != kNotYet) break;
    }
  }
  return 0;
}
