// The document side of the main window: New, Open, Save, Save As, Reopen,
// the save-changes question, the caption, the recent files and queries, and
// the copying of a project's options to the controls and back.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>

#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "base/program_files.h"
#include "base/text.h"
#include "store/builtin_texts.h"
#include "store/project_file.h"
#include "store/record_stream.h"
#include "ui/dialogs.h"
#include "ui/engine_panel.h"
#include "ui/main_window.h"
#include "ui/update_engines.h"
#include "ui/widgets_util.h"
#include "ui/window_settings.h"

namespace orvine {

namespace {

// Most reopen items shown.
constexpr int kReopenItemsMax = 10;
// ProjectNameFromQuery: characters kept of the query, and the length below
// which the dot and the extension are still appended.
constexpr std::size_t kProjectNameCapacity = 255;
constexpr std::size_t kProjectNameAppendLimit = 254;
// Numbered names tried when the plain one is taken by a file that is no
// project.
constexpr int kProjectNameTries = 99;
// A file system that does not say how long a name may be is taken for one
// of the common ones.
constexpr long kPortableNameMax = 255;

// The last project file is kept only whole: a path cut to its field would
// name some other file (a bogus Reopen entry).
std::string LastProjectField(const std::string& path) {
  return path.size() <= static_cast<std::size_t>(Preferences::kLastProjectFileLength)
             ? path
             : std::string();
}

const QString kProjectFolderKind = "projects";
// The projects folder is one the user sees and shares like the documents
// folder around it.
constexpr unsigned kProjectsFolderMode = 0755;

// A project named after a query lies in the projects folder, which is made
// when a file first goes there.
void EnsureProjectsFolderFor(const std::string& file) {
  const std::string projects = CurrentProgramPlaces().projectsDir;
  if (DirectoryOfPath(file) == projects) EnsureDirectory(projects, kProjectsFolderMode);
}

std::string_view Title() {
  return BuiltInText(TextId::kApplicationTitle);
}

FileDialogRequest ProjectDialog(bool save, const std::string& currentFileName) {
  FileDialogRequest r;
  r.save = save;
  r.title = ToQt(BuiltInText(save ? TextId::kSaveDialogTitle : TextId::kOpenDialogTitle));
  r.filter = ToQt(BuiltInText(TextId::kProjectFileFilter));
  r.defaultSuffix = ToQt(BuiltInText(TextId::kProjectFileExtension));
  r.initialFile = ToQt(currentFileName);
  r.folderKind = kProjectFolderKind;
  if (currentFileName.empty()) {
    // The folder last used, else the projects folder (made now: the user
    // is about to look into it).
    r.initialDirectory = LastDialogFolder(kProjectFolderKind);
    if (r.initialDirectory.isEmpty()) {
      std::string projects = CurrentProgramPlaces().projectsDir;
      EnsureDirectory(projects, kProjectsFolderMode);
      r.initialDirectory = ToQt(projects);
    }
  } else {
    EnsureProjectsFolderFor(currentFileName);
  }
  return r;
}

}  // namespace

// The longest file name the projects folder takes such that the save's
// replacement file beside it (its name longer by kReplacementNameOverhead)
// still fits.
std::size_t ProjectNameRoom() {
  std::string folder = DirectoryOfPath(ProjectFilePath("x"));
  long nameMax = -1;
  // The folder may not be made yet: its nearest existing parent answers.
  for (std::string dir = folder; !dir.empty(); dir = DirectoryOfPath(dir)) {
    nameMax = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    if (nameMax > 0 || dir == "/" || DirectoryOfPath(dir) == dir) break;
  }
  if (nameMax <= 0) nameMax = kPortableNameMax;
  const std::size_t fits = static_cast<std::size_t>(nameMax) - kReplacementNameOverhead;
  return std::min(fits, kProjectNameAppendLimit - 1);
}

std::string ProjectNameFromQuery(std::string_view query) {
  std::string name;
  for (char c : query) {
    if (c == '"' || c == '<' || c == '>' || c == '*' || c == '?') continue;
    if (name.size() >= kProjectNameCapacity) break;
    name += c;
  }
  // The directory part goes first, so that cutting the name below can
  // never bring a directory's last component into view.
  std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  // The name always ends in the project extension: a name without it could
  // be the catalogue, the advertising module or the program itself, and
  // Save would write a project over it. A long name is cut instead, in
  // bytes (a CJK character takes three), so that the save's replacement
  // file fits the file system too.
  const std::string ext = "." + std::string(BuiltInText(TextId::kProjectFileExtension));
  if (!name.empty() && name.back() == '.') name.pop_back();
  const std::size_t nameRoom = ProjectNameRoom();
  for (int n = 1; n <= kProjectNameTries; ++n) {
    const std::string number = n == 1 ? std::string() : " (" + std::to_string(n) + ")";
    const std::size_t room = nameRoom - ext.size() - number.size();
    const std::string path = ProjectFilePath(CutUtf8(name, room) + number + ext);
    if (!IsOtherThanProject(path)) return path;
  }
  return std::string();
}

bool IsOtherThanProject(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return false;
  if (!std::filesystem::is_regular_file(path, ec)) return true;
  auto probe = CreateProject();
  return ReadProject(path, *probe) != kDone;
}

bool TFMain::QuerySaveChanges() {
  if (!state_.projectModified) return true;
  if (state_.currentProject->results.Count() == 0) return true;
  switch (ShowMessageBox(kMbQuestionCancel, Title(), BuiltInText(TextId::kSaveChangesQuestion))) {
    case kIdYes:
      return SaveProject();
    case kIdNo:
      return true;
    default:
      return false;
  }
}

void TFMain::UpdateCaption() {
  std::string caption;
  if (!state_.currentFileName.empty()) {
    std::string name = FromQt(QFileInfo(ToQt(state_.currentFileName)).fileName());
    caption = FormatText("%s - %s", {Title(), name});
  } else {
    caption = FormatText("%s %s", {Title(), BuiltInText(TextId::kNoFileOpen)});
  }
  // Unsaved changes show as a '*' after the name, as desktop editors mark them.
  captionModified_ = state_.projectModified;
  if (captionModified_) caption += "*";
  setWindowTitle(ToQt(caption));
}

bool TFMain::LoadProjectFile() {
  SetStatusText(ToQt(BuiltInText(TextId::kStatusLoading)));
  state_.currentProject = CreateProject();
  state_.projectModified = false;
  // The panel told of the search of the project that goes.
  PanEngines->Clear();
  state_.fileNameFromQuery = false;
  ForgetUndo();
  ProjectReading reading;
  bool ok = !state_.currentFileName.empty() &&
            ReadProject(state_.currentFileName, *state_.currentProject, &reading) == kDone;
  SetStatusText(ToQt(BuiltInText(TextId::kStatusIdle)));
  Preferences& prefs = state_.preferences;
  // A project opens in the sort the header shows.
  if (ok && sortColumn >= 0)
    SortProject(*state_.currentProject, SortOrderOfColumn(sortColumn), sortDescending);
  if (ok) {
    prefs.lastProjectFile = LastProjectField(state_.currentFileName);
    prefs.recentFiles.Add(state_.currentFileName);
  }
  RebuildReopenMenu();
  if (ok) {
    prefs.recentQueries.Add(state_.currentProject->query);
    FillQueryHistory();
  }
  EnableResultCommands();
  UpdateEntryCount();
  ProjectToControls(*state_.currentProject);
  // What was read is shown; the user is told that it is not all.
  if (ok && reading.cutShort)
    ShowMessageBox(kMbInformation, BuiltInText(TextId::kApplicationTitle),
                   ProjectCutShortText(reading));
  return ok;
}

bool TFMain::WriteProjectFile() {
  SetStatusText(ToQt(BuiltInText(TextId::kStatusSaving)));
  if (!keepProjectOptions_) ControlsToProject(*state_.currentProject);
  EnsureProjectsFolderFor(state_.currentFileName);
  errno = 0;
  bool ok = WriteProject(state_.currentFileName, *state_.currentProject) == kDone;
  const int why = errno != 0 ? errno : EIO;
  if (ok) {
    state_.projectModified = false;
    state_.fileNameFromQuery = false;
    ++writeGeneration_;
    state_.preferences.lastProjectFile = LastProjectField(state_.currentFileName);
    state_.preferences.recentFiles.Add(state_.currentFileName);
    RebuildReopenMenu();
  }
  if (ok) {
    // The save is confirmed where the user looks for it, until the next
    // status text.
    SetStatusText(ToQt(FormatText(BuiltInText(TextId::kStatusSaved), {state_.currentFileName})));
  } else {
    SetStatusText(ToQt(BuiltInText(TextId::kStatusIdle)));
    // The results are still only in memory: say so and why, and keep them
    // marked as changed so closing asks again.
    ShowMessageBox(kMbError, Title(), BuiltInText(TextId::kSaveFailed),
                   {state_.currentFileName, std::strerror(why)});
  }
  return ok;
}

bool TFMain::NewProject() {
  if (!QuerySaveChanges()) return false;
  state_.currentFileName.clear();
  LoadProjectFile();
  UpdateCaption();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  LVResult->Clear();
  QApplication::restoreOverrideCursor();
  UpdateEntryCount();
  ShowEntryDescription(0);  // no results: the description window empties
  return true;
}

bool TFMain::OpenProject() {
  std::optional<QString> chosen = ChooseFile(ProjectDialog(false, state_.currentFileName));
  if (!chosen || chosen->isEmpty() || !QuerySaveChanges()) return false;
  state_.currentFileName = FromQt(*chosen);
  if (!LoadProjectFile()) ForgetUnreadableFile(true);
  UpdateCaption();
  FillResultView();
  return true;
}

void TFMain::OpenHandedFile(const QString& file) {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
  if (file.isEmpty()) return;
  // A search or an update must end first: they hold the project.
  if (searchBusy || engineUpdate_.Running()) {
    ShowMessageBox(kMbInformation, Title(), BuiltInText(TextId::kOpenWhenIdle), {FromQt(file)});
    return;
  }
  if (!QuerySaveChanges()) return;
  state_.currentFileName = FromQt(file);
  if (!LoadProjectFile()) ForgetUnreadableFile(true);
  UpdateCaption();
  FillResultView();
}

void TFMain::ForgetUnreadableFile(bool tell) {
  // The empty project left by a file that is no project (any file can be
  // chosen) must not go by that file's name: a Save would write it over
  // the file. It stays unnamed, so Save asks where to put it.
  const std::string file = state_.currentFileName;
  state_.currentFileName.clear();
  if (tell) ShowMessageBox(kMbError, Title(), BuiltInText(TextId::kNotAProject), {file});
}

bool TFMain::SaveProject() {
  // A name made from the query may be that of an earlier search's project:
  // it is replaced only when the user says so in the Save As dialog.
  std::error_code ec;
  const bool named =
      !state_.currentFileName.empty() &&
      !(state_.fileNameFromQuery && std::filesystem::exists(state_.currentFileName, ec));
  bool ok = named ? WriteProjectFile() : SaveProjectAs();
  UpdateCaption();
  return ok;
}

bool TFMain::SaveProjectAs() {
  std::optional<QString> chosen = ChooseFile(ProjectDialog(true, state_.currentFileName));
  if (!chosen || chosen->isEmpty()) return false;
  std::string path = FromQt(*chosen);
  std::string question = FormatText(BuiltInText(TextId::kReplaceFileQuestion), {path});
  if (ConfirmReplaceFile(path, question, Title()) != ReplaceAnswer::kReplace) return false;
  // The project goes by the new name only once it is there: after a failed
  // write it keeps the file it has, and Save goes on writing to that.
  const std::string previous = std::exchange(state_.currentFileName, path);
  const bool previousFromQuery = state_.fileNameFromQuery;
  const bool ok = WriteProjectFile();
  if (!ok) {
    state_.currentFileName = previous;
    state_.fileNameFromQuery = previousFromQuery;
  }
  UpdateCaption();
  return ok;
}

void TFMain::RebuildReopenMenu() {
  const RecentList& recent = state_.preferences.recentFiles;
  if (recent.Count() == 0) {
    ReopenMenu->menuAction()->setVisible(false);
    return;
  }
  // The item that was clicked may be the one running this: it goes later.
  for (QAction* a : ReopenMenu->actions()) {
    ReopenMenu->removeAction(a);
    a->deleteLater();
  }
  int skip = EqualsIgnoreCase(state_.currentFileName, *recent.At(0)) ? 1 : 0;
  int n = 0;
  for (int i = skip; i < recent.Count() && n < kReopenItemsMax; ++i, ++n) {
    const std::string& path = *recent.At(i);
    QString shown = ToQt(path);
    shown.replace("&", "&&");  // a '&' of the path is no accelerator
    auto* item = new QAction(QString("&%1 %2").arg(n).arg(shown), this);
    item->setObjectName(QString("Reopen%1").arg(n));
    item->setData(ToQt(path));
    item->setProperty("helpContext", static_cast<int>(kHelpMainWindow));
    connect(item, &QAction::triggered, this, [this, item] { ReopenClick(item); });
    ReopenMenu->addAction(item);
  }
  ReopenMenu->menuAction()->setVisible(n > 0);
}

void TFMain::ReopenClick(QAction* item) {
  // Unsaved results are offered for saving first, as New and Open do.
  const std::string chosen = FromQt(item->data().toString());
  if (!QuerySaveChanges()) return;
  state_.currentFileName = chosen;
  if (!LoadProjectFile()) ForgetUnreadableFile(true);
  UpdateCaption();
  FillResultView();
}

void TFMain::FillQueryHistory() {
  QString text = CBQuery->currentText();
  CBQuery->clear();
  const Preferences& prefs = state_.preferences;
  if (prefs.showSearchHistory) {
    for (int i = 0; i < prefs.recentQueries.Count() && i < Preferences::kRecentQueriesMax; ++i)
      CBQuery->addItem(ToQt(*prefs.recentQueries.At(i)));
  }
  CBQuery->setEditText(text);
}

void TFMain::ControlsToProject(SearchProject& project) {
  project.query = CutUtf8(FromQt(CBQuery->currentText()), SearchProject::kQueryCapacity);
  project.duplicateMode = static_cast<uint8_t>(CBDup->currentIndex());
  project.filterMode = static_cast<uint8_t>(CBFil->currentIndex());
  project.merge = CBMerge->isChecked() ? 1 : 0;
  project.queryMode = RBAllwords->isChecked()  ? 0
                      : RBAnyWord->isChecked() ? 1
                      : RBPhrase->isChecked()  ? 2
                                               : 3;
  project.includeWords = CutUtf8(FromQt(EdInclude->text()), SearchProject::kWordListCapacity);
  project.excludeWords = CutUtf8(FromQt(EdExclude->text()), SearchProject::kWordListCapacity);
}

void TFMain::ProjectToControls(const SearchProject& project) {
  CBQuery->setEditText(ToQt(project.query));
  CBDup->setCurrentIndex(project.duplicateMode < CBDup->count() ? project.duplicateMode : -1);
  CBFil->setCurrentIndex(project.filterMode < CBFil->count() ? project.filterMode : -1);
  CBMerge->setChecked(project.merge != 0);
  QRadioButton* modes[] = {RBAllwords, RBAnyWord, RBPhrase};
  QRadioButton* on = project.queryMode <= 2 ? modes[project.queryMode] : RBBoolean;
  on->setChecked(true);  // the group unchecks the other three
  EdInclude->setText(ToQt(project.includeWords));
  EdExclude->setText(ToQt(project.excludeWords));
}

}  // namespace orvine
