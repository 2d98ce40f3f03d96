// The Find dialog: the text to look for in the result list, and whether the
// matching results get selected.
#pragma once

#include <QDialog>

#include <cstddef>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvine {

// The find text holds at most this many characters.
inline constexpr std::size_t kFindTextCapacity = 199;

class TFFind : public QDialog {
  Q_OBJECT
 public:
  explicit TFFind(QWidget* parent = nullptr);

  QLabel* LBFind;
  QLineEdit* EdFind;
  QCheckBox* CBSelect;
  QPushButton* BBOK;
  QPushButton* BBCancel;
};

// Shows the Find dialog with the text and flag; when the user confirms with
// OK they take the dialog's values (the text cut to 199 characters) and the
// answer is true. Otherwise both stay as they were.
bool RunFindDialog(std::string& text, bool& selectMatching);

}  // namespace orvine
