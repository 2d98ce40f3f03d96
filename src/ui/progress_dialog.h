// The progress dialog of long operations (the engine update's download):
// shown without waiting while a work function runs and pumps the events
// itself; Cancel asks the operation's own question before it ends the work.
#pragma once

#include <QDialog>

#include <functional>
#include <initializer_list>
#include <string_view>

class QLabel;
class QProgressBar;
class QPushButton;

namespace orvine {

// Answers non-zero when the user really wants to cancel.
using ConfirmCancelFn = std::function<int()>;
using ProgressWorkFn = std::function<void()>;

class TTFPro3 : public QDialog {
  Q_OBJECT
 public:
  explicit TTFPro3(QWidget* parent = nullptr);

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QProgressBar* PBar;
  QPushButton* BCancel;

  unsigned char progressRunning = 1;  // 0 once the user cancelled
  ConfirmCancelFn confirmCancel;

  void BCancelClick();

 protected:
  void closeEvent(QCloseEvent* event) override;  // FormCloseQuery
  void reject() override;                        // Escape is the Cancel button
};

// Runs work under the progress dialog. Answers 0 when the work ended without
// a cancel; 1 when the user cancelled or another progress run was active.
int RunWithProgress(const ProgressWorkFn& work, ConfirmCancelFn confirmCancel);

// progressRunning of the current dialog; 0 when there is none.
int IsProgressRunning();
// The current progress dialog, or none.
QWidget* ProgressWindow();

// Texts and bar of the current dialog; nothing without one.
void SetProgressCaption(std::string_view format, std::initializer_list<std::string_view> values);
void SetProgressStatus(std::string_view format, std::initializer_list<std::string_view> values);
void SetProgress(long long position, long long maximum);

}  // namespace orvine
