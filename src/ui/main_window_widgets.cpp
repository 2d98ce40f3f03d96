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

  // The banner's module loads and starts while the fonts are still being
  // read; the banner goes to its place on the search box in FormCreate.
  startingBanner_ = std::make_unique<BannerStartup>(StartBannerPanel());

  // The first control with text: the toolkit reads its fonts from here on.
  WaitForFontLoading();

  // The live filter at the tool bar's right end: it narrows the list shown
  // and never changes the project.
  EdFilter = new QLineEdit(BB);
  EdFilter->setObjectName("EdFilter");
  EdFilter->setPlaceholderText("Filter the results (Ctrl+F)");
  EdFilter->setToolTip(
      "Shows only the results whose title, address or description holds every word typed; "
      "Esc clears it");
  // The clear button shows only while the filter holds text, and its picture
  // comes from the desktop's icon theme, whose first reading takes some
  // milliseconds: it is made when the filter first takes the focus (so it
  // fades in with the first letter as ever), or with a text set from
  // elsewhere.
  connect(EdFilter, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!text.isEmpty()) EnableFilterClearButton();
  });
  EdFilter->installEventFilter(this);
  connect(EdFilter, &QLineEdit::textChanged, this, [this] { ApplyListFilter(); });

  // The search box: the buttons panel on the right, the pages on the left.
  PanSearch = MakePanel(client, "PanSearch");
  PanSearch->setFrameShape(QFrame::Panel);
  PanSearch->setFrameShadow(QFrame::Sunken);
  PanSearch->setLineWidth(kBevel);
  PButton = MakePanel(PanSearch, "PButton");
  PanMain = MakePanel(PanSearch, "PanMain");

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
  BusyImage = new QLabel(PButton);
  BusyImage->setObjectName("BusyImage");
  BusyImage->setPixmap(BusyPixmap());
  BusyImage->setGeometry(kBusyIconLeft, kBusyIconTop, kBusyIconSize, kBusyIconSize);
  LBNEntries = new QLabel(PButton);
  LBNEntries->setObjectName("LBNEntries");
  LBNEntries->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);

  PanBox = new QTabWidget(PanMain);
  PanBox->setObjectName("PanBox");
  PanBox->setGeometry(kPanBoxLeft, kPanBoxTop, kPanBoxWidth, kPanBoxHeight);
  TabQuery = new QWidget;
  TabQuery->setObjectName("TabQuery");
  TabDuplicates = new QWidget;
  TabDuplicates->setObjectName("TabDuplicates");
  TabWords = new QWidget;
  TabWords->setObjectName("TabWords");
  PanBox->addTab(TabQuery, "Find");
  PanBox->addTab(TabDuplicates, "Filters");
  PanBox->addTab(TabWords, "Advanced");
  for (QWidget* page : {TabQuery, TabDuplicates, TabWords}) page->installEventFilter(this);
  connect(PanBox, &QTabWidget::currentChanged, this, &TFMain::PanBoxChange);

  // "Find" page.
  LBQuery = new QLabel("Sear&ch for:", TabQuery);
  LBQuery->setObjectName("LBQuery");
  CBQuery = new QComboBox(TabQuery);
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
  LBQuery->setBuddy(CBQuery);
  RBAllwords = new QRadioButton("&All words (AND)", TabQuery);
  RBAllwords->setObjectName("RBAllwords");
  RBAnyWord = new QRadioButton("Any &word (OR)", TabQuery);
  RBAnyWord->setObjectName("RBAnyWord");
  RBPhrase = new QRadioButton("&Phrase", TabQuery);
  RBPhrase->setObjectName("RBPhrase");
  RBBoolean = new QRadioButton("&Boolean", TabQuery);
  RBBoolean->setObjectName("RBBoolean");
  CBMerge = new QCheckBox("&Merge with existing entries", TabQuery);
  CBMerge->setObjectName("CBMerge");
  PBanner = MakePanel(TabQuery, "PBanner");

  // "Filters" page.
  LBDuplicates = new QLabel("&Duplicates:", TabDuplicates);
  LBDuplicates->setObjectName("LBDuplicates");
  CBDup = new QComboBox(TabDuplicates);
  CBDup->setObjectName("CBDup");
  CBDup->addItems({"DO NOT Remove Duplicate", "Remove Duplicate URL", "Remove Duplicate TITLES",
                   "Remove Duplicate TITLES and URL", "Remove Duplicate SERVERS"});
  LBDuplicates->setBuddy(CBDup);
  LBFilter = new QLabel("F&iltering:", TabDuplicates);
  LBFilter->setObjectName("LBFilter");
  CBFil = new QComboBox(TabDuplicates);
  CBFil->setObjectName("CBFil");
  CBFil->addItems({"NONE", "TITLE or DESCRIPTION must include query string",
                   "TITLE must include query string", "URL must include query string"});
  LBFilter->setBuddy(CBFil);
  PBannerDuplicates = MakePanel(TabDuplicates, "PBannerDuplicates");

  // "Advanced" page.
  LBInclude = new QLabel("&Include words:", TabWords);
  LBInclude->setObjectName("LBInclude");
  EdInclude = new QLineEdit(TabWords);
  EdInclude->setObjectName("EdInclude");
  EdInclude->setValidator(new Utf8LengthValidator(SearchProject::kWordListCapacity, EdInclude));
  LBInclude->setBuddy(EdInclude);
  LBExclude = new QLabel("E&xclude words:", TabWords);
  LBExclude->setObjectName("LBExclude");
  EdExclude = new QLineEdit(TabWords);
  EdExclude->setObjectName("EdExclude");
  EdExclude->setValidator(new Utf8LengthValidator(SearchProject::kWordListCapacity, EdExclude));
  LBExclude->setBuddy(EdExclude);
  PBannerWords = MakePanel(TabWords, "PBannerWords");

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
  PanEngines = new EnginePanel(ResultSplitter);
  ResultSplitter->addWidget(DescSplitter);
  ResultSplitter->addWidget(PanEngines);
  ResultSplitter->setStretchFactor(0, 1);
  ResultSplitter->setStretchFactor(1, 0);
  connect(ResultSplitter, &QSplitter::splitterMoved, this, [this] { ResultSplitterMoved(); });
  connect(PanEngines, &EnginePanel::EngineActivated, this, &TFMain::EngineActivated);
  connect(PanEngines, &EnginePanel::AskAnyway, this, &TFMain::AskEngineAnyway);
  PanEngines->extendMenu = [this](QMenu& menu, const QString& engine) {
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

  StatusBar = new QStatusBar(client);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(true);
  StatusBar->showMessage("For Help Press F1");

  AnimationTimer = new QTimer(this);
  AnimationTimer->setObjectName("AnimationTimer");
  connect(AnimationTimer, &QTimer::timeout, this, &TFMain::AnimateBusyImage);

  LayoutSearchPages();
}

void TFMain::EnableFilterClearButton() {
  if (!EdFilter->isClearButtonEnabled()) EdFilter->setClearButtonEnabled(true);
}

void TFMain::LayoutSearchPages() {
  // Rows of the pages; the fields end kPageMarginX before the page's right
  // edge at the design width, and grow with the window (FormResize).
  const int pageWidth = kPanBoxWidth - 2 * PanBox->style()->pixelMetric(
                                               QStyle::PM_DefaultFrameWidth, nullptr, PanBox);
  const int fieldRight = pageWidth - kPageMarginX;
  const int rowHeight = std::max(kListMinHeight, CBQuery->sizeHint().height());

  // Find: the query, then the query modes and the merge switch.
  int labelW = TextWidth(LBQuery, LBQuery->text());
  int fx = std::max(kQueryFieldLeft, kPageMarginX + labelW + kLabelGap);
  PlaceLabelAndField(LBQuery, CBQuery, kPageMarginX, fx, kPageTop, fieldRight - fx, rowHeight);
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
  int filterLabelW = std::max(TextWidth(LBDuplicates, LBDuplicates->text()),
                              TextWidth(LBFilter, LBFilter->text()));
  int lx = std::max(kFilterFieldLeft, kPageMarginX + filterLabelW + kLabelGap);
  PlaceLabelAndField(LBDuplicates, CBDup, kPageMarginX, lx, kPageTop, fieldRight - lx, rowHeight);
  PlaceLabelAndField(LBFilter, CBFil, kPageMarginX, lx, kPageTop + rowHeight + kFieldRowGap,
                     fieldRight - lx, rowHeight);

  // Advanced: the two word lists.
  int wordLabelW =
      std::max(TextWidth(LBInclude, LBInclude->text()), TextWidth(LBExclude, LBExclude->text()));
  int wx = std::max(kWordFieldLeft, kPageMarginX + wordLabelW + kLabelGap);
  int editHeight = std::max(kEditMinHeight, EdInclude->sizeHint().height());
  PlaceLabelAndField(LBInclude, EdInclude, kPageMarginX, wx, kPageTop, fieldRight - wx, editHeight);
  PlaceLabelAndField(LBExclude, EdExclude, kPageMarginX, wx, kPageTop + rowHeight + kFieldRowGap,
                     fieldRight - wx, editHeight);

  for (QFrame* banner : {PBanner, PBannerDuplicates, PBannerWords})
    banner->resize(kBannerWidth, kBannerHeight);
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
  PanSearch->setGeometry(0, top, w, kPanel1Height);
  int innerW = w - 2 * kBevel;
  int innerH = kPanel1Height - 2 * kBevel;
  PButton->setGeometry(kBevel + innerW - kPButtonWidth, kBevel, kPButtonWidth, innerH);
  PanMain->setGeometry(kBevel, kBevel, innerW - kPButtonWidth, innerH);
  int labelH = LBNEntries->fontMetrics().height() + kEntryCountPadding;
  LBNEntries->setGeometry(0, innerH - labelH - kEntryCountBottomGap, kPButtonWidth, labelH);
  top += kPanel1Height;
  int bottom = h;
  if (StatusBar->isVisibleTo(this)) {
    // In a window lower than the panels the status bar goes out of sight
    // below them rather than over the search box.
    int sh = statusBarHeight > 0 ? statusBarHeight : kStatusBarHeight;
    bottom = std::max(top, h - sh);
    StatusBar->setGeometry(0, bottom, w, sh);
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
    if (event->type() == QEvent::FocusIn) EnableFilterClearButton();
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
  if ((watched == TabQuery || watched == TabDuplicates || watched == TabWords) &&
      event->type() == QEvent::Resize) {
    // The banner of a page stays centred on it and at its bottom.
    auto* page = static_cast<QWidget*>(watched);
    QFrame* banner = watched == TabQuery        ? PBanner
                     : watched == TabDuplicates ? PBannerDuplicates
                                                : PBannerWords;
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
  PBannerDuplicates->move((P - kBannerWidth) / 2, PBannerDuplicates->y());
  EdInclude->resize(W - 2 * ((initialMainWidth - initialIncludeWidth) / 2), EdInclude->height());
  EdExclude->resize(W - 2 * ((initialMainWidth - initialExcludeWidth) / 2), EdExclude->height());
  PBannerWords->move((P - kBannerWidth) / 2, PBannerWords->y());
  // The URL column takes the change of width: it fills what the other
  // columns leave, so there is no horizontal scroll bar at any width.
  LVResult->FitColumnsToWidth();
  resizing_ = false;
}

}  // namespace orvine
