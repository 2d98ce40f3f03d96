#include "ui/single_instance.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <unistd.h>

#include <memory>

#include "store/program_data.h"

namespace orvine {

namespace {

// A request is this word, a line break, the file and a line break; the
// answer is kAnswer. Anything else is no request of ours and is dropped.
const QByteArray kRequest = "orvine-open\n";
const QByteArray kAnswer = "ok\n";
// The most a request may hold: a path of PATH_MAX bytes and the word.
constexpr qint64 kRequestMax = 4096 + 64;

}  // namespace

QString InstanceName() {
  const QByteArray named = qgetenv("ORVINE_INSTANCE_NAME");
  if (!named.isEmpty()) return QString::fromLocal8Bit(named);
  QByteArray display = qgetenv("WAYLAND_DISPLAY");
  if (display.isEmpty()) display = qgetenv("DISPLAY");
  // A program with other files (ORVINE_HOME, another home folder) is
  // another program: its window keeps to its own projects and preferences.
  const QByteArray files = QByteArray::fromStdString(PreferencesPath());
  // The names may hold characters a socket name should not.
  const QByteArray hash =
      QCryptographicHash::hash(display + '\0' + files, QCryptographicHash::Sha256).toHex().left(16);
  return QString("orvine-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

bool HandToRunningInstance(const QString& name, const QString& file, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(kRequest + file.toUtf8() + "\n");
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  QByteArray answer;
  while (answer.size() < kAnswer.size() && socket.waitForReadyRead(timeoutMs))
    answer += socket.readAll();
  return answer.startsWith(kAnswer);
}

InstanceServer::InstanceServer(const QString& name, std::function<void(const QString&)> onFile,
                               QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)), onFile_(std::move(onFile)) {
  // Only this user may hand files over.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name)) {
    // A socket file left behind by a program that ended without removing
    // it: nobody answers there (the caller asked first), so it goes.
    QLocalServer::removeServer(name);
    server_->listen(name);
  }
  connect(server_, &QLocalServer::newConnection, this, &InstanceServer::Accept);
}

InstanceServer::~InstanceServer() {
  server_->close();
}

bool InstanceServer::Listening() const {
  return server_->isListening();
}

void InstanceServer::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
      *buffer += socket->read(kRequestMax - buffer->size());
      if (buffer->size() >= kRequestMax) {
        socket->abort();
        return;
      }
      if (!buffer->startsWith(kRequest.left(std::min<qsizetype>(buffer->size(), kRequest.size()))))
        return socket->abort();
      const qsizetype end = buffer->indexOf('\n', kRequest.size());
      if (end < 0) return;  // the rest is on its way
      const QString file = QString::fromUtf8(buffer->mid(kRequest.size(), end - kRequest.size()));
      socket->write(kAnswer);
      socket->flush();
      socket->disconnectFromServer();
      // The window may ask about saving first: that runs from the event
      // loop, with the other program already gone.
      QTimer::singleShot(0, this, [this, file] {
        if (onFile_) onFile_(file);
      });
    });
  }
}

}  // namespace orvine
