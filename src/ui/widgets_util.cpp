#include "ui/widgets_util.h"

#if defined(ORVINE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

#include <condition_variable>
#include <mutex>
#include <thread>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <string>

#include "base/text.h"

namespace orvine {

namespace {

// Length of the valid UTF-8 sequence starting at text[i], or 0.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  std::size_t n = 0;
  if (c < 0x80) return 1;
  if ((c & 0xe0) == 0xc0 && c >= 0xc2)
    n = 2;
  else if ((c & 0xf0) == 0xe0)
    n = 3;
  else if ((c & 0xf8) == 0xf0 && c <= 0xf4)
    n = 4;
  else
    return 0;
  if (i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return 0;
  return n;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = Utf8SequenceLength(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

// One bad byte switches the whole text: "caf\xe9" ends in the lead byte of an unfinished sequence,
// so all four bytes are read as Latin-1.
QString ToQt(std::string_view text) {
  if (IsValidUtf8(text)) return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQt(const QString& text) {
  return text.toUtf8().toStdString();
}

std::string CutUtf8(std::string_view text, std::size_t capacity) {
  if (text.size() <= capacity) return std::string(text);
  // text[cut] is the first byte left out. For "aé" (3 bytes) and capacity 2 it is a continuation
  // byte, so cut drops to 1 and "a" remains.
  std::size_t cut = capacity;
  // Step back over continuation bytes so a sequence is never split.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
  return std::string(text.substr(0, cut));
}

QValidator::State Utf8LengthValidator::validate(QString& text, int& cursor) const {
  if (static_cast<std::size_t>(text.toUtf8().size()) <= capacity_) return Acceptable;
  // What was just typed or pasted ends at the cursor: characters go from
  // there backwards (whole code points, so a surrogate pair stays whole)
  // until the text fits; the text after the cursor, typed earlier, stays.
  QString before = text.left(cursor);
  const QString after = text.mid(cursor);
  const auto afterBytes = static_cast<std::size_t>(after.toUtf8().size());
  if (afterBytes > capacity_) return Invalid;
  const std::size_t room = capacity_ - afterBytes;
  std::string front = before.toStdString();
  front.resize(Utf8CutLength(front, room));
  before = QString::fromStdString(front);
  text = before + after;
  cursor = static_cast<int>(before.size());
  return Acceptable;
}

namespace {

// The font thread: fontconfig's configuration first; once the toolkit is
// up, the toolkit's font list and the desktop font's matches too (the
// toolkit keeps both for every thread), so the window's first text finds
// them ready.
struct FontLoading {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable changed;
  bool toolkitUp = false;  // the window may have the toolkit's fonts read
  bool waited = false;     // someone waits: no more work is taken up
  bool done = false;
  ~FontLoading() { End(); }
  void End() {
    {
      std::lock_guard lock(mutex);
      waited = true;
      changed.notify_all();
    }
    if (thread.joinable()) thread.join();
  }
};

FontLoading& Loading() {
  static FontLoading loading;
  return loading;
}

}  // namespace

void StartFontLoading() {
#if defined(ORVINE_FONTCONFIG)
  FontLoading& l = Loading();
  if (l.thread.joinable()) return;
  l.toolkitUp = l.waited = l.done = false;
  l.thread = std::thread([&l] {
    FcInit();
    std::unique_lock lock(l.mutex);
    l.changed.wait(lock, [&l] { return l.toolkitUp || l.waited; });
    if (l.toolkitUp) {
      lock.unlock();
      QFontMetrics(QGuiApplication::font()).horizontalAdvance(QStringLiteral("Orvine"));
      lock.lock();
    }
    l.done = true;
    l.changed.notify_all();
  });
#endif
}

void LetFontLoadingUseToolkit() {
  FontLoading& l = Loading();
  if (QGuiApplication::instance() == nullptr) return;
  std::lock_guard lock(l.mutex);
  l.toolkitUp = true;
  l.changed.notify_all();
}

void WaitForFontLoading() {
  FontLoading& l = Loading();
  if (!l.thread.joinable()) return;
  std::unique_lock lock(l.mutex);
  // Two readers of fontconfig's configuration at once would each read all
  // of it; the toolkit's first text waits for the thread's instead.
  l.changed.wait(lock, [&l] { return l.done || !l.toolkitUp; });
  if (!l.done) {
    lock.unlock();
    l.End();
  }
}

void EndFontLoading() {
  Loading().End();
}

int TextWidth(const QWidget* widget, const QString& text) {
  WaitForFontLoading();
  QString plain = text;
  plain.remove('&');
  return QFontMetrics(widget->font()).horizontalAdvance(plain);
}

void PlaceLabelAndField(QLabel* label, QWidget* field, int labelX, int fieldX, int y,
                        int fieldWidth, int height) {
  int lw = TextWidth(label, label->text());
  int right = fieldX + fieldWidth;
  // With labelX 10, a text 100 wide, fieldX 80 and fieldWidth 200, x becomes 116: the label ends
  // at 112 and the field shrinks to 164, still ending at 280.
  int x = std::max(fieldX, labelX + lw + 6);
  label->setGeometry(labelX, y, std::max(lw + 2, x - labelX - 4), height);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  field->setGeometry(x, y, std::max(40, right - x), height);
}

void CenterOnScreen(QWidget& window) {
  QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect area = screen->availableGeometry();
  QSize size = window.frameGeometry().size();
  if (!size.isValid() || size.isEmpty()) size = window.size();
  window.move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

}  // namespace orvine
