// Small helpers shared by the windows: text conversion between the core's
// byte strings and Qt, and placing controls designed in pixels so that a
// desktop font wider than the design font never makes them overlap.
#pragma once

#include <QString>
#include <QValidator>

#include <cstddef>
#include <string>
#include <string_view>

class QLabel;
class QWidget;

namespace orvine {

// The core keeps texts as bytes, mostly UTF-8 from today's web pages; bytes
// that are not valid UTF-8 are shown as Latin-1.
QString ToQt(std::string_view text);
std::string FromQt(const QString& text);

// At most `capacity` bytes of text, never cutting a UTF-8 sequence in two.
std::string CutUtf8(std::string_view text, std::size_t capacity);

// Keeps a text field within `capacity` bytes of UTF-8 (what the project
// stores of it), never cutting a character: typing past the limit adds
// nothing, and a paste keeps as much of its front as fits.
class Utf8LengthValidator : public QValidator {
 public:
  Utf8LengthValidator(std::size_t capacity, QObject* parent)
      : QValidator(parent), capacity_(capacity) {}
  State validate(QString& text, int& cursor) const override;
  std::size_t Capacity() const { return capacity_; }

 private:
  std::size_t capacity_;
};

// Width of a text in the widget's font.
int TextWidth(const QWidget* widget, const QString& text);

// Reading the desktop's font configuration and the toolkit's font list
// takes a good part of a window's start; StartFontLoading has fontconfig
// read on a thread of its own at the very start of the program, and
// LetFontLoadingUseToolkit (once the application object is there) lets that
// thread go on to the toolkit's fonts. WaitForFontLoading (called by
// TextWidth, and before the window's first text) lets the toolkit find it
// done; EndFontLoading ends the thread before the application object goes.
// Without fontconfig they do nothing.
void StartFontLoading();
void LetFontLoadingUseToolkit();
void WaitForFontLoading();
void EndFontLoading();

// A label at (labelX, y) in front of its field designed at fieldX with width
// fieldWidth; when the label is wider than the room before fieldX, the field
// starts behind the label and keeps its right edge.
void PlaceLabelAndField(QLabel* label, QWidget* field, int labelX, int fieldX, int y,
                        int fieldWidth, int height);

// Centres a top-level window on the screen it will show on.
void CenterOnScreen(QWidget& window);

}  // namespace orvine
