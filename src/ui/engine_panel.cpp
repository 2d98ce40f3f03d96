#include "ui/engine_panel.h"

#include <QBrush>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "ui/widgets_util.h"

namespace orvine {

namespace {

// An engine without hits whose page read like a block or CAPTCHA page.
bool Blocked(const EngineAccount& account) {
  // Hits outweigh the suspicion: an engine that delivered results is not called blocked.
  return account.hits == 0 && account.blocked;
}

// Its pages held hits, but every one was in the list already.
bool AllDuplicates(const EngineAccount& account) {
  return account.hits == 0 && account.duplicates > 0 && account.duplicates == account.offered;
}

// A page read to its end that shows results the definition cannot read.
bool Unreadable(const EngineAccount& account) {
  return MarkupChanged(account) &&
         (account.ending == EngineEnding::kDone || account.ending == EngineEnding::kNoNextPage);
}

// How it ended, as the terminal's account says it, except that a block page
// and a page whose markup changed are named in place of the ending they led
// to, an engine the total limit kept from being asked says so, and one
// whose hits were all duplicates counts them.
std::string EndingText(const EngineAccount& account) {
  if (Blocked(account)) return "blocked?";
  if (Unreadable(account)) return "markup changed?";
  if (account.ending == EngineEnding::kLimit && !account.started)
    return "not asked (total reached)";
  if (AllDuplicates(account) &&
      (account.ending == EngineEnding::kDone || account.ending == EngineEnding::kNoNextPage))
    return std::to_string(account.duplicates) +
           (account.duplicates == 1 ? " hit, a duplicate" : " hits, all duplicates");
  return EngineEndingText(account);
}

// Endings that say nothing went wrong, even without hits.
bool EndedWell(const EngineAccount& account) {
  if (Blocked(account) || Unreadable(account)) return false;
  switch (account.ending) {
    case EngineEnding::kDone:
    case EngineEnding::kNoNextPage:
      return true;
    case EngineEnding::kLimit:
    case EngineEnding::kStopped:
    case EngineEnding::kNotStarted:
    // Left alone on purpose: nothing failed in this search.
    case EngineEnding::kResting:
      return true;
    default:
      return false;
  }
}

// An engine with at least one hit has not failed, whatever its ending, and one still in flight is
// not judged yet.
bool Failed(const EngineAccount& account) {
  return !account.inFlight && account.hits == 0 && !EndedWell(account);
}

// Failures that mean the network itself, not the engine, let the search
// down.
bool NetworkFailure(const EngineAccount& account) {
  // The failure field is consulted only for this ending; with others it has no say.
  if (account.ending != EngineEnding::kNetFailure) return false;
  switch (account.failure) {
    case NetFailure::kCannotResolve:
    case NetFailure::kCannotConnect:
    case NetFailure::kTimedOut:
    case NetFailure::kProxyRefused:
      return true;
    default:
      return false;
  }
}

std::string Engines(int n) {
  return std::to_string(n) + (n == 1 ? " engine" : " engines");
}

// "4 with hits, 1 cannot resolve": counts of the texts in the order they
// first appear.
std::string Tally(const std::vector<std::pair<std::string, int>>& counts) {
  std::string out;
  for (const auto& [text, n] : counts) {
    if (!out.empty()) out += ", ";
    out += std::to_string(n) + " " + text;
  }
  return out;
}

// A linear search in a vector instead of a map, since Tally relies on the order of first
// appearance.
void Count(std::vector<std::pair<std::string, int>>& counts, const std::string& text) {
  for (auto& [seen, n] : counts) {
    if (seen == text) {
      ++n;
      return;
    }
  }
  counts.emplace_back(text, 1);
}

}  // namespace

EngineRow EngineRowOf(const EngineAccount& account, bool running) {
  EngineRow row;
  row.name = account.name;
  row.pages = account.pages;
  row.hits = account.hits;
  if (running && account.inFlight) {
    row.state = account.pages > 0        ? "page " + std::to_string(account.pages)
                : account.awaitingAnswer ? "waiting for answer"
                                         : "connecting";
    return row;
  }
  if (running && account.ending == EngineEnding::kNotStarted) {
    row.state = "waiting";
    return row;
  }
  row.state = EndingText(account);
  row.failed = Failed(account);
  row.resting = account.ending == EngineEnding::kResting;
  return row;
}

// Each account lands in exactly one of the four counts, so they add up to the number of engines.
// Being in flight is tested first and wins over whatever the ending field holds. Two in flight,
// two done and one failed give "Searching: 2 engines at work, 2 done, 1 failed".
std::string SearchProgressText(const std::vector<EngineAccount>& accounts) {
  int atWork = 0, done = 0, failed = 0, waiting = 0;
  for (const EngineAccount& a : accounts) {
    if (a.inFlight)
      ++atWork;
    else if (a.ending == EngineEnding::kNotStarted)
      ++waiting;
    else if (Failed(a))
      ++failed;
    else
      ++done;
  }
  std::string text = "Searching: " + std::to_string(atWork) +
                     (atWork == 1 ? " engine" : " engines") + " at work, " + std::to_string(done) +
                     " done, " + std::to_string(failed) + " failed";
  if (waiting > 0) text += ", " + std::to_string(waiting) + " waiting";
  return text;
}

std::string SearchSummaryText(const std::vector<EngineAccount>& accounts) {
  if (accounts.empty()) return "No engine took part in the search.";
  std::vector<std::pair<std::string, int>> counts;
  int withHits = 0, failed = 0, network = 0;
  for (const EngineAccount& a : accounts) {
    if (a.hits > 0) {
      ++withHits;
      Count(counts, "with hits");
      continue;
    }
    if (Failed(a)) {
      ++failed;
      if (NetworkFailure(a)) ++network;
      Count(counts, EndingText(a));
    } else if (AllDuplicates(a) &&
               (a.ending == EngineEnding::kDone || a.ending == EngineEnding::kNoNextPage)) {
      Count(counts, "with duplicates only");
    } else if (a.ending == EngineEnding::kDone || a.ending == EngineEnding::kNoNextPage) {
      Count(counts, "without hits");
    } else {
      Count(counts, EndingText(a));
    }
  }
  const int n = static_cast<int>(accounts.size());
  if (withHits == 0 && failed == n) {
    std::string text = n == 1 ? "The engine failed (" : "Every engine failed (";
    text += Tally(counts) + ")";
    if (network == n)
      text += ": none could be reached. Check the network connection, or the proxy in Preferences.";
    else
      text += ", so there are no results.";
    return text;
  }
  return Engines(n) + ": " + Tally(counts);
}

EnginePanel::EnginePanel(QWidget* parent) : QWidget(parent) {
  setObjectName("EnginePanel");
  view_ = new QTreeWidget(this);
  view_->setObjectName("TVEngines");
  view_->setColumnCount(4);
  view_->setHeaderLabels({"Engine", "State", "Pages", "Hits"});
  view_->setRootIsDecorated(false);
  view_->setUniformRowHeights(true);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->header()->setStretchLastSection(false);
  view_->header()->setSectionResizeMode(kEngineColumn, QHeaderView::Stretch);
  view_->header()->setSectionResizeMode(kStateColumn, QHeaderView::Stretch);
  // The count columns are sized to their contents by FitCountColumns, not
  // by the header: the header would measure a column again for every cell
  // that changes, and redraw itself at every measure.
  view_->header()->setSectionResizeMode(kPagesColumn, QHeaderView::Fixed);
  view_->header()->setSectionResizeMode(kHitsColumn, QHeaderView::Fixed);
  FitCountColumns();
  view_->setToolTip(
      "How each engine of the last search fared; with capture on, a double "
      "click shows the page it stored");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  connect(view_, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item, int) { emit EngineActivated(item->text(kEngineColumn)); });
  view_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QTreeWidgetItem* item = view_->itemAt(at);
    if (item == nullptr) return;
    if (QMenu* menu = ContextMenuFor(view_->indexOfTopLevelItem(item)))
      menu->popup(view_->viewport()->mapToGlobal(at));
  });
}

QMenu* EnginePanel::ContextMenuFor(int row) {
  QTreeWidgetItem* item = view_->topLevelItem(row);
  if (item == nullptr) return nullptr;
  // A menu of its own for each row asked about.
  if (menu_ != nullptr) menu_->deleteLater();
  menu_ = new QMenu(this);
  menu_->setObjectName("EnginePanelMenu");
  QAction* ask = menu_->addAction("&Ask Anyway");
  ask->setObjectName("AskAnyway");
  ask->setEnabled(item->data(kEngineColumn, Qt::UserRole).toBool());
  connect(ask, &QAction::triggered, this, [this, item] {
    item->setData(kEngineColumn, Qt::UserRole, false);
    item->setText(kStateColumn, "asked at the next search");
    emit AskAnyway(item->text(kEngineColumn));
  });
  if (extendMenu) extendMenu(*menu_, item->text(kEngineColumn));
  return menu_;
}

void EnginePanel::ShowAccounts(const std::vector<EngineAccount>& accounts, bool running) {
  const int n = static_cast<int>(accounts.size());
  if (view_->topLevelItemCount() != n) {
    view_->clear();
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < n; ++i) {
      auto* item = new QTreeWidgetItem;
      item->setTextAlignment(kPagesColumn, Qt::AlignRight | Qt::AlignVCenter);
      item->setTextAlignment(kHitsColumn, Qt::AlignRight | Qt::AlignVCenter);
      items << item;
    }
    view_->addTopLevelItems(items);
  }
  const QBrush normal = view_->palette().brush(QPalette::Text);
  const QBrush failed(QColor(0xb0, 0x00, 0x20));
  for (int i = 0; i < n; ++i) {
    const EngineRow row = EngineRowOf(accounts[static_cast<std::size_t>(i)], running);
    QTreeWidgetItem* item = view_->topLevelItem(i);
    const QString texts[] = {ToQt(row.name), ToQt(row.state), QString::number(row.pages),
                             QString::number(row.hits)};
    for (int c = 0; c < 4; ++c)
      if (item->text(c) != texts[c]) item->setText(c, texts[c]);
    item->setForeground(kStateColumn, row.failed ? failed : normal);
    item->setData(kEngineColumn, Qt::UserRole, row.resting);
  }
  // The rows change together: the columns are measured once, when all of
  // them are set.
  FitCountColumns();
}

void EnginePanel::Clear() {
  view_->clear();
  FitCountColumns();
}

void EnginePanel::FitCountColumns() {
  // As wide as the widest number or the title, as a column sized to its
  // contents is; a width that stays leaves the header as it was drawn.
  QHeaderView* header = view_->header();
  const QAbstractItemView* rows = view_;  // the tree's own measure, public here
  for (int column : {kPagesColumn, kHitsColumn}) {
    const int wanted =
        std::clamp(std::max(rows->sizeHintForColumn(column), header->sectionSizeHint(column)),
                   header->minimumSectionSize(), header->maximumSectionSize());
    if (header->sectionSize(column) != wanted) header->resizeSection(column, wanted);
  }
}

int EnginePanel::RowCount() const {
  return view_->topLevelItemCount();
}

// A row out of range has no item and gives an empty string.
QString EnginePanel::Text(int row, int column) const {
  QTreeWidgetItem* item = view_->topLevelItem(row);
  return item != nullptr ? item->text(column) : QString();
}

}  // namespace orvine
