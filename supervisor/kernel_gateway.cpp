// The TLS gateway: accepting connections, their notifications, cutting their byte streams into
// command frames, the dispatcher of the supervisor's own commands and forwarding. The login is in
// kernel_logins.cpp, the bounds on its password checks in kernel_loginchecks.cpp.

#include "supervisor/tkernelkeldrun.h"

#include "bus/dbsession.h"
#include "common/records.h"
#include "common/tlog.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSslCertificate>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QTimer>

#include <sys/ioctl.h>

namespace {

// Commands a logged-in user could use to stop a server or flood the panels; they pass only the
// admin check, with the same outcome as the supervisor's own admin commands.
bool isGuardedForward(const QByteArray& command)
{
    return command == "QuitSignal" || command == "SelfStop" || command == "ReloadConfig"
        || command == "Watch_Arrow_On" || command == "Watch_Arrow_Off" || command == "Input_Data_On"
        || command == "Input_Data_Off";
}

// Commands for servers outside the system, which check no sender: the site controller's service
// commands (one writes raw into its port) and the database utility server's check. Only an
// administrator's pass; others are logged and dropped, the connection stays.
bool isAdminOnlyForward(const QByteArray& command)
{
    return command.startsWith("Get_ZDevices_for_") || command == "Query_counter" || command == "Need_query"
        || command == "Reset_KS" || command == "Send_counter_number" || command == "Send_counters_numbers"
        || command == "Send_main_UIN" || command == "Write_direct_in_port" || command == "Send_KI_number"
        || command == "Start_Check_Seq";
}

} // namespace

bool TKernelKeldrun::floodLineDue(FloodTally& tally)
{
    ++tally.count;
    const qint64 now = loginClock.elapsed();
    if (tally.loggedAt >= 0 && now - tally.loggedAt < 1000)
        return false;
    tally.loggedAt = now;
    return true;
}

int TKernelKeldrun::handshakeStep(MySSlSocket* socket, qint64* since)
{
    if (socket->encryptedAt >= 0) {
        *since = socket->encryptedAt;
        return 3;
    }
    if (socket->silent) {
        *since = socket->acceptedAt;
        return 0;
    }
    // The gateway's answer to a whole hello is written or on its way.
    if (socket->answeredAt < 0 && (socket->bytesTaken > 0 || socket->encryptedBytesToWrite() > 0))
        socket->answeredAt = loginClock.elapsed();
    *since = socket->answeredAt >= 0 ? socket->answeredAt : socket->helloAt;
    return socket->answeredAt >= 0 ? 2 : 1;
}

// A connect costs its sender nothing, a place here up to the deadline of its step: its handshake's,
// or the login's once through it. When every place is taken the newcomer takes the place of the
// connection that has made the least progress for the longest, however many addresses a flood
// comes from: a genuine client's steps take moments, so it is never that one while a flood's
// connections wait.
MySSlSocket* TKernelKeldrun::leastProgress(int* places)
{
    *places = 0;
    const qint64 now = loginClock.elapsed();
    MySSlSocket* victim = nullptr;
    int victimStep = 0;
    qint64 victimSince = 0;
    bool victimStuck = false;
    for (MySSlSocket* s : qAsConst(adminSockets)) {
        // A login on its way to its check has its own bounds.
        if (s->authorized || s->loginPending || s->state() != QAbstractSocket::ConnectedState)
            continue;
        ++*places;
        qint64 since = 0;
        const int step = handshakeStep(s, &since);
        // Stuck: in its step for longer than a client takes for it.
        const bool stuck = now - since >= opts.silentGraceMs;
        bool better = !victim;
        if (victim && stuck != victimStuck)
            better = stuck;
        else if (victim && stuck)
            better = step < victimStep || (step == victimStep && since < victimSince);
        else if (victim)
            better = since < victimSince;
        if (better) {
            victim = s;
            victimStep = step;
            victimSince = since;
            victimStuck = stuck;
        }
    }
    return victim;
}

void TKernelKeldrun::makeHandshakeRoom()
{
    for (;;) {
        int places = 0;
        MySSlSocket* victim = leastProgress(&places);
        if (places < opts.handshakeLimit || !victim)
            return;
        // In a burst of accepts a client's hello may be here but not yet read: it is no silent one.
        if (victim->silent && beginHandshakeIfSent(victim))
            continue;
        dropForRoom(victim);
        return;
    }
}

void TKernelKeldrun::dropForRoom(MySSlSocket* victim)
{
    if (victim->silent) {
        dropCounted(victim, silentEvictions, [](int count, const QString& peer) {
            return tr("%1 silent connection(s) closed to make room for newer ones, the last from %2\n").arg(count).arg(peer);
        });
    } else if (victim->encryptedAt >= 0) {
        dropCounted(victim, idleEvictions, [](int count, const QString& peer) {
            return tr("%1 connection(s) through their TLS handshake that sent no login closed to make room, the last "
                      "from %2\n")
                .arg(count)
                .arg(peer);
        });
    } else {
        dropCounted(victim, handshakeEvictions, [this](int count, const QString& peer) {
            return tr("%1 TLS handshake(s) closed to make room: all %2 places were taken and theirs had made the "
                      "least progress, the last from %3\n")
                .arg(count)
                .arg(opts.handshakeLimit)
                .arg(peer);
        });
    }
}

bool TKernelKeldrun::bytesWaiting(MySSlSocket* socket)
{
    int waiting = 0;
    return socket->bytesAvailable() > 0
        || (::ioctl(int(socket->socketDescriptor()), FIONREAD, &waiting) == 0 && waiting > 0);
}

bool TKernelKeldrun::beginHandshakeIfSent(MySSlSocket* socket)
{
    if (!bytesWaiting(socket))
        return false;
    beginHandshake(socket);
    return true;
}

// The first bytes of a connection (its client hello) stay unread in the socket: the server side
// of the handshake reads them when it starts.
void TKernelKeldrun::beginHandshake(MySSlSocket* socket)
{
    socket->silent = false;
    disconnect(socket, &QSslSocket::readyRead, this, &TKernelKeldrun::AdminFirstBytes);
    connect(socket, SIGNAL(readyRead()), this, SLOT(AdminReady()));

    // Looked at for every handshake, so replaced files take effect with the next connection;
    // read again only when one changed.
    credentials.refresh(opts.appDir + QStringLiteral("/Certificates/"));
    socket->setLocalCertificate(credentials.certificate());
    socket->setPrivateKey(credentials.key());
    QSslConfiguration config = socket->sslConfiguration();
    // Client certificates verify against the gateway's own CA list only, not the system store.
    config.setCaCertificates(credentials.caList());
    if (requestCertificates) {
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        config.setPeerVerifyDepth(1);
    } else {
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
    }
    socket->setSslConfiguration(config);
    socket->helloAt = loginClock.elapsed();
    socket->startServerEncryption();
}

// One walk a moment for the deadlines of every handshake: thousands of timers of their own would
// cost a flood's every connect more than the rest of its handling.
void TKernelKeldrun::sweepHandshakes()
{
    const qint64 now = loginClock.elapsed();
    const QList<MySSlSocket*> sockets = adminSockets;
    for (MySSlSocket* s : sockets) {
        if (s->isEncrypted() || s->state() != QAbstractSocket::ConnectedState)
            continue;
        if (s->silent) {
            if (now - s->acceptedAt >= opts.silentMs)
                closeIfSilent(s);
        } else if (now - s->helloAt >= opts.handshakeMs) {
            closeIfStalled(s);
        } else if (now - s->helloAt >= opts.helloMs) {
            closeIfHelloStalled(s);
        }
    }
}

void TKernelKeldrun::closeIfHelloStalled(MySSlSocket* socket)
{
    // Bytes not read yet: the gateway, not the client, is late.
    qint64 since = 0;
    if (handshakeStep(socket, &since) >= 2 || bytesWaiting(socket))
        return;
    dropCounted(socket, helloClosings, [this](int count, const QString& peer) {
        return tr("%1 TLS handshake(s) whose hello was not whole within %2 ms of its first byte were closed, the "
                  "last from %3\n")
            .arg(count)
            .arg(opts.helloMs)
            .arg(peer);
    });
}

void TKernelKeldrun::closeOverLimit(MySSlSocket* socket)
{
    if (!adminSockets.contains(socket))
        return;
    if (floodLineDue(overLimitClosings)) {
        log(tr("Client %1 (user %2) takes nothing: more than %3 KiB wait for it, closed (%4 such)\n")
                .arg(socket->peerText())
                .arg(socket->userId())
                .arg(opts.clientLimitBytes / 1024)
                .arg(overLimitClosings.count));
        overLimitClosings.count = 0;
    }
    socket->abort();
}

void TKernelKeldrun::closeIfStalled(MySSlSocket* socket)
{
    dropCounted(socket, stalledClosings, [this](int count, const QString& peer) {
        return tr("%1 TLS handshake(s) not done within %2 ms were closed, the last from %3\n")
            .arg(count)
            .arg(opts.handshakeMs)
            .arg(peer);
    });
}

// The clients send their login as soon as their handshake is done: a connection that sends none
// only holds a descriptor. One address keeps at most idlePerAddress of them.
void TKernelKeldrun::watchLoginWait(MySSlSocket* socket)
{
    socket->encryptedAt = loginClock.elapsed();
    QTimer::singleShot(opts.loginWaitMs, socket, [this, socket]() {
        if (adminSockets.contains(socket) && !socket->authorized && !socket->loginPending)
            closeIdle(socket);
    });
    const QHostAddress address = socket->peerAddress();
    int idle = 0;
    MySSlSocket* oldest = nullptr;
    for (MySSlSocket* s : qAsConst(adminSockets)) {
        if (s->encryptedAt < 0 || s->authorized || s->loginPending || s->peerAddress() != address)
            continue;
        ++idle;
        if (!oldest)
            oldest = s;
    }
    if (idle > opts.idlePerAddress && oldest && oldest != socket
        && loginClock.elapsed() - oldest->encryptedAt >= opts.silentGraceMs)
        closeIdle(oldest);
}

void TKernelKeldrun::closeIdle(MySSlSocket* socket)
{
    dropCounted(socket, idleClosings, [](int count, const QString& peer) {
        return tr("%1 connection(s) through their TLS handshake sent no login and were closed, the last from %2\n")
            .arg(count)
            .arg(peer);
    });
}

void TKernelKeldrun::closeIfSilent(MySSlSocket* socket)
{
    if (beginHandshakeIfSent(socket))
        return;
    dropCounted(socket, silentClosings, [this](int count, const QString& peer) {
        return tr("%1 connection(s) sent nothing within %2 ms and were closed, the last from %3\n")
            .arg(count)
            .arg(opts.silentMs)
            .arg(peer);
    });
}

void TKernelKeldrun::dropCounted(MySSlSocket* socket, FloodTally& tally,
                                 const std::function<QString(int, const QString&)>& line)
{
    if (floodLineDue(tally)) {
        log(line(tally.count, socket->peerText()));
        tally.count = 0;
    }
    dropStranger(socket);
}

void TKernelKeldrun::dropStranger(MySSlSocket* socket)
{
    dropLoginCheck(socket);
    adminSockets.removeAll(socket);
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
}

void TKernelKeldrun::newConnection(MySSlSocket* socket)
{
    socket->acceptedAt = loginClock.elapsed();
    makeHandshakeRoom();

    connect(socket, SIGNAL(encrypted()), this, SLOT(AdminEncrypted()));
    connect(socket, SIGNAL(connected()), this, SLOT(AdminConnected()));
    connect(socket, &QSslSocket::readyRead, this, &TKernelKeldrun::AdminFirstBytes);
    connect(socket, SIGNAL(errorOccurred(QAbstractSocket::SocketError)), this,
            SLOT(AdminError(QAbstractSocket::SocketError)));
    connect(socket, SIGNAL(disconnected()), this, SLOT(AdminDisconnected()));
    connect(socket, SIGNAL(sslErrors(QList<QSslError>)), this, SLOT(sslErrors(QList<QSslError>)));
    connect(socket, SIGNAL(stateChanged(QAbstractSocket::SocketState)), this,
            SLOT(AdminStateChanged(QAbstractSocket::SocketState)));

    // Events are small and must not wait for the peer's acknowledgements.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);

    // Answers, alarms and messages are never thinned out: a peer that takes none of them is
    // closed rather than grow the supervisor without end. Closed once the writer is done.
    socket->writeLimit = opts.clientLimitBytes;
    connect(socket, &MySSlSocket::overLimit, socket, [this, socket]() { closeOverLimit(socket); },
            Qt::QueuedConnection);

    // The handshake starts with the client's first byte (AdminFirstBytes); its deadlines are
    // sweepHandshakes'.

    adminSockets.append(socket);
}

void TKernelKeldrun::acceptFailed(QAbstractSocket::SocketError error)
{
    // Out of descriptors: the connection not logged in that has made the least progress for the
    // longest goes, as when every place is taken.
    int places = 0;
    MySSlSocket* victim = leastProgress(&places);
    if (floodLineDue(acceptFailures)) {
        log(tr("%1 connection(s) could not be accepted (%2)%3\n")
                .arg(acceptFailures.count)
                .arg(adminServer->errorString())
                .arg(victim ? tr(": a connection not logged in from %1 closed to make room").arg(victim->peerText())
                            : QString()));
        acceptFailures.count = 0;
    }
    Q_UNUSED(error);
    if (victim)
        dropStranger(victim);
    // Accepting again at once would only fail again while the descriptor is not yet free.
    QTimer::singleShot(victim ? 0 : 200, adminServer, [this]() {
        if (adminServer->isListening())
            adminServer->resumeAccepting();
    });
}

void TKernelKeldrun::AdminFirstBytes()
{
    auto* socket = qobject_cast<MySSlSocket*>(sender());
    if (socket && socket->silent)
        beginHandshake(socket);
}

void TKernelKeldrun::AdminEncrypted()
{
    auto* socket = qobject_cast<MySSlSocket*>(sender());
    if (!socket)
        return;
    const QSslCipher cipher = socket->sessionCipher();
    log(QStringLiteral("Admin encrypted: %1, %2 (%3/%4)\n")
            .arg(cipher.authenticationMethod(), cipher.name())
            .arg(cipher.usedBits())
            .arg(cipher.supportedBits()));
    socket->missedCount = -1;
    watchLoginWait(socket);
}

void TKernelKeldrun::AdminConnected()
{
    if (!qobject_cast<MySSlSocket*>(sender()))
        return;
    log(tr("Connected from client \n"));
}

void TKernelKeldrun::AdminError(QAbstractSocket::SocketError)
{
    auto* socket = qobject_cast<MySSlSocket*>(sender());
    if (!socket)
        return;
    log(tr("Server socket error: %1 - : %2:%3\n")
            .arg(socket->errorString(), socket->peerAddress().toString())
            .arg(socket->peerPort()));
    socket->abort();
}

void TKernelKeldrun::AdminStateChanged(QAbstractSocket::SocketState state)
{
    auto* socket = qobject_cast<MySSlSocket*>(sender());
    if (!socket)
        return;
    if (state == QAbstractSocket::UnconnectedState) {
        dropLoginCheck(socket);
        socket->deleteLater();
    }
}

void TKernelKeldrun::sslErrors(const QList<QSslError>& errors)
{
    auto* socket = qobject_cast<MySSlSocket*>(sender());
    if (!socket)
        return;
    QString text;
    bool onlyMissingPeer = !errors.isEmpty();
    for (const QSslError& error : errors) {
        if (error.error() == QSslError::NoPeerCertificate)
            continue;
        onlyMissingPeer = false;
        text += tr("CLIENT SSL: error %1\n").arg(error.errorString());
    }
    if (!text.isEmpty())
        log(text);
    // A client that presents no certificate is welcome; one that presents a bad one is not.
    if (onlyMissingPeer)
        socket->ignoreSslErrors(errors);
}

void TKernelKeldrun::AdminReady()
{
    auto* socket = qobject_cast<MySSlSocket*>(sender());
    if (!socket || socket->share.held)
        return;
    socket->cutter.append(socket->readAll());
    readFrames(socket);
    // Before login nothing large is expected: what waits unread (behind a pending password
    // check, say) counts against the same cap as one frame.
    if (!socket->authorized && adminSockets.contains(socket)
        && socket->cutter.buffered() > Gateway::MaxUnreadBeforeLogin + 4) {
        log(tr("Gateway connection %1 holds more than %2 unread bytes before login; connection closed\n")
                .arg(socket->peerText())
                .arg(Gateway::MaxUnreadBeforeLogin));
        socket->cutter.clear();
        dropLoginCheck(socket);
        socket->abort();
    }
}

void TKernelKeldrun::readFrames(MySSlSocket* socket)
{
    for (;;) {
        // A command may have closed the connection (failed admin check, refused login, ...);
        // during a login the frames after it wait for its verdict.
        if (!adminSockets.contains(socket) || socket->state() != QAbstractSocket::ConnectedState
            || socket->loginPending)
            return;
        // Over its share of the servers: the rest waits until it is within it again.
        if (overShare(socket)) {
            holdShare(socket);
            return;
        }
        QByteArray body;
        bool archive = false;
        // An archive is an administrator's: nobody else's link waits for one of its size.
        const FrameCutter::Result result = socket->cutter.nextCommandBody(socket->frameSize, body, socket->authorized, [&]() {
            archive = true;
            return isAdministrator(socket);
        });
        if (result == FrameCutter::NeedMore)
            return;
        if (result == FrameCutter::TooLarge) {
            const quint32 limit = !socket->authorized ? Gateway::MaxFrameBeforeLogin : Gateway::MaxFrame;
            log(tr("Gateway frame from %1 declares more than %2 bytes%3; connection closed\n")
                    .arg(socket->peerText())
                    .arg(limit)
                    .arg(archive ? tr(" (an archive, which only an administrator sends)") : QString()));
            socket->cutter.clear();
            socket->abort();
            return;
        }
        // A login takes a few frames: more before it only cost the gateway.
        if (!socket->authorized && ++socket->framesBeforeLogin > Gateway::MaxFramesBeforeLogin) {
            dropCounted(socket, earlyFrameClosings, [](int count, const QString& peer) {
                return tr("%1 connection(s) sent more than %2 frames before a login and were closed, the last from %3\n")
                    .arg(count)
                    .arg(Gateway::MaxFramesBeforeLogin)
                    .arg(peer);
            });
            return;
        }
        CommandFrame frame;
        if (!decodeCommandBody(body, frame)) {
            log(tr("Malformed gateway frame of %1 bytes from %2 dropped\n").arg(body.size()).arg(socket->peerText()));
            continue;
        }
        if (!dispatch(socket, frame))
            return;
    }
}

bool TKernelKeldrun::isAdministrator(MySSlSocket* socket, bool* failed)
{
    QSqlQuery query;
    const bool ran = execSql(query, QStringLiteral("SELECT \"Id\" FROM \"Connections\" WHERE \"Id\" = ? AND \"Admin\" = true"),
                             {socket->userId()});
    if (failed)
        *failed = !ran;
    return ran && query.next();
}

bool TKernelKeldrun::adminCheck(MySSlSocket* socket)
{
    bool failed = false;
    if (isAdministrator(socket, &failed))
        return true;
    if (failed) {
        // The database, not the user, failed: the command is dropped and the connection stays.
        log(tr("Admin check of %1 not possible; command dropped\n").arg(socket->peerText()));
        return false;
    }
    // Told why before the close: a panel whose user lost the right meanwhile would otherwise find
    // the supervisor up at once and take the close for another login of the same user.
    if (socket->authorized && socket->isEncrypted())
        sendToClient(socket,
                     encodeEventFrame(0, QByteArrayLiteral("Information"), QByteArray(kNoAdminRightNotice), QByteArray(""),
                                      QColor(Qt::black)),
                     0);
    socket->close();
    return false;
}

// The supervisor's own commands are those placed as writers and readers (kernel_commands.cpp):
// one list, so a command dispatch takes is shared out and walked by its placement alike.
QList<QByteArray> TKernelKeldrun::ownCommands()
{
    return writingCommands() + readingCommands();
}

bool TKernelKeldrun::dispatch(MySSlSocket* socket, CommandFrame& frame)
{
    const QByteArray& c = frame.command;
    // Before login only what a login needs acts; nothing reaches a server.
    if (!socket->authorized && c != "Autorization" && c != "CheckProtocolVers" && c != "Pong")
        return true;

    if (c == "Save_shema") {
        if (adminCheck(socket)) {
            QString why;
            SaveShema(frame.data, &why);
            answerSaveShema(socket, why);
        }
    } else if (c == "GetServersName") {
        getServersName(socket);
    } else if (c == "Add_new_plugin") {
        addNewPluginCommand(socket, frame.data);
    } else if (c == "Reread") {
        if (adminCheck(socket))
            return reread(socket);
    } else if (c == "ExamineUpdateVersion") {
        examineUpdateVersion(socket, frame.data);
    } else if (c == "GetSystemSetting") {
        if (adminCheck(socket)) {
            QByteArray out;
            GetSystemSettings(out);
            answer(socket, QByteArrayLiteral("GetSystemSetting"), out);
        }
    } else if (c == "SaveSystemSettings") {
        if (adminCheck(socket))
            saveSystemSettings(socket, frame.data);
    } else if (c == "Load_shema") {
        if (adminCheck(socket)) {
            QByteArray out;
            LoadShema(out);
            answer(socket, QByteArrayLiteral("PluginsInfo"), pluginsInfo());
            answer(socket, QByteArrayLiteral("Shema"), out);
        }
    } else if (c == "Autorization") {
        return login(socket, frame.data);
    } else if (c == "Select_Login") {
        socket->setUserId(-3);
        forward(socket, frame);
    } else if (c == "CheckProtocolVers") {
        checkProtocolVers(socket, frame.data);
    } else if (c == "Start_programm") {
        if (adminCheck(socket))
            startProgramm(QString::fromUtf8(frame.receiver));
    } else if (c == "Stop_programm") {
        if (adminCheck(socket))
            stopProgramm(QString::fromUtf8(frame.receiver));
    } else if (c == "Restart_programms") {
        if (adminCheck(socket))
            restartProgramms();
    } else if (c == "CloseServerCommand_StopTimer") {
        if (adminCheck(socket)) {
            updateTimer->stop();
            updateArchive.clear();
        }
    } else if (c == "CloseServerCommand_StartTimer") {
        if (adminCheck(socket))
            return closeServerStartTimer(socket, frame.data);
    } else if (c == "Get_connection") {
        getConnection(socket);
    } else if (c == "Get_Plugin_Settings") {
        if (adminCheck(socket))
            getPluginSettings(socket, frame.receiver);
    } else if (c == "Set_Plugin_Settings") {
        if (adminCheck(socket))
            setPluginSettings(socket, frame.receiver, frame.data);
    } else if (c == "Read_Plugin_Logs") {
        if (adminCheck(socket))
            readPluginLogs(socket, frame.receiver, frame.data);
    } else if (c == "Pong") {
        // Banked pongs would keep a dead connection alive: never below the post-handshake floor.
        // A pong from a peer that took nothing since the last ping answers no ping: sent
        // blindly, it would keep a reader of nothing open while its backlog grows here.
        if (!socket->takesNothing)
            socket->missedCount = qMax(-1, socket->missedCount - 1);
    } else if (c == "DisconnectUser") {
        if (adminCheck(socket))
            return disconnectUser(socket, frame.receiver);
    } else if (c == "MessageToUserFromAdmin") {
        if (adminCheck(socket))
            return messageToUser(socket, frame.receiver, frame.data);
    } else {
        if (isGuardedForward(c) && !adminCheck(socket))
            return true;
        if (isAdminOnlyForward(c)) {
            if (!isAdministrator(socket)) {
                log(tr("Command %1 for %2 from %3 (user %4) dropped: administrators only\n")
                        .arg(QString::fromLatin1(c), QString::fromUtf8(frame.receiver), socket->peerText())
                        .arg(socket->userId()));
                return true;
            }
        }
        forward(socket, frame);
    }
    return true;
}

void TKernelKeldrun::forward(MySSlSocket* socket, const CommandFrame& frame)
{
    // A link that has not announced itself has no name, and an empty receiver names nothing. A
    // connection not logged in is nobody's: no server gets its frames.
    if (frame.receiver.isEmpty() || !socket->authorized)
        return;
    const QByteArray bus = BusFrame::encodeCommand(frame.command, frame.data, socket->userId());
    const QList<TMyLocalSocket*> links = connector->inConnections;
    bool named = false;
    bool delivered = false;
    for (TMyLocalSocket* link : links) {
        if (link->peerName == frame.receiver) {
            named = true;
            if (writeToServer(link, bus, ToServer::Command)) {
                noteRequest(socket, link, bus.size());
                delivered = true;
            }
        }
    }
    if (delivered)
        return;
    // No answer will come: the panel is told so that it waits for none (its request names the
    // command, the data the server). A server that takes nothing is logged where it is written.
    if (!named) {
        // A line a second for each command and server: a client repeating one must not fill the log.
        if (undeliveredLines.size() > 256)
            undeliveredLines.clear();
        FloodTally& tally = undeliveredLines[frame.command + '\n' + frame.receiver];
        if (floodLineDue(tally)) {
            const QString times = tally.count > 1 ? tr(" (%1 times)").arg(tally.count) : QString();
            log(tr("Command %1 for %2 from %3 dropped: the server is not running%4\n")
                    .arg(QString::fromLatin1(frame.command), QString::fromUtf8(frame.receiver), socket->peerText(),
                         times));
            tally.count = 0;
        }
    }
    if (socket->fromPanel && socket->isEncrypted())
        socket->write(encodeEventFrame(0, QByteArrayLiteral("Not_delivered"), frame.command, frame.receiver,
                                       QColor(Qt::red)));
}

void TKernelKeldrun::checkProtocolVers(MySSlSocket* socket, const QByteArray& data)
{
    bool ok = false;
    const double version = QString::fromUtf8(data).toDouble(&ok);
    answer(socket, ok && version >= 2.0 ? QByteArrayLiteral("CheckProtocolVers_true") : QByteArrayLiteral("CheckProtocolVers_false"),
           QByteArray(""));
}
