// The window's own settings, kept in a settings file of their own beside
// the preferences (store/program_data.h), so the preferences file keeps its
// layout: the main window's place and size, the result list's columns,
// style and sort, the description window's place, and the folder each kind
// of file dialog was last used in.
#pragma once

#include <QString>
#include <QVariant>

class QWidget;

namespace orvine {

// The folder a file dialog of that kind was last used in, when it still
// exists; else empty.
QString LastDialogFolder(const QString& kind);
void RememberDialogFolder(const QString& kind, const QString& folder);

// A top-level window's geometry under a name, and back. Restoring keeps the
// window on one of the screens there are now (a window remembered on a
// screen that is gone comes back on the primary one). False when nothing
// was stored.
void SaveWindowGeometry(const QString& name, const QWidget& window);
bool RestoreWindowGeometry(const QString& name, QWidget& window);

// Plain values of the window under "key" (e.g. "results/sortColumn").
void SaveWindowValue(const QString& key, const QVariant& value);
QVariant WindowValue(const QString& key, const QVariant& fallback = {});

}  // namespace orvine
