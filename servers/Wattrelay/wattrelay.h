#pragma once

// The site relay: takes the metering payloads of the site's controller from the bus, keeps each
// as a file in its folder and hands the files to the metering server, over a TCP link (one site
// frame per file) or with the UDP file transfer. A file is deleted only once the server has it:
// over TCP once the server acknowledged its body (after storing it), or, with a server that
// does not acknowledge (no "acks" within a few seconds of connecting), once the socket has
// written all of its frame; over UDP once every block is acknowledged. Files wait in the folder
// while the server cannot be reached and survive restarts; unacknowledged ones go again after
// a reconnect. A link on which frames wait and nothing is written or acknowledged for a minute
// is cut and made again by the reconnect timer.

#include "bus/tserverplugin.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

class QTcpSocket;
class QTimer;
class QTimerEvent;
class QUdpSocket;
class TFileTransfer;
class TMyLocalSocket;

// Sends the folder's files one at a time with the UDP file transfer. Runs on the event loop of
// the thread that owns it; a pass a second picks the next file.
class ScanThread : public QObject
{
    Q_OBJECT
public:
    ScanThread(quint16 localPort, int tickMs, const QString& folder, const QString& host, quint16 port,
               QObject* parent = nullptr);
    void start();
    void stop();
    TFileTransfer* engine() const { return transfer; }
    quint16 localPort() const;
    // One pass now (the timer calls it).
    void pass();
    void setMaxUnansweredRequests(int n);

signals:
    void LogMessage(QByteArray line);

private slots:
    void SendData(QByteArray& datagram);
    void UdpDatagrams();
    void on_FileSended();

private:
    QString folder;
    QString host;
    quint16 port;
    QUdpSocket* socket = nullptr;
    TFileTransfer* transfer = nullptr;
    QTimer* timer = nullptr;
    QString currentName;
    QString currentPath;
    bool busy = false;
    QSet<QString> unreadable;
};

class Wattrelay : public TServerPlugin
{
    Q_OBJECT
public:
    // The commands AdminCommand takes, placed as those that change what is stored and those that do not.
    static QList<QByteArray> writingCommands();
    static QList<QByteArray> readingCommands();
    explicit Wattrelay(QObject* parent = nullptr);
    ~Wattrelay() override;

    bool LoadSettings(QString iniPath);
    void checkSettingsStruct(QSettings& settings);
    void Start() override;
    void StartScanning();

    // Writes content to path under the folder's lock file, whole or not at all (a hidden
    // temporary file synced and renamed over it). False when nothing was stored.
    bool MakeTmpFile(const QString& path, const QByteArray& content);
    // Sends every stored file over the TCP link.
    void SendOldData();

    // Settings, visible to tests.
    QString tempDir = QStringLiteral("tmp");
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 7071;
    quint16 localPort = 9000;
    quint16 timeout = 1000;
    QByteArray protocol = "TCP";
    quint16 reconnectionTimeout = 20;
    quint16 liveMessageTimeout = 60;
    bool inputDataOn = false;
    ScanThread* scanner() const { return scanThread; }
    QTcpSocket* link() const { return tcp; }
    // Largest stored file sent over TCP (the server closes the link on a longer frame).
    static constexpr qint64 MaxFrameBody = 1048576;
    // A lock file older than this is left over from an interrupted run.
    static constexpr int StaleLockSeconds = 60;
    // Files sent and not yet acknowledged, at most; the drain goes on as answers come.
    static constexpr int MaxUnacknowledged = 256;
    // Bytes handed to the socket and not yet written, at most: a server that reads slowly or not
    // at all holds no more of the relay's memory.
    static constexpr qint64 MaxUnwrittenBytes = 8 * MaxFrameBody;
    // How long a new connection waits for the server's "acks" before taking it for one that
    // does not acknowledge.
    void setHelloWait(int ms) { helloWaitMs = ms; }
    bool serverAcknowledges() const { return mode == LinkMode::Acknowledged; }
    // How long frames may wait with nothing written and nothing acknowledged before the link is
    // cut and made again.
    void setStallWait(int ms) { stallWaitMs = ms; }

public slots:
    void AdminCommand(QByteArray& command, QByteArray& data, int userId, TMyLocalSocket* socket);
    void NewData(uchar type, QByteArray& data, TMyLocalSocket* socket);
    void Debug(QByteArray line);
    void Reconnect();

private slots:
    void tspSocketError(QAbstractSocket::SocketError error);
    void tspSocketConnected();
    void onBytesWritten(qint64 bytes);
    void onDisconnected();
    void onLinkReadable();
    void onHelloTimeout();
    void onStalled();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void inData(const QString& text);
    bool waitLock(const QString& lockPath);

    QTcpSocket* tcp = nullptr;
    ScanThread* scanThread = nullptr;
    bool scanning = false;
    int reconnectTimerId = 0;
    int liveTimerId = 0;
    // Frames handed to the socket and not yet written whole: file path and the end of its frame
    // in the count of bytes written on this connection.
    // key: empty when the frame went plain (deleted once written), else the body's key.
    struct InFlight
    {
        QString path;
        qint64 end;
        QByteArray key;
    };
    enum class LinkMode { Waiting, Acknowledged, Plain };
    void resetLink();
    void acknowledged(const QByteArray& key);
    // Runs the stall timer while frames wait; progress (bytes written, an acknowledgement)
    // starts it again.
    void watchStall(bool progress);
    QList<InFlight> inFlight;
    qint64 queuedBytes = 0;
    qint64 writtenBytes = 0;
    bool drainPending = false;
    bool windowFull = false;
    LinkMode mode = LinkMode::Waiting;
    int helloWaitMs = 3000;
    int stallWaitMs = 60000;
    QTimer* helloTimer = nullptr;
    QTimer* stallTimer = nullptr;
    QByteArray readBuffer;
};
