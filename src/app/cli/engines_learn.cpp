// orvine-cli engines learn: writes a definition section from one saved
// result page, without being told where the hits are, and shows what it
// reads. Beside the repair in the window, this is how a user mends an
// engine whose markup changed and shares the mended section.
#include "cli/engines_learn.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/engine.h"
#include "core/learn.h"
#include "core/query.h"
#include "search/harvest.h"
#include "search/stored_pages.h"
#include "store/record_stream.h"
#include "store/user_definitions.h"

namespace orvine::cli {

namespace {

// Turns saved result pages into one engine definition section and reads the same pages back with
// it. EnginesLearn loads every page before it learns anything, decodes each into learning text,
// learns a definition, renders it as section text, parses that text into a fresh list and runs the
// search's page reading on the result. The section and its hits go to standard output, the counts
// to standard error, and the --write file changes only after that. FindNamed picks the engine to
// carry over; an exact name anywhere in the list wins over an earlier one that differs only in
// case.
SearchEngine* FindNamed(EngineList& engines, std::string_view name) {
  for (const auto& engine : engines)
    if (engine->name == name) return engine.get();
  for (const auto& engine : engines)
    if (EqualsIgnoreCase(engine->name, name)) return engine.get();
  return nullptr;
}

// A section name for an engine learnt without one: the page's host.
std::string NameFromBase(const std::string& base) {
  std::string host;
  if (!IsHttpUrl(base, &host) || host.empty()) return "Learnt engine";
  host = host.substr(0, host.find(':'));
  if (host.rfind("www.", 0) == 0) host = host.substr(4);
  return host;
}

}  // namespace

int EnginesLearn(const Args& args) {
  ParsedOptions options;
  std::string error;
  const bool parsed = ParseOptions(args,
                                   {{"--base", true},
                                    {"--query", true},
                                    {"--expect", true},
                                    {"--engine", true},
                                    {"--defs", true},
                                    {"--write", true}},
                                   options, error, "engines learn");
  if (!parsed) return Fail(error);
  const std::vector<std::string> pages = options.Positionals();
  if (pages.empty()) return Fail("engines learn: expects a PAGE (see orvine-cli engines --help)");
  // --base and --query once for every page, or once per page in order.
  auto perPage = [&](const char* option) {
    std::vector<std::string> values;
    for (const ParsedOptions::Item& item : options.items)
      if (item.option != nullptr && std::string_view(item.option) == option)
        values.push_back(item.value);
    if (values.size() == 1) values.resize(pages.size(), values.front());
    return values;
  };
  const std::vector<std::string> bases = perPage("--base");
  const std::vector<std::string> queries = perPage("--query");
  if (bases.empty())
    return Fail("engines learn: missing --base URL (see orvine-cli engines --help)");
  if (bases.size() != pages.size() || (!queries.empty() && queries.size() != pages.size()))
    return Fail(
        "engines learn: give --base and --query once, or once for each PAGE (see orvine-cli "
        "engines --help)");
  const std::string* base = &bases.front();
  // Both or neither: the --defs branch below dereferences the value of --engine without a null
  // test and relies on this.
  if (options.Has("--engine") != options.Has("--defs"))
    return Fail("engines learn: --engine and --defs go together (see orvine-cli engines --help)");

  std::vector<std::string> pageBytes(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // errno is cleared first so that a failure that sets no errno is reported as EIO and not as
    // some older error. It is copied before the message is built, since building strings may
    // change it.
    errno = 0;
    if (ReadWholeFile(pages[i], pageBytes[i]) != kDone) {
      int why = errno;
      return Fail("engines learn: cannot read '" + pages[i] +
                  "': " + std::strerror(why != 0 ? why : EIO));
    }
  }
  LearnOptions learn;
  if (const std::string* expect = options.Value("--expect")) {
    std::string list;
    errno = 0;
    if (ReadWholeFile(*expect, list) != kDone) {
      int why = errno;
      return Fail("engines learn: cannot read '" + *expect +
                  "': " + std::strerror(why != 0 ? why : EIO));
    }
    // ReadDefinitionLine moves position through the list. Lines that are blank after trimming are
    // dropped, so an empty entry never becomes an expectation.
    std::size_t position = 0;
    std::string line;
    while (ReadDefinitionLine(list, position, line)) {
      Trim(line);
      if (!line.empty()) learn.expect.push_back(line);
    }
  }

  // Declared at function level because keep points into this list and is still used when the
  // section text is made.
  EngineList engines(kEngineListCapacity, kEngineListGrowth);
  const SearchEngine* keep = nullptr;
  std::string name = NameFromBase(*base);
  if (const std::string* defs = options.Value("--defs")) {
    errno = 0;
    if (ReadEngineDefinitions(engines, *defs) != kDone) {
      int why = errno;
      return Fail("engines learn: cannot read '" + *defs +
                  "': " + std::strerror(why != 0 ? why : EIO));
    }
    keep = FindNamed(engines, *options.Value("--engine"));
    if (keep == nullptr)
      return Fail("engines learn: no engine named '" + *options.Value("--engine") + "' in '" +
                  *defs + "'");
    // Takes the spelling in the file, not the one typed: --engine foo that matched the section Foo
    // writes and replaces Foo.
    name = keep->name;
  }

  // texts is filled completely before the next loop takes elements from it, so no later push_back
  // can move a string that a LearnPage entry might refer to.
  std::vector<std::string> charsets, texts;
  std::vector<LearnPage> learnPages;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    charsets.push_back(ReadStoredCharset(pages[i]));
    texts.push_back(LearningText(pageBytes[i], ContentTypeWithCharset(charsets[i])));
  }
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // Each page starts from a copy of the shared options, so all get the same expected lines but
    // their own base and query.
    LearnOptions one = learn;
    one.base = bases[i];
    if (!queries.empty()) one.query = queries[i];
    learnPages.push_back({texts[i], one});
  }
  const LearnedDefinition learned = pages.size() == 1
                                        ? LearnDefinition(texts.front(), learnPages.front().options)
                                        : LearnDefinitionFromPages(learnPages);
  if (!learned.found) return Fail("engines learn: no result records found: " + learned.why);
  const std::string section = LearnedSectionText(learned, name, keep);

  // What the section reads, through the search's own reading of a page.
  EngineList learnt(kEngineListCapacity, kEngineListGrowth);
  // The hits shown come from the rendered text, not from the learned structure, so anything lost
  // in writing the section shows up here.
  ParseEngineDefinitions(learnt, section);
  if (learnt.Empty()) return Fail("engines learn: the learnt section does not read back");
  std::vector<UnfilteredPage> reads;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // A new request for each page, because the reading can leave the next page's address in it.
    // The raw bytes are passed, not the learning text, since this reading does its own decoding.
    EngineRequest request;
    request.address = bases[i].substr(0, EngineRequest::kAddressCapacity - 1);
    reads.push_back(ReadPageUnfiltered(pageBytes[i], *learnt[0], request, false,
                                       ContentTypeWithCharset(charsets[i])));
  }

  std::printf("%s\n", section.c_str());
  for (const UnfilteredPage& read : reads)
    for (const ResultEntry& hit : read.hits)
      std::printf("%s\t%s\t%s\n", FieldText(hit.title()).c_str(), FieldText(hit.url()).c_str(),
                  FieldText(hit.description()).c_str());
  if (pages.size() == 1) {
    std::fprintf(stderr, "%zu records of the kind %s; the section reads %zu hits%s\n",
                 learned.records.size(), learned.mark.c_str(), reads.front().hits.size(),
                 reads.front().nextPage ? " and a next page" : "");
  } else {
    // The main FORMAT counts as one beside the alternates: two alternates print "3 FORMAT lines",
    // none prints "1 FORMAT line".
    std::fprintf(stderr, "%zu FORMAT line%s for %zu pages\n", 1 + learned.alternateFormats.size(),
                 learned.alternateFormats.empty() ? "" : "s", pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
      // patternOfPage may be shorter than the page list; a page without an entry is treated like
      // one marked negative.
      const int pattern = i < learned.patternOfPage.size() ? learned.patternOfPage[i] : -1;
      std::fprintf(stderr, "%s: the section reads %zu hits%s%s\n", pages[i].c_str(),
                   reads[i].hits.size(), reads[i].nextPage ? " and a next page" : "",
                   pattern < 0 ? ", not the page's records" : "");
    }
  }

  if (const std::string* write = options.Value("--write")) {
    std::string definitions;
    errno = 0;
    // A file that does not exist yet counts as empty definitions. Any other read error stops here,
    // before the existing file could be replaced by one holding only the new section.
    if (ReadWholeFile(*write, definitions) != kDone && errno != ENOENT) {
      int why = errno;
      return Fail("engines learn: cannot read '" + *write +
                  "': " + std::strerror(why != 0 ? why : EIO));
    }
    const std::string updated = ReplaceDefinitionSection(definitions, name, section);
    errno = 0;
    if (ReplaceFileWithText(*write, updated) != kDone) {
      int why = errno;
      return Fail("engines learn: cannot write '" + *write +
                  "': " + std::strerror(why != 0 ? why : EIO));
    }
  }
  // Buffered output may fail only now, for example on a full disk, and ferror also remembers
  // earlier failed writes. By this point the --write file has already been replaced, so an error
  // here does not mean it is unchanged.
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    return Fail(std::string("engines learn: cannot write standard output: ") +
                std::strerror(errno));
  return 0;
}

}  // namespace orvine::cli
