// Links and base addresses come straight from result pages and Location
// headers. The input is "link\nbase"; every operation of the URL model runs on
// it and the piece and composition limits must hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/url.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// Holds each piece to its own limit, which a piece may reach exactly. It runs on the split link
// and again on the split of its composed form.
void CheckParts(const orvine::UrlParts& p) {
  using orvine::UrlParts;
  Require(p.scheme.size() <= UrlParts::kSchemeCapacity);
  Require(p.host.size() <= UrlParts::kHostCapacity);
  Require(p.path.size() <= UrlParts::kPathCapacity);
  Require(p.params.size() <= UrlParts::kParamsCapacity);
  Require(p.query.size() <= UrlParts::kQueryCapacity);
  Require(p.fragment.size() <= UrlParts::kFragmentCapacity);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view link = input.substr(0, newline);
  const std::string_view base =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  orvine::UrlParts parts = orvine::SplitUrl(link);
  CheckParts(parts);
  const std::string composed = orvine::ComposeUrl(parts);
  Require(composed.size() <= orvine::kComposedUrlCapacity);
  CheckParts(orvine::SplitUrl(composed));

  const std::string resolved = orvine::ResolveUrl(link, base);
  Require(resolved.size() <= orvine::kComposedUrlCapacity);
  // A page's base split once resolves every link as the plain call does.
  Require(orvine::UrlBase(base).Resolve(link) == resolved);
  // A redirect resolves against the address it replaces.
  const std::string again = orvine::ResolveUrl(base, resolved);
  Require(again.size() <= orvine::kComposedUrlCapacity);

  const orvine::UrlParts baseParts = orvine::SplitUrl(base);
  const std::string merged = orvine::MergeRelativePath(baseParts.path, parts.path);
  Require(merged.size() <= orvine::UrlParts::kPathCapacity);

  std::string path(link);
  int passes = 0;
  while (orvine::StripDotPairs(path)) Require(++passes <= static_cast<int>(link.size()));

  std::string host, target, name;
  int port = 0;
  orvine::IsHttpUrl(link, &host);
  orvine::MakeRequestTarget(orvine::EnsureHttpScheme(link), host, target);
  orvine::SplitHostPort(host, name, port);
  Require(name.size() <= orvine::kHostNameCapacity);

  std::string bare(link);
  orvine::ExpandBareWww(bare);
  return 0;
}
