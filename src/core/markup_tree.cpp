/*
 * Reads page text into a flat list of elements linked by index, and pulls the readable text out of
 * a byte range. ReadMarkupTree walks the text once: ReadTag parses each tag, and a stack of open
 * element indices supplies parents and decides what an end tag closes. Elements hold offsets into
 * the text, so they only make sense beside the text they were read from. VisibleText needs no
 * tree; it scans its range with the same tag and raw text helpers.
 */
#include "core/markup_tree.h"

#include <algorithm>
#include <array>

#include "base/text.h"

namespace orvine {

namespace {

constexpr std::array<std::string_view, 16> kVoidTags = {
    "area", "base", "br",    "col",    "embed", "hr",  "img",    "input",
    "link", "meta", "param", "source", "track", "wbr", "keygen", "!doctype"};

// Tags whose content is not markup: skipped to their end tag.
constexpr std::array<std::string_view, 5> kRawTextTags = {"script", "style", "textarea", "title",
                                                          "noscript"};

// Tags that close an open <p> when they start, as browsers do.
constexpr std::array<std::string_view, 20> kBlockTags = {
    "address", "article", "aside", "blockquote", "div", "dl", "fieldset",
    "footer",  "form",    "h1",    "h2",         "h3",  "h4", "h5",
    "h6",      "header",  "hr",    "ol",         "p",   "ul"};

template <std::size_t N>
bool OneOf(const std::array<std::string_view, N>& set, std::string_view tag) {
  return std::find(set.begin(), set.end(), tag) != set.end();
}

// Quotes and "<" count as name characters. Unquoted attribute values are not read with this test,
// since they may hold "/" and "=".
bool IsNameChar(char c) {
  return c != '\0' && !IsWhiteSpace(c) && c != '/' && c != '>' && c != '=';
}

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters stay as they are.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The end of the text [from..) of a raw text element, i.e. where "</tag"
// begins; the text's end when it never does.
std::size_t FindRawTextEnd(std::string_view text, std::size_t from, std::string_view tag) {
  // The ">" is left out so that "</script >" is found as well.
  const std::string close = "</" + std::string(tag);
  const int at = FindTextIgnoreCase(text.substr(from), close, false);
  return at < 0 ? text.size() : from + static_cast<std::size_t>(at);
}

// ReadTag sets flags and appends attributes but never resets them, so each call needs a fresh
// object. The end is meaningful only after it returned true.
struct TagReading {
  std::string tag;
  bool closing = false;
  bool selfClosing = false;
  std::vector<MarkupAttribute> attributes;
  std::size_t end = 0;  // behind ">"
};

// Reads the tag that begins at text[at] == '<'. false when it is no tag
// (a lone "<" in text).
bool ReadTag(std::string_view text, std::size_t at, TagReading& out) {
  std::size_t i = at + 1;
  if (i < text.size() && text[i] == '/') {
    out.closing = true;
    ++i;
  }
  const std::size_t nameFrom = i;
  while (i < text.size() && IsNameChar(text[i])) ++i;
  if (i == nameFrom) return false;
  const char first = text[nameFrom];
  // "<3" stays text, while "!" lets declarations such as a doctype through as tags.
  if (!IsAsciiLetter(first) && first != '!') return false;
  out.tag = Lower(text.substr(nameFrom, i - nameFrom));
  while (i < text.size()) {
    while (i < text.size() && (IsWhiteSpace(text[i]) || text[i] == '/')) {
      if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '>') out.selfClosing = true;
      ++i;
    }
    if (i >= text.size()) break;
    if (text[i] == '>') {
      out.end = i + 1;
      return true;
    }
    const std::size_t attrFrom = i;
    while (i < text.size() && IsNameChar(text[i])) ++i;
    if (i == attrFrom) {  // a stray "=": skip it
      ++i;
      continue;
    }
    MarkupAttribute attribute;
    attribute.name = Lower(text.substr(attrFrom, i - attrFrom));
    // j looks ahead for "=" while i stays behind the name, so in "<input checked name=q>" the
    // attribute checked gets an empty value and name is read next.
    std::size_t j = i;
    while (j < text.size() && IsWhiteSpace(text[j])) ++j;
    if (j < text.size() && text[j] == '=') {
      ++j;
      while (j < text.size() && IsWhiteSpace(text[j])) ++j;
      if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
        const char quote = text[j];
        const std::size_t close = text.find(quote, j + 1);
        // A quote that is never closed takes the rest of the text as its value, and the tag then
        // ends there too.
        const std::size_t valueEnd = close == std::string_view::npos ? text.size() : close;
        attribute.value = std::string(text.substr(j + 1, valueEnd - j - 1));
        i = valueEnd == text.size() ? valueEnd : valueEnd + 1;
      } else {
        // Slashes belong to an unquoted value: "<a href=/x/>" gives "/x/" and is not self-closing.
        const std::size_t valueFrom = j;
        while (j < text.size() && !IsWhiteSpace(text[j]) && text[j] != '>') ++j;
        attribute.value = std::string(text.substr(valueFrom, j - valueFrom));
        i = j;
      }
    }
    out.attributes.push_back(std::move(attribute));
  }
  // The text ended inside the tag. It still counts as a tag, and its end lets callers stop.
  out.end = text.size();
  return true;
}

// The open element of the stack that an end tag (or an implied end) of tag
// closes: its index in the stack, or -1. Search stops at an element that
// bounds the scope (so a stray </li> inside a nested list does not close
// the outer one's item).
int FindOpen(const std::vector<int>& stack, const std::vector<MarkupElement>& elements,
             std::string_view tag, std::initializer_list<std::string_view> bounds,
             std::size_t maxDepth) {
  std::size_t looked = 0;
  // Index 0 is the root and is never matched, so callers can test for a result above 0. The tag is
  // compared before the bounds; with ul, li, ul open, a new li meets the inner ul first and gets
  // -1, so it nests.
  for (int i = static_cast<int>(stack.size()) - 1; i > 0 && looked < maxDepth; --i, ++looked) {
    const std::string& open =
        elements[static_cast<std::size_t>(stack[static_cast<std::size_t>(i)])].tag;
    if (open == tag) return i;
    for (std::string_view bound : bounds)
      if (open == bound) return -1;
  }
  return -1;
}

}  // namespace

// Names are stored in lower case, so name must be too. The first of duplicate attributes wins, and
// null means absent, whereas an attribute without a value gives an empty string.
const std::string* MarkupElement::Attribute(std::string_view name) const {
  for (const MarkupAttribute& attribute : attributes)
    if (attribute.name == name) return &attribute.value;
  return nullptr;
}

MarkupTree ReadMarkupTree(std::string_view text) {
  MarkupTree tree;
  tree.text = text;
  MarkupElement root;
  root.end = text.size();
  root.innerEnd = text.size();
  tree.elements.push_back(root);
  std::vector<int> stack = {0};
  // Closes the element at stackIndex and everything opened inside it, all with the same ends. In
  // "<div><b>x</div>" the b therefore ends where the div does.
  auto closeTo = [&](int stackIndex, std::size_t innerEnd, std::size_t end) {
    while (static_cast<int>(stack.size()) > stackIndex) {
      MarkupElement& element = tree.elements[static_cast<std::size_t>(stack.back())];
      element.innerEnd = innerEnd;
      element.end = end;
      stack.pop_back();
    }
  };
  std::size_t i = 0;
  std::size_t textRun = 0;  // visible characters since the last tag
  // Credits the run to the innermost open element, so it must be called before the stack changes.
  // The count is of raw bytes that are not white space: "&amp; b" counts 6.
  auto flushText = [&]() {
    tree.elements[static_cast<std::size_t>(stack.back())].ownText += textRun;
    textRun = 0;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c != '<') {
      if (!IsWhiteSpace(c)) ++textRun;
      ++i;
      continue;
    }
    if (text.substr(i, 4) == "<!--") {
      const std::size_t close = text.find("-->", i + 4);
      i = close == std::string_view::npos ? text.size() : close + 3;
      continue;
    }
    TagReading tag;
    if (!ReadTag(text, i, tag)) {
      ++textRun;
      ++i;
      continue;
    }
    flushText();
    if (tag.tag[0] == '!' || tag.tag[0] == '?') {
      i = tag.end;
      continue;
    }
    if (tag.closing) {
      // No bounds apply to a written end tag. One that matches nothing within 64 levels is
      // dropped.
      int open = FindOpen(stack, tree.elements, tag.tag, {}, 64);
      if (open > 0) closeTo(open, i, tag.end);
      i = tag.end;
      continue;
    }
    // Ends a start tag implies.
    if (tag.tag == "li") {
      int open = FindOpen(stack, tree.elements, "li", {"ul", "ol", "menu"}, 64);
      if (open > 0) closeTo(open, i, i);
    } else if (tag.tag == "td" || tag.tag == "th") {
      int open = FindOpen(stack, tree.elements, "td", {"tr", "table"}, 64);
      // In "<tr><th>a<td>b" the search for td stops at the tr, so th is tried next and the header
      // cell is closed.
      if (open < 0) open = FindOpen(stack, tree.elements, "th", {"tr", "table"}, 64);
      if (open > 0) closeTo(open, i, i);
    } else if (tag.tag == "tr") {
      // Closing the row also closes its open cell. The table bound keeps a row of a nested table
      // from ending the outer row.
      int open = FindOpen(stack, tree.elements, "tr", {"table"}, 64);
      if (open > 0) closeTo(open, i, i);
    } else if (tag.tag == "dt" || tag.tag == "dd") {
      int open = FindOpen(stack, tree.elements, "dd", {"dl"}, 64);
      if (open < 0) open = FindOpen(stack, tree.elements, "dt", {"dl"}, 64);
      if (open > 0) closeTo(open, i, i);
    } else if (tag.tag == "option") {
      int open = FindOpen(stack, tree.elements, "option", {"select"}, 8);
      if (open > 0) closeTo(open, i, i);
    }
    // Only a p that is the innermost open element is closed here.
    if (OneOf(kBlockTags, tag.tag) &&
        tree.elements[static_cast<std::size_t>(stack.back())].tag == "p")
      closeTo(static_cast<int>(stack.size()) - 1, i, i);

    MarkupElement element;
    element.tag = tag.tag;
    element.attributes = std::move(tag.attributes);
    element.start = i;
    element.tagEnd = tag.end;
    element.parent = stack.back();
    element.depth = static_cast<int>(stack.size());
    // Each path below appends exactly one element, which keeps this index right. The parent is
    // taken after the implied ends, so a second li becomes a sibling of the first.
    const int index = static_cast<int>(tree.elements.size());
    tree.elements[static_cast<std::size_t>(stack.back())].children.push_back(index);
    // These never enter the stack, so closeTo will not set their ends and they are set here.
    if (OneOf(kVoidTags, tag.tag) || tag.selfClosing) {
      element.end = tag.end;
      element.innerEnd = tag.end;
      tree.elements.push_back(std::move(element));
      i = tag.end;
      continue;
    }
    if (OneOf(kRawTextTags, tag.tag)) {
      const std::size_t rawEnd = FindRawTextEnd(text, tag.end, tag.tag);
      element.innerEnd = rawEnd;
      const std::size_t close = text.find('>', rawEnd);
      element.end = close == std::string_view::npos ? text.size() : close + 1;
      // Jumps behind the end tag, so the body adds no children and nothing to ownText.
      i = element.end;
      tree.elements.push_back(std::move(element));
      continue;
    }
    tree.elements.push_back(std::move(element));
    stack.push_back(index);
    i = tag.end;
  }
  flushText();
  // Elements still open end with the text. The root stays on the stack, its ends having been set
  // at the start.
  closeTo(1, text.size(), text.size());
  return tree;
}

// from should lie outside a tag, or the rest of that tag is taken for text. A tag or comment that
// begins before to is skipped whole, even when it ends behind it.
std::string VisibleText(std::string_view text, std::size_t from, std::size_t to) {
  to = std::min(to, text.size());
  if (from >= to) return {};
  std::string plain;
  plain.reserve(to - from);
  std::size_t i = from;
  while (i < to) {
    if (text.substr(i, 4) == "<!--") {
      const std::size_t close = text.find("-->", i + 4);
      i = close == std::string_view::npos ? to : close + 3;
      continue;
    }
    if (text[i] == '<') {
      // Script and style bodies are no visible text.
      TagReading tag;
      if (ReadTag(text, i, tag)) {
        if (!tag.closing && OneOf(kRawTextTags, tag.tag) && tag.tag != "title") {
          const std::size_t rawEnd = FindRawTextEnd(text, tag.end, tag.tag);
          const std::size_t close = text.find('>', rawEnd);
          i = close == std::string_view::npos ? to : close + 1;
        } else {
          i = tag.end;
        }
        continue;
      }
    }
    // Removed tags leave no space: "<b>a</b><i>b</i>" gives "ab".
    plain.push_back(text[i]);
    ++i;
  }
  std::string decoded;
  // Decoding comes after the tags are gone, so "&lt;b&gt;" survives as the text "<b>".
  DecodeEntities(decoded, static_cast<int>(plain.size() * 4 + 16), plain);
  std::string folded;
  folded.reserve(decoded.size());
  bool blank = false;
  for (char c : decoded) {
    if (IsWhiteSpace(c)) {
      blank = true;
      continue;
    }
    // A space is written only ahead of a further character, so none leads or trails: "  a \n b "
    // becomes "a b".
    if (blank && !folded.empty()) folded.push_back(' ');
    blank = false;
    folded.push_back(c);
  }
  return folded;
}

}  // namespace orvine
