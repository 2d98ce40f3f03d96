#include "ui/description_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orvine {

namespace {

// Room left between the owner and the window.
constexpr int kOwnerGap = 4;

}  // namespace

// A tool window of its owner: it stays above the main window, not above
// every other program of the desktop.
TFDesc::TFDesc(QWidget* owner) : QWidget(owner, Qt::Tool) {
  setObjectName("FDesc");
  setWindowTitle("Description");
  setGeometry(454, 318, 304, 129);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
  pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
  setPalette(pal);
  LBText = new QLabel(this);
  LBText->setObjectName("LBText");
  LBText->setWordWrap(true);
  LBText->setTextFormat(Qt::PlainText);
  LBText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  LBText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The window may be made smaller than the text: the text wraps to the
  // window's width and a scroll bar reaches what does not fit below.
  LBText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  Scroll = new QScrollArea(this);
  Scroll->setObjectName("Scroll");
  Scroll->setFrameShape(QFrame::NoFrame);
  Scroll->setWidgetResizable(true);
  Scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Scroll->viewport()->setAutoFillBackground(false);
  Scroll->setWidget(LBText);
  LBText->setAutoFillBackground(false);
  Caption = new QLabel("Description", this);
  Caption->setObjectName("Caption");
  FloatButton = new QToolButton(this);
  FloatButton->setObjectName("FloatButton");
  FloatButton->setAutoRaise(true);
  FloatButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarNormalButton));
  connect(FloatButton, &QToolButton::clicked, this, [this] { emit FloatRequested(!isWindow()); });
  CloseButton = new QToolButton(this);
  CloseButton->setObjectName("CloseButton");
  CloseButton->setAutoRaise(true);
  CloseButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  CloseButton->setToolTip("Hide the description");
  CloseButton->setAccessibleName("Hide the description");
  connect(CloseButton, &QToolButton::clicked, this, [this] { close(); });
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(2);
  header->addWidget(Caption);
  header->addStretch(1);
  header->addWidget(FloatButton);
  header->addWidget(CloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 4);
  layout->setSpacing(2);
  layout->addLayout(header);
  layout->addWidget(Scroll);
  UpdateHeader();
  // The designed place is an absolute spot on the screen, over the result
  // list of a window at its design size; where nobody places the window it
  // goes beside its owner instead, once the owner is where it will be.
  if (owner) owner->installEventFilter(this);
}

void TFDesc::UpdateHeader() {
  const bool floating = isWindow();
  Caption->setVisible(!floating);
  CloseButton->setVisible(!floating);
  const QString tip = floating ? "Dock below the list" : "Float the description";
  FloatButton->setToolTip(tip);
  FloatButton->setAccessibleName(tip);
}

void TFDesc::Dock(QSplitter* splitter) {
  if (!isWindow() || !splitter) return;
  if (placed_) floatPlace_ = geometry();
  splitter->addWidget(this);  // a plain child from now on
  UpdateHeader();
}

void TFDesc::Float(QWidget* owner) {
  if (isWindow()) return;
  setParent(owner, Qt::Tool);
  if (floatPlace_.isValid()) {
    setGeometry(floatPlace_);
    placed_ = true;
  } else {
    resize(304, 129);
    placed_ = false;  // goes beside the owner when shown
  }
  UpdateHeader();
}

void TFDesc::PlaceBesideOwner() {
  QWidget* owner = parentWidget();
  if (!owner || !isWindow()) return;
  placed_ = true;
  QScreen* screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QRect main = owner->frameGeometry();
  const QSize size = frameGeometry().size();
  auto clampX = [&](int x) {
    return std::clamp(x, area.left(), std::max(area.left(), area.right() - size.width() + 1));
  };
  auto clampY = [&](int y) {
    return std::clamp(y, area.top(), std::max(area.top(), area.bottom() - size.height() + 1));
  };
  auto fits = [&](QPoint p) { return area.contains(QRect(p, size)); };
  // Below, at the owner's right edge; beside it, level with its bottom
  // (where the result list is); else the screen's bottom right corner.
  const QPoint candidates[] = {
      {clampX(main.right() + 1 - size.width()), main.bottom() + 1 + kOwnerGap},
      {main.right() + 1 + kOwnerGap, clampY(main.bottom() + 1 - size.height())},
      {main.left() - kOwnerGap - size.width(), clampY(main.bottom() + 1 - size.height())},
  };
  QPoint place(clampX(area.right() + 1 - size.width()), clampY(area.bottom() + 1 - size.height()));
  for (const QPoint& p : candidates) {
    if (fits(p)) {
      place = p;
      break;
    }
  }
  move(place);
}

void TFDesc::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (isWindow() && !placed_ && parentWidget() && parentWidget()->isVisible()) PlaceBesideOwner();
}

bool TFDesc::eventFilter(QObject* watched, QEvent* event) {
  // Shown before its owner (the start-up shows it first): placed when the
  // owner shows, at its final place.
  if (isWindow() && watched == parentWidget() && event->type() == QEvent::Show && isVisible() &&
      !placed_)
    PlaceBesideOwner();
  return QWidget::eventFilter(watched, event);
}

void TFDesc::SetText(const QString& text) {
  LBText->setText(text);
}

QString TFDesc::Text() const {
  return LBText->text();
}

void TFDesc::closeEvent(QCloseEvent* event) {
  if (descriptionMenuItem) descriptionMenuItem->setChecked(false);
  event->accept();  // the window hides; the owner keeps it
}

}  // namespace orvine
