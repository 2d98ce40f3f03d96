/*
 * Builds the preferences dialog and moves values between its controls and the Preferences record.
 * RunPreferencesDialog drives a run: it loads the controls, waits for the user, and writes the
 * values back only after OK. Engine ticks work differently: the handlers change the catalogue's
 * enabled flags at once, and Cancel restores them from the stored selection. The typed number
 * fields are tested by a validator, again by CheckNumberFields on OK and once more on storing,
 * while the two stepped fields are read-only and change through UpDownControl.
 */
#include "ui/options_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "base/text.h"
#include "net/http_client.h"
#include "net/url.h"
#include "store/builtin_texts.h"
#include "store/catalogue.h"
#include "store/engine_record.h"
#include "ui/browser.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/open_address.h"
#include "ui/widgets_util.h"

namespace orvine {

namespace {

// The browse dialog hands over at most this many characters as the initial
// file name.
constexpr std::size_t kBrowseInitialCapacity = 260;

QLineEdit* NumberEdit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setMaximumWidth(80);
  return e;
}

// Ranges of the typed number fields: what their 16-bit fields of the
// preferences hold (the port is kept unsigned).
constexpr int kMaxHitsLeast = 0;
constexpr int kMaxHitsMost = 32767;
constexpr int kPortLeast = 0;
constexpr int kPortMost = 65535;

QLabel* MakeLabel(const QString& text, const char* name, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  return l;
}

// Backslashes are doubled before quotes are escaped; the other order would double the backslashes
// that the quote escapes had just added. "/opt/my browser" comes back within quotes,
// "/opt/browser" as it is.
QString QuoteIfNeeded(const QString& path) {
  if (!path.contains(' ') && !path.contains('\t')) return path;
  QString q = path;
  q.replace("\\", "\\\\").replace("\"", "\\\"");
  return "\"" + q + "\"";
}

}  // namespace

// ---------------------------------------------------------------------------

UpDownControl::UpDownControl(QWidget* parent) : QWidget(parent) {
  up = new QToolButton(this);
  up->setObjectName("Up");
  up->setArrowType(Qt::UpArrow);
  // A held button emits clicked repeatedly, so holding it keeps calling Step.
  up->setAutoRepeat(true);
  down = new QToolButton(this);
  down->setObjectName("Down");
  down->setArrowType(Qt::DownArrow);
  down->setAutoRepeat(true);
  for (QToolButton* b : {up, down}) {
    b->setFixedSize(18, 12);
    b->setFocusPolicy(Qt::NoFocus);
  }
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  l->addWidget(up);
  l->addWidget(down);
  connect(up, &QToolButton::clicked, this, [this] { Step(1); });
  connect(down, &QToolButton::clicked, this, [this] { Step(-1); });
}

// The present position is clamped again at once, so the buddy's text and PositionChanged follow
// even when the number stays the same. A new control stands at 0; SetRange(5, 500, 5) moves it to
// 5. The minimum must not exceed the maximum, as std::clamp requires.
void UpDownControl::SetRange(int minimum, int maximum, int increment) {
  min_ = minimum;
  max_ = maximum;
  increment_ = increment;
  SetPosition(position_);
}

// Every change of position ends here, which keeps position_, the buddy's text and the signal in
// step. A value out of range is pulled to the nearer end, not refused.
void UpDownControl::SetPosition(int position) {
  position_ = std::clamp(position, min_, max_);
  if (buddy_) buddy_->setText(QString::number(position_));
  emit PositionChanged(position_);
}

// Steps count from the present position, not from multiples of the increment: with 5 to 500 by 5,
// 7 goes up to 12, and 7 down gives 2, which is clamped to 5.
void UpDownControl::Step(int direction) {
  SetPosition(position_ + direction * increment_);
}

// Null detaches the present edit. The new edit shows nothing until the next SetPosition, so attach
// it before the position is loaded. The pointer is not owned, and the edit must live as long as it
// is attached.
void UpDownControl::SetBuddy(QLineEdit* edit) {
  if (buddy_) buddy_->removeEventFilter(this);
  buddy_ = edit;
  if (buddy_) buddy_->installEventFilter(this);
}

// Up and Down are consumed here so that the edit does not act on them as well; other keys pass
// through. This works on a read-only edit too, since the filter sees the key before the edit does.
bool UpDownControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == buddy_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      Step(key == Qt::Key_Up ? 1 : -1);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

std::optional<int> FieldNumber(const QLineEdit& field, int least, int most) {
  // toInt clears ok for empty text, stray characters and numbers beyond an int, so these give no
  // value, just as 40000 does against 0 to 32767.
  bool ok = false;
  const int value = field.text().trimmed().toInt(&ok);
  if (!ok || value < least || value > most) return std::nullopt;
  return value;
}

// Runs before the dialog is accepted, and stops at the first bad field so that one message names
// one field.
bool TFOptions::CheckNumberFields() {
  struct Field {
    QLineEdit* edit;
    QLabel* label;
    QWidget* page;
    int least;
    int most;
  };
  const Field fields[] = {
      {EdMaxResAll, LabelMaxResAll, TabResults, kMaxHitsLeast, kMaxHitsMost},
      {EdMaxRes, LabelMaxRes, TabResults, kMaxHitsLeast, kMaxHitsMost},
      {EdProxyPort, LabelProxyPort, TabProxy, kPortLeast, kPortMost},
  };
  for (const Field& f : fields) {
    // A disabled field is passed over: with the proxy switched off, an empty port does not block
    // OK, and RunPreferencesDialog then keeps the port it had.
    if (!f.edit->isEnabled() || FieldNumber(*f.edit, f.least, f.most)) continue;
    // The message needs the plain name, so the shortcut mark and the colon go: "Proxy &Port:"
    // becomes "Proxy Port".
    QString name = f.label->text().remove('&');
    if (name.endsWith(':')) name.chop(1);
    ShowMessageBox(kMbError, BuiltInText(TextId::kApplicationTitle),
                   BuiltInText(TextId::kNumberOutOfRange),
                   {FromQt(name), std::to_string(f.least), std::to_string(f.most)});
    // The page comes to the front before the focus is set, since a field on a hidden page could
    // not show it.
    OptionPages->setCurrentWidget(f.page);
    f.edit->setFocus();
    f.edit->selectAll();
    return false;
  }
  return true;
}

// The mask keeps the low 16 bits, which are then read as signed: 70000 gives 4464, 40000 gives
// -25536 and -1 stays -1. Callers that must refuse such numbers use FieldNumber.
int16_t EditNumber(std::string_view text) {
  long v = ReadDecimalInteger(text);
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long>(v) & 0xffffu));
}

TFOptions::TFOptions(QWidget* parent) : QDialog(parent) {
  setObjectName("FOptions");
  setWindowTitle("Preferences");
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  OptionPages = new QTabWidget(this);
  OptionPages->setObjectName("OptionPages");

  // General.
  TabGeneral = new QWidget;
  TabGeneral->setObjectName("TabGeneral");
  GBWebBrowser = new QGroupBox("&Web Browser", TabGeneral);
  GBWebBrowser->setObjectName("GBWebBrowser");
  EdWebBrowser = new QLineEdit(GBWebBrowser);
  EdWebBrowser->setObjectName("EdWebBrowser");
  // The edit counts UTF-16 units, while the stored text is cut as UTF-8, where one character can
  // take several bytes. That is why RunPreferencesDialog cuts the text again to the same length.
  EdWebBrowser->setMaxLength(Preferences::kBrowserCommandLength);
  BGetBrowser = new QPushButton("&Browse...", GBWebBrowser);
  BGetBrowser->setObjectName("BGetBrowser");
  BDetect = new QPushButton("&Detect", GBWebBrowser);
  BDetect->setObjectName("BDetect");
  auto* browserRow = new QHBoxLayout(GBWebBrowser);
  browserRow->addWidget(EdWebBrowser, 1);
  browserRow->addWidget(BGetBrowser);
  browserRow->addWidget(BDetect);
  CBAbout = new QCheckBox("Show &About box at startup", TabGeneral);
  CBAbout->setObjectName("CBAbout");
  CBSearchHist = new QCheckBox("Show search &history", TabGeneral);
  CBSearchHist->setObjectName("CBSearchHist");
  auto* general = new QVBoxLayout(TabGeneral);
  general->addWidget(GBWebBrowser);
  general->addSpacing(6);
  general->addWidget(CBAbout);
  general->addWidget(CBSearchHist);
  general->addStretch(1);

  // Engines.
  TabEngines = new QWidget;
  TabEngines->setObjectName("TabEngines");
  LVEngines = new QListWidget(TabEngines);
  LVEngines->setObjectName("LVEngines");
  LVEngines->setSelectionMode(QAbstractItemView::SingleSelection);
  LVEngines->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LVEngines->setIconSize(QSize(16, 16));
  LVEngines->setContextMenuPolicy(Qt::CustomContextMenu);
  // Lets eventFilter take the Space key before the list handles it.
  LVEngines->installEventFilter(this);
  PopupEngines = new QMenu(this);
  PopupEngines->setObjectName("PopupEngines");
  EnableAllItem = PopupEngines->addAction("&Select All");
  EnableAllItem->setObjectName("EnableAllItem");
  DisableAllItem = PopupEngines->addAction("&Unselect All");
  DisableAllItem->setObjectName("DisableAllItem");
  PopupEngines->addSeparator();
  VisitEngineItem = PopupEngines->addAction("&Visit Engine");
  VisitEngineItem->setObjectName("VisitEngineItem");
  connect(EnableAllItem, &QAction::triggered, this, &TFOptions::EnableAllClick);
  connect(DisableAllItem, &QAction::triggered, this, &TFOptions::DisableAllClick);
  connect(VisitEngineItem, &QAction::triggered, this, &TFOptions::VisitEngineClick);
  // The list reports the point in its viewport's coordinates, so the viewport, not the list, maps
  // it to the screen.
  connect(LVEngines, &QListWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupEngines->popup(LVEngines->viewport()->mapToGlobal(p)); });
  connect(LVEngines, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem*) { ToggleSelectedEngine(); });
  auto* hint = new QLabel(
      "Double-click or press Space to switch an engine on or off; "
      "right-click for more.",
      TabEngines);
  hint->setObjectName("LabelEnginesHint");
  hint->setWordWrap(true);
  auto* engines = new QVBoxLayout(TabEngines);
  engines->addWidget(LVEngines, 1);
  engines->addWidget(hint);

  // Proxy.
  TabProxy = new QWidget;
  TabProxy->setObjectName("TabProxy");
  CBProxy = new QCheckBox("&Use HTTP Proxy", TabProxy);
  CBProxy->setObjectName("CBProxy");
  LabelProxyAdd = MakeLabel("Proxy &Address:", "LabelProxyAdd", TabProxy);
  EdProxyAdd = new QLineEdit(TabProxy);
  EdProxyAdd->setObjectName("EdProxyAdd");
  EdProxyAdd->setMaxLength(Preferences::kProxyHostLength);
  LabelProxyAdd->setBuddy(EdProxyAdd);
  LabelProxyPort = MakeLabel("Proxy &Port:", "LabelProxyPort", TabProxy);
  EdProxyPort = NumberEdit(TabProxy, "EdProxyPort");
  LabelProxyPort->setBuddy(EdProxyPort);
  // clicked comes from the user and not from setChecked, so code that sets the box must call
  // CBProxyClick itself to bring the fields in line.
  connect(CBProxy, &QCheckBox::clicked, this, &TFOptions::CBProxyClick);
  auto* proxyForm = new QFormLayout;
  proxyForm->addRow(LabelProxyAdd, EdProxyAdd);
  proxyForm->addRow(LabelProxyPort, EdProxyPort);
  auto* proxy = new QVBoxLayout(TabProxy);
  proxy->addWidget(CBProxy);
  proxy->addLayout(proxyForm);
  proxy->addStretch(1);

  // Connections.
  TabConnections = new QWidget;
  TabConnections->setObjectName("TabConnections");
  LabelCnx = MakeLabel("&Max Concurrent Connections:", "LabelCnx", TabConnections);
  EdCnx = NumberEdit(TabConnections, "EdCnx");
  // The user changes this number only through UpDownCnx, which holds it in range;
  // CheckNumberFields therefore leaves it out, as it does the timeout.
  EdCnx->setReadOnly(true);
  UpDownCnx = new UpDownControl(TabConnections);
  UpDownCnx->setObjectName("UpDownCnx");
  UpDownCnx->SetBuddy(EdCnx);
  LabelTimeOut = MakeLabel("&Timeout by engine (seconds):", "LabelTimeOut", TabConnections);
  EdTimeOut = NumberEdit(TabConnections, "EdTimeOut");
  EdTimeOut->setReadOnly(true);
  UpDownTime = new UpDownControl(TabConnections);
  UpDownTime->setObjectName("UpDownTime");
  UpDownTime->SetBuddy(EdTimeOut);
  auto pair = [](QLineEdit* edit, UpDownControl* updown) {
    auto* row = new QHBoxLayout;
    row->setSpacing(1);
    row->addWidget(edit);
    row->addWidget(updown);
    row->addStretch(1);
    return row;
  };
  // QLabel's buddy gives the label's shortcut key a target; it is separate from the buddy that
  // UpDownControl keeps.
  LabelCnx->setBuddy(EdCnx);
  LabelTimeOut->setBuddy(EdTimeOut);
  LabelUserAgent = MakeLabel("&User agent:", "LabelUserAgent", TabConnections);
  EdUserAgent = new QLineEdit(TabConnections);
  EdUserAgent->setObjectName("EdUserAgent");
  EdUserAgent->setPlaceholderText(ToQt(std::string(kUserAgent)));
  EdUserAgent->setMaxLength(Preferences::kUserAgentLength);
  EdUserAgent->setToolTip(
      "What the engines are told this program is; empty: a current desktop "
      "browser. An engine's own User-Agent line takes its place.");
  LabelUserAgent->setBuddy(EdUserAgent);
  auto* connections = new QFormLayout(TabConnections);
  connections->addRow(LabelCnx, pair(EdCnx, UpDownCnx));
  connections->addRow(LabelTimeOut, pair(EdTimeOut, UpDownTime));
  connections->addRow(LabelUserAgent, EdUserAgent);

  // Results.
  TabResults = new QWidget;
  TabResults->setObjectName("TabResults");
  LabelMaxResAll = MakeLabel("Max &Results (total):", "LabelMaxResAll", TabResults);
  EdMaxResAll = NumberEdit(TabResults, "EdMaxResAll");
  LabelMaxRes = MakeLabel("Max Results by &engine:", "LabelMaxRes", TabResults);
  EdMaxRes = NumberEdit(TabResults, "EdMaxRes");
  LabelMaxResAll->setBuddy(EdMaxResAll);
  LabelMaxRes->setBuddy(EdMaxRes);
  // The fields refuse what the preferences cannot hold: 40000 hits would be
  // stored as -25536, and the next search would find nothing.
  EdMaxResAll->setValidator(new QIntValidator(kMaxHitsLeast, kMaxHitsMost, EdMaxResAll));
  EdMaxRes->setValidator(new QIntValidator(kMaxHitsLeast, kMaxHitsMost, EdMaxRes));
  // A validator still lets unfinished text stand, such as an empty field, and does not check text
  // set by code. CheckNumberFields catches what is left.
  EdProxyPort->setValidator(new QIntValidator(kPortLeast, kPortMost, EdProxyPort));
  auto* results = new QFormLayout(TabResults);
  results->addRow(LabelMaxResAll, EdMaxResAll);
  results->addRow(LabelMaxRes, EdMaxRes);

  // The pages were made without a parent; addTab puts them under the tab widget, which then
  // deletes them with itself.
  OptionPages->addTab(TabGeneral, "General");
  OptionPages->addTab(TabEngines, "Engines");
  OptionPages->addTab(TabProxy, "Proxy");
  OptionPages->addTab(TabConnections, "Connections");
  OptionPages->addTab(TabResults, "Results");
  OptionPages->setCurrentWidget(TabGeneral);

  BOK = new QPushButton("&OK", this);
  BOK->setObjectName("BOK");
  BOK->setDefault(true);
  BCancel = new QPushButton("&Cancel", this);
  BCancel->setObjectName("BCancel");
  // A failed check leaves the dialog open with the bad field selected, so accept is reached only
  // with numbers that can be stored.
  connect(BOK, &QPushButton::clicked, this, [this] {
    if (CheckNumberFields()) accept();
  });
  connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(BGetBrowser, &QPushButton::clicked, this, &TFOptions::BGetBrowserClick);
  connect(BDetect, &QPushButton::clicked, this, &TFOptions::BDetectClick);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BOK);
  buttons->addWidget(BCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(OptionPages, 1);
  layout->addLayout(buttons);
  resize(400, 320);
}

// Changes only what the row shows; the caller sets the engine's own flag, and both must be changed
// together. An index without a row does nothing.
void TFOptions::SetEngineItem(int index, bool enabled) {
  if (QListWidgetItem* item = LVEngines->item(index)) {
    item->setIcon(SelectionIcon(enabled ? 1 : 0));
    item->setData(Qt::UserRole, enabled ? 1 : 0);
  }
}

namespace {

// What an engine's record says, shown beside its name.
constexpr int kEngineRecordRole = Qt::UserRole + 1;

// Adds the record while the row is drawn and measured, leaving the item's own text as the bare
// engine name. Because measuring uses the same option, the width FillEngineList asks for includes
// the record.
class EngineRecordDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    // The base call fills option->text from the item, so the record can be appended only after it.
    QStyledItemDelegate::initStyleOption(option, index);
    const QString record = index.data(kEngineRecordRole).toString();
    if (!record.isEmpty()) option->text += QString::fromUtf8("  \u2014  ") + record;
  }
};

}  // namespace

QString TFOptions::EngineRecordText(int index) const {
  QListWidgetItem* item = LVEngines->item(index);
  return item != nullptr ? item->data(kEngineRecordRole).toString() : QString();
}

void TFOptions::FillEngineList() {
  // Override cursors are stacked: each one set needs its restore, so a return added between here
  // and the end would leave the wait cursor on.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  LVEngines->clear();
  // A list widget starts with a delegate of Qt's own, hence the test of the type and not just for
  // null. A second fill finds the delegate in place. The view does not own it, so the list is
  // given as its parent.
  if (LVEngines->itemDelegate() == nullptr ||
      dynamic_cast<EngineRecordDelegate*>(LVEngines->itemDelegate()) == nullptr)
    LVEngines->setItemDelegate(new EngineRecordDelegate(LVEngines));
  // A record that cannot be read shows nothing beside the names.
  EngineRecordBook record;
  (void)ReadEngineRecord(EngineRecordPath(), record);
  if (catalogue) {
    for (int i = 0; i < catalogue->Count(); ++i) {
      const SearchEngine& e = *(*catalogue)[i];
      // Giving the list as parent appends the item, which makes row i engine i. SetEngineItem and
      // the click handlers index the catalogue by row, so the list must not be sorted or filtered.
      auto* item = new QListWidgetItem(ToQt(e.name), LVEngines);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      const EngineStats stats = StatsOf(record, e.name);
      // An engine without searches gets no record data, and the delegate then draws the name
      // alone.
      if (stats.searches > 0) {
        const QString text = ToQt(EngineStatsText(stats));
        item->setData(kEngineRecordRole, text);
        item->setToolTip(ToQt(e.name) + ": " + text);
      }
      SetEngineItem(i, e.enabled != 0);
    }
  }
  // The records read whole: the list, and so the dialog, is as wide as its
  // widest line, within the screen.
  const int widest = LVEngines->sizeHintForColumn(0);
  if (widest > 0) {
    // The frame on both sides and the scroll bar come on top of the text, or the bar would cover
    // the end of the widest line. The cap is four fifths of the available width: 1536 on a screen
    // of 1920.
    int wanted = widest + 2 * LVEngines->frameWidth() +
                 LVEngines->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, LVEngines);
    if (const QScreen* screen = this->screen())
      wanted = std::min(wanted, screen->availableGeometry().width() * 4 / 5);
    LVEngines->setMinimumWidth(wanted);
    // The layout takes in the new minimum width now; otherwise minimumSizeHint on the next line
    // could still give the old one.
    if (layout() != nullptr) layout()->activate();
    // Only ever widens the dialog: a width already larger is kept, and so is the height.
    resize(std::max(width(), minimumSizeHint().width()), height());
  }
  QApplication::restoreOverrideCursor();
}

void TFOptions::BGetBrowserClick() {
  FileDialogRequest r;
  r.title = ToQt(BuiltInText(TextId::kBrowseDialogTitle));
  r.filter = "All files (*.*)|*";
  // The present text is offered as the starting name; closing the file dialog without a choice
  // leaves the field as it was.
  r.initialFile = ToQt(CutUtf8(FromQt(EdWebBrowser->text()), kBrowseInitialCapacity));
  if (auto chosen = ChooseFile(r)) {
    // The command is split into words when the browser is started, so a
    // path with blanks is quoted.
    EdWebBrowser->setText(QuoteIfNeeded(*chosen));
  }
}

void TFOptions::BDetectClick() {
  std::string found;
  if (DetectBrowser(found)) {
    EdWebBrowser->setText(ToQt(found));
    return;
  }
  // Without a word the click would look like it did nothing at all.
  ShowMessageBox(kMbInformation, BuiltInText(TextId::kApplicationTitle),
                 BuiltInText(TextId::kNoBrowserDetected));
}

// Disabling keeps the typed text, so the proxy's host survives while the proxy is off, and it
// takes the port out of CheckNumberFields.
void TFOptions::CBProxyClick() {
  bool on = CBProxy->isChecked();
  EdProxyAdd->setEnabled(on);
  EdProxyPort->setEnabled(on);
}

// Writes straight into the catalogue, before OK. The stored selection is not touched, which is
// what lets RunPreferencesDialog undo this on Cancel.
void TFOptions::EnableAllClick() {
  if (!catalogue) return;
  for (int i = 0; i < catalogue->Count(); ++i) {
    (*catalogue)[i]->enabled = 1;
    SetEngineItem(i, true);
  }
}

void TFOptions::DisableAllClick() {
  if (!catalogue) return;
  for (int i = 0; i < catalogue->Count(); ++i) {
    (*catalogue)[i]->enabled = 0;
    SetEngineItem(i, false);
  }
}

void TFOptions::VisitEngineClick() {
  int i = LVEngines->currentRow();
  // The current row can remain after its selection is cleared, so both are tested. The row bounds
  // come first because currentItem is null when the row is -1.
  if (!catalogue || i < 0 || i >= catalogue->Count() || !LVEngines->currentItem()->isSelected())
    return;
  const std::string& address = (*catalogue)[i]->url;
  // Tested here so that the user gets a message naming the address; OpenInBrowser would merely
  // return false.
  if (!IsWebAddress(address)) {
    ShowMessageBox(kMbError, BuiltInText(TextId::kApplicationTitle),
                   BuiltInText(TextId::kRefusedAddress), {address});
    return;
  }
  OpenInBrowser(address);
}

void TFOptions::ToggleSelectedEngine() {
  int i = LVEngines->currentRow();
  if (!catalogue || i < 0 || i >= catalogue->Count() || !LVEngines->currentItem()->isSelected())
    return;
  SearchEngine& e = *(*catalogue)[i];
  // Any nonzero flag counts as enabled and becomes 0; 0 becomes 1.
  e.enabled = e.enabled ? 0 : 1;
  SetEngineItem(i, e.enabled != 0);
}

// Space is consumed, or the list would also apply its own selection handling to it.
bool TFOptions::eventFilter(QObject* watched, QEvent* event) {
  if (watched == LVEngines && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
    ToggleSelectedEngine();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// The order matters throughout: engine flags are set before the list is filled, ranges before
// positions, and preferences are written only past the Accepted test. The dialog keeps a pointer
// to the catalogue, which must outlive its use by the handlers.
Status RunPreferencesDialog(TFOptions& dialog, Preferences& preferences, EngineList& catalogue,
                            int helpContext) {
  SetDialogHelpContext(dialog, helpContext);
  // FillEngineList draws the ticks from the enabled flags, so the stored selection has to be
  // applied first.
  ApplyEngineSelection(catalogue, preferences.selectedEngines);
  dialog.catalogue = &catalogue;
  dialog.FillEngineList();
  dialog.EdWebBrowser->setText(ToQt(preferences.browserCommand));
  dialog.CBAbout->setChecked(preferences.showAboutAtStart != 0);
  dialog.CBSearchHist->setChecked(preferences.showSearchHistory != 0);
  dialog.EdMaxRes->setText(QString::number(preferences.maxHitsPerEngine));
  dialog.EdMaxResAll->setText(QString::number(preferences.maxHitsTotal));
  dialog.CBProxy->setChecked(preferences.useProxy != 0);
  dialog.EdProxyAdd->setText(ToQt(preferences.proxyHost));
  // The port is kept in a signed 16-bit field and used unsigned: 60000 is
  // shown as 60000, not as the negative number of the same bits.
  dialog.EdProxyPort->setText(QString::number(static_cast<uint16_t>(preferences.proxyPort)));
  // setChecked above did not emit clicked, so the address and port fields are enabled or disabled
  // here.
  dialog.CBProxyClick();
  dialog.UpDownCnx->SetRange(1, Preferences::kMaxConnections, 1);
  dialog.UpDownCnx->SetPosition(preferences.maxConnections);
  // Range first: with the control's initial 0 to 100, a stored timeout of 300 would be cut to 100
  // before the real limits were known.
  dialog.UpDownTime->SetRange(5, 500, 5);
  dialog.UpDownTime->SetPosition(preferences.timeoutSeconds);
  dialog.EdUserAgent->setText(ToQt(preferences.userAgent));
  // Comes after the filling, which may have widened the dialog.
  CenterOnScreen(dialog);

  // The ticks went into the catalogue as they were clicked, while selectedEngines still holds the
  // old choice; applying it again takes them back.
  if (ExecDialog(dialog) != QDialog::Accepted) {
    ApplyEngineSelection(catalogue, preferences.selectedEngines);
    return kFailed;
  }
  preferences.browserCommand =
      CutUtf8(FromQt(dialog.EdWebBrowser->text()), Preferences::kBrowserCommandLength);
  preferences.showAboutAtStart = dialog.CBAbout->isChecked() ? 1 : 0;
  preferences.showSearchHistory = dialog.CBSearchHist->isChecked() ? 1 : 0;
  // Switching the history off also drops the queries remembered so far; switching it on again
  // starts with none.
  if (!preferences.showSearchHistory) preferences.recentQueries.Entries().Clear();
  // The text was written by UpDownTime, from 5 to 500, so EditNumber's wrapping does not come into
  // play.
  preferences.timeoutSeconds = EditNumber(FromQt(dialog.EdTimeOut->text()));
  // A field out of its range keeps the value it had (the OK button refuses
  // one; this is the last guard).
  preferences.maxHitsPerEngine =
      static_cast<int16_t>(FieldNumber(*dialog.EdMaxRes, kMaxHitsLeast, kMaxHitsMost)
                               .value_or(preferences.maxHitsPerEngine));
  preferences.maxHitsTotal =
      static_cast<int16_t>(FieldNumber(*dialog.EdMaxResAll, kMaxHitsLeast, kMaxHitsMost)
                               .value_or(preferences.maxHitsTotal));
  preferences.useProxy = dialog.CBProxy->isChecked() ? 1 : 0;
  preferences.proxyHost = CutUtf8(FromQt(dialog.EdProxyAdd->text()), Preferences::kProxyHostLength);
  // Without a valid number the old port stays. 60000 is stored as -5536, and the cast to uint16_t
  // on loading turns it back into 60000.
  if (std::optional<int> port = FieldNumber(*dialog.EdProxyPort, kPortLeast, kPortMost))
    preferences.proxyPort = static_cast<int16_t>(static_cast<uint16_t>(*port));
  // The reverse of ApplyEngineSelection: the flags the user left in the catalogue become the
  // stored selection.
  CollectEngineSelection(catalogue, preferences.selectedEngines);
  preferences.maxConnections = EditNumber(FromQt(dialog.EdCnx->text()));
  // A line break would end the request's header line: none is kept. The
  // program's own default is kept as "none chosen", so a later version's
  // newer default reaches this user too.
  std::string agent = FromQt(dialog.EdUserAgent->text());
  // remove_if moves the kept characters forward and returns their new end; erase drops the rest.
  // "A\r\nB" becomes "AB".
  agent.erase(
      std::remove_if(agent.begin(), agent.end(), [](char c) { return c == '\r' || c == '\n'; }),
      agent.end());
  // Trimmed before the comparison, so the default pasted with a blank or line break around it
  // still counts as none chosen.
  Trim(agent);
  if (agent == kUserAgent) agent.clear();
  preferences.userAgent = CutUtf8(agent, Preferences::kUserAgentLength);
  return kDone;
}

}  // namespace orvine
