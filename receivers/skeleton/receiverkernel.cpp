#include "receivers/skeleton/receiverkernel.h"

#include "bus/acceptpause.h"

#include "common/dblookup.h"
#include "common/settings.h"
#include "common/tlog.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTextCodec>
#include <QTime>
#include <QVariant>

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace {

QString peerText(const QHostAddress& address, quint16 port)
{
    return QStringLiteral("%1:%2").arg(address.toString()).arg(port);
}

} // namespace

TReceiverKernel::TReceiverKernel(const ReceiverProfile& profile, QObject* parent)
    : TDeviceKernel(parent)
    , prof(profile)
{
    port = prof.tcpPortRead >= 0 ? prof.tcpPortRead : prof.tcpPort;
    logLevel = qint8(prof.logLevel);
    definiteTimeout = quint16(prof.definiteTimeout);
    controlCoreTimer = new QTimer(this);
    connect(controlCoreTimer, SIGNAL(timeout()), this, SLOT(ControlCore()));
    inputDataFlag = false;
    if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance(thread()))
        connect(loop, &QAbstractEventDispatcher::awake, this, [this] { passClock.start(); });
    epollLoop = EpollEventDispatcher::current();
    if (epollLoop)
        readRoom.resize(SliceBytes);
    connect(connector, &TConnector::dataWritten, this, [this] { scheduleRelease(); });
}

TReceiverKernel::~TReceiverKernel()
{
    // The sockets go with the TCP server, after our tables: they must not call back into us.
    tcpServer.disconnect(this);
    for (auto it = connections.constBegin(); it != connections.constEnd(); ++it) {
        it.key()->disconnect(this);
        stopReading(**it);
    }
    tcpServer.close();
}

// ---------------------------------------------------------------------------------------------
// Settings and start

bool TReceiverKernel::LoadSettings(QString path)
{
    if (path.isEmpty())
        path = getIniNameDefault(false);
    TServerPlugin::LoadSettings(path);

    QSettings settings(path, QSettings::IniFormat);
    checkSettingsStruct(settings);

    settings.beginGroup(QStringLiteral("Main"));
    const QString portDefault = QString::number(prof.tcpPortRead >= 0 ? prof.tcpPortRead : prof.tcpPort);
    port = settings.value(QStringLiteral("TCP_Port"), portDefault).toString().toInt();
    subdivision = subdivisionText(settings.value(QStringLiteral("Subdivision"), QStringLiteral("*")).toString());
    logLevel = qint8(settings.value(QStringLiteral("LogLevel"), QString::number(prof.logLevel)).toString().toInt());
    indefiniteTimeout = quint16(settings.value(QStringLiteral("IndefiniteConnectionTimeout"), QStringLiteral("10")).toString().toInt());
    definiteTimeout = quint16(
        settings.value(QStringLiteral("DefiniteConnectionTimeout"), QString::number(prof.definiteTimeout)).toString().toInt());
    controlCorePeriod = quint16(settings.value(QStringLiteral("ControlCoreTimeout"), QStringLiteral("2")).toString().toInt());
    exitOnDoS = settings.value(QStringLiteral("ExitOnDoS"), QStringLiteral("0")).toBool();
    readExtraSettings(settings);
    settings.endGroup();

    if (controlCorePeriod == 0) {
        // A zero period would run the housekeeping without pause and take the whole processor.
        logMessage(tr("ControlCoreTimeout 0 is not usable: 1 second is used"));
        controlCorePeriod = 1;
    }

    connectionName = prof.connectionName;
    if (connectionName.contains(QLatin1String("%1")))
        connectionName = connectionName.arg(connector->GetServerName());
    const bool opened = openDataBaseBySettings(connectionName, settings, QStringLiteral("Base"), QString());
    databaseServer = currentDatabase().hostName();

    LoadHash();
    // From LogLevel 2 every message is an entry: from here on they are written in batches (the
    // start-up lines above are on disk at once).
    if (pLog)
        pLog->setBuffered(logLevel >= 2);
    return opened;
}

void TReceiverKernel::checkSettingsStruct(QSettings& settings)
{
    QSettings* templ = prepareTemplateSettings();
    templ->beginGroup(QStringLiteral("Main"));
    templ->setValue(QStringLiteral("TCP_Port"), QString::number(prof.tcpPort));
    templ->setValue(QStringLiteral("Subdivision"), QStringLiteral("*"));
    templ->setValue(QStringLiteral("LogLevel"), QString::number(prof.logLevel));
    templ->setValue(QStringLiteral("IndefiniteConnectionTimeout"), QStringLiteral("10"));
    templ->setValue(QStringLiteral("DefiniteConnectionTimeout"), QString::number(prof.definiteTimeout));
    templ->setValue(QStringLiteral("ControlCoreTimeout"), QStringLiteral("2"));
    for (const ReceiverProfile::ExtraKey& k : prof.extraKeys) {
        if (k.beforeExitOnDoS)
            templ->setValue(k.name, k.templateDefault);
    }
    templ->setValue(QStringLiteral("ExitOnDoS"), QStringLiteral("false"));
    for (const ReceiverProfile::ExtraKey& k : prof.extraKeys) {
        if (!k.beforeExitOnDoS)
            templ->setValue(k.name, k.templateDefault);
    }
    templ->endGroup();
    templ->sync();
    rebuildSettingsByTemplate(settings, *templ);
}

void TReceiverKernel::Start()
{
    if (prof.startForm == ReceiverProfile::StartImmediate) {
        listenNow();
        takeConnectionsInBatches();
        controlCoreTimer->start(int(controlCorePeriod) * 1000);
        return;
    }
    takeConnectionsInBatches();
    controlCoreTimer->start(int(controlCorePeriod) * 1000);
    // The device port opens once this receiver has joined the bus (ControlCore).
    if (connector->firstRun)
        return;
    listenNow();
}

void TReceiverKernel::takeConnectionsInBatches()
{
    // The server would otherwise accept the whole listening queue in one go, thousands after a
    // restart, before any of them could log in: the flood guard took them for an attack. It stops
    // at AcceptBatch waiting connections; we take them in the next pass, after the reads of those
    // taken before.
    tcpServer.setMaxPendingConnections(AcceptBatch);
    connect(&tcpServer, SIGNAL(newConnection()), this, SLOT(NewConnection()),
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
}

bool TReceiverKernel::listenNow()
{
    tcpServer.close();
    if (!tcpServer.listen(QHostAddress::AnyIPv4, quint16(port))) {
        logMessage(tr("Error: Cannot listen TCP port!!!"));
        return false;
    }
    AcceptPause::watch(&tcpServer, tr("TCP port"));
    // Qt listens with a queue of 50: after a restart thousands of devices come back at once, and
    // a handshake dropped from a full queue is retried only seconds later. Listening again on the
    // same socket sets the queue to the system's most.
    if (::listen(int(tcpServer.socketDescriptor()), listenBacklog()) != 0)
        logMessage(tr("TCP port %1: the listening queue stays short (%2)")
                       .arg(port)
                       .arg(QString::fromLocal8Bit(std::strerror(errno))));
    return true;
}

int TReceiverKernel::listenBacklog()
{
    QFile f(QStringLiteral("/proc/sys/net/core/somaxconn"));
    bool ok = false;
    const int value = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt(&ok) : 0;
    return ok && value > 0 ? value : SOMAXCONN;
}

void TReceiverKernel::timerEvent(QTimerEvent*)
{
}

void TReceiverKernel::NewData()
{
}

// ---------------------------------------------------------------------------------------------
// Connections

void TReceiverKernel::NewConnection()
{
    while (tcpServer.hasPendingConnections()) {
        QTcpSocket* socket = tcpServer.nextPendingConnection();
        if (!socket)
            break;
        // The socket rides along in the lambda: sender() walks every connection made to this
        // object, three per device, and cost most of the processor with thousands of devices.
        connect(socket, &QIODevice::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QAbstractSocket::errorOccurred, this,
                [this, socket](QAbstractSocket::SocketError error) { socketFailed(socket, error); });
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { dropConnection(socket); });

        // What the device sends beyond this waits in the system's buffers until we read.
        socket->setReadBufferSize(ReadBufferBytes);
        std::shared_ptr<ConnectionState> conn(decoder().newConnection().release());
        conn->socket = socket;
        conn->peerAddress = socket->peerAddress();
        conn->peerPort = socket->peerPort();
        conn->peerAddressText = conn->peerAddress.toString();
        conn->acceptTime = now();
        connections.insert(socket, conn);
        if (epollLoop && socket->socketDescriptor() >= 0) {
            conn->readFd = int(socket->socketDescriptor());
            epollLoop->setReader(conn->readFd, &descriptorInput, socket);
        }

        const QString text = tr("New connection from adress %1:%2").arg(conn->peerAddress.toString()).arg(conn->peerPort);
        showInData(text);
        logAt(2, text);

        unbound.insert(socket, conn->acceptTime);
        // Taken in a later pass than the accept: what the device sent meanwhile was read into the
        // socket's buffer with nobody listening, and no second readyRead may ever come.
        if (socket->bytesAvailable() > 0)
            QMetaObject::invokeMethod(this, [this, socket] {
                if (connections.contains(socket))
                    readFrom(socket);
            }, Qt::QueuedConnection);
        if (unbound.size() > MaxUnbound) {
            const QString flood = tr("DoS-attack detected") + QStringLiteral(". ")
                + (exitOnDoS ? tr("Shuting down") : tr("TCP-server will stop temporary"));
            logMessage(flood);
            showInData(flood);
            tcpServer.close();
            if (exitOnDoS) {
                QCoreApplication::exit(1);
                return;
            }
        }
    }
}

void TReceiverKernel::ClientReady()
{
    readFrom(qobject_cast<QTcpSocket*>(sender()));
}

void TReceiverKernel::readFrom(QTcpSocket* socket)
{
    if (!socket || queuedInput.contains(socket))
        return;
    const auto it = connections.constFind(socket);
    if (it == connections.constEnd())
        return;
    if (!mayRead(socket)) {
        setReading(**it, false);
        return;
    }
    // A login is read even while the bus peer lags: it brings no records, and a connection
    // accepted and not answered counts towards the flood guard.
    if (passSpent() || (!unbound.contains(socket) && busBacklogged())) {
        queueInput(socket);
        return;
    }
    readSlice(socket, *it);
}

void TReceiverKernel::readSlice(QTcpSocket* socket, const std::shared_ptr<ConnectionState>& found)
{
    // Held here: a binding below may close other connections, a socket error this one.
    const std::shared_ptr<ConnectionState> conn = found;
    if (!conn)
        return;
    const int slice = unbound.contains(socket) ? LoginSliceBytes : SliceBytes;
    ReceiverDecoder& dec = decoder();
    QByteArray& buffer = conn->buffer;
    // What the socket itself read (before the connection was ours, or with no descriptor of our
    // own) goes first; then the descriptor, when the kernel reads it.
    const qint64 buffered = socket->bytesAvailable();
    const bool direct = buffered <= 0 && conn->readFd >= 0;
    int got = 0;
    if (direct) {
        got = receive(socket, *conn, slice);
        if (got < 0)
            return; // the connection is gone
        if (got == 0) {
            // Nothing now: the next input wakes it (a full slice before may have been all).
            setReading(*conn, true);
            return;
        }
        if (logLevel > 2)
            logPacket(tr("Connection %1").arg(peerText(conn->peerAddress, conn->peerPort)),
                      dec.maskReadForLog(*conn, QByteArray(readRoom.constData(), got)), true);
        // Room kept for the next message: an emptied buffer would otherwise free its block and
        // the next read take a new one.
        if (buffer.capacity() < KeptReadBytes)
            buffer.reserve(KeptReadBytes);
        buffer.append(readRoom.constData(), got);
    } else {
        // Never more than the socket holds: a read that empties the socket's buffer lets it take
        // more from the system once the buffer was full, and one that takes a whole block of it
        // takes the block itself. readAll() instead left a block of up to ReadBufferBytes with
        // every drained connection, and made the read itself a block of that size.
        const int want = int(qMin<qint64>(slice, buffered));
        if (want <= 0)
            return;
        if (logLevel > 2) {
            // The mask looks at what is pending before the new bytes join it.
            const QByteArray chunk = socket->read(want);
            if (chunk.isEmpty())
                return;
            logPacket(tr("Connection %1").arg(peerText(conn->peerAddress, conn->peerPort)), dec.maskReadForLog(*conn, chunk), true);
            buffer.append(chunk);
        } else {
            // Read behind what is pending, with no block of its own on the way.
            const int had = buffer.size();
            buffer.resize(had + want);
            got = int(qMax<qint64>(0, socket->read(buffer.data() + had, want)));
            buffer.resize(had + got);
            if (got == 0)
                return;
        }
    }

    // The kernel's own output of the last read, emptied with its room kept, unless a decode
    // runs within a decode.
    DecodeOutput nested;
    DecodeOutput& out = decodeOutputBusy ? nested : decodeOutput;
    const bool own = !decodeOutputBusy;
    decodeOutputBusy = true;
    dec.decode(*conn, decodeEnv(), out);
    applyOutput(*conn, out);
    out.clear();
    if (own)
        decodeOutputBusy = false;

    if (!conn->open)
        return;
    if (conn->buffer.size() > dec.maxPending()) {
        closeConnection(socket, tr("Connection from %1: %2 bytes without a complete message. Closing connection")
                                    .arg(peerText(conn->peerAddress, conn->peerPort))
                                    .arg(conn->buffer.size()));
        return;
    }
    // A full slice from the descriptor may have more behind it; the socket knows what it holds.
    const bool more = direct ? got == slice : socket->bytesAvailable() > 0;
    if (more) {
        // The rest in a later turn: no readyRead comes for bytes already in the socket's buffer,
        // and the descriptor waits for its turn unwatched.
        if (mayRead(socket))
            queueInput(socket);
        else
            setReading(*conn, false);
        return;
    }
    // Left on while answers wait: they are mostly out before the device sends again, and a read
    // that comes first turns it off (readFrom) rather than every answer turning it off and on.
    setReading(*conn, true);
    if (conn->buffer.capacity() > IdleBufferBytes) {
        // Drained: the room a backlog took goes back, or every quiet connection keeps it.
        if (conn->buffer.isEmpty())
            conn->buffer = QByteArray();
        else
            conn->buffer.squeeze();
    }
}

int TReceiverKernel::receive(QTcpSocket* socket, ConnectionState& conn, int most)
{
    ssize_t n = 0;
    do {
        n = ::recv(conn.readFd, readRoom.data(), size_t(most), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n > 0)
        return int(n);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return 0;
    // Ended by the peer (a reset too), or broken: reported as the socket reports what it reads.
    if (n == 0 || errno == ECONNRESET)
        socketFailed(socket, QAbstractSocket::RemoteHostClosedError,
                     QCoreApplication::translate("QNativeSocketEngine", "The remote host closed the connection"));
    else
        socketFailed(socket, QAbstractSocket::NetworkError, QString::fromLocal8Bit(std::strerror(errno)));
    return -1;
}

void TReceiverKernel::setReading(const ConnectionState& conn, bool on)
{
    if (epollLoop && conn.readFd >= 0)
        epollLoop->setReading(conn.readFd, on);
}

void TReceiverKernel::stopReading(ConnectionState& conn)
{
    if (conn.readFd < 0)
        return;
    if (epollLoop)
        epollLoop->removeReader(conn.readFd);
    conn.readFd = -1;
}

void TReceiverKernel::resumeInput(QTcpSocket* socket)
{
    const auto it = connections.constFind(socket);
    if (it == connections.constEnd())
        return;
    setReading(**it, true);
    if (socket->bytesAvailable() > 0)
        queueInput(socket);
}

void TReceiverKernel::abortSocket(QTcpSocket* socket)
{
    if (const std::shared_ptr<ConnectionState> conn = connections.value(socket))
        stopReading(*conn);
    socket->abort();
}

bool TReceiverKernel::mayRead(QTcpSocket* socket)
{
    // Read again once its answers have gone (releaseAnswers).
    if (held.contains(socket))
        return false;
    if (answersUntaken.contains(socket))
        return false;
    if (socket->bytesToWrite() <= DeviceWriteBytes)
        return true;
    answersUntaken.insert(socket, connect(socket, &QIODevice::bytesWritten, this, [this, socket] {
        if (socket->bytesToWrite() > DeviceWriteBytes / 2)
            return;
        disconnect(answersUntaken.take(socket));
        resumeInput(socket);
    }));
    return false;
}

void TReceiverKernel::queueInput(QTcpSocket* socket)
{
    if (queuedInput.contains(socket))
        return;
    queuedInput.insert(socket);
    (unbound.contains(socket) ? loginInput : moreInput).push_back(socket);
    if (const std::shared_ptr<ConnectionState> conn = connections.value(socket))
        setReading(*conn, false);
    scheduleInput();
}

void TReceiverKernel::scheduleInput()
{
    if (inputScheduled)
        return;
    inputScheduled = true;
    QMetaObject::invokeMethod(this, [this] { serveInput(); }, Qt::QueuedConnection);
}

bool TReceiverKernel::passSpent() const
{
    return passClock.isValid() && passClock.elapsed() >= PassBudgetMs;
}

bool TReceiverKernel::busBacklogged() const
{
    return connector->peerBacklogBytes() > BusBacklogBytes;
}

void TReceiverKernel::serveInput()
{
    inputScheduled = false;
    const auto serve = [this](std::deque<QTcpSocket*>& from) {
        QTcpSocket* socket = from.front();
        from.pop_front();
        // Entries of connections closed meanwhile are no longer in the set.
        if (!queuedInput.remove(socket))
            return;
        const auto it = connections.constFind(socket);
        if (it != connections.constEnd() && mayRead(socket))
            readSlice(socket, *it);
    };
    // Every waiting login first, whatever the time and the bus: a pass accepts a bounded batch,
    // so this is bounded too.
    while (!loginInput.empty())
        serve(loginInput);
    // Then the backlogs, a slice of each connection in turn, for the pass's time. While the bus
    // peer lags they wait for its progress (releaseAnswers).
    QElapsedTimer spent;
    spent.start();
    while (!moreInput.empty() && spent.elapsed() < PassBudgetMs && !busBacklogged())
        serve(moreInput);
    if (!queuedInput.isEmpty() && !busBacklogged())
        scheduleInput();
}

DecodeEnv TReceiverKernel::decodeEnv() const
{
    DecodeEnv env;
    env.now = now();
    env.localTime = localTimeNow();
    env.inputData = inputDataFlag;
    env.logLevel = logLevel;
    return env;
}

QTime TReceiverKernel::localTimeNow()
{
    // QTime::currentTime() reads the zone rules again (a stat of /etc/localtime) on every call:
    // a fifth of the processor at 10,000 reads a second. The offset from UTC is taken once a
    // second instead; zones change their offsets on whole seconds.
    thread_local qint64 offsetSecond = std::numeric_limits<qint64>::min();
    thread_local qint64 offsetMs = 0;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    if (ms / 1000 != offsetSecond) {
        offsetSecond = ms / 1000;
        offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).offsetFromUtc()) * 1000;
    }
    constexpr qint64 day = 86400000;
    return QTime::fromMSecsSinceStartOfDay(int(((ms + offsetMs) % day + day) % day));
}

void TReceiverKernel::applyOutput(ConnectionState& conn, DecodeOutput& out)
{
    for (const OutBind& b : qAsConst(out.binds)) {
        if (b.device)
            bindDevice(conn, *b.device, b.exclusive);
    }
    if (out.identified && conn.socket)
        unbound.remove(conn.socket);
    // Records are handed on before the device is acknowledged: an acknowledged record is
    // deleted on the device, so it must already have left this process.
    for (const OutRecord& r : qAsConst(out.records))
        sendData(BusDataRecord, r.message.encode());
    if (!out.answers.isEmpty())
        answerDevice(conn, out.answers, out.records.isEmpty() ? 0 : connector->dataMark());
    for (const InformationMessage& m : qAsConst(out.information))
        sendData(BusDataInformation, m.encode());
    for (const OutAction& a : qAsConst(out.actions))
        sendAction(a.command, a.second, a.data, a.colour, a.id);
    for (const OutDisplay& d : qAsConst(out.display))
        showInData(d.text, d.bytes, d.colour);
    // Detail lines are only produced when "LogLevel" asks for them.
    for (const QString& line : qAsConst(out.log))
        logMessage(line);
    for (const QString& line : qAsConst(out.warnings))
        logMessage(line);
    if (out.close && conn.socket && connections.contains(conn.socket)) {
        if (out.closeGently)
            finishConnection(conn, out.closeReason);
        else
            closeConnection(conn.socket, out.closeReason);
    }
}

void TReceiverKernel::answerDevice(const ConnectionState& conn, const QVector<QByteArray>& answers, quint64 mark)
{
    QTcpSocket* socket = conn.socket;
    if (!socket || !conn.open)
        return;
    auto it = held.find(socket);
    if (it == held.end()) {
        if (mark == 0 || connector->writtenMark() >= mark) {
            writeAnswers(socket, answers);
            return;
        }
        // A record still sits in our buffer to the bus: a kill now would lose what the device
        // deleted on the acknowledgement.
        it = held.insert(socket, std::vector<HeldAnswers>());
        heldOrder.push_back(HeldTurn{mark, socket});
    } else if (mark > it->back().mark) {
        heldOrder.push_back(HeldTurn{mark, socket});
    } else {
        // In order behind the answers already waiting, and released with them.
        mark = it->back().mark;
    }
    it->push_back(HeldAnswers{mark, answers});
}

int TReceiverKernel::heldAnswerCount() const
{
    int n = 0;
    for (const std::vector<HeldAnswers>& d : held) {
        for (const HeldAnswers& h : d)
            n += h.answers.size();
    }
    return n;
}

qint64 TReceiverKernel::inputBufferBytes() const
{
    qint64 n = 0;
    for (const std::shared_ptr<ConnectionState>& c : connections)
        n += c->buffer.capacity();
    return n;
}

void TReceiverKernel::scheduleRelease()
{
    if (releaseScheduled || (held.isEmpty() && queuedInput.isEmpty()))
        return;
    releaseScheduled = true;
    QMetaObject::invokeMethod(this, [this] { releaseAnswers(); }, Qt::QueuedConnection);
}

void TReceiverKernel::releaseAnswers()
{
    releaseScheduled = false;
    const quint64 written = connector->writtenMark();
    // Only the connections whose turn has come, oldest mark first, rather than every connection
    // that waits: with thousands waiting, each confirmation walked them all. A turn left by a
    // connection that has gone, or one whose answers a later turn took, finds nothing due.
    while (!heldOrder.empty() && heldOrder.front().mark <= written) {
        QTcpSocket* socket = heldOrder.front().socket;
        heldOrder.pop_front();
        auto it = held.find(socket);
        if (it == held.end())
            continue;
        QVector<QByteArray> due;
        auto past = it->begin();
        for (; past != it->end() && past->mark <= written; ++past)
            due += past->answers;
        it->erase(it->begin(), past);
        const bool drained = it->empty();
        if (drained)
            held.erase(it);
        writeAnswers(socket, due);
        const auto conn = connections.constFind(socket);
        if (conn == connections.constEnd())
            continue;
        if (drained && mayRead(socket)) {
            setReading(**conn, true);
            if (socket->bytesAvailable() > 0)
                queueInput(socket);
        }
    }
    if (!queuedInput.isEmpty())
        scheduleInput();
}

void TReceiverKernel::forgetConnection(QTcpSocket* socket)
{
    // Answers still held go with the connection: the device sends those records again.
    held.remove(socket);
    queuedInput.remove(socket);
    disconnect(answersUntaken.take(socket));
}

void TReceiverKernel::finishConnection(ConnectionState& conn, const QString& why)
{
    QTcpSocket* socket = conn.socket;
    if (!why.isEmpty())
        logMessage(why);
    // Nothing more is read from it, and no device sends through it any more.
    disconnect(socket, &QIODevice::readyRead, this, nullptr);
    stopReading(conn);
    socket->setReadBufferSize(1); // what it still sends stays in the kernel, not in our memory
    conn.buffer.clear();
    queuedInput.remove(socket);
    releaseFromRecords(conn);
    conn.boundRecords.clear();
    conn.device = nullptr;
    // The answers leave first; the disconnection follows (ClientDisconnected). A peer that never
    // takes them is cut off after a short while.
    socket->disconnectFromHost();
    if (!connections.contains(socket))
        return;
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(GentleCloseMs, this, [this, guard] {
        if (guard && connections.contains(guard.data()))
            closeConnection(guard.data(), QString());
    });
}

void TReceiverKernel::bindDevice(ConnectionState& conn, DeviceRecord& device, bool exclusive)
{
    QTcpSocket* socket = conn.socket;
    device.peerAddress = conn.peerAddress;
    device.peerPort = conn.peerPort;
    if (device.socket != socket) {
        QTcpSocket* older = device.socket;
        device.socket = nullptr;
        if (older && connections.contains(older))
            closeConnection(older, QString()); // its disconnection clears every record that holds it
        if (exclusive) {
            // One connection, one device: a record this connection was bound to before lets go.
            for (DeviceRecord* r : qAsConst(conn.boundRecords)) {
                if (r != &device && r->socket == socket)
                    r->socket = nullptr;
            }
            conn.boundRecords.clear();
        }
        device.socket = socket;
        if (socket && !conn.boundRecords.contains(&device))
            conn.boundRecords.append(&device);
    }
    if (socket)
        unbound.remove(socket);
    device.lastActivity = now();
}

void TReceiverKernel::SocketError(QAbstractSocket::SocketError error)
{
    socketFailed(qobject_cast<QTcpSocket*>(sender()), error);
}

void TReceiverKernel::socketFailed(QTcpSocket* socket, QAbstractSocket::SocketError error, const QString& errorText)
{
    if (!socket)
        return;
    const std::shared_ptr<ConnectionState> conn = connections.value(socket);
    const QHostAddress address = conn ? conn->peerAddress : socket->peerAddress();
    const quint16 peerPort = conn ? conn->peerPort : socket->peerPort();
    const QString text = tr("Error with number %3 in connection from %1:%2\r\nClosing connection")
                             .arg(address.toString())
                             .arg(peerPort)
                             .arg(int(error));
    showInData(prof.errorTextOnPanel
                   ? text + QStringLiteral("\r\n") + (errorText.isEmpty() ? socket->errorString() : errorText)
                   : text);
    logMessage(text);
    abortSocket(socket);
    // A socket that was not connected signals no disconnection: drop it here.
    dropConnection(socket);
}

void TReceiverKernel::ClientDisconnected()
{
    if (auto* socket = qobject_cast<QTcpSocket*>(sender()))
        dropConnection(socket);
}

void TReceiverKernel::dropConnection(QTcpSocket* socket)
{
    const std::shared_ptr<ConnectionState> conn = connections.value(socket);
    if (!conn) {
        unbound.remove(socket);
        return;
    }
    const QString text = tr("Connection from %1:%2 closed").arg(conn->peerAddress.toString()).arg(conn->peerPort);
    showInData(text);
    logAt(1, text);

    socket->disconnect(this);
    conn->open = false;
    stopReading(*conn);
    socket->abort();
    connectionClosing(*conn);
    releaseFromRecords(*conn);
    conn->boundRecords.clear();
    conn->device = nullptr;
    unbound.remove(socket);
    connections.remove(socket);
    forgetConnection(socket);
    // Walks up the stack may still hold the pointer: free it once control is back in the loop.
    socket->deleteLater();
}

void TReceiverKernel::releaseFromRecords(ConnectionState& conn)
{
    // Only the records the connection was bound to can hold it (bindDevice lists each), and
    // records live as long as the table: walking the whole table for every connection closed
    // took seconds of processor time when thousands of devices went at once.
    for (DeviceRecord* r : qAsConst(conn.boundRecords)) {
        if (r->socket == conn.socket)
            r->socket = nullptr;
    }
}

void TReceiverKernel::closeConnection(QTcpSocket* socket, const QString& why)
{
    if (!why.isEmpty())
        logMessage(why);
    if (!socket)
        return;
    abortSocket(socket);
    dropConnection(socket);
}

bool TReceiverKernel::writeToDevice(QTcpSocket* socket, const QByteArray& bytes)
{
    if (!socket || bytes.isEmpty() || !connections.contains(socket) || socket->state() != QAbstractSocket::ConnectedState)
        return false;
    if (logLevel > 2) {
        const std::shared_ptr<ConnectionState> conn = connections.value(socket);
        logPacket(tr("Connection %1").arg(peerText(conn->peerAddress, conn->peerPort)), bytes, false);
    }
    return sendToDevice(socket, bytes);
}

bool TReceiverKernel::sendToDevice(QTcpSocket* socket, const QByteArray& bytes)
{
    // Straight to the system while nothing waits in the socket's own buffer: for a short answer
    // the copy into that buffer, its block and the bytesWritten signal cost more than the write.
    // What the system does not take now goes the usual way, behind it and in order.
    qint64 sent = 0;
    const qintptr fd = socket->bytesToWrite() == 0 ? socket->socketDescriptor() : -1;
    if (fd >= 0) {
        const ssize_t n = ::send(int(fd), bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            sent = n;
    }
    if (sent == bytes.size())
        return true;
    // An error is left to the socket: its own write meets it and reports it the usual way.
    const qint64 rest = bytes.size() - sent;
    return socket->write(bytes.constData() + sent, rest) == rest;
}

void TReceiverKernel::writeAnswers(QTcpSocket* socket, const QVector<QByteArray>& answers)
{
    // One write for all of a turn's answers to a connection: every write is a segment the system
    // sends and the device acknowledges. The callers know the connection is ours: it is not
    // looked up again for every answer.
    if (answers.isEmpty())
        return;
    if (logLevel > 2) {
        for (const QByteArray& a : answers)
            writeToDevice(socket, a);
    } else if (socket->state() != QAbstractSocket::ConnectedState) {
        return;
    } else if (answers.size() == 1) {
        sendToDevice(socket, answers.first());
    } else {
        QByteArray joined;
        int size = 0;
        for (const QByteArray& a : answers)
            size += a.size();
        joined.reserve(size);
        for (const QByteArray& a : answers)
            joined.append(a);
        sendToDevice(socket, joined);
    }
    // Out now, in this pass: left to the event loop the answer lagged under load, and a restart
    // in between made devices send again what was already stored.
    if (socket->bytesToWrite() > 0 && connections.contains(socket))
        socket->flush();
}

void TReceiverKernel::logPacket(const QString& title, const QByteArray& bytes, bool received)
{
    if (pLog)
        pLog->Data(title, bytes, received);
}

// ---------------------------------------------------------------------------------------------
// Housekeeping

void TReceiverKernel::ControlCore()
{
    const quint32 t = now();
    // Buffered entries reach the file within a tick even when no more follow.
    if (pLog && pLog->isBuffered())
        pLog->flushEntries();

    // Bound devices. Aborting runs the disconnection at once, which changes the tables: act on a
    // list taken first.
    struct Idle
    {
        DeviceRecord* record;
        QTcpSocket* socket;
        quint32 idle;
    };
    QList<Idle> idle;
    const QList<DeviceRecord*> records = deviceTable().records();
    for (DeviceRecord* r : records) {
        if (!r->socket)
            continue;
        const quint32 quiet = t - r->lastActivity;
        if (!r->peerAddress.isNull() && r->peerPort != 0 && quiet <= definiteTimeout)
            continue;
        idle.append(Idle{r, r->socket, quiet});
    }
    for (const Idle& i : qAsConst(idle)) {
        if (i.record->socket != i.socket)
            continue;
        const QString text = tr("Closing not actual connection with object %1. Connection is inactive %2 sec.")
                                 .arg(i.record->objectId)
                                 .arg(i.idle);
        showInData(text);
        logAt(2, text);
        if (connections.contains(i.socket))
            abortSocket(i.socket);
        i.record->socket = nullptr;
    }

    if (!tcpServer.isListening() && (prof.reopenWithoutBus || !connector->firstRun))
        listenNow();

    const QHash<QTcpSocket*, quint32> waiting = unbound;
    for (auto it = waiting.constBegin(); it != waiting.constEnd(); ++it) {
        QTcpSocket* socket = it.key();
        if (!socket) {
            unbound.remove(socket);
            continue;
        }
        if (!unbound.contains(socket))
            continue;
        const quint32 age = t - it.value();
        if (age <= indefiniteTimeout)
            continue;
        const QString text = tr("Closing not actual connection. Connection is inactive %1 sec.").arg(age);
        showInData(text);
        logAt(2, text);
        abortSocket(socket);
        dropConnection(socket);
    }
}

void TReceiverKernel::logSharedDeviceNumber(const QString& number, int objectId)
{
    // In the receiver's own translation context, as its other texts.
    logMessage(QCoreApplication::translate(metaObject()->className(),
                                           "Device number %1 is given to more than one object: object %2 keeps it")
                   .arg(number)
                   .arg(objectId));
}

QByteArray TReceiverKernel::activeTimingCommand(const QTime& localTime, quint16 seconds)
{
    return QByteArrayLiteral("*HQ,000,D1,") + localTime.toString(QStringLiteral("HHmmss")).toLatin1() + ','
        + QByteArray::number(seconds) + QByteArrayLiteral(",1,1#");
}

void TReceiverKernel::sendActiveTimings(DeviceRecord& device, const DeviceCommand& cmd)
{
    for (const QByteArray& value : cmd.values(QByteArrayLiteral("timeout"))) {
        quint16 seconds = 0;
        if (!timeoutParameter(value, seconds)) {
            logMessage(QCoreApplication::translate(metaObject()->className(),
                                                   "Command active for object %1: timeout %2 is out of range (0 to 65535), not sent")
                           .arg(device.objectId)
                           .arg(QString::fromUtf8(value)));
            continue;
        }
        writeToDevice(device.socket, activeTimingCommand(QTime::currentTime(), seconds));
    }
}

// ---------------------------------------------------------------------------------------------
// About

int TReceiverKernel::activeConnectionCount() const
{
    return const_cast<TReceiverKernel*>(this)->deviceTable().boundCount();
}

QString TReceiverKernel::aboutText() const
{
    const QString text = QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: %1\nВерсия Tessil: %6\n\n----\n"
                                           "Информация о работе модуля.\nПодразделение: %2\nСервер базы данных: %3\n"
                                           "Слушается порт: %4\nЗагружено объектов: %5\nАктивных подключений: %7\n"
                                           "Неопределенных подключений: %8");
    const int devices = const_cast<TReceiverKernel*>(this)->deviceTable().size();
    const QString version = prof.revision.isEmpty() ? tr("Unknown") : QStringLiteral("5.4.") + prof.revision;
    QString about = text.arg(version, subdivision, databaseServer, QString::number(port), QString::number(devices),
                             getTessilVersion(), QString::number(activeConnectionCount()), QString::number(unbound.size()));
    if (!prof.aboutDatabaseLine) {
        const int line = about.indexOf(QString::fromUtf8("Сервер базы данных:"));
        const int end = about.indexOf(QLatin1Char('\n'), line);
        if (line >= 0 && end > line)
            about.remove(line, end - line + 1);
    }
    return about;
}
