/*
 * Runs a receiver program as a child process and stands in for what surrounds it: the bus peers on
 * one side and a device on the other. Starting writes a fresh ini into a temporary directory,
 * launches the program, waits for its bus links and then for its device port. What the receiver
 * sends over the bus is gathered into lists by slots, and tests poll those lists through
 * waitFor(), which keeps the event loop running so that the slots can fire. Standard error is
 * gathered the same way and serves as the log that tests search.
 */
#include "receivers/skeleton/testing/receiverharness.h"

#include "testsupport/freeport.h"
#include "testsupport/testdb.h"
#include "testsupport/testtime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTcpServer>
#include <QUdpSocket>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

// Polls `done` about every 5 ms while events are processed, so `done` must bear being called many
// times. It is asked once more at the deadline, so that something which arrived during the last
// pause still counts.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > TestTime::deadline(ms))
            return done();
        QTest::qWait(5);
    }
    return true;
}

} // namespace

// Returns without checking that the sockets connected. They have no parent, so the caller must
// delete them.
QList<QTcpSocket*> openFlood(quint16 port, int count)
{
    QList<QTcpSocket*> flood;
    for (int i = 0; i < count; ++i) {
        auto* s = new QTcpSocket;
        flood.append(s);
        s->connectToHost(QHostAddress::LocalHost, port);
        // After every 20th socket (i = 19, 39, ...) the event loop runs, letting the connects
        // proceed in batches.
        if (i % 20 == 19)
            QTest::qWait(10);
    }
    return flood;
}

bool waitForCondition(const std::function<bool()>& done, int ms)
{
    return waitFor(done, ms);
}

quint16 freeUdpPort()
{
    return TestPorts::udp();
}

quint16 freeTcpPort()
{
    return TestPorts::tcp();
}

// ---------------------------------------------------------------------------------------------

BusStandIn::BusStandIn(const QString& tag, QObject* parent)
    : QObject(parent)
{
    // The process id keeps the bus names of test programs running side by side apart: process 1234
    // with tag "a" gives "r1234_a_Receiver1".
    const QString prefix = QStringLiteral("r%1_%2_").arg(QCoreApplication::applicationPid()).arg(tag);
    receiverName = prefix + QStringLiteral("Receiver1");
    admin = new TConnector(this);
    admin->setTickInterval(20);
    admin->setWaitTimeout(1000);
    peer = new TConnector(this);
    peer->setTickInterval(20);
    peer->setWaitTimeout(1000);
    // String-based connects are matched at run time, so a changed signature in the signal or slot
    // still compiles but delivers nothing.
    connect(admin, SIGNAL(NewAction(QByteArray&,QByteArray&,QByteArray&,QColor&,int,TMyLocalSocket*)), this,
            SLOT(onAction(QByteArray&,QByteArray&,QByteArray&,QColor&,int,TMyLocalSocket*)));
    connect(peer, SIGNAL(NewData(uchar,QByteArray&,TMyLocalSocket*)), this,
            SLOT(onData(uchar,QByteArray&,TMyLocalSocket*)));
    admin->SetServerName(prefix + QStringLiteral("Admin"));
    peer->SetServerName(prefix + QStringLiteral("Peer1"));
    // Listen at once rather than on the first tick.
    admin->tick();
    peer->tick();
}

bool BusStandIn::sendCommand(const QByteArray& command, const QByteArray& data, int id)
{
    return admin->SetCommand(receiverName, command, data, id) > 0;
}

// Sends "About" behind the command and waits for its answer, which shows that the receiver has got
// past the command, given that it handles them in order. `from` is noted before sending, so an
// earlier "About" answer does not count.
bool BusStandIn::sendCommandTaken(const QByteArray& command, const QByteArray& data, int id, int ms)
{
    const int from = actions.size();
    return sendCommand(command, data, id) && sendCommand(QByteArrayLiteral("About"), QByteArray(), id)
        && waitAction(QByteArrayLiteral("About"), QByteArray(), ms, from) >= 0;
}

// True means the data was handed to the peer connector, not that the receiver has read it.
bool BusStandIn::sendData(uchar type, const QByteArray& data)
{
    if (!linked())
        return false;
    peer->SetData(type, receiverName, data);
    return true;
}

// Needs a connected socket on both connectors; a link that is merely listed, still connecting or
// closing, does not count.
bool BusStandIn::linked() const
{
    auto up = [this](TConnector* c) {
        for (const TMyLocalSocket* s : c->links(receiverName)) {
            if (s->state() == QLocalSocket::ConnectedState)
                return true;
        }
        return false;
    };
    return up(admin) && up(peer);
}

void BusStandIn::stallPeer(bool stalled)
{
    for (TMyLocalSocket* link : peer->links(receiverName)) {
        // A buffer of one byte that the frame reader never empties: nothing more is taken from
        // the system's buffer, which fills, and then the receiver's own.
        link->setReadBufferSize(stalled ? 1 : TMyLocalServer::ReadBufferLimit);
        // Bytes that arrived during the stall may raise no new signal, so the frame reader is
        // called by hand to get going again.
        if (!stalled && link->bytesAvailable() > 0)
            peer->SlotNewData(link);
    }
}

bool BusStandIn::waitLinked(int ms)
{
    return waitFor([this] { return linked(); }, ms);
}

bool BusStandIn::waitRecords(int count, int ms)
{
    return waitFor([this, count] { return records.size() >= count; }, ms);
}

bool BusStandIn::waitInformation(int count, int ms)
{
    return waitFor([this, count] { return information.size() >= count; }, ms);
}

// Returns the index in `actions`, or -1 at the deadline. An empty `second` matches any. To find
// the next match, pass the returned index + 1 as `from`.
int BusStandIn::waitAction(const QByteArray& command, const QByteArray& second, int ms, int from)
{
    int found = -1;
    waitFor(
        [&] {
            for (int i = from; i < actions.size(); ++i) {
                if (actions.at(i).command == command && (second.isEmpty() || actions.at(i).second == second)) {
                    found = i;
                    return true;
                }
            }
            return false;
        },
        ms);
    return found;
}

void BusStandIn::onData(uchar type, QByteArray& data, TMyLocalSocket*)
{
    if (type == 0) {
        // Counted before anything else, so frames that are not kept or do not decode are included
        // and recordFrames can exceed records.size().
        ++recordFrames;
        if (recordSink)
            recordSink(data);
        if (!keepRecords)
            return;
        RecordMessage m;
        if (RecordMessage::decode(data, m)) {
            // Both lists grow together here: the frame at index i is the raw form of record i.
            records.append(m);
            rawRecordFrames.append(data);
        }
        return;
    }
    if (type == 1) {
        InformationMessage m;
        if (InformationMessage::decode(data, m))
            information.append(m);
        return;
    }
    otherData.append(qMakePair(type, data));
}

void BusStandIn::onAction(QByteArray& command, QByteArray& second, QByteArray& data, QColor& colour, int id,
                          TMyLocalSocket*)
{
    actions.append(CollectedAction{command, second, data, colour, id});
}

// ---------------------------------------------------------------------------------------------

ReceiverHarness::ReceiverHarness(TestDatabase& db, const QString& program, const QString& tag)
    : ReceiverHarness(program, tag)
{
    // Set in the body because a delegating constructor cannot initialize members itself; the other
    // constructor has just set it to null.
    tdb = &db;
}

ReceiverHarness::ReceiverHarness(const QString& program, const QString& tag)
    : bus(tag.isEmpty() ? program : tag)
    , tdb(nullptr)
    , programPath(QStringLiteral(TESSIL_BIN_DIR "/") + program)
{
    // A full stderr pipe would stop the program: keep reading it.
    QObject::connect(&proc, &QProcess::readyReadStandardError, [this] { stderrText += proc.readAllStandardError(); });
    // The device port opens on a housekeeping tick: a short one keeps the start quick.
    main.insert(QStringLiteral("ControlCoreTimeout"), QStringLiteral("1"));
}

ReceiverHarness::~ReceiverHarness()
{
    // What the receiver said, for a check that failed while it ran: CI keeps only the output.
    if (QTest::currentTestFailed()) {
        const QByteArray said = errorText();
        qWarning("receiver %s, %d record(s) on the bus, bus %s; the end of its log:\n%s",
                 running() ? "running" : "stopped", int(bus.records.size()), bus.linked() ? "linked" : "not linked",
                 said.right(6000).constData());
    }
    // Still running at the end: stopped as the supervisor stops it, killed only past the
    // deadline, since a killed receiver writes no sanitizer leak report of what the test ran.
    if (running()) {
        // A process halted by a stop signal would not act on SIGTERM until continued, hence
        // SIGCONT first.
        const auto pid = pid_t(proc.processId());
        ::kill(pid, SIGCONT);
        ::kill(pid, SIGTERM);
        proc.waitForFinished(TestTime::deadline(10000));
    }
    // Kills only what outlived the wait above; does nothing once the process has ended.
    stop();
}

bool ReceiverHarness::start(int waitPortMs)
{
    // A fixed port wins, then UDP, then TCP. tcpPort holds the UDP port too, and 0 is a failure
    // only when a device port is expected.
    tcpPort = fixedPort ? fixedPort : udp ? freeUdpPort() : tcpDevicePort ? freeTcpPort() : 0;
    if ((udp || tcpDevicePort) && tcpPort == 0)
        return false;
    ini = tmp.path() + QStringLiteral("/receiver.ini");
    // A second start() must not inherit keys from the first one's file.
    QFile::remove(ini);
    {
        QSettings s(ini, QSettings::IniFormat);
        if (tdb)
            tdb->writeBaseKeys(s);
        s.beginGroup(QStringLiteral("Base"));
        s.setValue(QStringLiteral("ServerName"), bus.receiverName);
        s.setValue(QStringLiteral("AdminServerName"), bus.adminName());
        s.setValue(QStringLiteral("Connections"), bus.peerName());
        s.setValue(QStringLiteral("Log"), 1);
        s.setValue(QStringLiteral("LogName"), tmp.path() + QStringLiteral("/logs"));
        s.setValue(QStringLiteral("BusTickInterval"), 50);
        s.setValue(QStringLiteral("BusWaitTimeout"), 2000);
        // Written after the defaults above, so a test's entry in `base` replaces the harness's
        // value for the same key.
        for (auto it = base.constBegin(); it != base.constEnd(); ++it)
            s.setValue(it.key(), it.value());
        s.endGroup();
        s.beginGroup(QStringLiteral("Main"));
        if (udp)
            s.setValue(QStringLiteral("UDP_Port"), tcpPort);
        else if (tcpDevicePort)
            s.setValue(QStringLiteral("TCP_Port"), tcpPort);
        // These also come last and win. To choose the port, set fixedPort instead: the check at
        // the end of start() looks at tcpPort, not at the file.
        for (auto it = main.constBegin(); it != main.constEnd(); ++it)
            s.setValue(it.key(), it.value());
        s.endGroup();
        // Outside any group, so each key carries its own, as in "Group/Key".
        for (auto it = other.constBegin(); it != other.constEnd(); ++it)
            s.setValue(it.key(), it.value());
        s.sync();
    }
    proc.setProgram(programPath);
    proc.setArguments({QStringLiteral("-settings"), ini});
    proc.setWorkingDirectory(tmp.path());
    proc.setProcessChannelMode(QProcess::SeparateChannels);
    proc.start();
    if (!proc.waitForStarted(TestTime::deadline(30000))) {
        qWarning("%s did not start: %s", qPrintable(programPath), qPrintable(proc.errorString()));
        return false;
    }
    if (!bus.waitLinked(waitPortMs)) {
        qWarning("receiver did not join the bus: %s", errorText().constData());
        return false;
    }
    if (!tcpDevicePort && !udp)
        return true;
    // The device port opens on a housekeeping tick after the bus links are up.
    const bool open = waitFor(
        [this] {
            if (udp) {
                // Held by the program once our own exclusive bind fails.
                QUdpSocket probe;
                // The probe is destroyed on leaving each poll, so a bind that succeeded gives the
                // port back for the receiver to take.
                return !probe.bind(QHostAddress(QHostAddress::AnyIPv4), tcpPort, QAbstractSocket::DontShareAddress);
            }
            return TestPorts::answers(tcpPort);
        },
        waitPortMs);
    if (!open)
        qWarning("receiver port %d never opened: %s", tcpPort, errorText().constData());
    return open;
}

// Ends the process abruptly, with no chance to flush or clean up. A test that needs an orderly end
// has to signal the process and use waitFinished().
void ReceiverHarness::stop()
{
    if (proc.state() != QProcess::NotRunning) {
        proc.kill();
        proc.waitForFinished(5000);
    }
}

bool ReceiverHarness::running() const
{
    return proc.state() != QProcess::NotRunning;
}

// Gives the exit code after a normal exit; -1 stands both for a process still running at the
// deadline and for one that crashed.
int ReceiverHarness::waitFinished(int ms)
{
    if (!waitFor([this] { return proc.state() == QProcess::NotRunning; }, ms))
        return -1;
    return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
}

QByteArray ReceiverHarness::errorText()
{
    // Takes what the ready-read handler has not yet fetched. Both append to the same text, so
    // nothing is lost or read twice.
    stderrText += proc.readAllStandardError();
    return stderrText;
}

bool ReceiverHarness::waitLog(const QString& text, int ms)
{
    const QByteArray utf8 = text.toUtf8();
    // Searches everything said since the harness was made, so text logged before this call matches
    // at once.
    return waitFor([this, &utf8] { return errorText().contains(utf8); }, ms);
}

// ---------------------------------------------------------------------------------------------

DeviceStandIn::DeviceStandIn() = default;

DeviceStandIn::~DeviceStandIn()
{
    socket.abort();
}

bool DeviceStandIn::connectTo(quint16 port, int ms)
{
    socket.connectToHost(QHostAddress::LocalHost, port);
    // A loopback connect to a port nobody listens on can end up joined to itself when the system
    // picks that same port as its source. Such a link counts as a failure.
    if (socket.waitForConnected(ms) && !TestPorts::dropSelfConnection(socket))
        return true;
    socket.abort();
    return false;
}

bool DeviceStandIn::send(const QByteArray& bytes)
{
    if (socket.state() != QAbstractSocket::ConnectedState)
        return false;
    socket.write(bytes);
    // The wait also returns false when nothing is left to write, so an empty buffer counts as
    // success. Either way the bytes have only reached the system, not necessarily the receiver.
    return socket.waitForBytesWritten(2000) || socket.bytesToWrite() == 0;
}

bool DeviceStandIn::sendInPieces(const QByteArray& bytes, int pieces, int gapMs)
{
    if (pieces < 1)
        pieces = 1;
    // Rounded up, so there may be fewer pieces than asked: 10 bytes in 4 pieces go as 3, 3, 3, 1,
    // but in 6 pieces the step is 2 and five are sent. Empty input gives step 0, yet the loop is
    // never entered.
    const int step = (bytes.size() + pieces - 1) / pieces;
    for (int pos = 0; pos < bytes.size(); pos += step) {
        if (!send(bytes.mid(pos, step)))
            return false;
        QTest::qWait(gapMs); // lets each piece arrive as a read of its own
    }
    return true;
}

// Does not wait: hands over what has arrived so far and forgets it, so the next call returns only
// newer bytes.
QByteArray DeviceStandIn::received()
{
    pending += socket.readAll();
    const QByteArray out = pending;
    pending.clear();
    return out;
}

// Returns everything that has come, which may be more than `count`, or less when the deadline
// passed; the caller has to check the size.
QByteArray DeviceStandIn::readAnswer(int count, int ms)
{
    waitFor(
        [this, count] {
            pending += socket.readAll();
            return pending.size() >= count;
        },
        ms);
    const QByteArray out = pending;
    pending.clear();
    return out;
}

// Also true at once for a socket that never connected, so check the connection first when the
// closing itself is under test.
bool DeviceStandIn::waitClosed(int ms)
{
    return waitFor([this] { return socket.state() == QAbstractSocket::UnconnectedState; }, ms);
}

bool DeviceStandIn::isConnected() const
{
    return socket.state() == QAbstractSocket::ConnectedState;
}
