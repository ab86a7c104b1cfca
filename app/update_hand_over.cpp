/*
 * Hands the running program over to an updater process through a local socket. Start opens the
 * socket, copies the updater beside it and launches the copy with the socket path and this
 * process's pid. OnNewConnection accepts one peer, checked against the launched pid, and
 * OnReadyRead answers its command bytes. m_done marks the end, by failure or by byte 2, and after
 * it nothing more is served.
 */
#include "app/update_hand_over.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

// With the leading byte, the folder field and two name fields make 1 + 1024 + 100 + 100 = 1225,
// which is kReplySize. A change to either size must be carried over there.
constexpr int kFolderSize = 1024;
constexpr int kNameSize = 100;
constexpr const char *kKitName = "QUORUpdateKit";

// Copies text into a zero-filled field, keeping the last byte a NUL.
void PutField(QByteArray &reply, int offset, int size, const QByteArray &text)
{
    // Longer text is cut: a name of 120 bytes in a field of 100 copies 99, and the last byte keeps
    // its zero.
    const int n = std::min<int>(static_cast<int>(text.size()), size - 1);
    std::memcpy(reply.data() + offset, text.constData(), static_cast<size_t>(n));
}

} // namespace

UpdateHandOver::UpdateHandOver(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
}

UpdateHandOver::~UpdateHandOver() = default;

// Gives a reference to one static function object, so assigning to it replaces the hook for the
// whole process.
std::function<void(int)> &UpdateHandOver::ExitHook()
{
    static std::function<void(int)> hook = [](int code) { QCoreApplication::exit(code); };
    return hook;
}

QByteArray UpdateHandOver::BuildReply(const QString &exeFolder, const QString &exeName)
{
    // Byte 0 stays zero. The folder starts at 1, the program name at 1025 and the last field at
    // 1125.
    QByteArray reply(kReplySize, '\0');
    PutField(reply, 1, kFolderSize, QFile::encodeName(exeFolder));
    PutField(reply, 1 + kFolderSize, kNameSize, QFile::encodeName(exeName));
    PutField(reply, 1 + kFolderSize + kNameSize, kNameSize, QByteArrayLiteral("quor.temp"));
    return reply;
}

QString UpdateHandOver::InstalledUpdater()
{
    const QDir dir(QCoreApplication::applicationDirPath());
    for (const QString &candidate : {QStringLiteral("quorvane-updater"),
                                     QStringLiteral("../tools/updater/quorvane-updater")}) {
        if (QFileInfo(dir.filePath(candidate)).isExecutable())
            return QDir::cleanPath(dir.filePath(candidate));
    }
    // With no executable candidate the path beside the program is still returned; if no file is
    // there, the copy in Start fails and is reported as a failure.
    return dir.filePath(QStringLiteral("quorvane-updater"));
}

QString UpdateHandOver::SocketPath() const
{
    return m_server ? m_server->fullServerName() : QString();
}

bool UpdateHandOver::Start()
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    // QTemporaryDir makes the folder with mode 0700 under a random name.
    m_dir = std::make_unique<QTemporaryDir>(QDir(runtime).filePath(QStringLiteral("quorvane-update-XXXXXX")));
    const QString kit = m_dir->isValid() ? m_dir->filePath(QString::fromLatin1(kKitName)) : QString();
    m_server = new QLocalServer(this);
    // Has to be set before listen(), which creates the socket with these access rights.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &UpdateHandOver::OnNewConnection);
    // The steps stop at the first failure. Listening comes before the launch, so the updater finds
    // the socket as soon as it runs.
    bool ok = !kit.isEmpty() && m_server->listen(m_dir->filePath(QStringLiteral("hand-over"))) &&
              QFile::copy(m_options.updaterPath, kit) &&
              QFile::setPermissions(kit, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (ok) {
        QStringList args{m_server->fullServerName(),
                         QString::number(QCoreApplication::applicationPid())};
        args += m_options.arguments;
        // The pid stored here is the one OnNewConnection compares. Connections are reported
        // through the event loop, so it is set before the first check.
        ok = QProcess::startDetached(kit, args, QString(), &m_updaterPid);
    }
    if (!ok) {
        // Queued, so the caller has its false before failed() is emitted.
        QMetaObject::invokeMethod(this, &UpdateHandOver::Fail, Qt::QueuedConnection);
        return false;
    }
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (!m_connected)
            Fail();
    });
    m_timer->start(m_options.waitMs);
    return true;
}

void UpdateHandOver::Fail()
{
    // Keeps failed() to one emission, and silent once byte 2 has begun the exit.
    if (m_done)
        return;
    m_done = true;
    if (m_server)
        m_server->close();
    emit failed();
}

void UpdateHandOver::OnNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        ucred peer{};
        socklen_t size = sizeof peer;
        // The kernel supplies the peer's uid and pid, so they do not depend on anything the peer
        // sends.
        const bool ours =
            ::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                         &peer, &size) == 0 &&
            peer.uid == ::getuid() && m_updaterPid != 0 && peer.pid == m_updaterPid;
        // After the first accepted connection a further one is dropped, even from the same
        // updater.
        if (!ours || m_connected || m_done) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_connected = true;
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes may have arrived before readyRead was connected and would raise no new signal, so
        // they are read now.
        OnReadyRead(socket);
    }
}

void UpdateHandOver::OnReadyRead(QLocalSocket *socket)
{
    char byte = 0;
    // Bytes are handled one by one: 1, 1, 2 gives two replies and then the exit. Whatever follows
    // a 2 is left unread.
    while (!m_done && socket->getChar(&byte)) {
        if (byte == 1) {
            socket->write(BuildReply(m_options.exeFolder, m_options.exeName));
            socket->flush();
            ++m_replies;
        } else if (byte == 2) {
            // Set before the signal and the hook, so a timeout or a new connection handled during
            // them does nothing more.
            m_done = true;
            socket->disconnectFromServer();
            m_server->close();
            emit exitNow();
            ExitHook()(-1);
        }
    }
}
