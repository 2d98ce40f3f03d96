// "What changed": per engine, the hits that came, went and moved between
// two searches of the same query, with their old and new positions, and the
// hits whose engines changed.
#pragma once

#include <QDialog>

#include "store/history.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace orvine {

class TFChanges : public QDialog {
  Q_OBJECT
 public:
  explicit TFChanges(QWidget* parent = nullptr);

  // One line per change: Engine, Change ("came", "went", "moved",
  // "engines"), Old, New (positions from 1, or the engines), Title, URL.
  void ShowDiff(const HistoryDiff& diff, const QString& olderText, const QString& newerText);

  QLabel* LChangesBetween;
  QTreeWidget* TVChanges;
  QPushButton* BOK;
};

// Runs the dialog (modally, through ExecDialog) on the diff of two searches.
void ShowChangesDialog(QWidget* parent, const HistorySearch& older, const HistorySearch& newer);

}  // namespace orvine
