// The program's own pictures, compiled in from data/icons.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace orvine {

// A tool bar picture by name: "new", "open", "save", "options", "search",
// "view", "help".
QIcon ToolbarIcon(const QString& name);

// The application icon (window icon, about box).
QIcon AppIcon();

// The search picture that moves while a search runs (BusyImage), 32 x 32.
QPixmap BusyPixmap();

// The images of a result: 0 not yet viewed, 1 viewed, 2 new since the last
// search of its query; 16 and 32 pixels.
QIcon ResultIcon(int imageIndex);

// The engine list's images: 0 an empty box, 1 a ticked box.
QIcon SelectionIcon(int imageIndex);

}  // namespace orvine
