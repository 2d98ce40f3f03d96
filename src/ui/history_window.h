// The History window: the searches kept in the history, newest first
// (query, date, engines, hits), a box that finds past hits by their words
// (full-text query syntax, best match first), and the commands on a search:
// open it as an unsaved project, search it again, see what changed since the
// search of the same query before it, delete it.
//
// The window only shows and asks; what a command does to the main window is
// the callbacks' business.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace orvine {

class HistoryStore;

class TFHistory : public QWidget {
  Q_OBJECT
 public:
  TFHistory(HistoryStore& store, QWidget* parent = nullptr);

  // The commands' work, given a search's id.
  std::function<void(std::int64_t id)> onOpen;
  std::function<void(std::int64_t id)> onRerun;
  std::function<void(std::int64_t id)> onChanges;

  // Lists the searches again (after a search ended, a clear).
  void Refresh();
  // Finds the hits matching the box's words; an empty box shows no hits.
  void Find();
  // The search of the selected line (a search, or a found hit's search); 0
  // when none is selected.
  std::int64_t SelectedSearch() const;
  void SelectSearch(std::int64_t id);

  void BOpenClick();
  void BRerunClick();
  void BChangesClick();
  void BDeleteClick();

  QLineEdit* EdHistoryFind;
  QTreeWidget* LVSearches;   // Query, Date, Engines, Hits; data: the id
  QTreeWidget* LVFoundHits;  // Title, URL, Query, Date; data: the search's id
  QLabel* LHistoryStatus;
  QPushButton* BHistoryOpen;
  QPushButton* BHistoryRerun;
  QPushButton* BHistoryChanges;
  QPushButton* BHistoryDelete;
  QPushButton* BHistoryClose;

 private:
  void EnableCommands();
  HistoryStore& store_;
};

// A search's start as the window shows it: local "YYYY-MM-DD hh:mm:ss".
QString HistoryDateText(std::int64_t seconds);

}  // namespace orvine
