#include "core/learn.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <unordered_map>

#include "base/text.h"
#include "core/extract.h"
#include "core/markup_tree.h"
#include "core/page_encoding.h"
#include "core/query.h"
#include "core/result_list.h"
#include "net/url.h"

namespace orvine {

namespace {

// A skip capture's value may hold kMaxCaptureValueLength characters; a
// hop between two literals of a learnt pattern keeps well inside that.
constexpr std::size_t kMaxHop = 900;
// Literals the learner writes keep inside the prefix limit.
constexpr std::size_t kMaxLiteral = 120;
// A record holds at least this much visible text.
constexpr std::size_t kMinRecordText = 15;
// Groups tried for a pattern, best first.
constexpr std::size_t kGroupsTried = 6;

constexpr std::array<std::string_view, 22> kNotRecordTags = {
    "",     "a", "b",  "i",    "em",   "strong", "small",  "cite",  "abbr",   "img",   "svg",
    "path", "g", "br", "html", "head", "body",   "option", "input", "button", "label", "select"};

// Words a next-page link or button shows. They find it; a pattern holds one
// only for a link without any other mark of its own.
constexpr std::array<std::string_view, 16> kNextWords = {
    "next",    "next page", "next ›", "next »", "›",    "»",        ">",      "weiter",
    "suivant", "siguiente", "下一页", "下一頁", "次へ", "następna", "avanti", "more results"};

template <std::size_t N>
bool OneOf(const std::array<std::string_view, N>& set, std::string_view word) {
  return std::find(set.begin(), set.end(), word) != set.end();
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ContainsFolded(std::string_view text, std::string_view needle) {
  return FindTextIgnoreCase(text, needle, false) >= 0;
}

std::size_t FindFolded(std::string_view text, std::size_t from, std::string_view needle) {
  return FindFoldedIn(text, from, text.size(), needle, nullptr);
}

bool EqualFolded(char a, char b) {
  return FoldCase(a) == FoldCase(b);
}

// The registrable part of a host, near enough: its last two labels, or
// three under a two-letter country code with a short second label
// (example.co.uk).
std::string SiteOf(std::string_view hostWithPort) {
  std::string host = Lower(hostWithPort.substr(0, hostWithPort.find(':')));
  std::vector<std::string_view> labels;
  std::string_view rest = host;
  while (!rest.empty()) {
    const std::size_t dot = rest.find('.');
    labels.push_back(rest.substr(0, dot));
    if (dot == std::string_view::npos) break;
    rest = rest.substr(dot + 1);
  }
  if (labels.size() <= 2) return host;
  std::size_t keep = 2;
  if (labels.back().size() == 2 && labels[labels.size() - 2].size() <= 3) keep = 3;
  std::string site;
  for (std::size_t i = labels.size() - keep; i < labels.size(); ++i) {
    if (!site.empty()) site += '.';
    site += labels[i];
  }
  return site;
}

std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      c = FoldCase(c);
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// A link's address as the extractor reads it: unquoted, references
// decoded, resolved against the page's address.
std::string AddressOf(std::string_view href, std::string_view base) {
  std::string link(href);
  Unquote(link);
  if (link.find('&') != std::string::npos) {
    std::string decoded;
    DecodeEntities(decoded, kCaptureUrlDecodeCapacity, link);
    link.swap(decoded);
  }
  return Trim(ResolveUrl(link, base));
}

enum class LinkKind { kNone, kInner, kOut, kWrapped, kAd };

struct LinkInfo {
  LinkKind kind = LinkKind::kNone;
  std::string url;     // resolved as the extractor resolves it
  std::string target;  // the site it leads to ("" for an opaque wrapper)
  // An inner link to a page of the engine's own site other than its search
  // (a wiki's article): a record of a site search may hold only these.
  bool sameSiteArticle = false;
};

// Paths and parameters engines send their result links through.
constexpr std::array<std::string_view, 9> kWrapperPaths = {
    "/l/", "/link", "/url", "/ck/a", "/aclk", "/r/", "/click", "/redirect", "/rd"};

// The click addresses of the ad networks engines show ads from: a block
// that links only through one is an ad, whatever its markup.
constexpr std::array<std::string_view, 5> kAdClickPaths = {"/aclick", "/aclk", "/cbclk", "/y.js",
                                                           "/pagead/"};

bool IsAdClick(std::string_view host, std::string_view path) {
  const std::string lowerHost = Lower(host);
  if (lowerHost.find("googleadservices.") != std::string::npos ||
      lowerHost.find("doubleclick.") != std::string::npos)
    return true;
  const std::string lowerPath = Lower(path);
  for (std::string_view ad : kAdClickPaths)
    if (lowerPath.rfind(ad, 0) == 0 && (lowerPath.size() == ad.size() || ad.back() == '/' ||
                                        lowerPath[ad.size()] == '/' || lowerPath[ad.size()] == ';'))
      return true;
  return false;
}

LinkInfo ClassifyLink(std::string_view href, std::string_view base, std::string_view baseSite) {
  LinkInfo info;
  std::string link(href);
  Unquote(link);
  Trim(link);
  if (link.empty() || link[0] == '#' || ContainsFolded(link.substr(0, 11), "javascript:"))
    return info;
  info.url = AddressOf(link, base);
  std::string host, path, query;
  if (!IsHttpUrl(info.url, &host, &path, &query)) return info;
  // An ad's link is no link to a result.
  if (IsAdClick(host, path)) {
    info.kind = LinkKind::kAd;
    return info;
  }
  const std::string site = SiteOf(host);
  if (site != baseSite) {
    info.kind = LinkKind::kOut;
    info.target = site;
    return info;
  }
  info.kind = LinkKind::kInner;
  // A link to the engine's own site that carries another site's address,
  // or goes through one of the usual redirect paths with parameters.
  const std::string decoded = Lower(PercentDecoded(info.url));
  for (std::string_view marker : {"=http://", "=https://", "/ru=http"}) {
    const std::size_t at = decoded.find(marker);
    if (at == std::string::npos) continue;
    std::string inner = decoded.substr(decoded.find("http", at));
    std::string innerHost;
    if (IsHttpUrl(inner, &innerHost) && SiteOf(innerHost) != baseSite) {
      info.kind = LinkKind::kWrapped;
      info.target = SiteOf(innerHost);
      return info;
    }
  }
  const std::string lowerPath = Lower(path);
  for (std::string_view wrapper : kWrapperPaths) {
    if (lowerPath.rfind(wrapper, 0) == 0 && query.size() > 8) {
      info.kind = LinkKind::kWrapped;
      return info;
    }
  }
  if (Lower(host).rfind("r.", 0) == 0 || Lower(host).rfind("click.", 0) == 0) {
    info.kind = LinkKind::kWrapped;
    return info;
  }
  std::string basePath;
  IsHttpUrl(base, nullptr, &basePath);
  // Links that carry a query are the engine's own searches (related
  // searches, pages, filters), as are those to the search page itself.
  auto trimmed = [](std::string p) {
    while (!p.empty() && p.back() == '/') p.pop_back();
    return Lower(p);
  };
  info.sameSiteArticle =
      query.empty() && !trimmed(path).empty() && trimmed(path) != trimmed(basePath);
  return info;
}

// What the learner knows of one page.
struct Page {
  std::string_view text;
  MarkupTree tree;
  std::string base;
  std::string baseSite;
  std::vector<std::string> queryWords;
  std::set<std::string> expect;
  std::vector<std::size_t> subtreeEnd;      // index behind each element's last descendant
  std::vector<std::size_t> textLength;      // visible characters of each subtree
  std::vector<LinkInfo> links;              // per element (kNone for non-links)
  std::vector<std::vector<int>> goodLinks;  // per element: outward links with text, in order
  std::vector<bool> holdsAd;                // per element: a link through an ad network inside
};

bool IsDescendant(const Page& page, int ancestor, int element) {
  return element > ancestor &&
         static_cast<std::size_t>(element) < page.subtreeEnd[static_cast<std::size_t>(ancestor)];
}

std::string KindOf(const MarkupElement& element) {
  std::string kind = element.tag;
  kind += '.';
  if (const std::string* cls = element.Attribute("class")) {
    bool blank = false;
    for (char c : Trim(*cls)) {
      if (IsWhiteSpace(c)) {
        blank = true;
        continue;
      }
      if (blank) kind += ' ';
      blank = false;
      kind += c;
    }
  }
  // A data-* mark with a short word for its value ("web", "adResult",
  // "mainline-result-ad") tells kinds apart by that word; numbers and ids
  // differ per record.
  std::vector<std::string> marks;
  for (const MarkupAttribute& attribute : element.attributes) {
    if (attribute.name.rfind("data-", 0) != 0) continue;
    const std::string& v = attribute.value;
    const bool word = !v.empty() && v.size() <= 24 && IsAsciiLetter(v.front()) &&
                      std::all_of(v.begin(), v.end(),
                                  [](char c) { return IsAsciiLetter(c) || c == '-' || c == '_'; });
    marks.push_back(word ? attribute.name + "=" + v : attribute.name);
  }
  std::sort(marks.begin(), marks.end());
  for (const std::string& mark : marks) kind += "[" + mark + "]";
  return kind;
}

std::string VisibleOf(const Page& page, const MarkupElement& element) {
  return VisibleText(page.text, element.tagEnd, element.innerEnd);
}

bool LooksLikeAddress(std::string_view text) {
  const std::string lower = Lower(text.substr(0, 8));
  return lower.rfind("http", 0) == 0 || lower.rfind("www.", 0) == 0 ||
         text.find("\xE2\x80\xBA") != std::string_view::npos;  // "›" of a shown path
}

Page ReadPage(std::string_view text, const LearnOptions& options) {
  Page page;
  page.text = text;
  page.tree = ReadMarkupTree(text);
  page.base = options.base;
  std::string baseHost;
  IsHttpUrl(options.base, &baseHost);
  page.baseSite = SiteOf(baseHost);
  {
    std::string word;
    auto flush = [&]() {
      if (word.size() >= 2) page.queryWords.push_back(Lower(word));
      word.clear();
    };
    for (char c : options.query) {
      if (IsWhiteSpace(c) || c == '"' || c == '+' || c == ',' || c == '?' || c == '(' || c == ')')
        flush();
      else
        word.push_back(c);
    }
    flush();
  }
  for (const std::string& url : options.expect) page.expect.insert(Trim(url));

  const auto& elements = page.tree.elements;
  const std::size_t n = elements.size();
  page.subtreeEnd.assign(n, 0);
  page.textLength.assign(n, 0);
  for (std::size_t i = n; i-- > 0;) {
    const MarkupElement& element = elements[i];
    std::size_t end = i + 1;
    std::size_t length = element.ownText;
    for (int child : element.children) {
      end = std::max(end, page.subtreeEnd[static_cast<std::size_t>(child)]);
      length += page.textLength[static_cast<std::size_t>(child)];
    }
    page.subtreeEnd[i] = end;
    page.textLength[i] = length;
  }
  page.links.resize(n);
  page.goodLinks.resize(n);
  page.holdsAd.assign(n, false);
  for (std::size_t i = 1; i < n; ++i) {
    const MarkupElement& element = elements[i];
    if (element.tag != "a") continue;
    const std::string* href = element.Attribute("href");
    if (href == nullptr) continue;
    page.links[i] = ClassifyLink(*href, page.base, page.baseSite);
    const LinkKind kind = page.links[i].kind;
    if (kind == LinkKind::kNone) continue;
    if (kind == LinkKind::kAd) {
      for (int up = element.parent; up > 0; up = elements[static_cast<std::size_t>(up)].parent)
        page.holdsAd[static_cast<std::size_t>(up)] = true;
      continue;
    }
    if (kind == LinkKind::kInner && !page.links[i].sameSiteArticle) continue;
    if (page.textLength[i] < 2) continue;
    for (int up = element.parent; up > 0; up = elements[static_cast<std::size_t>(up)].parent)
      page.goodLinks[static_cast<std::size_t>(up)].push_back(static_cast<int>(i));
  }
  return page;
}

struct Group {
  std::vector<int> records;
  double score = 0;
  std::string kind;
  bool loose = false;  // kinds told apart by less than their whole class
};

// The first word of an element's class with its trailing digits removed,
// when that differs from the class as written ("" otherwise).
std::string LooseKindOf(const MarkupElement& element) {
  const std::string* cls = element.Attribute("class");
  if (cls == nullptr) return {};
  const std::string words = Trim(*cls);
  std::string first = words.substr(0, words.find_first_of(" \t\n\r\f"));
  std::string stem = first;
  while (!stem.empty() && IsAsciiDigit(stem.back())) stem.pop_back();
  if (stem.empty() || (stem == first && first == words)) return {};
  // The data-* marks stay: they tell an ad from a result as much as a
  // whole class does.
  const std::string kind = KindOf(element);
  const std::size_t marks = kind.find('[');
  return element.tag + "." + stem + "*" +
         (marks == std::string::npos ? std::string() : kind.substr(marks));
}

double RecordValue(const Page& page, int element) {
  const auto& links = page.goodLinks[static_cast<std::size_t>(element)];
  const std::size_t text = page.textLength[static_cast<std::size_t>(element)];
  if (links.empty() || text < kMinRecordText) return 0;
  // An ad, however much it looks like a result.
  if (page.holdsAd[static_cast<std::size_t>(element)]) return 0;
  std::set<std::string> sites;
  bool opaque = false;
  bool outward = false;
  for (int link : links) {
    const LinkInfo& info = page.links[static_cast<std::size_t>(link)];
    if (info.kind == LinkKind::kInner) continue;
    outward = true;
    if (info.target.empty())
      opaque = true;
    else
      sites.insert(info.target);
  }
  const double siteCount =
      std::max<double>(1.0, static_cast<double>(sites.size() + (opaque ? 1 : 0)));
  double value = (1.0 + static_cast<double>(std::min<std::size_t>(text, 400)) / 200.0) / siteCount;
  // Links within the engine's own site make a weaker record.
  if (!outward) value *= 0.4;
  if (!page.queryWords.empty()) {
    const MarkupElement& e = page.tree.elements[static_cast<std::size_t>(element)];
    const std::string_view body = page.text.substr(e.start, e.end - e.start);
    std::size_t found = 0;
    for (const std::string& word : page.queryWords)
      if (ContainsFolded(body, word)) ++found;
    value *= 1.0 + static_cast<double>(found) / static_cast<double>(page.queryWords.size());
  }
  for (int link : links)
    if (page.expect.count(page.links[static_cast<std::size_t>(link)].url) != 0) {
      value += 3.0;
      break;
    }
  return value;
}

std::vector<Group> FindGroups(const Page& page) {
  const auto& elements = page.tree.elements;
  std::unordered_map<std::string, Group> byKey;
  std::vector<std::string> kinds(elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) kinds[i] = KindOf(elements[i]);
  for (std::size_t i = 1; i < elements.size(); ++i) {
    const MarkupElement& element = elements[i];
    if (OneOf(kNotRecordTags, element.tag)) continue;
    const std::string key = kinds[static_cast<std::size_t>(element.parent)] + "\x01" + kinds[i];
    Group& group = byKey[key];
    group.kind = kinds[i];
    group.records.push_back(static_cast<int>(i));
    // Records that number their class ("r1", "r2 clu-result"): of one
    // kind by the first word of their class without its digits.
    const std::string loose = LooseKindOf(element);
    if (!loose.empty()) {
      Group& looseGroup = byKey[kinds[static_cast<std::size_t>(element.parent)] + "\x02" + loose];
      looseGroup.kind = loose;
      looseGroup.loose = true;
      looseGroup.records.push_back(static_cast<int>(i));
    }
  }
  std::vector<Group> groups;
  for (auto& [key, group] : byKey) {
    std::vector<int> valid;
    double score = 0;
    for (int element : group.records) {
      const double value = RecordValue(page, element);
      if (value <= 0) continue;
      // A block inside another block of the same group is not a record of its own.
      if (!valid.empty() && IsDescendant(page, valid.back(), element)) continue;
      valid.push_back(element);
      score += value;
    }
    if (static_cast<int>(valid.size()) < kMinLearnedRecords) continue;
    // Results come from many sites: blocks whose links all lead to one
    // other site are that site's box (a map, a shop, a sister service).
    // A search for one site's name may find only that site, though on
    // hosts of its own (www2., sa., kw.), which a box never spans.
    std::set<std::string> targets, hosts;
    bool outward = false;
    for (int element : valid)
      for (int link : page.goodLinks[static_cast<std::size_t>(element)]) {
        const LinkInfo& info = page.links[static_cast<std::size_t>(link)];
        if (info.kind == LinkKind::kInner) continue;
        outward = true;
        targets.insert(info.target.empty() ? info.url : info.target);
        std::string host;
        if (info.kind == LinkKind::kOut && IsHttpUrl(info.url, &host)) hosts.insert(Lower(host));
      }
    if (outward && targets.size() < 2 && hosts.size() < 3) continue;
    // A list that is mostly something else (links without text, menus).
    score *= static_cast<double>(valid.size()) / static_cast<double>(group.records.size());
    // A block with a mark of its own is what a pattern keys on.
    if (group.kind.find('.') + 1 < group.kind.size()) score *= 1.1;
    // Blocks alike in all of their class come first.
    if (group.loose) score *= 0.85;
    group.score = score;
    group.records = std::move(valid);
    groups.push_back(std::move(group));
  }
  // Of two groups that weigh the same, one block holding just the other
  // with all of its text, the inner one goes first when it has a marked
  // kind of its own: engines wrap their results in new layers more often
  // than they rename the results.
  auto wraps = [&](const Group& outer, const Group& inner) {
    // Only for an inner block with a mark word of its own ("organic-result"):
    // a plain inner block is layout, the outer one's mark is the result's.
    if (inner.kind.find('=') == std::string::npos) return false;
    if (outer.records.size() != inner.records.size()) return false;
    for (std::size_t i = 0; i < outer.records.size(); ++i) {
      const auto o = static_cast<std::size_t>(outer.records[i]);
      const auto n = static_cast<std::size_t>(inner.records[i]);
      if (!IsDescendant(page, outer.records[i], inner.records[i]) ||
          page.textLength[o] != page.textLength[n] || page.goodLinks[o] != page.goodLinks[n])
        return false;
    }
    return true;
  };
  std::sort(groups.begin(), groups.end(), [&](const Group& a, const Group& b) {
    if (a.score != b.score) return a.score > b.score;
    if (wraps(a, b)) return false;
    if (wraps(b, a)) return true;
    return a.records.front() < b.records.front();
  });
  return groups;
}

// --- writing the pattern ------------------------------------------------------

// One record as the pattern must read it.
struct Record {
  int element = 0;
  // The block whose start tag the pattern begins at: the record, or the
  // first marked block inside it on the way to the title link when the
  // record has no mark of its own.
  int leadElement = 0;
  int link = 0;
  int title = 0;  // the element whose content is the title (the link or inside it)
  // Where the title's text begins: the title element's content, or behind
  // a shown address the link begins with.
  std::size_t titleFrom = 0;
  std::size_t urlStart = 0, urlEnd = 0;
  char quote = '"';
  int preview = -1;
};

std::vector<std::pair<std::string, std::string>> PathOf(const Page& page, int top, int element) {
  std::vector<std::pair<std::string, std::string>> path;
  for (int at = element; at != top && at > 0;
       at = page.tree.elements[static_cast<std::size_t>(at)].parent) {
    const MarkupElement& e = page.tree.elements[static_cast<std::size_t>(at)];
    const std::string* cls = e.Attribute("class");
    path.emplace_back(e.tag, cls ? Trim(*cls) : std::string());
  }
  return path;
}

// Where the href value of the link starts and ends, and its quote.
bool FindHref(const Page& page, const MarkupElement& link, Record& record) {
  const std::string_view tag = page.text.substr(link.start, link.tagEnd - link.start);
  std::size_t from = 0;
  while (true) {
    const int at = FindTextIgnoreCase(tag.substr(from), "href", false);
    if (at < 0) return false;
    std::size_t i = from + static_cast<std::size_t>(at) + 4;
    const bool boundary = IsWhiteSpace(tag[from + static_cast<std::size_t>(at) - 1]);
    while (i < tag.size() && IsWhiteSpace(tag[i])) ++i;
    if (boundary && i < tag.size() && tag[i] == '=') {
      ++i;
      while (i < tag.size() && IsWhiteSpace(tag[i])) ++i;
      if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) return false;
      record.quote = tag[i];
      const std::size_t close = tag.find(tag[i], i + 1);
      if (close == std::string_view::npos) return false;
      record.urlStart = link.start + i + 1;
      record.urlEnd = link.start + close;
      return true;
    }
    from = i;
  }
}

std::string CommonPrefixFolded(const std::vector<std::string_view>& texts) {
  if (texts.empty()) return {};
  std::size_t n = texts.front().size();
  for (std::string_view t : texts) {
    std::size_t k = 0;
    while (k < n && k < t.size() && EqualFolded(t[k], texts.front()[k])) ++k;
    n = k;
  }
  return std::string(texts.front().substr(0, n));
}

std::string CommonSuffixFolded(const std::vector<std::string_view>& texts) {
  if (texts.empty()) return {};
  std::string_view first = texts.front();
  std::size_t n = first.size();
  for (std::string_view t : texts) {
    std::size_t k = 0;
    while (k < n && k < t.size() && EqualFolded(t[t.size() - 1 - k], first[first.size() - 1 - k]))
      ++k;
    n = k;
  }
  return std::string(first.substr(first.size() - n));
}

// A literal whose start may be anywhere but whose end must stay: what lies
// behind the last "__" (which would start a capture), leading "_" dropped.
std::string OneLine(std::string literal);
std::string OneLineHead(std::string literal);

std::string TailLiteral(std::string literal) {
  literal = OneLine(std::move(literal));
  const std::size_t at = literal.rfind(kCaptureMarker);
  if (at != std::string::npos) literal = literal.substr(at + 2);
  while (!literal.empty() && literal.front() == '_') literal.erase(0, 1);
  if (literal.size() > kMaxLiteral) literal = literal.substr(literal.size() - kMaxLiteral);
  return literal;
}

// A literal whose start must stay: what lies in front of the first "__",
// without a trailing "_" (it would join the marker behind it).
std::string HeadLiteral(std::string literal) {
  literal = OneLineHead(std::move(literal));
  const std::size_t at = literal.find(kCaptureMarker);
  if (at != std::string::npos) literal.resize(at);
  if (literal.size() > kMaxLiteral) literal.resize(kMaxLiteral);
  while (!literal.empty() && literal.back() == '_') literal.pop_back();
  return literal;
}

// What a one-line definition can hold of a literal whose end must stay:
// the part behind its last line break, tab or run of two blanks (the
// indentation of a page changes more than its markup).
std::string OneLine(std::string literal) {
  std::size_t cut = 0;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    const char c = literal[i];
    if (c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v' ||
        (c == ' ' && i + 1 < literal.size() && literal[i + 1] == ' '))
      cut = i + 1;
  }
  literal = literal.substr(cut);
  while (!literal.empty() && literal.front() == ' ') literal.erase(0, 1);
  return literal;
}

// The same for a literal whose start must stay: the part in front.
std::string OneLineHead(std::string literal) {
  for (std::size_t i = 0; i < literal.size(); ++i) {
    const char c = literal[i];
    if (c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v' ||
        (c == ' ' && i + 1 < literal.size() && literal[i + 1] == ' ')) {
      literal.resize(i);
      break;
    }
  }
  while (!literal.empty() && (literal.back() == ' ' || literal.back() == '_')) literal.pop_back();
  return literal;
}

// The places in the shared start of some start tags where a literal may
// end: behind the tag name and one character, and behind every whole
// attribute; the whole text when the tags are all the same.
std::vector<std::size_t> AttributeCuts(std::string_view common, bool whole) {
  std::vector<std::size_t> cuts;
  std::size_t i = 1;
  while (i < common.size() && !IsWhiteSpace(common[i]) && common[i] != '>') ++i;
  if (i < common.size()) cuts.push_back(i + 1);
  char quote = 0;
  for (; i < common.size(); ++i) {
    const char c = common[i];
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
        cuts.push_back(i + 1);
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
    }
  }
  if (whole && (cuts.empty() || cuts.back() != common.size())) cuts.push_back(common.size());
  return cuts;
}

std::vector<std::string_view> StartTags(const Page& page, const std::vector<int>& elements) {
  std::vector<std::string_view> tags;
  for (int index : elements) {
    const MarkupElement& e = page.tree.elements[static_cast<std::size_t>(index)];
    tags.push_back(page.text.substr(e.start, e.tagEnd - e.start));
  }
  return tags;
}

// Every search of literal from froms[i] first finds it at ats[i], no
// further than a skip can bridge.
bool HopHolds(std::string_view text, const std::vector<std::size_t>& froms,
              std::string_view literal, const std::vector<std::size_t>& ats) {
  if (literal.empty()) return false;
  for (std::size_t i = 0; i < froms.size(); ++i) {
    if (ats[i] < froms[i] || ats[i] - froms[i] > kMaxHop) return false;
    if (FindFolded(text, froms[i], literal) != ats[i]) return false;
  }
  return true;
}

// The pattern, piece by piece: literals and skip captures alternate.
class PatternWriter {
 public:
  void Literal(std::string_view text) {
    pattern_ += text;
    lastWasCapture_ = false;
  }
  void Skip() { Capture(std::string(1, static_cast<char>('A' + skips_++))); }
  void Capture(std::string_view name) {
    pattern_ += kCaptureMarker;
    pattern_ += name;
    pattern_ += kCaptureMarker;
    lastWasCapture_ = true;
  }
  const std::string& Text() const { return pattern_; }

 private:
  std::string pattern_;
  int skips_ = 0;
  bool lastWasCapture_ = false;
};

struct Candidate {
  std::string format;
  int matched = 0;
  int titles = 0;
  int extra = 0;
  int others = 0;  // hits of the group's blocks that are not records
};

// The hits the pattern reads from the whole page, as the search reads them.
std::vector<ResultEntry> ReadWithFormat(std::string_view text, std::string_view base,
                                        const std::string& format, bool requireTitle = false) {
  SearchEngine engine;
  engine.format = format;
  if (requireTitle) engine.required = std::string(kCaptureTitle);
  EngineRequest request;
  request.address = std::string(base);
  std::vector<ResultEntry> hits;
  std::size_t position = 0;
  ScanMemo memo;
  while (hits.size() < 1000) {
    ResultEntry entry = CreateResultEntry();
    HitAttempt attempt;
    if (ExtractHit(text, position, engine, entry, request, &attempt, &memo)) {
      if (!entry.url().empty()) hits.push_back(std::move(entry));
    } else if (attempt.leadAt == std::string_view::npos) {
      break;
    }
  }
  return hits;
}

// Writes the pattern that reads the records, or "" when the records do not
// share the literals it needs.
class FormatLearner {
 public:
  FormatLearner(const Page& page, std::vector<Record> records, const std::vector<int>& groupBlocks)
      : page_(page),
        text_(page.text),
        records_(std::move(records)),
        groupBlocks_(groupBlocks.begin(), groupBlocks.end()) {}

  // Candidate patterns, best keyed first.
  std::vector<std::string> Patterns() {
    std::vector<std::string> out;
    if (!TitlePart()) return out;
    const bool preview = PreviewPart();
    for (const std::string& lead : Leads()) {
      PatternWriter head;
      if (!PathToUrl(lead, head)) continue;
      std::string base = head.Text() + titlePart_;
      if (preview) out.push_back(Renamed(base, previewPart_));
      out.push_back(base);
    }
    return out;
  }

 private:
  const MarkupElement& El(int index) const {
    return page_.tree.elements[static_cast<std::size_t>(index)];
  }

  std::vector<int> RecordElements() const {
    std::vector<int> out;
    for (const Record& r : records_) out.push_back(r.leadElement);
    return out;
  }

  // The leading literals to try, most likely to hold on the engine's other
  // pages first: a data-* mark with the same value in every record, the
  // records' shared start tag cut behind its tag name or one of its
  // attributes, their class attribute alone. Each must hold a mark when the
  // records have one, and begin no other block.
  std::vector<std::string> Leads() const {
    const std::vector<int> elements = RecordElements();
    const std::vector<std::string_view> tags = StartTags(page_, elements);
    const std::string common = CommonPrefixFolded(tags);
    bool whole = true;
    for (std::string_view tag : tags) whole = whole && tag.size() == common.size();
    const MarkupElement& first = El(elements.front());
    const bool marked =
        first.Attribute("class") != nullptr || KindOf(first).find('[') != std::string::npos;
    // Every block of the records' kind on the page, in page order.
    std::vector<int> kindElements;
    {
      const std::string kind = KindOf(first);
      const std::string loose = LooseKindOf(first);
      for (std::size_t i = 1; i < page_.tree.elements.size(); ++i) {
        const MarkupElement& e = page_.tree.elements[i];
        if (e.tag != first.tag) continue;
        if (KindOf(e) == kind || (!loose.empty() && LooseKindOf(e) == loose))
          kindElements.push_back(static_cast<int>(i));
      }
    }
    std::vector<std::string> candidates;
    std::vector<std::string> followed;  // a mark with what follows it
    // Attributes written alike in every record's start tag.
    for (const MarkupAttribute& attribute : first.attributes) {
      const bool data = attribute.name.rfind("data-", 0) == 0;
      if (!data && attribute.name != "class") continue;
      if (attribute.value.empty() || attribute.value.size() > 60) continue;
      // A number in a data-* mark is a rank, a position or an id: the same
      // on every record of one page ("data-ms-rank" of a page whose hits
      // share a tier) is no sign of it on the engine's next page.
      if (data && std::all_of(attribute.value.begin(), attribute.value.end(),
                              [](char c) { return IsAsciiDigit(c) || c == '.' || c == '-'; }))
        continue;
      bool alike = true;
      for (int e : elements) {
        const std::string* value = El(e).Attribute(attribute.name);
        alike = alike && value != nullptr && *value == attribute.value;
      }
      if (!alike) continue;
      const std::string written = attribute.name + "=\"" + attribute.value + "\"";
      bool everywhere = true;
      for (std::string_view tag : tags) everywhere = everywhere && ContainsFolded(tag, written);
      if (!everywhere) continue;
      if (data) {
        candidates.push_back(written);
        continue;
      }
      // The class's words without the blanks a page may pad it with.
      const std::string words = Trim(attribute.value);
      candidates.push_back(attribute.name + "=\"" + words + "\"");
      if (words != attribute.value) candidates.push_back(attribute.name + "=\"" + words);
      // A class holding "__" cannot be written whole: what follows its
      // last "__" may still be a mark of its own.
      const std::size_t marker = words.rfind(kCaptureMarker);
      if (marker != std::string::npos) {
        std::string tail = words.substr(marker + 2);
        while (!tail.empty() && tail.front() == '_') tail.erase(0, 1);
        if (tail.size() >= 3) candidates.push_back(tail + "\"");
      }
      // The class with what follows it in every record, up to the end of
      // the start tag or the name of the tag behind it: for a class that
      // other blocks wear too.
      std::vector<std::string_view> follows;
      for (std::size_t i = 0; i < elements.size(); ++i) {
        const std::size_t at = FindFolded(text_, El(elements[i]).start, written);
        if (at == std::string_view::npos) break;
        follows.push_back(text_.substr(at, written.size() + 40));
      }
      if (follows.size() != elements.size()) continue;
      const std::string common = HeadLiteral(CommonPrefixFolded(follows));
      const std::size_t close = common.find('>', written.size());
      if (close != std::string::npos) {
        followed.push_back(common.substr(0, close + 1));
        const std::size_t blank = common.find(' ', close);
        if (blank != std::string::npos && common[close + 1] == '<')
          followed.push_back(common.substr(0, blank + 1));
      }
    }
    std::vector<std::string> tagCuts;
    for (std::size_t cut : AttributeCuts(common, whole)) tagCuts.push_back(common.substr(0, cut));
    // Classes that differ in a number ("r1", "r2"): the shared start of the
    // tag up to where the class values part.
    const std::size_t classAt =
        FindTextIgnoreCase(common, "class=\"", false) >= 0
            ? static_cast<std::size_t>(FindTextIgnoreCase(common, "class=\"", false))
            : std::string::npos;
    if (!whole && classAt != std::string::npos && common.size() > classAt + 7 &&
        common.find('"', classAt + 7) == std::string::npos)
      tagCuts.push_back(common);
    // Data marks first, then the class alone, then the start tag's cuts,
    // and last a mark with the start of the record's first child behind it,
    // which is more a matter of one page than the record's own tag is.
    std::vector<std::string> ordered;
    for (const std::string& c : candidates)
      if (c.rfind("data-", 0) == 0) ordered.push_back(c);
    for (const std::string& c : candidates)
      if (c.rfind("data-", 0) != 0) ordered.push_back(c);
    for (const std::string& c : tagCuts) ordered.push_back(c);
    for (const std::string& c : followed) ordered.push_back(c);
    candidates.insert(candidates.end(), followed.begin(), followed.end());

    std::vector<std::string> leads;
    for (const std::string& candidate : ordered) {
      const std::string lead = HeadLiteral(candidate);
      if (lead.size() < 3) continue;
      const bool fromClass =
          std::find(candidates.begin(), candidates.end(), candidate) != candidates.end();
      if (marked && !fromClass && lead.find("class") == std::string::npos &&
          lead.find("data-") == std::string::npos)
        continue;
      if (std::find(leads.begin(), leads.end(), lead) != leads.end()) continue;
      // An inline style is how one page draws a block, not what the
      // engine marks its results with.
      if (ContainsFolded(lead, "style=")) continue;
      // Every occurrence lies in the start tag of a record, or hardly any
      // elsewhere (a block of the kind without a title link, say: the trial
      // on the page weighs what such blocks give).
      std::size_t inRecords = 0, inKind = 0, elsewhere = 0;
      std::size_t next = 0, nextKind = 0;
      for (std::size_t at = FindFolded(text_, 0, lead); at != std::string_view::npos;
           at = FindFolded(text_, at + 1, lead)) {
        while (next < elements.size() && El(elements[next]).tagEnd <= at) ++next;
        while (nextKind < kindElements.size() && El(kindElements[nextKind]).tagEnd <= at)
          ++nextKind;
        if (next < elements.size() && El(elements[next]).start <= at)
          ++inRecords;
        else if (nextKind < kindElements.size() && El(kindElements[nextKind]).start <= at)
          // A block of the group whose title lies elsewhere is a result
          // all the same: reading it is no fault.
          inKind += groupBlocks_.count(kindElements[nextKind]) != 0 ? 0 : 1;
        else
          ++elsewhere;
      }
      // Blocks of the kind that hold no record count against a lead as
      // much as any other place: a class that ads or boxes wear as well
      // reads them as hits on the engine's other pages.
      elsewhere += inKind;
      if (elsewhere * 5 > elements.size() || inRecords != elements.size()) continue;
      leads.push_back(lead);
      if (leads.size() == 3) break;
    }
    return leads;
  }

  // From the lead to the title link's address: the literal in front of the
  // address, reached through the start tags of the link's enclosing blocks
  // where it is too far or not the first of its kind.
  bool PathToUrl(const std::string& lead, PatternWriter& out) const {
    std::vector<std::size_t> cur;
    for (const Record& r : records_) {
      const std::size_t at = FindFolded(text_, El(r.leadElement).start, lead);
      if (at == std::string_view::npos || at >= El(r.leadElement).tagEnd) return false;
      cur.push_back(at + lead.size());
    }
    out.Literal(lead);
    // The literal in front of the address.
    std::vector<std::string_view> befores;
    for (const Record& r : records_) {
      const std::size_t from = El(r.link).start;
      befores.push_back(text_.substr(from, r.urlStart - from));
    }
    std::string urlLiteral = TailLiteral(CommonSuffixFolded(befores));
    if (urlLiteral.find("href") == std::string::npos) {
      // Widen to the text in front of the link.
      befores.clear();
      for (const Record& r : records_) {
        const std::size_t from = r.urlStart >= 200 ? r.urlStart - 200 : 0;
        befores.push_back(text_.substr(from, r.urlStart - from));
      }
      urlLiteral = TailLiteral(CommonSuffixFolded(befores));
      const std::size_t tag = urlLiteral.rfind('<');
      if (tag != std::string::npos) urlLiteral = urlLiteral.substr(tag);
    }
    if (urlLiteral.size() < 2) return false;
    // Its tails that begin at an attribute or a tag, shortest first: the
    // shortest that finds the title link is the likeliest to hold on the
    // engine's other pages.
    std::vector<std::string> urlLiterals;
    for (std::size_t cut = urlLiteral.size(); cut-- > 0;) {
      if (cut == 0 || urlLiteral[cut] == '<' || urlLiteral[cut - 1] == ' ') {
        const std::string tail = urlLiteral.substr(cut);
        if (tail.find("href") != std::string::npos || cut == 0) urlLiterals.push_back(tail);
      }
    }

    // Waypoints: the start tags of the blocks around the link, outermost first.
    struct Waypoint {
      std::string literal;
      std::vector<std::size_t> at;
    };
    std::vector<Waypoint> waypoints;
    {
      std::vector<std::vector<int>> chains;
      for (const Record& r : records_) {
        std::vector<int> chain;
        for (int at = r.link; at != r.leadElement && at > 0; at = El(at).parent)
          chain.push_back(at);
        std::reverse(chain.begin(), chain.end());
        chains.push_back(std::move(chain));
      }
      std::size_t levels = chains.front().size();
      for (const auto& chain : chains) levels = std::min(levels, chain.size());
      for (std::size_t level = 0; level < levels; ++level) {
        std::vector<int> atLevel;
        for (const auto& chain : chains) atLevel.push_back(chain[level]);
        const std::vector<std::string_view> tags = StartTags(page_, atLevel);
        const std::string common = CommonPrefixFolded(tags);
        for (std::size_t cut : AttributeCuts(common, true)) {
          Waypoint w;
          w.literal = HeadLiteral(common.substr(0, cut));
          if (w.literal.size() < 3) continue;
          for (int e : atLevel) w.at.push_back(El(e).start);
          waypoints.push_back(std::move(w));
        }
      }
    }

    for (int guard = 0; guard < 8; ++guard) {
      for (const std::string& literal : urlLiterals) {
        std::vector<std::size_t> urlAt;
        for (const Record& r : records_) urlAt.push_back(r.urlStart - literal.size());
        if (!HopHolds(text_, cur, literal, urlAt)) continue;
        if (guard > 0 || cur != urlAt) out.Skip();
        out.Literal(literal);
        out.Capture(kCaptureUrl);
        return true;
      }
      // The furthest waypoint reachable from here.
      const Waypoint* best = nullptr;
      for (const Waypoint& w : waypoints) {
        bool ahead = true;
        for (std::size_t i = 0; i < cur.size(); ++i) ahead = ahead && w.at[i] >= cur[i];
        if (!ahead || !HopHolds(text_, cur, w.literal, w.at)) continue;
        if (best == nullptr ||
            w.at.front() + w.literal.size() > best->at.front() + best->literal.size())
          best = &w;
      }
      if (best == nullptr) return false;
      out.Skip();
      out.Literal(best->literal);
      for (std::size_t i = 0; i < cur.size(); ++i) cur[i] = best->at[i] + best->literal.size();
    }
    return false;
  }

  // From the address to the end of the title, with its own skip names.
  bool TitlePart() {
    std::vector<std::size_t> afterQuote, titleStart, titleEnd;
    std::vector<std::string_view> mids;
    for (const Record& r : records_) {
      const MarkupElement& t = El(r.title);
      if (t.innerEnd - r.titleFrom >= kMaxHop || r.titleFrom <= r.urlEnd) return false;
      afterQuote.push_back(r.urlEnd + 1);
      titleStart.push_back(r.titleFrom);
      titleEnd.push_back(t.innerEnd);
      mids.push_back(text_.substr(r.urlEnd, r.titleFrom - r.urlEnd));
    }
    // The quote ends the address; a skip runs to the title's own start tag
    // (or the link's ">"), which is all of the markup between them that
    // another page of the engine is likely to share.
    std::vector<std::string_view> tails;
    for (std::size_t i = 0; i < mids.size(); ++i) tails.push_back(mids[i].substr(1));
    const std::string common = OneLine(TailLiteral(CommonSuffixFolded(tails)));
    if (common.empty() || common.back() != '>') return false;
    // The shortest tail that begins at a tag (or the ">" alone) and is first
    // found where the title begins.
    std::vector<std::size_t> cuts;
    if (common.find('<') == std::string::npos) cuts.push_back(common.size() - 1);
    for (std::size_t cut = common.rfind('<'); cut != std::string::npos;
         cut = cut == 0 ? std::string::npos : common.rfind('<', cut - 1))
      cuts.push_back(cut);
    // The title element's own mark, the end of its class, goes first:
    // it finds the title whether the engine puts it in the link itself or
    // in a heading inside it, which a bare ">" does not.
    bool marked = false;
    {
      const MarkupElement& t = El(records_.front().title);
      const std::string* cls = t.Attribute("class");
      const std::size_t n = common.size();
      if (cls != nullptr && common.find('<') == std::string::npos && n >= 6 &&
          (common[n - 2] == '"' || common[n - 2] == '\'') &&
          records_.front().titleFrom == t.tagEnd) {
        const std::string word = common.substr(0, n - 2);
        marked = cls->size() >= word.size() &&
                 cls->compare(cls->size() - word.size(), word.size(), word) == 0 &&
                 std::any_of(word.begin(), word.end(), [](char c) { return IsAsciiLetter(c); });
        if (marked) cuts.insert(cuts.begin(), 0);
      }
    }
    std::string literal;
    std::string part;
    // A class of a CSS module ("Text-module__serpLink___Ks7KS") changes its
    // hash with each build of the engine's pages, its local name stays: the
    // rarest such name of the title's start tag, then a skip to its end.
    const std::string moduleName = TitleModuleName(afterQuote);
    if (!moduleName.empty()) {
      part = std::string(1, records_.front().quote) + "__X__" + moduleName + "__W__>";
      marked = true;
    }
    for (std::size_t cut : cuts) {
      if (!part.empty()) break;
      const std::string tail = common.substr(cut);
      std::vector<std::size_t> at;
      for (std::size_t ts : titleStart) at.push_back(ts - tail.size());
      if (HopHolds(text_, afterQuote, tail, at)) {
        literal = tail;
        break;
      }
      if (cut == 0) marked = false;
    }
    if (part.empty()) part = std::string(1, records_.front().quote) + "__X__" + literal;
    if (literal.empty() && moduleName.empty()) {
      // The title element's start tag cannot be written whole (a class
      // holding "__"): its tag name, then a skip to the end of the tag.
      bool same = true;
      std::vector<std::size_t> tagAt;
      std::vector<std::size_t> tagClose;
      for (const Record& r : records_) {
        const MarkupElement& t = El(r.title);
        same = same && t.tag == El(records_.front().title).tag && r.titleFrom == t.tagEnd;
        tagAt.push_back(t.start);
        tagClose.push_back(t.tagEnd - 1);
      }
      const std::string head = "<" + El(records_.front().title).tag + " ";
      if (!same || !HopHolds(text_, afterQuote, head, tagAt)) return false;
      std::vector<std::size_t> afterHead;
      for (std::size_t at : tagAt) afterHead.push_back(at + head.size());
      if (!HopHolds(text_, afterHead, ">", tagClose)) return false;
      part = std::string(1, records_.front().quote) + "__X__" + head + "__W__>";
    }
    // The end of the title: the title element's end tag, or the text that
    // follows it in every record.
    const std::string endTag = "</" + El(records_.front().title).tag + ">";
    // A title keyed on its mark that is text alone in every record ends
    // at the first end tag, whichever element the engine puts it in.
    bool plain = marked;
    for (const Record& r : records_)
      plain = plain && El(r.title).children.empty() && r.titleFrom == El(r.title).tagEnd;
    std::string suffix;
    if (plain && HopHolds(text_, titleStart, "</", titleEnd)) {
      suffix = "</";
    } else if (HopHolds(text_, titleStart, endTag, titleEnd)) {
      suffix = endTag;
    } else {
      std::vector<std::string_view> follows;
      for (std::size_t te : titleEnd) follows.push_back(text_.substr(te, 80));
      const std::string common = HeadLiteral(CommonPrefixFolded(follows));
      for (std::size_t cut = common.find('>'); cut != std::string::npos;
           cut = common.find('>', cut + 1)) {
        if (HopHolds(text_, titleStart, common.substr(0, cut + 1), titleEnd)) {
          suffix = common.substr(0, cut + 1);
          break;
        }
      }
      if (suffix.empty()) return false;
    }
    titlePart_ = part + "__TITLE__" + suffix;
    titleSuffixEnd_.clear();
    for (std::size_t te : titleEnd) titleSuffixEnd_.push_back(te + suffix.size());
    return true;
  }

  // The local name of a CSS-module class of every record's title element
  // that is first found, from behind the address, in that element's start
  // tag, and then only its end; the one the page holds fewest of, a name
  // without digits before one with.
  std::string TitleModuleName(const std::vector<std::size_t>& afterQuote) const {
    const MarkupElement& first = El(records_.front().title);
    const std::string* cls = first.Attribute("class");
    if (cls == nullptr) return {};
    std::vector<std::string> names;
    std::string_view rest = *cls;
    while (!rest.empty()) {
      const std::size_t blank = rest.find_first_of(" \t\n\r\f");
      const std::string_view word = rest.substr(0, blank);
      rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
      const std::size_t local = word.find(kCaptureMarker);
      if (local == std::string_view::npos || local == 0) continue;
      const std::size_t hash = word.find("___", local + 2);
      if (hash == std::string_view::npos || word.size() - hash - 3 < 4) continue;
      const std::string name(word.substr(local + 2, hash - local - 2));
      if (name.size() >= 5 && name.front() != '_' && name.back() != '_' &&
          name.find(kCaptureMarker) == std::string::npos)
        names.push_back(name);
    }
    std::string best;
    std::size_t fewest = std::string::npos;
    for (const std::string& name : names) {
      bool holds = true;
      for (std::size_t i = 0; i < records_.size() && holds; ++i) {
        const MarkupElement& t = El(records_[i].title);
        const std::size_t at = FindFolded(text_, afterQuote[i], name);
        holds = records_[i].titleFrom == t.tagEnd && at != std::string_view::npos && at > t.start &&
                at < t.tagEnd && at - afterQuote[i] <= kMaxHop &&
                text_.find('>', at) == t.tagEnd - 1;
      }
      if (!holds) continue;
      std::size_t count = 0;
      for (std::size_t at = FindFolded(text_, 0, name); at != std::string_view::npos;
           at = FindFolded(text_, at + 1, name))
        ++count;
      // A name with a digit is a size or a variant ("heading-5",
      // "clamp2"), which the engine's next build changes first.
      if (std::any_of(name.begin(), name.end(), [](char c) { return IsAsciiDigit(c); }))
        count += text_.size();
      if (count < fewest || (count == fewest && name.size() > best.size())) {
        fewest = count;
        best = name;
      }
    }
    return best;
  }

  // The snippet: the block with the most text behind the title, where
  // every record has one of the same kind at the same place.
  bool PreviewPart() {
    std::map<std::vector<std::pair<std::string, std::string>>, int> votes;
    std::vector<std::vector<std::pair<std::string, std::string>>> paths(records_.size());
    std::vector<int> chosen(records_.size(), -1);
    for (std::size_t i = 0; i < records_.size(); ++i) {
      const Record& r = records_[i];
      const std::size_t after = std::max(El(r.link).end, El(r.title).end);
      std::size_t best = 0;
      for (std::size_t e = static_cast<std::size_t>(r.element) + 1;
           e < page_.subtreeEnd[static_cast<std::size_t>(r.element)]; ++e) {
        const MarkupElement& el = page_.tree.elements[e];
        // A snippet may be a link of its own (to the same address as the
        // title), but never a block holding outward links.
        if (el.start < after || el.tag == "script") continue;
        if (!page_.goodLinks[e].empty()) continue;
        const std::size_t length = page_.textLength[e];
        if (length < 25 || length <= best) continue;
        best = length;
        chosen[i] = static_cast<int>(e);
      }
      if (chosen[i] < 0) return false;
      paths[i] = PathOf(page_, r.element, chosen[i]);
      ++votes[paths[i]];
    }
    for (std::size_t i = 0; i < records_.size(); ++i)
      if (paths[i] != paths.front()) return false;
    // The block's start tag may be one no literal can key on (a class
    // holding "__", attributes in another order in every record): the
    // block inside it that holds all its text then serves, the way Ecosia
    // wraps its snippet paragraph in two unmarked containers.
    for (int depth = 0; depth < 8; ++depth) {
      if (PreviewFrom(chosen)) return true;
      for (int& block : chosen) {
        const int inner = OnlyTextBlockInside(block);
        if (inner < 0) return false;
        block = inner;
      }
      for (int block : chosen)
        if (El(block).tag != El(chosen.front()).tag) return false;
    }
    return false;
  }

  // The child of `block` that holds (nearly) all of its text, or -1.
  int OnlyTextBlockInside(int block) const {
    const std::size_t length = page_.textLength[static_cast<std::size_t>(block)];
    for (std::size_t e = static_cast<std::size_t>(block) + 1;
         e < page_.subtreeEnd[static_cast<std::size_t>(block)]; ++e) {
      if (page_.tree.elements[e].parent != block) continue;
      if (page_.textLength[e] * 10 >= length * 9 && page_.textLength[e] >= 25)
        return static_cast<int>(e);
    }
    return -1;
  }

  bool PreviewFrom(const std::vector<int>& chosen) {
    std::vector<std::size_t> from = titleSuffixEnd_, at, contentStart;
    for (std::size_t i = 0; i < records_.size(); ++i) {
      const MarkupElement& p = El(chosen[i]);
      if (p.start < from[i] || p.innerEnd - p.tagEnd >= kMaxCaptureValueLength) return false;
      at.push_back(p.start);
      contentStart.push_back(p.tagEnd);
    }
    const std::vector<std::string_view> tags = StartTags(page_, chosen);
    const std::string common = CommonPrefixFolded(tags);
    bool whole = true;
    for (std::string_view tag : tags) whole = whole && tag.size() == common.size();
    std::string part;
    for (std::size_t cut : AttributeCuts(common, whole)) {
      std::string literal = HeadLiteral(common.substr(0, cut));
      if (literal.size() < 3 || !HopHolds(text_, from, literal, at)) continue;
      if (literal.size() == tags.front().size()) {
        part = "__Y__" + literal + "__PREVIEW__";
      } else {
        part = "__Y__" + literal + "__Z__>__PREVIEW__";
      }
      break;
    }
    if (part.empty()) return false;
    previewPart_ = part + "</" + El(chosen.front()).tag + ">";
    return true;
  }

  // The title and snippet parts use skip names of their own (X, Y, Z), so
  // they never clash with the path's (A, B, ...).
  static std::string Renamed(const std::string& head, const std::string& tail) {
    return head + tail;
  }

  const Page& page_;
  std::string_view text_;
  std::vector<Record> records_;
  std::set<int> groupBlocks_;  // every block of the group, records or not
  std::string titlePart_;
  std::string previewPart_;
  std::vector<std::size_t> titleSuffixEnd_;
};

// The records of a group with their title links chosen alike: the first
// outward link with text of the path most records share.
std::vector<Record> ChooseTitles(const Page& page, const Group& group) {
  std::map<std::vector<std::pair<std::string, std::string>>, int> votes;
  std::vector<std::vector<std::pair<std::string, std::string>>> firsts;
  for (int element : group.records) {
    const auto& links = page.goodLinks[static_cast<std::size_t>(element)];
    int pick = -1;
    for (int link : links) {
      const std::string text = VisibleOf(page, page.tree.elements[static_cast<std::size_t>(link)]);
      if (text.size() >= 2 && !LooksLikeAddress(text)) {
        pick = link;
        break;
      }
    }
    if (pick < 0) pick = links.front();
    ++votes[PathOf(page, element, pick)];
  }
  auto best = std::max_element(votes.begin(), votes.end(),
                               [](const auto& a, const auto& b) { return a.second < b.second; });
  std::vector<Record> records;
  for (int element : group.records) {
    for (int link : page.goodLinks[static_cast<std::size_t>(element)]) {
      if (PathOf(page, element, link) != best->first) continue;
      Record record;
      record.element = element;
      record.leadElement = element;
      record.link = link;
      record.title = link;
      if (!FindHref(page, page.tree.elements[static_cast<std::size_t>(link)], record)) break;
      records.push_back(record);
      break;
    }
  }
  // A heading or a "title" block inside every link holds the title itself
  // (the rest of the link is the shown address).
  std::vector<int> inner;
  for (const Record& r : records) {
    int found = -1;
    for (std::size_t e = static_cast<std::size_t>(r.link) + 1;
         e < page.subtreeEnd[static_cast<std::size_t>(r.link)]; ++e) {
      const MarkupElement& el = page.tree.elements[e];
      const std::string* cls = el.Attribute("class");
      const bool heading =
          el.tag.size() == 2 && el.tag[0] == 'h' && el.tag[1] >= '1' && el.tag[1] <= '6';
      if ((heading || (cls != nullptr && ContainsFolded(*cls, "title"))) &&
          page.textLength[e] >= 2) {
        found = static_cast<int>(e);
        break;
      }
    }
    inner.push_back(found);
  }
  bool all = !records.empty();
  for (int e : inner) all = all && e >= 0;
  if (all)
    for (std::size_t i = 0; i < records.size(); ++i) records[i].title = inner[i];
  // A link that shows its address in a block of its own in front of the
  // title: the title is what follows that block.
  bool shown = !all && !records.empty();
  std::vector<std::size_t> behind;
  for (const Record& r : records) {
    const MarkupElement& link = page.tree.elements[static_cast<std::size_t>(r.link)];
    if (link.children.empty()) {
      shown = false;
      break;
    }
    const MarkupElement& first =
        page.tree.elements[static_cast<std::size_t>(link.children.front())];
    const std::string text = VisibleOf(page, first);
    if (first.start != link.tagEnd || !LooksLikeAddress(text) ||
        VisibleText(page.text, first.end, link.innerEnd).size() < 2) {
      shown = false;
      break;
    }
    behind.push_back(first.end);
  }
  for (std::size_t i = 0; i < records.size(); ++i)
    records[i].titleFrom =
        shown ? behind[i] : page.tree.elements[static_cast<std::size_t>(records[i].title)].tagEnd;
  // A record that shows its address as a link of its own in front of the
  // title link, to the same address: the address is read from that first
  // link, so no literal has to tell the two links apart.
  std::vector<Record> early = records;
  bool allEarly = !records.empty();
  for (Record& r : early) {
    const std::string& url = page.links[static_cast<std::size_t>(r.link)].url;
    int first = -1;
    for (int link : page.goodLinks[static_cast<std::size_t>(r.element)]) {
      if (link >= r.link) break;
      if (page.links[static_cast<std::size_t>(link)].url == url) {
        first = link;
        break;
      }
    }
    if (first < 0 || !FindHref(page, page.tree.elements[static_cast<std::size_t>(first)], r)) {
      allEarly = false;
      break;
    }
    r.link = first;
  }
  if (allEarly) return early;
  return records;
}

// The addresses the group's blocks link to: a pattern that reads one of
// them reads a result, if not one whose title it could be sure of.
std::set<std::string> GroupAddresses(const Page& page, const Group& group) {
  std::set<std::string> out;
  for (int element : group.records)
    for (int link : page.goodLinks[static_cast<std::size_t>(element)])
      out.insert(page.links[static_cast<std::size_t>(link)].url);
  return out;
}

// The records keyed on the first block with a class on the way from each
// record to its title link, when the records themselves have neither a
// class nor a data-* mark and those blocks are alike (same tag and class,
// at the same depth); empty otherwise.
std::vector<Record> MarkedInside(const Page& page, std::vector<Record> records) {
  const auto& elements = page.tree.elements;
  auto marked = [&](int index) {
    const MarkupElement& e = elements[static_cast<std::size_t>(index)];
    return e.Attribute("class") != nullptr || KindOf(e).find('[') != std::string::npos;
  };
  std::string kind;
  int depth = -1;
  for (Record& r : records) {
    if (marked(r.element)) return {};
    std::vector<int> chain;
    for (int at = page.tree.elements[static_cast<std::size_t>(r.link)].parent;
         at != r.element && at > 0; at = elements[static_cast<std::size_t>(at)].parent)
      chain.push_back(at);
    int found = -1;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
      if (elements[static_cast<std::size_t>(*it)].Attribute("class") != nullptr) {
        found = *it;
        break;
      }
    if (found < 0) return {};
    const MarkupElement& e = elements[static_cast<std::size_t>(found)];
    if (depth < 0) {
      kind = KindOf(e);
      depth = e.depth - elements[static_cast<std::size_t>(r.element)].depth;
    } else if (KindOf(e) != kind ||
               e.depth - elements[static_cast<std::size_t>(r.element)].depth != depth) {
      return {};
    }
    r.leadElement = found;
  }
  return records;
}

Candidate Judge(const Page& page, const std::vector<LearnedRecord>& expected,
                const std::set<std::string>& groupAddresses, const std::string& format) {
  Candidate candidate;
  candidate.format = format;
  std::map<std::string, std::string> titles;
  for (const LearnedRecord& r : expected) titles[r.url] = r.title;
  for (const ResultEntry& hit : ReadWithFormat(page.text, page.base, format)) {
    auto it = titles.find(std::string(hit.url()));
    if (it == titles.end()) {
      if (groupAddresses.count(std::string(hit.url())) != 0)
        ++candidate.others;
      else
        ++candidate.extra;
      continue;
    }
    ++candidate.matched;
    if (VisibleText(hit.title(), 0, hit.title().size()) == it->second) ++candidate.titles;
    titles.erase(it);
  }
  return candidate;
}

std::vector<LearnedRecord> RecordTexts(const Page& page, const std::vector<Record>& records,
                                       const FormatLearner*) {
  std::vector<LearnedRecord> out;
  for (const Record& r : records) {
    LearnedRecord learned;
    learned.url = AddressOf(page.text.substr(r.urlStart, r.urlEnd - r.urlStart), page.base);
    learned.title = VisibleText(page.text, r.titleFrom,
                                page.tree.elements[static_cast<std::size_t>(r.title)].innerEnd);
    out.push_back(std::move(learned));
  }
  return out;
}

// --- the next page ------------------------------------------------------------

bool IsNextLink(const Page& page, const MarkupElement& a) {
  for (const char* name : {"rel", "class", "id", "aria-label"}) {
    const std::string* value = a.Attribute(name);
    if (value != nullptr && ContainsFolded(*value, "next")) return true;
  }
  const std::string text = Lower(VisibleOf(page, a));
  return OneOf(kNextWords, text);
}

// The value a page variable pattern captures on the page, or "".
std::string TryVariable(std::string_view text, const std::string& pattern) {
  SearchEngine engine;
  (void)engine.variables.Append(std::make_unique<PageVariable>(PageVariable{pattern}));
  CapturedVariables values;
  ResetVariables(engine, values);
  if (!CaptureVariables(text, engine, values) || values.empty() || !values.front()) return {};
  return *values.front();
}

std::vector<std::pair<std::string, std::string>> QueryParameters(std::string_view url);

// A parameter value as the search sent it: "+" and %XX decoded, folded.
std::string ParameterText(std::string_view value) {
  std::string plus(value);
  std::replace(plus.begin(), plus.end(), '+', ' ');
  return Lower(Trim(PercentDecoded(plus)));
}

// Whether an address of the engine's own site is the page's own search with
// one page or offset number changed or added: the same path, a parameter
// that is the query (the same value as on the page's address, or the words
// searched for), and a number the page's address lacks or holds otherwise.
bool IsTheSearchWithAnotherPage(const Page& page, const std::string& url) {
  std::string host, path, baseHost, basePath;
  if (!IsHttpUrl(url, &host, &path) || !IsHttpUrl(page.base, &baseHost, &basePath)) return false;
  if (Lower(host) != Lower(baseHost) || path != basePath) return false;
  std::string address = url;
  for (std::size_t at = 0; (at = address.find("&amp;", at)) != std::string::npos;)
    address.replace(at, 5, "&");
  const auto baseParameters = QueryParameters(page.base);
  auto baseValue = [&](const std::string& name) -> const std::string* {
    for (const auto& [n, v] : baseParameters)
      if (n == name) return &v;
    return nullptr;
  };
  bool query = false, number = false;
  for (const auto& [name, value] : QueryParameters(address)) {
    const std::string* was = baseValue(name);
    const bool digits = !value.empty() && value.size() <= 6 &&
                        std::all_of(value.begin(), value.end(), IsAsciiDigit);
    if (digits && (was == nullptr || *was != value)) {
      number = true;
      continue;
    }
    const std::string text = ParameterText(value);
    if (text.empty()) continue;
    if (was != nullptr && ParameterText(*was) == text) {
      query = true;
      continue;
    }
    if (!page.queryWords.empty() &&
        std::all_of(page.queryWords.begin(), page.queryWords.end(),
                    [&](const std::string& word) { return text.find(word) != std::string::npos; }))
      query = true;
  }
  return query && number;
}

// A next link without a mark of its own (`<li><a href=...>Next</a>` among
// the numbered page links): a person knows it by its word and by where it
// leads. Its place among the page numbers moves from page to page, so the
// pattern is keyed on the link's own start tag and what it shows, as far
// as its end tag.
void LearnUnmarkedNextLink(const Page& page, LearnedDefinition& learned) {
  const auto& elements = page.tree.elements;
  for (std::size_t i = 1; i < elements.size(); ++i) {
    const MarkupElement& a = elements[i];
    if (a.tag != "a" || page.links[i].kind != LinkKind::kInner) continue;
    if (!OneOf(kNextWords, Lower(VisibleOf(page, a)))) continue;
    if (!IsTheSearchWithAnotherPage(page, page.links[i].url)) continue;
    Record r;
    if (!FindHref(page, a, r)) continue;
    const std::string href(page.text.substr(r.urlStart, r.urlEnd - r.urlStart));
    if (href.find('<') != std::string::npos || href.find('>') != std::string::npos) continue;
    const std::size_t end = page.text.find('>', a.innerEnd);
    if (end == std::string_view::npos) continue;
    const std::string before =
        TailLiteral(std::string(page.text.substr(a.start, r.urlStart - a.start)));
    const std::string shown(page.text.substr(r.urlEnd, end + 1 - r.urlEnd));
    const std::string after = HeadLiteral(shown);
    // The whole of it or nothing: a cut one would not hold the word.
    if (before.empty() || after != shown) continue;
    const std::string pattern = before + "__NEXT__" + after;
    if (TryVariable(page.text, pattern) != href) continue;
    learned.variables = {pattern};
    learned.more = "__NEXT__";
    return;
  }
}

void LearnNextPage(const Page& page, LearnedDefinition& learned) {
  const auto& elements = page.tree.elements;
  // A link: its own start tag, up to the address, keyed on its mark.
  for (std::size_t i = 1; i < elements.size(); ++i) {
    const MarkupElement& a = elements[i];
    if (a.tag != "a" || page.links[i].kind != LinkKind::kInner || !IsNextLink(page, a)) continue;
    Record r;
    if (!FindHref(page, a, r)) continue;
    const std::string href(page.text.substr(r.urlStart, r.urlEnd - r.urlStart));
    if (href.find('<') != std::string::npos || href.find('>') != std::string::npos) continue;
    const std::string before =
        TailLiteral(std::string(page.text.substr(a.start, r.urlStart - a.start)));
    const std::string after =
        HeadLiteral(std::string(page.text.substr(r.urlEnd, a.tagEnd - r.urlEnd)));
    std::vector<std::string> patterns;
    if (!before.empty()) patterns.push_back(before + "__NEXT__" + r.quote);
    // Behind the address, only as far as the mark and never over a text
    // the page shows in its own language.
    std::string mark;
    for (const char* name : {"rel", "class", "id"}) {
      const std::string* value = a.Attribute(name);
      if (value == nullptr || !ContainsFolded(*value, "next")) continue;
      const std::string written = std::string(name) + "=" + r.quote + *value + r.quote;
      const int at = FindTextIgnoreCase(after, written, false);
      if (at >= 0) mark = after.substr(0, static_cast<std::size_t>(at) + written.size());
      break;
    }
    if (!mark.empty() && !ContainsFolded(mark, "title=") && !ContainsFolded(mark, "aria-label="))
      patterns.push_back(std::string("href=") + r.quote + "__NEXT__" + mark);
    for (const std::string& pattern : patterns) {
      if (pattern.find("href") == std::string::npos) continue;
      if (TryVariable(page.text, pattern) != href) continue;
      learned.variables = {pattern};
      learned.more = "__NEXT__";
      return;
    }
  }
  // A form whose submit button says "next": its hidden fields.
  for (std::size_t i = 1; i < elements.size(); ++i) {
    const MarkupElement& form = elements[i];
    if (form.tag != "form") continue;
    bool next = false;
    std::vector<std::size_t> hidden;
    for (std::size_t e = i + 1; e < page.subtreeEnd[i]; ++e) {
      const MarkupElement& input = elements[e];
      const std::string* type = input.Attribute("type");
      const std::string* value = input.Attribute("value");
      const std::string* cls = input.Attribute("class");
      if (input.tag == "input" && type != nullptr && Lower(*type) == "hidden") {
        hidden.push_back(e);
      } else if ((input.tag == "input" || input.tag == "button") &&
                 ((value != nullptr && OneOf(kNextWords, Lower(Trim(*value)))) ||
                  (cls != nullptr && ContainsFolded(*cls, "next")) ||
                  (input.tag == "button" && OneOf(kNextWords, Lower(VisibleOf(page, input)))))) {
        next = true;
      }
    }
    if (!next || hidden.empty()) continue;
    const std::string* action = form.Attribute("action");
    const std::string* method = form.Attribute("method");
    std::string address = ResolveUrl(action != nullptr ? *action : std::string(), page.base);
    if (!IsHttpUrl(address)) continue;
    const bool post = method != nullptr && Lower(*method) == "post";
    if (post) {
      const bool secure = Lower(address.substr(0, 6)) == "https:";
      address = (secure ? "posts" : "post") + address.substr(address.find(':'));
    }
    std::vector<std::string> variables;
    std::string parameters;
    std::set<std::string> names;
    bool ok = true;
    for (std::size_t e : hidden) {
      const MarkupElement& input = elements[e];
      const std::string* name = input.Attribute("name");
      const std::string* value = input.Attribute("value");
      if (name == nullptr || value == nullptr) continue;
      std::string variable;
      for (char c : *name)
        if (IsAsciiAlnum(c)) variable += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      if (variable.empty() || names.count(variable) != 0)
        variable = "V" + std::to_string(names.size() + 1);
      names.insert(variable);
      const std::string_view tag = page.text.substr(input.start, input.tagEnd - input.start);
      const int valueAt = FindTextIgnoreCase(tag, "value=", false);
      if (valueAt < 0 || static_cast<std::size_t>(valueAt) + 6 >= tag.size()) {
        ok = false;
        break;
      }
      const char quote = tag[static_cast<std::size_t>(valueAt) + 6];
      if (quote != '"' && quote != '\'') {
        ok = false;
        break;
      }
      const std::string pattern =
          TailLiteral(std::string(tag.substr(0, static_cast<std::size_t>(valueAt) + 7))) + "__" +
          variable + "__" + quote;
      if (TryVariable(page.text, pattern) != *value) {
        ok = false;
        break;
      }
      variables.push_back(pattern);
      if (!parameters.empty()) parameters += '&';
      parameters += *name + "=__" + variable + "__";
    }
    if (!ok || variables.empty()) continue;
    learned.variables = variables;
    learned.more = address + (address.find('?') == std::string::npos ? "?" : "&") + parameters;
    learned.escapeVariables = 1;
    return;
  }
  LearnUnmarkedNextLink(page, learned);
}

// The query parameters of an address, as written.
std::vector<std::pair<std::string, std::string>> QueryParameters(std::string_view url) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t at = url.find('?');
  if (at == std::string_view::npos) return out;
  std::string_view query = url.substr(at + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && eq > 0)
      out.emplace_back(std::string(pair.substr(0, eq)), std::string(pair.substr(eq + 1)));
    if (amp == std::string_view::npos) break;
    query = query.substr(amp + 1);
  }
  return out;
}

// What base64url makes of "http": a wrapped address that begins so.
constexpr std::string_view kBase64Http = "aHR0c";

// The ways an address may hold its destination, each as an UNWRAP value.
std::vector<std::string> UnwrapWays(std::string_view url, std::string_view baseSite) {
  std::vector<std::string> ways;
  auto leadsOut = [&](const std::string& destination) {
    std::string host;
    return IsHttpUrl(destination, &host) && SiteOf(host) != baseSite;
  };
  for (const auto& [name, value] : QueryParameters(url)) {
    if (leadsOut(PercentDecoded(value))) ways.push_back("param " + name);
    const std::size_t b64 = value.find(kBase64Http);
    if (b64 != std::string::npos && b64 <= 4)
      ways.push_back("base64url " + name + (b64 > 0 ? " " + value.substr(0, b64) : ""));
  }
  // A path segment "NAME=destination" up to the next "/".
  std::size_t from = 0;
  while (true) {
    const std::size_t slash = url.find('/', from);
    if (slash == std::string_view::npos) break;
    const std::size_t eq = url.find('=', slash);
    const std::size_t next = url.find('/', slash + 1);
    if (eq != std::string_view::npos && (next == std::string_view::npos || eq < next) &&
        eq > slash + 1) {
      const std::string name(url.substr(slash + 1, eq - slash - 1));
      const std::string value(url.substr(
          eq + 1, next == std::string_view::npos ? std::string_view::npos : next - eq - 1));
      if (name.find_first_of("?&;") == std::string::npos && leadsOut(PercentDecoded(value)))
        ways.push_back("path " + name);
    }
    from = slash + 1;
  }
  return ways;
}

// The one way that reads most of the records' wrapped links.
std::string UnwrapRule(const std::vector<LearnedRecord>& records, std::string_view baseSite) {
  std::map<std::string, std::size_t> votes;
  std::size_t wrapped = 0;
  for (const LearnedRecord& r : records) {
    std::string host;
    IsHttpUrl(r.url, &host);
    if (SiteOf(host) != baseSite) continue;
    ++wrapped;
    std::set<std::string> ways;
    for (const std::string& way : UnwrapWays(r.url, baseSite)) ways.insert(way);
    for (const std::string& way : ways) ++votes[way];
  }
  std::string best;
  std::size_t most = 0;
  for (const auto& [way, n] : votes)
    if (n > most) {
      most = n;
      best = way;
    }
  return most * 10 >= wrapped * 8 ? best : std::string();
}

}  // namespace

std::string LearningText(std::string_view pageBytes, std::string_view contentType) {
  std::string text = DecodePage(pageBytes, contentType);
  StripTagWhitespace(text);
  return text;
}

int CountResultRecords(std::string_view text, const LearnOptions& options) {
  // Records are what a pattern can be written for: a group whose blocks
  // share nothing to key on is no list of results.
  const LearnedDefinition learned = LearnDefinition(text, options);
  return learned.found ? static_cast<int>(learned.records.size()) : 0;
}

LearnedDefinition LearnDefinition(std::string_view text, const LearnOptions& options) {
  LearnedDefinition learned;
  const Page page = ReadPage(text, options);
  const std::vector<Group> groups = FindGroups(page);
  if (groups.empty()) {
    learned.why = "no group of at least " + std::to_string(kMinLearnedRecords) +
                  " blocks of one kind that each hold a link to another site and text";
    return learned;
  }
  Candidate best;
  std::vector<LearnedRecord> bestRecords;
  const Group* bestGroup = nullptr;
  double bestScore = -1;
  for (std::size_t g = 0; g < groups.size() && g < kGroupsTried; ++g) {
    const std::vector<Record> records = ChooseTitles(page, groups[g]);
    if (static_cast<int>(records.size()) < kMinLearnedRecords) continue;
    const std::vector<LearnedRecord> expected = RecordTexts(page, records, nullptr);
    std::vector<std::string> formats;
    // Records without a mark of their own are keyed on the first marked
    // block inside them first: the engine's other pages may mark the
    // records, or not, but keep what is inside.
    // (Only where every block of the group is a record: blocks inside that
    // part them by their classes are a finer kind than the records.)
    if (records.size() == groups[g].records.size())
      if (const std::vector<Record> inner = MarkedInside(page, records); !inner.empty())
        formats = FormatLearner(page, inner, groups[g].records).Patterns();
    for (const std::string& format : FormatLearner(page, records, groups[g].records).Patterns())
      formats.push_back(format);
    const std::set<std::string> groupAddresses = GroupAddresses(page, groups[g]);
    for (const std::string& format : formats) {
      Candidate c = Judge(page, expected, groupAddresses, format);
      if (c.matched < kMinLearnedRecords || c.matched * 10 < static_cast<int>(expected.size()) * 7)
        continue;
      // Found records count, wrong hits count double against; a shorter
      // pattern wins a tie (the snippet variant comes first and keeps it
      // when it reads as well).
      const double score = c.matched + 0.5 * c.titles - 2.0 * c.extra + 0.25 * c.others -
                           (g == 0 ? 0 : 0.01 * static_cast<double>(g));
      if (score > bestScore + 1e-9) {
        bestScore = score;
        best = c;
        bestRecords = expected;
        bestGroup = &groups[g];
      }
    }
    if (bestGroup != nullptr) break;  // the heaviest group that can be written
  }
  if (bestGroup == nullptr) {
    learned.why =
        "the records (" + groups.front().kind + ") share no literals a pattern can be written from";
    return learned;
  }
  learned.found = true;
  learned.format = best.format;
  learned.mark = bestGroup->kind;
  learned.records = bestRecords;
  std::size_t wrapped = 0;
  for (const LearnedRecord& r : bestRecords) {
    // A site search's articles are the site's own pages, not wrapped ones.
    if (ClassifyLink(r.url, page.base, page.baseSite).kind == LinkKind::kWrapped) {
      ++wrapped;
      if (learned.wrapperExample.empty()) learned.wrapperExample = r.url;
    }
  }
  learned.wrappedLinks = wrapped * 2 > bestRecords.size();
  if (learned.wrappedLinks) learned.unwrap = UnwrapRule(bestRecords, page.baseSite);
  LearnNextPage(page, learned);
  return learned;
}

namespace {

// The hits the patterns read from a page, as the search reads it: the
// first pattern that finds a hit there reads it. A place where a pattern
// finds no title gives no hit (REQUIRE=TITLE), so a pattern of one markup
// finds nothing on a page of another where it would find bare addresses.
std::vector<ResultEntry> ReadWithFormats(std::string_view text, std::string_view base,
                                         const std::vector<std::string>& formats) {
  for (const std::string& format : formats) {
    std::vector<ResultEntry> hits = ReadWithFormat(text, base, format, true);
    if (!hits.empty()) return hits;
  }
  return {};
}

// The patterns read the records of a page well: nine in ten of their
// addresses, nine in ten of those with their titles, and few other hits.
bool ReadsWell(const LearnPage& page, const std::vector<LearnedRecord>& records,
               const std::vector<std::string>& formats) {
  std::map<std::string, std::string> titles;
  for (const LearnedRecord& r : records) titles[r.url] = r.title;
  const std::size_t wanted = titles.size();
  std::size_t matched = 0, exact = 0, other = 0;
  for (const ResultEntry& hit : ReadWithFormats(page.text, page.options.base, formats)) {
    auto it = titles.find(std::string(hit.url()));
    if (it == titles.end()) {
      ++other;
      continue;
    }
    ++matched;
    if (VisibleText(hit.title(), 0, hit.title().size()) == it->second) ++exact;
    titles.erase(it);
  }
  return wanted > 0 && matched * 10 >= wanted * 9 && exact * 10 >= matched * 9 &&
         other <= std::max<std::size_t>(1, matched / 10);
}

}  // namespace

LearnedDefinition LearnDefinitionFromPages(const std::vector<LearnPage>& pages) {
  LearnedDefinition out;
  if (pages.empty()) {
    out.why = "no page";
    return out;
  }
  std::vector<LearnedDefinition> learnt;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    learnt.push_back(LearnDefinition(pages[i].text, pages[i].options));
    if (!learnt.back().found) {
      out.why = "page " + std::to_string(i + 1) + ": " + learnt.back().why;
      return out;
    }
  }
  out = learnt.front();
  out.pageCount = pages.size();
  std::vector<std::string> formats = {out.format};
  std::vector<std::size_t> sources = {0};  // the page each pattern was learnt from
  auto allRead = [&](std::size_t upTo, const std::vector<std::string>& trial) {
    for (std::size_t k = 0; k <= upTo; ++k)
      if (!ReadsWell(pages[k], learnt[k].records, trial)) return false;
    return true;
  };
  for (std::size_t j = 1; j < pages.size(); ++j) {
    if (ReadsWell(pages[j], learnt[j].records, formats)) continue;
    // Another markup: its pattern behind the others, else in front (where
    // the others find hits, wrong ones, on its pages), else behind anyway.
    std::vector<std::string> behind = formats;
    behind.push_back(learnt[j].format);
    std::vector<std::string> front = {learnt[j].format};
    front.insert(front.end(), formats.begin(), formats.end());
    if (allRead(j, behind) || !allRead(j, front)) {
      formats = behind;
      sources.push_back(j);
    } else {
      formats = front;
      sources.insert(sources.begin(), j);
    }
  }
  // A pattern the others do without goes: one markup, one line.
  for (std::size_t f = formats.size(); f-- > 0 && formats.size() > 1;) {
    std::vector<std::string> without = formats;
    without.erase(without.begin() + static_cast<std::ptrdiff_t>(f));
    if (!allRead(pages.size() - 1, without)) continue;
    formats = without;
    sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(f));
  }
  // The first pattern's page gives the section its main figures.
  const LearnedDefinition& main = learnt[sources.front()];
  out.format = main.format;
  out.mark = main.mark;
  out.records = main.records;
  out.wrappedLinks = false;
  out.wrapperExample.clear();
  out.unwrap.clear();
  std::set<std::string> ways;
  for (std::size_t s = 0; s < sources.size(); ++s) {
    const LearnedDefinition& l = learnt[sources[s]];
    if (s > 0) {
      out.alternateFormats.push_back(l.format);
      out.alternateMarks.push_back(l.mark);
      out.alternateRecords.push_back(l.records.size());
    }
    if (l.wrappedLinks && !out.wrappedLinks) {
      out.wrappedLinks = true;
      out.wrapperExample = l.wrapperExample;
    }
    if (l.unwrap.empty() || !ways.insert(l.unwrap).second) continue;
    if (out.unwrap.empty())
      out.unwrap = l.unwrap;
    else
      out.alternateUnwraps.push_back(l.unwrap);
  }
  // The next page as the first page that has one shows it.
  out.variables.clear();
  out.more.clear();
  out.escapeVariables = 0;
  for (const LearnedDefinition& l : learnt)
    if (!l.more.empty()) {
      out.variables = l.variables;
      out.more = l.more;
      out.escapeVariables = l.escapeVariables;
      break;
    }
  out.patternOfPage.clear();
  for (std::size_t k = 0; k < pages.size(); ++k) {
    int reader = -1;
    if (ReadsWell(pages[k], learnt[k].records, formats))
      for (std::size_t f = 0; f < formats.size(); ++f)
        if (!ReadWithFormat(pages[k].text, pages[k].options.base, formats[f], true).empty()) {
          reader = static_cast<int>(f);
          break;
        }
    out.patternOfPage.push_back(reader);
  }
  return out;
}

std::string LearnedSectionText(const LearnedDefinition& learned, std::string_view name,
                               const SearchEngine* keep) {
  std::string out;
  if (learned.pageCount <= 1) {
    out += "; Learnt from one result page: " + std::to_string(learned.records.size()) +
           " records of the kind " + learned.mark + ".\n";
  } else {
    out += "; Learnt from " + std::to_string(learned.pageCount) +
           " result pages: " + std::to_string(learned.records.size()) + " records of the kind " +
           learned.mark;
    for (std::size_t i = 0; i < learned.alternateFormats.size(); ++i)
      out += ";\n; another markup: " + std::to_string(learned.alternateRecords[i]) +
             " records of the kind " + learned.alternateMarks[i];
    out += ".\n";
    for (std::size_t k = 0; k < learned.patternOfPage.size(); ++k)
      if (learned.patternOfPage[k] < 0)
        out += "; Page " + std::to_string(k + 1) + " is read badly by these patterns.\n";
  }
  if (learned.wrappedLinks && learned.unwrap.empty())
    out += "; The records' links lead through the engine's redirect address (" +
           learned.wrapperExample.substr(0, 80) +
           "), which hits keep: no way to read\n"
           "; the destination out of it holds for most of them.\n";
  else if (learned.wrappedLinks)
    out +=
        "; The records' links lead through the engine's redirect address; UNWRAP\n"
        "; reads the destination out of it.\n";
  out += "[" + std::string(name) + "]\n";
  if (keep != nullptr) {
    if (!keep->url.empty()) out += "URL=" + keep->url + "\n";
    if (!keep->file.empty()) out += "FILE=" + keep->file + "\n";
    if (!keep->action.empty()) out += "ACTION=" + keep->action + "\n";
  }
  out += "FORMAT=" + learned.format + "\n";
  for (const std::string& format : learned.alternateFormats) out += "FORMAT=" + format + "\n";
  for (const std::string& va : learned.variables) out += "VA=" + va + "\n";
  if (!learned.more.empty()) out += "MORE=" + learned.more + "\n";
  if (learned.escapeVariables != 0) out += "VAESCAPE=1\n";
  if (!learned.alternateFormats.empty()) out += "REQUIRE=TITLE\n";
  if (!learned.unwrap.empty()) out += "UNWRAP=" + learned.unwrap + "\n";
  for (const std::string& way : learned.alternateUnwraps) out += "UNWRAP=" + way + "\n";
  // A page whose links were not wrapped (saved by a tool that unwrapped
  // them, or served so that once) says nothing of the engine's redirect:
  // the engine's own way of reading it back stays, as do the link
  // beginnings of its ads, neither of which is a matter of markup.
  if (keep != nullptr && learned.unwrap.empty() && learned.alternateUnwraps.empty() &&
      !learned.wrappedLinks)
    for (const std::string& way : keep->unwraps) out += "UNWRAP=" + way + "\n";
  if (keep != nullptr)
    for (const std::string& skip : keep->skipLinks) out += "SKIPLINK=" + skip + "\n";
  if (keep != nullptr)
    for (const std::string& header : keep->headers) out += "HEADER=" + header + "\n";
  if (keep != nullptr) {
    // Stored normalised; written back in the quoted form the reader takes.
    auto tokens = [](std::string_view list) {
      std::string text;
      std::size_t from = 0;
      while (true) {
        const std::size_t at = list.find('@', from);
        const std::string_view token = list.substr(from, at - from);
        if (!text.empty()) text += ' ';
        text += '"';
        for (char c : token) {
          text += c;
          if (c == '"') text += '"';
        }
        text += '"';
        if (at == std::string_view::npos) break;
        from = at + 1;
      }
      return text;
    };
    if (!keep->operators.empty()) out += "OPERATORS=" + tokens(keep->operators) + "\n";
    if (!keep->closeness.empty()) out += "CLOSENESS=" + tokens(keep->closeness) + "\n";
  }
  return out;
}

std::string ReplaceDefinitionSection(std::string_view definitions, std::string_view name,
                                     std::string_view section) {
  // Lines of the text, with their ends.
  std::vector<std::string_view> lines;
  std::size_t from = 0;
  while (from < definitions.size()) {
    std::size_t end = definitions.find('\n', from);
    end = end == std::string_view::npos ? definitions.size() : end + 1;
    lines.push_back(definitions.substr(from, end - from));
    from = end;
  }
  auto sectionName = [](std::string_view line) -> std::optional<std::string> {
    std::string copy(line);
    std::string key, value;
    if (ClassifyDefinitionLine(copy, key, kDefinitionKeyCapacity, value,
                               kDefinitionValueCapacity) == kDefinitionSection)
      return key;
    return std::nullopt;
  };
  std::size_t start = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto found = sectionName(lines[i]);
    if (found && *found == name) {
      start = i;
      break;
    }
  }
  std::string out;
  std::string body(section);
  if (!body.empty() && body.back() != '\n') body += '\n';
  if (start == lines.size()) {
    out = std::string(definitions);
    if (!out.empty() && out.back() != '\n') out += '\n';
    if (!out.empty()) out += '\n';
    return out + body;
  }
  // The comment lines directly above the section belong to it.
  std::size_t first = start;
  while (first > 0 && TrimView(lines[first - 1]).substr(0, 1) == ";") --first;
  std::size_t stop = start + 1;
  while (stop < lines.size() && !sectionName(lines[stop])) ++stop;
  // The next section's own comments stay with it.
  while (stop > start + 1 &&
         (TrimView(lines[stop - 1]).substr(0, 1) == ";" || TrimView(lines[stop - 1]).empty()))
    --stop;
  for (std::size_t i = 0; i < first; ++i) out += lines[i];
  out += body;
  if (stop < lines.size() && !body.empty()) out += "\n";
  for (std::size_t i = stop; i < lines.size(); ++i) {
    if (i == stop && TrimView(lines[i]).empty()) continue;
    out += lines[i];
  }
  return out;
}

}  // namespace orvine
