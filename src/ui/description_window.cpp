#include "ui/description_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace orvine {

TFDesc::TFDesc(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("FDesc");
  setWindowTitle("Description");
  setGeometry(454, 318, 304, 129);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
  pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
  setPalette(pal);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setWordWrap(true);
  Label1->setTextFormat(Qt::PlainText);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label1->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The window may be made smaller than the text; the label never forces
  // its size on it.
  Label1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(Label1);
}

void TFDesc::SetText(const QString& text) {
  Label1->setText(text);
}

QString TFDesc::Text() const {
  return Label1->text();
}

void TFDesc::closeEvent(QCloseEvent* event) {
  if (descriptionMenuItem) descriptionMenuItem->setChecked(false);
  event->accept();  // the window hides; the owner keeps it
}

}  // namespace orvine
