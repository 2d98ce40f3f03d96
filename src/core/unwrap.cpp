#include "core/unwrap.h"

#include "base/text.h"
#include "net/url.h"

namespace orvine {

namespace {

constexpr std::string_view kParamWay = "param";
constexpr std::string_view kBase64UrlWay = "base64url";
constexpr std::string_view kPathWay = "path";

// The blank-separated words of an UNWRAP line.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    if (end > i) words.push_back(text.substr(i, end - i));
    i = end;
  }
  return words;
}

// The value of the query parameter name in link (exact case), or none.
std::optional<std::string_view> QueryParameter(std::string_view link, std::string_view name) {
  const std::size_t question = link.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = link.substr(question + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos && pair.substr(0, equals) == name)
      return pair.substr(equals + 1);
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

// The value of the path segment "name=" of link, up to the next "/" (or the
// query), or none.
std::optional<std::string_view> PathSegment(std::string_view link, std::string_view name) {
  std::string_view path = link.substr(0, link.find_first_of("?#"));
  const std::string key = "/" + std::string(name) + "=";
  const std::size_t at = path.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view value = path.substr(at + key.size());
  return value.substr(0, value.find('/'));
}

// A destination worth putting in the link's place: an http or https address
// with a host, and nothing in it that ends a line or acts on a terminal.
std::optional<std::string> Destination(std::string text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
  std::string host;
  if (!IsHttpUrl(text, &host) || host.empty()) return std::nullopt;
  // "https:example.com" has a scheme but no "//": not an address of a host.
  const std::size_t colon = text.find(':');
  if (text.compare(colon + 1, 2, "//") != 0) return std::nullopt;
  return text;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-' || c == '+') return 62;
  if (c == '_' || c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<std::string> DecodeBase64Url(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    const int value = Base64Value(c);
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFFu));
    }
  }
  return out;
}

std::optional<std::string> UnwrapWith(std::string_view link, std::string_view way) {
  const std::vector<std::string_view> words = Words(way);
  if (words.size() < 2) return std::nullopt;
  const std::string_view kind = words[0];
  const std::string_view name = words[1];
  if (EqualsIgnoreCase(kind, kParamWay)) {
    const std::optional<std::string_view> value = QueryParameter(link, name);
    if (!value) return std::nullopt;
    return Destination(PercentDecode(*value));
  }
  if (EqualsIgnoreCase(kind, kBase64UrlWay)) {
    std::optional<std::string_view> value = QueryParameter(link, name);
    if (!value) return std::nullopt;
    const std::string_view prefix = words.size() > 2 ? words[2] : std::string_view();
    if (!value->starts_with(prefix)) return std::nullopt;
    // The parameter may itself be %-encoded ("%3D" for padding).
    const std::string encoded = PercentDecode(value->substr(prefix.size()));
    std::optional<std::string> decoded = DecodeBase64Url(encoded);
    if (!decoded) return std::nullopt;
    return Destination(std::move(*decoded));
  }
  if (EqualsIgnoreCase(kind, kPathWay)) {
    const std::optional<std::string_view> value = PathSegment(link, name);
    if (!value) return std::nullopt;
    return Destination(PercentDecode(*value));
  }
  return std::nullopt;
}

std::string UnwrapLink(std::string_view link, const std::vector<std::string>& ways) {
  for (const std::string& way : ways)
    if (std::optional<std::string> destination = UnwrapWith(link, way)) return *destination;
  return std::string(link);
}

}  // namespace orvine
