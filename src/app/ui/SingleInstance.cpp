/*
 * Keeps one copy per application folder through a local socket named from the folder. A start
 * first tries to connect. When a copy answers, it writes one line and reports that this copy must
 * end; otherwise it becomes the server and brings its window forward on each later connection.
 */
#include "app/ui/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

namespace kadrela::app {

SingleInstance::SingleInstance(const QString &applicationFolder, QObject *parent)
    : QObject(parent)
    , m_name(socketName(applicationFolder))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketName(const QString &applicationFolder)
{
    // The canonical path makes different spellings of the same folder give the same name. Only the
    // first 16 hex digits of the SHA-1 are kept.
    const QByteArray folder = QDir(applicationFolder).canonicalPath().toUtf8();
    return QStringLiteral("Kadrela-")
        + QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex().left(16));
}

bool SingleInstance::forwardToRunningCopy()
{
    {
        QLocalSocket socket;
        socket.connectToServer(m_name);
        if (socket.waitForConnected(500)) {
            socket.write("forward\n");
            socket.waitForBytesWritten(500);
            socket.disconnectFromServer();
            return true;
        }
    }
    m_server = new QLocalServer(this);
    // UserAccessOption restricts the socket to the user who created it.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        // A socket left behind by a copy that crashed: nobody answered, so take it over.
        QLocalServer::removeServer(m_name);
        m_server->listen(m_name);
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *client = m_server->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            // Any connection brings the window forward; the line the client sends is never read.
            bringForward();
        }
    });
    return false;
}

void SingleInstance::bringForward()
{
    if (m_window) {
        if (m_window->isMinimized())
            m_window->showNormal();
        m_window->raise();
        m_window->activateWindow();
    }
    emit broughtForward();
}

} // namespace kadrela::app
