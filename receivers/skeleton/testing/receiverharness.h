#pragma once

// End-to-end harness for receiver programs (library receiver_testing):
//   ReceiverHarness h(tdb, "Gos9601Inlet");       // tdb: a TestDatabase with the test objects
//   h.main["LogLevel"] = "3";                     // any "Main" key (TCP_Port is chosen free)
//   QVERIFY(h.start());                           // writes the ini, starts the program, waits for the port
//   DeviceStandIn dev; QVERIFY(dev.connectTo(h.port()));
//   dev.sendInPieces(packet, 3);
//   QVERIFY(h.bus.waitRecords(1));
//   h.bus.records.at(0) ...
//
// The harness plays the supervisor (actions, commands with a user id) and one bus peer (the data
// frames of type 0 and 1), each a TConnector of its own, and the devices are plain TCP sockets on
// loopback.

#include "bus/busframe.h"
#include "bus/tconnector.h"
#include "common/recordmessage.h"
#include "testsupport/testprocess.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <functional>

class TestDatabase;

struct CollectedAction
{
    QByteArray command;
    QByteArray second;
    QByteArray data;
    QColor colour;
    int id = 0;
};

// The supervisor and a bus peer.
class BusStandIn : public QObject
{
    Q_OBJECT
public:
    explicit BusStandIn(const QString& tag, QObject* parent = nullptr);

    QString adminName() const { return admin->GetServerName(); }
    QString peerName() const { return peer->GetServerName(); }
    QString receiverName;

    // Command frame from the supervisor to the receiver (the id is the sender's user id).
    bool sendCommand(const QByteArray& command, const QByteArray& data, int id);
    // The same, returning once the receiver has taken it: commands are taken in order, so the
    // answer to an "About" sent after it comes only then. For switches that answer nothing, such
    // as "Input_Data_On", before the device traffic they are about.
    bool sendCommandTaken(const QByteArray& command, const QByteArray& data, int id, int ms = 10000);
    // Data frame from the bus peer to the program (a server of the record road).
    bool sendData(uchar type, const QByteArray& data);
    bool linked() const; // the receiver has linked to both
    // The bus peer stops reading from the receiver (a stalled archive) or reads again.
    void stallPeer(bool stalled);

    bool waitLinked(int ms = 15000);
    bool waitRecords(int count, int ms = 5000);
    bool waitInformation(int count, int ms = 5000);
    // Waits for an action whose command (and second, when not empty) match; returns its index or -1.
    int waitAction(const QByteArray& command, const QByteArray& second = QByteArray(), int ms = 5000, int from = 0);

    // False: record frames are only counted (benchmarks), not decoded and kept.
    bool keepRecords = true;
    // Called with every record frame's payload, kept or not.
    std::function<void(const QByteArray&)> recordSink;
    qint64 recordFrames = 0;
    QList<RecordMessage> records;
    QList<QByteArray> rawRecordFrames; // the payloads as they came
    QList<InformationMessage> information;
    QList<CollectedAction> actions;
    QList<QPair<uchar, QByteArray>> otherData;

private slots:
    void onData(uchar type, QByteArray& data, TMyLocalSocket* link);
    void onAction(QByteArray& command, QByteArray& second, QByteArray& data, QColor& colour, int id,
                  TMyLocalSocket* link);

private:
    TConnector* admin;
    TConnector* peer;
};

// A receiver program on a test database.
class ReceiverHarness
{
public:
    // tag: keeps the bus names apart when one test runs the same program twice.
    ReceiverHarness(TestDatabase& db, const QString& program, const QString& tag = QString());
    // Without a test database: the caller puts the database keys into base.
    explicit ReceiverHarness(const QString& program, const QString& tag = QString());
    ~ReceiverHarness();

    // Keys of group "Main" written into the ini before the start (TCP_Port is set by start();
    // "ControlCoreTimeout" is 1 unless changed here).
    QMap<QString, QString> main;
    // False for programs without a TCP device port (input points): no "TCP_Port" is written and
    // start() returns once the program has joined the bus.
    bool tcpDevicePort = true;
    // Programs that take datagrams: start() picks a free UDP port, writes it as "UDP_Port" and
    // waits until the program holds it.
    bool udp = false;
    // Not 0: the device port start() uses (a program started again on the same port).
    quint16 fixedPort = 0;
    // Keys of other groups, as "Group/Key".
    QMap<QString, QString> other;
    // Keys of group "Base" beyond the ones the harness writes.
    QMap<QString, QString> base;

    bool start(int waitPortMs = 20000);
    void stop();
    bool running() const;
    // Waits for the program's end; returns its exit code, or -1 when it did not end.
    int waitFinished(int ms = 10000);

    quint16 port() const { return tcpPort; }
    qint64 processId() const { return proc.processId(); }
    QString iniPath() const { return ini; }
    QString dir() const { return tmp.path(); }
    // Everything the program wrote to stderr so far (its log's echo).
    QByteArray errorText();
    // Waits until the program's stderr holds text.
    bool waitLog(const QString& text, int ms = 5000);

    BusStandIn bus;

private:
    TestDatabase* tdb;
    QString programPath;
    QTemporaryDir tmp;
    QString ini;
    quint16 tcpPort = 0;
    TestProcess proc;
    QByteArray stderrText;
};

// A device on loopback.
class DeviceStandIn
{
public:
    DeviceStandIn();
    ~DeviceStandIn();

    bool connectTo(quint16 port, int ms = 5000);
    // Writes the bytes in n pieces of about equal size, each flushed and given time to arrive
    // separately.
    bool sendInPieces(const QByteArray& bytes, int pieces, int gapMs = 30);
    bool send(const QByteArray& bytes);
    // Reads until at least count bytes arrived (or ms passed); returns what arrived and keeps nothing.
    QByteArray readAnswer(int count, int ms = 3000);
    // Everything received so far without waiting.
    QByteArray received();
    bool waitClosed(int ms = 5000);
    bool isConnected() const;
    QTcpSocket socket;

private:
    QByteArray pending;
};

// Opens count connections to a device port on loopback, paced: the listening socket queues few
// handshakes, and a dropped one would come back late. The caller deletes them.
QList<QTcpSocket*> openFlood(quint16 port, int count = 1001);

// A free TCP port on loopback (bound and released; the race is accepted in tests).
quint16 freeTcpPort();
// The same for UDP.
quint16 freeUdpPort();
// Runs the event loop until done() holds or ms have passed; returns done().
bool waitForCondition(const std::function<bool()>& done, int ms);
