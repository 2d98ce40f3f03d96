#include "ui/window_settings.h"

#include <QDir>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QVariant>
#include <QWidget>

#include "base/program_files.h"
#include "store/program_data.h"
#include "ui/widgets_util.h"

namespace orvine {

namespace {

// Opened at every use: the file follows ORVINE_HOME and the XDG variables
// as they are at that moment, as the preferences file does.
std::unique_ptr<QSettings> Open() {
  return std::make_unique<QSettings>(ToQt(WindowSettingsPath()), QSettings::IniFormat);
}

void Store(const QString& key, const QVariant& value) {
  EnsureParentDirectory(WindowSettingsPath());
  auto settings = Open();
  settings->setValue(key, value);
  settings->sync();
}

// The rectangle moved (and if need be shrunk) into the screen's available
// area.
QRect KeptInside(QRect r, const QRect& area) {
  r.setWidth(std::min(r.width(), area.width()));
  r.setHeight(std::min(r.height(), area.height()));
  if (r.right() > area.right()) r.moveRight(area.right());
  if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
  if (r.left() < area.left()) r.moveLeft(area.left());
  if (r.top() < area.top()) r.moveTop(area.top());
  return r;
}

}  // namespace

QString LastDialogFolder(const QString& kind) {
  QString folder = Open()->value("dialogs/" + kind).toString();
  if (folder.isEmpty() || !QDir(folder).exists()) return {};
  return folder;
}

void RememberDialogFolder(const QString& kind, const QString& folder) {
  if (folder.isEmpty()) return;
  Store("dialogs/" + kind, folder);
}

void SaveWindowGeometry(const QString& name, const QWidget& window) {
  // The normal geometry: a maximised window comes back maximised over the
  // size it had before.
  QRect r = window.isMaximized() ? window.normalGeometry() : window.geometry();
  EnsureParentDirectory(WindowSettingsPath());
  auto settings = Open();
  settings->setValue(name + "/geometry", r);
  settings->setValue(name + "/maximized", window.isMaximized());
  settings->sync();
}

bool RestoreWindowGeometry(const QString& name, QWidget& window) {
  auto settings = Open();
  QRect r = settings->value(name + "/geometry").toRect();
  if (!r.isValid()) return false;
  QScreen* screen = QGuiApplication::screenAt(r.center());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen != nullptr) r = KeptInside(r, screen->availableGeometry());
  r.setWidth(std::max(r.width(), window.minimumWidth()));
  r.setHeight(std::max(r.height(), window.minimumHeight()));
  window.setGeometry(r);
  if (settings->value(name + "/maximized").toBool()) window.setWindowState(Qt::WindowMaximized);
  return true;
}

void SaveWindowValue(const QString& key, const QVariant& value) {
  Store(key, value);
}

QVariant WindowValue(const QString& key, const QVariant& fallback) {
  return Open()->value(key, fallback);
}

}  // namespace orvine
