// The gateway link: opening, login, loss and reconnection, and the reader of the server's frames.

#include "plugins/Linkgate/linkgate.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>
#include <QTimerEvent>
#include <QtEndian>
#include <QtDebug>

#include "common/clientprompter.h"
#include "common/dialogs.h"
#include "common/tlsgroups.h"
#include "renewal/renewal.h"

namespace {

QByteArray readWhole(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// A record with id 0 stamped now: the carrier of the client's own messages.
MobData systemRecord()
{
    MobData r;
    r.time_unix = int(QDateTime::currentSecsSinceEpoch());
    return r;
}

QDataStream& stream11(QDataStream& s)
{
    s.setVersion(QDataStream::Qt_4_5);
    return s;
}

// One byte-array field of a frame at at: a big-endian quint32 length and its bytes; size -1 for a
// null array (length 0xffffffff). False when the field runs past end.
bool fieldAt(const char* bytes, int end, int& at, int& from, int& size)
{
    if (end - at < 4)
        return false;
    const quint32 n = qFromBigEndian<quint32>(bytes + at);
    at += 4;
    from = at;
    size = -1;
    if (n == 0xffffffffu)
        return true;
    if (quint32(end - at) < n)
        return false;
    size = int(n);
    at += size;
    return true;
}

// The field as the stream reads it (null, empty or the bytes); view: the bytes stay in place.
QByteArray fieldBytes(const char* bytes, int from, int size, bool view)
{
    if (size <= 0)
        return size < 0 ? QByteArray() : QByteArray("");
    return view ? QByteArray::fromRawData(bytes + from, size) : QByteArray(bytes + from, size);
}

// Commands that act on the workstation: only the supervisor itself (head 0) may send them.
bool supervisorOnly(const QByteArray& command)
{
    return command == "Passwd_true" || command == "Passwd_false" || command == "Login_busy"
        || command == "Login_unavailable" || command == "Connection"
        || command == "ExamineUpdateVersion" || command == "CloseServerCommand_StartTimer"
        || command == "CommandCloseAllClients" || command == "MessageToUserFromAdmin" || command == "Ping"
        || command == "Time correction";
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Opening and login

void Linkgate::OnActivate()
{
    // The answer of the open login dialog opens the link; a timer meanwhile would send what is
    // half typed.
    if (loginDialogOpen)
        return;
    QString address = hostAddress;
    bool asked = false;
    if (connectAction && sender() == connectAction && hostDialogFree) {
        hostDialogFree = false;
        bool ok = false;
        const QString text =
            ClientPrompter::active()->getText(nullptr, tr("Input Host"), tr("Host:"), hostAddress, &ok);
        hostDialogFree = true;
        // Cancel leaves the link, the address and the reconnect as they were.
        if (!ok)
            return;
        address = text;
        asked = true;
    }
    const QStringList parts = address.split(QLatin1Char(':'));
    if (parts.size() < 2)
        return;
    const QString host = parts.at(0);
    const quint16 port = quint16(parts.at(1).toUInt());
    // Asked before the link opens: the supervisor closes a link that stays without a login, and a
    // person may take longer than it waits. A login cancelled keeps the link there is.
    if (!(autoLogin && !asked) && !userObject && !askLogin())
        return;
    if (asked) {
        hostAddress = address;
        autoLogin = false;
    }
    linkSocket->abort();
    inBuf.clear();
    inPos = 0;
    pendingLength = 0;

    const QString certDir = appDir + QStringLiteral("/Certificates/");
    linkSocket->setLocalCertificate(QSslCertificate(readWhole(certDir + QStringLiteral("client.crt")), QSsl::Pem));
    linkSocket->setPrivateKey(QSslKey(readWhole(certDir + QStringLiteral("client.key")), QSsl::Rsa, QSsl::Pem,
                                      QSsl::PrivateKey, QByteArray()));
    // The gateway is checked against the CA shipped beside the client certificate; without one,
    // against the system's store. Verification is never switched off.
    QSslConfiguration config = linkSocket->sslConfiguration();
    const QList<QSslCertificate> ca =
        QSslCertificate::fromData(readWhole(certDir + QStringLiteral("ca.pem")), QSsl::Pem);
    config.setCaCertificates(ca.isEmpty() ? QSslConfiguration::systemCaCertificates() : ca);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    TlsGroups::useFastKeyExchange(config);
    linkSocket->setSslConfiguration(config);
    connectClock.start();
    linkSocket->connectToHostEncrypted(host, port, QIODevice::ReadWrite);
}

void Linkgate::socketEncrypted()
{
    if (!linkSocket)
        return;
    everEncrypted = true;
    firstContactTimer->stop();
    const QSslCipher cipher = linkSocket->sessionCipher();
    qDebug().noquote() << QStringLiteral("Encrypted  %1, %2 (%3/%4)")
                              .arg(cipher.authenticationMethod(), cipher.name())
                              .arg(cipher.usedBits())
                              .arg(cipher.supportedBits());
    // The host's user object logs in on every link, also after a timer reconnect.
    if (userObject) {
        userObject->RunLogin();
        return;
    }
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        stream11(out) << loginDialog->lineEditLogin->text() << loginDialog->lineEditPassword->text()
                      << Renewal::getFromVersionINI(QStringLiteral("revision"), tr("Unknown"), appDir) << false;
    }
    sendCommandMessageData("Autorization", QByteArray(), payload);
}

bool Linkgate::askLogin()
{
    loginDialogOpen = true;
    const bool accepted = ClientPrompter::active()->exec(loginDialog) == QDialog::Accepted;
    loginDialogOpen = false;
    if (!accepted) {
        // A working link stays and goes on reconnecting as before.
        if (!linkUp)
            reconnectAllowed = false;
        return false;
    }
    // What was typed serves every link from now on, until the supervisor refuses it; a link lost
    // before the answer is opened again with it.
    autoLogin = true;
    reconnectAllowed = true;
    return true;
}

void Linkgate::sslErrors(const QList<QSslError>& errors)
{
    for (const QSslError& e : errors)
        qDebug().noquote() << QStringLiteral("\"%1\"").arg(e.errorString());
}

void Linkgate::socketError(QAbstractSocket::SocketError)
{
    if (!lossReported) {
        QByteArray text = tr("System message").toUtf8() + '^'
            + tr("No link to the server - %1").arg(linkSocket->errorString()).toUtf8()
            + "{113}";
        MobData record = systemRecord();
        broadcastAction(Kalmo::Information, text, record);
        lossReported = true;
    }
    linkLost();
    if (!everEncrypted && !hostAddress.isEmpty())
        firstContactTimer->start();
}

void Linkgate::sslDisconnected()
{
    linkLost();
}

void Linkgate::linkLost()
{
    linkSocket->abort();
    inBuf.clear();
    inPos = 0;
    pendingLength = 0;
    renewal->sessionEnded();
    // Answers awaited on the lost link never come.
    requesters.clear();
    treeTimer->stop();
    dataPollTimer->stop();
    if (linkUp) {
        linkUp = false;
        restoreToLog = true;
        if (notifier)
            notifier->OnConnectionStateChanged(false, QString());
    }
}

void Linkgate::timerEvent(QTimerEvent* event)
{
    if (event && event->timerId() != reconnectTimerId) {
        QObject::timerEvent(event);
        return;
    }
    if (event)
        reconnectClock.restart();
    if (event && linkSocket->state() != QAbstractSocket::UnconnectedState && !linkSocket->isEncrypted()
        && connectClock.isValid() && connectClock.elapsed() >= qMax(reconnectInterval, HandshakeWaitMs)) {
        qWarning("Linkgate: the gateway has not finished the handshake in %lld s; connecting again",
                 connectClock.elapsed() / 1000);
        linkLost();
        if (!everEncrypted && !hostAddress.isEmpty())
            firstContactTimer->start();
    }
    if (linkSocket->state() == QAbstractSocket::UnconnectedState && reconnectAllowed) {
        autoLogin = true;
        OnActivate();
        return;
    }
    if (!event)
        sendCommandMessageData("Get_data_obj", "Watchserver1", QByteArray());
}

void Linkgate::slotTimerEvent()
{
    timerEvent(nullptr);
}

void Linkgate::broadcastAction(Kalmo::ActionMessages kind, QByteArray& text, MobData& record)
{
    if (!plugins)
        return;
    // A handler may run a nested loop in which the host changes its list: walk a copy.
    const QList<VeltPlugin*> list = *plugins;
    for (VeltPlugin* p : list)
        if (p && p->plugin)
            p->plugin->ActionFromServer(kind, text, record);
}

// ---------------------------------------------------------------------------------------------
// Reading frames

void Linkgate::socketReadyRead()
{
    lossReported = false;
    if (!linkSocket)
        return;
    // Straight into inBuf: a copy the size of the read, made and freed each time, costs more than
    // the frames in it.
    const qint64 available = linkSocket->bytesAvailable();
    if (available > 0 && available < qint64(MaxFrameLength)) {
        const int had = inBuf.size();
        inBuf.resize(had + int(available));
        const qint64 got = linkSocket->read(inBuf.data() + had, available);
        inBuf.resize(had + int(qMax<qint64>(0, got)));
    } else {
        inBuf.append(linkSocket->readAll());
    }
    takeFrames();
}

void Linkgate::takeFrames()
{
    // One turn takes frames for a bounded time and leaves the rest to the next turn, so that the
    // GUI is never late by a whole backlog.
    QElapsedTimer turn;
    turn.start();
    for (;;) {
        if (turn.elapsed() >= TurnBudgetMs) {
            if (!moreQueued) {
                moreQueued = true;
                QTimer::singleShot(0, this, [this] {
                    moreQueued = false;
                    takeFrames();
                });
            }
            break;
        }
        Frame frame;
        const int got = takeFrame(frame);
        if (got == 0 || got == -2)
            break;
        if (got < 0)
            continue;
        // Live records are the bulk of the stream: not logged one by one.
        if (frame.command != "NavData")
            qDebug().noquote() << QStringLiteral("InputData: \"%1\"").arg(QString::fromLatin1(frame.command));
        handleFrame(frame);
    }
    // The bytes taken go in one cut, not one per frame.
    if (inPos > 0) {
        inBuf.remove(0, qMin(inPos, inBuf.size()));
        inPos = 0;
    }
}

int Linkgate::takeFrame(Frame& frame)
{
    for (;;) {
        const int left = inBuf.size() - inPos;
        if (pendingLength == 0) {
            if (left < 4)
                return 0;
            const uchar* p = reinterpret_cast<const uchar*>(inBuf.constData() + inPos);
            pendingLength = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
            inPos += 4;
            // An empty frame carries nothing: the next one follows.
            if (pendingLength == 0)
                continue;
        }
        break;
    }
    if (pendingLength > MaxFrameLength) {
        qWarning("Linkgate: frame of %u bytes announced; the link is dropped", pendingLength);
        pendingLength = 0;
        inBuf.clear();
        inPos = 0;
        linkSocket->abort();
        return -2;
    }
    if (quint32(inBuf.size() - inPos) < pendingLength)
        return 0;
    const int length = int(pendingLength);
    inPos += length;
    // Cleared before the frame is handled: a nested pass from a handler's dialog starts at a frame
    // boundary.
    pendingLength = 0;

    // The fields are cut by hand: a stream and three arrays made and freed per live record cost
    // more than the record.
    const char* bytes = inBuf.constData();
    const int end = inPos;
    int at = end - length;
    int command[2], second[2], data[2];
    bool whole = end - at >= 2;
    if (whole) {
        frame.head = qFromBigEndian<qint16>(bytes + at);
        at += 2;
        whole = fieldAt(bytes, end, at, command[0], command[1]) && fieldAt(bytes, end, at, second[0], second[1])
            && fieldAt(bytes, end, at, data[0], data[1]);
    }
    const QLatin1String name(bytes + (whole ? command[0] : 0), whole ? qMax(0, command[1]) : 0);
    // The colour bytes close every frame but the bus messages.
    if (whole && name != QLatin1String("BusMessage"))
        whole = end - at >= 4;
    if (!whole) {
        qWarning("Linkgate: frame of %d bytes whose fields overrun it dropped", length);
        return -1;
    }
    // A live record is decoded before anything else runs, so its fields may stay in inBuf: no copy.
    const bool live = name == QLatin1String("NavData");
    frame.command = live ? QByteArrayLiteral("NavData") : fieldBytes(bytes, command[0], command[1], false);
    frame.second = fieldBytes(bytes, second[0], second[1], live);
    frame.data = fieldBytes(bytes, data[0], data[1], live);
    return 1;
}

void Linkgate::handleFrame(Frame& frame)
{
    const QByteArray& cmd = frame.command;
    if (frame.head != 0 && supervisorOnly(cmd)) {
        qWarning("Linkgate: \"%s\" from source %d ignored: only the supervisor sends it", cmd.constData(),
                 int(frame.head));
        return;
    }
    if (cmd == "Passwd_true") {
        onLogin(frame.data);
    } else if (cmd == "Passwd_false") {
        renewal->timerUpdateSetState(false);
        // The stored password was refused: the next link asks instead of retrying it for ever.
        autoLogin = false;
        // Asked from the event loop, not inside this read.
        QTimer::singleShot(0, this, &Linkgate::OnActivate);
    } else if (cmd == "Login_busy") {
        // Too many logins at once (everyone after a restart): the same login again in a moment,
        // at a time of its own so that the clients do not come back all at once.
        QTimer::singleShot(1000 + int(QRandomGenerator::global()->bounded(2000)), this, [this]() {
            if (linkSocket->state() == QAbstractSocket::UnconnectedState && reconnectAllowed)
                OnActivate();
        });
    } else if (cmd == "Login_unavailable") {
        // The password was not checked: nothing to ask the operator; the reconnect tick tries again.
        QByteArray text = tr("System message").toUtf8() + '^'
            + tr("The server is unavailable: its database does not answer. The login is tried again.").toUtf8()
            + "{113}";
        MobData record = systemRecord();
        broadcastAction(Kalmo::Information, text, record);
    } else if (cmd == "Time correction") {
        onTimeCorrection(frame.data);
    } else if (cmd == "Get_objects_tree") {
        treeTimer->stop();
        // The answer to one more of the asks of a slow start brings nothing new when it is the
        // tree just built; a tree sent at any other time is built.
        const bool extra = !builtTreeHash.isEmpty() && treeAsksOpen > 0;
        if (treeAsksOpen > 0)
            --treeAsksOpen;
        const QByteArray hash = QCryptographicHash::hash(frame.data, QCryptographicHash::Sha256);
        if (extra && hash == builtTreeHash)
            return;
        if (buildObjectsTree(frame.data)) {
            builtTreeHash = hash;
            sendCommandMessageData("Get_sensors", "Watchserver1", QByteArray());
        }
    } else if (cmd == "Get_sensors") {
        fillSensors(frame.data);
        dataPollTimer->start();
        sendCommandMessageData("Get_connection", QByteArray(), QByteArray());
    } else if (cmd == "Connection") {
        onConnectionList(frame.data);
        // Tree and sensors are in and the connection answered: nothing is left to wait for.
        if (dataPollTimer->isActive()) {
            dataPollTimer->stop();
            slotTimerEvent();
        }
    } else if (cmd == "Objects_data") {
        onObjectsData(frame.data);
    } else if (cmd == "InData") {
        // for admin panels only
    } else if (cmd == "NavData") {
        // Into the spare record, whose sensor list keeps its room from the last one.
        MobData& record = liveSpare;
        record.sensors.erase(record.sensors.begin(), record.sensors.end());
        const bool ok = readMobDataImage(frame.data.constData(), frame.data.size(), record);
        // The frame's fields are views of inBuf: not used past here.
        frame.second.clear();
        frame.data.clear();
        if (!ok) {
            qWarning("Linkgate: short \"NavData\" record dropped");
            return;
        }
        if (!takeLive(record))
            delete UpdateData(new MobData(record), nullptr, nullptr);
    } else if (cmd == "Information") {
        onInformation(frame);
    } else if (cmd == "Alarm") {
        onAlarm(frame);
    } else if (cmd == "Load_profile") {
        onProfile(frame.data);
    } else if (cmd == "ExamineUpdateVersion") {
        if (renewal->ExamineUpdateVersion_answer(frame.data))
            OnQuestionStartUpdate();
    } else if (cmd == "CloseServerCommand_StartTimer") {
        renewal->CloseServerCommandOnStartTimer_Answer(frame.data);
    } else if (cmd == "CommandCloseAllClients") {
        if (kernel)
            kernel->QuitClient();
    } else if (cmd == "Ping") {
        sendCommandMessageData("Pong", QByteArray(""), QByteArray(""));
    } else if (cmd == "BusMessage") {
        if (!plugins)
            return;
        const QList<VeltPlugin*> list = *plugins;
        for (VeltPlugin* p : list) {
            if (!p || !p->plugin)
                continue;
            QList<QByteArray>* listen = p->plugin->GetListenInterfaces();
            if (listen && listen->contains(frame.second))
                p->plugin->MessageFromServer(frame.second, frame.data);
        }
    } else if (cmd == "MessageToUserFromAdmin") {
        ClientPrompter::active()->information(nullptr, tr("Message from admin"), QString::fromUtf8(frame.second));
    } else {
        routeAnswer(frame);
    }
}

void Linkgate::routeAnswer(Frame& frame)
{
    const QString key = QString::fromLatin1(frame.command);
    auto it = requesters.find(key);
    if (it != requesters.end() && !it.value().isEmpty()) {
        PluginInterface* requester = it.value().takeFirst();
        if (it.value().isEmpty())
            requesters.erase(it);
        QByteArray second = frame.command;
        requester->AnswerFromServer(second, frame.data);
        return;
    }
    // Nobody waits for it: an answer the server sends unasked goes to every plug-in, each of
    // which passes over what it did not ask for.
    if (!plugins)
        return;
    const QList<VeltPlugin*> list = *plugins;
    for (VeltPlugin* p : list)
        if (p && p->plugin)
            p->plugin->AnswerFromServer(frame.second, frame.data);
}

void Linkgate::onLogin(const QByteArray& data)
{
    renewal->setUpdateChecksEnabled(checkingUpdatesEnabled);
    // The handshake never completes with an unverified gateway; recorded for the update exchange.
    renewal->sessionStarted(linkSocket->isEncrypted() && !linkSocket->peerCertificate().isNull());
    renewal->timerUpdateSetState(true);
    reconnectAllowed = true;
    linkUp = true;
    if (notifier)
        notifier->OnConnectionStateChanged(
            true, QStringLiteral("%1:%2").arg(linkSocket->peerAddress().toString()).arg(linkSocket->peerPort()));
    if (restoreToLog) {
        // The loss went to the operators' log; so does its end.
        restoreToLog = false;
        QByteArray text = tr("System message").toUtf8() + '^' + tr("Link to the server restored").toUtf8();
        MobData record = systemRecord();
        broadcastAction(Kalmo::Information, text, record);
    }
    sendCommandMessageData("Get_objects_tree", "Watchserver1", data);
    sendCommandMessageData("Load_profile", "Profilekeep1", data);
    loginData = data;
    builtTreeHash.clear();
    treeAsksOpen = 1;
    treeTimer->start(treeRetryMs);
}

void Linkgate::onConnectionList(const QByteArray& data)
{
    ExamineUpdateVersion();
    connectionInfo.clear();
    QDataStream in(data);
    stream11(in) >> connectionInfo;
    if (in.status() != QDataStream::Ok)
        qWarning("Linkgate: malformed \"Connection\" list (%d entries read)", connectionInfo.size());
    static const int plain[5] = {0, 1, 2, 3, 4};
    static const int ext[5] = {0, 5, 2, 3, 6};
    const int* pick = extConnection && connectionInfo.size() >= 7 ? ext : plain;
    connectionString.clear();
    // Missing places stay empty: readers rely on five entries.
    for (int i = 0; i < 5; ++i)
        connectionString << connectionInfo.value(pick[i]);
    if (notifier) {
        QByteArray host = hostAddress.toUtf8();
        notifier->OnConnectToServer(host);
    }
}

void Linkgate::onObjectsData(const QByteArray& data)
{
    QDataStream in(data);
    stream11(in);
    quint32 count = 0;
    in >> count;
    QMap<qint32, MobData> records;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok && !in.atEnd(); ++i) {
        qint32 id = 0;
        MobData r;
        in >> id >> r;
        if (in.status() != QDataStream::Ok)
            break;
        records.insert(id, r);
    }
    if (in.status() != QDataStream::Ok)
        qWarning("Linkgate: \"Objects_data\" cut short after %d records", int(records.size()));
    for (auto it = records.begin(); it != records.end(); ++it) {
        MobData& r = it.value();
        // An answer the server made before a live record of the object reached us must not put
        // the older state back.
        const KalmoObject* object = objects.value(r.id, nullptr);
        if (object && object->live && object->live->id == r.id && quint32(object->live->time_unix) > quint32(r.time_unix))
            continue;
        if (!takeLive(r))
            delete UpdateData(new MobData(r), nullptr, nullptr);
    }
    if (notifier)
        notifier->OnObjectsReceived();
}

void Linkgate::onInformation(Frame& frame)
{
    MobData record;
    QDataStream in(frame.data);
    stream11(in) >> record;
    KalmoObject* object = objects.value(record.id, nullptr);
    if (!object) {
        if (record.id != 0)
            return;
        QByteArray text = tr("System message").toUtf8() + '^' + frame.second;
        broadcastAction(Kalmo::Information, text, record);
        return;
    }
    UpdateSensors(&record, nullptr);
    if (plugins) {
        QByteArray text = (record.id != 0 ? object->name.toUtf8() : QByteArray()) + '^' + frame.second;
        broadcastAction(Kalmo::Information, text, record);
    }
}

void Linkgate::onAlarm(Frame& frame)
{
    auto* record = new MobData;
    QDataStream in(frame.data);
    stream11(in) >> *record;
    KalmoObject* object = objects.value(record->id, nullptr);
    if (!object) {
        delete record;
        return;
    }
    MobData* toFree = record;
    if (!record->sensors.isEmpty())
        toFree = UpdateData(record, nullptr, nullptr);
    if (plugins) {
        QByteArray text = (record->id != 0 ? object->name.toUtf8() : QByteArray()) + '^' + frame.second;
        broadcastAction(Kalmo::Alarm, text, *record);
    }
    delete toFree;
}

void Linkgate::onTimeCorrection(const QByteArray& data)
{
    MobData record;
    QDataStream in(data);
    stream11(in) >> record;
    const QDateTime server = QDateTime::fromSecsSinceEpoch(record.time_unix);
    const qint64 diff = qint64(record.time_unix) - QDateTime::currentSecsSinceEpoch();
    if (qAbs(diff) <= 10)
        return;
    // Arguments one by one, never a shell line; -n: fail instead of asking for a password. The
    // message follows the outcome.
    auto* process = new QProcess(this);
    const QStringList args{QStringLiteral("-n"), QStringLiteral("date"), QStringLiteral("-s"),
                           server.toString(QStringLiteral("yyMMdd hh:mm:ss"))};
    QPointer<Linkgate> self(this);
    auto finish = [self, process, record, diff](bool ok, const QString& why) {
        process->deleteLater();
        if (!self)
            return;
        MobData r = record;
        QByteArray text = tr("System message").toUtf8() + '^';
        if (ok)
            text += tr("Clock corrected by %1 s. ").arg(diff).toUtf8()
                + "{114}";
        else
            text += tr("The clock could not be corrected by %1 s: %2").arg(diff).arg(why).toUtf8();
        self->broadcastAction(Kalmo::Information, text, r);
    };
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [finish, process](int code, QProcess::ExitStatus status) {
                if (status == QProcess::NormalExit && code == 0)
                    finish(true, QString());
                else
                    finish(false, QString::fromLocal8Bit(process->readAllStandardError()).trimmed());
            });
    connect(process, &QProcess::errorOccurred, this, [finish, process](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            finish(false, process->errorString());
    });
    process->start(sudoProgram, args);
}

void Linkgate::onProfile(const QByteArray& data)
{
    QMap<QString, QByteArray> map;
    QDataStream in(data);
    stream11(in) >> map;
    if (in.status() != QDataStream::Ok) {
        qWarning("Linkgate: malformed \"Load_profile\" answer ignored");
        return;
    }
    if (profile)
        *profile = map;
    if (notifier)
        notifier->OnProfileRecieved();
}
