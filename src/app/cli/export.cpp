// orvine-cli export: write a project's results as an HTML page, a plain
// listing or comma-delimited text beside the project file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/cli.h"
#include "core/result_list.h"
#include "store/export.h"

namespace orvine::cli {

// Runs the export subcommand: the first word picks a row of kForms, the second names the project
// to load, and that row's writer produces the file whose path is then printed. Extension and
// writer sit together in the table, so Export needs no branch for each form. LoadProjectForCli is
// declared before the unnamed namespace because a declaration inside it would name a different
// function.
[[nodiscard]] Status LoadProjectForCli(const std::string& what, const std::string& path,
                                       SearchProject& project);

namespace {

const char kExportUsage[] =
    "usage: orvine-cli export html|txt|csv PROJECT [--output FILE]\n"
    "\n"
    "  Writes the results of the project file PROJECT beside it (or to FILE)\n"
    "  and prints the path of the written file:\n"
    "    html   an HTML page, PROJECT with the extension .htm\n"
    "    txt    a plain listing (title, url, description), extension .txt\n"
    "    csv    comma-delimited text (RFC 4180): a header row, then one record\n"
    "           per result with the fields title, url, position (counted from\n"
    "           1), engine, description; extension .csv\n"
    "  An export never replaces PROJECT itself: when PROJECT already has the\n"
    "  export's extension, \"-export\" goes in front of it (x.htm gives\n"
    "  x-export.htm), as in the desktop program.\n"
    "\n"
    "Options:\n"
    "  --output FILE  write the export to FILE (replacing a file of that name,\n"
    "                 but never PROJECT itself)\n"
    "\n"
    "Exit status: 0 on success, 1 when PROJECT is not a project file, a file\n"
    "cannot be read or written, or the arguments are wrong.\n";

struct Form {
  const char* word;
  const char* extension;
  Status (*write)(const std::string&, const SearchProject&);
};

// A new form needs a row here and also a mention in the usage text and in the unknown-form
// message, which spell the words out by hand. Words are compared exactly, so HTML is refused.
constexpr Form kForms[] = {
    {"html", ".htm", ExportHtml},
    {"txt", ".txt", ExportListing},
    {"csv", ".csv", ExportCommaDelimited},
};

// Declared ahead because kExportCommand points to Export while Export prints the usage of
// kExportCommand.
int Export(const Args& args);

const Command kExportCommand{"export", "export a project's results (HTML, listing, CSV)",
                             kExportUsage, Export};

int Export(const Args& args) {
  if (WantsHelp(args)) return PrintUsage(kExportCommand);
  ParsedOptions options;
  std::string error;
  if (!ParseOptions(args, {{"--output", true}}, options, error, "export")) return Fail(error);
  const std::vector<std::string> words = options.Positionals();
  if (words.size() != 2) return Fail("export: expects FORM PROJECT (see orvine-cli export --help)");
  const std::string* output = options.Value("--output");
  if (output != nullptr && output->empty()) return Fail("export: --output needs a file name");
  for (const Form& form : kForms) {
    if (words[0] != form.word) continue;
    auto project = CreateProject();
    if (LoadProjectForCli("export", words[1], *project) != kDone) return 1;
    const std::string path = output ? *output : ExportFileFor(words[1], form.extension);
    std::error_code ec;
    // Compares the files themselves, not their spelling, so ./p and p count as the same. With ec
    // given, a path that does not exist yet yields false instead of an exception, and the export
    // goes on. This must come before the write, which would replace the project.
    if (output && std::filesystem::equivalent(path, words[1], ec))
      return Fail("export: '" + path + "' is the project itself; choose another --output");
    errno = 0;
    if (form.write(path, *project) != kDone)
      return Fail("export: cannot write '" + path +
                  "': " + std::strerror(errno != 0 ? errno : EIO));
    std::printf("%s\n", path.c_str());
    // The export is already on disk here, so the message says so although the command fails.
    if (std::fflush(stdout) != 0)
      return Fail(std::string("export: wrote '") + path +
                  "' but cannot write standard output: " + std::strerror(errno));
    return 0;
  }
  return Fail("export: unknown form '" + words[0] + "' (html, txt or csv)");
}

}  // namespace

ORVINE_CLI_COMMAND(kExportCommand);

}  // namespace orvine::cli
