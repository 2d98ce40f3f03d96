// The engine panel beside the result list: one row per engine that takes
// part in a search, with its state while the search runs (waiting,
// connecting, waiting for answer, page N) and how it ended (done, no next
// page, limit, not asked (total reached), N hits, all duplicates, status N,
// cannot resolve, cannot connect, timed out, stopped, blocked?), its pages
// and its hits. It keeps the last search's rows until the next one starts,
// so a search that found nothing says why.
//
// The texts come from pure functions over the run's accounts, which the
// status bar uses as well.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "search/search_run.h"

class QMenu;
class QTreeWidget;

namespace orvine {

// What the panel shows of one engine, copied out of the run so that the
// rows outlive its engines (an update replaces the catalogue).
struct EngineRow {
  std::string name;
  std::string state;
  int pages = 0;
  int hits = 0;
  bool failed = false;   // ended without hits for a reason other than "done"
  bool resting = false;  // not asked: it rests after a block
};

// While running: "waiting", "connecting", "waiting for answer" (the request
// is out), "page N" or, once it ended, how.
// After the run: how it ended (EngineEndingText).
EngineRow EngineRowOf(const EngineAccount& account, bool running);

// The status bar while the search runs: "Searching: 2 engines at work, 3
// done, 1 failed".
std::string SearchProgressText(const std::vector<EngineAccount>& accounts);

// The status bar after it: "6 engines: 4 with hits, 1 cannot resolve, 1
// blocked?". When no engine found anything because every one failed, the
// line says so plainly, and when none could even be reached it names the
// likely cause.
std::string SearchSummaryText(const std::vector<EngineAccount>& accounts);

class EnginePanel : public QWidget {
  Q_OBJECT
 public:
  enum Column : int { kEngineColumn = 0, kStateColumn, kPagesColumn, kHitsColumn };

  explicit EnginePanel(QWidget* parent = nullptr);

  // The rows of the run's accounts; running selects the live states.
  void ShowAccounts(const std::vector<EngineAccount>& accounts, bool running);
  void Clear();

  int RowCount() const;
  QString Text(int row, int column) const;
  QTreeWidget* View() const { return view_; }
  // Called with a row's menu and its engine before the menu shows, so the
  // window can add what it does with an engine.
  std::function<void(QMenu& menu, const QString& engine)> extendMenu;

  // The row's context menu: "Ask Anyway" (object name "AskAnyway") for an
  // engine that rests, which marks the row "asked at the next search" and
  // emits AskAnyway. Answers the menu, shown at the row by the right click;
  // tests trigger its action.
  QMenu* ContextMenuFor(int row);

 signals:
  // A row was double-clicked (or Enter pressed on it): its engine's name.
  void EngineActivated(const QString& engine);
  // The user asked for a resting engine to be asked in the next search.
  void AskAnyway(const QString& engine);

 private:
  void FitCountColumns();
  QMenu* menu_ = nullptr;
  QTreeWidget* view_;
};

}  // namespace orvine
