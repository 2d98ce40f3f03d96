// The progress dialog of long operations (the engine update's download):
// shown without waiting while the work goes on in steps from the event
// loop; Cancel asks the operation's own question before it ends the work.
#pragma once

#include <QDialog>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>

class QLabel;
class QProgressBar;
class QPushButton;

namespace orvine {

// Answers non-zero when the user really wants to cancel.
using ConfirmCancelFn = std::function<bool()>;  // true: the user confirmed the cancel
using ProgressWorkFn = std::function<void()>;

class TFProgress : public QDialog {
  Q_OBJECT
 public:
  explicit TFProgress(QWidget* parent = nullptr);

  QLabel* LBTopLine;
  QLabel* LBStatus;
  QLabel* LBBottomLine;
  QProgressBar* PBar;
  QPushButton* BCancel;

  bool progressRunning = true;  // false once the user cancelled
  bool asking = false;          // the cancel question is open
  ConfirmCancelFn confirmCancel;

  void BCancelClick();

 protected:
  void closeEvent(QCloseEvent* event) override;  // FormCloseQuery
  void reject() override;                        // Escape is the Cancel button
};

// One progress dialog and the work running under it. Its owner (the engine
// update) keeps it; a second run on the same object while one is active is
// refused.
class ProgressRun {
 public:
  // Shows the dialog; the work then goes on from the event loop. false
  // (nothing shown) when a run is already active.
  [[nodiscard]] bool Begin(ConfirmCancelFn confirmCancel);
  // The dialog goes. Answers whether the user cancelled.
  bool End();
  // Begin, work, End: for work that keeps the events going itself. true
  // (cancelled) when a run was already active.
  bool Run(const ProgressWorkFn& work, ConfirmCancelFn confirmCancel);
  // The cancel question is open: the work waits for its answer, and the
  // dialog it belongs to must not go meanwhile.
  bool Asking() const { return dialog_ && dialog_->asking; }

  // progressRunning of the dialog; false when there is none.
  bool Running() const;
  // The dialog while a run is active, or none.
  TFProgress* Window() const { return dialog_.get(); }

  // Texts and bar of the dialog; nothing without one.
  void SetCaption(std::string_view format, std::initializer_list<std::string_view> values);
  void SetStatus(std::string_view format, std::initializer_list<std::string_view> values);
  void SetProgress(long long position, long long maximum);

 private:
  std::unique_ptr<TFProgress> dialog_;
  bool active_ = false;
};

}  // namespace orvine
