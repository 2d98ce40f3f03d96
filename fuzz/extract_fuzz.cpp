// A hit pattern and a page from outside: the pattern comes from an engine
// catalogue fetched from the web, the page from any server. The input is the
// pattern, a NUL byte, then the page (no NUL: the whole input is the page,
// read with a fixed pattern).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "core/extract.h"
#include "core/unwrap.h"
#include "net/url.h"
#include "search/harvest.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvine;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view pattern = R"(<li><a href="__URL__">__TITLE__</a>__PREVIEW__</li>)";
  std::string_view rawPage = input;
  if (std::size_t nul = input.find('\0'); nul != std::string_view::npos) {
    pattern = input.substr(0, nul);
    rawPage = input.substr(nul + 1);
  }
  std::string page(rawPage);

  const std::size_t raw = page.size();
  page.resize(StripTagWhitespace(page.data(), page.size()));
  Check(page.size() <= raw);

  SearchEngine engine;
  engine.name = "Fuzz";
  engine.format = std::string(pattern);
  for (int i = 0; i < 2; ++i) {
    auto variable = std::make_unique<PageVariable>();
    variable->pattern = std::string(pattern);
    engine.variables.Append(std::move(variable));
  }
  EngineRequest request;
  request.address = "http://search.example/dir/find?q=x";

  // Every hit moves the position on, so the hits of a page are bounded by
  // its length.
  ResultEntry entry = CreateResultEntry();
  std::size_t position = 0;
  std::size_t hits = 0;
  while (ExtractHit(page, position, engine, entry, request)) {
    Check(position <= page.size());
    Check(entry.title().size() <= ResultEntry::kTextCapacity);
    Check(entry.url().size() <= ResultEntry::kTextCapacity);
    Check(entry.description().size() <= ResultEntry::kTextCapacity);
    Check(++hits <= page.size() + 1);
  }
  Check(position <= page.size());

  CapturedVariables values;
  ResetVariables(engine, values);
  const bool all = CaptureVariables(page, engine, values);
  Check(values.size() == static_cast<std::size_t>(engine.variables.Count()));
  for (const auto& v : values) {
    if (v) Check(v->size() <= kMaxCaptureValueLength);
    if (all) Check(v.has_value());
  }
  ReleaseVariables(values);
  for (const auto& v : values) Check(!v.has_value());

  // The same page read as a search reads it: in pieces through the page
  // buffer, the variables searched from their own positions. Places come in
  // page order and every hit taken has an address.
  engine.more = "/next?a=__" + std::string(pattern.substr(0, 8)) + "__";
  EngineRequest pieceRequest;
  pieceRequest.address = request.address;
  UnfilteredPage read = ReadPageUnfiltered(rawPage, engine, pieceRequest, true);
  std::size_t last = 0;
  std::size_t taken = 0;
  for (const HitPlace& place : read.places) {
    Check(place.offset >= last);
    last = place.offset;
    if (place.outcome == HitPlace::kHit) {
      Check(!place.entry.url().empty());
      ++taken;
    }
  }
  Check(taken == read.hits.size());

  std::string stripped;
  Check(StripTags(stripped, page) <= page.size());
  std::string quoted(pattern);
  Unquote(quoted);
  Check(quoted.size() <= pattern.size());

  // The keys of today's engines on the same page: a second pattern behind
  // the first, the page read as JSON, required and confined captures, and
  // every way of unwrapping a link. The same bounds hold, and a link is
  // either left as it was or became an http(s) address without controls.
  engine.alternateFormats = {R"("title":"__TITLE__",__A__"url":"__URL__")"};
  engine.pageKind = kPageJson;
  engine.required = "TITLE URL";
  engine.confine = 1;
  engine.unwraps = {"param u", "base64url u a1", "path RU"};
  EngineRequest jsonRequest;
  jsonRequest.address = request.address;
  UnfilteredPage json = ReadPageUnfiltered(rawPage, engine, jsonRequest, false);
  for (const ResultEntry& hit : json.hits) {
    Check(!hit.url().empty());  // a required capture may match an empty value
    Check(hit.title().size() <= ResultEntry::kTextCapacity);
    Check(hit.url().size() <= ResultEntry::kTextCapacity);
    Check(hit.description().size() <= ResultEntry::kTextCapacity);
  }
  const std::string_view link = rawPage.substr(0, rawPage.find('\n'));
  const std::string unwrapped = UnwrapLink(link, engine.unwraps);
  if (unwrapped != link) {
    Check(IsHttpUrl(unwrapped));
    for (const char c : unwrapped) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
  }
  Check(DecodeJsonString(rawPage).size() <= rawPage.size());
  Check(PercentDecode(rawPage).size() <= rawPage.size());
  return 0;
}
