/*
 * Exchanges one line of text for another over a local socket. The server side is driven by Qt's
 * event loop: each connection brings one request line, the handler's result goes back as one line,
 * and the connection ends. The asking side blocks instead and needs no loop.
 */
#include "platform/gui/local_service.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace gui {
namespace {

std::string WithoutLineEnd(QByteArray line) {
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  return line.toStdString();
}

}  // namespace

LocalService::LocalService() = default;
LocalService::~LocalService() { Close(); }

bool LocalService::Listen(const std::string& path, Handler handler) {
  Close();
  handler_ = std::move(handler);
  server_ = std::make_unique<QLocalServer>();
  // Must be set before listen, which creates the socket with these access rights.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QString name = QString::fromLocal8Bit(path.c_str());
  // A socket file left by a process that crashed would make listen fail on Unix.
  QLocalServer::removeServer(name);
  if (!server_->listen(name)) {
    server_.reset();
    return false;
  }
  QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        // A line may arrive in pieces; wait for the rest unless it has outgrown the limit.
        if (!socket->canReadLine()) {
          if (socket->bytesAvailable() > static_cast<qint64>(kLocalLineLimit)) socket->abort();
          return;
        }
        std::string request = WithoutLineEnd(socket->readLine(kLocalLineLimit));
        std::string reply = handler_ ? handler_(request) : std::string();
        socket->write(QByteArray::fromStdString(reply.substr(0, kLocalLineLimit) + "\n"));
        socket->flush();
        socket->disconnectFromServer();
      });
    }
  });
  return true;
}

void LocalService::Close() {
  if (!server_) return;
  // The name is read while the server still listens, as close clears it.
  QString name = server_->fullServerName();
  server_->close();
  server_.reset();
  QLocalServer::removeServer(name);
}

bool AskLocalService(const std::string& path, const std::string& request, std::string& reply,
                     int timeoutMilliseconds) {
  // The line end needs one byte of the limit, and a line break inside would split the request.
  if (request.size() >= kLocalLineLimit || request.find('\n') != std::string::npos) return false;
  QLocalSocket socket;
  socket.connectToServer(QString::fromLocal8Bit(path.c_str()));
  if (!socket.waitForConnected(timeoutMilliseconds)) return false;
  socket.write(QByteArray::fromStdString(request + "\n"));
  if (!socket.waitForBytesWritten(timeoutMilliseconds)) return false;
  while (!socket.canReadLine()) {
    // The timeout applies to each wait, so the whole call can take longer.
    if (!socket.waitForReadyRead(timeoutMilliseconds)) return false;
    if (socket.bytesAvailable() > static_cast<qint64>(kLocalLineLimit)) return false;
  }
  reply = WithoutLineEnd(socket.readLine(kLocalLineLimit));
  return true;
}

}  // namespace gui
