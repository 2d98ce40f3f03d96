/*
 * Builds a small fixed-size dialog with one text field and one check box, and runs it as a single
 * modal question. The caller's text and flag fill the controls before the dialog runs, and the
 * controls are read back only after it was accepted.
 */
#include "ui/find_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "store/builtin_texts.h"
#include "ui/dialogs.h"
#include "ui/widgets_util.h"

namespace orvine {

TFFind::TFFind(QWidget* parent) : QDialog(parent) {
  setObjectName("FFind");
  setWindowTitle(QString::fromUtf8(BuiltInText(TextId::kFindCaption)));
  setFixedSize(340, 86);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  LBFind = new QLabel("&Search For:", this);
  LBFind->setObjectName("LBFind");
  EdFind = new QLineEdit(this);
  EdFind->setObjectName("EdFind");
  // The buddy makes the label's Alt+S move the focus into the field; a label alone takes no focus.
  LBFind->setBuddy(EdFind);
  CBSelect = new QCheckBox("Select &matching results", this);
  CBSelect->setObjectName("CBSelect");
  BBOK = new QPushButton("&OK", this);
  BBOK->setObjectName("BBOK");
  BBCancel = new QPushButton("&Cancel", this);
  BBCancel->setObjectName("BBCancel");

  PlaceLabelAndField(LBFind, EdFind, 8, 68, 12, 169, 21);
  CBSelect->setGeometry(8, 48, 230, 20);
  BBOK->setGeometry(252, 12, 75, 25);
  BBCancel->setGeometry(252, 44, 75, 25);
  // Enter pressed in the text field then confirms the dialog.
  BBOK->setDefault(true);
  connect(BBOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(BBCancel, &QPushButton::clicked, this, &QDialog::reject);
  EdFind->setFocus();
}

bool RunFindDialog(std::string& text, bool& selectMatching) {
  TFFind dialog(nullptr);
  SetDialogHelpContext(dialog, kHelpFindDialog);
  CenterOnScreen(dialog);
  dialog.CBSelect->setChecked(selectMatching);
  dialog.EdFind->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  // Comes after setText, which drops a selection; with the old text selected, typing replaces it.
  dialog.EdFind->selectAll();
  if (ExecDialog(dialog) != QDialog::Accepted) return false;
  text = CutUtf8(dialog.EdFind->text().toUtf8().toStdString(), kFindTextCapacity);
  selectMatching = dialog.CBSelect->isChecked();
  return true;
}

}  // namespace orvine
