// The program's help: HTML pages next to the executable, shown in a help
// window of the program, one anchor per help context.
#pragma once

#include <QString>

class QWidget;

namespace orvine {

// Commands of ShowHelp; any other number is a help context.
enum HelpCommand : int { kHelpIndex = 1, kHelpOnHelp = 2 };

// The help file: the first page of the manual, among the shipped files
// (base/program_files.h), looked up at each use.
QString HelpFilePath();

// Opens the help window at the index (1), at the page about the help window
// (2) or at the anchor of help context n. Answers false when the help file is
// missing (the window then says so).
bool ShowHelp(QWidget* window, int command);

// The address inside the manual that a command or context opens
// ("index.html#index", "main-window.html#context-10"...).
QString HelpTarget(int command);

// The help window, while it exists (tests look at it).
QWidget* HelpWindow();

// Closes and releases the help window.
void CloseHelpWindow();

}  // namespace orvine
