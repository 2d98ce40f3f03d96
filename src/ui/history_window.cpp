/*
 * Shows the stored searches in an upper list and, once words are entered, the matching past hits
 * in a lower one. Each row carries a search id, and the upper list's selection is the one state
 * the commands go by: choosing a found hit selects its search above, and the buttons and double
 * clicks then read the id from there. Opening, searching again and comparing are handed to
 * callbacks, while deleting is done here on the store, after which both lists are read again.
 */
#include "ui/history_window.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

#include "store/builtin_texts.h"
#include "store/history.h"
#include "ui/dialogs.h"
#include "ui/widgets_util.h"

namespace orvine {

namespace {

// Found hits shown at most.
constexpr int kFoundHitsShown = 200;
// Both lists keep the search id under this role in column 0, so reading it from another column
// finds nothing.
constexpr int kIdRole = Qt::UserRole + 1;

QString EnginesText(const std::vector<std::string>& names) {
  QStringList list;
  for (const std::string& n : names) list << ToQt(n);
  return list.join(", ");
}

}  // namespace

QString HistoryDateText(std::int64_t seconds) {
  // To the second: a query searched again a moment later is the usual case
  // of What Changed, and its two searches must not read alike.
  return QDateTime::fromSecsSinceEpoch(seconds).toString("yyyy-MM-dd hh:mm:ss");
}

// The store is held by reference and must outlive the window. Refresh runs last because it uses
// the lists, the status label and the buttons made above it. The callbacks may still be unset
// then, as filling the lists calls none of them.
TFHistory::TFHistory(HistoryStore& store, QWidget* parent)
    : QWidget(parent, Qt::Window), store_(store) {
  setObjectName("FHistory");
  setWindowTitle("History");
  resize(640, 420);

  auto* findLabel = new QLabel("&Find in past hits:", this);
  EdHistoryFind = new QLineEdit(this);
  EdHistoryFind->setObjectName("EdHistoryFind");
  EdHistoryFind->setPlaceholderText("words, \"a phrase\", OR, NOT, title:word, prefix*");
  findLabel->setBuddy(EdHistoryFind);

  LVSearches = new QTreeWidget(this);
  LVSearches->setObjectName("LVSearches");
  LVSearches->setHeaderLabels({"Query", "Date", "Engines", "Hits"});
  LVSearches->setRootIsDecorated(false);
  LVSearches->setUniformRowHeights(true);
  LVSearches->setSelectionMode(QAbstractItemView::SingleSelection);
  LVSearches->header()->setStretchLastSection(false);
  LVSearches->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int c = 1; c < 4; ++c)
    LVSearches->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);

  LVFoundHits = new QTreeWidget(this);
  LVFoundHits->setObjectName("LVFoundHits");
  LVFoundHits->setHeaderLabels({"Title", "URL", "Query", "Date"});
  LVFoundHits->setRootIsDecorated(false);
  LVFoundHits->setUniformRowHeights(true);
  LVFoundHits->setSelectionMode(QAbstractItemView::SingleSelection);
  LVFoundHits->header()->setStretchLastSection(false);
  LVFoundHits->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  LVFoundHits->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  LVFoundHits->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  LVFoundHits->header()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
  LVFoundHits->hide();

  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(LVSearches);
  split->addWidget(LVFoundHits);

  LHistoryStatus = new QLabel(this);
  LHistoryStatus->setObjectName("LHistoryStatus");
  LHistoryStatus->setWordWrap(true);

  BHistoryOpen = new QPushButton("&Open as Project", this);
  BHistoryOpen->setObjectName("BHistoryOpen");
  BHistoryRerun = new QPushButton("&Search Again", this);
  BHistoryRerun->setObjectName("BHistoryRerun");
  BHistoryChanges = new QPushButton("What &Changed", this);
  BHistoryChanges->setObjectName("BHistoryChanges");
  BHistoryDelete = new QPushButton("&Delete", this);
  BHistoryDelete->setObjectName("BHistoryDelete");
  BHistoryClose = new QPushButton("Close", this);
  BHistoryClose->setObjectName("BHistoryClose");

  auto* findRow = new QHBoxLayout;
  findRow->addWidget(findLabel);
  findRow->addWidget(EdHistoryFind, 1);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {BHistoryOpen, BHistoryRerun, BHistoryChanges, BHistoryDelete})
    buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(BHistoryClose);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(findRow);
  layout->addWidget(split, 1);
  layout->addWidget(LHistoryStatus);
  layout->addLayout(buttons);

  connect(EdHistoryFind, &QLineEdit::returnPressed, this, &TFHistory::Find);
  // Typing alone starts no query, Enter does; but a box emptied or left with blanks only hides the
  // found hits at once.
  connect(EdHistoryFind, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (text.trimmed().isEmpty()) Find();
  });
  connect(LVSearches, &QTreeWidget::itemSelectionChanged, this, &TFHistory::EnableCommands);
  // Clearing the found list can leave no row selected, hence the test. If the hit's search is not
  // listed above, the upper selection stays as it was.
  connect(LVFoundHits, &QTreeWidget::itemSelectionChanged, this, [this] {
    const QList<QTreeWidgetItem*> items = LVFoundHits->selectedItems();
    if (!items.isEmpty()) SelectSearch(items[0]->data(0, kIdRole).toLongLong());
  });
  connect(LVSearches, &QTreeWidget::itemDoubleClicked, this, [this] { BOpenClick(); });
  // The click has already selected the hit's search in the upper list, so the same handler serves
  // both lists.
  connect(LVFoundHits, &QTreeWidget::itemDoubleClicked, this, [this] { BOpenClick(); });
  connect(BHistoryOpen, &QPushButton::clicked, this, &TFHistory::BOpenClick);
  connect(BHistoryRerun, &QPushButton::clicked, this, &TFHistory::BRerunClick);
  connect(BHistoryChanges, &QPushButton::clicked, this, &TFHistory::BChangesClick);
  connect(BHistoryDelete, &QPushButton::clicked, this, &TFHistory::BDeleteClick);
  connect(BHistoryClose, &QPushButton::clicked, this, &QWidget::close);
  Refresh();
}

// Rebuilds the upper list from the store and keeps the selection by id, since clear() deletes the
// items themselves. The id therefore has to be read before it.
void TFHistory::Refresh() {
  const std::int64_t selected = SelectedSearch();
  LVSearches->clear();
  std::vector<HistorySummary> list;
  // On failure the list stays empty, so EnableCommands turns the commands off, and the status line
  // carries the store's own message.
  if (store_.ListSearches("", list) != kDone) {
    LHistoryStatus->setText(ToQt(store_.problemText()));
    EnableCommands();
    return;
  }
  QList<QTreeWidgetItem*> items;
  for (const HistorySummary& s : list) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, ToQt(s.query));
    item->setText(1, HistoryDateText(s.startedAt));
    item->setText(2, EnginesText(s.engines));
    // A search stopped after 12 hits reads "12 (stopped)".
    item->setText(3, QString::number(s.hitCount) + (s.stopped ? " (stopped)" : ""));
    item->setData(0, kIdRole, QVariant::fromValue<qlonglong>(s.id));
    items << item;
  }
  LVSearches->addTopLevelItems(items);
  LHistoryStatus->setText(list.empty()       ? "No search has been kept yet."
                          : list.size() == 1 ? QString("1 search kept.")
                                             : QString("%1 searches kept.").arg(list.size()));
  // The search chosen before, else the newest: the commands have one to
  // act on.
  if (selected != 0) SelectSearch(selected);
  // Also covers a chosen search that is gone: with 7 deleted, SelectSearch(7) matches no row,
  // SelectedSearch() answers 0 and the first row is taken. That row is the newest only as long as
  // ListSearches answers in that order.
  if (SelectedSearch() == 0 && LVSearches->topLevelItemCount() > 0)
    LVSearches->setCurrentItem(LVSearches->topLevelItem(0));
  // Called outright because an empty history changes no selection and so sends no signal; the
  // buttons would stay enabled.
  EnableCommands();
}

// Fills the lower list from the box. With no words it returns before touching the status line, so
// the count written by Refresh stays readable.
void TFHistory::Find() {
  LVFoundHits->clear();
  const std::string words = FromQt(EdHistoryFind->text().trimmed());
  if (words.empty()) {
    LVFoundHits->hide();
    return;
  }
  std::vector<HistoryFound> found;
  const Status s = store_.FindHits(words, kFoundHitsShown, found);
  // Shown before the status is checked: after a failed query the user sees an empty list with the
  // store's message below, not the previous hits.
  LVFoundHits->show();
  if (s != kDone) {
    LHistoryStatus->setText(ToQt(store_.problemText()));
    return;
  }
  QList<QTreeWidgetItem*> items;
  for (const HistoryFound& f : found) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, ToQt(f.hit.title));
    item->setText(1, ToQt(f.hit.url));
    item->setText(2, ToQt(f.query));
    item->setText(3, HistoryDateText(f.startedAt));
    item->setToolTip(0, ToQt(f.hit.description));
    item->setData(0, kIdRole, QVariant::fromValue<qlonglong>(f.searchId));
    items << item;
  }
  LVFoundHits->addTopLevelItems(items);
  LHistoryStatus->setText(found.empty()       ? "No past hit matches."
                          : found.size() == 1 ? QString("1 past hit matches.")
                                              : QString("%1 past hits match.").arg(found.size()));
}

// 0 stands for "none" here and in every command, so a stored search must not have the id 0.
std::int64_t TFHistory::SelectedSearch() const {
  const QList<QTreeWidgetItem*> items = LVSearches->selectedItems();
  return items.isEmpty() ? 0 : items[0]->data(0, kIdRole).toLongLong();
}

// An id without a row changes nothing, which Refresh relies on for its fallback. When the
// selection does change, its signal updates the buttons.
void TFHistory::SelectSearch(std::int64_t id) {
  for (int i = 0; i < LVSearches->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = LVSearches->topLevelItem(i);
    if (item->data(0, kIdRole).toLongLong() != id) continue;
    LVSearches->setCurrentItem(item);
    item->setSelected(true);
    LVSearches->scrollToItem(item);
    return;
  }
}

void TFHistory::EnableCommands() {
  const bool any = SelectedSearch() != 0;
  for (QPushButton* b : {BHistoryOpen, BHistoryRerun, BHistoryChanges, BHistoryDelete})
    b->setEnabled(any);
}

// Does nothing without a selection or while no callback is set; the two commands below work the
// same way.
void TFHistory::BOpenClick() {
  if (std::int64_t id = SelectedSearch(); id != 0 && onOpen) onOpen(id);
}

void TFHistory::BRerunClick() {
  if (std::int64_t id = SelectedSearch(); id != 0 && onRerun) onRerun(id);
}

void TFHistory::BChangesClick() {
  if (std::int64_t id = SelectedSearch(); id != 0 && onChanges) onChanges(id);
}

// Asks first, and any answer but Yes leaves the history alone.
void TFHistory::BDeleteClick() {
  const std::int64_t id = SelectedSearch();
  if (id == 0) return;
  if (ShowMessageBox(kMbQuestion, BuiltInText(TextId::kApplicationTitle),
                     "Delete this search and its hits from the history?") != kIdYes)
    return;
  // Only kFailed brings up a message; after any status the lists are read again, so they show what
  // the store holds now.
  if (store_.DeleteSearch(id) == kFailed)
    ShowMessageBox(kMbError, BuiltInText(TextId::kApplicationTitle), store_.problemText());
  // Find comes second so that hits of the deleted search leave the lower list too. With words in
  // the box its message replaces the count from Refresh; with an empty box the count remains.
  Refresh();
  Find();
}

}  // namespace orvine
