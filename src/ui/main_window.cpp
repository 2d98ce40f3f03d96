#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/text.h"
#include "store/builtin_texts.h"
#include "store/program_data.h"
#include "ui/banner_ad.h"
#include "ui/browser.h"
#include "ui/description_window.h"
#include "ui/dialogs.h"
#include "ui/engine_panel.h"
#include "ui/open_address.h"
#include "ui/options_dialog.h"
#include "ui/update_engines.h"
#include "ui/widgets_util.h"

namespace orvine {

namespace {

// The built-in texts are deciphered at the top of FormCreate. The Build methods run before that
// and therefore use literal captions.
QString Text(TextId id) {
  return ToQt(BuiltInText(id));
}

// Editing keys typed into a text field act on its text. The window's
// shortcuts (Ctrl+Del deletes results, Ctrl+Z takes a Delete back, Ctrl+X
// cuts results, Ctrl+A selects every result) would otherwise be taken first
// and act on the result list behind the field.
class TextFieldKeys : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Qt sends ShortcutOverride to the focused widget before it looks for a matching shortcut.
  // Accepting it makes Qt deliver the key to the field as an ordinary key press, so the menu
  // action does not fire. Returning true ends the handling here, since the answer is already
  // given.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ShortcutOverride || !IsTextField(watched))
      return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // The list names editing actions rather than keys; matches() compares the key with the
    // bindings of the platform in use, so one entry may stand for several keys.
    static constexpr QKeySequence::StandardKey kEditingKeys[] = {
        QKeySequence::Delete,
        QKeySequence::Backspace,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfLine,
        QKeySequence::DeleteCompleteLine,
        QKeySequence::Cut,
        QKeySequence::Copy,
        QKeySequence::Paste,
        QKeySequence::Undo,
        QKeySequence::Redo,
        QKeySequence::SelectAll,
        QKeySequence::MoveToNextWord,
        QKeySequence::MoveToPreviousWord,
        QKeySequence::SelectNextWord,
        QKeySequence::SelectPreviousWord,
        QKeySequence::MoveToStartOfLine,
        QKeySequence::MoveToEndOfLine,
        QKeySequence::SelectStartOfLine,
        QKeySequence::SelectEndOfLine,
    };
    for (QKeySequence::StandardKey k : kEditingKeys) {
      if (key->matches(k)) {
        event->accept();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // Read-only fields and drop-down lists without an edit line have no text to change, so the
  // window's shortcuts still work while they have the focus.
  static bool IsTextField(QObject* object) {
    if (auto* edit = qobject_cast<QLineEdit*>(object)) return !edit->isReadOnly();
    if (auto* combo = qobject_cast<QComboBox*>(object)) return combo->isEditable();
    return false;
  }
};

}  // namespace

TFMain::TFMain(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), arguments_(arguments) {
  setObjectName("FMain");
  textFieldKeys_ = std::make_unique<TextFieldKeys>();
  qApp->installEventFilter(textFieldKeys_.get());
  // The font thread may read the toolkit's fonts while the controls are made.
  LetFontLoadingUseToolkit();
  BuildComponents();
  // The Date and Description columns read the results they stand for.
  LVResult->SetCellTextSource([this](int item, int column) -> QString {
    const ResultList& results = state_.currentProject->results;
    if (item < 0 || item >= results.Count()) return {};
    const ResultEntry& e = *results[item];
    if (column == ResultListView::kDateColumn) {
      if (e.found.year == 0) return {};
      return QString::asprintf("%04d-%02d-%02d %02d:%02d", e.found.year, e.found.month, e.found.day,
                               e.found.hour, e.found.minute);
    }
    std::string decoded;
    DecodeEntities(decoded, static_cast<int>(ResultEntry::kTextCapacity), e.description());
    Trim(decoded);
    return ToQt(decoded).simplified();
  });
  BuildMenus();
  BuildPopupMenu();
  BuildHistoryControls();
  AddStandardShortcuts();
  // Addresses opened anywhere go to the browser the preferences name.
  SetBrowserCommandSource([this] {
    SettleBrowserCommand(true);
    return state_.preferences.browserCommand;
  });
  FormCreate();
}

TFMain::~TFMain() {
  if (textFieldKeys_) qApp->removeEventFilter(textFieldKeys_.get());
  if (!closeAfterCreate) FormDestroy();
  searchNotifiers_.clear();
  search_.reset();
  engineUpdate_.Abandon();
  StopNetwork();
}

void TFMain::ExitClick() {
  close();
}

// ---------------------------------------------------------------------------
// View switches

void TFMain::SetToolbarVisible(bool show) {
  ViewToolbarItem->setChecked(show);
  BB->setVisible(show);
  BB->resize(BB->width(), show ? toolbarHeight : 0);
  state_.preferences.showToolbar = show ? 1 : 0;
  LayoutClientArea();
}

void TFMain::SetStatusBarVisible(bool show) {
  ViewStatusBarItem->setChecked(show);
  StatusBar->setVisible(show);
  StatusBar->resize(StatusBar->width(), show ? statusBarHeight : 0);
  state_.preferences.showStatusBar = show ? 1 : 0;
  LayoutClientArea();
}

void TFMain::SetEnginePanelVisible(bool show) {
  ViewEnginesItem->setChecked(show);
  PanEngines->setVisible(show);
  ShareResultArea();
  ShareDescriptionArea();
}

void TFMain::SetDescriptionVisible(bool show) {
  ViewDescriptionItem->setChecked(show);
  // A floating window shown before this one would not be its window on the
  // desktop yet and could end up behind it: it comes with this window.
  if (descriptionWindow)
    descriptionWindow->setVisible(show && (!descriptionWindow->IsFloating() || isVisible()));
  state_.preferences.showDescription = show ? 1 : 0;
  ShareDescriptionArea();
}

void TFMain::SetDescriptionFloating(bool floating) {
  if (!descriptionWindow || descriptionWindow->IsFloating() == floating) return;
  if (floating)
    descriptionWindow->Float(this);
  else
    descriptionWindow->Dock(DescSplitter);
  SetDescriptionVisible(ViewDescriptionItem->isChecked());
}

// The menu has already flipped the check mark when these run; the state
// the user saw is its negation.
void TFMain::ViewToolbarClick() {
  SetToolbarVisible(ViewToolbarItem->isChecked());
}
void TFMain::ViewStatusBarClick() {
  SetStatusBarVisible(ViewStatusBarItem->isChecked());
}
void TFMain::ViewDescriptionClick() {
  SetDescriptionVisible(ViewDescriptionItem->isChecked());
}

void TFMain::LargeIconsClick() {
  LVResult->SetViewStyle(ResultListView::kIcon);
  LargeIconsItem->setChecked(true);
}
void TFMain::SmallIconsClick() {
  LVResult->SetViewStyle(ResultListView::kSmallIcon);
  SmallIconsItem->setChecked(true);
}
void TFMain::ListStyleClick() {
  LVResult->SetViewStyle(ResultListView::kList);
  ListItem->setChecked(true);
}
void TFMain::DetailsClick() {
  LVResult->SetViewStyle(ResultListView::kReport);
  DetailsItem->setChecked(true);
}

void TFMain::PreferencesClick() {
  ShowPreferences(false);
}

void TFMain::ShowPreferences(bool enginesPage) {
  TFOptions dialog(this);
  if (enginesPage) dialog.OptionPages->setCurrentWidget(dialog.TabEngines);
  AddHistoryPreferences(dialog);
  // A file that cannot be written keeps the previous preferences; the ones
  // in use stay until the program ends, and the user hears of it now, while
  // the folder can still be mended.
  SettleBrowserCommand(true);
  const Status confirmed =
      RunPreferencesDialog(dialog, state_.preferences, state_.engineCatalogue, kHelpPreferences);
  errno = 0;
  if (confirmed == kDone && SavePreferences(state_.preferences) != kDone) {
    const int why = errno != 0 ? errno : EIO;
    ShowMessageBox(kMbError, BuiltInText(TextId::kApplicationTitle),
                   BuiltInText(TextId::kPreferencesSaveFailed),
                   {PreferencesPath(), std::strerror(why)});
  }
  if (confirmed == kDone) TakeHistoryPreferences(dialog);
  FillQueryHistory();
}

void TFMain::UpdateEnginesClick() {
  UpdateEngines(*this);
}

void TFMain::SetStartCommandsEnabled(bool enabled) {
  StartSearchItem->setEnabled(enabled);
  BStart->setEnabled(enabled);
  SBProc->setEnabled(enabled);
  UpdateEnginesItem->setEnabled(enabled);
}

// The banner lives on the page shown, so it follows the tabs.
void TFMain::PanBoxChange(int) {
  MoveBannerToPage(PanBox, bannerPanel);
}

// ---------------------------------------------------------------------------
// Result view

void TFMain::AddResultItem(const ResultEntry& entry, int item, int index) {
  QString title = entry.title().empty() ? Text(TextId::kMissingTitle) : ToQt(entry.title());
  LVResult->SetItem(item, title, ToQt(entry.url()), QString::number(entry.position + 1),
                    ToQt(entry.engine()), index, QString::number(FoundCount(entry)));
}

void TFMain::FillResultView() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  LVResult->setUpdatesEnabled(false);
  LVResult->Clear();
  const ResultList& results = state_.currentProject->results;
  for (int i = 0; i < results.Count(); ++i) {
    int item = LVResult->AddItem();
    LVResult->SetImageIndex(item, 0);
    AddResultItem(*results[i], item, i);
  }
  ApplyNewMarks();
  LVResult->setUpdatesEnabled(true);
  UpdateEntryCount();
  // No item is in focus after a refill: the description of the result that
  // was (perhaps of another project) goes with it.
  if (descriptionWindow) descriptionWindow->SetText(QString());
  QApplication::restoreOverrideCursor();
}

void TFMain::UpdateEntryCount() {
  int n = state_.currentProject ? state_.currentProject->results.Count() : 0;
  QString count = ToQt(FormatText(BuiltInText(TextId::kEntryCountFormat), {std::to_string(n)}));
  // With the filter on, or the New hits only, how many of them are in sight.
  if (LVResult->Filtering() || ShowingNewOnly())
    count += QString("\n(%1 shown)").arg(LVResult->ShownCount());
  LBNEntries->setText(count);
  // Every change of the results passes here: the caption's mark follows.
  if (captionModified_ != state_.projectModified) UpdateCaption();
}

void TFMain::EnableResultCommands() {
  bool on = state_.currentProject && state_.currentProject->results.Count() > 0;
  ViewEntry->setEnabled(on);
  for (QAction* a : EditMenu->actions()) a->setEnabled(on);
  for (QAction* a : PopupLV->actions()) a->setEnabled(on);
  // Undo brings back what Cut and Delete took, also the last result.
  UndoItem->setEnabled(CanUndo() && !searchBusy);
}

void TFMain::SetStatusText(const QString& text) {
  StatusBar->showMessage(text);
}

QString TFMain::StatusText() const {
  return StatusBar->currentMessage();
}

}  // namespace orvine
