// The about box.
#pragma once

#include <QDialog>

#include <cstddef>
#include <cstdint>
#include <string>

class QLabel;
class QPushButton;

namespace orvine {

inline constexpr std::size_t kAboutTextCapacity = 3999;

class TFAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TFAboutBox(QWidget* parent = nullptr);

  QLabel* LBIcon;
  QLabel* LBAboutText;
  QLabel* Version;  // ProgramInfoText
  QPushButton* BOk;
};

// The about text: the first built-in about text, then a blank line and the
// second, each piece only while the whole stays below 3999 characters.
std::string AboutText();

// What is installed: the program's version, the engine catalogue's version,
// the Qt version the program runs with, and the licence.
std::string ProgramInfoText(int32_t catalogueVersion);

// Shows the about box modally, with the version of the catalogue loaded.
void ShowAboutBox(int32_t catalogueVersion);

}  // namespace orvine
