// The export commands of the File menu: the results as an HTML page, a plain
// listing or comma-delimited text. Each asks where the file goes, offering
// the project's name with the export's extension beside the project file,
// and replaces an existing file only when the user says so.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "base/program_files.h"
#include "store/builtin_texts.h"
#include "store/export.h"
#include "ui/browser.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/open_address.h"
#include "ui/widgets_util.h"
#include "ui/window_settings.h"

namespace orvine {

namespace {

std::string_view Title() {
  return BuiltInText(TextId::kApplicationTitle);
}

const QString kExportFolderKind = "exports";

struct ExportForm {
  const char* extension;  // with its dot
  TextId title;
  TextId filter;
  Status (*write)(const std::string&, const SearchProject&);
};

const ExportForm kHtmlForm{".htm", TextId::kExportHtmlTitle, TextId::kExportHtmlFilter, ExportHtml};
const ExportForm kListingForm{".txt", TextId::kExportListingTitle, TextId::kExportListingFilter,
                              ExportListing};
const ExportForm kCsvForm{".csv", TextId::kExportCsvTitle, TextId::kExportCsvFilter,
                          ExportCommaDelimited};

// Why a file could not be written, in the words of the system.
std::string Reason(int error) {
  return std::strerror(error != 0 ? error : EIO);
}

void ReportExportFailed(const std::string& file, int error) {
  ShowMessageBox(kMbError, Title(), BuiltInText(TextId::kExportFailed), {file, Reason(error)});
}

}  // namespace

std::optional<std::string> TFMain::ChooseExportFile(std::string_view extension, TextId title,
                                                    TextId filter) {
  FileDialogRequest r;
  r.save = true;
  r.title = ToQt(BuiltInText(title));
  r.filter = ToQt(BuiltInText(filter));
  r.defaultSuffix = ToQt(extension.substr(1));
  r.folderKind = kExportFolderKind;
  const std::string& project = state_.currentFileName;
  if (!project.empty()) {
    // Beside the project, as it always went; the dialog lets it go anywhere.
    r.initialFile = ToQt(ExportFileFor(project, extension));
  } else {
    QString folder = LastDialogFolder(kExportFolderKind);
    if (folder.isEmpty()) folder = ToQt(DirectoryOfPath(ProjectFilePath("x")));
    r.initialDirectory = folder;
    r.initialFile = folder + "/" + ToQt(BuiltInText(TextId::kExportDefaultName)) + ToQt(extension);
  }
  std::optional<QString> chosen = ChooseFile(r);
  if (!chosen || chosen->isEmpty()) return std::nullopt;
  std::string path = FromQt(*chosen);
  // The export would take the place of the results it was made from.
  std::error_code ec;
  if (!project.empty() && (path == project || std::filesystem::equivalent(path, project, ec))) {
    ShowMessageBox(kMbError, Title(), BuiltInText(TextId::kExportOverProject), {path});
    return std::nullopt;
  }
  std::string question = FormatText(BuiltInText(TextId::kReplaceFileQuestion), {path});
  if (ConfirmReplaceFile(path, question, Title()) != ReplaceAnswer::kReplace) return std::nullopt;
  return path;
}

namespace {

// Writes the export; answers the errno of a failure, 0 when written.
int WriteExport(const ExportForm& form, const std::string& file, const SearchProject& project) {
  errno = 0;
  if (form.write(file, project) == kDone) return 0;
  return errno != 0 ? errno : EIO;
}

}  // namespace

void TFMain::ExportHtmlClick() {
  std::optional<std::string> file =
      ChooseExportFile(kHtmlForm.extension, kHtmlForm.title, kHtmlForm.filter);
  if (!file) return;
  if (int error = WriteExport(kHtmlForm, *file, *state_.currentProject)) {
    ReportExportFailed(*file, error);
    return;
  }
  auto cannotShow = [] {
    ShowMessageBox(kMbError, Title(), BuiltInText(TextId::kExportCannotShow));
  };
  if (!OpenDocumentInBrowser(*file, cannotShow)) cannotShow();
}

void TFMain::ExportText(bool commaDelimited) {
  const ExportForm& form = commaDelimited ? kCsvForm : kListingForm;
  std::optional<std::string> file = ChooseExportFile(form.extension, form.title, form.filter);
  if (!file) return;
  if (int error = WriteExport(form, *file, *state_.currentProject))
    ReportExportFailed(*file, error);
  else
    ShowMessageBox(kMbInformation, Title(), BuiltInText(TextId::kExportDone), {*file});
}

void TFMain::ExportTextClick() {
  ExportText(false);
}

void TFMain::ExportCommaClick() {
  // Comma-delimited text is a .csv file of its own, not written over the
  // plain listing's .txt.
  ExportText(true);
}

}  // namespace orvine
