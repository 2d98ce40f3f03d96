// orvine-cli extract: the hits (and the next-page request) a search reads out
// of a saved result page with an engine's patterns. Engine authors try their
// FORMAT and VA lines with it, so it reads the page through the search's own
// reading (ReadPageUnfiltered: in pieces, cleaned, every hit and page
// variable found as a search finds them), with every hit let through.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "cli/cli.h"
#include "core/engine.h"
#include "core/extract.h"
#include "core/page_encoding.h"
#include "core/query.h"
#include "core/result_list.h"
#include "search/harvest.h"
#include "search/stored_pages.h"

namespace orvine::cli {

namespace {

// Shows what one engine's patterns take out of one saved page. Extract checks the options, loads
// the definitions and the page, and passes both to ReadPageUnfiltered, whose one result feeds all
// the output: the places with --explain, else the hits, then the next-page request or the reason
// there is none. The EngineRequest goes in with the page's address and comes back with the next
// page's, so it is printed only when read.nextPage is set. Results go to standard output and
// diagnostics to standard error, which keeps the tab-separated lines usable in a pipe.
const char kExtractUsage[] =
    "usage: orvine-cli extract --defs FILE --engine NAME --base URL PAGE [--charset NAME]\n"
    "                          [--explain]\n"
    "\n"
    "Reads the saved result page PAGE exactly as a search reads a received page\n"
    "(in pieces, line breaks next to tags removed) with the FORMAT pattern of the\n"
    "engine NAME of the engine definition text FILE, and prints the hits the\n"
    "search takes from it, before any filter or duplicate test, one line per hit,\n"
    "in page order:\n"
    "  TITLE<TAB>URL<TAB>DESCRIPTION\n"
    "(a TAB, CR or LF inside a field is shown as a blank). A place where the\n"
    "pattern's leading text matches but a capture fails gives no hit, and the\n"
    "page goes on behind it; so does a hit without a URL. Then, when the engine\n"
    "has a MORE template and every VA page variable was found on the page and\n"
    "the next-page request could be composed, one more line:\n"
    "  next<TAB>GET<TAB>ADDRESS?PARAMETERS     or\n"
    "  next<TAB>POST<TAB>ADDRESS<TAB>PARAMETERS\n"
    "Page variables that were not found are named on standard error.\n"
    "\n"
    "  --defs FILE    the engine definition text\n"
    "  --engine NAME  the engine's section name (letter case is ignored when no\n"
    "                 name matches exactly)\n"
    "  --base URL     the address the page was fetched from: links are resolved\n"
    "                 against it, and so is the next-page address\n"
    "  --charset NAME the charset the page was served with (the Content-Type's\n"
    "                 charset=NAME), for a page whose answer named its encoding\n"
    "                 only in its header. Without it, the charset kept beside\n"
    "                 the page in PAGE.charset (search --capture writes it) is\n"
    "                 used; without either, the encoding the page declares in a\n"
    "                 <meta> tag, else UTF-8 while the bytes are valid UTF-8 and\n"
    "                 Windows-1252 from the first byte that is not\n"
    "  --explain      print, in place of the hit lines, one line for every place\n"
    "                 where the pattern's leading text matched:\n"
    "                   OFFSET<TAB>hit<TAB>TITLE<TAB>URL<TAB>DESCRIPTION\n"
    "                   OFFSET<TAB>no hit<TAB>WHY\n"
    "                   OFFSET<TAB>no URL<TAB>WHY\n"
    "                 WHY names the capture that failed and the offset where its\n"
    "                 search began (\"capture URL failed at 2310: no '\">' within\n"
    "                 4000 characters\"); a hit whose later capture failed carries\n"
    "                 the same text as a sixth field. Offsets count bytes, from 0,\n"
    "                 of the page as the search reads it: read into UTF-8, line\n"
    "                 breaks next to tags removed. A page where the leading\n"
    "                 text matches nowhere says so on standard error.\n"
    "\n"
    "Exit status: 0 on success (also when no hit is found), 1 when FILE or PAGE\n"
    "cannot be read, NAME is not defined in FILE, or the arguments are wrong.\n";

// Why a capture failed, for --explain.
std::string FailureText(const HitAttempt& attempt) {
  // The opening shared by every case that names a failed capture. The last return leaves it out,
  // because there no capture failed and only the URL is lacking.
  std::string text =
      "capture " + attempt.failedCapture + " failed at " + std::to_string(attempt.failedAt) + ": ";
  const std::string literal = "'" + attempt.literal + "'";
  switch (attempt.failure) {
    case CaptureFailure::kNoPrefix:
      return text + "no " + literal + " on the rest of the page";
    case CaptureFailure::kNoSuffix:
      // Tested before the length limit: when the page simply ended, naming a limit would send the
      // author looking for the wrong cause.
      if (attempt.ranOut) return text + "the page ends before " + literal;
      {
        // A hit's own fields reach farther than other captures.
        const bool field = EqualsIgnoreCase(attempt.failedCapture, kCaptureTitle) ||
                           EqualsIgnoreCase(attempt.failedCapture, kCaptureUrl) ||
                           EqualsIgnoreCase(attempt.failedCapture, kCapturePreview);
        return text + "no " + literal + " within " +
               std::to_string(field ? kMaxFieldValueLength : kMaxCaptureValueLength) +
               " characters";
      }
    case CaptureFailure::kPattern:
      return text + "the pattern cannot match here (a literal longer than " +
             std::to_string(kMaxCapturePrefixLength) + " characters or a name longer than " +
             std::to_string(kMaxCaptureNameLength) + ")";
    case CaptureFailure::kRefusedValue:
      return text + "the value holds '<' or '>'";
    case CaptureFailure::kSkippedLink:
      // Here literal holds the beginning of the refused link, not a piece of the pattern as in the
      // cases above.
      return text + "its link begins with '" + attempt.literal + "', which is no hit";
    case CaptureFailure::kNextHit:
      return text + "its value runs into the next hit";
    case CaptureFailure::kRequired:
      return text + "it is required and did not match";
    // Listed by name instead of under a default, so that a compiler can warn when a new failure
    // has no text here.
    case CaptureFailure::kNone:
    case CaptureFailure::kNoCapture:
      break;
  }
  return "no capture gives the URL";
}

// Appends to the caller's buffer so that the hit list can grow in one string. The order is the one
// the usage text promises, and AppendFieldText keeps tabs and line breaks in a value from adding
// columns or lines.
void AppendHitFields(std::string& out, const ResultEntry& hit) {
  AppendFieldText(out, hit.title());
  out += '\t';
  AppendFieldText(out, hit.url());
  out += '\t';
  AppendFieldText(out, hit.description());
}

std::string HitFields(const ResultEntry& hit) {
  std::string fields;
  AppendHitFields(fields, hit);
  return fields;
}

SearchEngine* FindEngine(EngineList& engines, std::string_view name) {
  // The exact pass runs over the whole list before case is ignored. With sections Foo and foo, the
  // name foo gives the second and FOO gives the first. The list keeps ownership of the engine
  // returned.
  for (const auto& engine : engines)
    if (engine->name == name) return engine.get();
  for (const auto& engine : engines)
    if (EqualsIgnoreCase(engine->name, name)) return engine.get();
  return nullptr;
}

// Declared ahead because the command record and the function refer to each other.
int Extract(const Args& args);

const Command kExtractCommand{"extract", "show the hits an engine's patterns read from a page",
                              kExtractUsage, Extract};

int Extract(const Args& args) {
  if (WantsHelp(args)) return PrintUsage(kExtractCommand);
  ParsedOptions options;
  std::string error;
  const bool parsed = ParseOptions(args,
                                   {{"--defs", true},
                                    {"--engine", true},
                                    {"--base", true},
                                    {"--charset", true},
                                    {"--explain", false}},
                                   options, error, "extract");
  const std::vector<std::string> pages = options.Positionals();
  // Comes before the test of parsed, so a surplus PAGE is reported even when the options were
  // wrong as well.
  if (pages.size() > 1) return Fail("extract: more than one PAGE given ('" + pages[1] + "')");
  if (!parsed) return Fail(error);
  const std::string* defsOption = options.Value("--defs");
  const std::string* engineOption = options.Value("--engine");
  const std::string* baseOption = options.Value("--base");
  if (!defsOption) return Fail("extract: missing --defs FILE (see orvine-cli extract --help)");
  if (!engineOption) return Fail("extract: missing --engine NAME (see orvine-cli extract --help)");
  if (!baseOption) return Fail("extract: missing --base URL (see orvine-cli extract --help)");
  if (pages.empty()) return Fail("extract: missing PAGE (see orvine-cli extract --help)");
  // The tests above make these dereferences valid. The references point into options, which must
  // therefore live as long as they are used.
  const std::string &defs = *defsOption, &engineName = *engineOption, &base = *baseOption;
  const std::string& pagePath = pages.front();

  // Owns the engine that the reference below refers to, so it has to outlive every use of engine.
  EngineList engines(kEngineListCapacity, kEngineListGrowth);
  errno = 0;
  if (ReadEngineDefinitions(engines, defs) != kDone) {
    int why = errno;
    return Fail("extract: cannot read '" + defs + "': " + std::strerror(why != 0 ? why : EIO));
  }
  SearchEngine* found = FindEngine(engines, engineName);
  if (!found) return Fail("extract: no engine named '" + engineName + "' in '" + defs + "'");
  SearchEngine& engine = *found;

  std::string page;
  // Cleared so that a failure that leaves errno alone is reported as EIO and not as an older
  // error.
  errno = 0;
  if (ReadWholeFile(pagePath, page) != kDone) {
    int why = errno;
    return Fail("extract: cannot read '" + pagePath + "': " + std::strerror(why != 0 ? why : EIO));
  }
  // The search keeps the address of the page it received in the request,
  // within the request's address field.
  EngineRequest request;
  request.address = base.substr(0, EngineRequest::kAddressCapacity - 1);

  // The answer's header is gone: the charset it named comes from the
  // command line or from the capture's companion file.
  const std::string* charsetOption = options.Value("--charset");
  const std::string charset = charsetOption ? *charsetOption : ReadStoredCharset(pagePath);
  // Only a charset typed on the command line is refused when unknown; one read from the companion
  // file is passed on without this test.
  if (charsetOption && EncodingForLabel(charset).empty())
    return Fail("extract: --charset '" + charset + "' names no encoding this program can read");

  const bool explain = options.Has("--explain");
  // The charset is wrapped as a Content-Type, so it reaches the reading in the form a received
  // header would have. The explain flag asks for the places used below.
  const UnfilteredPage read =
      ReadPageUnfiltered(page, engine, request, explain, ContentTypeWithCharset(charset));
  if (explain) {
    for (const HitPlace& place : read.places) {
      std::string line = std::to_string(place.offset) + "\t";
      if (place.outcome == HitPlace::kHit) {
        line += "hit\t" + HitFields(place.entry);
        // A hit can still carry a failure when a later capture did not match. Only then does the
        // line get its sixth field, after offset, "hit", title, URL and description.
        if (place.attempt.failure != CaptureFailure::kNone)
          line += "\t" + FieldText(FailureText(place.attempt));
      } else {
        line += place.outcome == HitPlace::kNoHit ? "no hit\t" : "no URL\t";
        line += FieldText(FailureText(place.attempt));
      }
      std::printf("%s\n", line.c_str());
    }
    // Nothing to explain place by place: the first thing an author must know.
    if (read.places.empty()) {
      const std::string_view format = engine.format;
      // The leading text is everything before the first capture marker. A format without a marker
      // gives npos, and the whole format is taken.
      const std::string_view lead = format.substr(0, format.find(kCaptureMarker));
      // Copied into a string because %s needs a terminating null, which a string_view does not
      // promise.
      std::fprintf(stderr,
                   "orvine-cli: extract: the pattern's leading text '%s' is not on the page\n",
                   std::string(lead).c_str());
    }
  } else {
    // Written in large blocks: a page may give thousands of hits.
    std::string lines;
    for (const ResultEntry& hit : read.hits) {
      AppendHitFields(lines, hit);
      lines += '\n';
      // Writes a block once 1,048,576 bytes have gathered, which bounds the memory used on long
      // hit lists. The write after the loop sends the rest, possibly nothing. Neither result is
      // checked here, since ferror at the end finds a failed write.
      if (lines.size() >= (1u << 20)) {
        std::fwrite(lines.data(), 1, lines.size(), stdout);
        lines.clear();
      }
    }
    std::fwrite(lines.data(), 1, lines.size(), stdout);
  }

  // An engine without MORE says nothing about a next page. Otherwise there are three outcomes: a
  // composed request, all variables found but no request, or the list of variables that were not
  // found.
  if (!engine.more.empty()) {
    if (read.nextPage) {
      // From here address and parameters are those of the next page, no longer the --base value.
      // POST puts the parameters in a field of their own, while GET joins them to the address with
      // a question mark.
      if (request.isPost) {
        std::printf("next\tPOST\t%s\t%s\n", FieldText(request.address).c_str(),
                    FieldText(request.parameters).c_str());
      } else {
        std::printf("next\tGET\t%s?%s\n", FieldText(request.address).c_str(),
                    FieldText(request.parameters).c_str());
      }
    } else if (read.variablesFound) {
      std::fprintf(stderr,
                   "orvine-cli: extract: no next page: MORE names a marker no VA line "
                   "defines\n");
    } else {
      for (const std::string& pattern : read.missingVariables)
        std::fprintf(stderr, "orvine-cli: extract: page variable not found: %s\n",
                     TerminalText(pattern).c_str());
    }
  }

  // The flush reports output still in the buffer, and ferror catches an earlier write that failed
  // even if this flush succeeds.
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    return Fail(std::string("extract: cannot write standard output: ") + std::strerror(errno));
  // Also reached when the page gave no hits or no next page: those are answers, not errors, and a
  // script has to look at the output to tell them apart.
  return 0;
}

}  // namespace

ORVINE_CLI_COMMAND(kExtractCommand);

}  // namespace orvine::cli
