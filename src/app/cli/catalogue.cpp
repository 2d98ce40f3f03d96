// orvine-cli catalogue: build an engine catalogue file from a definition
// text, and list what a catalogue file holds.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/containers.h"
#include "cli/cli.h"
#include "cli/engine_print.h"
#include "core/engine.h"
#include "store/catalogue.h"
#include "store/catalogue_signature.h"
#include "store/record_stream.h"

namespace orvine::cli {

namespace {

// The limit of 16380 is typed out here while CatalogueBuild tests and prints kMaxRecordCount, so a
// change to that constant has to be repeated in this text.
const char kCatalogueUsage[] =
    "usage: orvine-cli catalogue build DEFS OUT VERSION\n"
    "       orvine-cli catalogue list FILE\n"
    "       orvine-cli catalogue sign KEY CATALOGUE\n"
    "       orvine-cli catalogue verify CATALOGUE\n"
    "\n"
    "  build DEFS OUT VERSION   read the engine definition text DEFS and write its\n"
    "                           engines as the engine catalogue file OUT with the\n"
    "                           catalogue version VERSION (the decimal number at its\n"
    "                           start; 0 when it has none; refused when it does not\n"
    "                           fit in 32 bits). OUT is replaced only when the new\n"
    "                           file is complete. A catalogue holds at most 16380\n"
    "                           engines; of a longer text the first are kept, and\n"
    "                           standard error says how many. A text that\n"
    "                           defines no engine is refused.\n"
    "  list FILE                print \"version N\", then every engine of the\n"
    "                           catalogue FILE in the form of `engines check`; the\n"
    "                           number of engines goes to standard error as\n"
    "                           \"N engines\". A file without the catalogue signature\n"
    "                           lists as an empty catalogue.\n"
    "  sign KEY CATALOGUE       sign the file CATALOGUE with the Ed25519 private key\n"
    "                           in the PEM file KEY, writing the signature (64\n"
    "                           bytes) to CATALOGUE.sig. The engine update accepts\n"
    "                           a catalogue only with a signature, fetched from its\n"
    "                           address with .sig added, by the key built into the\n"
    "                           program.\n"
    "  verify CATALOGUE         check CATALOGUE.sig against CATALOGUE and the key\n"
    "                           built into the program; prints \"signature good\"\n"
    "                           (with \"(development key)\" when the built-in key is\n"
    "                           the development one).\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be read or written, DEFS\n"
    "defines no engine, a signature does not match, or the arguments are wrong.\n";

// Zero stands for a failure that set no errno; it is shown as an I/O error, since strerror(0)
// would describe success.
std::string Reason(int why) {
  return std::strerror(why != 0 ? why : EIO);
}

// How many engines the definition text at path defines (its section lines),
// whether a list took them or not; 0 when it cannot be read.
int DefinedEngines(const std::string& path) {
  std::string text;
  if (ReadWholeFile(path, text) != kDone) return 0;
  std::string_view rest(text);
  // A UTF-8 byte order mark is no part of the first line; left in place, it would stand before the
  // "[" of a section that opens the text.
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  std::size_t position = 0;
  std::string line, key, value;
  int sections = 0;
  while (ReadDefinitionLine(rest, position, line)) {
    // key and value are only scratch space for the classifier; nothing but the kind of line counts
    // here, so a section name that occurs twice counts twice.
    if (ClassifyDefinitionLine(line, key, kDefinitionKeyCapacity, value,
                               kDefinitionValueCapacity) == kDefinitionSection)
      ++sections;
  }
  return sections;
}

// The arguments, the version and the definitions are checked before WriteCatalogue is reached, so
// a refusal up to there leaves OUT untouched. Engines beyond the limit cause a note on standard
// error, not a failure: the exit status is still 0.
int CatalogueBuild(const Args& args) {
  if (args.size() != 3)
    return Fail("catalogue build: expects DEFS OUT VERSION (see orvine-cli catalogue --help)");
  const std::string& defs = args[0];
  const std::string& out = args[1];
  int32_t version = 0;
  // Only the number at the start counts: "12b" gives 12 and "beta" gives 0, both accepted, while
  // "4294967296" is refused.
  if (!ReadVersionNumber(args[2], version))
    return Fail("catalogue build: VERSION '" + args[2] + "' does not fit in 32 bits");
  EngineList engines = CreateEngineList();
  // Cleared so that a failure which sets no errno is not reported with the code of some earlier
  // call; Reason then falls back to EIO.
  errno = 0;
  if (ReadEngineDefinitions(engines, defs) != kDone)
    return Fail("catalogue build: cannot read '" + defs + "': " + Reason(errno));
  // A text in which no engine was found (not a definition text, or one
  // whose lines end in a lone CR) would replace OUT with a catalogue that
  // can search nothing, which the program then refuses to use.
  if (engines.Count() == 0)
    return Fail("catalogue build: '" + defs + "' defines no engine; '" + out +
                "' is left as it is");
  errno = 0;
  if (WriteCatalogue(engines, out, version) != kDone)
    return Fail("catalogue build: cannot write '" + out + "': " + Reason(errno));
  // A full list takes no more: say so rather than drop the rest unseen.
  const int defined = engines.Count() >= kMaxRecordCount ? DefinedEngines(defs) : engines.Count();
  // Below the limit, defined is the list's own count, so the text is not read again and no note is
  // printed. With a limit of 16380, a text of 16400 sections gives 16400 > 16380 and the note says
  // the first 16380 of the 16400 were kept. If the second reading fails, DefinedEngines answers 0
  // and the note is left out.
  if (defined > engines.Count())
    std::fprintf(stderr,
                 "orvine-cli: catalogue build: kept the first %d of the %d engines of '%s' (a "
                 "catalogue holds at most %d)\n",
                 engines.Count(), defined, TerminalText(defs).c_str(), kMaxRecordCount);
  std::fprintf(stderr, "%d engines\n", engines.Count());
  return 0;
}

// The version and the engines go to standard output and the count to standard error, so redirected
// output holds catalogue data alone.
int CatalogueList(const Args& args) {
  if (args.size() != 1)
    return Fail("catalogue list: expects one FILE (see orvine-cli catalogue --help)");
  const std::string& path = args[0];
  EngineList engines = CreateEngineList();
  int32_t version = 0;
  errno = 0;
  if (ReadCatalogue(engines, version, path) != kDone)
    return Fail("catalogue list: cannot read '" + path + "': " + Reason(errno));
  std::printf("version %d\n", version);
  bool written = true;
  // PrintEngine stands left of && so that it runs for each engine even after a write has failed;
  // written stays false from the first failure on.
  for (const auto& engine : engines) written = PrintEngine(stdout, *engine) == kDone && written;
  // Standard output is buffered, so a full disk may show only at this flush, which therefore has
  // to come before success is reported.
  if (std::fflush(stdout) != 0 || !written || std::ferror(stdout))
    return Fail(std::string("catalogue list: cannot write standard output: ") + Reason(errno));
  std::fprintf(stderr, "%d engines\n", engines.Count());
  return 0;
}

// The signature is made over the catalogue's bytes as read from the file, so a catalogue whose
// content changes has to be signed again.
int CatalogueSign(const Args& args) {
  if (args.size() != 2)
    return Fail("catalogue sign: expects KEY CATALOGUE (see orvine-cli catalogue --help)");
  const std::string& keyPath = args[0];
  const std::string& path = args[1];
  std::string key, catalogue, signature, error;
  errno = 0;
  if (ReadWholeFile(keyPath, key) != kDone)
    return Fail("catalogue sign: cannot read '" + keyPath + "': " + Reason(errno));
  errno = 0;
  if (ReadWholeFile(path, catalogue) != kDone)
    return Fail("catalogue sign: cannot read '" + path + "': " + Reason(errno));
  // SignCatalogue explains a failure in error, so errno is not consulted here.
  if (SignCatalogue(catalogue, key, signature, error) != kDone)
    return Fail("catalogue sign: '" + keyPath + "': " + error);
  const std::string out = path + std::string(kCatalogueSignatureSuffix);
  errno = 0;
  std::unique_ptr<StreamDevice> file = OpenFileForReplacing(out);
  // The || chain stops at the first failure: nothing is called on a null file, and Commit runs
  // only after the whole signature was written.
  if (!file || !file->Write(reinterpret_cast<const uint8_t*>(signature.data()), signature.size()) ||
      !file->Commit()) {
    // Saved before Abandon, which may overwrite errno with a code of its own.
    const int why = errno;
    if (file) file->Abandon();
    return Fail("catalogue sign: cannot write '" + out + "': " + Reason(why));
  }
  return 0;
}

// A missing .sig file ends as a read error, before any signature check; either way the exit status
// is 1.
int CatalogueVerify(const Args& args) {
  if (args.size() != 1)
    return Fail("catalogue verify: expects one CATALOGUE (see orvine-cli catalogue --help)");
  const std::string& path = args[0];
  const std::string sigPath = path + std::string(kCatalogueSignatureSuffix);
  std::string catalogue, signature;
  errno = 0;
  if (ReadWholeFile(path, catalogue) != kDone)
    return Fail("catalogue verify: cannot read '" + path + "': " + Reason(errno));
  errno = 0;
  if (ReadWholeFile(sigPath, signature) != kDone)
    return Fail("catalogue verify: cannot read '" + sigPath + "': " + Reason(errno));
  if (VerifyCatalogueSignature(catalogue, signature) != kDone)
    return Fail("catalogue verify: '" + path + "': the catalogue's signature does not match");
  std::printf("signature good%s\n", TrustedCatalogueKeyIsDevelopment() ? " (development key)" : "");
  return 0;
}

// Declared ahead because the two refer to each other: kCatalogueCommand holds the address of
// Catalogue, and Catalogue prints its help from kCatalogueCommand.
int Catalogue(const Args& args);

const Command kCatalogueCommand{"catalogue", "build and list engine catalogue files",
                                kCatalogueUsage, Catalogue};

int Catalogue(const Args& args) {
  // Tested before the dispatch and for a help word in any position, so "catalogue build --help"
  // prints the usage instead of failing on the argument count.
  if (WantsHelp(args)) return PrintUsage(kCatalogueCommand);
  // The handlers get only the words after the subcommand: for "build a b 7" CatalogueBuild sees a,
  // b and 7, hence its test for three.
  return RunSubcommand(args,
                       {{"build", CatalogueBuild},
                        {"list", CatalogueList},
                        {"sign", CatalogueSign},
                        {"verify", CatalogueVerify}},
                       "catalogue");
}

}  // namespace

// Runs during static initialisation and hands over a copy of the record, so it has to stand below
// the definition of kCatalogueCommand.
ORVINE_CLI_COMMAND(kCatalogueCommand);

}  // namespace orvine::cli
