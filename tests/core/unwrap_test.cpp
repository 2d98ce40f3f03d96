/*
 * Checks how a wrapped search-result link is turned back into its destination. A table runs
 * UnwrapLink with one way per link, a second test gives it a list of ways, and a third goes
 * through ExtractHit, where the ways come from the engine's unwraps and the outcome lands in the
 * entry's url. A link that no way can unwrap, or whose decoded destination is refused, comes back
 * unchanged.
 */
#include "core/unwrap.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "core/extract.h"

namespace orvine {
namespace {

TEST(Unwrap, EachWayAndWhatStaysAsItIs) {
  struct Case {
    const char* what;
    std::string_view way;
    std::string_view link;
    // Equal to link, byte for byte and still %-encoded, in the cases where nothing may be
    // unwrapped.
    std::string_view result;
  };
  // In the case with the impossible length, taking the prefix a1 off leaves 9 characters. Base64
  // packs 4 characters into 3 bytes, so the ninth carries only 6 bits, less than a byte, and the
  // link must stay as it is.
  const std::array<Case, 14> cases{{
      {"a query parameter, %-decoded", "param uddg",
       "//duckduckgo.com/l/?uddg=https%3A%2F%2Fen.wikipedia.org%2Fwiki%2FGo&rut=abc",
       "https://en.wikipedia.org/wiki/Go"},
      {"the parameter anywhere in the query", "param uddg",
       "https://duckduckgo.com/l/?kh=-1&uddg=http%3A%2F%2Fa.example%2F", "http://a.example/"},
      {"a name is matched whole", "param uddg", "/l/?xuddg=https%3A%2F%2Fa.example%2F",
       "/l/?xuddg=https%3A%2F%2Fa.example%2F"},
      {"base64url after its prefix", "base64url u a1",
       "https://www.bing.com/ck/"
       "a?!&&p=0f3e&u=a1aHR0cHM6Ly9kZXZlbG9wZXIubW96aWxsYS5vcmcvZW4tVVMv&ntb=1",
       "https://developer.mozilla.org/en-US/"},
      {"base64url with its url alphabet", "base64url u a1",
       "/ck/a?u=a1aHR0cHM6Ly9hLmV4YW1wbGUvfn5-Pw%3D%3D", "https://a.example/~~~?"},
      {"a prefix that is not there", "base64url u a1", "/ck/a?u=b1aHR0cHM6Ly9hLmV4YW1wbGUv",
       "/ck/a?u=b1aHR0cHM6Ly9hLmV4YW1wbGUv"},
      {"broken base64", "base64url u a1", "/ck/a?u=a1aHR0c*M6Ly9hLmV4YW1wbGUv",
       "/ck/a?u=a1aHR0c*M6Ly9hLmV4YW1wbGUv"},
      {"base64 of a length no encoding has", "base64url u a1", "/ck/a?u=a1aHR0cHM6L",
       "/ck/a?u=a1aHR0cHM6L"},
      {"a path segment up to the next slash", "path RU",
       "https://r.search.yahoo.com/_ylt=AwrX;_ylu=Y29s/RV=2/RE=1767/RO=10/"
       "RU=https%3a%2f%2fwww.python.org%2fdoc%2f/RK=2/RS=Zm9v-",
       "https://www.python.org/doc/"},
      {"a destination that is not http or https", "param uddg", "/l/?uddg=javascript%3Aalert(1)",
       "/l/?uddg=javascript%3Aalert(1)"},
      {"a destination without a host", "param uddg", "/l/?uddg=https%3Ax", "/l/?uddg=https%3Ax"},
      {"a destination with a line break", "param uddg",
       "/l/?uddg=https%3A%2F%2Fa.example%2F%0D%0AX", "/l/?uddg=https%3A%2F%2Fa.example%2F%0D%0AX"},
      {"a link without the parameter", "param uddg", "https://a.example/?q=1",
       "https://a.example/?q=1"},
      {"a way this program does not know", "frame x", "/l/?x=https%3A%2F%2Fa.example%2F",
       "/l/?x=https%3A%2F%2Fa.example%2F"},
  }};
  // The braces make a list of one way, so no other way can supply the result.
  for (const Case& c : cases)
    EXPECT_EQ(UnwrapLink(c.link, {std::string(c.way)}), c.result) << c.what;
}

TEST(Unwrap, TheFirstWayThatMatchesGivesTheDestination) {
  const std::vector<std::string> ways = {"path RU", "param uddg"};
  // This link has no RU= segment, so the search falls through to the second way.
  EXPECT_EQ(UnwrapLink("/l/?uddg=https%3A%2F%2Fa.example%2F", ways), "https://a.example/");
  // Both ways match here and the one listed first wins. The value ends at the plain slash before
  // RK=0, while the slashes written as %2F belong to it.
  EXPECT_EQ(
      UnwrapLink("/x/RU=https%3A%2F%2Fb.example%2F/RK=0?uddg=https%3A%2F%2Fa.example%2F", ways),
      "https://b.example/");
}

TEST(Unwrap, AHitsLinkIsUnwrappedBeforeItIsResolved) {
  SearchEngine engine;
  engine.name = "Wrapped";
  engine.format = R"(<a href="__URL__">__TITLE__</a>)";
  engine.unwraps = {"param uddg"};
  EngineRequest request;
  request.address = "https://html.duckduckgo.com/html/";
  const std::string page =
      R"(<a href="//duckduckgo.com/l/?uddg=https%3A%2F%2Fgo.dev%2F&amp;rut=1">Go</a>)"
      R"(<a href="/about">About</a>)";
  ResultEntry entry = CreateResultEntry();
  // Carried from one ExtractHit call to the next, so the second call reads the second anchor.
  std::size_t position = 0;
  ASSERT_TRUE(ExtractHit(page, position, engine, entry, request));
  EXPECT_EQ(entry.url(), "https://go.dev/");
  ASSERT_TRUE(ExtractHit(page, position, engine, entry, request));
  // Without a uddg parameter the link stays /about and is then resolved against the request
  // address, whose path /html/ is replaced because the link starts with a slash.
  EXPECT_EQ(entry.url(), "https://html.duckduckgo.com/about");
}

}  // namespace
}  // namespace orvine
