// The URL model: every address is up to six pieces held in fixed-size fields,
// found by a small position-based parser. The parser validates only the
// scheme (a letter, then letters, digits, "+", "-" or ".": otherwise the text
// before a ":" is no scheme and the link is relative); it looks for
// separators in a fixed order, and result lists, redirects and duplicate
// detection all depend on the exact pieces it produces, odd inputs included
// ("mailto:x" composes to "mailto://x", "../" is deleted without looking at
// segments).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvine {

struct UrlParts {
  // Capacities in characters. A longer piece keeps its first characters; the
  // other pieces are still taken from the full text.
  static constexpr std::size_t kSchemeCapacity = 19;
  static constexpr std::size_t kHostCapacity = 499;  // may end in ":port"
  static constexpr std::size_t kPathCapacity = 999;
  static constexpr std::size_t kParamsCapacity = 499;
  static constexpr std::size_t kQueryCapacity = 1499;
  static constexpr std::size_t kFragmentCapacity = 99;

  std::string scheme;    // "://" follows it when composed
  std::string host;      // host, or host:port
  std::string path;      // "/" put in front when needed
  std::string params;    // ";" in front
  std::string query;     // "?" in front
  std::string fragment;  // "#" in front
};

// The longest text ComposeUrl (and so ResolveUrl) produces.
constexpr std::size_t kComposedUrlCapacity = 1997;
// MergeRelativePath appends the relative path only while the result stays
// within this many characters.
constexpr std::size_t kMergedPathLimit = 998;
// SplitHostPort: the host name field and the digits read as the port.
constexpr std::size_t kHostNameCapacity = 94;
constexpr std::size_t kPortDigitsCapacity = 9;
// What a caller takes for a port SplitHostPort reports as -1.
constexpr int kHttpPort = 80;
constexpr int kHttpsPort = 443;
// What SplitHostPort reports for digits that name no TCP port (past 65535,
// or negative): no connection is made to it.
constexpr int kInvalidPort = 0;

// First occurrence of needle lying wholly inside text[from..to] (both
// inclusive), byte for byte; -1 when absent, when the range is empty or
// negative, or when the needle is empty.
int FindInRange(std::string_view text, int from, int to, std::string_view needle);

// Splits url into the six pieces; every piece of parts is replaced.
void SplitUrl(std::string_view url, UrlParts& parts);
UrlParts SplitUrl(std::string_view url);

// Joins the pieces; empty pieces and their separators are skipped, and an
// append that would make the text longer than kComposedUrlCapacity is left
// out whole (the later ones are still tried).
std::string ComposeUrl(std::string_view scheme, std::string_view host, std::string_view path,
                       std::string_view params, std::string_view query, std::string_view fragment);
std::string ComposeUrl(const UrlParts& parts);

// The absolute address that link, found on the page base, points to; at most
// kComposedUrlCapacity characters. Both inputs are split before anything is
// written, so `url = ResolveUrl(link, url)` is fine.
std::string ResolveUrl(std::string_view link, std::string_view base);

// A base address split once, for the many links of one page: Resolve gives
// what ResolveUrl(link, text()) gives without splitting the base again.
class UrlBase {
 public:
  UrlBase() = default;
  explicit UrlBase(std::string_view base) { Assign(base); }
  void Assign(std::string_view base);
  const std::string& text() const { return text_; }
  std::string Resolve(std::string_view link) const;

 private:
  // Pieces as offsets into text_, so that a copy stays whole.
  struct Span {
    std::size_t at = 0;
    std::size_t size = 0;
  };
  std::string text_;
  Span scheme_, host_, path_, params_, query_;
};

// The path of a relative reference: the directory of basePath, then
// relativePath, with "." and "segment/.." steps taken out.
std::string MergeRelativePath(std::string_view basePath, std::string_view relativePath);

// One cleaning pass: deletes every "../", then every "./" of the result,
// wherever they stand. Answers whether anything was removed; callers repeat
// until it answers false.
bool StripDotPairs(std::string& path);

// Splits url and answers whether its scheme is a web scheme ("http", and
// "https", ignoring letter case). host, path and query may be null. The host
// it gives (port included) is what the result list keys servers on.
bool IsHttpUrl(std::string_view url, std::string* host = nullptr, std::string* path = nullptr,
               std::string* query = nullptr);

// True when address begins with "http://", "https://" or "ftp://" (any
// letter case): the only addresses handed to a browser or written as a link.
// Anything else (javascript:, data:, file:, a local path) may run or read
// something on the user's side.
bool IsWebAddress(std::string_view address);

// name = the text before the first ':' (at most kHostNameCapacity characters);
// port = the decimal value of the digits after it (at most
// kPortDigitsCapacity), or -1 when there is no ':' or nothing after it;
// kInvalidPort for anything else after it (a sign, a blank, a letter) and
// for a value outside 0..65535. Always answers 1.
int SplitHostPort(std::string_view hostAndPort, std::string& name, int& port);

// The port a URL of this scheme uses when it names none: kHttpsPort for
// "https" (any letter case), kHttpPort for everything else.
int DefaultPortForScheme(std::string_view scheme);

// host = the host piece (port included); target = path, ";" params, "?"
// query (never the fragment), empty when the URL has none of them - the HTTP
// client then asks for "/".
void MakeRequestTarget(std::string_view url, std::string& host, std::string& target);

// url with "http://" in front unless it already begins with "http://" or
// "https://" (any letter case; the scheme is then given in lower case).
std::string EnsureHttpScheme(std::string_view url);

// Puts "http://" in front of a text that begins with "www." exactly (lower
// case), as some servers write in a Location header.
void ExpandBareWww(std::string& url);

}  // namespace orvine
