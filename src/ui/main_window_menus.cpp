// The main window's menu bar and the result list's pop-up menu, and the
// help context every item of them carries.
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFrame>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QVariant>

#include <utility>

#include "ui/main_window.h"
#include "ui/widgets_util.h"

namespace orvine {

// Makes one action, names it for lookups by object name, and appends it to the menu, so the order
// of calls is the order on screen. The window and not the menu is its parent, which lets one
// action stand in two menus. An empty shortcut sets none, and a null handler connects nothing: the
// caller then connects triggered itself, as the Show items do.
QAction* TFMain::MakeItem(QMenu* menu, const char* name, const QString& caption,
                          const QKeySequence& shortcut, void (TFMain::*handler)()) {
  auto* a = new QAction(caption, this);
  a->setObjectName(name);
  if (!shortcut.isEmpty()) a->setShortcut(shortcut);
  if (handler) connect(a, &QAction::triggered, this, handler);
  menu->addAction(a);
  return a;
}

// Fills the menu bar from left to right. The order matters beyond the looks: StartSearchItem is
// made for the File menu and added again to the Search menu, so File must come first.
// BuildHistoryControls appends to ViewMenu and AddStandardShortcuts walks MainMenu, so both need
// this to have run.
void TFMain::BuildMenus() {
  MainMenu = new QMenuBar(this);
  MainMenu->setObjectName("MainMenu");
  setMenuBar(MainMenu);

  FileMenu = MainMenu->addMenu("&File");
  FileMenu->setObjectName("FileMenu");
  NewItem = MakeItem(FileMenu, "NewItem", "&New", {}, &TFMain::NewProjectClick);
  // The F3 passed here is replaced a moment later: setShortcuts puts in a whole new list, which is
  // why that list has to name F3 again beside Ctrl+O.
  OpenItem = MakeItem(FileMenu, "OpenItem", "&Open...", QKeySequence(Qt::Key_F3),
                      &TFMain::OpenProjectClick);
  // The desktop's Open key beside the old F3.
  OpenItem->setShortcuts({QKeySequence(Qt::Key_F3), QKeySequence(Qt::CTRL | Qt::Key_O)});
  ReopenMenu = FileMenu->addMenu("&Reopen");
  ReopenMenu->setObjectName("ReopenMenu");
  ReopenMenu->menuAction()->setObjectName("ReopenMenuItem");
  // A submenu is hidden through its own entry, the menuAction; at this point the submenu holds no
  // items to offer.
  ReopenMenu->menuAction()->setVisible(false);
  FileMenu->addSeparator();
  SaveItem =
      MakeItem(FileMenu, "SaveItem", "&Save", QKeySequence(Qt::Key_F2), &TFMain::SaveProjectClick);
  SaveAsItem = MakeItem(FileMenu, "SaveAsItem", "Save &As...", {}, &TFMain::SaveProjectAsClick);
  FileMenu->addSeparator();
  ExportMenu = FileMenu->addMenu("&Export");
  ExportMenu->setObjectName("ExportMenu");
  ExportHtmlItem = MakeItem(ExportMenu, "ExportHtmlItem", "&HTML", {}, &TFMain::ExportHtmlClick);
  ExportTextItem =
      MakeItem(ExportMenu, "ExportTextItem", "TXT (&Normal Listing)", {}, &TFMain::ExportTextClick);
  ExportCommaItem = MakeItem(ExportMenu, "ExportCommaItem", "&TXT (Comma Delimited Format)", {},
                             &TFMain::ExportCommaClick);
  FileMenu->addSeparator();
  StartSearchItem = MakeItem(FileMenu, "StartSearchItem", "Star&t Search", QKeySequence(Qt::Key_F4),
                             &TFMain::StartSearchClick);
  UpdateEnginesItem = MakeItem(FileMenu, "UpdateEnginesItem", "&Update Engines...", {},
                               &TFMain::UpdateEnginesClick);
  FileMenu->addSeparator();
  ExitItem = MakeItem(FileMenu, "ExitItem", "E&xit", QKeySequence(Qt::ALT | Qt::Key_F4),
                      &TFMain::ExitClick);

  EditMenu = MainMenu->addMenu("&Edit");
  EditMenu->setObjectName("EditMenu");
  UndoItem = MakeItem(EditMenu, "UndoItem", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z),
                      &TFMain::UndoClick);
  UndoItem->setEnabled(false);
  EditMenu->addSeparator();
  ViewEntry = MakeItem(EditMenu, "ViewEntry", "&View Result", QKeySequence(Qt::Key_F9),
                       &TFMain::ViewEntryClick);
  EditMenu->addSeparator();
  CutItem =
      MakeItem(EditMenu, "CutItem", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X), &TFMain::CutClick);
  CopyItem = MakeItem(EditMenu, "CopyItem", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C),
                      &TFMain::CopyClick);
  DeleteItem = MakeItem(EditMenu, "DeleteItem", "&Delete", QKeySequence(Qt::CTRL | Qt::Key_Delete),
                        &TFMain::DeleteClick);
  EditMenu->addSeparator();
  // Ctrl+F goes to the live filter; the Find dialog keeps Ctrl+Shift+F.
  FilterItem = MakeItem(EditMenu, "FilterItem", "Fi&lter the List",
                        QKeySequence(Qt::CTRL | Qt::Key_F), &TFMain::FilterFocusClick);
  FindItem = MakeItem(EditMenu, "FindItem", "&Find...",
                      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), &TFMain::FindClick);
  FindAgainItem = MakeItem(EditMenu, "FindAgainItem", "Find &Again",
                           QKeySequence(Qt::CTRL | Qt::Key_G), &TFMain::FindAgainClick);
  EditMenu->addSeparator();
  SelectAllItem = MakeItem(EditMenu, "SelectAllItem", "&Select All",
                           QKeySequence(Qt::CTRL | Qt::Key_A), &TFMain::SelectAllClick);
  InvertSelectionItem = MakeItem(EditMenu, "InvertSelectionItem", "&Invert Selection", {},
                                 &TFMain::InvertSelectionClick);

  // The search's own commands: start, again, stop and a new one (Alt+S is
  // Start Search's button).
  SearchMenu = MainMenu->addMenu("Sea&rch");
  SearchMenu->setObjectName("SearchMenu");
  // The very action of the File menu, not a copy, so both places share its enabled state and F4. A
  // second action with F4 in the same window would make the key ambiguous, and Qt then triggers
  // neither.
  SearchMenu->addAction(StartSearchItem);
  SearchAgainItem = MakeItem(SearchMenu, "SearchAgainItem", "Search &Again",
                             QKeySequence(Qt::Key_F5), &TFMain::SearchAgainClick);
  StopItem =
      MakeItem(SearchMenu, "StopItem", "Sto&p", QKeySequence(Qt::Key_Escape), &TFMain::BStopClick);
  // A disabled action's shortcut is off as well, so Escape stays free for the widget with the
  // focus until Stop is enabled.
  StopItem->setEnabled(false);
  SearchMenu->addSeparator();
  NewSearchItem = MakeItem(SearchMenu, "NewSearchItem", "&New Search", {}, &TFMain::BNewClick);

  ViewMenu = MainMenu->addMenu("&Options");
  ViewMenu->setObjectName("ViewMenu");
  // Ctrl+, is the desktop's key for preferences; Ctrl+O opens a file.
  PreferencesItem = MakeItem(ViewMenu, "PreferencesItem", "&Preferences...",
                             QKeySequence(Qt::CTRL | Qt::Key_Comma), &TFMain::PreferencesClick);
  ViewMenu->addSeparator();
  // The exclusive group lets one of the four list styles be checked at a time. None is checked
  // here; RestoreWindowLayout calls the click handler of the remembered style, or the one of
  // Details when no style is stored.
  ViewStyleGroup = new QActionGroup(this);
  ViewStyleGroup->setObjectName("ViewStyleGroup");
  ViewStyleGroup->setExclusive(true);
  LargeIconsItem =
      MakeItem(ViewMenu, "LargeIconsItem", "&Large Icons", {}, &TFMain::LargeIconsClick);
  SmallIconsItem =
      MakeItem(ViewMenu, "SmallIconsItem", "&Small Icons", {}, &TFMain::SmallIconsClick);
  ListItem = MakeItem(ViewMenu, "ListItem", "Lis&t", {}, &TFMain::ListStyleClick);
  DetailsItem = MakeItem(ViewMenu, "DetailsItem", "&Details", {}, &TFMain::DetailsClick);
  for (QAction* a : {LargeIconsItem, SmallIconsItem, ListItem, DetailsItem}) {
    a->setCheckable(true);
    ViewStyleGroup->addAction(a);
  }
  ViewMenu->addSeparator();
  SortMenu = ViewMenu->addMenu("&Arrange Icons");
  SortMenu->setObjectName("SortMenu");
  SortByPositionItem =
      MakeItem(SortMenu, "SortByPositionItem", "By &Position", {}, &TFMain::SortByPositionClick);
  SortByNameItem = MakeItem(SortMenu, "SortByNameItem", "By &Title", {}, &TFMain::SortByNameClick);
  SortByAddressItem =
      MakeItem(SortMenu, "SortByAddressItem", "By &URL", {}, &TFMain::SortByAddressClick);
  SortByEngineItem =
      MakeItem(SortMenu, "SortByEngineItem", "By &Engine", {}, &TFMain::SortByEngineClick);
  SortByRelevanceItem =
      MakeItem(SortMenu, "SortByRelevanceItem", "By &Relevance", {}, &TFMain::SortByRelevanceClick);
  ViewMenu->addSeparator();
  // Triggered hands the new check mark over; the handlers read the state
  // before the click, so they are called with the mark put back first.
  ViewDescriptionItem = MakeItem(ViewMenu, "ViewDescriptionItem", "Show D&escription", {}, nullptr);
  ViewToolbarItem = MakeItem(ViewMenu, "ViewToolbarItem", "Show &Toolbar", {}, nullptr);
  ViewStatusBarItem = MakeItem(ViewMenu, "ViewStatusBarItem", "Show Status &bar", {}, nullptr);
  ViewEnginesItem = MakeItem(ViewMenu, "ViewEnginesItem", "Show E&ngine Panel", {}, nullptr);
  ViewBannerItem = MakeItem(ViewMenu, "ViewBannerItem", "View &Banner Ads", {}, nullptr);
  for (QAction* a : {ViewDescriptionItem, ViewToolbarItem, ViewStatusBarItem, ViewEnginesItem})
    a->setCheckable(true);
  // Qt has already flipped the mark when triggered is emitted, so isChecked() is the state the
  // user asks for and can be handed on as it is.
  connect(ViewEnginesItem, &QAction::triggered, this,
          [this](bool) { SetEnginePanelVisible(ViewEnginesItem->isChecked()); });
  // setChecked emits toggled but not triggered, so these first marks run no handler while the
  // window is still being built.
  ViewToolbarItem->setChecked(true);
  ViewStatusBarItem->setChecked(true);
  connect(ViewDescriptionItem, &QAction::triggered, this, [this](bool) { ViewDescriptionClick(); });
  connect(ViewToolbarItem, &QAction::triggered, this, [this](bool) { ViewToolbarClick(); });
  connect(ViewStatusBarItem, &QAction::triggered, this, [this](bool) { ViewStatusBarClick(); });
  connect(ViewBannerItem, &QAction::triggered, this, [this](bool) { ViewBannerClick(); });
  ViewBannerItem->setVisible(false);

  HelpMenu = MainMenu->addMenu("&Help");
  HelpMenu->setObjectName("HelpMenu");
  HelpIndexItem = MakeItem(HelpMenu, "HelpIndexItem", "&Index", QKeySequence(Qt::Key_F1),
                           &TFMain::HelpIndexClick);
  OnlineHelpItem = MakeItem(HelpMenu, "OnlineHelpItem", "&Online Help",
                            QKeySequence(Qt::ALT | Qt::Key_F1), &TFMain::OnlineHelpClick);
  HelpOnHelpItem =
      MakeItem(HelpMenu, "HelpOnHelpItem", "&Help on Help", {}, &TFMain::HelpOnHelpClick);
  HelpOnHelpItem->setVisible(false);
  HelpMenu->addSeparator();
  ProgramHomePageItem = MakeItem(HelpMenu, "ProgramHomePageItem", "&Program Home Page", {},
                                 &TFMain::OpenProgramHomePage);
  CompanyHomePageItem = MakeItem(HelpMenu, "CompanyHomePageItem", "Author &Home Page", {},
                                 &TFMain::OpenCompanyHomePage);
  HelpMenu->addSeparator();
  // Ctrl+A selects all results, as everywhere on the desktop.
  AboutItem = MakeItem(HelpMenu, "AboutItem", "&About...", {}, &TFMain::AboutClick);
}

// Builds the result list's own set of actions. Apart from View Result, which calls ViewResult
// directly, they share their handlers with the Edit menu, but not their state: enabling or
// disabling an Edit item leaves its twin here as it was, so both need setting. It must run before
// AddStandardShortcuts, which walks this menu too.
void TFMain::BuildPopupMenu() {
  PopupLV = new QMenu(this);
  PopupLV->setObjectName("PopupLV");
  PopupViewInBrowser = MakeItem(PopupLV, "PopupViewInBrowser", "&View Result",
                                QKeySequence(Qt::Key_F9), &TFMain::ViewResult);
  PopupLV->addSeparator();
  PopupCut =
      MakeItem(PopupLV, "PopupCut", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X), &TFMain::CutClick);
  PopupCopy = MakeItem(PopupLV, "PopupCopy", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C),
                       &TFMain::CopyClick);
  PopupDelete = MakeItem(PopupLV, "PopupDelete", "&Delete", QKeySequence(Qt::CTRL | Qt::Key_Delete),
                         &TFMain::DeleteClick);
  PopupLV->addSeparator();
  PopupFind = MakeItem(PopupLV, "PopupFind", "&Find",
                       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), &TFMain::FindClick);
  PopupFindAgain = MakeItem(PopupLV, "PopupFindAgain", "Find &Again",
                            QKeySequence(Qt::CTRL | Qt::Key_G), &TFMain::FindAgainClick);
  PopupLV->addSeparator();
  PopupSelectAll = MakeItem(PopupLV, "PopupSelectAll", "&Select All",
                            QKeySequence(Qt::CTRL | Qt::Key_A), &TFMain::SelectAllClick);
  PopupInvertSelection = MakeItem(PopupLV, "PopupInvertSelection", "&Invert Selection", {},
                                  &TFMain::InvertSelectionClick);
  // The pop-up shows the same shortcuts as the Edit menu; only the menu bar's
  // items own them, so a key never finds two actions.
  for (QAction* a : PopupLV->actions()) a->setShortcutContext(Qt::WidgetShortcut);
}

// Text in the query box wins; the project's query is put back only when the box is empty. With a
// project of "tea", an empty box searches for "tea", while a box holding "coffee" searches for
// "coffee". If both are empty, StartSearch is still called and meets the empty box.
void TFMain::SearchAgainClick() {
  if (CBQuery->currentText().isEmpty() && !state_.currentProject->query.empty())
    CBQuery->setEditText(ToQt(state_.currentProject->query));
  StartSearch();
}

// The toolbar is shown first because a hidden field cannot take the keyboard.
void TFMain::FilterFocusClick() {
  if (!BB->isVisible()) SetToolbarVisible(true);
  EdFilter->setFocus(Qt::ShortcutFocusReason);
  // With the old words selected, typing replaces them instead of adding to them.
  EdFilter->selectAll();
}

namespace {

// Every word (split at white space), letter case ignored, in the title,
// the address or the description.
bool HoldsEveryWord(const ResultEntry& e, const QStringList& words) {
  // The line breaks keep a word from matching across two fields: a title ending in "red" before an
  // address starting with "http" would otherwise hold "dht". Matching is by substring, so "art"
  // also finds "party", and the words may be spread over different fields.
  const QString text = ToQt(e.title()) + "\n" + ToQt(e.url()) + "\n" + ToQt(e.description());
  for (const QString& w : words)
    if (!text.contains(w, Qt::CaseInsensitive)) return false;
  return true;
}

}  // namespace

// Turns the text of the filter field into a test for each row and then brings the entry count up
// to date, whether a filter was set or taken away.
void TFMain::ApplyListFilter() {
  // Runs of spaces and spaces at either end give no empty words: "  red   tea " becomes "red" and
  // "tea".
  const QStringList words = EdFilter->text().split(' ', Qt::SkipEmptyParts);
  if (words.isEmpty()) {
    // With no words the test is taken away altogether by passing an empty function, so no row text
    // is put together for nothing.
    LVResult->SetRowFilter({});
  } else {
    // The lambda holds its own copy of the words but looks up the current project each time it is
    // called, so it reads the results of that moment and not those of the time of typing.
    LVResult->SetRowFilter([this, words](int item) {
      const ResultList& results = state_.currentProject->results;
      // Row i stands for result i. A row beyond the end of the results passes the test, and the
      // check comes first so that results[item] is never read out of range.
      return item >= results.Count() || HoldsEveryWord(*results[item], words);
    });
  }
  UpdateEntryCount();
}

// popup() returns at once, unlike exec(); the chosen item acts through its own connection.
void TFMain::ShowPopupLV(const QPoint& globalPos) {
  PopupLV->popup(globalPos);
}

// Gives one help context to the menu's own entry, its items and, by recursion, its submenus. A
// later call overwrites an earlier one: a submenu with a context of its own must be set after its
// parent, and StartSearchItem, which is in two menus, keeps the number of the last one walked.
// Items added to a menu afterwards have none until it is walked again.
void TFMain::SetHelpContextTree(QMenu* menu, int context) {
  menu->menuAction()->setProperty("helpContext", context);
  for (QAction* a : menu->actions()) {
    a->setProperty("helpContext", context);
    if (a->menu()) SetHelpContextTree(a->menu(), context);
  }
}

// Adds the platform's usual keys for New, Save and Quit to the keys those items have, leaving out
// any key a menu item already uses. It sees only what the menus hold when it is called, so they
// must be built before.
void TFMain::AddStandardShortcuts() {
  QList<QKeySequence> taken;
  // The lambda gets itself as a parameter so that it can call itself for submenus. The written
  // return type is needed, since it could not be deduced while the body is already making that
  // call.
  auto collect = [&](auto&& self, QMenu* menu) -> void {
    for (QAction* a : menu->actions()) {
      // shortcuts() gives the further keys as well as the first, so for Open both F3 and Ctrl+O
      // count as taken.
      taken << a->shortcuts();
      if (a->menu()) self(self, a->menu());
    }
  };
  for (QAction* a : MainMenu->actions())
    if (a->menu()) collect(collect, a->menu());
  // Many of these keys repeat those of the Edit menu; that does no harm, as the list is only asked
  // whether it contains a key.
  collect(collect, PopupLV);
  const std::pair<QAction*, QKeySequence::StandardKey> wanted[] = {
      {NewItem, QKeySequence::New}, {SaveItem, QKeySequence::Save}, {ExitItem, QKeySequence::Quit}};
  for (auto [action, key] : wanted) {
    // Starts from the item's present keys because setShortcuts replaces them all. The first key is
    // the one a menu shows, so Save goes on showing F2 with the platform's key behind it, while
    // New, which had none, shows the first one added.
    QList<QKeySequence> keys = action->shortcuts();
    for (const QKeySequence& k : QKeySequence::keyBindings(key)) {
      // A key on two actions of the window would be ambiguous and trigger neither, so one in use
      // stays with its owner.
      if (k.isEmpty() || taken.contains(k)) continue;
      keys << k;
      // Noted at once, so that neither a repeated binding nor a later item of the table gets the
      // same key.
      taken << k;
    }
    action->setShortcuts(keys);
  }
}

}  // namespace orvine
