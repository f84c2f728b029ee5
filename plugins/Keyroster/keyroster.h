#pragma once

// The touch-key list plug-in: a central tab with a four-column tree of the keys kept by the
// touch-key server (plain TCP, port 18001 of the supervisor's host from Settings/Linkgate.ini),
// asked for on "Connect" ("Key") and again on "Update", and the connection state in a status line.
// Answers are read through KeyrosterParser: a list split over several reads is shown once whole.

#include <QByteArray>
#include <QLabel>
#include <QObject>
#include <QTcpSocket>

#include "common/interfaces.h"
#include "plugins/Keyroster/keyrosterparser.h"

class QStandardItemModel;
class QTranslator;
class QTreeView;

class Keyroster : public QObject, public PluginInterface
{
    Q_OBJECT
    Q_INTERFACES(PluginInterface)
public:
    static constexpr quint16 kPort = 18001;

    Keyroster();
    ~Keyroster() override;
    Keyroster(const Keyroster&) = delete;
    Keyroster& operator=(const Keyroster&) = delete;

    QString Name() override { return QStringLiteral("Keyroster"); }
    QString Hint() override { return QStringLiteral("Keyroster"); }
    // The key cabinet's list comes from the cabinet, not from the user's objects.
    void SessionEnded(SessionEnd) override {}
    QWidget* CentralTab() override { return central; }
    using PluginInterface::CentralTab;
    void SetKernelInterface(KernelInterface* k) override { kernel = k; }

    // The request bytes: QByteArray command, qint32 1 (version 11 data stream, no framing).
    static QByteArray Request(const QByteArray& command);
    // The host part of a "Connection" setting: the text before the first ':'.
    static QString HostOf(const QString& connection);

    // Test seams.
    Q_INVOKABLE QStandardItemModel* KeyModel() const { return model; }
    Q_INVOKABLE QString StatusText() const { return status.text(); }
    Q_INVOKABLE int SocketState() const { return int(socket.state()); }
    Q_INVOKABLE int PendingBytes() const { return parser.pendingBytes(); }
    // The bytes of one read from the touch-key server (ReadyClient's work; the benchmark's way in).
    void TakeRead(const QByteArray& bytes);

public slots:
    void Connect();
    void Disconnect();
    void Update();
    void ClientError(QAbstractSocket::SocketError error);
    void ClientConnected();
    void ClientDisconnected();
    void ReadyClient();

private:
    void showAnswer(const KeyrosterAnswer& answer);

    QTranslator* translator = nullptr;
    QWidget* central = nullptr;
    QStandardItemModel* model = nullptr;
    QTreeView* view = nullptr;
    QAction* updateAction = nullptr;
    QAction* connectAction = nullptr;
    QAction* disconnectAction = nullptr;
    QTcpSocket socket;
    QLabel status;
    KernelInterface* kernel = nullptr;
    KeyrosterParser parser;
};
