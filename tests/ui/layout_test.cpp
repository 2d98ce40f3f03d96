// The main window's layout: the design sizes, what grows with the width, the
// snap back to the creation width, and the names of every control.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QtTest/QtTest>

#include <QSplitter>

#include "result_fixture.h"
#include "ui/engine_panel.h"
#include "ui/main_window.h"
#include "ui_fixture.h"

using namespace orvine;
using test::Child;

namespace {

// Measures a real main window and looks up its parts by object name: sizes and columns at
// creation, after widening and after narrowing, then the names, captions, keys and enabled state
// of its commands. Each test builds its own TFMain inside the program home that init() makes, and
// those that measure pixels show the window and wait for its exposure first. After a resize, a
// short wait lets the event loop run before anything is read. Overlap() compares two geometries in
// parent coordinates, so both widgets need the same parent; rectangles that merely touch do not
// count as overlapping.
bool Overlap(const QWidget* a, const QWidget* b) {
  return a->isVisibleTo(a->window()) && b->isVisibleTo(b->window()) &&
         a->geometry().intersects(b->geometry());
}

}  // namespace

class LayoutTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test runs init() before each test function and cleanup() after it, also when the test
  // failed. The window is a local of the test, so it is gone before cleanup() deletes the home it
  // works in.
  void init() {
    home_ = std::make_unique<test::ProgramHome>();
    home_->WriteCatalogue({"Alpha"});
  }
  void cleanup() { home_.reset(); }

  void DesignSizes() {
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.width(), 609);
    QCOMPARE(window.height(), 453);
    QCOMPARE(Child<QFrame>(window, "BB")->height(), 33);
    QCOMPARE(Child<QFrame>(window, "PanSearch")->height(), 180);
    QCOMPARE(Child<QFrame>(window, "PButton")->width(), 97);
    QCOMPARE(Child<QStatusBar>(window, "StatusBar")->height(), 19);
    QCOMPARE(Child<QTabWidget>(window, "PanBox")->geometry(), QRect(10, 8, 493, 162));
    QCOMPARE(window.initialMainWidth - Child<QTabWidget>(window, "PanBox")->width(),
             window.pageMargin);
    // Buttons are 25 wide and start 28 apart, which leaves 3 pixels between them: the first covers
    // x 4 to 28, the next begins at 32.
    const int xs[] = {4, 32, 60, 88, 116, 144, 172};
    QToolButton* buttons[] = {
        Child<QToolButton>(window, "SBNew"),  Child<QToolButton>(window, "SBOpen"),
        Child<QToolButton>(window, "SBSave"), Child<QToolButton>(window, "BOptions"),
        Child<QToolButton>(window, "SBProc"), Child<QToolButton>(window, "SBView"),
        Child<QToolButton>(window, "SBHelp")};
    for (int i = 0; i < 7; ++i) QCOMPARE(buttons[i]->geometry(), QRect(xs[i], 4, 25, 25));
    QCOMPARE(Child<QLabel>(window, "BusyImage")->geometry(), QRect(20, 100, 32, 32));
    QCOMPARE(Child<ResultListView>(window, "LVResult")->ColumnWidth(0), 227);
    QCOMPARE(Child<ResultListView>(window, "LVResult")->ColumnWidth(2), 40);
    QCOMPARE(Child<ResultListView>(window, "LVResult")->ColumnWidth(3), 100);
    // The URL column fills the rest: no horizontal scroll bar.
    QTreeView* details = Child<ResultListView>(window, "LVResult")->DetailsView();
    // Columns 0, 2 and 3 were checked above, so 227 + 40 + 100 = 367 pixels are fixed, and the URL
    // column together with column 4 must make up the rest exactly. Column 4 is added with its
    // current width, so the sum holds whether or not it has any.
    QCOMPARE(227 + Child<ResultListView>(window, "LVResult")->ColumnWidth(1) + 40 + 100 +
                 Child<ResultListView>(window, "LVResult")->ColumnWidth(4),
             details->viewport()->width());
    QVERIFY(!details->horizontalScrollBar()->isVisible());
    QCOMPARE(Child<QFrame>(window, "PBanner")->size(), QSize(468, 60));
    // The list view fills what the panels leave.
    // The list view and the engine panel below it fill what the panels
    // leave.
    QCOMPARE(Child<QSplitter>(window, "ResultSplitter")->y(), 33 + 180);
    QCOMPARE(Child<QSplitter>(window, "ResultSplitter")->y() +
                 Child<QSplitter>(window, "ResultSplitter")->height(),
             Child<QStatusBar>(window, "StatusBar")->y());
    QCOMPARE(
        Child<ResultListView>(window, "LVResult")->mapTo(window.centralWidget(), QPoint(0, 0)).y(),
        33 + 180);
    QVERIFY(Child<EnginePanel>(window, "EnginePanel")->isVisible());
    // y + height - 1 is the last pixel row of the list, so a panel starting at the very next row
    // already passes. With a list at y 0 and 150 high, the last row is 149 and the panel may start
    // at 150.
    QVERIFY(Child<EnginePanel>(window, "EnginePanel")->y() >
            Child<ResultListView>(window, "LVResult")->y() +
                Child<ResultListView>(window, "LVResult")->height() - 1);
    QVERIFY(Child<ResultListView>(window, "LVResult")->height() >
            Child<EnginePanel>(window, "EnginePanel")->height());
  }

  void NothingOverlaps() {
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // One group for each tab page and one for the panel with the buttons. Geometries are relative
    // to the parent, so a new control has to go into the group of the page it lies on; compared
    // across groups the numbers would mean nothing.
    const std::vector<std::vector<QWidget*>> groups = {
        {Child<QLabel>(window, "LBQuery"), Child<QComboBox>(window, "CBQuery"),
         Child<QRadioButton>(window, "RBAllwords"), Child<QRadioButton>(window, "RBAnyWord"),
         Child<QRadioButton>(window, "RBPhrase"), Child<QRadioButton>(window, "RBBoolean"),
         Child<QCheckBox>(window, "CBMerge"), Child<QFrame>(window, "PBanner")},
        {Child<QLabel>(window, "LBDuplicates"), Child<QComboBox>(window, "CBDup"),
         Child<QLabel>(window, "LBFilter"), Child<QComboBox>(window, "CBFil"),
         Child<QFrame>(window, "PBannerDuplicates")},
        {Child<QLabel>(window, "LBInclude"), Child<QLineEdit>(window, "EdInclude"),
         Child<QLabel>(window, "LBExclude"), Child<QLineEdit>(window, "EdExclude"),
         Child<QFrame>(window, "PBannerWords")},
        {Child<QPushButton>(window, "BStart"), Child<QPushButton>(window, "BStop"),
         Child<QPushButton>(window, "BNew"), Child<QLabel>(window, "BusyImage"),
         Child<QLabel>(window, "LBNEntries")},
    };
    for (QWidget* page :
         {Child<QWidget>(window, "TabQuery"), Child<QWidget>(window, "TabDuplicates"),
          Child<QWidget>(window, "TabWords")}) {
      Child<QTabWidget>(window, "PanBox")->setCurrentWidget(page);
      QTest::qWait(1);
    }
    for (const auto& g : groups) {
      for (std::size_t i = 0; i < g.size(); ++i)
        for (std::size_t j = i + 1; j < g.size(); ++j)
          QVERIFY2(!Overlap(g[i], g[j]),
                   qPrintable(g[i]->objectName() + " overlaps " + g[j]->objectName()));
      // Every control lies inside its page or panel.
      for (QWidget* w : g)
        QVERIFY2(w->parentWidget()->rect().contains(w->geometry()),
                 qPrintable(w->objectName() + " leaves its parent"));
    }
  }

  void ItemsOfTheIconStylesNeverOverlap() {
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    std::vector<test::TestEntry> entries;
    for (int i = 0; i < 40; ++i)
      entries.push_back({"A result with a title much longer than any column of the list, number " +
                             std::to_string(i),
                         "http://e" + std::to_string(i) + ".example/", "Alpha", i, ""});
    test::FillResults(window, entries);
    QListView* view = Child<ResultListView>(window, "LVResult")->IconView();
    for (QAction* style :
         {Child<QAction>(window, "LargeIconsItem"), Child<QAction>(window, "SmallIconsItem"),
          Child<QAction>(window, "ListItem")}) {
      style->trigger();
      QTest::qWait(1);
      std::vector<QRect> shown;
      for (int i = 0; i < Child<ResultListView>(window, "LVResult")->Count(); ++i) {
        // visualRect() gives viewport coordinates and also answers for items scrolled out of
        // sight; only those touching the viewport are kept.
        QRect r = view->visualRect(view->model()->index(i, 0));
        if (r.intersects(view->viewport()->rect())) shown.push_back(r);
      }
      // Fewer than two rectangles would make the pair check below pass without comparing anything,
      // so at least four visible items are required in each style.
      QVERIFY2(shown.size() >= 4, qPrintable(style->objectName()));
      for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j)
          QVERIFY2(
              !shown[i].intersects(shown[j]),
              qPrintable(
                  QString("%1: items %2 and %3 overlap").arg(style->objectName()).arg(i).arg(j)));
    }
  }

  // The main panel must pass all 101 extra pixels on to the tab box and its fields, while in the
  // list the growth is split between title and URL and the columns of 40 and 100 pixels keep their
  // widths.
  void WideningGrowsTheFieldsAndTheTitleAndUrlColumns() {
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const int query = Child<QComboBox>(window, "CBQuery")->width(),
              dup = Child<QComboBox>(window, "CBDup")->width(),
              fil = Child<QComboBox>(window, "CBFil")->width(),
              inc = Child<QLineEdit>(window, "EdInclude")->width(),
              exc = Child<QLineEdit>(window, "EdExclude")->width(),
              box = Child<QTabWidget>(window, "PanBox")->width(),
              url = Child<ResultListView>(window, "LVResult")->ColumnWidth(1),
              title = Child<ResultListView>(window, "LVResult")->ColumnWidth(0);
    window.resize(609 + 101, 453);
    QTest::qWait(1);
    QCOMPARE(Child<QFrame>(window, "PanMain")->width(), window.initialMainWidth + 101);
    QCOMPARE(Child<QTabWidget>(window, "PanBox")->width(), box + 101);
    // The five fields are spread over three tab pages, and at most one page is in front, so hidden
    // pages must follow the new width as well. One pixel of tolerance allows for rounding: 200 may
    // become 300, 301 or 302.
    for (auto [now, before] : {std::pair{Child<QComboBox>(window, "CBQuery")->width(), query},
                               std::pair{Child<QComboBox>(window, "CBDup")->width(), dup},
                               std::pair{Child<QComboBox>(window, "CBFil")->width(), fil},
                               std::pair{Child<QLineEdit>(window, "EdInclude")->width(), inc},
                               std::pair{Child<QLineEdit>(window, "EdExclude")->width(), exc}})
      QVERIFY2(std::abs(now - (before + 101)) <= 1,
               qPrintable(QString("%1 -> %2").arg(before).arg(now)));
    // Title and URL share the new room in the proportion they had.
    const int titleNow = Child<ResultListView>(window, "LVResult")->ColumnWidth(0);
    const int urlNow = Child<ResultListView>(window, "LVResult")->ColumnWidth(1);
    // The sum is compared without tolerance: whatever rounding does to the title column, the URL
    // column has to take the remainder, or the row would no longer fill the viewport.
    QCOMPARE(titleNow + urlNow, title + url + 101);
    // The title's share of the widened total. With 227 for the title and, for example, 200 for the
    // URL it is 227 * 528 / 427 = 280.7, so 280 and 281 both pass and the URL column gets the
    // rest. The double keeps the division from cutting off the fraction.
    const double expected = double(title) * (title + url + 101) / (title + url);
    QVERIFY2(std::abs(titleNow - expected) <= 1.0, qPrintable(QString::number(titleNow)));
    QVERIFY(urlNow > url);
    QCOMPARE(Child<ResultListView>(window, "LVResult")->ColumnWidth(2), 40);
    QCOMPARE(Child<ResultListView>(window, "LVResult")->ColumnWidth(3), 100);
    // The banner stays centred on its page.
    QWidget* page = Child<QTabWidget>(window, "PanBox")->currentWidget();
    // The division is on integers, so an odd remainder is rounded down: a page 591 wide leaves 123
    // and gives x = 61, the same as a page 590 wide.
    QCOMPARE(Child<QFrame>(window, "PBanner")->x(), (page->width() - 468) / 2);
  }

  // Going below the creation width must bring the widths back to their creation values, not only
  // stop the shrinking, while the height follows the request.
  void NarrowerThanAtCreationSnapsBack() {
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const int url = Child<ResultListView>(window, "LVResult")->ColumnWidth(1);
    // Widening first makes the fields and columns grow, so the checks after the next resize show
    // that the growth is taken back. Going straight to 400 would start from the creation widths
    // and prove nothing about that.
    window.resize(700, 453);
    QTest::qWait(1);
    window.resize(400, 300);  // the height is free, the width is not
    QTest::qWait(1);
    QCOMPARE(window.width(), 609);
    QCOMPARE(window.height(), 300);
    QCOMPARE(Child<QFrame>(window, "PanMain")->width(), window.initialMainWidth);
    QCOMPARE(Child<ResultListView>(window, "LVResult")->ColumnWidth(1), url);
    QCOMPARE(Child<QComboBox>(window, "CBQuery")->width(), window.initialQueryWidth);
    // The window's own rule, also where the platform would allow less.
    window.setMinimumWidth(0);
    window.resize(450, 300);
    QTest::qWait(1);
    QCOMPARE(window.width(), 609);
    QCOMPARE(Child<QFrame>(window, "PanMain")->width(), window.initialMainWidth);
    // A window lower than the panels: the status bar goes out of sight
    // below them instead of lying over the search box.
    window.resize(609, 120);
    QTest::qWait(1);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. The panels need 33 +
    // 180 = 213 pixels, more than the 120 asked for, so a status bar at 213 or lower is outside
    // the window.
    QVERIFY(Child<QStatusBar>(window, "StatusBar")->y() >=
            Child<QFrame>(window, "PanSearch")->geometry().bottom() + 1);
    QCOMPARE(Child<ResultListView>(window, "LVResult")->height(), 0);
  }

  void EveryControlAndMenuItemHasItsName() {
    TFMain window({});
    const char* widgets[] = {"BB",
                             "SBNew",
                             "SBOpen",
                             "SBSave",
                             "BOptions",
                             "SBProc",
                             "SBView",
                             "SBHelp",
                             "PanSearch",
                             "PButton",
                             "PanMain",
                             "BStart",
                             "BStop",
                             "BNew",
                             "BusyImage",
                             "LBNEntries",
                             "PanBox",
                             "TabQuery",
                             "TabDuplicates",
                             "TabWords",
                             "LBQuery",
                             "CBQuery",
                             "RBAllwords",
                             "RBAnyWord",
                             "RBPhrase",
                             "RBBoolean",
                             "CBMerge",
                             "PBanner",
                             "LBDuplicates",
                             "CBDup",
                             "LBFilter",
                             "CBFil",
                             "PBannerDuplicates",
                             "LBInclude",
                             "EdInclude",
                             "LBExclude",
                             "EdExclude",
                             "PBannerWords",
                             "LVResult",
                             "StatusBar",
                             "MainMenu",
                             "FileMenu",
                             "ReopenMenu",
                             "ExportMenu",
                             "EditMenu",
                             "ViewMenu",
                             "SortMenu",
                             "HelpMenu",
                             "PopupLV"};
    for (const char* n : widgets) QVERIFY2(window.findChild<QWidget*>(n), n);
    struct Item {
      const char* name;
      const char* caption;
      QKeySequence key;
    };
    const Item items[] = {
        {"NewItem", "&New", {}},
        {"OpenItem", "&Open...", QKeySequence(Qt::Key_F3)},
        {"SaveItem", "&Save", QKeySequence(Qt::Key_F2)},
        {"SaveAsItem", "Save &As...", {}},
        {"ExportHtmlItem", "&HTML", {}},
        {"ExportTextItem", "TXT (&Normal Listing)", {}},
        {"ExportCommaItem", "&TXT (Comma Delimited Format)", {}},
        {"StartSearchItem", "Star&t Search", QKeySequence(Qt::Key_F4)},
        {"UpdateEnginesItem", "&Update Engines...", {}},
        {"ExitItem", "E&xit", QKeySequence(Qt::ALT | Qt::Key_F4)},
        {"ViewEntry", "&View Result", QKeySequence(Qt::Key_F9)},
        {"CutItem", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"CopyItem", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"DeleteItem", "&Delete", QKeySequence(Qt::CTRL | Qt::Key_Delete)},
        {"FindItem", "&Find...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)},
        {"FilterItem", "Fi&lter the List", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"FindAgainItem", "Find &Again", QKeySequence(Qt::CTRL | Qt::Key_G)},
        {"SelectAllItem", "&Select All", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {"InvertSelectionItem", "&Invert Selection", {}},
        {"PreferencesItem", "&Preferences...", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {"LargeIconsItem", "&Large Icons", {}},
        {"SmallIconsItem", "&Small Icons", {}},
        {"ListItem", "Lis&t", {}},
        {"DetailsItem", "&Details", {}},
        {"SortByPositionItem", "By &Position", {}},
        {"SortByNameItem", "By &Title", {}},
        {"SortByAddressItem", "By &URL", {}},
        {"SortByEngineItem", "By &Engine", {}},
        {"ViewDescriptionItem", "Show D&escription", {}},
        {"ViewToolbarItem", "Show &Toolbar", {}},
        {"ViewStatusBarItem", "Show Status &bar", {}},
        {"ViewBannerItem", "View &Banner Ads", {}},
        {"HistoryItem", "&History...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H)},
        {"WhatChangedItem", "What &Changed...", {}},
        {"HelpIndexItem", "&Index", QKeySequence(Qt::Key_F1)},
        {"OnlineHelpItem", "&Online Help", QKeySequence(Qt::ALT | Qt::Key_F1)},
        {"HelpOnHelpItem", "&Help on Help", {}},
        {"ProgramHomePageItem", "&Program Home Page", {}},
        {"CompanyHomePageItem", "Author &Home Page", {}},
        {"AboutItem", "&About...", {}},
        {"SearchAgainItem", "Search &Again", QKeySequence(Qt::Key_F5)},
        {"StopItem", "Sto&p", QKeySequence(Qt::Key_Escape)},
        {"NewSearchItem", "&New Search", {}},
        {"PopupViewInBrowser", "&View Result", QKeySequence(Qt::Key_F9)},
        {"PopupCut", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"PopupCopy", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"PopupDelete", "&Delete", QKeySequence(Qt::CTRL | Qt::Key_Delete)},
        {"PopupFind", "&Find", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)},
        {"PopupFindAgain", "Find &Again", QKeySequence(Qt::CTRL | Qt::Key_G)},
        {"PopupSelectAll", "&Select All", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {"PopupInvertSelection", "&Invert Selection", {}},
    };
    for (const Item& it : items) {
      // A missing action gives a null pointer; QVERIFY2 leaves the test function at once, so the
      // lines below never use it.
      auto* a = window.findChild<QAction*>(it.name);
      QVERIFY2(a, it.name);
      QCOMPARE(a->text(), QString(it.caption));
      // The table's key comes first; New, Save and Exit also answer the
      // desktop's standard keys (StandardShortcutsWhereTheTableLeavesThemFree).
      const bool standard = QByteArray(it.name) == "NewItem" || QByteArray(it.name) == "SaveItem" ||
                            QByteArray(it.name) == "ExitItem";
      // Three cases. OpenItem has a key, so F3 must come first and further keys may follow.
      // ExportHtmlItem has none and must have no shortcut at all. NewItem has none either but is
      // exempt, since its keys come from the desktop; SaveItem and ExitItem already go through the
      // first branch. value(0) yields an empty sequence when the list is empty, so a lost shortcut
      // shows up as a mismatch.
      if (!it.key.isEmpty())
        QCOMPARE(a->shortcuts().value(0), it.key);
      else if (!standard)
        QVERIFY2(a->shortcuts().isEmpty(), it.name);
      // An action without the property would give 0 here, so each listed command has to carry the
      // value itself.
      QCOMPARE(a->property("helpContext").toInt(), 10);
    }
    // QAction::isVisible() is the action's own flag and does not depend on an open menu, so it can
    // be read although this window was not shown.
    QVERIFY(!Child<QAction>(window, "ViewBannerItem")->isVisible());
    QVERIFY(!Child<QAction>(window, "HelpOnHelpItem")->isVisible());
    QVERIFY(!Child<QMenu>(window, "ReopenMenu")->menuAction()->isVisible());  // no recent files yet
    // Separators, as the menus list them.
    auto shape = [](QMenu* m) {
      // One letter for each action in menu order: i for an item or a submenu, - for a separator.
      // So iii-ii-i is three items, a separator, two items, a separator and one item. Hidden
      // actions are part of actions() too and get their i.
      QString s;
      for (QAction* a : m->actions()) s += a->isSeparator() ? "-" : "i";
      return s;
    };
    QCOMPARE(shape(Child<QMenu>(window, "FileMenu")), QString("iii-ii-i-ii-i"));
    QCOMPARE(shape(Child<QMenu>(window, "EditMenu")), QString("i-i-iii-iii-ii"));  // Undo first
    // History and What Changed after the view switches.
    QCOMPARE(shape(Child<QMenu>(window, "ViewMenu")), QString("i-iiii-i-iiiii-ii"));
    QCOMPARE(shape(Child<QMenu>(window, "HelpMenu")), QString("iii-ii-i"));
    QCOMPARE(shape(Child<QMenu>(window, "PopupLV")), QString("i-iii-ii-ii"));
    QCOMPARE(Child<QToolButton>(window, "SBNew")->toolTip(), QString("New Project"));
    QCOMPARE(Child<QToolButton>(window, "SBHelp")->toolTip(), QString("Online Help"));
    QCOMPARE(Child<QComboBox>(window, "CBDup")->count(), 5);
    QCOMPARE(Child<QComboBox>(window, "CBFil")->count(), 4);
  }

  void StandardShortcutsWhereTheTableLeavesThemFree() {
    TFMain window({});
    // keyBindings() answers for the platform in use and may hold several sequences or none, so the
    // expected lists are built from it instead of from fixed keys.
    auto standard = [](QKeySequence::StandardKey key) { return QKeySequence::keyBindings(key); };
    QCOMPARE(Child<QAction>(window, "NewItem")->shortcuts(), standard(QKeySequence::New));
    // The first entry of shortcuts() is the primary one, so the order is part of the check: F2
    // ahead of whatever the desktop uses for saving.
    QCOMPARE(Child<QAction>(window, "SaveItem")->shortcuts(),
             QList<QKeySequence>{QKeySequence(Qt::Key_F2)} + standard(QKeySequence::Save));
    QCOMPARE(
        Child<QAction>(window, "ExitItem")->shortcuts(),
        QList<QKeySequence>{QKeySequence(Qt::ALT | Qt::Key_F4)} + standard(QKeySequence::Quit));
    // No key is given to two commands (the pop-up menu repeats the Edit
    // menu's items on purpose, with the same keys).
    QHash<QKeySequence, QString> owner;
    // Walks the actions below the window and notes who holds each key. If F4 turned up twice, the
    // message would name the key, its first holder and the second action.
    for (QAction* a : window.findChildren<QAction*>()) {
      if (Child<QMenu>(window, "PopupLV")->actions().contains(a)) continue;
      for (const QKeySequence& k : a->shortcuts()) {
        QVERIFY2(!owner.contains(k),
                 qPrintable(k.toString() + " " + owner.value(k) + " " + a->objectName()));
        owner.insert(k, a->objectName());
      }
    }
    // Open answers the desktop's Ctrl+O beside F3; the preferences have Ctrl+,.
    QCOMPARE(Child<QAction>(window, "OpenItem")->shortcuts(),
             (QList<QKeySequence>{QKeySequence(Qt::Key_F3), QKeySequence(Qt::CTRL | Qt::Key_O)}));
  }

  // Separators are actions too and are not skipped in these loops, so they must be enabled and
  // disabled along with the items.
  void EmptyProjectDisablesTheEditCommands() {
    TFMain window({});
    window.EnableResultCommands();
    for (QAction* a : Child<QMenu>(window, "EditMenu")->actions()) QVERIFY(!a->isEnabled());
    for (QAction* a : Child<QMenu>(window, "PopupLV")->actions()) QVERIFY(!a->isEnabled());
    // The entry goes straight into the project, past the window's own commands, so
    // EnableResultCommands() is called again to set the states for the project as it is now.
    window.State().currentProject->results.Append(CopyResultEntry(CreateResultEntry()));
    window.EnableResultCommands();
    // Undo has its own rule: on while a Cut or Delete can be taken back.
    for (QAction* a : Child<QMenu>(window, "EditMenu")->actions())
      QVERIFY(a->isEnabled() || a == Child<QAction>(window, "UndoItem"));
    QVERIFY(!Child<QAction>(window, "UndoItem")->isEnabled());
    window.FillResultView();
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 1);
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Text(0, 0), QString("(no title)"));
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Text(0, 2), QString("1"));
    QCOMPARE(Child<QLabel>(window, "LBNEntries")->text(), QString("1 results"));
    // The window is destroyed at the end of the test; with the flag off it counts as having no
    // unsaved changes then.
    window.State().projectModified = false;
  }

 private:
  std::unique_ptr<test::ProgramHome> home_;
};

QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
