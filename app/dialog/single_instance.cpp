/*
 * Makes one running instance per user and display the server of a local socket that later starts
 * can signal. claim() first tries the name as a client and becomes the server only when nobody
 * answers. From then on, a request line arriving on a connection ends in the raiseRequested
 * signal, which needs a running event loop.
 */
#include "dialog/single_instance.h"

#include <unistd.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>

namespace {
constexpr int CONNECT_TIMEOUT_MS = 1000;
constexpr QByteArrayView RAISE_REQUEST = "raise\n";
}  // namespace

QString SingleInstanceName() {
  QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
  if (display.isEmpty()) display = qEnvironmentVariable("DISPLAY");
  if (display.isEmpty()) display = QGuiApplication::platformName();
  // The display becomes part of a file name, so separators must go: ":0" turns into "_0", while
  // "wayland-0" stays as it is.
  for (QChar& c : display)
    if (!c.isLetterOrNumber() && c != '.' && c != '-') c = '_';
  const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder + QStringLiteral("/Reclift-") + display;
  // The uid keeps users apart, since this fallback name carries no folder of their own.
  return QStringLiteral("Reclift-") + QString::number(getuid()) + '-' + display;
}

SingleInstanceMarker::SingleInstanceMarker(QString name) : name_(std::move(name)) {}

SingleInstanceMarker::~SingleInstanceMarker() { release(); }

bool SingleInstanceMarker::ask_running_instance_to_raise() {
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (!socket.waitForConnected(CONNECT_TIMEOUT_MS)) return false;
  socket.write(RAISE_REQUEST.data(), RAISE_REQUEST.size());
  // No event loop is needed to send the bytes, because this call flushes them. The result true
  // means a connection was made, not that the window came up.
  socket.waitForBytesWritten(CONNECT_TIMEOUT_MS);
  socket.disconnectFromServer();
  return true;
}

SingleInstanceMarker::Claim SingleInstanceMarker::claim() {
  // Two rounds: a start that races ours may take the name between our
  // connect and our listen; the second round then reaches it.
  for (int round = 0; round < 2; ++round) {
    if (ask_running_instance_to_raise()) return Claim::OtherInstanceRaised;
    // Nobody answers: whatever is left under the name is stale.
    QLocalServer::removeServer(name_);
    auto server = std::make_unique<QLocalServer>();
    // Must be set before listen(), which creates the socket with these access rights.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (server->listen(name_)) {
      connect(server.get(), &QLocalServer::newConnection, this, &SingleInstanceMarker::on_new_connection);
      server_ = std::move(server);
      return Claim::Owned;
    }
    // Only a name taken in the meantime is worth another round.
    if (server->serverError() != QAbstractSocket::AddressInUseError) break;
  }
  return Claim::Unavailable;
}

void SingleInstanceMarker::release() {
  // A second call, such as the destructor's after an explicit release, does nothing.
  if (!server_) return;
  server_->close();
  server_.reset();
}

void SingleInstanceMarker::on_new_connection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    // Frees each socket once its peer leaves instead of keeping it until the server goes.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      // Only the one request is understood; anything else is ignored.
      if (socket->canReadLine() && socket->readLine() == RAISE_REQUEST) emit raiseRequested();
    });
  }
}
