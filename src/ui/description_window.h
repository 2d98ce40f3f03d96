// The description pane: shows the description of the result in focus,
// docked below the result list or floating as a small tool window of the
// main window.
#pragma once

#include <QRect>
#include <QWidget>

class QAction;
class QLabel;
class QScrollArea;
class QSplitter;
class QToolButton;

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
  QLabel* LBText;
  QScrollArea* Scroll;       // around LBText: a long text scrolls
  QLabel* Caption;           // the pane's name while docked (a window has a title)
  QToolButton* FloatButton;  // floats the docked pane, docks the floating one
  QToolButton* CloseButton;  // hides the docked pane (a window has its own)

  bool IsFloating() const { return isWindow(); }
  // Puts the pane at the end of the splitter, as a plain child.
  void Dock(QSplitter* splitter);
  // Makes the pane a tool window of the owner, back where it floated last
  // in this run, else beside the owner.
  void Float(QWidget* owner);

  // Puts the window next to its owner, where it covers none of it: below
  // it, else to its right, else to its left, else in the corner of the
  // screen; always within the screen. Done by itself the first time both
  // windows are shown; after that the window stays where the user puts it.
  void PlaceBesideOwner();

 signals:
  void FloatRequested(bool floating);

 protected:
  void closeEvent(QCloseEvent* event) override;  // FormClose
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateHeader();

  bool placed_ = false;
  QRect floatPlace_;  // where the window was before it was docked
};

}  // namespace orvine
