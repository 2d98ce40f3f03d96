// orvine-cli update-info: make and list update descriptions (the publisher's
// side). orvine-cli update: bring the engine catalogue up to date from the
// update server, as the desktop's Update Engines command does.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/program_files.h"
#include "base/text.h"
#include "cli/cli.h"
#include "core/engine.h"
#include "net/socket_layer.h"
#include "store/builtin_texts.h"
#include "store/catalogue.h"
#include "store/preferences.h"
#include "store/program_data.h"
#include "store/update.h"
#include "store/update_info.h"
#include "store/update_texts.h"

namespace orvine::cli {

namespace {

// Reads errno at the moment of the call, so it has to be called before anything else that could
// change it. A zero errno is reported as EIO, since the text for 0 would describe a success.
std::string Reason() {
  return std::strerror(errno != 0 ? errno : EIO);
}

// ---- update-info ------------------------------------------------------------

const char kUpdateInfoUsage[] =
    "usage: orvine-cli update-info build TEXT OUT\n"
    "       orvine-cli update-info list FILE\n"
    "\n"
    "  build TEXT OUT   read the text form TEXT and write the update description\n"
    "                   OUT that the update server offers. TEXT holds key lines:\n"
    "                     VERSION=n     the catalogue version on offer (the\n"
    "                                   decimal number at its start; refused\n"
    "                                   when it does not fit in 32 bits)\n"
    "                     URL=address   one line per download address of the\n"
    "                                   catalogue (only https addresses are ever\n"
    "                                   downloaded from)\n"
    "                   other lines are ignored. OUT is replaced only when the new\n"
    "                   file is complete.\n"
    "  list FILE        print the update description FILE as VERSION=n and one\n"
    "                   URL=address line per address.\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be read or written, FILE is\n"
    "no update description, or the arguments are wrong.\n";

// The value of the VERSION line the text form's reader goes by (the last
// one), nullopt when there is none.
std::optional<std::string> VersionValue(std::string_view text) {
  std::optional<std::string> version;
  std::size_t position = 0;
  std::string line, key, value;
  while (ReadDefinitionLine(text, position, line)) {
    // Each further VERSION line replaces the value before it, so VERSION=5 followed by VERSION=7
    // answers 7. The key is compared without regard to case, and lines of other kinds are passed
    // over.
    if (ClassifyDefinitionLine(line, key, kUpdateTextKeyCapacity, value,
                               kUpdateTextValueCapacity) == kDefinitionKey &&
        EqualsIgnoreCase(key, "VERSION"))
      version = value;
  }
  return version;
}

int UpdateInfoBuild(const Args& args) {
  if (args.size() != 2)
    return Fail("update-info build: expects TEXT OUT (see orvine-cli update-info --help)");
  const std::string& textPath = args[0];
  const std::string& out = args[1];
  std::string text;
  errno = 0;
  if (ReadWholeFile(textPath, text) != kDone)
    return Fail("update-info build: cannot read '" + textPath + "': " + Reason());
  // A number past 32 bits would be offered as the largest version there is,
  // so no later catalogue would ever look newer: refused rather than cut.
  int32_t version = 0;
  if (std::optional<std::string> value = VersionValue(text);
      value && !ReadVersionNumber(*value, version))
    return Fail("update-info build: VERSION '" + *value + "' does not fit in 32 bits");
  UpdateInfo info;
  ParseUpdateInfoText(info, text);
  errno = 0;
  if (WriteUpdateInfo(info, out) != kDone)
    return Fail("update-info build: cannot write '" + out + "': " + Reason());
  return 0;
}

int UpdateInfoList(const Args& args) {
  if (args.size() != 1)
    return Fail("update-info list: expects one FILE (see orvine-cli update-info --help)");
  const std::string& path = args[0];
  auto stream = OpenRecordStream(path, false);
  if (!stream) return Fail("update-info list: cannot read '" + path + "': " + Reason());
  UpdateInfo info;
  const Status read = ReadUpdateInfo(info, *stream);
  (void)CloseRecordStream(std::move(stream));  // a reader: nothing to lose
  if (read != kDone) return Fail("update-info list: '" + path + "' is not an update description");
  // The addresses come from whoever made the file: no control reaches the
  // terminal.
  std::string listing = TerminalText(ListUpdateInfo(info), "\n");
  if (std::fwrite(listing.data(), 1, listing.size(), stdout) != listing.size() ||
      std::fflush(stdout) != 0)
    return Fail("update-info list: cannot write standard output: " + Reason());
  return 0;
}

// Declared ahead because the command record and the function refer to each other.
int UpdateInfoCommand(const Args& args);

const Command kUpdateInfoCommand{"update-info", "build and list update descriptions",
                                 kUpdateInfoUsage, UpdateInfoCommand};

int UpdateInfoCommand(const Args& args) {
  if (WantsHelp(args)) return PrintUsage(kUpdateInfoCommand);
  return RunSubcommand(args, {{"build", UpdateInfoBuild}, {"list", UpdateInfoList}}, "update-info");
}

// ---- update -------------------------------------------------------------------

const char kUpdateUsage[] =
    "usage: orvine-cli update [--from URL] [--proxy HOST:PORT]\n"
    "\n"
    "Fetch the update description and, when it offers a catalogue newer than\n"
    "the engine catalogue in use, download it into the user's data folder\n"
    "($XDG_DATA_HOME/orvine, or the program directory of a build tree or of\n"
    "$ORVINE_HOME); the shipped catalogue is never written. The download\n"
    "replaces the user's catalogue only when it is signed by the catalogue key\n"
    "built into the program (the signature is fetched from the catalogue's\n"
    "address with .sig added) and is a complete catalogue with at least one\n"
    "engine; the old one stays otherwise. No download may be longer than 8 MiB.\n"
    "The engine selection of the preferences is kept by name (engines new in\n"
    "the catalogue start disabled in the desktop program).\n"
    "\n"
    "  --from URL          the update description to read (an https address; for\n"
    "                      mirrors), instead of the built-in one\n"
    "  --proxy HOST:PORT   go through this HTTP proxy\n"
    "\n"
    "The transfer status goes to standard error; Ctrl-C cancels the transfer.\n"
    "A catalogue in the user's folder is used while its version is not older\n"
    "than the shipped one's.\n"
    "Certificates are verified against the system's trust store\n"
    "(SSL_CERT_FILE and SSL_CERT_DIR as OpenSSL reads them).\n"
    "\n"
    "Exit status: 0 when the catalogue was replaced or is up to date, 1 when\n"
    "the update failed (the catalogue is then as it was).\n";

// Local to this file. The search command has a flag of the same name that holds a signal number;
// this one is just 0 or 1.
volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
  g_interrupted = 1;
  // This runs inside the signal handler, so SetNetStop has to stay limited to work that is
  // permitted in signal context: no allocation, no locks, no stdio.
  SetNetStop(true);
}

// The progress display of the terminal: the caption of each transfer, then
// every new status text, one line each.
class TerminalProgress : public UpdateProgressHost {
 public:
  bool BeginProgress() override {
    if (active_) return false;
    active_ = true;
    last_.clear();
    g_interrupted = 0;
    return true;
  }
  bool EndProgress() override {
    active_ = false;
    return g_interrupted != 0;
  }
  void ShowProgress(const UpdateProgress& progress) override {
    std::string text = UpdateProgressText(progress);
    if (progress.step != UpdateStep::kTransferStarts) {
      if (text == last_) return;
      last_ = text;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
  }

 private:
  bool active_ = false;
  std::string last_;
};

// Splits at the last colon and writes host and port only when everything fits. proxyhost:3128
// gives proxyhost and 3128; :3128 and proxyhost: are refused by the colon tests, and
// proxyhost:70000 by the range test.
bool ParseHostPort(const std::string& text, std::string& host, int& port) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
  for (size_t i = colon + 1; i < text.size(); ++i)
    if (!IsAsciiDigit(text[i])) return false;
  long n = ReadDecimalInteger(std::string_view(text).substr(colon + 1));
  if (n < 1 || n > 65535) return false;
  host = text.substr(0, colon);
  port = static_cast<int>(n);
  return true;
}

std::string FailureMessage(const UpdateRequest& request) {
  std::string message(BuiltInText(TextId::kUpdateFailed));
  message += " (";
  message += TerminalText(UpdateFailureReason(request));
  message += ")";
  return message;
}

int UpdateCommand(const Args& args);

const Command kUpdateCommand{"update", "bring the engine catalogue up to date from the web",
                             kUpdateUsage, UpdateCommand};

int UpdateCommand(const Args& args) {
  if (WantsHelp(args)) return PrintUsage(kUpdateCommand);
  UpdateRequest request;
  request.url = std::string(BuiltInText(TextId::kUpdateAddress));
  ParsedOptions options;
  std::string error;
  const bool parsed =
      ParseOptions(args, {{"--from", true}, {"--proxy", true}}, options, error, "update");
  const std::string help = " (see orvine-cli update --help)";
  // The values are checked in the order given, before a fault further on.
  for (const ParsedOptions::Item& item : options.items) {
    if (item.option == nullptr)
      return Fail("update: unexpected argument '" + item.value + "'" + help);
    if (std::string_view(item.option) == "--from") {
      request.url = item.value;
    } else {
      std::string host;
      int port = 0;
      if (!ParseHostPort(item.value, host, port))
        return Fail("update: --proxy expects HOST:PORT, not '" + item.value + "'");
      request.useProxy = 1;
      request.proxyHost = host;
      request.proxyPort = port;
    }
  }
  // update names the whole word it cannot use, and its usage, in every fault.
  if (!parsed && options.fault == OptionFault::kNeedsValue)
    return Fail("update: " + options.faultOption + " needs a value" + help);
  if (!parsed) return Fail("update: unexpected argument '" + options.faultWord + "'" + help);
  if (!IsHttpsAddress(request.url))
    return Fail("update: '" + request.url + "' is not an https address");

  request.cataloguePath = UserCataloguePath();
  EnsureParentDirectory(request.cataloguePath);
  {
    // The offer is weighed against the catalogue the program runs with: the
    // shipped one while the user has none of their own (or an older one).
    // No catalogue at all: any catalogue on offer is newer.
    int32_t version = 0;
    request.currentVersion =
        ReadCatalogueVersion(CataloguePath(), version) == kDone ? version : INT32_MIN;
  }
  std::srand(static_cast<unsigned>(std::time(nullptr)));

  NetStartup();
  SetNetTimeout(static_cast<uint32_t>(Preferences{}.timeoutSeconds) * 1000u, true);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESETHAND;  // a second Ctrl-C ends the program
  sigemptyset(&action.sa_mask);
  struct sigaction previous {
  }, previousTerm{};
  sigaction(SIGINT, &action, &previous);
  // SIGTERM cancels as Ctrl-C does: the catalogue is left as it was.
  sigaction(SIGTERM, &action, &previousTerm);

  TerminalProgress progress;
  ResetUpdateCheck(request);
  UpdateResult result = CheckForUpdate(request, progress);

  sigaction(SIGINT, &previous, nullptr);
  sigaction(SIGTERM, &previousTerm, nullptr);
  NetShutdown();

  switch (result) {
    case kUpdateReplaced: {
      EngineList engines = CreateEngineList();
      int32_t version = 0;
      // The file was checked before it replaced the old one; a reread that
      // fails shows as version 0 with no engines.
      static_cast<void>(ReadCatalogue(engines, version, request.cataloguePath));
      std::fprintf(stderr, "%s: version %d, %d engines\n", request.cataloguePath.c_str(), version,
                   engines.Count());
      std::printf("%s\n", std::string(BuiltInText(TextId::kUpdateDone)).c_str());
      return 0;
    }
    case kUpdateUpToDate:
      std::printf("%s\n", std::string(BuiltInText(TextId::kUpdateUpToDate)).c_str());
      return 0;
    default:
      return Fail(FailureMessage(request));
  }
}

}  // namespace

ORVINE_CLI_COMMAND(kUpdateInfoCommand);
ORVINE_CLI_COMMAND(kUpdateCommand);

}  // namespace orvine::cli
