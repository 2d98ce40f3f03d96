#include "net/url.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/text.h"

namespace orvine {

namespace {

// text[from..to] (inclusive), cut to capacity characters; empty when the
// range is empty.
std::string_view Piece(std::string_view text, int from, int to, std::size_t capacity) {
  if (from < 0 || to < from) return {};
  std::size_t length = static_cast<std::size_t>(to - from + 1);
  if (length > capacity) length = capacity;
  return text.substr(static_cast<std::size_t>(from), length);
}

// The six pieces as views into the text split. Resolving a link splits and
// composes three times; views spare each piece a string of its own.
struct UrlViews {
  std::string_view scheme, host, path, params, query, fragment;
};

// Appends whole or not at all, keeping the text within kComposedUrlCapacity.
void AppendIfFits(std::string& out, std::string_view text) {
  if (text.empty()) return;
  if (out.size() + text.size() <= kComposedUrlCapacity) out.append(text);
}

// A letter, then letters, digits, "+", "-" or ".".
bool IsSchemeText(std::string_view text) {
  if (text.empty() || !IsAsciiLetter(text[0])) return false;
  for (char c : text)
    if (!IsAsciiAlnum(c) && c != '+' && c != '-' && c != '.') return false;
  return true;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// Removes every needle, scanning the text once from the left.
bool RemoveAll(std::string& text, std::string_view needle) {
  if (text.find(needle) == std::string::npos) return false;
  std::string out;
  out.reserve(text.size());
  bool removed = false;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, needle.size(), needle) == 0) {
      i += needle.size();
      removed = true;
    } else {
      out.push_back(text[i++]);
    }
  }
  if (removed) text.swap(out);
  return removed;
}

// "./" at the start or right after a "/", and a final "." standing alone or
// after a "/"; every place is judged on the text as it was before.
void RemoveSingleDots(std::string& path) {
  const std::size_t n = path.size();
  std::vector<bool> drop(n, false);
  bool any = false;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (path[i] == '.' && path[i + 1] == '/' && (i == 0 || path[i - 1] == '/')) {
      drop[i] = drop[i + 1] = true;
      any = true;
      ++i;
    }
  }
  if (n > 0 && path[n - 1] == '.' && (n == 1 || path[n - 2] == '/')) {
    drop[n - 1] = true;
    any = true;
  }
  if (!any) return;
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    if (!drop[i]) out.push_back(path[i]);
  path.swap(out);
}

// One left-to-right pass taking out "segment/../" (or "segment/.." at the
// end) wherever segment is not "..". The pass goes on behind each removal, so
// a pair that only meets because of it waits for the next pass. The empty
// text in front of a leading "/" is the root, not a segment.
bool RemoveParentStepsOnce(std::string& path) {
  bool removed = false;
  std::size_t p = (!path.empty() && path[0] == '/') ? 1 : 0;
  while (p < path.size()) {
    std::size_t e = path.find('/', p);
    if (e == std::string::npos) break;
    std::string_view first = std::string_view(path).substr(p, e - p);
    std::size_t t = e + 1;
    std::size_t e2 = path.find('/', t);
    std::size_t secondEnd = e2 == std::string::npos ? path.size() : e2;
    std::string_view second = std::string_view(path).substr(t, secondEnd - t);
    if (first != ".." && second == "..") {
      std::size_t stop = e2 == std::string::npos ? path.size() : e2 + 1;
      path.erase(p, stop - p);
      removed = true;
      continue;  // p now starts the text behind the removal
    }
    p = e + 1;
  }
  return removed;
}

}  // namespace

int FindInRange(std::string_view text, int from, int to, std::string_view needle) {
  if (needle.empty() || from < 0 || to < from) return -1;
  const int n = static_cast<int>(text.size());
  if (to >= n) to = n - 1;
  if (from > to) return -1;
  // The library search finds the same first occurrence, memchr-fast, and
  // resolving a hit's link runs this several times per hit.
  std::string_view range =
      text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from + 1));
  std::size_t at = range.find(needle);
  return at == std::string_view::npos ? -1 : from + static_cast<int>(at);
}

namespace {

// FindInRange for a one-character needle.
int FindCharInRange(std::string_view text, int from, int to, char c) {
  if (from < 0 || to < from) return -1;
  const int n = static_cast<int>(text.size());
  if (to >= n) to = n - 1;
  if (from > to) return -1;
  const void* at = std::memchr(text.data() + from, c, static_cast<std::size_t>(to - from + 1));
  return at == nullptr ? -1 : static_cast<int>(static_cast<const char*>(at) - text.data());
}

void SplitViews(std::string_view url, UrlViews& parts) {
  parts = UrlViews{};
  int start = 0;
  int last = static_cast<int>(url.size()) - 1;
  if (last < 0) return;

  int hash = FindCharInRange(url, start, last, '#');
  if (hash >= 0) {
    parts.fragment = Piece(url, hash + 1, last, UrlParts::kFragmentCapacity);
    last = hash - 1;
  }
  // The text before the first ":" is a scheme only when it is written like
  // one; "/wiki/Category:Oxygen" is a path with a colon in it.
  int colon = FindCharInRange(url, start, last, ':');
  if (colon >= 0 && IsSchemeText(url.substr(0, static_cast<std::size_t>(colon)))) {
    parts.scheme = Piece(url, start, colon - 1, UrlParts::kSchemeCapacity);
    start = colon + 1;
  }
  if (start + 1 <= last && url[start] == '/' && url[start + 1] == '/') {
    start += 2;
    int slash = FindCharInRange(url, start, last, '/');
    if (slash < 0) {
      // Without a path the host runs to the end: "?" and ";" stay in it.
      parts.host = Piece(url, start, last, UrlParts::kHostCapacity);
      return;
    }
    parts.host = Piece(url, start, slash - 1, UrlParts::kHostCapacity);
    start = slash;
  }
  int question = FindCharInRange(url, start, last, '?');
  if (question >= 0) {
    parts.query = Piece(url, question + 1, last, UrlParts::kQueryCapacity);
    last = question - 1;
  }
  int semicolon = FindCharInRange(url, start, last, ';');
  if (semicolon >= 0) {
    parts.params = Piece(url, semicolon + 1, last, UrlParts::kParamsCapacity);
    last = semicolon - 1;
  }
  parts.path = Piece(url, start, last, UrlParts::kPathCapacity);
}

// Joins the pieces; empty pieces and their separators are skipped, and an
// append that would make the text longer than kComposedUrlCapacity is left
// out whole (the later ones are still tried).
std::string Compose(const UrlViews& p) {
  std::string out;
  out.reserve(std::min(kComposedUrlCapacity, p.scheme.size() + p.host.size() + p.path.size() +
                                                 p.params.size() + p.query.size() +
                                                 p.fragment.size() + 7));
  if (!p.scheme.empty()) {
    AppendIfFits(out, p.scheme);
    AppendIfFits(out, "://");
  }
  AppendIfFits(out, p.host);
  if (!p.path.empty() && !out.empty() && out.back() != '/' && p.path.front() != '/')
    AppendIfFits(out, "/");
  AppendIfFits(out, p.path);
  if (!p.params.empty()) {
    AppendIfFits(out, ";");
    AppendIfFits(out, p.params);
  }
  if (!p.query.empty()) {
    AppendIfFits(out, "?");
    AppendIfFits(out, p.query);
  }
  if (!p.fragment.empty()) {
    AppendIfFits(out, "#");
    AppendIfFits(out, p.fragment);
  }
  return out;
}

UrlViews Views(const UrlParts& p) {
  return UrlViews{p.scheme, p.host, p.path, p.params, p.query, p.fragment};
}

}  // namespace

void SplitUrl(std::string_view url, UrlParts& parts) {
  UrlViews v;
  SplitViews(url, v);
  UrlParts split;
  split.scheme = v.scheme;
  split.host = v.host;
  split.path = v.path;
  split.params = v.params;
  split.query = v.query;
  split.fragment = v.fragment;
  parts = std::move(split);
}

UrlParts SplitUrl(std::string_view url) {
  UrlParts parts;
  SplitUrl(url, parts);
  return parts;
}

std::string ComposeUrl(std::string_view scheme, std::string_view host, std::string_view path,
                       std::string_view params, std::string_view query, std::string_view fragment) {
  return Compose(UrlViews{scheme, host, path, params, query, fragment});
}

std::string ComposeUrl(const UrlParts& p) {
  return Compose(Views(p));
}

namespace {

// The base's pieces are asked for only by a link without a scheme: an
// absolute link (most hits) needs no split of the base at all.
template <typename BaseViews>
std::string Resolve(std::string_view link, std::string_view base, BaseViews&& baseViews) {
  // Every extracted hit passes through here: the pieces are views into the
  // link, the base and the texts composed, not strings of their own.
  UrlViews l;
  SplitViews(link, l);
  std::string text;
  std::string merged;
  if (link.empty()) {
    text = std::string(base);
  } else if (!l.scheme.empty()) {
    // "mailto:x" and "tel:1" name no host: composed again they would
    // gain a "//" they never had.
    // (http and https keep their reading of old: "http:x" is a web address.)
    const std::string_view rest = link.substr(link.find(':') + 1);
    if (!rest.starts_with("//") && !EqualsIgnoreCase(l.scheme, "http") &&
        !EqualsIgnoreCase(l.scheme, "https"))
      return std::string(link);
    text = std::string(link);
  } else {
    const UrlViews b = baseViews();
    l.scheme = b.scheme;
    if (l.host.empty()) {
      l.host = b.host;
      if (l.path.empty() || l.path.front() != '/') {
        if (l.path.empty()) {
          l.path = b.path;
          if (l.params.empty()) {
            l.params = b.params;
            if (l.query.empty()) l.query = b.query;
          }
        } else {
          merged = MergeRelativePath(b.path, l.path);
          l.path = merged;
        }
      }
    }
    text = Compose(l);
  }
  UrlViews r;
  SplitViews(text, r);
  // Only a path holding "./" (which "../" holds too) has anything to strip.
  std::string path;
  if (r.path.find("./") != std::string_view::npos) {
    path = r.path;
    while (StripDotPairs(path)) {
    }
    r.path = path;
  }
  return Compose(r);
}

}  // namespace

namespace {

// A link as a page writes it, with the blanks and controls around it that
// browsers drop ('href=" http://..."'): kept, they would make it a path
// below the base.
std::string_view TrimLink(std::string_view link) {
  while (!link.empty() && static_cast<unsigned char>(link.front()) <= 0x20) link.remove_prefix(1);
  while (!link.empty() && static_cast<unsigned char>(link.back()) <= 0x20) link.remove_suffix(1);
  return link;
}

}  // namespace

std::string ResolveUrl(std::string_view link, std::string_view base) {
  link = TrimLink(link);
  return Resolve(link, base, [base] {
    UrlViews b;
    SplitViews(base, b);
    return b;
  });
}

void UrlBase::Assign(std::string_view base) {
  text_.assign(base);
  UrlViews b;
  SplitViews(text_, b);
  auto span = [this](std::string_view piece) {
    return piece.empty()
               ? Span{}
               : Span{static_cast<std::size_t>(piece.data() - text_.data()), piece.size()};
  };
  scheme_ = span(b.scheme);
  host_ = span(b.host);
  path_ = span(b.path);
  params_ = span(b.params);
  query_ = span(b.query);
}

std::string UrlBase::Resolve(std::string_view link) const {
  link = TrimLink(link);
  return orvine::Resolve(link, text_, [this] {
    const std::string_view t = text_;
    auto piece = [t](Span s) { return t.substr(s.at, s.size); };
    return UrlViews{piece(scheme_), piece(host_), piece(path_), piece(params_), piece(query_), {}};
  });
}

std::string MergeRelativePath(std::string_view basePath, std::string_view relativePath) {
  std::string path;
  std::size_t slash = basePath.rfind('/');
  if (slash != std::string_view::npos) path = std::string(basePath.substr(0, slash + 1));
  if (path.size() + relativePath.size() <= kMergedPathLimit) path.append(relativePath);
  RemoveSingleDots(path);
  while (RemoveParentStepsOnce(path)) {
  }
  while (StripDotPairs(path)) {
  }
  return path;
}

bool StripDotPairs(std::string& path) {
  bool parents = RemoveAll(path, "../");
  bool dots = RemoveAll(path, "./");
  return parents || dots;
}

bool IsHttpUrl(std::string_view url, std::string* host, std::string* path, std::string* query) {
  UrlParts parts = SplitUrl(url);
  if (host) *host = parts.host;
  if (path) *path = parts.path;
  if (query) *query = parts.query;
  return EqualsIgnoreCase(parts.scheme, "http") || EqualsIgnoreCase(parts.scheme, "https");
}

bool IsWebAddress(std::string_view address) {
  for (std::string_view prefix : {"http://", "https://", "ftp://"}) {
    if (address.size() >= prefix.size() &&
        EqualsIgnoreCase(address.substr(0, prefix.size()), prefix))
      return true;
  }
  return false;
}

int SplitHostPort(std::string_view hostAndPort, std::string& name, int& port) {
  std::size_t colon = hostAndPort.find(':');
  name = std::string(hostAndPort.substr(0, std::min(colon, hostAndPort.size())));
  if (name.size() > kHostNameCapacity) name.resize(kHostNameCapacity);
  port = -1;
  if (colon == std::string_view::npos || colon + 1 >= hostAndPort.size()) return 1;
  std::string_view digits = hostAndPort.substr(colon + 1);
  // A port is digits and nothing else: "18080abc" is no port 18080, and
  // more than nine digits never fit.
  if (digits.size() > kPortDigitsCapacity ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return IsAsciiDigit(c); })) {
    port = kInvalidPort;
    return 1;
  }
  port = static_cast<int>(ReadDecimalInteger(digits));
  // Cut to 16 bits, 65616 would quietly become port 80.
  if (port < 0 || port > 65535) port = kInvalidPort;
  return 1;
}

int DefaultPortForScheme(std::string_view scheme) {
  return EqualsIgnoreCase(scheme, "https") ? kHttpsPort : kHttpPort;
}

void MakeRequestTarget(std::string_view url, std::string& host, std::string& target) {
  UrlParts parts = SplitUrl(url);
  host = parts.host;
  target = ComposeUrl({}, {}, parts.path, parts.params, parts.query, {});
}

std::string EnsureHttpScheme(std::string_view url) {
  static constexpr std::string_view kHttp = "http://";
  static constexpr std::string_view kHttps = "https://";
  std::string copy(url);
  if (copy.size() > kHttps.size() && StartsWithIgnoreCase(copy, kHttps)) {
    for (std::size_t i = 0; i < kHttps.size(); ++i) copy[i] = kHttps[i];
    return copy;
  }
  if (copy.compare(0, kHttps.size(), kHttps) == 0) return copy;
  if (copy.size() > kHttp.size() && StartsWithIgnoreCase(copy, kHttp)) {
    for (std::size_t i = 0; i < kHttp.size(); ++i) copy[i] = kHttp[i];
  }
  if (copy.compare(0, kHttp.size(), kHttp) == 0) return copy;
  return std::string(kHttp) + copy;
}

void ExpandBareWww(std::string& url) {
  if (url.compare(0, 4, "www.") == 0) url.insert(0, "http://");
}

}  // namespace orvine
