#include "net/url.h"

#include "base/text.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

namespace orvine {
namespace {

constexpr const char* kBase = "http://h.example/dir/sub/page.html?x=1#top";

struct ResolveCase {
  const char* link;
  const char* expected;
};

TEST(Url, ResolveAgainstPageBase) {
  const std::array<ResolveCase, 26> cases{{
      {"", kBase},
      {"other.html", "http://h.example/dir/sub/other.html"},
      {"../up.html", "http://h.example/dir/up.html"},
      {"./same.html", "http://h.example/dir/sub/same.html"},
      {"/abs/p.html", "http://h.example/abs/p.html"},
      {"//h2.example/q", "http://h2.example/q"},
      {"?q=2", "http://h.example/dir/sub/page.html?q=2"},
      {"#f", "http://h.example/dir/sub/page.html?x=1#f"},
      {"a/b/../../c", "http://h.example/dir/sub/c"},
      {"../../../x", "http://h.example/x"},
      {"..", "http://h.example/dir/"},
      // Absolute links get no segment-wise resolution: "../" is just deleted.
      {"http://a.example/c/../d", "http://a.example/c/d"},
      // A colon makes a scheme only of text written like one: "foo.html?a=b"
      // is none, so the link is relative and its query keeps the colon.
      {"foo.html?a=b:c", "http://h.example/dir/sub/foo.html?a=b:c"},
      // A scheme without "//" names no host: the link stays as written.
      {"mailto:x", "mailto:x"},
      {"tel:+1-555", "tel:+1-555"},
      {"/wiki/Category:Oxygen", "http://h.example/wiki/Category:Oxygen"},
      {"/wiki/Star_Wars:_Episode_IV", "http://h.example/wiki/Star_Wars:_Episode_IV"},
      {"Star_Wars:_Episode", "http://h.example/dir/sub/Star_Wars:_Episode"},
      {"./a:b", "http://h.example/dir/sub/a:b"},
      {":x", "http://h.example/dir/sub/:x"},
      {"1a:b", "http://h.example/dir/sub/1a:b"},
      {"?q=a:b", "http://h.example/dir/sub/page.html?q=a:b"},
      // Letters, digits, "+", "-" and "." after a letter are a scheme.
      {"svn+ssh.x-y://h/p", "svn+ssh.x-y://h/p"},
      {"HTTPS://h/p", "HTTPS://h/p"},
      {"Category:Oxygen", "Category:Oxygen"},
      // http and https keep their old reading.
      {"http:x", "http://x"},
  }};
  for (const ResolveCase& c : cases)
    EXPECT_EQ(ResolveUrl(c.link, kBase), c.expected) << "link '" << c.link << "'";
}

TEST(Url, ResolveMoreCases) {
  // ";m" keeps the base's path but drops its query. Links that start with a slash are not resolved
  // by segment: "../" and "./" are just deleted, so "/a/../b" becomes /a/b and "/dir./f" becomes
  // /dirf.
  const std::array<std::array<const char*, 3>, 6> cases{{
      // link, base, result
      {"link.html", "http://host", "http://host/link.html"},
      {";m", "http://h/a/b;p?q", "http://h/a/b;m"},
      {"x", "http://h/a/b;p?q#f", "http://h/a/x"},
      {"/a/../b", "http://h/", "http://h/a/b"},
      {"d/./e/.", "http://h/a/b", "http://h/a/d/e/"},
      {"/dir./f", "http://h/", "http://h/dirf"},
  }};
  for (const auto& c : cases) EXPECT_EQ(ResolveUrl(c[0], c[1]), c[2]) << c[0] << " on " << c[1];
}

// Pages write links with blanks and line breaks around them; browsers drop
// them, so the link is trimmed before it is resolved.
TEST(Url, ResolveDropsTheBlanksAroundALink) {
  const std::array<std::array<const char*, 3>, 4> cases{{
      {" http://a.example/x", "http://b.example/dir/sub/", "http://a.example/x"},
      {"\t/p \n", "http://b.example/dir/sub/", "http://b.example/p"},
      {"\r\n  next.html\f", "http://b.example/dir/sub/", "http://b.example/dir/sub/next.html"},
      {"   ", "http://b.example/dir/sub/", "http://b.example/dir/sub/"},
  }};
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveUrl(c[0], c[1]), c[2]) << c[0];
    EXPECT_EQ(UrlBase(c[1]).Resolve(c[0]), c[2]) << c[0];
  }
}

TEST(Url, ResolveInPlaceOverTheBase) {
  std::string current = "http://h.example/a/b.html";
  // current is both base and target, so the result must be built apart from the base before the
  // assignment replaces it.
  current = ResolveUrl("../c.html", current);
  EXPECT_EQ(current, "http://h.example/c.html");
}

// Resolution as the pieces say it, with the strings of UrlParts: the link's
// pieces, completed from the base's, composed, split again and cleaned of
// dot steps. Random links and bases made of the characters that matter
// (separators, dots, a scheme, a "//") resolve to what this gives.
std::string ResolveByParts(const std::string& link, const std::string& base) {
  UrlParts l = SplitUrl(link);
  const UrlParts b = SplitUrl(base);
  std::string text;
  if (link.empty()) {
    text = base;
  } else if (!l.scheme.empty()) {
    const bool web = EqualsIgnoreCase(l.scheme, "http") || EqualsIgnoreCase(l.scheme, "https");
    if (!web && link.compare(link.find(':') + 1, 2, "//") != 0) return link;
    text = link;
  } else {
    l.scheme = b.scheme;
    if (l.host.empty()) {
      l.host = b.host;
      if (l.path.empty()) {
        l.path = b.path;
        if (l.params.empty()) {
          l.params = b.params;
          if (l.query.empty()) l.query = b.query;
        }
      } else if (l.path.front() != '/') {
        l.path = MergeRelativePath(b.path, l.path);
      }
    }
    text = ComposeUrl(l);
  }
  UrlParts r = SplitUrl(text);
  while (StripDotPairs(r.path)) {
  }
  return ComposeUrl(r);
}

TEST(Url, ResolveAgreesWithThePieces) {
  const char* const tokens[] = {"http:", "Ftp:", "//", "/", "../", "./",        ".",     "..", "?",
                                ";",     "#",    ":",  "a", "b1",  "h.example", "x=1&y", "_"};
  std::mt19937 random(3);
  auto text = [&](int most) {
    std::string out;
    for (int k = random() % (most + 1); k > 0; --k)
      out += tokens[random() % (sizeof tokens / sizeof tokens[0])];
    return out;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string link = text(8);
    const std::string base = round % 3 == 0 ? "http://h.example/a/b;p?q#f" : text(10);
    const std::string expected = ResolveByParts(link, base);
    ASSERT_EQ(ResolveUrl(link, base), expected) << "link '" << link << "' on '" << base << "'";
    // The base split once, and a copy of it (its pieces must be its own).
    const UrlBase split(base);
    const UrlBase copy = split;
    ASSERT_EQ(split.Resolve(link), expected) << "link '" << link << "' on '" << base << "'";
    ASSERT_EQ(copy.Resolve(link), expected) << "link '" << link << "' on '" << base << "'";
  }
  // Pieces at their capacities, cut the same way.
  const std::string longPath = "/" + std::string(1200, 'p') + "/../x";
  EXPECT_EQ(ResolveUrl(longPath, "http://h/"), ResolveByParts(longPath, "http://h/"));
  const std::string longQuery = "?" + std::string(1600, 'q');
  EXPECT_EQ(ResolveUrl(longQuery, "http://" + std::string(600, 'h') + "/d/f"),
            ResolveByParts(longQuery, "http://" + std::string(600, 'h') + "/d/f"));
  EXPECT_EQ(UrlBase("http://" + std::string(600, 'h') + "/d/f").Resolve(longQuery),
            ResolveByParts(longQuery, "http://" + std::string(600, 'h') + "/d/f"));
}

struct SplitCase {
  const char* url;
  // The table fills this by position, so reordering the members of UrlParts would shift the
  // expected values.
  UrlParts parts;
};

TEST(Url, SplitIsPositionBased) {
  // Marks inside a later piece do not count: the ";" of "p?a;b" stays in the query and the ":" of
  // "a#b:c" in the fragment. A host needs "//", so "80/a" is a path.
  const std::array<SplitCase, 9> cases{{
      {"http://h:8080/p;m?q#f", {"http", "h:8080", "/p", "m", "q", "f"}},
      // No "/" after the host: "?" stays in the host, path and query empty.
      {"http://host?x=1", {"http", "host?x=1", "", "", "", ""}},
      // Text before the first colon written like a scheme is one.
      {"www.x.example:80/a", {"www.x.example", "", "80/a", "", "", ""}},
      // Otherwise the colon belongs to the path or the query.
      {"/wiki/Category:Oxygen", {"", "", "/wiki/Category:Oxygen", "", "", ""}},
      {"a_b:c?d:e", {"", "", "a_b:c", "", "d:e", ""}},
      {"mailto:x", {"mailto", "", "x", "", "", ""}},
      {"//h/p", {"", "h", "/p", "", "", ""}},
      {"a#b:c", {"", "", "a", "", "", "b:c"}},
      {"p?a;b", {"", "", "p", "", "a;b", ""}},
  }};
  for (const SplitCase& c : cases) {
    UrlParts p = SplitUrl(c.url);
    EXPECT_EQ(p.scheme, c.parts.scheme) << c.url;
    EXPECT_EQ(p.host, c.parts.host) << c.url;
    EXPECT_EQ(p.path, c.parts.path) << c.url;
    EXPECT_EQ(p.params, c.parts.params) << c.url;
    EXPECT_EQ(p.query, c.parts.query) << c.url;
    EXPECT_EQ(p.fragment, c.parts.fragment) << c.url;
  }
}

TEST(Url, SplitCutsEachPieceAtItsCapacity) {
  const std::string host(600, 'h');
  const std::string query(2000, 'q');
  const std::string fragment(150, 'f');
  UrlParts p = SplitUrl("http://" + host + "/p?" + query + "#" + fragment);
  EXPECT_EQ(p.host, host.substr(0, UrlParts::kHostCapacity));
  EXPECT_EQ(p.query, query.substr(0, UrlParts::kQueryCapacity));
  EXPECT_EQ(p.fragment, fragment.substr(0, UrlParts::kFragmentCapacity));
  EXPECT_EQ(p.path, "/p");  // the other pieces still come from the full text

  // The scheme is recognised at its full 30 characters and cut only afterwards; the path still
  // starts behind the colon.
  UrlParts s =
      SplitUrl(std::string(30, 's') + ":" + std::string(1200, 'x') + ";" + std::string(600, 'm'));
  EXPECT_EQ(s.scheme.size(), UrlParts::kSchemeCapacity);
  EXPECT_EQ(s.path.size(), UrlParts::kPathCapacity);
  EXPECT_EQ(s.params.size(), UrlParts::kParamsCapacity);
}

TEST(Url, ComposeSkipsWhatDoesNotFit) {
  EXPECT_EQ(ComposeUrl("http", "h", "p", "", "", ""), "http://h/p");
  EXPECT_EQ(ComposeUrl("", "", "p", "m", "q", "f"), "p;m?q#f");
  EXPECT_EQ(ComposeUrl("http", "h", "/p", "", "", ""), "http://h/p");
  EXPECT_EQ(ComposeUrl("mailto", "", "x", "", "", ""), "mailto://x");

  // An append that would pass 1997 characters is left out whole; the later,
  // shorter ones still go in.
  const std::string longPath(1980, 'p');
  std::string composed = ComposeUrl("http", "h", longPath, "", "0123456789", "f");
  EXPECT_EQ(composed, "http://h/" + longPath + "?#f");
  EXPECT_LE(composed.size(), kComposedUrlCapacity);
}

TEST(Url, MergeRelativePath) {
  // The first path is cut after its last slash, the second appended and the dots resolved: "/a/b/"
  // and "c/d/../../e" give /a/b/c/d/../../e, then /a/b/e. In the check below the table, "/dir/"
  // and 995 characters would make 1000, so only the directory remains.
  const std::array<std::array<const char*, 3>, 9> cases{{
      {"/a/b", "c", "/a/c"},
      {"/a/b", "a/b/../c", "/a/a/c"},
      {"", "x", "x"},
      {"nodir", "x", "x"},
      {"/a/b/", "..", "/a/"},
      {"/a/", "./x/./y/.", "/a/x/y/"},
      {"/", "../../x", "/x"},
      {"/a/", "b../c", "/a/bc"},  // StripDotPairs ignores segment boundaries
      {"/a/b/", "c/d/../../e", "/a/b/e"},
  }};
  for (const auto& c : cases)
    EXPECT_EQ(MergeRelativePath(c[0], c[1]), c[2]) << c[0] << " + " << c[1];

  // A relative path that would pass 998 characters is not appended.
  EXPECT_EQ(MergeRelativePath("/dir/page", std::string(995, 'x')), "/dir/");
}

TEST(Url, StripDotPairsIgnoresSegments) {
  struct Case {
    const char* in;
    const char* out;
    bool changed;
  };
  // In "..././" deleting "../" leaves a new "../", which is not deleted as a whole any more. Only
  // its "./" goes, and one dot remains.
  const std::array<Case, 5> cases{{
      {"/dir./f", "/dirf", true},
      {"/c/../d", "/c/d", true},
      {"/plain", "/plain", false},
      {"..././", ".", true},  // "../" out first, then "./" of what is left
      {"a.b", "a.b", false},
  }};
  for (const Case& c : cases) {
    std::string path = c.in;
    EXPECT_EQ(StripDotPairs(path), c.changed) << c.in;
    EXPECT_EQ(path, c.out) << c.in;
  }
}

TEST(Url, FindInRange) {
  // The third argument is the last index and is included: "bc" at 4 and 5 is found with 5 but not
  // with 4.
  EXPECT_EQ(FindInRange("abcabc", 0, 5, "bc"), 1);
  EXPECT_EQ(FindInRange("abcabc", 2, 5, "bc"), 4);
  EXPECT_EQ(FindInRange("abcabc", 2, 4, "bc"), -1);  // must lie wholly inside
  EXPECT_EQ(FindInRange("abc", 2, 1, "c"), -1);
  EXPECT_EQ(FindInRange("abc", -1, 2, "a"), -1);
  EXPECT_EQ(FindInRange("aBc", 0, 2, "b"), -1);  // exact case
  // An end past the text is cut back to it, whereas the negative start above finds nothing.
  EXPECT_EQ(FindInRange("abc", 0, 99, "c"), 2);
}

TEST(Url, IsHttpUrlAndServerHost) {
  std::string host, path, query;
  EXPECT_TRUE(IsHttpUrl("HTTP://Host:81/p?q", &host, &path, &query));
  EXPECT_EQ(host, "Host:81");
  EXPECT_EQ(path, "/p");
  EXPECT_EQ(query, "q");
  EXPECT_TRUE(IsHttpUrl("https://h/"));
  // The pieces are filled in even when the answer is false, so a caller must go by the answer and
  // not by a non-empty host.
  EXPECT_FALSE(IsHttpUrl("ftp://h/", &host));
  EXPECT_EQ(host, "h");
  EXPECT_FALSE(IsHttpUrl("httpx://h/"));
  EXPECT_FALSE(IsHttpUrl("relative.html", &host));
  EXPECT_EQ(host, "");
}

TEST(Url, SplitHostPort) {
  struct Case {
    const char* in;
    const char* name;
    int port;
  };
  const std::array<Case, 13> cases{{
      {"h:8080", "h", 8080},
      {"h:65535", "h", 65535},
      // Past 16 bits a port must not wrap into another one (65616 is 80).
      {"h:65536", "h", kInvalidPort},
      {"h:65616", "h", kInvalidPort},
      {"h:-5", "h", kInvalidPort},
      {"h", "h", -1},
      {"h:", "h", -1},
      // Digits only: a port with anything else in it is none.
      {"h: 81", "h", kInvalidPort},
      {"h:+82x", "h", kInvalidPort},
      {"h:18080abc", "h", kInvalidPort},
      {"h:abc", "h", 0},
      {"h:1234567890", "h", kInvalidPort},  // nine characters at most, still too large
      {":80", "", 80},
  }};
  for (const Case& c : cases) {
    std::string name;
    int port = 0;
    EXPECT_EQ(SplitHostPort(c.in, name, port), 1);
    EXPECT_EQ(name, c.name) << c.in;
    EXPECT_EQ(port, c.port) << c.in;
  }
  std::string name;
  int port = 0;
  SplitHostPort(std::string(120, 'n') + ":1", name, port);
  EXPECT_EQ(name.size(), kHostNameCapacity);
  EXPECT_EQ(port, 1);

  EXPECT_EQ(DefaultPortForScheme("http"), 80);
  EXPECT_EQ(DefaultPortForScheme("HTTPS"), 443);
}

TEST(Url, RequestTarget) {
  // The target is path, parameters and query without the fragment. An empty query loses its "?",
  // and without a slash after the host the target is empty.
  const std::array<std::array<const char*, 3>, 4> cases{{
      {"http://h:8080/p;m?q#f", "h:8080", "/p;m?q"},
      {"http://host?x=1", "host?x=1", ""},
      {"http://host", "host", ""},
      {"http://h/?", "h", "/"},
  }};
  for (const auto& c : cases) {
    std::string host, target;
    MakeRequestTarget(c[0], host, target);
    EXPECT_EQ(host, c[1]) << c[0];
    EXPECT_EQ(target, c[2]) << c[0];
  }
}

TEST(Url, EnsureHttpScheme) {
  const std::array<std::array<const char*, 2>, 8> cases{{
      {"www.x.example/a", "http://www.x.example/a"},
      {"http://h/", "http://h/"},
      {"HTTP://h/", "http://h/"},
      {"hTtP://h", "http://h"},
      {"https://h/", "https://h/"},
      {"HTTPS://h/", "https://h/"},
      {"http://", "http://"},
      {"ftp://h/", "http://ftp://h/"},
  }};
  for (const auto& c : cases) EXPECT_EQ(EnsureHttpScheme(c[0]), c[1]) << c[0];
}

TEST(Url, ExpandBareWww) {
  // The prefix must match in exact case, and text without it stays unchanged.
  const std::array<std::array<const char*, 2>, 3> cases{{
      {"www.h.example/x", "http://www.h.example/x"},
      {"WWW.h.example/x", "WWW.h.example/x"},
      {"/x", "/x"},
  }};
  for (const auto& c : cases) {
    std::string url = c[0];
    ExpandBareWww(url);
    EXPECT_EQ(url, c[1]);
  }
}

}  // namespace
}  // namespace orvine
