// orvine-cli project: show what a project file holds, and copy one.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli.h"
#include "core/result_list.h"
#include "store/project_file.h"

namespace orvine::cli {

// Reads the project file at path into project; on failure prints the error
// (prefixed with `what`) and answers kFailed. Shared with the export command.
[[nodiscard]] Status LoadProjectForCli(const std::string& what, const std::string& path,
                                       SearchProject& project);

// An unreadable file and a wrong signature both print their message here, so callers only need to
// return 1.
Status LoadProjectForCli(const std::string& what, const std::string& path, SearchProject& project) {
  // Cleared so that the message below shows the reason of this very opening, or EIO when none was
  // set.
  errno = 0;
  auto stream = OpenRecordStream(path, false);
  if (!stream) {
    Fail(what + ": cannot read '" + path + "': " + std::strerror(errno != 0 ? errno : EIO));
    return kFailed;
  }
  ProjectReading reading;
  const Status read = ReadProject(*stream, project, &reading);
  (void)CloseRecordStream(std::move(stream));  // a reader: nothing to lose
  if (read != kDone) {
    Fail(what + ": '" + path + "' is not an Orvine project file (wrong signature)");
    return kFailed;
  }
  // A file cut short only gets a warning on standard error and still counts as read, so show and
  // copy go on with what the project now holds.
  if (reading.cutShort)
    std::fprintf(stderr, "orvine-cli: %s: '%s': %s\n", what.c_str(), TerminalText(path).c_str(),
                 ProjectCutShortText(reading).c_str());
  return kDone;
}

namespace {

const char kProjectUsage[] =
    "usage: orvine-cli project show FILE\n"
    "       orvine-cli project copy IN OUT\n"
    "\n"
    "  show FILE     print the search options of the project file FILE, one\n"
    "                key=value line each (query, duplicateMode, filterMode,\n"
    "                queryMode, merge, includeWords, excludeWords, current), then\n"
    "                one line per result: title, url, position (from 1), engine,\n"
    "                description and the date found (YYYY-MM-DD hh:mm:ss),\n"
    "                separated by TABs (a TAB, CR or LF in a field is shown as a\n"
    "                blank).\n"
    "  copy IN OUT   read the project file IN and write it again as OUT; OUT is\n"
    "                replaced only when the new file is complete.\n"
    "\n"
    "Exit status: 0 on success, 1 when a file is not a project file, cannot be\n"
    "read or written, or the arguments are wrong.\n";

// Pads with zeros to fixed widths, so that dates with four-digit years sort correctly as text:
// 2024, 3, 7, 9, 5, 2 gives "2024-03-07 09:05:02".
std::string DateText(const FoundDate& d) {
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", d.year, d.month, d.day, d.hour,
                d.minute, d.second);
  return text;
}

// Builds the whole text before writing any of it, so a file that cannot be read leaves standard
// output empty and a single check covers the write.
int ProjectShow(const Args& args) {
  if (args.size() != 1)
    return Fail("project show: expects one FILE (see orvine-cli project --help)");
  auto project = CreateProject();
  if (LoadProjectForCli("project show", args[0], *project) != kDone) return 1;
  std::string out;
  out += "query=" + FieldText(project->query) + "\n";
  out += "duplicateMode=" + std::to_string(project->duplicateMode) + "\n";
  out += "filterMode=" + std::to_string(project->filterMode) + "\n";
  out += "queryMode=" + std::to_string(project->queryMode) + "\n";
  out += "merge=" + std::to_string(project->merge) + "\n";
  out += "includeWords=" + FieldText(project->includeWords) + "\n";
  out += "excludeWords=" + FieldText(project->excludeWords) + "\n";
  out += "current=" + std::to_string(project->current) + "\n";
  for (const auto& e : project->results) {
    // FieldText keeps TABs and line ends out of the fields, so each result stays one line with six
    // columns. Positions are stored from 0 and shown from 1.
    out += FieldText(e->title()) + "\t" + FieldText(e->url()) + "\t" +
           std::to_string(e->position + 1) + "\t" + FieldText(e->engine()) + "\t" +
           FieldText(e->description()) + "\t" + DateText(e->found) + "\n";
  }
  // The flush belongs to the check: fwrite may only fill the buffer, and a full disk would show up
  // only later.
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
    return Fail(std::string("project show: cannot write standard output: ") + std::strerror(errno));
  return 0;
}

// IN is read completely and its stream closed before WriteProject starts, so nothing is still
// being read from IN when OUT is written, even if both name the same file.
int ProjectCopy(const Args& args) {
  if (args.size() != 2) return Fail("project copy: expects IN OUT (see orvine-cli project --help)");
  auto project = CreateProject();
  if (LoadProjectForCli("project copy", args[0], *project) != kDone) return 1;
  errno = 0;
  if (WriteProject(args[1], *project) != kDone)
    return Fail("project copy: cannot write '" + args[1] +
                "': " + std::strerror(errno != 0 ? errno : EIO));
  return 0;
}

// Declared ahead because kProjectCommand needs the address of this function, while the function
// needs kProjectCommand for its usage.
int Project(const Args& args);

const Command kProjectCommand{"project", "show and copy project files", kProjectUsage, Project};

int Project(const Args& args) {
  // Tested before the subcommand is chosen, so "project show --help" prints the usage instead of
  // taking --help for a file name.
  if (WantsHelp(args)) return PrintUsage(kProjectCommand);
  return RunSubcommand(args, {{"show", ProjectShow}, {"copy", ProjectCopy}}, "project");
}

}  // namespace

ORVINE_CLI_COMMAND(kProjectCommand);

}  // namespace orvine::cli
