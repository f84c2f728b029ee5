// The TLS gateway: accepting connections, their notifications, cutting their byte streams into
// command frames, the dispatcher of the supervisor's own commands, forwarding and the login.

#include "supervisor/tkernelkeldrun.h"

#include "bus/dbsession.h"
#include "common/password.h"
#include "common/records.h"
#include "common/tlog.h"

#include <QDateTime>
#include <QFutureInterface>
#include <QFutureWatcher>
#include <QPointer>
#include <QThreadPool>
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
        dropCounted(victim, silentEvictions, [this](int count, const QString& peer) {
            return tr("%1 silent connection(s) closed to make room for newer ones, the last from %2\n").arg(count).arg(peer);
        });
    } else if (victim->encryptedAt >= 0) {
        dropCounted(victim, idleEvictions, [this](int count, const QString& peer) {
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
    dropCounted(socket, idleClosings, [this](int count, const QString& peer) {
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
    if (!socket)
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
            delivered = writeToServer(link, bus, ToServer::Command) || delivered;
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

namespace {

struct LoginCandidate
{
    int id = 0;
    QString stored;
};

} // namespace

struct LoginVerdict
{
    bool cancelled = false; // the connection went before the check began
    bool accepted = false;
    int id = 0;
    QString newHash; // set when the stored form must be replaced
    QString verified; // the stored form the password matched
};

namespace {

// Runs on a pool thread: the password hash is slow on purpose and must not stall the gateway.
// Every check verifies one hash of each stored cost: the candidate's own at its cost, a dummy at
// the others. The time of the answer then tells neither whether the login exists nor how old its
// hash is.
LoginVerdict verifyCandidates(const QList<LoginCandidate>& candidates, const QString& password,
                              const std::shared_ptr<PendingLogin>& job, const QList<PasswordCost>& costs,
                              const std::shared_ptr<TKernelKeldrun::HashTally>& tally)
{
    LoginVerdict verdict;
    if (job->cancelled) {
        verdict.cancelled = true;
        return verdict;
    }
    auto count = [&tally](const PasswordCost& cost) {
        ++tally->checks;
        tally->work += qint64(cost.memoryBytes >> 10) * qint64(cost.passes);
    };
    QList<PasswordCost> left = costs;
    for (const LoginCandidate& c : candidates) {
        PasswordCost cost;
        if (storedPasswordCost(c.stored, &cost)) {
            count(cost);
            left.removeOne(cost);
        }
        bool rehash = false;
        if (verifyPassword(password, c.stored, &rehash)) {
            verdict.accepted = true;
            verdict.id = c.id;
            verdict.verified = c.stored;
            if (rehash)
                verdict.newHash = hashPassword(password);
            break;
        }
    }
    for (const PasswordCost& cost : qAsConst(left)) {
        count(cost);
        verifyPassword(password, dummyPasswordHash(cost));
    }
    return verdict;
}

} // namespace

int TKernelKeldrun::loginFailuresOf(const QString& address, const QString& login)
{
    return failureCount(PendingLogin::keyOf(address, login));
}

qint64 TKernelKeldrun::loginWaitOf(const QString& address, const QString& login)
{
    return loginDelay(PendingLogin::keyOf(address, login));
}

int TKernelKeldrun::loginChecksOf(const QString& address, const QString& login) const
{
    return checksOfName.value(PendingLogin::keyOf(address, login)).count;
}

int TKernelKeldrun::addressFailuresOf(const QString& address)
{
    auto it = addressFailures.find(address);
    if (it == addressFailures.end())
        return 0;
    const qint64 from = loginClock.elapsed() - opts.loginAddressWindowMs;
    while (!it->times.isEmpty() && it->times.first() < from)
        it->times.removeFirst();
    if (it->times.isEmpty() && it->turns.isEmpty()) {
        addressFailures.erase(it);
        return 0;
    }
    return it->times.size();
}

qint64 TKernelKeldrun::addressDelay(const QString& address)
{
    const int count = addressFailuresOf(address);
    if (count < opts.loginAddressFailures || count == 0)
        return 0;
    const AddressFailures& f = addressFailures[address];
    return turnDelay(count - opts.loginAddressFailures, f.times.last(), f.lastStart, f.turns);
}

qint64 TKernelKeldrun::turnDelay(int beyondFree, qint64 lastFailure, qint64 lastStart, const QList<qint64>& turns) const
{
    const int doublings = qMin(beyondFree, 16);
    const qint64 step = qMin<qint64>(qint64(opts.loginFailureDelayMs) << doublings, opts.loginMaxDelayMs);
    const qint64 now = loginClock.elapsed();
    // One at a time: a step after the last failure, the last start and every turn still held.
    qint64 slot = qMax(now, lastFailure + step);
    if (lastStart >= 0)
        slot = qMax(slot, lastStart + step);
    for (const qint64 held : turns)
        slot = qMax(slot, held + step);
    return slot - now;
}

bool TKernelKeldrun::holdForAddress(MySSlSocket* socket, const std::shared_ptr<PendingLogin>& job)
{
    // Known names and unknown ones alike: the time of the answer must not tell them apart.
    if (job->addressHeld || loggedInFrom(job->throttleKey()))
        return false;
    const qint64 delay = addressDelay(job->address);
    if (delay <= 0)
        return false;
    job->addressHeld = true;
    if (heldFrom.value(job->address) >= opts.loginWaitingPerAddress) {
        if (floodLineDue(heldRefusals)) {
            log(tr("Too many logins from %1 waiting after failed ones under many names: connection closed\n")
                    .arg(socket->peerText()));
            heldRefusals.count = 0;
        }
        socket->abort();
        return true;
    }
    if (!roomToHold(socket, job->address))
        return true;
    AddressFailures& f = addressFailures[job->address];
    job->addressSlot = loginClock.elapsed() + delay;
    f.turns.append(job->addressSlot);
    job->addressWaiting = true;
    countHeld(job->address, 1);
    QTimer::singleShot(int(delay), socket, [this, socket, job]() { startLoginCheck(socket, job); });
    return true;
}

int TKernelKeldrun::failureCount(const QString& key)
{
    auto it = loginFailures.find(key);
    if (it == loginFailures.end())
        return 0;
    if (it->turns.isEmpty() && loginClock.elapsed() - it->lastFailure > opts.loginForgetMs) {
        loginFailures.erase(it);
        return 0;
    }
    return it->count;
}

qint64 TKernelKeldrun::loginDelay(const QString& key)
{
    const NameChecks checking = checksOfName.value(key);
    const int count = failureCount(key) + checking.count;
    if (count < opts.loginFreeFailures || count == 0)
        return 0;
    const LoginFailures f = loginFailures.value(key);
    const qint64 lastStart = checking.count > 0 ? qMax(f.lastStart, checking.lastStart) : f.lastStart;
    return turnDelay(count - opts.loginFreeFailures, f.lastFailure, lastStart, f.turns);
}

void TKernelKeldrun::loginFailed(const PendingLogin& job)
{
    const QString key = job.throttleKey();
    const int before = failureCount(key);
    LoginFailures& f = loginFailures[key];
    f.count = before + 1;
    f.lastFailure = loginClock.elapsed();
    // The name is not logged: a password typed into the login field must not reach the log.
    if (f.count == opts.loginFreeFailures)
        log(tr("%1 failed logins from %2 under one login name: its further attempts are slowed down\n")
                .arg(f.count)
                .arg(job.address));
    // The address's failures across names; a good login of any name clears none of them.
    addressFailuresOf(job.address);
    AddressFailures& a = addressFailures[job.address];
    a.times.append(f.lastFailure);
    // Only the count up to some way past the bound matters.
    while (a.times.size() > opts.loginAddressFailures + 32)
        a.times.removeFirst();
    if (a.times.size() == opts.loginAddressFailures)
        log(tr("%1 failed logins from %2 under various login names: its attempts at unknown or failing names "
               "are slowed down\n")
                .arg(a.times.size())
                .arg(job.address));
    if (addressFailures.size() > 4096) {
        for (auto it = addressFailures.begin(); it != addressFailures.end();) {
            if (it->turns.isEmpty() && it->times.last() < f.lastFailure - opts.loginAddressWindowMs)
                it = addressFailures.erase(it);
            else
                ++it;
        }
    }
    // Names that stopped failing long ago are forgotten; the table stays small.
    if (loginFailures.size() > 4096) {
        const qint64 now = f.lastFailure;
        for (auto it = loginFailures.begin(); it != loginFailures.end();) {
            if (it->turns.isEmpty() && now - it->lastFailure > opts.loginForgetMs)
                it = loginFailures.erase(it);
            else
                ++it;
        }
    }
}

void TKernelKeldrun::releaseLoginSlot(const std::shared_ptr<PendingLogin>& job)
{
    // The turn goes back: the next attempt need not wait for a connection that has gone.
    if (job->waiting) {
        job->waiting = false;
        countHeld(job->address, -1);
        auto it = loginFailures.find(job->throttleKey());
        if (it != loginFailures.end())
            it->turns.removeOne(job->slot);
    }
    if (job->addressWaiting) {
        job->addressWaiting = false;
        countHeld(job->address, -1);
        auto it = addressFailures.find(job->address);
        if (it != addressFailures.end())
            it->turns.removeOne(job->addressSlot);
    }
}

void TKernelKeldrun::countHeld(const QString& address, int change)
{
    heldLogins += change;
    int& from = heldFrom[address];
    from += change;
    if (from <= 0)
        heldFrom.remove(address);
}

bool TKernelKeldrun::roomToHold(MySSlSocket* socket, const QString& address)
{
    const int from = heldFrom.value(address);
    if (from < opts.loginWaitingPerAddress && heldLogins < opts.loginWaitingLimit)
        return true;
    if (floodLineDue(heldRefusals)) {
        log(tr("Logins waiting after failed ones: %1 from %2, %3 in all; %4 more closed unanswered, the last from %5\n")
                .arg(from)
                .arg(address)
                .arg(heldLogins)
                .arg(heldRefusals.count)
                .arg(socket->peerText()));
        heldRefusals.count = 0;
    }
    socket->abort();
    return false;
}

void TKernelKeldrun::countCheck(const std::shared_ptr<PendingLogin>& job, int change)
{
    if (job->counted == (change > 0))
        return;
    job->counted = change > 0;
    loginChecks += change;
    int& from = checksFrom[job->address];
    from += change;
    if (from <= 0) {
        checksFrom.remove(job->address);
        checkTurns.remove(job->address);
    }
    if (job->vouched) {
        int& vouched = vouchedChecksFrom[job->address];
        vouched += change;
        if (vouched <= 0)
            vouchedChecksFrom.remove(job->address);
    }
    NameChecks& name = checksOfName[job->throttleKey()];
    name.count += change;
    if (change > 0)
        name.lastStart = loginClock.elapsed();
    if (name.count <= 0)
        checksOfName.remove(job->throttleKey());
}

bool TKernelKeldrun::checkQueueFull(MySSlSocket* socket)
{
    if (loginChecks < opts.loginQueueLimit)
        return false;
    // Honest clients in a burst (a restart's) come again a moment later.
    if (floodLineDue(busyAnswers)) {
        log(tr("Too many logins waiting for their password check (%1): %2 login(s) answered busy, the last "
               "from %3\n")
                .arg(loginChecks)
                .arg(busyAnswers.count)
                .arg(socket->peerText()));
        busyAnswers.count = 0;
    }
    answerAndClose(socket, QByteArrayLiteral("Login_busy"));
    return true;
}

bool TKernelKeldrun::login(MySSlSocket* socket, const QByteArray& data)
{
    QDataStream in(data);
    in.setVersion(Gateway::StreamVersion);
    auto job = std::make_shared<PendingLogin>();
    in >> job->login >> job->password >> job->revision >> job->fromPanel;
    job->address = socket->peerAddress().toString();

    // Repeated failures of one name from one address: its attempts wait their turn, one at a time,
    // on a wait list of their own; only a check about to run takes a place in the check queue.
    const qint64 delay = loginDelay(job->throttleKey());
    job->clean = failureCount(job->throttleKey()) == 0 && addressFailuresOf(job->address) == 0;
    // Behind one router, a colleague's login vouches for the address while nothing fails there,
    // for loginVouchedAtOnce names strange to it at a time: those under way may be failing, and a
    // wave under many names sent at once gets no more vouched. The rest go in turn.
    const bool ownPair = loggedInFrom(job->throttleKey());
    job->vouched = !ownPair && job->clean && vouchedChecksFrom.value(job->address) < opts.loginVouchedAtOnce
        && loggedInFrom(job->address);
    job->known = ownPair || job->vouched;
    if (delay > 0) {
        LoginFailures& f = loginFailures[job->throttleKey()];
        if (f.turns.size() >= opts.loginWaitingPerLogin) {
            if (floodLineDue(heldRefusals)) {
                log(tr("Too many logins from %1 waiting after failed ones: connection closed\n").arg(socket->peerText()));
                heldRefusals.count = 0;
            }
            socket->abort();
            return false;
        }
        if (!roomToHold(socket, job->address))
            return false;
        job->slot = loginClock.elapsed() + delay;
        loginFailures[job->throttleKey()].turns.append(job->slot);
        job->waiting = true;
        countHeld(job->address, 1);
    } else if (checkQueueFull(socket)) {
        return false;
    }

    socket->loginPending = true;
    socket->pendingLogin = job;
    if (delay > 0)
        QTimer::singleShot(int(delay), socket, [this, socket, job]() { startLoginCheck(socket, job); });
    else
        startLoginCheck(socket, job);
    return false;
}

void TKernelKeldrun::startLoginCheck(MySSlSocket* socket, const std::shared_ptr<PendingLogin>& job)
{
    const bool heldByName = job->waiting;
    const bool heldByAddress = job->addressWaiting;
    releaseLoginSlot(job);
    if (heldByName) {
        auto it = loginFailures.find(job->throttleKey());
        if (it != loginFailures.end())
            it->lastStart = loginClock.elapsed();
    }
    if (heldByAddress) {
        auto it = addressFailures.find(job->address);
        if (it != addressFailures.end())
            it->lastStart = loginClock.elapsed();
    }
    if (job->cancelled)
        return;
    // Its turn has come: now it needs a place in the check queue.
    if ((heldByName || heldByAddress) && loginChecks >= opts.loginQueueLimit) {
        socket->loginPending = false;
        socket->pendingLogin.reset();
        checkQueueFull(socket);
        return;
    }

    QList<LoginCandidate> candidates;
    if (!job->login.isNull()) {
        // A login must not wait out the pause between two attempts to reopen the database.
        reopenDatabaseSoon(dbConnectionName, 500);
        QSqlQuery query;
        if (execSql(query, QStringLiteral("SELECT \"Id\", \"Password\" FROM \"Connections\" WHERE \"Login\" = ? ORDER BY \"Id\""),
                    {job->login})) {
            while (query.next())
                candidates.append(LoginCandidate{query.value(0).toInt(), query.value(1).toString()});
        } else {
            // Refused, but not the user's failure: the address is not slowed down for it.
            job->databaseFailed = true;
        }
    }
    if (job->databaseFailed) {
        finishLoginCheck(socket, job, LoginVerdict());
        return;
    }
    if (holdForAddress(socket, job))
        return;

    // Its turn: one after its address's last one still waiting, and
    // after those begun, so a wave from a few addresses does not queue a login from elsewhere
    // behind all of it, and a flood from ever new addresses does not put a second login from one
    // address (operators behind one router) off for as long as it lasts.
    if (loginChecks == 0) {
        checkClock = 0;
        checkTurns.clear();
    }
    job->turn = qMax(checkClock, checkTurns.value(job->address)) + 1;
    checkTurns[job->address] = job->turn;
    countCheck(job, 1);
    // The verdict comes back on this thread; until then the connection's further frames wait.
    // Not the socket's: a check whose connection went still reports its verdict.
    auto* watcher = new QFutureWatcher<LoginVerdict>(this);
    const QPointer<MySSlSocket> guard(socket);
    connect(watcher, &QFutureWatcher<LoginVerdict>::finished, this, [this, guard, watcher, job]() {
        const LoginVerdict verdict = watcher->result();
        watcher->deleteLater();
        if (!guard && !job->cancelled) {
            job->cancelled = true;
            countCheck(job, -1);
        }
        finishLoginCheck(guard.data(), job, verdict);
    });
    // Until the stored costs are read, today's stands for them.
    const QList<PasswordCost> costs = storedCosts.isEmpty() ? QList<PasswordCost>{passwordCost()} : storedCosts;
    QFutureInterface<LoginVerdict> verdict;
    verdict.reportStarted();
    watcher->setFuture(verdict.future());
    const bool held = heldByName || heldByAddress;
    const qint64 lag = held ? opts.loginHeldLagTurns : job->clean ? 0 : opts.loginUncleanLagTurns;
    const int priority = loginCheckPriority(job->known && !held, job->turn + lag);
    const QString password = job->password;
    const std::shared_ptr<HashTally> tally = hashTally;
    loginPool->start(
        [verdict, candidates, password, job, costs, tally]() mutable {
            verdict.reportResult(verifyCandidates(candidates, password, job, costs, tally));
            verdict.reportFinished();
        },
        priority);
}

int TKernelKeldrun::loginCheckPriority(bool known, qint64 turn)
{
    const int band = 400000000;
    return (known ? 2 : 1) * band - int(qBound<qint64>(0, turn, band - 1));
}

void TKernelKeldrun::finishLoginCheck(MySSlSocket* socket, const std::shared_ptr<PendingLogin>& job,
                                      const LoginVerdict& verdict)
{
    if (verdict.cancelled)
        return; // counted off when the connection went, before its check began
    if (job->cancelled) {
        // Counted off when the connection went (the socket may be gone). Its hash was worked all
        // the same: a wrong one is a failure, or closing before each answer would keep a name
        // unslowed and an address clean for good.
        if (!verdict.accepted && !job->databaseFailed)
            loginFailed(*job);
        return;
    }
    job->password.fill(QLatin1Char(' '));
    checkClock = qMax(checkClock, job->turn);
    countCheck(job, -1);
    socket->loginPending = false;
    socket->pendingLogin.reset();
    if (!adminSockets.contains(socket) || socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (job->databaseFailed) {
        // Not the user's failure: his client says the server is unavailable and comes again.
        log(tr("Login from %1 not checked: the database does not answer\n").arg(socket->peerText()));
        answerAndClose(socket, QByteArrayLiteral("Login_unavailable"));
        return;
    }
    if (!verdict.accepted) {
        loginFailed(*job);
        refuseLogin(socket);
        return;
    }
    // The failures stay counted: a good login must not give a guesser at the same name its free
    // attempts back.
    if (!verdict.newHash.isEmpty())
        storeHash(verdict.id, verdict.newHash, verdict.verified);
    rememberLogin(job->throttleKey());
    rememberLogin(job->address);
    acceptLogin(socket, verdict.id, job->login, job->revision, job->fromPanel);
    readFrames(socket);
}

void TKernelKeldrun::dropLoginCheck(MySSlSocket* socket)
{
    const std::shared_ptr<PendingLogin> job = socket->pendingLogin;
    if (!job)
        return;
    socket->pendingLogin.reset();
    job->cancelled = true;
    job->password.fill(QLatin1Char(' '));
    countCheck(job, -1);
    releaseLoginSlot(job);
}

void TKernelKeldrun::storeHash(int userId, const QString& hashed, const QString& replaced)
{
    // Older rows hold the password itself (or a weaker hash): store today's salted hash. Only over
    // the form that was checked: a password an administrator changed meanwhile stays.
    QSqlQuery update;
    if (!execSql(update, QStringLiteral("UPDATE \"Connections\" SET \"Password\" = ? WHERE \"Id\" = ? AND \"Password\" = ?"),
                 {hashed, userId, replaced}))
        log(tr("Cannot store the password hash of user %1\n").arg(userId));
}

void TKernelKeldrun::answerAndClose(MySSlSocket* socket, const QByteArray& command)
{
    // A second login on a logged-in connection, refused: the connection leaves under the refused
    // id, which names no one, so the session it held ends here.
    const int session = socket->authorized ? socket->userId() : 0;
    socket->setUserId(-2);
    socket->authorized = true;
    answer(socket, command, QByteArray(""));
    socket->authorized = false;
    if (session > 0) {
        sessionEnded(session);
        SendConnectionList();
    }
    socket->flush();
    socket->close();
}

void TKernelKeldrun::refuseLogin(MySSlSocket* socket)
{
    answerAndClose(socket, QByteArrayLiteral("Passwd_false"));
    noticeStrangerGone(socket->userId(), false);
}

bool TKernelKeldrun::loggedInFrom(const QString& key)
{
    auto it = goodLogins.find(key);
    if (it == goodLogins.end())
        return false;
    if (loginClock.elapsed() - it.value() > opts.loginRememberMs) {
        goodLogins.erase(it);
        return false;
    }
    return true;
}

void TKernelKeldrun::rememberLogin(const QString& key)
{
    const qint64 now = loginClock.elapsed();
    goodLogins.insert(key, now);
    if (goodLogins.size() > 8192) {
        for (auto it = goodLogins.begin(); it != goodLogins.end();) {
            if (now - it.value() > opts.loginRememberMs)
                it = goodLogins.erase(it);
            else
                ++it;
        }
    }
}

void TKernelKeldrun::acceptLogin(MySSlSocket* socket, int userId, const QString& loginName, const QString& revision,
                                 bool fromPanel)
{
    socket->setUserId(-10);
    socket->authorized = true;
    socket->revision = revision;
    socket->fromPanel = fromPanel;
    answer(socket, QByteArrayLiteral("Passwd_true"), QByteArray(""));
    socket->flush();

    const QList<MySSlSocket*> sockets = adminSockets;
    for (MySSlSocket* other : sockets) {
        if (other != socket && adminSockets.contains(other) && other->authorized && other->userId() == userId)
            forceOff(other, socket, loginName, userId);
    }

    socket->setUserId(userId);
    socket->loginName = loginName;
    noteAdministrator(userId);
    WriteToLog(tr("User '%1' (IP: %2) logged on to the system").arg(loginName, socket->peerText()).toUtf8(), 0);
    SendConnectionList();
}

void TKernelKeldrun::noteAdministrator(int userId)
{
    // An account made outside the editors (the command-line tool) sends no notice: its flag is
    // read at its login, so that an administrator's panel gets the editors' notices at once.
    QSqlQuery query;
    if (!execSql(query, QStringLiteral("SELECT \"Admin\" FROM \"Connections\" WHERE \"Id\" = ?"), {userId}) || !query.next())
        return;
    const bool admin = query.value(0).toBool();
    if (admin && !adminIds.contains(userId))
        adminIds.append(userId);
    else if (!admin)
        adminIds.removeAll(userId);
}

void TKernelKeldrun::forceOff(MySSlSocket* older, MySSlSocket* newer, const QString& loginName, int newId)
{
    older->setUserId(-2);
    const QString notice = tr("User with same name login from %0").arg(newer->peerText());
    MobData stamp;
    stamp.time_unix = int(QDateTime::currentSecsSinceEpoch());
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(Gateway::StreamVersion);
    out << stamp;
    routeEvent(0, QByteArrayLiteral("Information"), notice.toUtf8(), data, QColor(Qt::black), -2);
    // Push the notice out before the abort; no event loop runs here.
    older->flush();
    WriteToLog(tr("User '%1' (IP: %2) will be forced off. Reason: %3").arg(loginName, older->peerText(), notice).toUtf8(), 1);
    older->setUserId(newId);
    // The older session's database password must not outlive it: the newer one asks anew.
    endClientLogin(newId);
    older->abort();
}

void TKernelKeldrun::checkProtocolVers(MySSlSocket* socket, const QByteArray& data)
{
    bool ok = false;
    const double version = QString::fromUtf8(data).toDouble(&ok);
    answer(socket, ok && version >= 2.0 ? QByteArrayLiteral("CheckProtocolVers_true") : QByteArrayLiteral("CheckProtocolVers_false"),
           QByteArray(""));
}
