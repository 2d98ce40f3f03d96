/*
 * Shows a small window with status text, a bar and a Cancel button while work runs, and reports at
 * the end whether the user cancelled. Cancelling does not stop anything by itself: the dialog
 * clears progressRunning, which the work can poll through Running. ProgressRun owns the dialog
 * from Begin to End, and outside that span its setters do nothing.
 */
#include "ui/progress_dialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <climits>
#include <memory>

#include "store/builtin_texts.h"
#include "ui/widgets_util.h"

namespace orvine {

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, int y) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setGeometry(16, y, 233, 18);
  l->setAlignment(Qt::AlignCenter);
  return l;
}

}  // namespace

TFProgress::TFProgress(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setObjectName("TFProgress");
  setWindowTitle("Processing");
  setFixedSize(261, 123);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  LBTopLine = MakeLabel(this, "LBTopLine", 8);
  LBStatus = MakeLabel(this, "LBStatus", 28);
  LBBottomLine = MakeLabel(this, "LBBottomLine", 48);
  PBar = new QProgressBar(this);
  PBar->setObjectName("PBar");
  PBar->setGeometry(12, 68, 237, 16);
  PBar->setRange(0, 100);
  PBar->setValue(0);
  PBar->setTextVisible(false);
  BCancel = new QPushButton("&Cancel", this);
  BCancel->setObjectName("BCancel");
  BCancel->setGeometry(96, 92, 75, 25);
  connect(BCancel, &QPushButton::clicked, this, &TFProgress::BCancelClick);
}

void TFProgress::BCancelClick() {
  // confirmCancel may process events while its question is open, so a second click can arrive
  // before the first has returned.
  if (asking) return;  // the question is already open
  if (confirmCancel) {
    asking = true;
    const bool confirmed = confirmCancel();
    asking = false;
    if (confirmed) progressRunning = false;
  } else {
    progressRunning = false;
  }
}

// Escape lands here. QDialog's own reject is not called, so the window stays up until End.
void TFProgress::reject() {
  BCancelClick();
}

// Closing counts as a request to cancel. A refused question, or one already open, keeps the
// window; with no question to ask the flag is cleared, but the window stays until End.
void TFProgress::closeEvent(QCloseEvent* event) {
  if (asking) {
    event->ignore();
    return;
  }
  if (confirmCancel) {
    asking = true;
    const bool confirmed = confirmCancel();
    asking = false;
    if (confirmed) {
      progressRunning = false;
      event->accept();  // hidden; End releases it once the work has ended
    } else {
      event->ignore();
    }
    return;
  }
  progressRunning = false;
  event->ignore();
}

bool ProgressRun::Begin(ConfirmCancelFn confirmCancel) {
  if (active_) return false;
  active_ = true;
  dialog_ = std::make_unique<TFProgress>(nullptr);
  dialog_->confirmCancel = std::move(confirmCancel);
  CenterOnScreen(*dialog_);
  dialog_->show();
  return true;
}

bool ProgressRun::End() {
  if (!active_) return false;
  // The flag is read before reset destroys the dialog that holds it.
  const bool cancelled = !dialog_->progressRunning;
  dialog_.reset();
  active_ = false;
  return cancelled;
}

bool ProgressRun::Run(const ProgressWorkFn& work, ConfirmCancelFn confirmCancel) {
  // A run already active makes this return true without calling work, the same answer as a
  // cancelled run.
  if (!Begin(std::move(confirmCancel))) return true;
  if (work) work();
  return End();
}

bool ProgressRun::Running() const {
  return dialog_ && dialog_->progressRunning;
}

void ProgressRun::SetCaption(std::string_view format,
                             std::initializer_list<std::string_view> values) {
  if (dialog_) dialog_->setWindowTitle(ToQt(FormatText(format, values)));
}

void ProgressRun::SetStatus(std::string_view format,
                            std::initializer_list<std::string_view> values) {
  if (dialog_) dialog_->LBStatus->setText(ToQt(FormatText(format, values)));
}

void ProgressRun::SetProgress(long long position, long long maximum) {
  if (!dialog_) return;
  // The bar holds ints; larger counts are scaled so the fraction stays.
  while (maximum > INT_MAX || position > INT_MAX) {
    maximum /= 2;
    position /= 2;
  }
  // A range of 0 to 0 would turn the bar into Qt's busy indicator, so an empty total shows as 0 of
  // 100.
  if (maximum <= 0) {
    dialog_->PBar->setRange(0, 100);
    dialog_->PBar->setValue(0);
    return;
  }
  dialog_->PBar->setRange(0, static_cast<int>(maximum));
  dialog_->PBar->setValue(static_cast<int>(std::min(std::max(position, 0LL), maximum)));
}

}  // namespace orvine
