// Hit harvesting: how the hits of a result page reach the result list, with
// the limits of a search. Every reading of a page goes through one
// PageReader: the normal search (scheduler.h), capture and replay
// (capture_replay.h), and the engine authors' commands (extract, engines
// test, through ReadPageUnfiltered). So filters, duplicate tests, limits,
// the next-page variables and the hit callback behave the same in all of
// them, and what `extract` prints is what a search takes.
//
// A page is never held whole. It passes through one buffer of
// kPageBufferCapacity bytes: each new piece is appended behind the bytes
// carried from the previous one, cleaned (StripTagWhitespace) and mined, but
// only hits that begin in the first half of the buffer are taken; the tail
// from where the next hit begins (only the last few bytes when the format's
// leading text is nowhere behind the last hit taken; the second half when
// nothing tells) moves to the front and waits for the next piece. So a hit
// that straddles the end of a piece is found once, in the following pass. When the page has ended,
// a final pass mines the carried bytes whole.
//
// The next-page variables are searched with a scan position of their own,
// over the whole buffer in every pass: a variable found whole is taken; one
// whose search ran into the end of the buffer (it may lie across it) is
// tried again from its start in the next pass, and the carried tail is made
// long enough to keep that start. So a variable is found wherever it lies on
// the page, and no piece is searched twice for the same variable.
//
// An engine with several patterns (FORMAT lines) reads each page with one of
// them: in the first pass where any of them finds a hit with a URL, the
// first of them (in definition order) that does so is chosen, and it reads
// the rest of the page. Until then the first pattern's places are the ones
// reported.
//
// A place where the format's leading text matches but a capture fails gives
// no hit, and the reading goes on behind that leading text. A hit without a
// URL is not offered to the result list and not counted; a hit with a URL
// but no title is.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine.h"
#include "core/extract.h"
#include "core/page_encoding.h"
#include "core/query.h"
#include "core/result_list.h"
#include "search/search_run.h"

namespace orvine {

// The limits of a search, read from the run's preferences at the moment
// asked: more than kMaxSearchResults entries or at least maxHitsTotal...
bool TotalLimitReached(const SearchRun& run);
// ...and the engine's tally at maxHitsPerEngine.
bool EngineLimitReached(const SearchRun& run, const EngineTally& tally);
// The total limit ends the whole search: run.limitReached, so no engine
// starts, no further page is requested and the engines in flight end with
// "limit". The network's stop flag is left alone: the limit ends this run,
// not whatever else uses the network.
void EndSearchAtLimit(SearchRun& run);

// One place of a page where the format's leading text matched, as the
// reading saw it (orvine-cli extract --explain). Offsets count in the
// cleaned page text (StripTagWhitespace applied piece by piece).
struct HitPlace {
  enum Outcome : int {
    kHit = 0,  // a hit came out and was offered to the result list
    kNoHit,    // the first capture failed: attempt says which and where
    kNoUrl,    // some captures matched, but the URL is empty: not offered
  };
  Outcome outcome = kHit;
  std::size_t offset = 0;
  HitAttempt attempt;  // its offsets are of the cleaned page too
  ResultEntry entry;   // the hit as extracted (kHit, kNoUrl)
};

// Bytes of a page without hits kept for the block-page guess (block and
// CAPTCHA pages are a few kilobytes).
inline constexpr std::size_t kBlockWatchCapacity = 65536;
// Bytes of a page without hits kept for the "markup changed?" ending and a
// repair of the engine's definition: a result page is far smaller.
inline constexpr std::size_t kKeptPageCapacity = 4 << 20;

// The reading of one result page, piece by piece.
//
//   reader.Start(buffer, capacity, engine, tally, request, run);
//   while (a piece arrives) { copy it into reader.Space(); reader.AddPiece(n); }
//   reader.Finish();
//
// buffer holds at least capacity + 1 bytes and outlives the reading, and so
// do the engine, its tally, the request and the run. An accepted hit counts
// in the tally and in the engine's account of the run, when it has one.
//
// The pieces are the page's bytes as received; the reader turns them into
// UTF-8 (PageDecoder) before they are cleaned and mined, so offsets count in
// the UTF-8 text. A piece may then give more text than it had bytes: it is
// mined in as many passes as it takes.
class PageReader {
 public:
  // Bytes one piece may have.
  static constexpr std::size_t kPieceCapacity = 65536;

  // No page variable found yet; nothing is carried. contentType is the
  // answer's Content-Type value (empty for a stored page): its charset, when
  // it names one, is the page's encoding.
  void Start(char* buffer, int capacity, const SearchEngine& engine, EngineTally& tally,
             EngineRequest& request, SearchRun& run, std::string_view contentType = {});
  // Where the next piece goes: kPieceCapacity bytes of the reader's own,
  // so that one receive can take what a fast server has sent.
  std::span<char> Space();
  // The piece of length bytes just written into Space(): decoded, then, for
  // as long as the decoded text fills the buffer's free space, cleaned,
  // harvested (non-final passes) and the unmined tail carried to the front.
  // Text that does not fill it waits for the next piece or Finish, so every
  // pass but the last mines a full buffer, however the page was cut into
  // pieces. Answers goOn: true go on, false stop this engine (a limit).
  bool AddPiece(int length);
  // The same for a piece the caller holds, read where it lies (no copy into
  // Space()); bytes need not outlive the call.
  bool AddBytes(std::string_view bytes);
  // The end of the page: while goOn holds and a piece was read, the
  // final pass over the carried bytes; when every page variable was found,
  // the next page's request is composed into the request (goOn false when that
  // fails); then the page variables are released, and nextPage is false
  // without goOn. Answers goOn.
  bool Finish();

  bool goOn() const { return goOn_; }
  // A next-page request has been composed into the request (by Finish).
  bool nextPage() const { return nextPage_; }
  // Every page variable has been found on this page.
  bool markerFound() const { return markerFound_; }
  // A piece was read.
  bool extracted() const { return extracted_; }
  // Which of the engine's patterns (EngineFormats) reads this page; -1
  // while none has found a hit.
  int chosenFormat() const { return format_; }
  // Bytes at the front of the buffer that came from the previous piece.
  int carried() const { return carried_; }
  // After Finish: the patterns of the page variables that were not found
  // (empty when the engine has no next-page template).
  const std::vector<std::string>& missingVariables() const { return missingVariables_; }

  // When set, every place of the page where the leading text matched.
  std::function<void(const HitPlace& place)> onPlace;

 private:
  // Passes over the text the decoder has ready: while it fills the free
  // space of the buffer, or all of it when the page has ended.
  void Drain(bool pageEnded);
  // The free space of the buffer, behind the carried bytes.
  std::span<char> FreeSpace() const;
  // One non-final pass over `cleaned` new bytes of text behind the carried
  // ones, cleaned (StripTagWhitespace) as they were put there.
  void Pass(int cleaned);
  // Where in the buffer the next hit can begin, at or behind hitFrom_.
  std::size_t NextHitPlace();
  // One pass over the total bytes now in the buffer.
  void Harvest(bool final);
  // Offers one extracted hit to the result list under the limits.
  void TakeHit();
  // Whether the pattern would find a hit with a URL in this pass, from the
  // mining position (one that begins in the first half, unless final).
  bool FindsHit(std::string_view page, std::string_view format, bool final);
  // The pattern the page is read with (the first until one is chosen).
  std::string_view Format() const { return formats_[format_ < 0 ? 0 : format_]; }
  // Searches the page variables not yet found, each from its own position.
  void SearchVariables(std::string_view page, bool final);
  void Place(HitPlace::Outcome outcome, bool withEntry);
  // Keeps the start of a page that has given no hit yet, for the block-page
  // guess at Finish.
  void WatchForBlockPage(std::string_view text);

  char* buffer_ = nullptr;
  int capacity_ = 0;
  const SearchEngine* engine_ = nullptr;
  EngineTally* tally_ = nullptr;
  EngineRequest* request_ = nullptr;
  SearchRun* run_ = nullptr;
  EngineAccount* account_ = nullptr;  // the engine's account of the run, if any
  bool goOn_ = true;
  bool nextPage_ = false;
  bool markerFound_ = false;
  bool extracted_ = false;
  int carried_ = 0;
  int total_ = 0;
  std::size_t hitFrom_ = 0;  // where the next pass mines hits from
  int hitsOnPage_ = 0;       // places that gave a hit with a URL
  // The page's text while it has no hit, for the block-page guess (its
  // first kBlockWatchCapacity bytes) and the "markup changed?" ending (the
  // whole page): only as much as the engine's account will look at.
  std::string keptPage_;
  std::size_t keepLimit_ = 0;
  std::string pageAddress_;                // the address the page came from
  std::size_t dropped_ = 0;                // cleaned bytes dropped from the front so far
  std::vector<std::size_t> variableFrom_;  // per page variable: where its search goes on
  CapturedVariables variables_;            // per page variable: its value once found
  std::vector<std::string> missingVariables_;
  std::vector<std::string_view> formats_;  // the engine's patterns, in order
  int format_ = -1;                        // the one chosen for this page
  ResultEntry scratch_ = CreateResultEntry();
  HitAttempt attempt_;
  ScanMemo memo_;          // of the hits' searches
  ScanMemo variableMemo_;  // of the page variables' searches
  PageDecoder decoder_;
  std::unique_ptr<char[]> piece_;  // Space(), kPieceCapacity bytes once asked for
};

// Reads a page held in memory through reader in pieces of the buffer's free
// space, as a received or stored page is read; the reader is started by the
// caller and finished here. Answers goOn.
int ReadPageInPieces(std::string_view page, PageReader& reader);

// Every hit a page gives, read as a search reads it (ReadPageInPieces) but
// with every hit let through: no filter, no duplicate test, no limit short
// of the result list's own. For the engine authors' commands.
struct UnfilteredPage {
  std::vector<ResultEntry> hits;
  std::vector<HitPlace> places;               // only when asked for
  bool nextPage = false;                      // the request then holds the next page's
  bool variablesFound = false;                // every page variable was found
  std::vector<std::string> missingVariables;  // patterns of those not found
};
// request holds the page's address (links resolve against it); it receives
// the next page's request when one is composed. contentType as for
// PageReader::Start: the Content-Type the page was served with, when known.
UnfilteredPage ReadPageUnfiltered(std::string_view page, const SearchEngine& engine,
                                  EngineRequest& request, bool wantPlaces = false,
                                  std::string_view contentType = {});

}  // namespace orvine
