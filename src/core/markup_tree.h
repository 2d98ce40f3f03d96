// A forgiving reading of a result page's markup into a tree of elements,
// for the definition learner (learn.h). It is no HTML parser in the
// browser's sense: it needs only where each element begins and ends in the
// page text, its tag, its class, id and data-* attributes and its links, so
// it closes what a page leaves open the way pages usually mean it (a new
// <li> closes the open one, an end tag closes whatever it encloses) and
// skips script, style and comments whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvine {

struct MarkupAttribute {
  std::string name;   // lower case
  std::string value;  // as written, quotes removed, references not decoded
};

struct MarkupElement {
  std::string tag;  // lower case
  std::vector<MarkupAttribute> attributes;
  std::size_t start = 0;     // offset of its "<"
  std::size_t tagEnd = 0;    // offset just behind its start tag's ">"
  std::size_t end = 0;       // offset just behind its end tag, or where it was closed
  std::size_t innerEnd = 0;  // offset of its end tag's "<", or where it was closed
  int parent = -1;
  int depth = 0;
  std::vector<int> children;
  // Visible characters of text directly inside it (not in child elements).
  std::size_t ownText = 0;

  // The value of the attribute, or nullptr.
  const std::string* Attribute(std::string_view name) const;
};

struct MarkupTree {
  std::vector<MarkupElement> elements;  // in document order; element 0 is the root
  std::string_view text;                // the page text the offsets count in
};

// Reads text (UTF-8, as the search mines it) into a tree. The root element
// (tag empty) spans the whole text.
MarkupTree ReadMarkupTree(std::string_view text);

// The visible text of [from, to) of the page: tags removed, character
// references decoded, white space folded into single blanks and trimmed.
std::string VisibleText(std::string_view text, std::size_t from, std::size_t to);

}  // namespace orvine
