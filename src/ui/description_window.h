// The description window: a small tool window, kept on top, that shows the
// description of the result in focus.
#pragma once

#include <QWidget>

class QAction;
class QLabel;
class QScrollArea;

namespace orvine {

class TFDesc : public QWidget {
  Q_OBJECT
 public:
  // A remembered place was given: the window is not moved beside its owner.
  void MarkPlaced() { placed_ = true; }
  explicit TFDesc(QWidget* owner);

  void SetText(const QString& text);
  QString Text() const;

  // The menu item that shows the window; closing the window unticks it.
  QAction* descriptionMenuItem = nullptr;
  QLabel* Label1;
  QScrollArea* Scroll;  // around Label1: a long text scrolls

  // Puts the window next to its owner, where it covers none of it: below
  // it, else to its right, else to its left, else in the corner of the
  // screen; always within the screen. Done by itself the first time both
  // windows are shown; after that the window stays where the user puts it.
  void PlaceBesideOwner();

 protected:
  void closeEvent(QCloseEvent* event) override;  // FormClose
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool placed_ = false;
};

}  // namespace orvine
