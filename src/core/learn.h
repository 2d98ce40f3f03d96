// Learning an engine's definition from one of its result pages, without
// being told where the hits are.
//
// Result records are the repeated blocks of a page that each hold a link to
// another site and some text. The learner reads the page into a tree
// (markup_tree.h), puts elements of one kind (same tag, same class, same
// data-* marks) under parents of one kind into groups, and weighs each group
// by how many of its blocks hold such a link and text, how much text they
// hold, how many carry the query's words and how many link to addresses the
// caller expects. Ads, navigation, "related searches" and one-off boxes are
// blocks of other kinds, so they form groups of their own that weigh less.
//
// The winning group is written as a FORMAT pattern in the definition
// language as it is: the records' shared start tag (their mark) as the
// leading literal, the literal in front of the title link's address, the
// title, and the snippet where every record has one, bridged by skip
// captures. Candidate patterns are tried on the page with the extractor
// itself and the one that reads the records best is kept. The next-page link
// (or the hidden fields of a "next" form) becomes VA and MORE lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine.h"

namespace orvine {

// The fewest records a group needs to be taken for a page's results.
inline constexpr int kMinLearnedRecords = 3;

struct LearnOptions {
  std::string base;                 // the address the page came from
  std::string query;                // its words weigh records that hold them
  std::vector<std::string> expect;  // hit addresses known from elsewhere
};

struct LearnedRecord {
  std::string url;
  std::string title;
  std::string preview;
};

struct LearnedDefinition {
  bool found = false;
  std::string why;  // when not found: what was missing
  // The records of the group chosen, as the page shows them.
  std::vector<LearnedRecord> records;
  std::string mark;  // the records' kind, as "tag.class"
  std::string format;
  std::vector<std::string> variables;  // VA lines
  std::string more;                    // MORE
  std::uint8_t escapeVariables = 0;
  // The records' links lead through the engine's own redirect address.
  bool wrappedLinks = false;
  std::string wrapperExample;  // one such link
  // How the destination is read out of such a link, as an UNWRAP value
  // ("param uddg", "path RU", "base64url u a1"); empty when no way found
  // holds for most records.
  std::string unwrap;

  // Learnt from several pages of one engine (LearnDefinitionFromPages):
  // the patterns for the pages of another markup than the first page's,
  // tried after `format` in this order, with their records' kind and count.
  std::vector<std::string> alternateFormats;
  std::vector<std::string> alternateMarks;
  std::vector<std::size_t> alternateRecords;
  std::vector<std::string> alternateUnwraps;  // UNWRAP ways beside `unwrap`
  std::size_t pageCount = 1;
  // Per page: the pattern that reads it (0 `format`, 1 the first
  // alternate, ...), or -1 when the patterns together read it badly.
  std::vector<int> patternOfPage;
};

// One result page to learn from, with what is known of it.
struct LearnPage {
  std::string_view text;  // LearningText of the page
  LearnOptions options;
};

// The text the learner and the search mine: the page's bytes read into
// UTF-8 and the line breaks next to tags removed.
std::string LearningText(std::string_view pageBytes, std::string_view contentType = {});

// Learns a definition from text (LearningText of a page).
LearnedDefinition LearnDefinition(std::string_view text, const LearnOptions& options);

// Learns one definition from several result pages of one engine: a page
// the patterns learnt so far read well adds nothing, a page of another
// markup adds its own pattern, placed so that every page is read by the
// first pattern that finds a hit on it (as the search reads a page). Not
// found when learning fails on any of the pages (why names the page).
LearnedDefinition LearnDefinitionFromPages(const std::vector<LearnPage>& pages);

// How many result records the page holds: those of the group the learner
// writes a pattern for, 0 when it writes none.
int CountResultRecords(std::string_view text, const LearnOptions& options);

// The section text of a learnt definition: "[name]", then the kept keys of
// keep (URL, FILE, ACTION, OPERATORS, CLOSENESS; nothing when null), then
// FORMAT, VA, MORE, VAESCAPE, with a comment line on redirect-wrapped links.
std::string LearnedSectionText(const LearnedDefinition& learned, std::string_view name,
                               const SearchEngine* keep);

// definitions with the section `name` replaced by section (its comment
// lines directly above it go too), or section appended when there is none.
std::string ReplaceDefinitionSection(std::string_view definitions, std::string_view name,
                                     std::string_view section);

}  // namespace orvine
