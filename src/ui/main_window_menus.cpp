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
  // The desktop's Open key beside the old F3.
  Open1->setShortcuts({QKeySequence(Qt::Key_F3), QKeySequence(Qt::CTRL | Qt::Key_O)});
  Reopen1 = File1->addMenu("&Reopen");
  Reopen1->setObjectName("Reopen1");
  Reopen1->menuAction()->setObjectName("Reopen1Item");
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
      MakeItem(Export1, "TXTNormal1", "TXT (&Normal Listing)", {}, &TFMain::TXTNormal1Click);
  TXT1 = MakeItem(Export1, "TXT1", "&TXT (Comma Delimited Format)", {}, &TFMain::TXT1Click);
  File1->addSeparator();
  Process1 = MakeItem(File1, "Process1", "Star&t Search", QKeySequence(Qt::Key_F4),
                      &TFMain::Process1Click);
  UpdateDatabase1 =
      MakeItem(File1, "UpdateDatabase1", "&Update Engines...", {}, &TFMain::UpdateDatabase1Click);
  File1->addSeparator();
  Exit1 =
      MakeItem(File1, "Exit1", "E&xit", QKeySequence(Qt::ALT | Qt::Key_F4), &TFMain::Exit1Click);

  Edit = MainMenu1->addMenu("&Edit");
  Edit->setObjectName("Edit");
  Undo1 = MakeItem(Edit, "Undo1", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), &TFMain::Undo1Click);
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
  // Ctrl+F goes to the live filter; the Find dialog keeps Ctrl+Shift+F.
  FilterFocus1 = MakeItem(Edit, "FilterFocus1", "Fi&lter the List",
                          QKeySequence(Qt::CTRL | Qt::Key_F), &TFMain::FilterFocusClick);
  Find1 = MakeItem(Edit, "Find1", "&Find...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
                   &TFMain::Find1Click);
  FindAgain1 = MakeItem(Edit, "FindAgain1", "Find &Again", QKeySequence(Qt::CTRL | Qt::Key_G),
                        &TFMain::FindAgain1Click);
  Edit->addSeparator();
  SelectAll1 = MakeItem(Edit, "SelectAll1", "&Select All", QKeySequence(Qt::CTRL | Qt::Key_A),
                        &TFMain::SelectAll1Click);
  InvertSelection1 =
      MakeItem(Edit, "InvertSelection1", "&Invert Selection", {}, &TFMain::InvertSelection1Click);

  // The search's own commands: start, again, stop and a new one (Alt+S is
  // Start Search's button).
  Search1 = MainMenu1->addMenu("Sea&rch");
  Search1->setObjectName("Search1");
  Search1->addAction(Process1);
  SearchAgain1 = MakeItem(Search1, "SearchAgain1", "Search &Again", QKeySequence(Qt::Key_F5),
                          &TFMain::SearchAgain1Click);
  Stop1 = MakeItem(Search1, "Stop1", "Sto&p", QKeySequence(Qt::Key_Escape), &TFMain::BStopClick);
  Stop1->setEnabled(false);
  Search1->addSeparator();
  NewSearch1 = MakeItem(Search1, "NewSearch1", "&New Search", {}, &TFMain::BNewClick);

  View1 = MainMenu1->addMenu("&Options");
  View1->setObjectName("View1");
  // Ctrl+, is the desktop's key for preferences; Ctrl+O opens a file.
  Options1 = MakeItem(View1, "Options1", "&Preferences...", QKeySequence(Qt::CTRL | Qt::Key_Comma),
                      &TFMain::Options1Click);
  View1->addSeparator();
  ViewStyleGroup = new QActionGroup(this);
  ViewStyleGroup->setObjectName("ViewStyleGroup");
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
  ByRelevance1 =
      MakeItem(ArrangeIcons1, "ByRelevance1", "By &Relevance", {}, &TFMain::ByRelevance1Click);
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
  // Ctrl+A selects all results, as everywhere on the desktop.
  About1 = MakeItem(Help1, "About1", "&About...", {}, &TFMain::About1Click);
}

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
  Find2 = MakeItem(PopupLV, "Find2", "&Find", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
                   &TFMain::Find1Click);
  FindAgain2 = MakeItem(PopupLV, "FindAgain2", "Find &Again", QKeySequence(Qt::CTRL | Qt::Key_G),
                        &TFMain::FindAgain1Click);
  PopupLV->addSeparator();
  SelectAll2 = MakeItem(PopupLV, "SelectAll2", "&Select All", QKeySequence(Qt::CTRL | Qt::Key_A),
                        &TFMain::SelectAll1Click);
  InvertSelection2 = MakeItem(PopupLV, "InvertSelection2", "&Invert Selection", {},
                              &TFMain::InvertSelection1Click);
  // The pop-up shows the same shortcuts as the Edit menu; only the menu bar's
  // items own them, so a key never finds two actions.
  for (QAction* a : PopupLV->actions()) a->setShortcutContext(Qt::WidgetShortcut);
}

void TFMain::SearchAgain1Click() {
  if (CBQuery->currentText().isEmpty() && !state_.currentProject->query.empty())
    CBQuery->setEditText(ToQt(state_.currentProject->query));
  StartSearch();
}

void TFMain::FilterFocusClick() {
  if (!BB->isVisible()) SetToolbarVisible(true);
  EdFilter->setFocus(Qt::ShortcutFocusReason);
  EdFilter->selectAll();
}

namespace {

// Every word (split at white space), letter case ignored, in the title,
// the address or the description.
bool HoldsEveryWord(const ResultEntry& e, const QStringList& words) {
  const QString text = ToQt(e.title) + "\n" + ToQt(e.url) + "\n" + ToQt(e.description);
  for (const QString& w : words)
    if (!text.contains(w, Qt::CaseInsensitive)) return false;
  return true;
}

}  // namespace

void TFMain::ApplyListFilter() {
  const QStringList words = EdFilter->text().split(' ', Qt::SkipEmptyParts);
  if (words.isEmpty()) {
    LVResult->SetRowFilter({});
  } else {
    LVResult->SetRowFilter([this, words](int item) {
      const ResultList& results = state_.currentProject->results;
      return item >= results.Count() || HoldsEveryWord(*results[item], words);
    });
  }
  UpdateEntryCount();
}

void TFMain::ShowPopupLV(const QPoint& globalPos) {
  PopupLV->popup(globalPos);
}

void TFMain::SetHelpContextTree(QMenu* menu, int context) {
  menu->menuAction()->setProperty("helpContext", context);
  for (QAction* a : menu->actions()) {
    a->setProperty("helpContext", context);
    if (a->menu()) SetHelpContextTree(a->menu(), context);
  }
}

void TFMain::AddStandardShortcuts() {
  QList<QKeySequence> taken;
  auto collect = [&](auto&& self, QMenu* menu) -> void {
    for (QAction* a : menu->actions()) {
      taken << a->shortcuts();
      if (a->menu()) self(self, a->menu());
    }
  };
  for (QAction* a : MainMenu1->actions())
    if (a->menu()) collect(collect, a->menu());
  collect(collect, PopupLV);
  const std::pair<QAction*, QKeySequence::StandardKey> wanted[] = {
      {New1, QKeySequence::New}, {SaveSearch1, QKeySequence::Save}, {Exit1, QKeySequence::Quit}};
  for (auto [action, key] : wanted) {
    QList<QKeySequence> keys = action->shortcuts();
    for (const QKeySequence& k : QKeySequence::keyBindings(key)) {
      if (k.isEmpty() || taken.contains(k)) continue;
      keys << k;
      taken << k;
    }
    action->setShortcuts(keys);
  }
}

}  // namespace orvine
