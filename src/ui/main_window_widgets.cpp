// The main window's controls: building the tool bar, the search box with its
// three pages, the result list with the engine panel and the status bar, and
// placing them in pixels as designed, growing with the window.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <initializer_list>

#include "ui/banner_ad.h"
#include "ui/engine_panel.h"
#include "ui/icons.h"
#include "ui/main_window.h"
#include "ui/main_window_design.h"
#include "ui/result_view.h"
#include "ui/widgets_util.h"

namespace orvine {

using namespace main_window_design;

namespace {

// How often the panel and the status bar follow a running search.
constexpr int kEngineRefreshMs = 100;

QFrame* MakePanel(QWidget* parent, const char* name) {
  auto* p = new QFrame(parent);
  p->setObjectName(name);
  p->setFrameShape(QFrame::NoFrame);
  return p;
}

}  // namespace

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
  const Speed speeds[] = {
      {&SBNew, "SBNew", "new", "New Project", &TFMain::SBNewClick},
      {&SBOpen, "SBOpen", "open", "Open project", &TFMain::SBOpenClick},
      {&SBSave, "SBSave", "save", "Save current project", &TFMain::SBSaveClick},
      {&BOptions, "BOptions", "options", "Options", &TFMain::BOptionsClick},
      {&SBProc, "SBProc", "search", "Search", &TFMain::SBProcClick},
      {&SBView, "SBView", "view", "View Result", &TFMain::SBViewClick},
      {&SBHelp, "SBHelp", "help", "Online Help", &TFMain::SBHelpClick},
  };
  int x = kSpeedButtonInset;
  for (const Speed& s : speeds) {
    auto* b = new QToolButton(BB);
    b->setObjectName(s.name);
    b->setIcon(ToolbarIcon(s.icon));
    b->setIconSize(QSize(kSpeedButtonIconSize, kSpeedButtonIconSize));
    b->setToolTip(s.hint);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setGeometry(x, kSpeedButtonInset, kSpeedButtonSize, kSpeedButtonSize);
    connect(b, &QToolButton::clicked, this, s.handler);
    *s.button = b;
    x += kSpeedButtonPitch;
  }

  // The live filter at the tool bar's right end: it narrows the list shown
  // and never changes the project.
  EdFilter = new QLineEdit(BB);
  EdFilter->setObjectName("EdFilter");
  EdFilter->setPlaceholderText("Filter the results (Ctrl+F)");
  EdFilter->setToolTip(
      "Shows only the results whose title, address or description holds every word typed; "
      "Esc clears it");
  EdFilter->setClearButtonEnabled(true);
  EdFilter->installEventFilter(this);
  connect(EdFilter, &QLineEdit::textChanged, this, [this] { ApplyListFilter(); });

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
    // A wider desktop font widens them, centred on the panel.
    int need = kCommandButtonWidth;
    for (QPushButton* b : {BStart, BStop, BNew})
      need = std::max(need, TextWidth(b, b->text()) + kCommandButtonTextRoom);
    int w = std::min(need, kPButtonWidth - 2 * kCommandButtonSideGap);
    int bx = w == kCommandButtonWidth ? kCommandButtonLeft : (kPButtonWidth - w) / 2;
    int by = kCommandButtonTop;
    for (QPushButton* b : {BStart, BStop, BNew}) {
      b->setGeometry(bx, by, w, kCommandButtonHeight);
      by += kCommandButtonPitch;
    }
  }
  connect(BStart, &QPushButton::clicked, this, &TFMain::BStartClick);
  connect(BStop, &QPushButton::clicked, this, &TFMain::BStopClick);
  connect(BNew, &QPushButton::clicked, this, &TFMain::BNewClick);
  Image1 = new QLabel(PButton);
  Image1->setObjectName("Image1");
  Image1->setPixmap(BusyPixmap());
  Image1->setGeometry(kBusyIconLeft, kBusyIconTop, kBusyIconSize, kBusyIconSize);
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
  Label2 = new QLabel("Sear&ch for:", TabSheet1);
  Label2->setObjectName("Label2");
  CBQuery = new QComboBox(TabSheet1);
  CBQuery->setObjectName("CBQuery");
  CBQuery->setEditable(true);
  CBQuery->setInsertPolicy(QComboBox::NoInsert);
  CBQuery->setMaxVisibleItems(10);
  // The project's query field holds 199 bytes of UTF-8: the box takes no
  // more, so what it shows is what the engines are sent and the project keeps.
  CBQuery->lineEdit()->setValidator(
      new Utf8LengthValidator(SearchProject::kQueryCapacity, CBQuery->lineEdit()));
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
  Label1 = new QLabel("&Duplicates:", TabSheet2);
  Label1->setObjectName("Label1");
  CBDup = new QComboBox(TabSheet2);
  CBDup->setObjectName("CBDup");
  CBDup->addItems({"DO NOT Remove Duplicate", "Remove Duplicate URL", "Remove Duplicate TITLES",
                   "Remove Duplicate TITLES and URL", "Remove Duplicate SERVERS"});
  Label1->setBuddy(CBDup);
  Label3 = new QLabel("F&iltering:", TabSheet2);
  Label3->setObjectName("Label3");
  CBFil = new QComboBox(TabSheet2);
  CBFil->setObjectName("CBFil");
  CBFil->addItems({"NONE", "TITLE or DESCRIPTION must include query string",
                   "TITLE must include query string", "URL must include query string"});
  Label3->setBuddy(CBFil);
  PBanner2 = MakePanel(TabSheet2, "PBanner2");

  // "Advanced" page.
  Label4 = new QLabel("&Include words:", TabSheet3);
  Label4->setObjectName("Label4");
  EdInclude = new QLineEdit(TabSheet3);
  EdInclude->setObjectName("EdInclude");
  EdInclude->setValidator(new Utf8LengthValidator(SearchProject::kWordListCapacity, EdInclude));
  Label4->setBuddy(EdInclude);
  Label5 = new QLabel("E&xclude words:", TabSheet3);
  Label5->setObjectName("Label5");
  EdExclude = new QLineEdit(TabSheet3);
  EdExclude->setObjectName("EdExclude");
  EdExclude->setValidator(new Utf8LengthValidator(SearchProject::kWordListCapacity, EdExclude));
  Label5->setBuddy(EdExclude);
  PBanner3 = MakePanel(TabSheet3, "PBanner3");

  // Enter in the query or the two lists starts the search.
  CBQuery->lineEdit()->installEventFilter(this);
  CBQuery->installEventFilter(this);
  CBDup->installEventFilter(this);
  CBFil->installEventFilter(this);

  // The result list above the engine panel, the line between them movable;
  // the docked description pane shares the list's part, below the list.
  ResultSplitter = new QSplitter(Qt::Vertical, client);
  ResultSplitter->setObjectName("ResultSplitter");
  ResultSplitter->setChildrenCollapsible(false);
  DescSplitter = new QSplitter(Qt::Vertical, ResultSplitter);
  DescSplitter->setObjectName("DescSplitter");
  DescSplitter->setChildrenCollapsible(false);
  LVResult = new ResultListView(DescSplitter);
  LVResult->setObjectName("LVResult");
  DescSplitter->addWidget(LVResult);
  DescSplitter->setStretchFactor(0, 1);
  connect(DescSplitter, &QSplitter::splitterMoved, this, [this] { DescSplitterMoved(); });
  EnginePanel1 = new EnginePanel(ResultSplitter);
  ResultSplitter->addWidget(DescSplitter);
  ResultSplitter->addWidget(EnginePanel1);
  ResultSplitter->setStretchFactor(0, 1);
  ResultSplitter->setStretchFactor(1, 0);
  connect(ResultSplitter, &QSplitter::splitterMoved, this, [this] { ResultSplitterMoved(); });
  connect(EnginePanel1, &EnginePanel::EngineActivated, this, &TFMain::EngineActivated);
  connect(EnginePanel1, &EnginePanel::AskAnyway, this, &TFMain::AskEngineAnyway);
  EnginePanel1->extendMenu = [this](QMenu& menu, const QString& engine) {
    AddRepairActions(menu, engine);
  };
  EngineTimer = new QTimer(this);
  EngineTimer->setObjectName("EngineTimer");
  EngineTimer->setInterval(kEngineRefreshMs);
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

void TFMain::LayoutSearchPages() {
  // Rows of the pages; the fields end kPageMarginX before the page's right
  // edge at the design width, and grow with the window (FormResize).
  const int pageWidth = kPanBoxWidth - 2 * PanBox->style()->pixelMetric(
                                               QStyle::PM_DefaultFrameWidth, nullptr, PanBox);
  const int fieldRight = pageWidth - kPageMarginX;
  const int rowHeight = std::max(kListMinHeight, CBQuery->sizeHint().height());

  // Find: the query, then the query modes and the merge switch.
  int labelW = TextWidth(Label2, Label2->text());
  int fx = std::max(kQueryFieldLeft, kPageMarginX + labelW + kLabelGap);
  PlaceLabelAndField(Label2, CBQuery, kPageMarginX, fx, kPageTop, fieldRight - fx, rowHeight);
  int y = kPageTop + rowHeight + kModeRowGap;
  int x = kPageMarginX;
  int checkHeight = RBAllwords->sizeHint().height();
  for (QAbstractButton* b :
       std::initializer_list<QAbstractButton*>{RBAllwords, RBAnyWord, RBPhrase, RBBoolean}) {
    int w = b->sizeHint().width();
    b->setGeometry(x, y, w, checkHeight);
    x += w + kModeButtonGap;
  }
  int mergeW = CBMerge->sizeHint().width();
  if (x + mergeW <= fieldRight) {
    CBMerge->setGeometry(x, y, mergeW, checkHeight);
  } else {
    y += checkHeight;
    CBMerge->setGeometry(kPageMarginX, y, mergeW, checkHeight);
  }

  // Filters: the two lists, aligned behind the longer label.
  int filterLabelW = std::max(TextWidth(Label1, Label1->text()), TextWidth(Label3, Label3->text()));
  int lx = std::max(kFilterFieldLeft, kPageMarginX + filterLabelW + kLabelGap);
  PlaceLabelAndField(Label1, CBDup, kPageMarginX, lx, kPageTop, fieldRight - lx, rowHeight);
  PlaceLabelAndField(Label3, CBFil, kPageMarginX, lx, kPageTop + rowHeight + kFieldRowGap,
                     fieldRight - lx, rowHeight);

  // Advanced: the two word lists.
  int wordLabelW = std::max(TextWidth(Label4, Label4->text()), TextWidth(Label5, Label5->text()));
  int wx = std::max(kWordFieldLeft, kPageMarginX + wordLabelW + kLabelGap);
  int editHeight = std::max(kEditMinHeight, EdInclude->sizeHint().height());
  PlaceLabelAndField(Label4, EdInclude, kPageMarginX, wx, kPageTop, fieldRight - wx, editHeight);
  PlaceLabelAndField(Label5, EdExclude, kPageMarginX, wx, kPageTop + rowHeight + kFieldRowGap,
                     fieldRight - wx, editHeight);

  for (QFrame* banner : {PBanner, PBanner2, PBanner3}) banner->resize(kBannerWidth, kBannerHeight);
}

void TFMain::LayoutClientArea() {
  QWidget* client = centralWidget();
  int w = client->width();
  int h = client->height();
  int top = 0;
  if (BB->isVisibleTo(this) && BB->height() > 0) {
    BB->setGeometry(0, 0, w, toolbarHeight > 0 ? toolbarHeight : kToolbarHeight);
    top = BB->height();
    // The filter takes the right end, after the buttons.
    const int buttonsEnd = kSpeedButtonInset + 7 * kSpeedButtonPitch;
    const int fw = std::clamp(w / 4, kFilterMinWidth, kFilterMaxWidth);
    const int fh = std::min(EdFilter->sizeHint().height(), BB->height() - 2 * kSpeedButtonInset);
    const int fx = std::max(buttonsEnd + kSpeedButtonInset, w - fw - kSpeedButtonInset);
    EdFilter->setGeometry(fx, (BB->height() - fh) / 2, std::max(0, w - fx - kSpeedButtonInset), fh);
  } else {
    BB->setGeometry(0, 0, w, 0);
  }
  Panel1->setGeometry(0, top, w, kPanel1Height);
  int innerW = w - 2 * kBevel;
  int innerH = kPanel1Height - 2 * kBevel;
  PButton->setGeometry(kBevel + innerW - kPButtonWidth, kBevel, kPButtonWidth, innerH);
  PanMain->setGeometry(kBevel, kBevel, innerW - kPButtonWidth, innerH);
  int labelH = LBNEntries->fontMetrics().height() + kEntryCountPadding;
  LBNEntries->setGeometry(0, innerH - labelH - kEntryCountBottomGap, kPButtonWidth, labelH);
  top += kPanel1Height;
  int bottom = h;
  if (StatusBar1->isVisibleTo(this)) {
    // In a window lower than the panels the status bar goes out of sight
    // below them rather than over the search box.
    int sh = statusBarHeight > 0 ? statusBarHeight : kStatusBarHeight;
    bottom = std::max(top, h - sh);
    StatusBar1->setGeometry(0, bottom, w, sh);
  }
  ResultSplitter->setGeometry(0, top, w, std::max(0, bottom - top));
  ShareResultArea();
  ShareDescriptionArea();
}

void TFMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  LayoutClientArea();
  FormResize();
}

bool TFMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == EdFilter) {
    // Esc clears a filter that is set (before the window's Esc, which stops
    // a search, sees it); in an empty filter it is the window's.
    const bool esc =
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    if (esc && !EdFilter->text().isEmpty()) {
      event->accept();
      if (event->type() == QEvent::KeyPress) EdFilter->clear();
      return true;
    }
    // Enter or Down goes to the list of what is left.
    if (event->type() == QEvent::KeyPress &&
        (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down ||
         static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
         static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter)) {
      LVResult->ActiveView()->setFocus();
      return true;
    }
    return false;
  }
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
    banner->move((page->width() - kBannerWidth) / 2,
                 std::max(0, page->height() - kBannerHeight - kBannerBottomGap));
    return false;
  }
  if (event->type() == QEvent::KeyPress && (watched == CBQuery || watched == CBQuery->lineEdit() ||
                                            watched == CBDup || watched == CBFil)) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      StartSearch();  // CBQueryKeyDown
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TFMain::FormResize() {
  if (closeAfterCreate || resizing_ || initialMainWidth == 0) return;
  resizing_ = true;
  int W = PanMain->width();
  if (W < initialMainWidth) {
    resize(initialFormWidth, height());
    LayoutClientArea();
    PanMain->resize(initialMainWidth, PanMain->height());
    W = initialMainWidth;
  }
  PanBox->resize(W - pageMargin, PanBox->height());
  QWidget* page = PanBox->currentWidget();
  int P = page && page->isVisible()
              ? page->width()
              : PanBox->width() -
                    2 * PanBox->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, PanBox);
  CBQuery->resize(W - 2 * ((initialMainWidth - initialQueryWidth) / 2), CBQuery->height());
  PBanner->move((P - kBannerWidth) / 2, PBanner->y());
  CBDup->resize(W - 2 * ((initialMainWidth - initialDuplicatesWidth) / 2), CBDup->height());
  CBFil->resize(W - 2 * ((initialMainWidth - initialFilterWidth) / 2), CBFil->height());
  PBanner2->move((P - kBannerWidth) / 2, PBanner2->y());
  EdInclude->resize(W - 2 * ((initialMainWidth - initialIncludeWidth) / 2), EdInclude->height());
  EdExclude->resize(W - 2 * ((initialMainWidth - initialExcludeWidth) / 2), EdExclude->height());
  PBanner3->move((P - kBannerWidth) / 2, PBanner3->y());
  // The URL column takes the change of width: it fills what the other
  // columns leave, so there is no horizontal scroll bar at any width.
  LVResult->FitColumnsToWidth();
  resizing_ = false;
}

}  // namespace orvine
