// Message boxes, file dialogs and modal runs.
//
// Every message box, file dialog and modal dialog of the program goes through
// the functions here, so one place decides how they are shown, and a test can
// answer them instead of a person (the responders below).
#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

class QDialog;
class QWidget;

namespace orvine {

// Icon and button flags of ShowMessageBox (the values callers pass around).
enum MessageBoxFlag : int {
  kMbOk = 0,
  kMbYesNoCancel = 3,
  kMbYesNo = 4,
  kMbIconError = 16,
  kMbIconQuestion = 32,
  kMbIconInformation = 64,
  kMbError = kMbIconError | kMbOk,                       // 16
  kMbInformation = kMbIconInformation | kMbOk,           // 64
  kMbQuestion = kMbIconQuestion | kMbYesNo,              // 36
  kMbQuestionCancel = kMbIconQuestion | kMbYesNoCancel,  // 35
};

// The button that closed a message box.
enum MessageBoxAnswer : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

// Longest text a message box shows; longer texts are cut.
inline constexpr std::size_t kMessageTextCapacity = 3999;

// Shows a message box with that caption and flags, owned by the active
// window, and answers the button pressed (closing the box answers Cancel, or
// No when there is no Cancel button). The text is cut at 3999 characters.
int ShowMessageBox(int flags, std::string_view caption, std::string_view text);

// The same with a built-in message format filled with values (FormatText of
// the built-in texts: values are never read as formats).
int ShowMessageBox(int flags, std::string_view caption, std::string_view format,
                   std::initializer_list<std::string_view> values);

// The answer to "replace the file?": kReplace also when nothing exists at
// the path (no question is asked).
enum class ReplaceAnswer { kKeep = 0, kReplace = 1, kCancel = 2 };
[[nodiscard]] ReplaceAnswer ConfirmReplaceFile(const std::string& path, std::string_view text,
                                               std::string_view caption);

// Tests answer message boxes through this: called in place of showing the
// box, it answers a MessageBoxAnswer. An empty function shows boxes again.
// Each setter here answers the responder it replaces, so that one set for a
// while can give the place back to the one before.
using MessageBoxResponder =
    std::function<int(int flags, const std::string& caption, const std::string& text)>;
MessageBoxResponder SetMessageBoxResponder(MessageBoxResponder responder);

// Runs a dialog modally and answers its result (QDialog::Accepted or
// Rejected). F1 in the dialog opens the help at the dialog's help context,
// when the dialog has one (property "helpContext").
int ExecDialog(QDialog& dialog);

// Tests answer modal dialogs through this: called with the dialog, ready to be
// shown, in place of showing it; it may change the dialog's controls and
// answers the dialog's result.
using DialogResponder = std::function<int(QDialog& dialog)>;
DialogResponder SetDialogResponder(DialogResponder responder);

// A file-open or file-save dialog. The filter is in the form
// "Description|pattern;pattern|Description|pattern".
struct FileDialogRequest {
  bool save = false;
  QString title;
  QString filter;
  QString defaultSuffix;  // without the dot
  QString initialFile;
  QString initialDirectory;  // empty: the dialog's own choice
  // Not empty: the folder of the chosen file is remembered under this kind
  // (window_settings.h) for the next dialog of the kind.
  QString folderKind;
};

// The chosen file, or nothing when the user cancelled. Saving does not ask
// about replacing a file (ConfirmReplaceFile does that where it is wanted).
std::optional<QString> ChooseFile(const FileDialogRequest& request);

// Tests answer file dialogs through this.
using FileDialogResponder = std::function<std::optional<QString>(const FileDialogRequest&)>;
FileDialogResponder SetFileDialogResponder(FileDialogResponder responder);

// Converts a filter of the "Description|pattern|..." form into Qt's
// "Description (pattern);;..." form.
QString ConvertFileFilter(const QString& filter);

// Help contexts of the windows.
enum HelpContext : int {
  kHelpMainWindow = 10,
  kHelpAboutBox = 100,
  kHelpFindDialog = 1201,
  kHelpPreferences = 1301,
};

// Sets the help context of a dialog; F1 in it then opens the help there.
void SetDialogHelpContext(QWidget& dialog, int context);

}  // namespace orvine
