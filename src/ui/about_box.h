// The about box.
#pragma once

#include <QDialog>

#include <cstddef>
#include <string>

class QLabel;
class QPushButton;

namespace orvine {

inline constexpr std::size_t kAboutTextCapacity = 3999;

class TFAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TFAboutBox(QWidget* parent = nullptr);

  QLabel* Image1;
  QLabel* Id1;
  QPushButton* BitBtn1;
};

// The about text: the first built-in about text, then a blank line and the
// second, each piece only while the whole stays below 3999 characters.
std::string AboutText();

// Shows the about box modally.
void ShowAboutBox();

}  // namespace orvine
