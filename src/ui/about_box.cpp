/*
 * Builds the modal about box and the two texts it shows. ShowAboutBox makes the dialog on the
 * stack, fills its labels from AboutText and ProgramInfoText, and makes it taller when the
 * banner's advertising module was refused. The constructor lays the controls out at fixed
 * positions and leaves the labels empty, so the texts must be set before the dialog runs.
 */
#include "ui/about_box.h"

#include <QLabel>
#include <QPushButton>

#include "base/version.h"
#include "store/builtin_texts.h"
#include "ui/banner_ad.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/widgets_util.h"

namespace orvine {

TFAboutBox::TFAboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName("FAboutBox");
  setFixedSize(248, 292);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  LBIcon = new QLabel(this);
  LBIcon->setObjectName("LBIcon");
  LBIcon->setGeometry(12, 12, 32, 32);
  LBIcon->setPixmap(AppIcon().pixmap(32, 32));
  LBAboutText = new QLabel(this);
  LBAboutText->setObjectName("LBAboutText");
  LBAboutText->setGeometry(64, 12, 165, 157);
  LBAboutText->setWordWrap(true);
  LBAboutText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // With plain text set, Qt does not guess at rich text, and a '<' in the wording shows as
  // written.
  LBAboutText->setTextFormat(Qt::PlainText);
  Version = new QLabel(this);
  Version->setObjectName("Version");
  Version->setGeometry(12, 176, 224, 64);
  Version->setWordWrap(true);
  Version->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Version->setTextFormat(Qt::PlainText);
  Version->setTextInteractionFlags(Qt::TextSelectableByMouse);
  BOk = new QPushButton("&OK", this);
  BOk->setObjectName("BOk");
  BOk->setGeometry(156, 252, 75, 25);
  BOk->setDefault(true);
  connect(BOk, &QPushButton::clicked, this, &QDialog::accept);
}

std::string AboutText() {
  std::string text(BuiltInText(TextId::kAboutText).substr(0, kAboutTextCapacity));
  std::string_view second = BuiltInText(TextId::kAboutText2);
  // The length must stay below 3999. After a first text of 3990 characters the blank line fits
  // (3992), and then a second text of up to 6; a longer one is left out whole, not cut, and the
  // blank line stays. After 3997 characters neither is added.
  if (text.size() + 2 < kAboutTextCapacity) {
    text += "\n\n";
    if (text.size() + second.size() < kAboutTextCapacity) text += second;
  }
  return text;
}

std::string ProgramInfoText(int32_t catalogueVersion) {
  std::string text = std::string("Version ") + kProgramVersion + "\n";
  text += "Engine catalogue version " + std::to_string(catalogueVersion) + "\n";
  text += std::string("Qt ") + qVersion() + "\n";
  text += std::string("Licence: ") + kProgramLicence;
  if (!AdvertModuleRefusal().empty())
    text += "\nBanner: the built-in picture; the advertising module was not loaded: " +
            AdvertModuleRefusal();
  return text;
}

void ShowAboutBox(int32_t catalogueVersion) {
  TFAboutBox box(nullptr);
  box.setWindowTitle(ToQt(BuiltInText(TextId::kAboutCaption)));
  SetDialogHelpContext(box, kHelpAboutBox);
  box.LBAboutText->setText(ToQt(AboutText()));
  box.Version->setText(ToQt(ProgramInfoText(catalogueVersion)));
  if (!AdvertModuleRefusal().empty()) {
    // Room for the reason the banner shows its own picture.
    constexpr int kReasonHeight = 96;
    // The size is fixed and the controls have no layout, so each is adjusted by hand: the box
    // grows from 292 to 388, the version label from 64 to 160, and the button moves from 252 down
    // to 348.
    box.setFixedSize(box.width(), box.height() + kReasonHeight);
    box.Version->resize(box.Version->width(), box.Version->height() + kReasonHeight);
    box.BOk->move(box.BOk->x(), box.BOk->y() + kReasonHeight);
  }
  // Centred once the height is final, as the refusal text may have changed it.
  CenterOnScreen(box);
  ExecDialog(box);
}

}  // namespace orvine
