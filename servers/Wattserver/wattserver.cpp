/*
 * Receives meter data from relays over two roads, files sent in UDP datagrams and length-prefixed
 * frames on TCP, and stores it in the database. Both roads end in storeOnce, which writes a set of
 * bodies in one transaction. What cannot be stored goes to a spool folder, which a one-minute
 * timer tries again, and a keyed TCP body is acknowledged once it is stored or spooled. Keys kept
 * in the database let a body that comes twice be recognised. LoadSettings has to run before Start,
 * which takes its ports, folders and limits from the settings.
 */
#include "servers/Wattserver/wattserver.h"

#include "bus/acceptpause.h"

#include "bus/dbsession.h"
#include "common/durablefile.h"
#include "common/records.h"
#include "common/tlog.h"
#include "servers/filetransfer/tfiletransfer.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimerEvent>
#include <QUdpSocket>
#include <QtEndian>

namespace {

// Largest body length a TCP frame may announce; exactly 1048576 bytes still pass, 1048577 make
// ClientReady end the connection without reading the body.
constexpr quint32 MaxFrameBody = 1048576;
// Bodies that arrived together and go into one transaction, at most.
constexpr int MaxBodiesTogether = 64;

// One network error: key is the code in upper-case hexadecimal, as parseError builds it for the
// look-up, and text is the untranslated message.
struct ErrorRow
{
    const char* key;
    const char* text;
};

// QT_TRANSLATE_NOOP only marks the texts for the translation tools; the constructor does the
// translating. The context name has to match the class name, or tr() would not find the
// translations.
const ErrorRow kErrorRows[] = {
    {"1", QT_TRANSLATE_NOOP("Wattserver", "Too many characters have been entered on the command line")},
    {"2", QT_TRANSLATE_NOOP("Wattserver", "Unknown command")},
    {"4", QT_TRANSLATE_NOOP("Wattserver", "Invalid S-Register")},
    {"5", QT_TRANSLATE_NOOP("Wattserver", "Invalid parameter")},
    {"6", QT_TRANSLATE_NOOP("Wattserver", "Unicast could not be sent")},
    {"7", QT_TRANSLATE_NOOP("Wattserver", "Message was not acknowledged")},
    {"8", QT_TRANSLATE_NOOP("Wattserver", "No sink known")},
    {"E", QT_TRANSLATE_NOOP("Wattserver", "Channel is unavailable")},
    {"F", QT_TRANSLATE_NOOP("Wattserver", "Fatal error initialising the network")},
    {"10", QT_TRANSLATE_NOOP("Wattserver", "Error bootloading")},
    {"12", QT_TRANSLATE_NOOP("Wattserver", "Fatal error initialising the stack")},
    {"14", QT_TRANSLATE_NOOP("Wattserver", "Binding problem")},
    {"15", QT_TRANSLATE_NOOP("Wattserver", "Channel failed")},
    {"16", QT_TRANSLATE_NOOP("Wattserver", "Error trying to acknowledge a channel, which has not been requested recently")},
    {"17", QT_TRANSLATE_NOOP("Wattserver", "Only allowed on end devices")},
    {"18", QT_TRANSLATE_NOOP("Wattserver", "Out of buffers")},
    {"19", QT_TRANSLATE_NOOP("Wattserver", "Trying to write read-only register")},
    {"20", QT_TRANSLATE_NOOP("Wattserver", "Invalid password")},
    {"23", QT_TRANSLATE_NOOP("Wattserver", "PWM not in use (ETRX1 only)")},
    {"24", QT_TRANSLATE_NOOP("Wattserver", "Error Polling from Parent")},
    {"25", QT_TRANSLATE_NOOP("Wattserver", "Cannot form network")},
    {"26", QT_TRANSLATE_NOOP("Wattserver", "Cannot join network")},
    {"27", QT_TRANSLATE_NOOP("Wattserver", "No network found")},
    {"28", QT_TRANSLATE_NOOP("Wattserver", "Operation cannot be completed if node is part of a PAN")},
    {"29", QT_TRANSLATE_NOOP("Wattserver", "Local device is sink")},
    {"2A", QT_TRANSLATE_NOOP("Wattserver", "Error during energy scan")},
    {"2B", QT_TRANSLATE_NOOP("Wattserver", "No free Bindings")},
    {"2C", QT_TRANSLATE_NOOP("Wattserver", "Error leaving the PAN")},
    {"2D", QT_TRANSLATE_NOOP("Wattserver", "Error scanning for PANs")},
    {"2F", QT_TRANSLATE_NOOP("Wattserver", "Polling parent unsuccessful")},
    {"30", QT_TRANSLATE_NOOP("Wattserver", "Trying to clone or passthrough to an incompatible hardware platform")},
    {"33", QT_TRANSLATE_NOOP("Wattserver", "No response from the remote bootloader (ETRX2)")},
    {"34", QT_TRANSLATE_NOOP("Wattserver", "Target did not respond during cloning (ETRX2)")},
    {"35", QT_TRANSLATE_NOOP("Wattserver", "Timeout occurred during xCASTB")},
    {"37", QT_TRANSLATE_NOOP("Wattserver", "The case is opened")},
    {"40", QT_TRANSLATE_NOOP("Wattserver", "UART RX Frame error")},
    {"41", QT_TRANSLATE_NOOP("Wattserver", "UART RX Parity error")},
    {"42", QT_TRANSLATE_NOOP("Wattserver", "UART TX software buffer overflow")},
    {"43", QT_TRANSLATE_NOOP("Wattserver", "UART RX software buffer overflow")},
    {"44", QT_TRANSLATE_NOOP("Wattserver", "UART RX hardware buffer overflow")},
    {"6C", QT_TRANSLATE_NOOP("Wattserver", "Invalid binding table index")},
    {"72", QT_TRANSLATE_NOOP("Wattserver", "The maximum number of in flight messages has been exceeded")},
    {"74", QT_TRANSLATE_NOOP("Wattserver", "Payload too long")},
    {"91", QT_TRANSLATE_NOOP("Wattserver", "Operation only possible if joined to a PAN")},
    {"A1", QT_TRANSLATE_NOOP("Wattserver", "Network overload")},
};

// Text form of the times bound into SQL here. Log rows, key rows and the limit used by
// pruneBodyKeys share it, so they stay comparable.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

} // namespace

Wattserver::Wattserver(QObject* parent)
    : TServerPlugin(parent)
{
    server = new QTcpServer(this);
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
    // The texts are translated once, here, so a translator installed later does not change them.
    for (const ErrorRow& row : kErrorRows)
        errorTexts.insert(QByteArray(row.key), tr(row.text));
    // The default list applies from construction on, until LoadSettings replaces it with the
    // configured one.
    allowedPeers = parseAllowedPeers(defaultAllowedPeers());
}

Wattserver::~Wattserver()
{
    // Cached statements belong to the database connection, so they are let go before the plugin
    // ends. The connection name is empty until LoadSettings has run, and then there is nowhere to
    // log the stop.
    dropStatements();
    if (!dbConnectionName.isEmpty())
        WriteToEventLog(0, 0, tr("Server stopped"));
}

// Reads the settings and opens the database. It returns true even when the database does not open:
// the failure is logged, and later stores go through liveMeterDatabase and fall back on the spool.
bool Wattserver::LoadSettings(QString iniPath)
{
    TServerPlugin::LoadSettings(iniPath);
    const QString path = iniPath.isEmpty() ? QCoreApplication::applicationFilePath() + QStringLiteral(".ini") : iniPath;
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Main"));
    udpPort = quint16(ini.value(QStringLiteral("UDP_Port"), QStringLiteral("7077")).toInt());
    tcpPort = ini.value(QStringLiteral("TCP_Port"), QStringLiteral("7077")).toInt();
    QStringList bad;
    // Entries that cannot be parsed are collected in bad and logged one by one; they do not stop
    // the start.
    allowedPeers = parseAllowedPeers(ini.value(QStringLiteral("AllowedPeers"), defaultAllowedPeers()).toString(), &bad);
    for (const QString& b : bad)
        logMessage(tr("AllowedPeers: \"%1\" is no address or subnet; ignored").arg(b));
    // Zero or a negative number leaves the limit at the value it had, so a bad entry cannot switch
    // the limit off. MaxHeldBytes below is treated the same way.
    const qint64 cap = ini.value(QStringLiteral("MaxFileBytes"), 16 * 1024 * 1024).toLongLong();
    if (cap > 0)
        maxFileBytes = cap;
    const qint64 heldCap = ini.value(QStringLiteral("MaxHeldBytes"), TFileTransfer::DefaultMaxHeldBytes).toLongLong();
    if (heldCap > 0)
        maxHeldBytes = heldCap;
    const QString appDir = QCoreApplication::applicationDirPath();
    receiveDir = ini.value(QStringLiteral("ReceiveDir"), appDir + QStringLiteral("/mail/tmp/")).toString();
    spoolDir = ini.value(QStringLiteral("SpoolDir"), appDir + QStringLiteral("/spool/")).toString();
    // File names are appended to both folders by plain concatenation, so each must end in a slash.
    if (!receiveDir.endsWith(QLatin1Char('/')))
        receiveDir += QLatin1Char('/');
    if (!spoolDir.endsWith(QLatin1Char('/')))
        spoolDir += QLatin1Char('/');
    ini.endGroup();

    dbSettings = readMeterDbSettings(path, QStringLiteral("DBType"), QStringLiteral("192.168.0.0"));
    const QString error = openMeterDatabase(QStringLiteral("Wattserver_session"), dbSettings);
    if (!error.isEmpty())
        logMessage(tr("Cannot open database: %1").arg(error));
    // Set even if opening failed, because database() and storeOnce look the connection up by this
    // name on later tries.
    dbConnectionName = QStringLiteral("Wattserver_session");
    return true;
}

QSqlDatabase Wattserver::database() const
{
    return liveMeterDatabase(dbConnectionName);
}

// Opens both listeners and starts the timer. A port that cannot be bound is logged and the rest
// still starts, so one road can work without the other.
void Wattserver::Start()
{
    udpSocket = new QUdpSocket(this);
    if (!udpSocket->bind(QHostAddress::AnyIPv4, udpPort))
        logMessage(tr("Error: Cannot bind UDP port %1: %2").arg(udpPort).arg(udpSocket->errorString()));
    connect(udpSocket, &QUdpSocket::readyRead, this, &Wattserver::UdpDatagrams);

    fileTransfer = new TFileTransfer(100, 0, this);
    fileTransfer->setMaxFileBytes(maxFileBytes);
    fileTransfer->setMaxHeldBytes(maxHeldBytes);
    // Both folders must exist before the clean-up below looks through them and before the first
    // file arrives.
    QDir().mkpath(receiveDir);
    QDir().mkpath(spoolDir);
    // A body a killed run did not spool whole was never counted as kept; the retry passes over it.
    for (const QString& path : removeCutOffParts(spoolDir, QStringLiteral("*.part")))
        logMessage(tr("Cut-off file %1 of an interrupted run removed").arg(path));
    fileTransfer->SendPath(receiveDir);
    // A received file a killed run did not write whole was never acknowledged; its relay sends it again.
    for (const QString& path : fileTransfer->removeCutOffFiles())
        logMessage(tr("Cut-off file %1 of an interrupted run removed").arg(path));
    // The acceptor's result tells the transfer whether the file was taken over; false means it was
    // neither stored nor spooled.
    fileTransfer->setAcceptor([this](const QString& name) { return OnFileReceived(name); });
    connect(fileTransfer, &TFileTransfer::SendDataTo, this, &Wattserver::SendDataTo);
    connect(fileTransfer, &TFileTransfer::Problem, this, [](const QString& text) { logMessage(text); });

    if (!server->listen(QHostAddress::AnyIPv4, quint16(tcpPort)))
        logMessage(tr("Error: Cannot listen TCP port!!!"));
    else
        AcceptPause::watch(server, tr("TCP port"));
    connect(server, &QTcpServer::newConnection, this, &Wattserver::NewConnection);

    // A second call of Start would otherwise leave the former timer running, with its identifier
    // lost.
    if (idleTimerId != 0)
        killTimer(idleTimerId);
    // One tick a minute drives the idle check, the spool retry and the pruning of keys.
    idleTimerId = startTimer(60000);
    WriteToEventLog(0, 0, tr("Server started"));
    // Bodies left from an earlier run are tried at once instead of waiting for the first tick.
    RetrySpool();
}

// Gives the port really in use, which differs from the setting when that is 0 and the system picks
// one; it is 0 while the server is not listening.
quint16 Wattserver::tcpListenPort() const
{
    return server->serverPort();
}

quint16 Wattserver::udpListenPort() const
{
    return udpSocket ? udpSocket->localPort() : 0;
}

void Wattserver::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != idleTimerId)
        return;
    idleCheck();
    RetrySpool();
    pruneBodyKeys();
}

// ---------------------------------------------------------------------------------------------
// UDP side

void Wattserver::UdpDatagrams()
{
    // One readyRead can stand for several datagrams, so the queue is read until it is empty. A
    // refused datagram has to be taken out as well, or it would block those behind it.
    while (udpSocket->hasPendingDatagrams()) {
        const QNetworkDatagram d = udpSocket->receiveDatagram();
        if (!peerAllowed(allowedPeers, d.senderAddress())) {
            logMessage(tr("UDP datagram from %1:%2 refused: peer not allowed")
                           .arg(d.senderAddress().toString())
                           .arg(d.senderPort()));
            continue;
        }
        const QByteArray bytes = d.data();
        // Answers go to the relay that asked; each relay has a transfer state of its own.
        const QString peer = d.senderAddress().toString() + QLatin1Char('|') + QString::number(d.senderPort());
        fileTransfer->ReceiveData(bytes.constData(), bytes.size(), peer);
    }
}

// Undoes the peer text built in UdpDatagrams: the part before the last bar is the address, the
// part after it the port, so a text ending in |4000 is answered on port 4000. A text without a bar
// is dropped.
void Wattserver::SendDataTo(QByteArray& datagram, const QString& peer)
{
    const int bar = peer.lastIndexOf(QLatin1Char('|'));
    if (bar < 0)
        return;
    udpSocket->writeDatagram(datagram, QHostAddress(peer.left(bar)), quint16(peer.mid(bar + 1).toUInt()));
}

// Takes over one completed file from the transfer. True means the file is dealt with, by storing,
// spooling or ignoring it; false leaves it in the receive folder.
bool Wattserver::OnFileReceived(const QString& name)
{
    QFile f(receiveDir + name);
    // Files whose name starts with Alarm are dropped unread and still reported as taken, since
    // they are not stored here.
    if (name.startsWith(QLatin1String("Alarm"))) {
        removeReceived(f, tr("ignored"));
        return true;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        DisplayEvent(tr("Unable to open file") + QLatin1Char(' ') + f.fileName());
        return false;
    }
    const QByteArray contents = f.readAll();
    f.close();
    const QByteArray tag = bodyTag(contents);
    // The tag only chooses the wording of the event; both kinds are stored by the same call below.
    if (tag == "tempdb_t")
        DisplayEvent(tr("Received time file") + QStringLiteral(": ") + name);
    else if (tag == "tempdb")
        DisplayEvent(tr("Received file") + QStringLiteral(": ") + name);
    if (!StoreBody(contents))
        return false;
    // Stored (or spooled): the received copy would only fill the folder.
    removeReceived(f, tr("stored"));
    return true;
}

// A failed removal is only logged, because by then the contents are already stored, spooled or
// meant to be ignored.
void Wattserver::removeReceived(QFile& file, const QString& why)
{
    if (file.remove())
        logMessage(tr("Received file %1 %2 and removed").arg(file.fileName(), why));
    else
        logMessage(tr("Received file %1 %2 but not removed: %3").arg(file.fileName(), why, file.errorString()));
}

// ---------------------------------------------------------------------------------------------
// Site link (TCP)

QString Wattserver::peerText(QTcpSocket* socket) const
{
    return socket->peerAddress().toString() + QLatin1Char(':') + QString::number(socket->peerPort());
}

void Wattserver::NewConnection()
{
    // One newConnection signal may cover several waiting sockets, so all are fetched.
    while (QTcpSocket* s = server->nextPendingConnection()) {
        const QString addr = s->peerAddress().toString();
        const QString port = QString::number(s->peerPort());
        if (!peerAllowed(allowedPeers, s->peerAddress())) {
            const QString text = tr("TCP connection from %1:%2 refused: peer not allowed").arg(addr, port);
            logMessage(text);
            WriteToEventLog(0, 1, text);
            // A refused socket is ended here in full, as none of the slots that clean up is
            // connected to it yet.
            s->abort();
            s->deleteLater();
            continue;
        }
        connect(s, &QTcpSocket::readyRead, this, &Wattserver::ClientReady);
        connect(s, &QAbstractSocket::errorOccurred, this,
                &Wattserver::SocketError);
        connect(s, &QTcpSocket::disconnected, this, &Wattserver::ClientDisconnected);
        DisplayEvent(tr("New connection from adress %1:%2").arg(addr, port));
        // These three tables hold the state of a connection. ClientDisconnected removes the
        // entries, and the slots use them to tell whether a socket is still served.
        pendingSize.insert(s, 0);
        clientBuffer.insert(s, QByteArray());
        lastActivity.insert(s, QDateTime::currentDateTime());
        WriteToEventLog(0, 0, tr("New TCP connection from %1:%2").arg(addr, port));
        // Tells the relay that stored bodies are acknowledged; an old relay never reads it.
        s->write(siteFrame(SiteHello));
        // Data that arrived before readyRead was connected would raise no signal until more came,
        // so one is queued by hand.
        if (s->bytesAvailable() > 0)
            QMetaObject::invokeMethod(s, "readyRead", Qt::QueuedConnection);
    }
}

// Splits the byte stream into frames of a 4-byte little-endian length and a body. The length bytes
// 05 00 00 00 announce 5 bytes; if only 3 have come, pendingSize keeps the 5 and the next
// readyRead goes on from there.
void Wattserver::ClientReady()
{
    auto* s = qobject_cast<QTcpSocket*>(sender());
    if (!s || !pendingSize.contains(s))
        return;
    // Acknowledgements that the peer does not read pile up in the socket's write buffer, so past
    // the limit the connection is given up.
    if (s->bytesToWrite() > ackBacklogBytes) {
        // What it sent is stored; a relay sends again what it was not told of.
        const QString text = tr("%1 reads none of its acknowledgements; the connection will be closed.").arg(peerText(s));
        logMessage(text);
        WriteToEventLog(0, 1, text);
        s->abort();
        return;
    }
    if (!peerAddresses.contains(s->peerAddress()))
        peerAddresses.append(s->peerAddress());
    // Any arriving bytes count as activity, even part of a frame.
    lastActivity[s] = QDateTime::currentDateTime();
    // Every whole frame that has arrived is read first; their bodies are stored together.
    QList<SiteBody> bodies;
    bool tooLong = false;
    for (;;) {
        quint32& pending = pendingSize[s];
        // Zero means that no length has been read yet, so an empty frame cannot be recorded as
        // pending and is handled on the spot below.
        if (pending == 0) {
            if (s->bytesAvailable() < 4)
                break;
            char len[4];
            s->read(len, 4);
            const quint32 n = qFromLittleEndian<quint32>(len);
            // Checked before anything is reserved or read. The loop stops, but whole frames read
            // before this one are still stored and answered before the connection is aborted.
            if (n > MaxFrameBody) {
                tooLong = true;
                break;
            }
            if (n == 0) {
                handleFrameBody(s, QByteArray());
                continue;
            }
            pending = n;
        }
        if (s->bytesAvailable() < qint64(pendingSize.value(s)))
            break;
        SiteBody b{s->read(pendingSize.value(s)), QByteArray()};
        pendingSize[s] = 0;
        QByteArray plain;
        // A keyed body is split into key and plain contents; other bodies stay as they came, with
        // an empty key.
        if (splitKeyedBody(b.body, &b.key, &plain))
            b.body = plain;
        // handleFrameBody has to stay on the left, because it also shows the event and must run
        // for every frame. A keyed body is appended even when it holds nothing to store, so that
        // its relay still gets an acknowledgement.
        if (handleFrameBody(s, b.body) || !b.key.isEmpty())
            bodies.append(b);
        // Stores in portions so that a long backlog does not become one huge transaction: with 150
        // bodies waiting, 64, 64 and then 22 are stored.
        if (bodies.size() >= MaxBodiesTogether) {
            // On false the socket was aborted and its table entries may be gone; going on would
            // create a fresh entry through pendingSize[s].
            if (!storeAndAnswer(s, bodies))
                return;
            bodies.clear();
        }
    }
    if (!storeAndAnswer(s, bodies))
        return;
    if (tooLong) {
        WriteToEventLog(0, 1, tr("Invalid data. The connection will be closed."));
        s->abort();
    }
}

// Stores the bodies and then acknowledges those with a key, in order. The acknowledgement must
// follow the storing, since the relay may drop its copy on it. A duplicate counts as kept and is
// acknowledged too. Returns false after aborting the socket.
bool Wattserver::storeAndAnswer(QTcpSocket* s, const QList<SiteBody>& bodies)
{
    const QVector<bool> kept = StoreBodies(bodies);
    for (int i = 0; i < bodies.size(); ++i) {
        if (bodies[i].key.isEmpty())
            continue;
        if (!kept[i]) {
            // Neither stored nor spooled: the relay keeps the file and sends it again.
            const QString text = tr("Data from %1 neither stored nor kept; the connection will be closed.").arg(peerText(s));
            logMessage(text);
            WriteToEventLog(0, 1, text);
            s->abort();
            return false;
        }
        s->write(siteFrame(SiteAck + bodies[i].key));
    }
    return true;
}

// Reports one body and tells whether it has something to store: false for a sign of life and for
// an empty body.
bool Wattserver::handleFrameBody(QTcpSocket* s, const QByteArray& body)
{
    const QString addr = s->peerAddress().toString();
    const QString port = QString::number(s->peerPort());
    if (body == "live") {
        DisplayEvent(tr("Recieved live message from %1:%2").arg(addr, port), body);
        return false;
    }
    DisplayEvent(tr("Recieved data from %1:%2").arg(addr, port), body);
    clientBuffer[s] = body;
    return !body.isEmpty();
}

// The one place where a served socket's state is removed. The check on lastActivity makes a second
// call harmless.
void Wattserver::ClientDisconnected()
{
    auto* s = qobject_cast<QTcpSocket*>(sender());
    if (!s || !lastActivity.contains(s))
        return;
    const QString addr = s->peerAddress().toString();
    const QString port = QString::number(s->peerPort());
    DisplayEvent(tr("Connection from %1:%2 closed").arg(addr, port));
    // Cut before abort(), so that no signal raised by it comes back into these slots.
    disconnect(s, nullptr, this, nullptr);
    pendingSize.remove(s);
    clientBuffer.remove(s);
    lastActivity.remove(s);
    s->abort();
    s->deleteLater();
    WriteToEventLog(0, 1, tr("TCP connection from %1:%2 closed").arg(addr, port));
}

void Wattserver::SocketError(QAbstractSocket::SocketError error)
{
    auto* s = qobject_cast<QTcpSocket*>(sender());
    if (!s)
        return;
    const QString text = tr("Error with number %3 in connection from %1:%2")
                             .arg(s->peerAddress().toString())
                             .arg(s->peerPort())
                             .arg(int(error));
    DisplayEvent(text);
    // The tables are not touched here; that is left to ClientDisconnected, which the disconnected
    // signal calls.
    s->abort();
    WriteToEventLog(0, 1, text);
}

// Closes connections silent for longer than idleLimitSeconds. As it runs once a minute, the
// closing can come up to about a minute after the limit.
void Wattserver::idleCheck()
{
    // Works on a copy, because abort() can lead straight into ClientDisconnected, which removes
    // entries from lastActivity during the loop.
    const QHash<QTcpSocket*, QDateTime> snapshot = lastActivity;
    const QDateTime now = QDateTime::currentDateTime();
    for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it) {
        if (it.value().secsTo(now) <= idleLimitSeconds)
            continue;
        QTcpSocket* s = it.key();
        const QString text = tr("Connection from %1:%2 is inactive and will be closed.")
                                 .arg(s->peerAddress().toString())
                                 .arg(s->peerPort());
        // The site's address is for the administrators, not for every operator.
        DisplayEvent(text);
        const QByteArray payload = eventPayload(0, 0);
        for (int admin : administrators())
            SetAction(QByteArrayLiteral("Information"), text.toUtf8(), payload, admin);
        WriteToEventLog(0, 0, text);
        s->abort();
    }
}

// ---------------------------------------------------------------------------------------------
// Events

void Wattserver::DisplayEvent(const QString& text, const QByteArray& data, quint8 kind, quint32 objectId,
                              quint32 stamp)
{
    if (inputDataOn)
        SetAction(QByteArrayLiteral("InData"), text.toUtf8(), data, -1);
    if (kind == 0)
        return;
    SetAction(kind == 1 ? QByteArrayLiteral("Information") : QByteArrayLiteral("Alarm"), text.toUtf8(),
              eventPayload(objectId, stamp), -1);
}

QByteArray Wattserver::eventPayload(quint32 objectId, quint32 stamp)
{
    ZData z;
    z.id = int(objectId);
    z.time = stamp != 0 ? int(QDateTime::currentSecsSinceEpoch()) : 0;
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    // The stream version is fixed so that the bytes do not change with the Qt version in use.
    out.setVersion(QDataStream::Qt_4_5);
    out << z;
    return payload;
}

// Turns a line such as ERROR:20 into readable text. The number is read as decimal and looked up in
// hexadecimal: 20 becomes 14, which gives "Binding problem". Other lines, numbers that cannot be
// parsed and unknown codes come back unchanged.
QString Wattserver::parseError(const QString& text) const
{
    static const QRegularExpression head(QStringLiteral("^ERROR:"));
    if (!head.match(text).hasMatch())
        return text;
    bool ok = false;
    const int value = text.mid(6).toInt(&ok);
    const quint16 code = ok ? quint16(value) : 0;
    const QByteArray key = QByteArray::number(code, 16).toUpper();
    const auto it = errorTexts.constFind(key);
    if (it == errorTexts.cend())
        return text;
    // Decimal 55 is key 37, the opened case. That is no fault of the network, so it goes without
    // the ZigBee prefix.
    if (code == 55)
        return it.value();
    return tr("Error in ZigBee network") + QStringLiteral(": ") + it.value();
}

bool Wattserver::insertLog(QSqlDatabase& db, const QDateTime& when, quint32 source, qint8 type,
                           const QString& message, QString& error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO archive.main_logs (datetime_write, source, type, message) "
                             "VALUES (?, ?, ?, ?)"));
    q.addBindValue(when.toString(kTimeFormat));
    q.addBindValue(qint64(source));
    q.addBindValue(int(type));
    q.addBindValue(message);
    if (!q.exec()) {
        error = q.lastError().text();
        return false;
    }
    return true;
}

// Logging is best effort: a failure goes to qWarning and is not reported to the caller, so it does
// not hold up the data.
void Wattserver::WriteToEventLog(quint32 source, qint8 type, const QString& message)
{
    QSqlDatabase db = database();
    QString error;
    if (!db.isOpen() || !insertLog(db, QDateTime::currentDateTime(), source, type, message, error))
        qWarning("%s", qPrintable(QStringLiteral("\"%1%2\"").arg(tr("Write to 'main_logs' failed: "), error)));
}

// ---------------------------------------------------------------------------------------------
// Storing bodies

bool Wattserver::StoreBody(const QByteArray& body, const QByteArray& key)
{
    const QByteArray tag = bodyTag(body);
    if (tag.isEmpty() || tag == "live")
        return true; // nothing to store
    QVector<StoreResult> results;
    QString error;
    const QList<SiteBody> one{{body, key}};
    bool stored = storeOnce(one, results, error);
    if (!stored) {
        // The session may have ended under us (restart, failover): once more on a fresh one.
        QSqlDatabase db = QSqlDatabase::database(dbConnectionName, false);
        // Closing makes liveMeterDatabase open a new session on the second try. The handle is
        // shared by name, so this closes the connection itself and not just a copy.
        db.close();
        stored = storeOnce(one, results, error);
    }
    if (!stored)
        return spoolBody(body, error, key);
    announce(body, results.first());
    return true;
}

// Tries all bodies in one transaction and falls back on single ones. The result has one entry for
// each body passed in, true if it was kept.
QVector<bool> Wattserver::StoreBodies(const QList<SiteBody>& bodies)
{
    // Starts as true, so bodies with nothing to store count as kept.
    QVector<bool> done(bodies.size(), true);
    QList<SiteBody> kept;
    QVector<int> at;
    for (int i = 0; i < bodies.size(); ++i) {
        const QByteArray tag = bodyTag(bodies[i].body);
        if (!tag.isEmpty() && tag != "live") {
            kept.append(bodies[i]);
            // Maps back to the caller's order: for a sign of life followed by A and B, at is 1, 2,
            // and a failure of B sets done[2].
            at.append(i);
        }
    }
    // A single body goes straight to StoreBody, which has the retry on a new session. After a
    // failed batch nothing is left in the database, as storeOnce rolled it back, so storing one by
    // one doubles nothing.
    if (kept.size() > 1) {
        QVector<StoreResult> results;
        QString error;
        if (storeOnce(kept, results, error)) {
            for (int i = 0; i < kept.size(); ++i)
                announce(kept[i].body, results[i]);
            return done;
        }
    }
    // One at a time: a body the database refuses costs no other, and is retried and spooled.
    for (int i = 0; i < kept.size(); ++i)
        done[at[i]] = StoreBody(kept[i].body, kept[i].key);
    return done;
}

// Has to be called after the commit, since it tells others of rows they may then look for. A
// duplicate was announced when it was first stored and stays silent.
void Wattserver::announce(const QByteArray& body, const StoreResult& result)
{
    if (result.duplicate)
        return;
    for (const auto& f : result.afterCommit)
        f();
    if (bodyTag(body) != "error")
        connector->SetDataAll(0, encodeArrivals(result.arrivals));
}

// Records the keys inside the transaction of storeOnce, so a rollback forgets the key together
// with its body and the next try is not taken for a duplicate.
bool Wattserver::checkKeys(QSqlDatabase& db, const QList<SiteBody>& bodies, QVector<StoreResult>& out, QString& error)
{
    QSqlQuery* ins = nullptr;
    for (int i = 0; i < bodies.size(); ++i) {
        if (bodies[i].key.isEmpty())
            continue;
        // One statement: of two writers storing the same body at once, the second waits for the
        // first one's key and then finds it, where a look-up then an insert failed on the key.
        if (!ins) {
            ins = statement(db, QStringLiteral("INSERT INTO archive.stored_bodies (body_key, datetime_write) "
                                               "VALUES (?, ?) ON CONFLICT (body_key) DO NOTHING"), error);
            if (!ins)
                return false;
        }
        ins->bindValue(0, QString::fromLatin1(bodies[i].key.toHex()));
        ins->bindValue(1, QDateTime::currentDateTime().toString(kTimeFormat));
        if (!ins->exec()) {
            error = ins->lastError().text();
            return false;
        }
        // No row inserted means the key was there already. This also catches the same key twice
        // within one batch, as the second insert sees the first.
        out[i].duplicate = ins->numRowsAffected() == 0;
    }
    return true;
}

// Deletes keys older than BodyKeyDays, at most once an hour. A body sent again after that time is
// no longer recognised by its key.
void Wattserver::pruneBodyKeys()
{
    const QDateTime now = QDateTime::currentDateTime();
    if (lastKeyPrune.isValid() && lastKeyPrune.secsTo(now) < 3600)
        return;
    QSqlDatabase db = database();
    if (!db.isOpen())
        return;
    // Set before the delete, so a failing one is also tried again only after an hour; with the
    // database closed it stays unset and the next tick tries again.
    lastKeyPrune = now;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM archive.stored_bodies WHERE datetime_write < ?"));
    q.addBindValue(now.addDays(-BodyKeyDays).toString(kTimeFormat));
    if (!q.exec())
        logMessage(tr("Forgetting old body keys failed: %1").arg(q.lastError().text()));
}

// Stores all bodies or none. out gets one result for each body, in the same order; error is meant
// for the log. Callers announce the results themselves once this returns true.
bool Wattserver::storeOnce(const QList<SiteBody>& all, QVector<StoreResult>& out, QString& error)
{
    out = QVector<StoreResult>(all.size());
    if (failNextStores > 0) {
        --failNextStores;
        error = QStringLiteral("injected failure");
        return false;
    }
    bool reopened = false;
    // Statements prepared on the former session cannot be used on a new one, so they are dropped
    // when the connection was reopened.
    QSqlDatabase db = liveMeterDatabase(dbConnectionName, &reopened);
    if (reopened)
        dropStatements();
    if (!db.isOpen()) {
        dropStatements();
        error = db.lastError().text().isEmpty() ? QStringLiteral("database not open") : db.lastError().text();
        return false;
    }
    if (!db.transaction()) {
        dropStatements();
        error = db.lastError().text();
        return false;
    }
    bool ok = checkKeys(db, all, out, error);
    // Only the bodies not stored before; at[i] is the place of bodies[i] in all and out.
    QList<QByteArray> bodies;
    QVector<int> at;
    for (int i = 0; i < all.size(); ++i) {
        if (!out[i].duplicate) {
            bodies.append(all[i].body);
            at.append(i);
        }
    }
    QVector<LogRow> logs;
    // The step is inside the loop body, because a group of readings takes up several bodies at
    // once.
    for (int i = 0; ok && i < bodies.size();) {
        const QByteArray tag = bodyTag(bodies[i]);
        if (tag == "tempdb") {
            // Readings bodies in a row whose objects do not meet go into one statement.
            QList<ReadingsBody> group;
            QSet<quint32> objects;
            for (; i < bodies.size() && bodyTag(bodies[i]) == "tempdb"; ++i) {
                // The pointer into out stays valid, as out keeps its size from the start of the
                // method.
                ReadingsBody b{parseReadings(bodies[i]), &out[at[i]]};
                QSet<quint32> own;
                for (const MeterReading& r : b.records)
                    own.insert(r.objectId);
                // With objects {1, 2}, {3} and {2, 4}, the first two bodies form a group and the
                // third starts the next one, so readings of object 2 are written in order of
                // arrival. The break leaves i on the third body, which is parsed again in the next
                // round; a group has at least one body, so the loop moves on.
                if (!group.isEmpty() && own.intersects(objects))
                    break;
                objects.unite(own);
                group.append(b);
            }
            ok = storeReadings(db, group, error);
            continue;
        }
        if (tag == "tempdb_t")
            ok = storeClocks(db, bodies[i], out[at[i]], error);
        else
            ok = storeErrors(bodies[i], out[at[i]]);
        ++i;
    }
    for (const StoreResult& r : out)
        logs += r.logs;
    // Log rows belong to the same transaction, so they appear together with the data or not at
    // all.
    ok = ok && writeLogs(db, logs, error);
    if (!ok || !db.commit()) {
        // Only a failed commit sets the error here; an earlier failure keeps the reason it already
        // gave.
        if (ok)
            error = db.lastError().text();
        db.rollback();
        dropStatements();
        return false;
    }
    return true;
}

// Writes the body to a file of its own. The name is time, counter and, if there is one, the key in
// hexadecimal. The counter keeps names apart within one millisecond, and sorting by name gives the
// order of arrival.
bool Wattserver::spoolBody(const QByteArray& body, const QString& why, const QByteArray& key)
{
    QDir().mkpath(spoolDir);
    // The relay's key rides in the name, so the body is still recognised when it comes again.
    QString name = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"))
                   + QStringLiteral("_%1").arg(++spoolCounter, 6, 10, QLatin1Char('0'));
    if (!key.isEmpty())
        name += QLatin1Char('_') + QString::fromLatin1(key.toHex());
    if (!writeDurable(spoolDir + name, body)) {
        logMessage(tr("Data not stored in database (%1) and not kept either: spool folder %2 not writable")
                       .arg(why, spoolDir));
        return false;
    }
    logMessage(tr("Data not stored in database (%1); kept as %2 and tried again every minute")
                   .arg(why, spoolDir + name));
    DisplayEvent(tr("Data not stored in database"), QByteArray(), 1);
    return true;
}

// Stores the spooled bodies again, oldest first, each in its own transaction, and stops at the
// first that fails.
void Wattserver::RetrySpool()
{
    if (spoolDir.isEmpty())
        return;
    QDir dir(spoolDir);
    const QStringList files = dir.entryList({QStringLiteral("*")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        // Names ending in .part belong to files not written whole.
        if (name.endsWith(QLatin1String(".part")))
            continue;
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray body = f.readAll();
        f.close();
        // Split at the underscores, the key is section 2, after the time and the counter. A name
        // without a key gives an empty text there, whose length does not fit, so the body is
        // stored without a key.
        const QString keyHex = name.section(QLatin1Char('_'), 2, 2);
        const QByteArray key = keyHex.size() == 2 * SiteKeyBytes ? QByteArray::fromHex(keyHex.toLatin1()) : QByteArray();
        QVector<StoreResult> results;
        QString error;
        if (!storeOnce({{body, key}}, results, error))
            return; // still down: the rest waits too, in order
        // Removed only once its rows are committed: a crash between the two stores it again
        // (readings replace themselves; a keyed body is recognised by its key).
        QFile::remove(dir.filePath(name));
        announce(body, results.first());
        logMessage(tr("Kept data %1 stored in database").arg(name));
    }
}
