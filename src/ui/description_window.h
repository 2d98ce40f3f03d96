// The description window: a small tool window, kept on top, that shows the
// description of the result in focus.
#pragma once

#include <QWidget>

class QAction;
class QLabel;

namespace orvine {

class TFDesc : public QWidget {
  Q_OBJECT
 public:
  explicit TFDesc(QWidget* owner);

  void SetText(const QString& text);
  QString Text() const;

  // The menu item that shows the window; closing the window unticks it.
  QAction* descriptionMenuItem = nullptr;
  QLabel* Label1;

 protected:
  void closeEvent(QCloseEvent* event) override;  // FormClose
};

}  // namespace orvine
