// The export commands of the File menu: the results as an HTML page, a plain
// listing or comma-delimited text, written beside the project file. A
// project without a file name exports nothing; it has to be saved (or
// searched, which names it) first.
#include <string>

#include "store/builtin_texts.h"
#include "store/export.h"
#include "ui/browser.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/open_address.h"

namespace orvine {

namespace {

std::string_view Title() {
  return BuiltInText(TextId::kApplicationTitle);
}

void ReportExportFailed(const std::string& file) {
  ShowMessageBox(kMbError, Title(), BuiltInText(TextId::kExportFailed), {file});
}

// The text exports say where they went; the HTML page is shown instead.
void ReportTextExport(bool written, const std::string& file) {
  if (written)
    ShowMessageBox(kMbInformation, Title(), BuiltInText(TextId::kExportDone), {file});
  else
    ReportExportFailed(file);
}

}  // namespace

void TFMain::HTML1Click() {
  if (state_.currentFileName.empty()) return;
  const std::string file = ExportFileFor(state_.currentFileName, ".htm");
  if (ExportHtml(file, *state_.currentProject) != kDone) {
    ReportExportFailed(file);
    return;
  }
  if (!OpenDocumentInBrowser(file))
    ShowMessageBox(kMbError, Title(), BuiltInText(TextId::kExportCannotShow));
}

void TFMain::TXTNormal1Click() {
  if (state_.currentFileName.empty()) return;
  const std::string file = ExportFileFor(state_.currentFileName, ".txt");
  ReportTextExport(ExportListing(file, *state_.currentProject) == kDone, file);
}

void TFMain::TXT1Click() {
  if (state_.currentFileName.empty()) return;
  // Comma-delimited text is a .csv file of its own, not written over the
  // plain listing's .txt.
  const std::string file = ExportFileFor(state_.currentFileName, ".csv");
  ReportTextExport(ExportCommaDelimited(file, *state_.currentProject) == kDone, file);
}

}  // namespace orvine
