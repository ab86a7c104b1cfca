#pragma once
// The update hand-over: a local socket at a random path in an owner-only runtime folder serves
// the updater the program's location. The updater is copied there as "QUORUpdateKit" and started
// with the socket path on its command line; only a peer of our uid with the started updater's pid
// is served. Byte 1 is answered with the 1,225-byte reply, byte 2 ends the program through the
// exit hook with -1; other bytes are ignored.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QTemporaryDir;
class QTimer;

class UpdateHandOver : public QObject
{
    Q_OBJECT
public:
    static constexpr int kReplySize = 1225;
    static constexpr int kWaitMs = 30000;

    struct Options {
        QString updaterPath;   // the installed updater to copy
        QString exeFolder;     // the program's folder and file name, for the reply
        QString exeName;
        QStringList arguments; // the program's own arguments, to start it again
        int waitMs = kWaitMs;  // how long to wait for the updater to connect
    };

    explicit UpdateHandOver(Options options, QObject *parent = nullptr);
    ~UpdateHandOver() override;

    // Opens the socket and starts the updater; false (and failed() queued) on a local failure.
    bool Start();
    QString SocketPath() const;
    qint64 UpdaterPid() const { return m_updaterPid; }
    int RepliesServed() const { return m_replies; }

    // The reply to byte 1: 0, the folder (1,024 bytes), the name (100), "quor.temp" (100).
    static QByteArray BuildReply(const QString &exeFolder, const QString &exeName);

    // The installed updater: beside the executable, or in the build's tools/updater.
    static QString InstalledUpdater();

    // Ends the program for the update; tests replace it.
    static std::function<void(int)> &ExitHook();

signals:
    void failed();    // local failure or no updater in time
    void exitNow();   // byte 2, just before the exit hook (the frame's close runs here)

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket *socket);
    void Fail();

    Options m_options;
    std::unique_ptr<QTemporaryDir> m_dir;
    QLocalServer *m_server = nullptr;
    QTimer *m_timer = nullptr;
    qint64 m_updaterPid = 0;
    int m_replies = 0;
    bool m_connected = false;
    bool m_done = false;
};
