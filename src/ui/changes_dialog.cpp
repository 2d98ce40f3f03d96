/*
 * Shows the differences between two history searches as rows of a table. ShowChangesDialog
 * computes the diff, and ShowDiff turns it into rows and a heading above them. The constructor
 * builds the widgets first, so ShowDiff can rely on them.
 */
#include "ui/changes_dialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/dialogs.h"
#include "ui/history_window.h"
#include "ui/widgets_util.h"

namespace orvine {

namespace {

// Stored positions count from 0 and the display from 1: 0 shows as "1", while a negative position
// shows as "?".
QString Place(int position) {
  return position < 0 ? QString("?") : QString::number(position + 1);
}

QString Names(const std::vector<std::string>& names) {
  QStringList list;
  for (const std::string& n : names) list << ToQt(n);
  return list.join(", ");
}

}  // namespace

TFChanges::TFChanges(QWidget* parent) : QDialog(parent) {
  setObjectName("FChanges");
  setWindowTitle("What Changed");
  resize(640, 360);
  LChangesBetween = new QLabel(this);
  LChangesBetween->setObjectName("LChangesBetween");
  LChangesBetween->setWordWrap(true);
  TVChanges = new QTreeWidget(this);
  TVChanges->setObjectName("TVChanges");
  TVChanges->setHeaderLabels({"Engine", "Change", "Old", "New", "Title", "URL"});
  TVChanges->setRootIsDecorated(false);
  TVChanges->setUniformRowHeights(true);
  BOK = new QPushButton("&OK", this);
  BOK->setObjectName("BOK");
  BOK->setDefault(true);
  connect(BOK, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LChangesBetween);
  layout->addWidget(TVChanges, 1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(BOK);
  layout->addLayout(row);
}

void TFChanges::ShowDiff(const HistoryDiff& diff, const QString& olderText,
                         const QString& newerText) {
  // Clearing deletes the rows of an earlier call, so ShowDiff can be called again on the same
  // dialog.
  TVChanges->clear();
  QList<QTreeWidgetItem*> items;
  auto add = [&](const std::string& engine, const char* change, const QString& old,
                 const QString& now, const std::string& title, const std::string& url) {
    items << new QTreeWidgetItem(
        QStringList{ToQt(engine), change, old, now, ToQt(title), ToQt(url)});
  };
  for (const HistoryEngineChanges& e : diff.engines) {
    for (const HistoryPlacedHit& h : e.came)
      add(e.engine, "came", "", Place(h.position), h.title, h.url);
    for (const HistoryPlacedHit& h : e.went)
      add(e.engine, "went", Place(h.position), "", h.title, h.url);
    for (const HistoryMove& m : e.moved)
      add(e.engine, "moved", Place(m.oldPosition), Place(m.newPosition), m.title, m.url);
  }
  // These rows leave the engine column empty, because the change concerns the whole set of engines
  // that found the hit.
  for (const HistoryEnginesChanged& c : diff.enginesChanged)
    add("", "engines", Names(c.oldEngines), Names(c.newEngines), c.title, c.url);
  // The tree takes ownership of the items here; the local list still holds the pointers, so the
  // emptiness test below remains valid.
  TVChanges->addTopLevelItems(items);
  // Only the first four columns are fitted to their contents; long titles and URLs would otherwise
  // stretch theirs.
  for (int c = 0; c < 4; ++c) TVChanges->resizeColumnToContents(c);
  LChangesBetween->setText(
      items.isEmpty()
          ? QString("Nothing changed from the search of %1 to the search of %2.")
                .arg(olderText, newerText)
          : QString("From the search of %1 to the search of %2:").arg(olderText, newerText));
}

void ShowChangesDialog(QWidget* parent, const HistorySearch& older, const HistorySearch& newer) {
  TFChanges dialog(parent);
  // The order matters: swapping the two searches would turn "came" into "went".
  dialog.ShowDiff(DiffSearches(older, newer), HistoryDateText(older.startedAt),
                  HistoryDateText(newer.startedAt));
  ExecDialog(dialog);
}

}  // namespace orvine
