/*
 * Shows message boxes, modal dialogs and file dialogs, and turns what Qt answers into the
 * program's own values. Each of the three kinds has a process-wide responder that is looked at
 * first: when one is set, it answers and Qt shows nothing. The work around the dialog still
 * happens then: message text is cut before the responder sees it, and ChooseFile remembers the
 * folder of a file that a responder chose.
 */
#include "ui/dialogs.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QShortcut>
#include <QStringList>

#include <utility>
#include <vector>

#include "store/builtin_texts.h"
#include "ui/help.h"
#include "ui/window_settings.h"

namespace orvine {

namespace {

// Answers a reference to the one stored function, so the setter can swap it in place; it starts
// empty, which means real boxes are shown.
MessageBoxResponder& MessageResponder() {
  static MessageBoxResponder r;
  return r;
}
DialogResponder& ModalResponder() {
  static DialogResponder r;
  return r;
}
FileDialogResponder& FileResponder() {
  static FileDialogResponder r;
  return r;
}

// The length is passed along because a string_view need not end in a null character.
QString FromText(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

constexpr char kHelpContextProperty[] = "helpContext";

}  // namespace

int ShowMessageBox(int flags, std::string_view caption, std::string_view text) {
  std::string cut(text.substr(0, std::min(text.size(), kMessageTextCapacity)));
  if (auto& r = MessageResponder()) return r(flags, std::string(caption), cut);

  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(FromText(caption));
  box.setText(FromText(cut));
  box.setTextFormat(Qt::PlainText);
  // The flags hold the icon in the high four bits and the buttons in the low four: 35 is 0x23, so
  // 0x20 picks the question icon and 3 the Yes, No and Cancel buttons.
  switch (flags & 0xf0) {
    case kMbIconError:
      box.setIcon(QMessageBox::Critical);
      break;
    case kMbIconQuestion:
      box.setIcon(QMessageBox::Question);
      break;
    case kMbIconInformation:
      box.setIcon(QMessageBox::Information);
      break;
    case 48:
      box.setIcon(QMessageBox::Warning);
      break;
    default:
      break;
  }
  int buttons = flags & 0x0f;
  if (buttons == kMbYesNoCancel) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
  } else if (buttons == kMbYesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  switch (box.exec()) {
    case QMessageBox::Yes:
      return kIdYes;
    case QMessageBox::No:
      return kIdNo;
    case QMessageBox::Cancel:
      return kIdCancel;
    case QMessageBox::Ok:
      return kIdOk;
    default:
      return buttons == kMbYesNo ? kIdNo : kIdCancel;
  }
}

int ShowMessageBox(int flags, std::string_view caption, std::string_view format,
                   std::initializer_list<std::string_view> values) {
  // The formatted string is a temporary that lives until the inner call returns, so the view of it
  // stays valid.
  return ShowMessageBox(flags, caption, FormatText(format, values));
}

ReplaceAnswer ConfirmReplaceFile(const std::string& path, std::string_view text,
                                 std::string_view caption) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return ReplaceAnswer::kReplace;
  switch (ShowMessageBox(kMbQuestionCancel, caption, text)) {
    case kIdYes:
      return ReplaceAnswer::kReplace;
    case kIdNo:
      return ReplaceAnswer::kKeep;
    // Anything but Yes or No, including an unexpected number from a responder, cancels, so a file
    // is replaced only on a clear Yes.
    default:
      return ReplaceAnswer::kCancel;
  }
}

MessageBoxResponder SetMessageBoxResponder(MessageBoxResponder responder) {
  return std::exchange(MessageResponder(), std::move(responder));
}

void SetDialogHelpContext(QWidget& dialog, int context) {
  // The context is kept as a property and read when F1 is pressed, so a later call changes the
  // number without a second shortcut, which would make the key ambiguous.
  dialog.setProperty(kHelpContextProperty, context);
  // One F1 shortcut per dialog, made the first time a context is set.
  if (!dialog.findChild<QShortcut*>("HelpShortcut", Qt::FindDirectChildrenOnly)) {
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), &dialog);
    f1->setObjectName("HelpShortcut");
    f1->setContext(Qt::WindowShortcut);
    // The shortcut is a child of the dialog, so the captured pointer is not used after the dialog
    // is gone.
    QObject::connect(f1, &QShortcut::activated, &dialog, [d = &dialog] {
      bool ok = false;
      int ctx = d->property(kHelpContextProperty).toInt(&ok);
      // A context of zero or below turns the help off.
      if (ok && ctx > 0) ShowHelp(d, ctx);
    });
  }
}

int ExecDialog(QDialog& dialog) {
  if (auto& r = ModalResponder()) return r(dialog);
  return dialog.exec();
}

DialogResponder SetDialogResponder(DialogResponder responder) {
  return std::exchange(ModalResponder(), std::move(responder));
}

QString ConvertFileFilter(const QString& filter) {
  // "*.*" is every file in these filters; here it would hide every file
  // without a dot in its name (most programs: "firefox"), so it becomes "*".
  // Qt takes the patterns from the brackets of the description.
  auto everyFile = [](QString text) { return text.replace("*.*", "*"); };
  QStringList parts = filter.split('|');
  QStringList out;
  // Takes description and pattern in pairs; a last part without a partner is dropped.
  // "Text|*.txt;*.text|All (*.*)|*.*" becomes "Text (*.txt *.text);;All (*)": the second
  // description already ends in a bracket, so it is kept and its separate pattern is not added.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString desc = everyFile(parts[i].trimmed());
    QString patterns = everyFile(parts[i + 1].trimmed());
    patterns.replace(';', ' ');
    if (desc.endsWith(')'))
      out << desc;
    else
      out << QString("%1 (%2)").arg(desc, patterns);
  }
  // A filter without any "|" yields no pair and is passed on unchanged.
  if (out.isEmpty() && !filter.isEmpty()) out << filter;
  return out.join(";;");
}

static std::optional<QString> AskForFile(const FileDialogRequest& request);

std::optional<QString> ChooseFile(const FileDialogRequest& request) {
  std::optional<QString> chosen = AskForFile(request);
  // A cancelled dialog or an empty name leaves the remembered folder as it was.
  if (chosen && !chosen->isEmpty() && !request.folderKind.isEmpty())
    RememberDialogFolder(request.folderKind, QFileInfo(*chosen).absolutePath());
  return chosen;
}

static std::optional<QString> AskForFile(const FileDialogRequest& request) {
  if (auto& r = FileResponder()) return r(request);
  QFileDialog dialog(QApplication::activeWindow(), request.title, request.initialDirectory,
                     ConvertFileFilter(request.filter));
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving must accept a name that does not exist yet; opening must not.
  dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (!request.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(request.defaultSuffix);
  if (!request.initialFile.isEmpty()) dialog.selectFile(request.initialFile);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.first();
}

FileDialogResponder SetFileDialogResponder(FileDialogResponder responder) {
  return std::exchange(FileResponder(), std::move(responder));
}

}  // namespace orvine
