// The engine catalogue file: the engine list the program runs with, and its
// version, as written by `catalogue build` and replaced by the engine update.
//
// Layout: the 18-byte signature, the signed 32-bit version, the signed
// 16-bit engine count, then the engine records back to back. Each record's
// texts are shift strings (ShiftEncode under the built-in catalogue keys):
// name, url, file, action, more, the page variables (count, then one pattern
// each), the escapeVariables byte, format, operators, closeness.
//
// Keys added since (the alternate FORMAT lines, UNWRAP, HEADER, PAGE) follow
// the last record, in a block of their own that only a catalogue using them
// has: kCatalogueKeysSignature, the block's layout number (signed 32-bit),
// the engine count (signed 16-bit), then per engine in record order the
// alternate formats, the unwraps, the headers (each a count and shift
// strings), the page kind byte, the required capture names (a shift
// string), the confine byte and (layout 2 on) the skipped link beginnings (a
// count and shift strings). A catalogue without the block reads as
// before, and a reader that knows nothing of it reads the records all the
// same (it stops behind the last one).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/containers.h"
#include "base/status.h"
#include "core/engine.h"
#include "store/record_stream.h"

namespace orvine {

// 0x1A, "QXRMFGqvtEngines", 0x1A.
inline constexpr std::string_view kCatalogueSignature{"\x1AQXRMFGqvtEngines\x1A", 18};
// Engine texts are read with this maxSize (at most 999 characters kept) and
// page variable patterns with this capacity (the same 999). Longer stored
// values are cut there.
inline constexpr int32_t kCatalogueTextReadSize = 1000;
inline constexpr int32_t kPageVariablePatternCapacity = 1000;
// The block of the later keys behind the records.
inline constexpr std::string_view kCatalogueKeysSignature{"\x1AQXRMFGqvtEngineKeys\x1A", 21};
inline constexpr int32_t kCatalogueKeysLayout = 2;

// The six keys of the record's text fields (three serve two fields each).
struct CatalogueKeys {
  std::string_view name;      // name
  std::string_view address;   // url, file
  std::string_view action;    // action, closeness
  std::string_view more;      // more, operators
  std::string_view variable;  // page variable patterns
  std::string_view format;    // format
};
// The keys every catalogue of this program is written with.
const CatalogueKeys& BuiltInCatalogueKeys();

EngineList CreateEngineList();

// Reads a catalogue into an empty list. 0 when the file cannot be opened
// (nothing changes). A file without the signature reads as an empty
// catalogue: 1, no engine, version unchanged. A truncated file is not
// detected: what is missing reads as empty texts and zero bytes.
[[nodiscard]] Status ReadCatalogue(EngineList& engines, int32_t& version, const std::string& path);
// The same from an open stream; always kDone.
Status ReadCatalogue(EngineList& engines, int32_t& version, RecordStream& stream);

// The check a downloaded catalogue passes before it replaces the catalogue
// file: kDone when it reads as a complete catalogue (the signature, the
// version, a count of at least one engine, and every engine record it
// announces whole to its last field), else kFailed. Bytes behind the last
// record do not count.
// version, when given, receives the catalogue's version on success.
[[nodiscard]] Status CheckCatalogue(RecordStream& stream, int32_t* version = nullptr);
// The same over the file at path (kFailed when it cannot be opened), and
// over bytes in memory.
[[nodiscard]] Status CheckCatalogueFile(const std::string& path, int32_t* version = nullptr);
[[nodiscard]] Status CheckCatalogueBytes(std::string_view bytes);

// Writes the catalogue in place of path. 1 only when the whole file is
// stored; on any failure 0, and a file that was there stays as it was.
[[nodiscard]] Status WriteCatalogue(const EngineList& engines, const std::string& path,
                                    int32_t version);
// The fields only, onto an open writer (CloseRecordStream tells whether they
// were stored).
void WriteCatalogue(const EngineList& engines, RecordStream& stream, int32_t version);

// The element forms of the engine and page variable lists.
void WriteEngine(RecordStream& stream, const SearchEngine& engine);
std::unique_ptr<SearchEngine> ReadEngine(RecordStream& stream);
std::unique_ptr<PageVariable> CreatePageVariable();
void WritePageVariable(RecordStream& stream, const PageVariable& variable);
std::unique_ptr<PageVariable> ReadPageVariable(RecordStream& stream);

// --- the user's selection, by engine name -------------------------------------

// Every engine's enabled := flag.
void SetAllEnginesEnabled(EngineList& engines, uint8_t flag);
// enabled := whether the engine's name is in names (exact case).
void ApplyEngineSelection(EngineList& engines, const StringList& names);
// names := the names of the enabled engines, in catalogue order.
void CollectEngineSelection(const EngineList& engines, StringList& names);

}  // namespace orvine
