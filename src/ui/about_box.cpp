#include "ui/about_box.h"

#include <QLabel>
#include <QPushButton>

#include "store/builtin_texts.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/widgets_util.h"

namespace orvine {

TFAboutBox::TFAboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName("FAboutBox");
  setFixedSize(248, 228);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setGeometry(12, 12, 32, 32);
  Image1->setPixmap(AppIcon().pixmap(32, 32));
  Id1 = new QLabel(this);
  Id1->setObjectName("Id1");
  Id1->setGeometry(64, 12, 165, 157);
  Id1->setWordWrap(true);
  Id1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Id1->setTextFormat(Qt::PlainText);
  BitBtn1 = new QPushButton("&OK", this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setGeometry(156, 188, 75, 25);
  BitBtn1->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

std::string AboutText() {
  std::string text(BuiltInText(TextId::kAboutText).substr(0, kAboutTextCapacity));
  std::string_view second = BuiltInText(TextId::kAboutText2);
  if (text.size() + 2 < kAboutTextCapacity) {
    text += "\n\n";
    if (text.size() + second.size() < kAboutTextCapacity) text += second;
  }
  return text;
}

void ShowAboutBox() {
  TFAboutBox box(nullptr);
  box.setWindowTitle(ToQt(BuiltInText(TextId::kAboutCaption)));
  SetDialogHelpContext(box, kHelpAboutBox);
  box.Id1->setText(ToQt(AboutText()));
  CenterOnScreen(box);
  ExecDialog(box);
}

}  // namespace orvine
