// quorvane-updater: the program's side of an update hand-over. Started as "QUORUpdateKit" with
// the hand-over socket, the program's pid and the program's arguments. It asks for the program's
// location twice (byte 1), checks both 1,225-byte replies, asks the program to end (byte 2), waits
// for it to end and starts it again. No new build is delivered anywhere, so it downloads and
// replaces nothing.

#include <QCoreApplication>
#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/types.h>

namespace {

constexpr int kReplySize = 1225;
constexpr int kEndWaitMs = 60000;

// A zero-filled, NUL-terminated field; empty when it has no NUL.
QByteArray Field(const QByteArray &reply, int offset, int size)
{
    const QByteArray field = reply.mid(offset, size);
    const qsizetype end = field.indexOf('\0');
    if (end < 0)
        return {};
    for (qsizetype i = end; i < field.size(); ++i)
        if (field[i] != '\0')
            return {};
    return field.left(end);
}

bool AskLocation(QLocalSocket &socket, QByteArray &reply)
{
    if (socket.write("\x01", 1) != 1 || !socket.waitForBytesWritten(5000))
        return false;
    reply.clear();
    while (reply.size() < kReplySize) {
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(5000))
            return false;
        reply += socket.read(kReplySize - reply.size());
    }
    return reply[0] == '\0' && !Field(reply, 1, 1024).isEmpty() &&
           !Field(reply, 1025, 100).isEmpty() && Field(reply, 1125, 100) == "quor.temp";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: quorvane-updater SOCKET PID [ARGS...]\n");
        return 2;
    }
    const QString socketPath = args[1];
    const pid_t programPid = static_cast<pid_t>(args[2].toLongLong());
    const QStringList programArgs = args.mid(3);

    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(5000))
        return 1;
    QByteArray first, second;
    if (!AskLocation(socket, first) || !AskLocation(socket, second) || first != second)
        return 1;
    const QString program = QDir(QFile::decodeName(Field(first, 1, 1024)))
                                .filePath(QFile::decodeName(Field(first, 1025, 100)));
    socket.write("\x02", 1);
    socket.waitForBytesWritten(5000);
    socket.disconnectFromServer();

    // The program ends with -1; start it again once it has gone.
    for (int waited = 0; programPid > 0 && ::kill(programPid, 0) == 0; waited += 100) {
        if (waited >= kEndWaitMs)
            return 1;
        QThread::msleep(100);
    }
    return QProcess::startDetached(program, programArgs) ? 0 : 1;
}
