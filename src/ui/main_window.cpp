/*
 * Builds the main window in code and joins the search, the project, the preferences and the result
 * list to it. The constructor makes the widgets and menus, then FormCreate installs the network
 * pump, measures the design layout and loads the saved state; FormActivate opens the first project
 * once the window is up. Resizing goes through LayoutClientArea and FormResize, which work from
 * the widths measured at start-up. During a search the network loops call back into the window to
 * run its event queue. closeEvent stores the layout, and FormDestroy saves the preferences and
 * releases the state.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "base/program_files.h"
#include "base/text.h"
#include "core/engine.h"
#include "net/name_lookup.h"
#include "net/pump.h"
#include "net/socket_layer.h"
#include "store/builtin_texts.h"
#include "store/catalogue.h"
#include "store/preferences.h"
#include "store/program_data.h"
#include "store/record_stream.h"
#include "ui/about_box.h"
#include "ui/banner_ad.h"
#include "ui/browser.h"
#include "ui/description_window.h"
#include "ui/dialogs.h"
#include "ui/engine_panel.h"
#include "ui/help.h"
#include "ui/icons.h"
#include "ui/open_address.h"
#include "ui/options_dialog.h"
#include "ui/update_engines.h"
#include "ui/widgets_util.h"
#include "ui/window_settings.h"

namespace orvine {

namespace {

// The window as designed, in pixels.
constexpr int kDesignWidth = 609;
constexpr int kDesignHeight = 453;
constexpr int kToolbarHeight = 33;
constexpr int kPanel1Height = 180;
constexpr int kBevel = 1;  // Panel1's lowered bevel
constexpr int kPButtonWidth = 97;
constexpr int kStatusBarHeight = 19;
constexpr int kPanBoxLeft = 10;
constexpr int kPanBoxTop = 8;
// The tab box has to fit into the search box. At the design width PanMain is 609 - 2 - 97 = 510
// wide and the tab box ends at 10 + 493 = 503; in height it ends at 8 + 162 = 170 of the 178
// pixels inside the bevel.
constexpr int kPanBoxWidth = 493;
constexpr int kPanBoxHeight = 162;
constexpr int kPageMarginX = 8;  // left and right margin of the fields in a page
constexpr int kSpeedButtonSize = 25;

// Keys of the engine panel's state beside the preferences, and its height
// the first time.
const QString kEnginePanelVisibleKey = "enginePanel/visible";
const QString kEnginePanelHeightKey = "enginePanel/height";
constexpr int kEnginePanelHeight = 84;
constexpr int kEnginePanelMinHeight = 40;
// How often the panel and the status bar follow a running search.
constexpr int kEngineRefreshMs = 100;
// Longest stretch of search work between two runs of the window.
constexpr std::chrono::milliseconds kSearchPumpInterval{30};

// The built-in texts are deciphered at the top of FormCreate. The Build methods run before that
// and therefore use literal captions.
QString Text(TextId id) {
  return ToQt(BuiltInText(id));
}

QFrame* MakePanel(QWidget* parent, const char* name) {
  auto* p = new QFrame(parent);
  p->setObjectName(name);
  p->setFrameShape(QFrame::NoFrame);
  return p;
}

// Editing keys typed into a text field act on its text. The window's
// shortcuts (Ctrl+Del deletes results, Ctrl+Z takes a Delete back, Ctrl+X
// cuts results, Ctrl+A shows the About box) would otherwise be taken first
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

// FormCreate comes last because it measures, fills and switches the widgets and menu items that
// the Build methods create. A fatal start-up failure does not throw; it sets closeAfterCreate,
// which the creator of the window has to check.
TFMain::TFMain(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), arguments_(arguments) {
  setObjectName("FMain");
  textFieldKeys_ = std::make_unique<TextFieldKeys>();
  // Installed on the application rather than on single fields, so that it also covers fields
  // created later, such as those in dialogs.
  qApp->installEventFilter(textFieldKeys_.get());
  BuildComponents();
  BuildMenus();
  BuildPopupMenu();
  AddStandardShortcuts();
  // Addresses opened anywhere go to the browser the preferences name.
  SetBrowserCommandSource([this] { return state_.preferences.browserCommand; });
  FormCreate();
}

// After a failed start-up FormDestroy is skipped, so the half-loaded state does not overwrite the
// saved preferences. The network pump has to go in either case; when FormDestroy has already
// removed it, the second call does nothing.
TFMain::~TFMain() {
  if (textFieldKeys_) qApp->removeEventFilter(textFieldKeys_.get());
  if (!closeAfterCreate) FormDestroy();
  RemoveNetworkPump();
}

// ---------------------------------------------------------------------------
// Components

void TFMain::BuildComponents() {
  setWindowTitle("Orvine");
  setWindowIcon(AppIcon());
  auto* client = new QWidget(this);
  client->setObjectName("ClientArea");
  setCentralWidget(client);
  client->installEventFilter(this);

  // Tool bar panel with its seven speed buttons.
  BB = MakePanel(client, "BB");
  BB->setFrameShape(QFrame::StyledPanel);
  BB->setFrameShadow(QFrame::Raised);
  struct Speed {
    QToolButton** button;
    const char* name;
    const char* icon;
    const char* hint;
    void (TFMain::*handler)();
  };
  // Each row carries the address of the member that receives its button, so one loop can create,
  // connect and store them. The order of the rows is the order on the tool bar.
  const Speed speeds[] = {
      {&SBNew, "SBNew", "new", "New Project", &TFMain::SBNewClick},
      {&SBOpen, "SBOpen", "open", "Open project", &TFMain::SBOpenClick},
      {&SBSave, "SBSave", "save", "Save current project", &TFMain::SBSaveClick},
      {&BOptions, "BOptions", "options", "Options", &TFMain::BOptionsClick},
      {&SBProc, "SBProc", "search", "Search", &TFMain::SBProcClick},
      {&SBView, "SBView", "view", "View Result", &TFMain::SBViewClick},
      {&SBHelp, "SBHelp", "help", "Online Help", &TFMain::SBHelpClick},
  };
  int x = 4;
  for (const Speed& s : speeds) {
    auto* b = new QToolButton(BB);
    b->setObjectName(s.name);
    b->setIcon(ToolbarIcon(s.icon));
    b->setIconSize(QSize(16, 16));
    b->setToolTip(s.hint);
    b->setAutoRaise(true);
    // A click on the tool bar leaves the keyboard focus where it was, in the query field or the
    // result list.
    b->setFocusPolicy(Qt::NoFocus);
    b->setGeometry(x, 4, kSpeedButtonSize, kSpeedButtonSize);
    connect(b, &QToolButton::clicked, this, s.handler);
    *s.button = b;
    // Buttons 25 wide at steps of 28 leave gaps of 3 pixels: x runs 4, 32, 60 and so on up to 172.
    x += 28;
  }

  // The search box: the buttons panel on the right, the pages on the left.
  Panel1 = MakePanel(client, "Panel1");
  Panel1->setFrameShape(QFrame::Panel);
  Panel1->setFrameShadow(QFrame::Sunken);
  Panel1->setLineWidth(kBevel);
  PButton = MakePanel(Panel1, "PButton");
  PanMain = MakePanel(Panel1, "PanMain");

  BStart = new QPushButton("&Start Search", PButton);
  BStart->setObjectName("BStart");
  BStop = new QPushButton("Sto&p", PButton);
  BStop->setObjectName("BStop");
  BNew = new QPushButton("&New Search", PButton);
  BNew->setObjectName("BNew");
  {
    // Designed 75 wide at x = 13; a wider desktop font widens them, centred.
    int need = 75;
    for (QPushButton* b : {BStart, BStop, BNew})
      need = std::max(need, TextWidth(b, b->text()) + 14);
    // All three buttons take the width of the widest caption plus 14 pixels, at least 75 and at
    // most 97 - 6 = 91. A caption of 80 pixels asks for 94, gets 91 and is placed at x = (97 - 91)
    // / 2 = 3.
    int w = std::min(need, kPButtonWidth - 6);
    // The designed width keeps its designed place at 13; centring it would give 11.
    int bx = w == 75 ? 13 : (kPButtonWidth - w) / 2;
    BStart->setGeometry(bx, 26, w, 22);
    BStop->setGeometry(bx, 50, w, 22);
    BNew->setGeometry(bx, 74, w, 22);
  }
  connect(BStart, &QPushButton::clicked, this, &TFMain::BStartClick);
  connect(BStop, &QPushButton::clicked, this, &TFMain::BStopClick);
  connect(BNew, &QPushButton::clicked, this, &TFMain::BNewClick);
  Image1 = new QLabel(PButton);
  Image1->setObjectName("Image1");
  Image1->setPixmap(BusyPixmap());
  Image1->setGeometry(20, 100, 32, 32);
  LBNEntries = new QLabel(PButton);
  LBNEntries->setObjectName("LBNEntries");
  LBNEntries->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);

  PanBox = new QTabWidget(PanMain);
  PanBox->setObjectName("PanBox");
  PanBox->setGeometry(kPanBoxLeft, kPanBoxTop, kPanBoxWidth, kPanBoxHeight);
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName("TabSheet1");
  TabSheet2 = new QWidget;
  TabSheet2->setObjectName("TabSheet2");
  TabSheet3 = new QWidget;
  TabSheet3->setObjectName("TabSheet3");
  PanBox->addTab(TabSheet1, "Find");
  PanBox->addTab(TabSheet2, "Filters");
  PanBox->addTab(TabSheet3, "Advanced");
  for (QWidget* page : {TabSheet1, TabSheet2, TabSheet3}) page->installEventFilter(this);
  connect(PanBox, &QTabWidget::currentChanged, this, &TFMain::PanBoxChange);

  // "Find" page.
  Label2 = new QLabel("Search for:", TabSheet1);
  Label2->setObjectName("Label2");
  CBQuery = new QComboBox(TabSheet1);
  CBQuery->setObjectName("CBQuery");
  CBQuery->setEditable(true);
  // Enter must not add the typed text to the list by itself; FillQueryHistory fills the list.
  CBQuery->setInsertPolicy(QComboBox::NoInsert);
  CBQuery->setMaxVisibleItems(10);
  // The project's query field holds 199 characters; a longer text would be
  // cut behind the user's back.
  CBQuery->lineEdit()->setMaxLength(static_cast<int>(SearchProject::kQueryCapacity));
  // The history stays in the drop-down list: completing inline would turn
  // "sec" and Enter into a search for "second".
  CBQuery->setCompleter(nullptr);
  Label2->setBuddy(CBQuery);
  RBAllwords = new QRadioButton("&All words (AND)", TabSheet1);
  RBAllwords->setObjectName("RBAllwords");
  RBAnyWord = new QRadioButton("Any &word (OR)", TabSheet1);
  RBAnyWord->setObjectName("RBAnyWord");
  RBPhrase = new QRadioButton("&Phrase", TabSheet1);
  RBPhrase->setObjectName("RBPhrase");
  RBBoolean = new QRadioButton("&Boolean", TabSheet1);
  RBBoolean->setObjectName("RBBoolean");
  CBMerge = new QCheckBox("&Merge with existing entries", TabSheet1);
  CBMerge->setObjectName("CBMerge");
  PBanner = MakePanel(TabSheet1, "PBanner");

  // "Filters" page.
  Label1 = new QLabel("Duplicates:", TabSheet2);
  Label1->setObjectName("Label1");
  CBDup = new QComboBox(TabSheet2);
  CBDup->setObjectName("CBDup");
  CBDup->addItems({"DO NOT Remove Duplicate", "Remove Duplicate URL", "Remove Duplicate TITLES",
                   "Remove Duplicate TITLES and URL", "Remove Duplicate SERVERS"});
  Label1->setBuddy(CBDup);
  Label3 = new QLabel("Filtering:", TabSheet2);
  Label3->setObjectName("Label3");
  CBFil = new QComboBox(TabSheet2);
  CBFil->setObjectName("CBFil");
  CBFil->addItems({"NONE", "TITLE or DESCRIPTION must include query string",
                   "TITLE must include query string", "URL must include query string"});
  Label3->setBuddy(CBFil);
  PBanner2 = MakePanel(TabSheet2, "PBanner2");

  // "Advanced" page.
  Label4 = new QLabel("Include words:", TabSheet3);
  Label4->setObjectName("Label4");
  EdInclude = new QLineEdit(TabSheet3);
  EdInclude->setObjectName("EdInclude");
  EdInclude->setMaxLength(static_cast<int>(SearchProject::kWordListCapacity));
  Label4->setBuddy(EdInclude);
  Label5 = new QLabel("Exclude words:", TabSheet3);
  Label5->setObjectName("Label5");
  EdExclude = new QLineEdit(TabSheet3);
  EdExclude->setObjectName("EdExclude");
  EdExclude->setMaxLength(static_cast<int>(SearchProject::kWordListCapacity));
  Label5->setBuddy(EdExclude);
  PBanner3 = MakePanel(TabSheet3, "PBanner3");

  // Enter in the query or the two lists starts the search.
  CBQuery->lineEdit()->installEventFilter(this);
  CBQuery->installEventFilter(this);
  CBDup->installEventFilter(this);
  CBFil->installEventFilter(this);

  // The result list above the engine panel, the line between them movable.
  ResultSplitter = new QSplitter(Qt::Vertical, client);
  ResultSplitter->setObjectName("ResultSplitter");
  // Neither half can be dragged down to nothing, so a panel that is switched on stays in sight.
  ResultSplitter->setChildrenCollapsible(false);
  LVResult = new ResultListView(ResultSplitter);
  LVResult->setObjectName("LVResult");
  EnginePanel1 = new EnginePanel(ResultSplitter);
  ResultSplitter->addWidget(LVResult);
  ResultSplitter->addWidget(EnginePanel1);
  // When the window changes height the result list takes the difference, and the engine panel
  // keeps the height the user gave it.
  ResultSplitter->setStretchFactor(0, 1);
  ResultSplitter->setStretchFactor(1, 0);
  connect(EnginePanel1, &EnginePanel::EngineActivated, this, &TFMain::EngineActivated);
  EngineTimer = new QTimer(this);
  EngineTimer->setObjectName("EngineTimer");
  EngineTimer->setInterval(kEngineRefreshMs);
  // While a search holds the program in its network loops, this timer fires only when the pump
  // runs the event queue, so 100 ms is the shortest interval, not a promise.
  connect(EngineTimer, &QTimer::timeout, this, &TFMain::ShowSearchProgress);
  connect(LVResult, &ResultListView::ItemChanged, this, &TFMain::ShowEntryDescription);
  connect(LVResult, &ResultListView::ItemActivated, this, [this](int) { ViewResult(); });
  connect(LVResult, &ResultListView::ColumnClicked, this, &TFMain::LVResultColumnClick);
  connect(LVResult, &ResultListView::KeyPressed, this, &TFMain::LVResultKeyDown);
  connect(LVResult, &ResultListView::ContextMenuWanted, this, &TFMain::ShowPopupLV);

  StatusBar1 = new QStatusBar(client);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(true);
  StatusBar1->showMessage("For Help Press F1");

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  connect(Timer1, &QTimer::timeout, this, &TFMain::Timer1Timer);

  LayoutSearchPages();
}

// Creates an action owned by the window and appends it to the menu. An empty shortcut and a null
// handler are skipped; the null handler is for the check items of the Options menu, which
// BuildMenus connects itself.
QAction* TFMain::MakeItem(QMenu* menu, const char* name, const QString& caption,
                          const QKeySequence& shortcut, void (TFMain::*handler)()) {
  auto* a = new QAction(caption, this);
  a->setObjectName(name);
  if (!shortcut.isEmpty()) a->setShortcut(shortcut);
  if (handler) connect(a, &QAction::triggered, this, handler);
  menu->addAction(a);
  return a;
}

void TFMain::BuildMenus() {
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");
  setMenuBar(MainMenu1);

  File1 = MainMenu1->addMenu("&File");
  File1->setObjectName("File1");
  New1 = MakeItem(File1, "New1", "&New", {}, &TFMain::New1Click);
  Open1 = MakeItem(File1, "Open1", "&Open...", QKeySequence(Qt::Key_F3), &TFMain::Open1Click);
  Reopen1 = File1->addMenu("&Reopen");
  Reopen1->setObjectName("Reopen1");
  Reopen1->menuAction()->setObjectName("Reopen1Item");
  // Starts hidden. LoadApplicationState calls RebuildReopenMenu once the recent files have been
  // read.
  Reopen1->menuAction()->setVisible(false);
  File1->addSeparator();
  SaveSearch1 =
      MakeItem(File1, "SaveSearch1", "&Save", QKeySequence(Qt::Key_F2), &TFMain::SaveSearch1Click);
  SaveAs1 = MakeItem(File1, "SaveAs1", "Save &As...", {}, &TFMain::SaveAs1Click);
  File1->addSeparator();
  Export1 = File1->addMenu("&Export");
  Export1->setObjectName("Export1");
  HTML1 = MakeItem(Export1, "HTML1", "&HTML", {}, &TFMain::HTML1Click);
  TXTNormal1 =
      MakeItem(Export1, "TXTNormal1", "TXT (Normal Listing)", {}, &TFMain::TXTNormal1Click);
  TXT1 = MakeItem(Export1, "TXT1", "&TXT (Comma Delimited Format)", {}, &TFMain::TXT1Click);
  File1->addSeparator();
  Process1 = MakeItem(File1, "Process1", "Star&t Search", QKeySequence(Qt::Key_F4),
                      &TFMain::Process1Click);
  UpdateDatabase1 =
      MakeItem(File1, "UpdateDatabase1", "&Update Engines...", {}, &TFMain::UpdateDatabase1Click);
  File1->addSeparator();
  Exit1 = MakeItem(File1, "Exit1", "Exit", QKeySequence(Qt::ALT | Qt::Key_F4), &TFMain::Exit1Click);

  Edit = MainMenu1->addMenu("&Edit");
  Edit->setObjectName("Edit");
  Undo1 = MakeItem(Edit, "Undo1", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), &TFMain::Undo1Click);
  // Nothing has been deleted yet. EnableResultCommands later sets this item from CanUndo, apart
  // from the other Edit items.
  Undo1->setEnabled(false);
  Edit->addSeparator();
  ViewEntry = MakeItem(Edit, "ViewEntry", "&View Result", QKeySequence(Qt::Key_F9),
                       &TFMain::ViewEntryClick);
  Edit->addSeparator();
  Cut1 = MakeItem(Edit, "Cut1", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X), &TFMain::Cut1Click);
  Copy1 = MakeItem(Edit, "Copy1", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C), &TFMain::Copy1Click);
  DeleteEntry1 = MakeItem(Edit, "DeleteEntry1", "&Delete", QKeySequence(Qt::CTRL | Qt::Key_Delete),
                          &TFMain::DeleteEntry1Click);
  Edit->addSeparator();
  Find1 =
      MakeItem(Edit, "Find1", "&Find...", QKeySequence(Qt::CTRL | Qt::Key_F), &TFMain::Find1Click);
  FindAgain1 = MakeItem(Edit, "FindAgain1", "Find &Again", QKeySequence(Qt::CTRL | Qt::Key_G),
                        &TFMain::FindAgain1Click);
  Edit->addSeparator();
  SelectAll1 = MakeItem(Edit, "SelectAll1", "&Select All", {}, &TFMain::SelectAll1Click);
  InvertSelection1 =
      MakeItem(Edit, "InvertSelection1", "&Invert Selection", {}, &TFMain::InvertSelection1Click);

  View1 = MainMenu1->addMenu("&Options");
  View1->setObjectName("View1");
  Options1 = MakeItem(View1, "Options1", "&Preferences...", QKeySequence(Qt::CTRL | Qt::Key_O),
                      &TFMain::Options1Click);
  View1->addSeparator();
  ViewStyleGroup = new QActionGroup(this);
  // Checking one view style clears the other three, so the style handlers only ever set their own
  // mark.
  ViewStyleGroup->setExclusive(true);
  LargeIcons1 = MakeItem(View1, "LargeIcons1", "&Large Icons", {}, &TFMain::LargeIcons1Click);
  SmallIcons1 = MakeItem(View1, "SmallIcons1", "&Small Icons", {}, &TFMain::SmallIcons1Click);
  List1 = MakeItem(View1, "List1", "Lis&t", {}, &TFMain::List1Click);
  Details1 = MakeItem(View1, "Details1", "&Details", {}, &TFMain::Details1Click);
  for (QAction* a : {LargeIcons1, SmallIcons1, List1, Details1}) {
    a->setCheckable(true);
    ViewStyleGroup->addAction(a);
  }
  View1->addSeparator();
  ArrangeIcons1 = View1->addMenu("&Arrange Icons");
  ArrangeIcons1->setObjectName("ArrangeIcons1");
  ByPosition1 =
      MakeItem(ArrangeIcons1, "ByPosition1", "By &Position", {}, &TFMain::ByPosition1Click);
  ByName1 = MakeItem(ArrangeIcons1, "ByName1", "By &Title", {}, &TFMain::ByName1Click);
  ByAddress1 = MakeItem(ArrangeIcons1, "ByAddress1", "By &URL", {}, &TFMain::ByAddress1Click);
  ByEngine1 = MakeItem(ArrangeIcons1, "ByEngine1", "By &Engine", {}, &TFMain::ByEngine1Click);
  View1->addSeparator();
  // Triggered hands the new check mark over; the handlers read the state
  // before the click, so they are called with the mark put back first.
  ViewAbstract1 = MakeItem(View1, "ViewAbstract1", "Show D&escription", {}, nullptr);
  ViewToolbar1 = MakeItem(View1, "ViewToolbar1", "Show &Toolbar", {}, nullptr);
  ViewStatusbar1 = MakeItem(View1, "ViewStatusbar1", "Show Status &bar", {}, nullptr);
  ViewEngines1 = MakeItem(View1, "ViewEngines1", "Show E&ngine Panel", {}, nullptr);
  ViewBannerAds1 = MakeItem(View1, "ViewBannerAds1", "View &Banner Ads", {}, nullptr);
  for (QAction* a : {ViewAbstract1, ViewToolbar1, ViewStatusbar1, ViewEngines1})
    a->setCheckable(true);
  connect(ViewEngines1, &QAction::triggered, this,
          [this](bool) { SetEnginePanelVisible(ViewEngines1->isChecked()); });
  // setChecked does not emit triggered, so setting the marks here runs no handler; FormCreate
  // applies the stored choices later.
  ViewToolbar1->setChecked(true);
  ViewStatusbar1->setChecked(true);
  connect(ViewAbstract1, &QAction::triggered, this, [this](bool) { ViewAbstract1Click(); });
  connect(ViewToolbar1, &QAction::triggered, this, [this](bool) { ViewToolbar1Click(); });
  connect(ViewStatusbar1, &QAction::triggered, this, [this](bool) { ViewStatusbar1Click(); });
  connect(ViewBannerAds1, &QAction::triggered, this, [this](bool) { ViewBannerAds1Click(); });
  ViewBannerAds1->setVisible(false);

  Help1 = MainMenu1->addMenu("&Help");
  Help1->setObjectName("Help1");
  Index1 = MakeItem(Help1, "Index1", "&Index", QKeySequence(Qt::Key_F1), &TFMain::Index1Click);
  OnlineHelp1 = MakeItem(Help1, "OnlineHelp1", "&Online Help", QKeySequence(Qt::ALT | Qt::Key_F1),
                         &TFMain::OnlineHelp1Click);
  HelponHelp1 = MakeItem(Help1, "HelponHelp1", "&Help on Help", {}, &TFMain::HelponHelp1Click);
  HelponHelp1->setVisible(false);
  Help1->addSeparator();
  Programhomepage1 =
      MakeItem(Help1, "Programhomepage1", "&Program Home Page", {}, &TFMain::Programhomepage1Click);
  Companyhomepage1 =
      MakeItem(Help1, "Companyhomepage1", "Author &Home Page", {}, &TFMain::Companyhomepage1Click);
  Help1->addSeparator();
  About1 = MakeItem(Help1, "About1", "&About...", QKeySequence(Qt::CTRL | Qt::Key_A),
                    &TFMain::About1Click);
}

// The pop-up calls the handlers of the Edit menu but has actions of its own, because the shortcut
// context set at the end differs. Whatever enables or disables result commands therefore has to go
// through both menus, as EnableResultCommands does.
void TFMain::BuildPopupMenu() {
  PopupLV = new QMenu(this);
  PopupLV->setObjectName("PopupLV");
  ViewURLwithbrowser1 = MakeItem(PopupLV, "ViewURLwithbrowser1", "&View Result",
                                 QKeySequence(Qt::Key_F9), &TFMain::ViewResult);
  PopupLV->addSeparator();
  Cut2 = MakeItem(PopupLV, "Cut2", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X), &TFMain::Cut1Click);
  Copy2 =
      MakeItem(PopupLV, "Copy2", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C), &TFMain::Copy1Click);
  Delete1 = MakeItem(PopupLV, "Delete1", "&Delete", QKeySequence(Qt::CTRL | Qt::Key_Delete),
                     &TFMain::DeleteEntry1Click);
  PopupLV->addSeparator();
  Find2 =
      MakeItem(PopupLV, "Find2", "&Find", QKeySequence(Qt::CTRL | Qt::Key_F), &TFMain::Find1Click);
  FindAgain2 = MakeItem(PopupLV, "FindAgain2", "Find &Again", QKeySequence(Qt::CTRL | Qt::Key_G),
                        &TFMain::FindAgain1Click);
  PopupLV->addSeparator();
  SelectAll2 = MakeItem(PopupLV, "SelectAll2", "&Select All", {}, &TFMain::SelectAll1Click);
  InvertSelection2 = MakeItem(PopupLV, "InvertSelection2", "&Invert Selection", {},
                              &TFMain::InvertSelection1Click);
  // The pop-up shows the same shortcuts as the Edit menu; only the menu bar's
  // items own them, so a key never finds two actions.
  for (QAction* a : PopupLV->actions()) a->setShortcutContext(Qt::WidgetShortcut);
}

void TFMain::ShowPopupLV(const QPoint& globalPos) {
  PopupLV->popup(globalPos);
}

// ---------------------------------------------------------------------------
// Layout

void TFMain::LayoutSearchPages() {
  // Rows of the pages; the fields end kPageMarginX before the page's right
  // edge at the design width, and grow with the window (FormResize).
  const int pageWidth = kPanBoxWidth - 2 * PanBox->style()->pixelMetric(
                                               QStyle::PM_DefaultFrameWidth, nullptr, PanBox);
  // With a tab frame of 2 pixels the page is 493 - 4 = 489 wide and the fields end at 489 - 8 =
  // 481.
  const int fieldRight = pageWidth - kPageMarginX;
  const int rowHeight = std::max(22, CBQuery->sizeHint().height());

  // Find: the query, then the query modes and the merge switch.
  int labelW = TextWidth(Label2, Label2->text());
  // The field starts at 72, or further right when the label needs it. A label of 60 pixels gives 8
  // + 60 + 8 = 76, which leaves the query 481 - 76 = 405 pixels.
  int fx = std::max(72, kPageMarginX + labelW + 8);
  PlaceLabelAndField(Label2, CBQuery, kPageMarginX, fx, 6, fieldRight - fx, rowHeight);
  int y = 6 + rowHeight + 4;
  int x = kPageMarginX;
  int checkHeight = RBAllwords->sizeHint().height();
  // The modes stand side by side, each at its natural width with a gap of 12, so x ends up where
  // the merge box would start.
  for (QAbstractButton* b :
       std::initializer_list<QAbstractButton*>{RBAllwords, RBAnyWord, RBPhrase, RBBoolean}) {
    int w = b->sizeHint().width();
    b->setGeometry(x, y, w, checkHeight);
    x += w + 12;
  }
  int mergeW = CBMerge->sizeHint().width();
  // The merge box shares the row only if it ends within the fields' right edge. With wider fonts
  // it moves to a row of its own instead of running off the page.
  if (x + mergeW <= fieldRight) {
    CBMerge->setGeometry(x, y, mergeW, checkHeight);
  } else {
    y += checkHeight;
    CBMerge->setGeometry(kPageMarginX, y, mergeW, checkHeight);
  }

  // Filters: the two lists, aligned behind the longer label.
  int filterLabelW = std::max(TextWidth(Label1, Label1->text()), TextWidth(Label3, Label3->text()));
  // Both fields start at the same x, taken from the longer label, so they line up under each
  // other.
  int lx = std::max(80, kPageMarginX + filterLabelW + 8);
  PlaceLabelAndField(Label1, CBDup, kPageMarginX, lx, 6, fieldRight - lx, rowHeight);
  PlaceLabelAndField(Label3, CBFil, kPageMarginX, lx, 6 + rowHeight + 6, fieldRight - lx,
                     rowHeight);

  // Advanced: the two word lists.
  int wordLabelW = std::max(TextWidth(Label4, Label4->text()), TextWidth(Label5, Label5->text()));
  int wx = std::max(100, kPageMarginX + wordLabelW + 8);
  int editHeight = std::max(21, EdInclude->sizeHint().height());
  PlaceLabelAndField(Label4, EdInclude, kPageMarginX, wx, 6, fieldRight - wx, editHeight);
  // The step down uses rowHeight, not editHeight, so the second row starts at the same height as
  // the one on the Filters page.
  PlaceLabelAndField(Label5, EdExclude, kPageMarginX, wx, 6 + rowHeight + 6, fieldRight - wx,
                     editHeight);

  // Only the size is set here. The places come from FormResize and from the pages' resize events
  // in eventFilter.
  for (QFrame* banner : {PBanner, PBanner2, PBanner3}) banner->resize(bannerWidth, kBannerHeight);
}

// Places the parts by hand from top to bottom: tool bar, search box of fixed height, then the
// splitter with whatever is left above the status bar. It works only from the current sizes and
// the visible flags, so call it after each change to one of these.
void TFMain::LayoutClientArea() {
  QWidget* client = centralWidget();
  int w = client->width();
  int h = client->height();
  int top = 0;
  // isVisibleTo answers whether the bar would show together with the window, so the layout is also
  // right in FormCreate, before the window is on the screen. A bar of height 0 counts as hidden.
  if (BB->isVisibleTo(this) && BB->height() > 0) {
    BB->setGeometry(0, 0, w, toolbarHeight > 0 ? toolbarHeight : kToolbarHeight);
    top = BB->height();
  } else {
    BB->setGeometry(0, 0, w, 0);
  }
  Panel1->setGeometry(0, top, w, kPanel1Height);
  int innerW = w - 2 * kBevel;
  int innerH = kPanel1Height - 2 * kBevel;
  // At the design width of 609 the inside of the bevel is 607 wide: the buttons start at 1 + 607 -
  // 97 = 511 and the pages get the 510 pixels before them.
  PButton->setGeometry(kBevel + innerW - kPButtonWidth, kBevel, kPButtonWidth, innerH);
  PanMain->setGeometry(kBevel, kBevel, innerW - kPButtonWidth, innerH);
  int labelH = LBNEntries->fontMetrics().height() + 2;
  LBNEntries->setGeometry(0, innerH - labelH - 2, kPButtonWidth, labelH);
  top += kPanel1Height;
  int bottom = h;
  if (StatusBar1->isVisibleTo(this)) {
    // In a window lower than the panels the status bar goes out of sight
    // below them rather than over the search box.
    int sh = statusBarHeight > 0 ? statusBarHeight : kStatusBarHeight;
    // Example: with the tool bar shown, top is 33 + 180 = 213. In a client area 200 high the
    // status bar would start at 181, over the search box; it starts at 213 instead, and the
    // splitter below gets height 0.
    bottom = std::max(top, h - sh);
    StatusBar1->setGeometry(0, bottom, w, sh);
  }
  ResultSplitter->setGeometry(0, top, w, std::max(0, bottom - top));
}

void TFMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  LayoutClientArea();
  FormResize();
}

bool TFMain::eventFilter(QObject* watched, QEvent* event) {
  // The client area can change size while the window does not, for instance when the menu bar
  // changes its height, so its own resize event also triggers the layout. Returning false lets the
  // widget handle the event as usual.
  if (watched == centralWidget() && event->type() == QEvent::Resize) {
    LayoutClientArea();
    FormResize();
    return false;
  }
  if ((watched == TabSheet1 || watched == TabSheet2 || watched == TabSheet3) &&
      event->type() == QEvent::Resize) {
    // The banner of a page stays centred on it and at its bottom.
    auto* page = static_cast<QWidget*>(watched);
    QFrame* banner = watched == TabSheet1 ? PBanner : watched == TabSheet2 ? PBanner2 : PBanner3;
    // This corrects the place FormResize gave the banner: a page that was hidden at the time gets
    // its real size, and with it this event, later. The limit of 0 keeps the banner's top edge
    // inside a very low page.
    banner->move((page->width() - bannerWidth) / 2,
                 std::max(0, page->height() - kBannerHeight - 2));
    return false;
  }
  if (event->type() == QEvent::KeyPress && (watched == CBQuery || watched == CBQuery->lineEdit() ||
                                            watched == CBDup || watched == CBFil)) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      StartSearch();  // CBQueryKeyDown
      // The key is used up here, so the combo box does not act on Enter as well.
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// Widens the fields with the window while keeping the side margins that FormCreate measured. Until
// initialMainWidth is set there is nothing to measure against, so early resize events are ignored.
// The resizing_ flag stops the resize() call below from leading back into this method.
void TFMain::FormResize() {
  if (closeAfterCreate || resizing_ || initialMainWidth == 0) return;
  resizing_ = true;
  int W = PanMain->width();
  // Narrower than the design, the fields would overlap their labels or vanish, so the window is
  // taken back to its design width. PanMain is resized directly as well, because the new window
  // size may not have reached it yet and the lines below rely on W.
  if (W < initialMainWidth) {
    resize(initialFormWidth, height());
    LayoutClientArea();
    PanMain->resize(initialMainWidth, PanMain->height());
    W = initialMainWidth;
  }
  PanBox->resize(W - pageMargin, PanBox->height());
  QWidget* page = PanBox->currentWidget();
  // A page that is not on screen may still have an old width, so its width is worked out from the
  // tab box less its frame on both sides.
  int P = page && page->isVisible()
              ? page->width()
              : PanBox->width() -
                    2 * PanBox->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, PanBox);
  // The space beside the field stays as designed. With 510 for the pages and 405 for the field,
  // half the difference is 52 in whole numbers, so pages 610 wide give a field of 610 - 104 = 506.
  // The other fields follow the same rule with their own widths.
  CBQuery->resize(W - 2 * ((initialMainWidth - initialQueryWidth) / 2), CBQuery->height());
  PBanner->move((P - bannerWidth) / 2, PBanner->y());
  CBDup->resize(W - 2 * ((initialMainWidth - initialDuplicatesWidth) / 2), CBDup->height());
  CBFil->resize(W - 2 * ((initialMainWidth - initialFilterWidth) / 2), CBFil->height());
  PBanner2->move((P - bannerWidth) / 2, PBanner2->y());
  EdInclude->resize(W - 2 * ((initialMainWidth - initialIncludeWidth) / 2), EdInclude->height());
  EdExclude->resize(W - 2 * ((initialMainWidth - initialExcludeWidth) / 2), EdExclude->height());
  PBanner3->move((P - bannerWidth) / 2, PBanner3->y());
  // The URL column takes the change of width: it fills what the other
  // columns leave, so there is no horizontal scroll bar at any width.
  LVResult->FitColumnsToWidth();
  resizing_ = false;
}

// ---------------------------------------------------------------------------
// Start-up

void TFMain::ReadCommandLine() {
  // The first argument alone decides what happens: one of the three built-in switches, or else a
  // project file. Anything else that begins with a dash is ignored. The switch names come from the
  // built-in texts, so these must be deciphered before this runs.
  if (arguments_.isEmpty()) return;
  std::string first = FromQt(arguments_[0]);
  if (first == BuiltInText(TextId::kSwitchBuildCatalogue)) {
    // The build switch takes three more arguments: the engine definitions to read, the catalogue
    // file to write and the version number to put into it. With fewer, nothing is written.
    if (arguments_.size() >= 4) {
      // A version that does not fit 32 bits is refused, not cut to the
      // limit (ReadDecimalInteger saturates at the limits of long).
      static_assert(LONG_MAX > INT32_MAX, "long must be wider than 32 bits");
      const long version = ReadDecimalInteger(FromQt(arguments_[3]));
      EngineList engines = CreateEngineList();
      if (version >= INT32_MIN && version <= INT32_MAX &&
          ReadEngineDefinitions(engines, FromQt(arguments_[1])) == 1)
        // A build switch has no window to report to; the file is there or not.
        static_cast<void>(
            WriteCatalogue(engines, FromQt(arguments_[2]), static_cast<int32_t>(version)));
    }
  } else if (first == BuiltInText(TextId::kSwitchCapture)) {
    state_.captureMode = true;
  } else if (first == BuiltInText(TextId::kSwitchReplay)) {
    state_.replayMode = true;
  } else if (!first.empty() && first[0] != '-') {
    // orvine FILE.orv, as the desktop starts it for a project file: that
    // project opens at the first activation, in place of the last one.
    commandLineFile_ = FromQt(QFileInfo(arguments_[0]).absoluteFilePath());
  }
}

// Starts the network layer and hands it two callbacks that hold a pointer to this window.
// RemoveNetworkPump has to take them back before the window goes away, which both FormDestroy and
// the destructor see to.
void TFMain::InstallNetworkPump() {
  NetStartup();
  state_.netStarted = true;
  // The network's waiting loops keep the window alive through this pump;
  // lookup completions wake the event loop through their descriptor.
  SetPumpCallback([this] {
    // A search calls this once per hit and once per pass, and one pump runs
    // the whole event queue, so the list would be laid out and repainted
    // once per hit. During a search the window runs at most every
    // kSearchPumpInterval of work (and whenever the network waits, below);
    // the hits accepted in between go to the list in one batch.
    if (searchBusy) {
      // Example: after a run at 0 ms, calls at 10 and 29 ms return at once, and the one at 30 ms
      // runs the window. The time is taken before the work, so the interval counts from the start
      // of one run to the start of the next.
      const auto now = std::chrono::steady_clock::now();
      if (now - lastPump_ < kSearchPumpInterval) return false;
      lastPump_ = now;
      // The collected hits go to the list before the event queue runs, so that the same run also
      // paints them.
      FlushHitsToView();
    }
    return PumpMessage(nullptr);
  });
  // Stands in for the network's blocking wait. Event handlers can run from here in the middle of a
  // search, so code they reach has to expect searchBusy to be set, as EnableResultCommands does
  // for Undo.
  SetWaitCallback([this](std::span<pollfd> fds, int timeoutMs) {
    // Nothing to do until the network answers: the window runs now. When a
    // socket is ready already there is no wait, and no reason to stop.
    if (searchBusy) {
      // A timeout of 0 only looks and does not wait. If something is ready, revents is already
      // filled in for the caller and the window's turn is left to the pump callback.
      if (::poll(fds.data(), fds.size(), 0) > 0) return;
      lastPump_ = std::chrono::steady_clock::now();
      FlushHitsToView();
      PumpMessage(nullptr);
    }
    // When poll fails, for example because a signal interrupted it, revents cannot be relied on.
    // Clearing it tells the caller that no socket is ready.
    if (::poll(fds.data(), fds.size(), timeoutMs) < 0)
      for (pollfd& p : fds) p.revents = 0;
  });
  int fd = LookupWakeFd();
  // A negative number means there is no descriptor to watch. Otherwise the notifier fires from the
  // event queue, so LookupWindowProc runs in the window's own thread.
  if (fd >= 0) {
    lookupNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(lookupNotifier_.get(), &QSocketNotifier::activated, this, [] { LookupWindowProc(); });
  }
}

// The notifier goes first, so that it never watches a descriptor of a network layer that has been
// shut down, and the callbacks go before NetShutdown. Clearing netStarted makes a second call do
// nothing.
void TFMain::RemoveNetworkPump() {
  lookupNotifier_.reset();
  if (state_.netStarted) {
    SetPumpCallback({});
    SetWaitCallback({});
    NetShutdown();
    state_.netStarted = false;
  }
}

// Marks the menu's own item, its entries and, by calling itself, its sub-menus at any depth with
// the same help context. Actions added afterwards have no context until it runs again.
void TFMain::SetHelpContextTree(QMenu* menu, int context) {
  menu->menuAction()->setProperty("helpContext", context);
  for (QAction* a : menu->actions()) {
    a->setProperty("helpContext", context);
    if (a->menu()) SetHelpContextTree(a->menu(), context);
  }
}

// The order of the steps counts. The texts come first because ReadCommandLine compares with them;
// the layout is measured while both bars are still shown; the preferences are loaded before the
// banner and the view switches that read them; the window layout is restored last, over the
// finished window.
void TFMain::FormCreate() {
  DecipherBuiltInTexts();
  setWindowTitle(Text(TextId::kApplicationTitle));
  ReadCommandLine();
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  // The banner's hand cursor needs no loading: it is one of the toolkit's own.

  InstallNetworkPump();

  // The window at its design size, and the layout members.
  resize(kDesignWidth, kDesignHeight);
  int menuHeight = MainMenu1->sizeHint().height();
  // The window is not shown yet, so Qt has not sized the client area. It gets the size it will
  // have: with a menu bar of 22 pixels that is 453 - 22 = 431 high.
  centralWidget()->resize(kDesignWidth, kDesignHeight - menuHeight);
  toolbarHeight = kToolbarHeight;
  statusBarHeight = kStatusBarHeight;
  LayoutClientArea();
  // These widths are the reference for FormResize. Setting initialMainWidth also switches that
  // method on, so they have to be read after LayoutClientArea has placed the panels.
  initialMainWidth = PanMain->width();
  initialQueryWidth = CBQuery->width();
  initialIncludeWidth = EdInclude->width();
  initialExcludeWidth = EdExclude->width();
  bannerWidth = 468;
  initialDuplicatesWidth = CBDup->width();
  initialFilterWidth = CBFil->width();
  initialFormWidth = width();
  // What the tab box leaves free beside it, 510 - 493 = 17 at the design width; FormResize keeps
  // this distance.
  pageMargin = PanMain->width() - PanBox->width();
  PBanner->move((PanMain->width() - PBanner->width()) / 2, PBanner->y());
  setMinimumWidth(initialFormWidth);

  setProperty("helpContext", static_cast<int>(kHelpMainWindow));
  LoadApplicationState();

  // The banner panel in PBanner; a module that cannot be loaded is
  // fatal, like a missing catalogue (reported after it).
  BannerStartup banner = BannerStartupStep(PBanner, state_.preferences);
  bannerPanel = banner.bannerPanel;
  if (!banner.ok) {
    ShowMessageBox(kMbError, BuiltInText(TextId::kApplicationTitle), banner.errorText);
    // The flag does not end start-up: the rest of FormCreate still runs, and the window is
    // complete when the caller finds the flag set.
    closeAfterCreate = true;
  }

  // The help file.
  state_.helpFilePath =
      CurrentProgramPlaces().shippedDir + "/" + std::string(BuiltInText(TextId::kHelpFileName));
  SetHelpFilePath(ToQt(state_.helpFilePath));
  // Full-row selection needs no switch: the report view selects whole rows.

  toolbarHeight = BB->height() > 0 ? BB->height() : kToolbarHeight;
  // Both heights are taken before the view switches below, because hiding a bar sets its height to
  // 0 and the remembered value is what brings it back.
  statusBarHeight = StatusBar1->height() > 0 ? StatusBar1->height() : kStatusBarHeight;

  // The description window.
  descriptionWindow = std::make_unique<TFDesc>(this);
  descriptionWindow->descriptionMenuItem = ViewAbstract1;
  descriptionWindow->setVisible(ViewAbstract1->isChecked());

  // The stored choices go through the same methods as the menu clicks, so check mark, widget and
  // preference agree from the start.
  SetDescriptionVisible(state_.preferences.showDescription != 0);
  SetStatusBarVisible(state_.preferences.showStatusBar != 0);
  SetToolbarVisible(state_.preferences.showToolbar != 0);
  SetEnginePanelVisible(WindowValue(kEnginePanelVisibleKey, true).toBool());
  {
    // A stored height under 40, or one that is not a number and so reads as 0, becomes 40. In a
    // splitter 220 high a panel of 84 leaves 136 for the result list.
    const int panel = std::max(kEnginePanelMinHeight,
                               WindowValue(kEnginePanelHeightKey, kEnginePanelHeight).toInt());
    ResultSplitter->setSizes({std::max(0, ResultSplitter->height() - panel), panel});
  }

  Details1->setChecked(true);
  LVResult->SetViewStyle(ResultListView::kReport);
  BStop->setEnabled(false);
  RBAllwords->setChecked(true);
  LVResult->Clear();
  CBQuery->setEditText("");
  initialUrlColumnWidth = LVResult->ColumnWidth(ResultListView::kUrlColumn);
  state_.projectModified = false;
  for (QAction* a : MainMenu1->actions())
    if (a->menu()) SetHelpContextTree(a->menu(), kHelpMainWindow);
  SetHelpContextTree(PopupLV, kHelpMainWindow);
  // The rest position of the search picture is read back from where BuildComponents put it, so its
  // coordinates are written down in one place only.
  iconHomeLeft = Image1->x();
  iconHomeTop = Image1->y();
  Timer1->setInterval(20);
  Timer1->stop();
  Image1->move(iconHomeLeft, iconHomeTop);
  CBQuery->setFocus();
  // What the user arranged at the last run comes back.
  layoutRestored = RestoreWindowLayout();
  // A fatal start-up failure was reported: the caller ends the run
  // without showing the window, saving nothing.
}

// Fills state_ from the files on disk. The defaults and the detected browser go in before the
// preferences file is read, so they cannot overwrite what it holds, and they remain when there is
// no file. The engine selection comes after both the preferences and the catalogue because it
// joins the two.
void TFMain::LoadApplicationState() {
  {
    // What a killed save or download left in our own folders.
    const ProgramPlaces places = CurrentProgramPlaces();
    RemoveStaleTemporaryFiles(places.configDir);
    if (places.dataDir != places.configDir) RemoveStaleTemporaryFiles(places.dataDir);
  }
  ResetUpdateCheck(RunUpdateRequest());  // the last update check is forgotten
  state_.currentProject = CreateProject();
  state_.projectModified = false;
  Preferences& prefs = state_.preferences;
  SetPreferenceDefaults(prefs);
  DetectBrowser(prefs.browserCommand);
  bool loaded = ReadPreferences(prefs, PreferencesPath()) == 1;
  prefs.recentFiles.Add(prefs.lastProjectFile);
  RebuildReopenMenu();
  FillQueryHistory();
  findText.clear();
  selectMatching = false;
  state_.engineCatalogue = CreateEngineList();
  std::string cataloguePath = CataloguePath();
  // An answer of 0 means the catalogue could not be read. The user is told here, and the rest of
  // this method still runs so that the project and the lists exist.
  if (ReadCatalogue(state_.engineCatalogue, state_.catalogueVersion, cataloguePath) == 0) {
    ShowMessageBox(kMbError, BuiltInText(TextId::kApplicationTitle),
                   BuiltInText(TextId::kCatalogueMissing), {cataloguePath});
    closeAfterCreate = true;
  }
  if (loaded) {
    ApplyEngineSelection(state_.engineCatalogue, prefs.selectedEngines);
  } else {
    // Without stored preferences there is no selection to apply: every engine is switched on, and
    // that choice is collected back into the preferences so that the two agree.
    SetAllEnginesEnabled(state_.engineCatalogue, 1);
    CollectEngineSelection(state_.engineCatalogue, prefs.selectedEngines);
  }
  // The window starts with a project that has no file. FormActivate opens the one from the command
  // line or from the last run.
  state_.currentFileName.clear();
  // The run context may go on from start-up, until Stop is pressed.
  searchRun.running = 1;
  LoadProjectFile();
  UpdateCaption();
  FillResultView();
}

void TFMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Showing and activating the window can each queue a call for the same start; FormActivate lets
  // only the first one through. The zero timer puts the call off until this event is finished, so
  // that the about box and messages do not open inside the event handler.
  if (firstActivation) QTimer::singleShot(0, this, &TFMain::FormActivate);
}

void TFMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && firstActivation)
    QTimer::singleShot(0, this, &TFMain::FormActivate);
}

void TFMain::FormActivate() {
  if (!firstActivation) return;
  // Cleared before anything else, because the about box below runs events, and a further
  // activation during it must not load the project twice.
  firstActivation = false;
  if (state_.preferences.showAboutAtStart) ShowAboutBox(state_.catalogueVersion);
  // A file named on the command line takes the place of the last project, which is then not opened
  // at all.
  if (!commandLineFile_.empty()) {
    // Asked for by name: a file that cannot be read is reported.
    state_.currentFileName = commandLineFile_;
    if (!LoadProjectFile()) ForgetUnreadableFile(true);
    UpdateCaption();
    FillResultView();
    return;
  }
  const std::string last = state_.preferences.lastProjectFile;
  std::error_code ec;
  // With the error code, a path that cannot be checked counts as missing instead of throwing. A
  // last project that is gone is passed over silently, and the empty project stays.
  if (!last.empty() && std::filesystem::exists(last, ec)) {
    state_.currentFileName = last;
    if (!LoadProjectFile()) ForgetUnreadableFile(false);  // nobody asked: no message
    UpdateCaption();
    FillResultView();
  }
}

// ---------------------------------------------------------------------------
// Shutdown

bool TFMain::FormCloseQuery() {
  return QuerySaveChanges();
}

// If the question about unsaved changes ends with a no, the window stays open and nothing has been
// stored. Otherwise the layout is saved first, while the window still has its size and place.
void TFMain::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  SaveWindowLayout();
  if (descriptionWindow) descriptionWindow->hide();
  // The help window is normally a window without a parent, so it would not close with this one and
  // could keep the program running.
  CloseHelpWindow();
  event->accept();
}

// Runs once, however often it is called. The widgets are read and the preferences saved before
// anything is released, because ReleasePreferences and the resets below give up the data that
// saving needs.
void TFMain::FormDestroy() {
  if (formDestroyed_) return;
  formDestroyed_ = true;
  SaveWindowValue(kEnginePanelVisibleKey, ViewEngines1->isChecked());
  // The height of a hidden panel is not one the user chose, so the value stored earlier is kept.
  if (EnginePanel1->isVisibleTo(this))
    SaveWindowValue(kEnginePanelHeightKey, EnginePanel1->height());
  // The source set in the constructor reads state_ through this window, so it is withdrawn before
  // the preferences are released.
  SetBrowserCommandSource({});
  descriptionWindow.reset();
  SavePreferences(state_.preferences);
  ReleasePreferences(state_.preferences);
  state_.currentProject.reset();
  state_.engineCatalogue.Clear();
  RemoveNetworkPump();
}

void TFMain::Exit1Click() {
  close();
}

// ---------------------------------------------------------------------------
// View switches

void TFMain::SetToolbarVisible(bool show) {
  ViewToolbar1->setChecked(show);
  BB->setVisible(show);
  // The height has to be set before LayoutClientArea runs, because that method treats a bar of
  // height 0 as hidden and would leave a bar that was just switched on out of the layout.
  BB->resize(BB->width(), show ? toolbarHeight : 0);
  state_.preferences.showToolbar = show ? 1 : 0;
  LayoutClientArea();
}

// Works like SetToolbarVisible: mark, widget, height and preference change together, then the
// splitter is laid out again to take or give up the bar's space.
void TFMain::SetStatusBarVisible(bool show) {
  ViewStatusbar1->setChecked(show);
  StatusBar1->setVisible(show);
  StatusBar1->resize(StatusBar1->width(), show ? statusBarHeight : 0);
  state_.preferences.showStatusBar = show ? 1 : 0;
  LayoutClientArea();
}

// This choice is not part of the preferences; FormDestroy stores it from the check mark. No
// LayoutClientArea is needed, since the splitter shares out its own height when one of its parts
// is shown or hidden.
void TFMain::SetEnginePanelVisible(bool show) {
  ViewEngines1->setChecked(show);
  EnginePanel1->setVisible(show);
}

void TFMain::SetDescriptionVisible(bool show) {
  ViewAbstract1->setChecked(show);
  // The description window exists only from the middle of FormCreate until FormDestroy; outside
  // that time just the mark and the preference change.
  if (descriptionWindow) descriptionWindow->setVisible(show);
  state_.preferences.showDescription = show ? 1 : 0;
}

// The menu has already flipped the check mark when these run; the state
// the user saw is its negation.
void TFMain::ViewToolbar1Click() {
  // isChecked() already holds the state the user asked for, so it is passed on as it stands.
  SetToolbarVisible(ViewToolbar1->isChecked());
}
void TFMain::ViewStatusbar1Click() {
  SetStatusBarVisible(ViewStatusbar1->isChecked());
}
void TFMain::ViewAbstract1Click() {
  SetDescriptionVisible(ViewAbstract1->isChecked());
}

void TFMain::LargeIcons1Click() {
  LVResult->SetViewStyle(ResultListView::kIcon);
  // A menu click has already set this mark; setting it again keeps the menu right when the method
  // is called from elsewhere. The other three style handlers do the same.
  LargeIcons1->setChecked(true);
}
void TFMain::SmallIcons1Click() {
  LVResult->SetViewStyle(ResultListView::kSmallIcon);
  SmallIcons1->setChecked(true);
}
void TFMain::List1Click() {
  LVResult->SetViewStyle(ResultListView::kList);
  List1->setChecked(true);
}
void TFMain::Details1Click() {
  LVResult->SetViewStyle(ResultListView::kReport);
  Details1->setChecked(true);
}

void TFMain::Options1Click() {
  ShowPreferences(false);
}

// Opens the dialog on its first choice of page or directly on the engines page. The preferences
// file is written only when the dialog answers 1, while the query list is filled again either way.
void TFMain::ShowPreferences(bool enginesPage) {
  TFOptions dialog(this);
  if (enginesPage) dialog.PageControl1->setCurrentWidget(dialog.TabEngines);
  if (RunPreferencesDialog(dialog, state_.preferences, state_.engineCatalogue, kHelpPreferences) ==
      1)
    SavePreferences(state_.preferences);
  FillQueryHistory();
}

void TFMain::UpdateDatabase1Click() {
  UpdateEngines(*this);
}

// The banner lives on the page shown, so it follows the tabs.
void TFMain::PanBoxChange(int) {
  MoveBannerToPage(PanBox, bannerPanel);
}

// ---------------------------------------------------------------------------
// Result view

void TFMain::AddResultItem(const ResultEntry& entry, int item, int index) {
  // item is the row in the view and index the entry's place in the results, which need not be the
  // same. Positions count from 0 and are shown from 1, so position 0 appears as "1". An entry
  // without a title shows a built-in text, so its row is not blank.
  QString title = entry.title.empty() ? Text(TextId::kMissingTitle) : ToQt(entry.title);
  LVResult->SetItem(item, title, ToQt(entry.url), QString::number(entry.position + 1),
                    ToQt(entry.engine), index);
}

void TFMain::FillResultView() {
  // Rebuilds the list from the current project, which must exist. Painting is off while the rows
  // go in, so the list is drawn once and not once per row. Override cursors stack up, so each call
  // here needs its restore at the end; an early return in between would leave the wait cursor on.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  LVResult->setUpdatesEnabled(false);
  LVResult->Clear();
  const ResultList& results = state_.currentProject->results;
  for (int i = 0; i < results.Count(); ++i) {
    int item = LVResult->AddItem();
    // Image 0 is the picture of a result not yet viewed, so each row starts out with it after a
    // refill.
    LVResult->SetImageIndex(item, 0);
    AddResultItem(*results[i], item, i);
  }
  LVResult->setUpdatesEnabled(true);
  UpdateEntryCount();
  // No item is in focus after a refill: the description of the result that
  // was (perhaps of another project) goes with it.
  if (descriptionWindow) descriptionWindow->SetText(QString());
  QApplication::restoreOverrideCursor();
}

void TFMain::UpdateEntryCount() {
  // Unlike FillResultView this also works without a project and then shows a count of 0.
  int n = state_.currentProject ? state_.currentProject->results.Count() : 0;
  LBNEntries->setText(
      ToQt(FormatText(BuiltInText(TextId::kEntryCountFormat), {std::to_string(n)})));
}

void TFMain::EnableResultCommands() {
  // One result is enough to switch the commands on, whether or not a row is selected.
  bool on = state_.currentProject && state_.currentProject->results.Count() > 0;
  ViewEntry->setEnabled(on);
  // This loop also reaches Undo1, which sits in the same menu. Its own rule has to be applied
  // after the loop, or an emptied list would switch off the command that brings the results back.
  for (QAction* a : Edit->actions()) a->setEnabled(on);
  for (QAction* a : PopupLV->actions()) a->setEnabled(on);
  // Undo brings back what Cut and Delete took, also the last result.
  Undo1->setEnabled(CanUndo() && !searchBusy);
}

void TFMain::SetStatusText(const QString& text) {
  StatusBar1->showMessage(text);
}

QString TFMain::StatusText() const {
  return StatusBar1->currentMessage();
}

}  // namespace orvine
