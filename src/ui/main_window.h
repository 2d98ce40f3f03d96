// The main window: the search box with its three pages, the result list,
// the menus and tool bar, and the document commands. Control names are the
// widgets' object names, so tests and other windows find them by name.
#pragma once

#include <QMainWindow>
#include <QSize>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "search/search.h"
#include "store/builtin_texts.h"
#include "ui/app_state.h"
#include "ui/busy_animation.h"
#include "ui/result_view.h"
#include "ui/update_engines.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QSocketNotifier;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolButton;

namespace orvine {

struct BannerStartup;
class EnginePanel;
class HistoryStore;
struct HistorySearch;
class TFDesc;
class TFOptions;

class TFMain : public QMainWindow, private SearchObserver {
  Q_OBJECT
 public:
  // Builds the window and runs FormCreate. `arguments` is the command line
  // without the program name.
  explicit TFMain(const QStringList& arguments, QWidget* parent = nullptr);
  ~TFMain() override;

  ApplicationState& State() { return state_; }
  // The engine update of this window (File, Update Engines).
  EngineUpdate& EngineUpdates() { return engineUpdate_; }
  // Start-up made the notifier of finished name lookups (it steps the
  // search and the update).
  bool HasLookupNotifier() const { return lookupNotifier_ != nullptr; }

  // ---- start-up and shutdown ----
  void FormCreate();
  void LoadApplicationState();
  void FormActivate();  // runs once, at the first activation
  void FormResize();
  bool FormCloseQuery();
  void FormDestroy();  // runs once; not after a fatal start-up
  bool CloseAfterCreate() const { return closeAfterCreate; }

  // ---- view switches and commands of this window ----
  void SetToolbarVisible(bool show);
  void SetStatusBarVisible(bool show);
  void SetDescriptionVisible(bool show);
  // Docks the description pane below the list or floats it as a window.
  void SetDescriptionFloating(bool floating);
  // The engine panel below the result list; the choice is kept beside the
  // preferences (window_settings.h).
  void SetEnginePanelVisible(bool show);
  void ExitClick();
  void ViewToolbarClick();
  void ViewStatusBarClick();
  void ViewDescriptionClick();
  void ViewBannerClick() {}
  void LargeIconsClick();
  void SmallIconsClick();
  void ListStyleClick();
  void DetailsClick();
  void PreferencesClick();
  // The preferences command; enginesPage opens it at the engine list.
  void ShowPreferences(bool enginesPage);
  void BOptionsClick() { PreferencesClick(); }

  // ---- result view ----
  void AddResultItem(const ResultEntry& entry, int item, int index);
  void FillResultView();
  void UpdateEntryCount();
  void EnableResultCommands();
  void SetStatusText(const QString& text);
  QString StatusText() const;

  // ---- project documents ----
  bool QuerySaveChanges();
  void UpdateCaption();
  bool LoadProjectFile();
  bool WriteProjectFile();
  bool NewProject();
  bool OpenProject();
  bool SaveProject();
  bool SaveProjectAs();
  void RebuildReopenMenu();
  void ReopenClick(QAction* item);
  void FillQueryHistory();
  void ControlsToProject(SearchProject& project);
  void ProjectToControls(const SearchProject& project);
  // After a load that failed: the project stays unnamed (a Save would write
  // the empty project over the file); `tell` says so to the user.
  void ForgetUnreadableFile(bool tell);
  void NewProjectClick() { NewProject(); }
  void SBNewClick() { NewProject(); }
  void OpenProjectClick() { OpenProject(); }
  void SBOpenClick() { OpenProject(); }
  void SaveProjectClick() { SaveProject(); }
  void SBSaveClick() { SaveProject(); }
  void SaveProjectAsClick() { SaveProjectAs(); }

  // ---- help and web links ----
  void OpenWebLink(std::string_view address);
  void HelpIndexClick();
  void HelpOnHelpClick();
  void OnlineHelpClick();
  void SBHelpClick() { OnlineHelpClick(); }
  void OpenProgramHomePage();
  void OpenCompanyHomePage();
  void AboutClick();

  // ---- search, result and editing commands (main_window_search.cpp,
  //      main_window_edit.cpp, main_window_export.cpp) ----
  void StartSearch();
  void StopSearch();
  void NewSearch();
  void SetSearchBusy(bool busy);
  void AddHitToView(const ResultEntry& entry, int index);
  // The hits accepted since the last call go to the list view in one batch,
  // and the count is updated once.
  void FlushHitsToView();
  // A result another engine found too: its row shows its engines, count and
  // address anew.
  void CreditHitInView(const ResultEntry& entry, int index);
  // The engine panel and the status bar from the run's accounts.
  void ShowSearchProgress();
  void ShowSearchSummary();
  // A double click on an engine of the panel: with capture on, its stored
  // first page in the browser.
  void EngineActivated(const QString& engine);
  // The panel's Ask Anyway: the engine is asked in the next search though
  // it rests.
  void AskEngineAnyway(const QString& engine);
  void ShowEntryDescription(int item);
  void StartAnimation();
  void StopAnimation();
  void AnimateBusyImage();
  void LVResultColumnClick(int column);
  void LVResultKeyDown(QKeyEvent* event);
  void SortByNameClick();
  void SortByAddressClick();
  void SortByEngineClick();
  void SortByPositionClick();
  void SortByRelevanceClick();
  void ViewResult();
  void CutClick();
  void CopyClick();
  void DeleteClick();
  void FindClick();
  void FindAgainClick();
  void SelectAllClick();
  void InvertSelectionClick();
  // Takes back the last Cut or Delete of results (several steps, until the
  // next search, New or Open).
  void UndoClick();
  bool CanUndo() const { return !undoSteps_.empty(); }
  void ExportHtmlClick();
  void ExportTextClick();
  void ExportCommaClick();
  // The export's save dialog: the file chosen, after asking before one is
  // replaced; nothing when the user cancelled.
  std::optional<std::string> ChooseExportFile(std::string_view extension, TextId title,
                                              TextId filter);
  void ExportText(bool commaDelimited);
  void UpdateEnginesClick();
  // The commands that start a search or an update: off while the engines
  // are being updated.
  void SetStartCommandsEnabled(bool enabled);
  void PanBoxChange(int page);
  void BStartClick() { StartSearch(); }
  void StartSearchClick() { StartSearch(); }
  void SBProcClick() { StartSearch(); }
  void BStopClick() { StopSearch(); }
  void BNewClick() { NewSearch(); }
  // F5: the query in the box again, or the project's own when the box is
  // empty.
  void SearchAgainClick();
  // The live filter: Ctrl+F goes to it (showing the tool bar it is on);
  // ApplyListFilter narrows the list to the results that hold every word
  // of it in their title, address or description, without touching them.
  void FilterFocusClick();
  // A project handed over by a second start of the program (empty: only to
  // the front): the window comes forward and opens it, after asking about
  // unsaved changes, as Open does.
  void OpenHandedFile(const QString& file);
  void ApplyListFilter();
  void ViewEntryClick() { ViewResult(); }
  void SBViewClick() { ViewResult(); }

  // ---- members of the window ----
  int initialMainWidth = 0;
  int initialQueryWidth = 0;
  int initialIncludeWidth = 0;
  int initialExcludeWidth = 0;
  int initialDuplicatesWidth = 0;
  int initialFilterWidth = 0;
  int initialFormWidth = 0;
  int pageMargin = 0;
  std::unique_ptr<TFDesc> descriptionWindow;
  std::string findText;  // at most kFindTextCapacity characters
  bool selectMatching = false;
  int initialUrlColumnWidth = 0;
  bool firstActivation = true;
  bool closeAfterCreate = false;
  int toolbarHeight = 0;
  int statusBarHeight = 0;
  int iconHomeLeft = 0;
  int iconHomeTop = 0;

  // ---- search and editing commands (main_window_search.cpp,
  //      main_window_edit.cpp, main_window_export.cpp) ----
  RestBook engineRests_;                 // read before and saved after each search
  EngineRecordBook engineRecord_;        // likewise: the engines' last searches
  std::vector<EngineRest> restsBefore_;  // the rests as the search in progress found them
  std::vector<std::string> askAnyway_;   // resting engines the next search asks
  BusyAnimation animation;               // BusyImage's walk while a search runs
  // A search is in progress (StartSearch began it; it ends in the event loop).
  bool searchBusy = false;
  void CopySelection();
  void CutSelection();
  void DeleteEntries();
  void FindNext(bool after);
  void SelectMatching();
  void InvertSelection();
  // Sorts the results by that order of SortResults, the other way when
  // descending, and shows it on the column header.
  void SortBy(int order, bool descending = false);
  // The sort shown on the header: column (-1 none) and direction.
  int sortColumn = -1;
  bool sortDescending = false;

  // The desktop's own keys for New, Save and Exit (QKeySequence::New, Save,
  // Quit) beside the table's, each only while no item of the menus or the
  // pop-up menu has it. Undo has no command here: the edit fields answer
  // their standard Undo keys themselves, and no item takes them.
  void AddStandardShortcuts();

  // The window's remembered state (window_settings.h): its place and size,
  // the columns, the list style, the sort, the description window's place.
  void SaveWindowLayout();
  // False when nothing was remembered. Run by the creation, which sets
  // layoutRestored; without a remembered place the caller centres the
  // window.
  bool RestoreWindowLayout();
  bool layoutRestored = false;
  // The first size of a window that remembers none: FirstWindowSize of its
  // screen.
  void GiveFirstSize();
  // The engine panel's share of the height below the search box (the user
  // sets it by dragging; the list keeps at least half).
  static constexpr double kEnginePanelShare = 0.25;
  static constexpr double kMinEnginePanelShare = 0.08;
  static constexpr double kMaxEnginePanelShare = 0.5;
  double EnginePanelShare() const { return enginePanelShare_; }
  void ShareResultArea();
  void ResultSplitterMoved();
  // The docked description's share of the list's part (the list keeps at
  // least half).
  static constexpr double kDescriptionShare = 0.3;
  static constexpr double kMinDescriptionShare = 0.1;
  static constexpr double kMaxDescriptionShare = 0.5;
  double DescriptionShare() const { return descriptionShare_; }
  void ShareDescriptionArea();
  void DescSplitterMoved();
  // Cut and Delete keep what they removed here, for Undo.
  void KeepForUndo(std::vector<int> rows);
  void ForgetUndo();

  // ---- the history of searches (main_window_history.cpp) ----
  void ShowHistory();  // Options > History (Ctrl+Shift+H)
  void WhatChangedClick();
  // Around every search: after PrepareSearch, and once it has ended.
  void BeginSearchHistory(const SearchRun& run);
  void KeepSearchInHistory(const SearchRun& run);
  // One chunk of the kept hits into the full-text index (an idle timer).
  void IndexHistoryStep();
  // The commands of the History window on a kept search.
  void OpenHistorySearch(std::int64_t id);
  void RerunHistorySearch(std::int64_t id);
  // The kept search against the one before it of the same query and mode.
  void ShowChangesSince(std::int64_t id);
  // Whether result index is marked New (not found by the last search of
  // the same query and mode).
  bool IsNewHit(int index) const;
  void ApplyNewMarks();
  void ForgetNewMarks();
  void SetNewOnly(bool on);
  // Only the hits the last search of the query did not find are shown.
  bool ShowingNewOnly() const;
  // The first start says that searches are kept; the status bar shows
  // whether they are.
  void TellAboutHistory();
  void ShowHistoryState();
  // "Keep a history of searches" and "Clear history..." on the General page.
  void AddHistoryPreferences(TFOptions& dialog);
  void TakeHistoryPreferences(const TFOptions& dialog);
  void ClearHistoryDialog(QWidget* parent);
  HistoryStore& HistoryStoreOfWindow();

  // ---- mending an engine's definition (main_window_repair.cpp) ----
  // The engine panel's menu for an engine: "Repair definition..." when its
  // last page is at hand, "Restore shipped definition" when the user's own
  // definitions hold one for it.
  QMenu* EngineMenu(const QString& engine);
  // The same two commands, added to a menu of the panel's.
  void AddRepairActions(QMenu& menu, const QString& engine);
  // Learns a definition from the engine's last page, shows the hits it
  // reads and, on OK, keeps it in the user's definitions, where it stands
  // in for the catalogue's until restored or a newer catalogue comes.
  void RepairDefinition(const QString& engine);
  // Forgets the user's definition of the engine: the catalogue's again.
  void RestoreShippedDefinition(const QString& engine);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // ---- components ----
  // Other windows and the tests reach a control by its object name (the
  // member's name; the engine panel is "EnginePanel"), not through these.
  QFrame* BB;
  QLineEdit* EdFilter;  // the live filter over the list
  QToolButton* SBNew;
  QToolButton* SBOpen;
  QToolButton* SBSave;
  QToolButton* BOptions;
  QToolButton* SBProc;
  QToolButton* SBView;
  QToolButton* SBHelp;
  QFrame* PanSearch;
  QFrame* PButton;
  QPushButton* BStart;
  QPushButton* BStop;
  QPushButton* BNew;
  QLabel* BusyImage;
  QLabel* LBNEntries;
  QFrame* PanMain;
  QTabWidget* PanBox;
  QWidget* TabQuery;
  QWidget* TabDuplicates;
  QWidget* TabWords;
  QLabel* LBQuery;
  QComboBox* CBQuery;
  QRadioButton* RBAllwords;
  QRadioButton* RBAnyWord;
  QRadioButton* RBPhrase;
  QRadioButton* RBBoolean;
  QCheckBox* CBMerge;
  QFrame* PBanner;
  QLabel* LBDuplicates;
  QComboBox* CBDup;
  QLabel* LBFilter;
  QComboBox* CBFil;
  QFrame* PBannerDuplicates;
  QLabel* LBInclude;
  QLineEdit* EdInclude;
  QLabel* LBExclude;
  QLineEdit* EdExclude;
  QFrame* PBannerWords;
  QSplitter* ResultSplitter;  // the result list above the engine panel
  QSplitter* DescSplitter;    // the result list above the docked description
  ResultListView* LVResult;
  EnginePanel* PanEngines;
  QTimer* EngineTimer;  // refreshes the engine panel and the status bar while a search runs
  QStatusBar* StatusBar;
  QTimer* AnimationTimer;

  QMenuBar* MainMenu;
  QMenu* FileMenu;
  QAction* NewItem;
  QAction* OpenItem;
  QMenu* ReopenMenu;
  QAction* SaveItem;
  QAction* SaveAsItem;
  QMenu* ExportMenu;
  QAction* ExportHtmlItem;
  QAction* ExportTextItem;
  QAction* ExportCommaItem;
  QAction* StartSearchItem;
  QAction* UpdateEnginesItem;
  QAction* ExitItem;
  QMenu* EditMenu;
  QAction* UndoItem;
  QAction* ViewEntry;
  QAction* CutItem;
  QAction* CopyItem;
  QAction* DeleteItem;
  QAction* FindItem;
  QAction* FindAgainItem;
  QAction* SelectAllItem;
  QAction* InvertSelectionItem;
  QMenu* SearchMenu;
  QAction* SearchAgainItem;
  QAction* StopItem;
  QAction* NewSearchItem;
  QAction* FilterItem;
  QMenu* ViewMenu;
  QAction* PreferencesItem;
  QActionGroup* ViewStyleGroup;
  QAction* LargeIconsItem;
  QAction* SmallIconsItem;
  QAction* ListItem;
  QAction* DetailsItem;
  QMenu* SortMenu;
  QAction* SortByPositionItem;
  QAction* SortByNameItem;
  QAction* SortByAddressItem;
  QAction* SortByEngineItem;
  QAction* SortByRelevanceItem;
  QAction* ViewDescriptionItem;
  QAction* ViewToolbarItem;
  QAction* ViewStatusBarItem;
  QAction* ViewEnginesItem;
  QAction* ViewBannerItem;
  QMenu* HelpMenu;
  QAction* HelpIndexItem;
  QAction* OnlineHelpItem;
  QAction* HelpOnHelpItem;
  QAction* ProgramHomePageItem;
  QAction* CompanyHomePageItem;
  QAction* AboutItem;

  QWidget* bannerPanel = nullptr;  // owned by the banner area of the page shown
  // The banner from its start in BuildComponents to its place in FormCreate.
  std::unique_ptr<BannerStartup> startingBanner_;

  QMenu* PopupLV;
  QAction* PopupViewInBrowser;
  QAction* PopupCut;
  QAction* PopupCopy;
  QAction* PopupDelete;
  QAction* PopupFind;
  QAction* PopupFindAgain;
  QAction* PopupSelectAll;
  QAction* PopupInvertSelection;

  // The controls and their places (main_window_widgets.cpp).
  void BuildComponents();
  void LayoutClientArea();  // the panels' alignment, as the form aligns them
  void LayoutSearchPages();
  void EnableFilterClearButton();
  // The menu bar and the pop-up menu (main_window_menus.cpp).
  void BuildMenus();
  void BuildPopupMenu();
  void SetHelpContextTree(QMenu* menu, int context);
  void ShowPopupLV(const QPoint& globalPos);
  QAction* MakeItem(QMenu* menu, const char* name, const QString& caption,
                    const QKeySequence& shortcut, void (TFMain::*handler)());
  // The command line and the network (main_window_startup.cpp).
  void ReadCommandLine();
  void StartNetwork();
  void StopNetwork();
  // The history's controls and menu items (main_window_history.cpp).
  void BuildHistoryControls();
  [[nodiscard]] bool ReadHistorySearch(std::int64_t id, HistorySearch& search);
  struct WindowHistory;
  struct WindowHistoryDeleter {
    void operator()(WindowHistory* history) const;
  };
  std::unique_ptr<WindowHistory, WindowHistoryDeleter> history_;

  ApplicationState state_;
  EngineUpdate engineUpdate_;
  QStringList arguments_;
  std::string commandLineFile_;  // the project named on the command line
  bool formDestroyed_ = false;
  bool resizing_ = false;
  std::unique_ptr<QSocketNotifier> lookupNotifier_;
  std::unique_ptr<QObject> textFieldKeys_;
  // The browser the desktop registers, asked of xdg-mime beside the start
  // (it takes longer than the whole window) when the preferences name none.
  std::future<std::string> browserDetection_;
  QTimer* browserPoll_ = nullptr;
  // Puts the detected browser into the preferences once it is known (with
  // wait, as soon as it is): before anything reads the browser command.
  void SettleBrowserCommand(bool wait);
  // Saving from the question before a search keeps the options the
  // results were found with, not the new query typed over them.
  bool keepProjectOptions_ = false;
  // The caption shows the unsaved-changes mark.
  bool captionModified_ = false;
  double enginePanelShare_ = kEnginePanelShare;
  bool sharingResultArea_ = false;
  double descriptionShare_ = kDescriptionShare;
  bool sharingDescriptionArea_ = false;

  // One Cut or Delete: the entries removed with their indexes (ascending),
  // and the modified mark before it.
  struct UndoStep {
    std::vector<std::pair<int, std::unique_ptr<ResultEntry>>> entries;
    bool modifiedBefore = false;
    int writeGeneration = 0;
  };
  std::vector<UndoStep> undoSteps_;
  std::vector<int> pendingHits_;  // indexes of hits not yet in the list view
  // The last batch of hits shown during a search.
  std::chrono::steady_clock::time_point lastFlush_;

  // The search in progress, stepped from the event loop: its sockets'
  // notifiers and its timer (the next time-out, or 0 while work is ready)
  // call StepSearch.
  std::unique_ptr<Search> search_;
  std::vector<std::unique_ptr<QSocketNotifier>> searchNotifiers_;
  QTimer* searchTimer_ = nullptr;
  // The accounts of the search in progress, else of the last one.
  std::vector<EngineAccount> searchAccounts_;
  void StepSearch();
  void EndSearch();
  void HitAccepted(const ResultEntry& entry, int index) override;
  void HitCredited(const ResultEntry& entry, int index) override;
  int writeGeneration_ = 0;  // grows with every project written
};

// The file a project is named after its query: the query without '"', '<',
// '>', '*' and '?' and without any directory part, with "." and the project
// file extension, in the projects folder (base/program_files.h). The name is cut so that the
// extension always fits, and an existing file that is not a project (the
// engine catalogue, the program itself) is never named: " (2)", " (3)"...
// go in front of the extension instead. Empty when no such name is free.
std::string ProjectNameFromQuery(std::string_view query);

// The first window's size on a screen with that much room: about two
// thirds of it, at least kFirstWindowMinWidth x kFirstWindowMinHeight, at
// most all of it.
inline constexpr int kFirstWindowMinWidth = 900;
inline constexpr int kFirstWindowMinHeight = 600;
inline constexpr double kFirstTitleShare = 0.55;
QSize FirstWindowSize(const QSize& available);

// The order of SortResults a click on that column sorts by; -1 for none.
int SortOrderOfColumn(int column);
// SortResults, and for descending the result back to front.
void SortProject(SearchProject& project, int order, bool descending);
// Whether path is an existing file that is not a project file.
bool IsOtherThanProject(const std::string& path);

}  // namespace orvine
