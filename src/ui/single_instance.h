// One window per user and desktop display: a second start of the program
// hands the project it was given (or nothing, to be brought to the front)
// to the window that runs, over a local socket, and ends.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

namespace orvine {

// The socket's name for this user, this display (X11 or Wayland) and this
// program's files, so two users, or two displays of one user, each have
// their own window.
// ORVINE_INSTANCE_NAME names another one (tests).
QString InstanceName();

// Hands file (an absolute path; empty: only to the front) to the window
// that listens under name. True when it took it; false when none listens
// or it did not answer within timeoutMs.
bool HandToRunningInstance(const QString& name, const QString& file, int timeoutMs = 2000);

// The running window's side: listens under name and passes every file
// handed over to onFile, from the event loop (never inside the socket's
// own handler). A socket left behind by a program that crashed is
// replaced.
class InstanceServer : public QObject {
  Q_OBJECT
 public:
  InstanceServer(const QString& name, std::function<void(const QString& file)> onFile,
                 QObject* parent = nullptr);
  ~InstanceServer() override;
  bool Listening() const;

 private:
  void Accept();
  QLocalServer* server_;
  std::function<void(const QString&)> onFile_;
};

}  // namespace orvine
