/*
 * Queues payloads from the bus as files in one folder and empties that folder towards a server.
 * NewData checks a payload and stores it through MakeTmpFile; with TCP it then calls SendOldData,
 * with UDP a ScanThread finds the file on a later pass. The folder is the record of what is still
 * to be sent, so inFlight, the byte counters and the link mode can be dropped at a disconnect. The
 * .lock file holds both senders back during a write. LoadSettings belongs before Start: it creates
 * the folder and clears a leftover lock.
 */
#include "servers/Wattrelay/wattrelay.h"

#include "bus/commandlist.h"
#include "common/durablefile.h"
#include "common/settings.h"
#include "common/tlog.h"
#include "servers/metering/meterbody.h"
#include "servers/filetransfer/tfiletransfer.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QSettings>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <QUdpSocket>

namespace {

// Hidden names (the lock, files being written) are never sent.
QStringList storedFiles(const QString& folder)
{
    // QDir::Hidden is not among the filters, which leaves dot names out on Unix. Files go out in
    // name order, not in order of arrival; a missing folder gives an empty list.
    return QDir(folder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// UDP sending

ScanThread::ScanThread(quint16 localPort, int tickMs, const QString& folder_, const QString& host_, quint16 port_,
                       QObject* parent)
    : QObject(parent)
    , folder(folder_)
    , host(host_)
    , port(port_)
{
    socket = new QUdpSocket(this);
    socket->bind(QHostAddress::Any, localPort);
    connect(socket, &QUdpSocket::readyRead, this, &ScanThread::UdpDatagrams);
    transfer = new TFileTransfer(tickMs, 0, this);
    connect(transfer, &TFileTransfer::FileSended, this, &ScanThread::on_FileSended);
    connect(transfer, &TFileTransfer::SendData, this, &ScanThread::SendData);
    connect(transfer, &TFileTransfer::Problem, this, [this](const QString& t) {
        logMessage(t);
        emit LogMessage(t.toUtf8());
    });
    timer = new QTimer(this);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, &ScanThread::pass);
}

quint16 ScanThread::localPort() const
{
    // Asks the socket, not the setting: bound with port 0, the system picks the port and this
    // tells which one.
    return socket->localPort();
}

void ScanThread::setMaxUnansweredRequests(int n)
{
    transfer->setMaxUnansweredRequests(n);
}

void ScanThread::start()
{
    timer->start();
}

void ScanThread::stop()
{
    timer->stop();
}

void ScanThread::pass()
{
    // busy stays set from OpenFile until the sent file has been removed, so one transfer runs at a
    // time. A pass skipped here loses nothing, as the timer brings the next one.
    if (busy || QFile::exists(folder + QStringLiteral("/.lock")))
        return;
    for (const QString& name : storedFiles(folder)) {
        if (unreadable.contains(name))
            continue;
        // Path and flag are set before OpenFile, since on_FileSended takes the file to delete from
        // currentPath.
        currentName = name;
        currentPath = folder + QLatin1Char('/') + name;
        busy = true;
        // The first file that opens ends the pass; the others wait for later ones. A file that
        // does not open lets the loop go on to the next name.
        if (transfer->OpenFile(currentPath))
            return;
        // Kept for an operator to look at, never sent empty.
        busy = false;
        // The set lives as long as this object, so the name is tried again only after scanning is
        // started anew.
        unreadable.insert(name);
    }
}

void ScanThread::SendData(QByteArray& datagram)
{
    // QHostAddress parses numeric addresses and looks up no names, so host has to be a literal
    // address.
    socket->writeDatagram(datagram, QHostAddress(host), port);
}

void ScanThread::UdpDatagrams()
{
    const QHostAddress server(host);
    // All waiting datagrams are read in one go, because readyRead is not emitted again for those
    // left in the queue.
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = socket->receiveDatagram();
        if (d.senderAddress() != server && !(d.senderAddress().isEqual(server, QHostAddress::ConvertV4MappedToIPv4)))
            continue;
        const QByteArray bytes = d.data();
        transfer->ReceiveData(bytes.constData(), bytes.size());
    }
}

void ScanThread::on_FileSended()
{
    // busy is still set during this half second, so no pass can change currentPath before the
    // removal. Deleting the ScanThread cancels the call, as it is the timer's context object. If
    // the removal fails, the file stays in the folder and a later pass sends it again.
    QTimer::singleShot(500, this, [this] {
        const bool removed = QFile::remove(currentPath);
        busy = false;
        emit LogMessage((tr("Transmitted file") + QLatin1Char(' ') + currentPath).toUtf8());
        if (!removed)
            emit LogMessage((tr("Can't delete file") + QLatin1Char(' ') + currentPath).toUtf8());
    });
}

// ---------------------------------------------------------------------------------------------
// Kernel

Wattrelay::Wattrelay(QObject* parent)
    : TServerPlugin(parent)
{
    tcp = new QTcpSocket(this);
    // Connections by SIGNAL and SLOT text are matched at run time: changing a slot's parameters
    // without changing this text still compiles but leaves the slot unconnected.
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
    connect(connector, SIGNAL(NewData(uchar,QByteArray&,TMyLocalSocket*)), this,
            SLOT(NewData(uchar,QByteArray&,TMyLocalSocket*)));
    connect(tcp, &QAbstractSocket::errorOccurred, this, &Wattrelay::tspSocketError);
    connect(tcp, &QTcpSocket::connected, this, &Wattrelay::tspSocketConnected);
    connect(tcp, &QTcpSocket::bytesWritten, this, &Wattrelay::onBytesWritten);
    connect(tcp, &QTcpSocket::disconnected, this, &Wattrelay::onDisconnected);
    connect(tcp, &QTcpSocket::readyRead, this, &Wattrelay::onLinkReadable);
    helloTimer = new QTimer(this);
    helloTimer->setSingleShot(true);
    connect(helloTimer, &QTimer::timeout, this, &Wattrelay::onHelloTimeout);
    stallTimer = new QTimer(this);
    stallTimer->setSingleShot(true);
    connect(stallTimer, &QTimer::timeout, this, &Wattrelay::onStalled);
}

Wattrelay::~Wattrelay()
{
    // StartScanning is a switch: called while scanning, it stops and deletes the ScanThread.
    if (scanning)
        StartScanning();
}

void Wattrelay::checkSettingsStruct(QSettings& settings)
{
    QSettings* templ = prepareTemplateSettings();
    templ->beginGroup(QStringLiteral("Main"));
    // These defaults stand in three places: here, in the fallbacks LoadSettings passes to value(),
    // and in the member initialisers of the header. A change to one belongs in all three.
    templ->setValue(QStringLiteral("TempDir"), QStringLiteral("tmp"));
    templ->setValue(QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
    templ->setValue(QStringLiteral("Port"), QStringLiteral("7071"));
    templ->setValue(QStringLiteral("LocalPort"), QStringLiteral("9000"));
    templ->setValue(QStringLiteral("Timeout"), QStringLiteral("1000"));
    templ->setValue(QStringLiteral("Protocol"), QStringLiteral("TCP"));
    templ->setValue(QStringLiteral("ReconnectionTimeout"), QStringLiteral("20"));
    templ->setValue(QStringLiteral("LiveMessageTimeout"), QStringLiteral("60"));
    templ->endGroup();
    templ->sync();
    rebuildSettingsByTemplate(settings, *templ);
}

bool Wattrelay::LoadSettings(QString iniPath)
{
    if (iniPath.isEmpty())
        iniPath = getIniNameDefault(false);
    TServerPlugin::LoadSettings(iniPath);
    QSettings ini(iniPath, QSettings::IniFormat);
    checkSettingsStruct(ini);
    ini.beginGroup(QStringLiteral("Main"));
    auto u16 = [&](const char* key, const char* def) {
        // Text that is not a number gives 0, and a larger number keeps its low 16 bits: 70000
        // becomes 4464.
        return quint16(ini.value(QLatin1String(key), QLatin1String(def)).toString().toUInt() & 0xFFFF);
    };
    tempDir = ini.value(QStringLiteral("TempDir"), QStringLiteral("tmp")).toString();
    host = ini.value(QStringLiteral("Host"), QStringLiteral("127.0.0.1")).toString();
    port = u16("Port", "7071");
    localPort = u16("LocalPort", "9000");
    timeout = u16("Timeout", "1000");
    // Compared exactly and in capitals later on. With a value other than TCP or UDP, Start opens
    // no link and NewData stores nothing.
    protocol = ini.value(QStringLiteral("Protocol"), QStringLiteral("TCP")).toString().toLatin1();
    reconnectionTimeout = u16("ReconnectionTimeout", "20");
    liveMessageTimeout = u16("LiveMessageTimeout", "60");
    ini.endGroup();
    // A zero period would fire on every pass of the event loop.
    if (reconnectionTimeout == 0)
        reconnectionTimeout = 1;
    if (liveMessageTimeout == 0)
        liveMessageTimeout = 1;
    if (timeout == 0)
        timeout = 1;
    QDir().mkpath(tempDir);
    // Only MakeTmpFile holds the lock, and it never returns to the event loop while it does: a
    // lock found now is what a killed run left, and both readers would wait on it for good.
    const QString lockPath = tempDir + QStringLiteral("/.lock");
    if (QFile::exists(lockPath)) {
        logMessage(QStringLiteral("Lock-file %1 of an interrupted run removed").arg(lockPath));
        QFile::remove(lockPath);
    }
    // So is a payload such a run did not write whole; its controller sends it again, if at all.
    for (const QString& path : removeCutOffParts(tempDir, QStringLiteral(".*.part")))
        logMessage(QStringLiteral("Cut-off file %1 of an interrupted run removed").arg(path));
    return true;
}

void Wattrelay::Start()
{
    if (protocol == "UDP")
        StartScanning();
    else if (protocol == "TCP")
        tcp->connectToHost(QHostAddress(host), port);
    // Reconnect runs Start again; killing the earlier timer first keeps one of each kind running.
    if (reconnectTimerId)
        killTimer(reconnectTimerId);
    // The setting is in seconds. The product is computed as int, and its largest value, 65535 *
    // 1000 = 65535000, fits.
    reconnectTimerId = startTimer(reconnectionTimeout * 1000);
    if (liveTimerId)
        killTimer(liveTimerId);
    liveTimerId = startTimer(liveMessageTimeout * 1000);
}

void Wattrelay::Reconnect()
{
    Start();
}

void Wattrelay::StartScanning()
{
    if (!scanning) {
        scanThread = new ScanThread(localPort, timeout, tempDir, host, port, this);
        connect(scanThread, &ScanThread::LogMessage, this, &Wattrelay::Debug);
        qDebug("Start Scanning");
        scanThread->start();
        scanning = true;
    } else {
        qDebug("Stop Scanning");
        disconnect(scanThread, &ScanThread::LogMessage, this, &Wattrelay::Debug);
        scanThread->stop();
        // The socket, the transfer and the timer are children of the object and go with it. A file
        // in the middle of its transfer stays in the folder, since on_FileSended has not removed
        // it, and is sent from the start when scanning resumes.
        delete scanThread;
        scanThread = nullptr;
        scanning = false;
    }
}

void Wattrelay::timerEvent(QTimerEvent* event)
{
    if (protocol != "TCP")
        return;
    if (event->timerId() == reconnectTimerId) {
        // An attempt still in progress also counts as not connected and is aborted, so one that
        // hangs lasts no longer than a reconnect period. The period therefore has to be long
        // enough for a connection to be made.
        if (tcp->state() != QAbstractSocket::ConnectedState) {
            tcp->abort();
            tcp->connectToHost(QHostAddress(host), port);
        }
    } else if (event->timerId() == liveTimerId) {
        if (tcp->state() == QAbstractSocket::ConnectedState) {
            tcp->write(QByteArray::fromHex("040000006C697665"));
            // The message is 8 bytes long and bytesWritten reports them too, so they have to be
            // counted. Left out, a following 40-byte frame would get the end 40 instead of 48, and
            // a plain file could be deleted before its last 8 bytes were written.
            queuedBytes += 8;
            watchStall(false);
        }
    }
}

void Wattrelay::inData(const QString& text)
{
    if (inputDataOn)
        SetAction(QByteArrayLiteral("InData"), text.toUtf8(), QByteArray(), -1);
}

void Wattrelay::Debug(QByteArray line)
{
    // Does the same as inData for lines that are already UTF-8, such as those of
    // ScanThread::LogMessage.
    if (inputDataOn)
        SetAction(QByteArrayLiteral("InData"), line, QByteArray(), -1);
}

// Every command AdminCommand below takes, placed as one that changes what is stored or one that
// does not: a new branch adds its name to one of the two. None writes: the relay's files come from
// its scan, not from a command.
namespace {

const char* const kReaders[] = {"Input_Data_On", "Input_Data_Off", "About", "QuitSignal"};

} // namespace

QList<QByteArray> Wattrelay::writingCommands()
{
    return {};
}

QList<QByteArray> Wattrelay::readingCommands()
{
    return commandList(kReaders);
}

void Wattrelay::AdminCommand(QByteArray& command, QByteArray&, int userId, TMyLocalSocket*)
{
    if (command == "Input_Data_On") {
        inputDataOn = true;
    } else if (command == "Input_Data_Off") {
        inputDataOn = false;
    } else if (command == "About") {
        // arg() fills the lowest marker left, whatever its place in the text: the build goes to
        // %1, localPort to %3, port to %4, host and the Tessil version to %5 and %6, timeout to
        // %7. The unused %2 does not matter, but a new value has to be numbered to fit this order
        // of calls.
        const QString text = QStringLiteral("----\nИнформация о сборке.\nВерсия модуля: %1\nВерсия Tessil: %6\n\n----\n"
                                            "Информация о работе модуля.\nЛокальный UDP-порт: %3\nУдаленный UDP-порт: %4\n"
                                            "Удаленный хост: %5\nТаймаут передачи: %7\n")
                                 .arg(QStringLiteral("5.4.18:eb0bac411f09"))
                                 .arg(localPort)
                                 .arg(port)
                                 .arg(host, getTessilVersion())
                                 .arg(timeout);
        SetAction(QByteArrayLiteral("About"), text.toUtf8(), QByteArray(), userId);
    } else if (command == "QuitSignal") {
        // The command is accepted only with user id -1; for other ids it is logged and ignored.
        if (userId != -1) {
            logMessage(tr("QuitSignal from user %1 ignored").arg(userId));
            return;
        }
        QCoreApplication::exit(0);
    }
}

void Wattrelay::NewData(uchar, QByteArray& data, TMyLocalSocket*)
{
    QDataStream in(data);
    // Sender and receiver have to use the same stream version, as it fixes how the tag, name and
    // body are encoded.
    in.setVersion(QDataStream::Qt_4_5);
    QByteArray tag;
    QString name;
    QByteArray body;
    in >> tag;
    // Data with another tag is dropped without a log line. So is data too short to hold a tag,
    // which leaves it empty.
    if (tag != "tempdb" && tag != "error" && tag != "tempdb_t")
        return;
    in >> name;
    inData(tr("New data") + QStringLiteral(": ") + name);
    in >> body;
    if (protocol != "UDP" && protocol != "TCP")
        return;
    // The name becomes a file name in the folder. A slash would lead to another folder, and a
    // leading dot could clash with .lock or a temporary name and would keep the file out of
    // storedFiles, so it would not be sent.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.startsWith(QLatin1Char('.'))) {
        logMessage(QStringLiteral("Can not create temporary file"));
        return;
    }
    // The tag is stored in front of the body, and SendOldData sends the file's content as it is:
    // "error" with a 10-byte body makes a 15-byte file. With UDP no call is needed, as the scan
    // finds the file.
    if (MakeTmpFile(tempDir + QLatin1Char('/') + name, tag + body) && protocol == "TCP")
        SendOldData();
}

bool Wattrelay::waitLock(const QString& lockPath)
{
    // Blocks the calling thread while it polls, for about 2 seconds at most, so the event loop
    // stands still meanwhile.
    QElapsedTimer t;
    t.start();
    while (QFile::exists(lockPath)) {
        const QFileInfo info(lockPath);
        // If the lock disappears after the exists() check, its time is invalid, secsTo gives 0,
        // and the next turn of the loop ends the wait.
        if (info.lastModified().secsTo(QDateTime::currentDateTime()) > StaleLockSeconds) {
            logMessage(QStringLiteral("Stale lock-file %1 removed").arg(lockPath));
            QFile::remove(lockPath);
            break;
        }
        if (t.elapsed() > 2000)
            return false;
        QThread::usleep(100);
    }
    return true;
}

bool Wattrelay::MakeTmpFile(const QString& path, const QByteArray& content)
{
    const QString lockPath = tempDir + QStringLiteral("/.lock");
    if (!waitLock(lockPath)) {
        logMessage(QStringLiteral("Can not open lock-file"));
        return false;
    }
    QFile lock(lockPath);
    // The existence of the file is the lock: the senders test for the name and take no system lock
    // on it.
    if (!lock.open(QIODevice::WriteOnly)) {
        logMessage(QStringLiteral("Can not open lock-file"));
        return false;
    }
    // Whole or not at all under its name: the drains would send a cut-off file left by a kill as
    // a whole one. The hidden temporary name is one they pass over (and no payload's name).
    const QFileInfo info(path);
    // For a payload named a1 this gives .a1.part. LoadSettings clears leftovers by the pattern
    // .*.part, so the two have to change together.
    const QString part = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part");
    const bool ok = writeDurable(path, content, part);
    if (!ok)
        logMessage(QStringLiteral("Can not create temporary file"));
    // The lock goes whether or not the write succeeded. Left behind, it would hold back both
    // senders, and NewData's own call of SendOldData would find it and put the drain off by a
    // second.
    lock.close();
    lock.remove();
    return ok;
}

void Wattrelay::SendOldData()
{
    // While the mode is Waiting it is not yet known whether frames should carry a key. The hello
    // or its timeout sets the mode and calls this again.
    if (tcp->state() != QAbstractSocket::ConnectedState || mode == LinkMode::Waiting)
        return;
    if (QFile::exists(tempDir + QStringLiteral("/.lock"))) {
        // However many calls meet the lock, one retry is scheduled at a time.
        if (!drainPending) {
            drainPending = true;
            QTimer::singleShot(1000, this, [this] {
                drainPending = false;
                SendOldData();
            });
        }
        return;
    }
    // Sent files stay in the folder until they are acknowledged or written, so without this set
    // each drain would send them again.
    QSet<QString> pending;
    for (const InFlight& f : inFlight)
        pending.insert(f.path);
    windowFull = false;
    for (const QString& name : storedFiles(tempDir)) {
        const QString path = tempDir + QLatin1Char('/') + name;
        if (pending.contains(path))
            continue;
        // Tested before each file, so the socket's buffer can pass 8 MiB by the last frame added.
        // windowFull records that files were left over, which is what lets the answers and writes
        // resume the drain.
        if (inFlight.size() >= MaxUnacknowledged || tcp->bytesToWrite() >= MaxUnwrittenBytes) {
            windowFull = true;
            return;
        }
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        if (f.size() > MaxFrameBody) {
            logMessage(QStringLiteral("Stored file %1 is over %2 bytes; kept, not sent").arg(path).arg(MaxFrameBody));
            continue;
        }
        const QByteArray content = f.readAll();
        f.close();
        if (tcp->state() != QAbstractSocket::ConnectedState)
            return;
        // A keyed body that would pass the frame limit goes plain.
        QByteArray key;
        // The key has to fit in the frame too, so the largest content sent with one is
        // MaxFrameBody less the marker and the key bytes. An empty key marks the frame as plain,
        // also in Acknowledged mode, and onBytesWritten then deletes its file.
        if (mode == LinkMode::Acknowledged && content.size() + SiteKeyed.size() + SiteKeyBytes <= MaxFrameBody)
            key = siteBodyKey(name, content);
        const QByteArray frame = siteFrame(key.isEmpty() ? content : SiteKeyed + key + content);
        if (tcp->write(frame) != frame.size())
            return; // the file stays for a later drain
        // The running total after adding a frame is that frame's end. Frames of 100 and 50 bytes
        // on a fresh connection get the ends 100 and 150; at 120 bytes written only the first is
        // complete.
        queuedBytes += frame.size();
        inFlight.append({path, queuedBytes, key});
        watchStall(false);
    }
}

void Wattrelay::onLinkReadable()
{
    // TCP may split an answer anywhere, so bytes collect in readBuffer from one call to the next.
    readBuffer += tcp->readAll();
    QList<QByteArray> bodies;
    if (!takeSiteFrames(readBuffer, bodies, 1024)) {
        logMessage(QStringLiteral("Unreadable answer from %1:%2; link closed").arg(host).arg(port));
        // The reconnect timer makes the link again, and the files still in the folder go on it.
        tcp->abort();
        return;
    }
    for (const QByteArray& b : bodies) {
        if (b == SiteHello) {
            // The hello may also come after the timeout has set Plain. Later frames then carry
            // keys, while those already queued without one are still deleted once written.
            helloTimer->stop();
            mode = LinkMode::Acknowledged;
            SendOldData();
        } else if (b.startsWith(SiteAck) && b.size() == SiteAck.size() + SiteKeyBytes) {
            acknowledged(b.mid(SiteAck.size()));
        }
    }
    // Resuming at half the window, 128 files, saves listing the folder again for each single
    // acknowledgement.
    if (windowFull && inFlight.size() <= MaxUnacknowledged / 2)
        SendOldData();
}

void Wattrelay::acknowledged(const QByteArray& key)
{
    for (int i = 0; i < inFlight.size(); ++i) {
        if (inFlight[i].key != key)
            continue;
        // The entry leaves the list before the file is removed. If the removal fails, the file no
        // longer counts as in flight and a later drain sends it again. A key that matches no entry
        // changes nothing.
        const QString path = inFlight.takeAt(i).path;
        if (!QFile::remove(path))
            inData(tr("Can not delete file %1").arg(path));
        watchStall(true);
        return;
    }
}

void Wattrelay::onHelloTimeout()
{
    if (mode != LinkMode::Waiting || tcp->state() != QAbstractSocket::ConnectedState)
        return;
    mode = LinkMode::Plain;
    logMessage(QStringLiteral("Server %1:%2 does not acknowledge; files are deleted once written").arg(host).arg(port));
    SendOldData();
}

void Wattrelay::onBytesWritten(qint64 bytes)
{
    // Counts all bytes of this connection, live messages included, just as queuedBytes does.
    writtenBytes += bytes;
    // A plain frame's file is deleted once the socket has written all of it, not when it was
    // queued; a keyed one waits for its acknowledgement.
    for (int i = 0; i < inFlight.size() && inFlight[i].end <= writtenBytes;) {
        // A keyed frame is stepped over and does not end the loop, as plain ones may stand behind
        // it. Ends grow along the list, so the first one past writtenBytes ends the search.
        if (!inFlight[i].key.isEmpty()) {
            ++i;
            continue;
        }
        const QString path = inFlight.takeAt(i).path;
        if (!QFile::remove(path))
            inData(tr("Can not delete file %1").arg(path));
    }
    // Comes after the removals, so that the timer stops if they emptied the list and the socket
    // has nothing left to write.
    watchStall(true);
    // A server that does not acknowledge answers nothing that would resume the drain.
    if (windowFull && inFlight.size() <= MaxUnacknowledged / 2 && tcp->bytesToWrite() <= MaxUnwrittenBytes / 2)
        SendOldData();
}

void Wattrelay::watchStall(bool progress)
{
    // Newly queued frames start the timer only if it is idle. If they restarted it, regular live
    // messages or new payloads could put off the stall without end on a link that takes nothing.
    if (inFlight.isEmpty() && tcp->bytesToWrite() == 0)
        stallTimer->stop();
    else if (progress || !stallTimer->isActive())
        stallTimer->start(stallWaitMs);
}

void Wattrelay::onStalled()
{
    if (tcp->state() != QAbstractSocket::ConnectedState)
        return;
    // A server that takes nothing more would hold the files and the socket's buffer for good:
    // the link is made again and the files go on it.
    logMessage(QStringLiteral("Server %1:%2 took nothing of %3 waiting frames within %4 ms; link closed, reconnecting")
                   .arg(host)
                   .arg(port)
                   .arg(inFlight.size())
                   .arg(stallWaitMs));
    // The log line above has to come first, since resetLink empties inFlight. No connection is
    // started here; timerEvent does that at its next reconnect tick.
    tcp->abort();
    resetLink();
}

void Wattrelay::resetLink()
{
    // Whatever was not written whole, or not acknowledged, goes again on the next connection.
    inFlight.clear();
    // Both counters and the ends in inFlight are relative to one connection, so they are cleared
    // together. An old total would make new frames look written too early or too late.
    queuedBytes = 0;
    writtenBytes = 0;
    readBuffer.clear();
    windowFull = false;
    mode = LinkMode::Waiting;
    helloTimer->stop();
    stallTimer->stop();
}

void Wattrelay::onDisconnected()
{
    resetLink();
}

void Wattrelay::tspSocketError(QAbstractSocket::SocketError error)
{
    // Only reports the error; timerEvent takes care of connecting again.
    inData(tr("Socket error: %1").arg(int(error)));
}

void Wattrelay::tspSocketConnected()
{
    // Has to come before helloTimer is started, because resetLink stops that timer.
    resetLink();
    inData(tr("Connection established."));
    // The drain starts on the server's "acks", or plain when none comes in time.
    helloTimer->start(helloWaitMs);
}
