// The gateway link: opening, TLS, login and protocol check, closing, the command frame writer and
// the reader that cuts the supervisor's event frames and dispatches them.

#include "admin/Morvane/mwmorvane.h"

#include <QAction>
#include <QDataStream>
#include <QFile>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTimer>
#include <QtDebug>

#include "admin/Morvane/mwmorvaneform.h"
#include "common/clientprompter.h"
#include "common/closemodal.h"
#include "common/dialogs.h"
#include "common/savednotices.h"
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

// Frames that only the supervisor itself (record 0) may send: a server's action of the same name
// must not log the panel in, update it or close it.
bool supervisorOnly(const QByteArray& command)
{
    return command == "Passwd_true" || command == "Passwd_false" || command == "Login_busy"
        || command == "Login_unavailable" || command == "CheckProtocolVers_true"
        || command == "CheckProtocolVers_false" || command == "ExamineUpdateVersion"
        || command == "CloseServerCommand_StartTimer" || command == "CommandCloseAllClients"
        || command == "Not_delivered" || command == "Save_shema";
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Opening and login

void mwMorvane::Open()
{
    // The login dialog's answer opens the link.
    if (loginDialogOpen)
        return;
    CloseAdminSocket();
    bool ok = false;
    const QString text =
        ClientPrompter::active()->getText(this, tr("Input Host"), tr("Host:"), connection, &ok);
    connection = ok ? text : QString();
    if (!ok)
        return;

    if (!socket)
        createGatewaySocket();

    const QStringList parts = connection.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() < 2)
        return;
    gatewayHost = parts.at(0);
    gatewayPort = quint16(parts.at(1).toInt());
    // Asked before the link opens: the supervisor closes a link that stays without a login, and
    // the administrator may take longer than it waits.
    loginDialogOpen = true;
    const int result = ClientPrompter::active()->exec(loginDialog);
    loginDialogOpen = false;
    if (result != QDialog::Accepted)
        return;
    probing = false;
    reconnecting = false;
    reconnectTimer->stop();
    connectGateway();
}

// Opens the link with the login the dialog holds.
void mwMorvane::connectGateway()
{
    dropReason.clear();
    takenOver = false;
    resetLinkState();
    statusBar()->showMessage(tr("Connecting to %1...").arg(connection));

    const QString certDir = appDir + QStringLiteral("/Certificates/");
    socket->setLocalCertificate(QSslCertificate(readWhole(certDir + QStringLiteral("client.crt")), QSsl::Pem));
    socket->setPrivateKey(QSslKey(readWhole(certDir + QStringLiteral("client.key")), QSsl::Rsa, QSsl::Pem,
                                  QSsl::PrivateKey, QByteArray()));
    // The gateway must chain to the local CA shipped beside the panel's certificate, and to
    // nothing else; without that file the handshake fails.
    QSslConfiguration config = socket->sslConfiguration();
    config.setCaCertificates(QSslCertificate::fromData(readWhole(certDir + QStringLiteral("ca.pem")), QSsl::Pem));
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket->setSslConfiguration(config);
    socket->connectToHostEncrypted(gatewayHost, gatewayPort, QIODevice::ReadWrite);
    handshakeTimer->start(qMax(reconnectMs, HandshakeWaitMs));
}

void mwMorvane::handshakeOverdue()
{
    if (!socket || socket->state() == QAbstractSocket::UnconnectedState || socket->isEncrypted())
        return;
    // Left alone it stays "Connecting" for good: neither "&Open" nor a reconnect opens a socket
    // that is still connected.
    const int waited = qMax(reconnectMs, HandshakeWaitMs) / 1000;
    dropReason = tr("the gateway did not finish the TLS handshake within %1 s").arg(waited);
    socket->abort();
    noteSocketError(QAbstractSocket::SocketTimeoutError);
}

void mwMorvane::reconnect()
{
    if (!(probing || reconnecting) || !socket)
        return;
    // The closed link may still be winding down.
    if (socket->state() != QAbstractSocket::UnconnectedState) {
        reconnectTimer->start(50);
        return;
    }
    connectGateway();
}

// A working link closed without a reason: the supervisor stopped (a restart), or it ended this
// session for another login of the user, whose notice may not have come before the close. A
// probe tells them apart: a gateway that is up at once took the session over; one that is down
// restarts, and the link is opened again with the kept login until it is up.
void mwMorvane::probeAfterClose()
{
    probing = true;
    reconnectTimer->start(0);
}

void mwMorvane::sessionTakenOver()
{
    probing = false;
    reconnecting = false;
    keptSchemeEdits = false;
    clearScheme();
    dropReason = tr("the supervisor closed the link (the same user logged in elsewhere: one session per user)");
    qWarning().noquote() << QStringLiteral("Morvane: link to %1 closed: %2").arg(gatewayHost, dropReason);
    statusBar()->showMessage(tr("Disconnected: %1").arg(dropReason));
}

// The one socket of the program's run: compression is fixed by the setting at the first "&Open".
void mwMorvane::createGatewaySocket()
{
    socket = new QSslSocket(this);
    QSslConfiguration config = socket->sslConfiguration();
    config.setSslOption(QSsl::SslOptionDisableCompression, !sslCompression);
    TlsGroups::useFastKeyExchange(config);
    socket->setSslConfiguration(config);
    connect(socket, &QSslSocket::stateChanged, this, &mwMorvane::socketStateChanged);
    connect(socket, &QSslSocket::encrypted, this, &mwMorvane::socketEncrypted);
    connect(socket, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), this, &mwMorvane::sslErrors);
    connect(socket, &QSslSocket::readyRead, this, &mwMorvane::socketReadyRead);
    connect(socket, &QSslSocket::disconnected, this, &mwMorvane::CloseAdminSocket);
    connect(socket, &QAbstractSocket::errorOccurred, this, &mwMorvane::noteSocketError);
}

void mwMorvane::noteSocketError(QAbstractSocket::SocketError error)
{
    const bool closedRemotely = error == QAbstractSocket::RemoteHostClosedError;
    if (probing || reconnecting) {
        // Down: the supervisor restarts; tried again until it is back.
        probing = false;
        reconnecting = true;
        dropReason = tr("the supervisor closed the link (restarted?): reconnecting with the same login");
        reconnectTimer->start(reconnectMs);
    } else if (closedRemotely && loggedIn && takenOver) {
        dropReason = tr("the supervisor closed the link (the same user logged in elsewhere: one session per user)");
    } else if (closedRemotely && loggedIn && adminAnswered && dropReason.isEmpty()) {
        dropReason = tr("the supervisor closed the link (restarted?): reconnecting with the same login");
        probeAfterClose();
    } else if (dropReason.isEmpty()) {
        // The supervisor closes without a word the link of a user without the administrator's right.
        if (closedRemotely && loggedIn)
            dropReason = tr("the supervisor closed the link (its commands need a login with the "
                            "administrator's right)");
        else if (closedRemotely)
            dropReason = tr("the supervisor closed the link");
        else
            dropReason = socket->errorString();
    }
    // An attempt that never came up says so too; a link that was up says it on closing.
    if (!linkUp) {
        qWarning().noquote() << QStringLiteral("Morvane: no link to %1: %2").arg(gatewayHost, dropReason);
        statusBar()->showMessage(tr("No link: %1").arg(dropReason));
    }
}

void mwMorvane::socketStateChanged(QAbstractSocket::SocketState) {}

void mwMorvane::sslErrors(const QList<QSslError>& errors)
{
    for (const QSslError& e : errors)
        qDebug().noquote() << QStringLiteral("\"%1\"").arg(e.errorString());
    if (!errors.isEmpty())
        dropReason = tr("the gateway's certificate was refused: %1").arg(errors.first().errorString());
}

void mwMorvane::socketEncrypted()
{
    handshakeTimer->stop();
    if (!socket)
        return;
    if (probing) {
        // Up at once: not restarted, so the session was taken over; this link logs nobody in.
        socket->abort();
        sessionTakenOver();
        return;
    }
    linkUp = true;
    const QSslCipher cipher = socket->sessionCipher();
    qDebug().noquote() << QStringLiteral("Encrypted  %1, %2 (%3/%4)")
                              .arg(cipher.authenticationMethod(), cipher.name())
                              .arg(cipher.usedBits())
                              .arg(cipher.supportedBits());
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(Gateway::StreamVersion);
        out << loginDialog->lineEditLogin->text() << loginDialog->lineEditPassword->text()
            << Renewal::getFromVersionINI(QStringLiteral("revision"), tr("Unknown"), appDir) << true;
    }
    sendCommandMessageData("Autorization", QByteArray(), payload);
    ui->action_Close->setEnabled(true);
    setWindowTitle(baseTitle + QStringLiteral(" [") + tr("connected to %1").arg(gatewayHost) + QLatin1Char(']'));
}

void mwMorvane::onLoginAccepted()
{
    loggedIn = true;
    reconnecting = false;
    // A reason of an earlier link no longer holds.
    dropReason.clear();
    statusBar()->clearMessage();
    renewal->setUpdateChecksEnabled(checkUpdates);
    // The handshake never completes with a gateway that does not chain to the local CA.
    renewal->sessionStarted(socket && socket->isEncrypted() && !socket->peerCertificate().isNull());
    sendCommandMessageData("CheckProtocolVers", QByteArray(), QByteArray(ProtocolVersion));
    protocolTimer->start(5000);
    ui->action_AddNewPlugin->setEnabled(true);
    ui->action_Reread->setEnabled(true);
    // "&Save" waits for this link's scheme: saving before it would write an empty one.

    // The settings pages keep their edits over a link that comes back for the same login (the
    // supervisor restarted); another login at this panel gets them as stored, none of the last
    // administrator's edits.
    const QString login = loginDialog->lineEditLogin->text();
    if (login != settingsLogin)
        settingsWindowShown = false;
    settingsLogin = login;
    // The plug-ins likewise: another administrator gets none of the last one's editors.
    if (login != pluginsLogin)
        endPluginSessions(AdminPluginInterface::SessionEnd::UserChanged);
    pluginsLogin = login;
    settingsSavesOut.clear();
    pluginSettingsOut.clear();
    sendCommandMessageData("GetSystemSetting", QByteArray(), QByteArray());
}

void mwMorvane::onProtocolRefused()
{
    dropReason = tr("the supervisor does not speak protocol %1").arg(QLatin1String(ProtocolVersion));
    CloseAdminSocket();
    protocolTimer->stop();
    QTimer::singleShot(0, this, [this] {
        ClientPrompter::active()->information(
            this, tr("Check protocol version"),
            tr("Server does not support this version (%1)").arg(QLatin1String(ProtocolVersion)));
    });
}

void mwMorvane::timeoutCheckProt()
{
    dropReason = tr("the supervisor did not answer the protocol check");
    CloseAdminSocket();
    ClientPrompter::active()->information(this, tr("Check protocol version"), tr("Server does not answer"));
}

// ---------------------------------------------------------------------------------------------
// Closing

void mwMorvane::resetLinkState()
{
    // A frame half read and a version check under way belong to the link that is gone.
    inBuffer.clear();
    pendingFrameSize = 0;
    if (protocolTimer)
        protocolTimer->stop();
    if (loggedIn)
        renewal->sessionEnded();
    const bool sessionWas = loggedIn || !requesters.isEmpty();
    loggedIn = false;
    adminAnswered = false;
    schemeDropAgreed = false;
    // Saves of the scheme are not answered on the next link: a save held for them goes nowhere
    // (its edits stay unsaved).
    schemeSavesOut = 0;
    heldSchemeSave.clear();
    // A settings save not answered may not have arrived: its page takes its edits back as
    // pending, kept over the next read of the same login (or dropped by another's login).
    for (const QPointer<QWidget>& page : qAsConst(settingsSavesOut)) {
        if (page)
            keepRefusedSettings(page);
    }
    settingsSavesOut.clear();
    // Answers of a link that is gone never come: a request left waiting would take the answer
    // of a later one, maybe another plug-in's.
    if (!requesters.isEmpty()) {
        qWarning("Morvane: %d plug-in request(s) of the closed link forgotten", requesters.size());
        requesters.clear();
    }
    // Each plug-in forgets what it awaits and says which of its saves got no answer.
    if (sessionWas)
        endPluginSessions(AdminPluginInterface::SessionEnd::LinkEnded);
}

void mwMorvane::dropLink(const QString& reason)
{
    dropReason = reason;
    if (socket)
        socket->abort();
    CloseAdminSocket();
}

void mwMorvane::CloseAdminSocket()
{
    const bool wasUp = linkUp;
    if (socket && socket->state() == QAbstractSocket::ConnectedState && socket->isEncrypted())
        switchViewersOff();
    // Unsaved edits of the scheme outlive a restart of the supervisor: the link comes back.
    keptSchemeEdits = keptSchemeEdits || ((probing || reconnecting) && schemeApplied && !scene->undoStack()->isClean());
    if (!keptSchemeEdits)
        clearScheme();
    linkUp = false;
    if (socket && socket->state() != QAbstractSocket::UnconnectedState) {
        if (dropReason.isEmpty())
            dropReason = tr("closed by the administrator");
        socket->close();
    }
    resetLinkState();
    ui->action_Close->setEnabled(false);
    ui->action_AddNewPlugin->setEnabled(false);
    ui->action_Reread->setEnabled(false);
    ui->action_Save->setEnabled(false);
    if (systemSettingsBox)
        systemSettingsBox->setEnabled(false);
    if (pluginSettingsBox)
        pluginSettingsBox->setEnabled(false);
    usersModel->removeRows(0, usersModel->rowCount());
    setDisconnectedTitle();
    serverSettingsAction->setEnabled(false);
    if (wasUp) {
        if (dropReason.isEmpty())
            dropReason = tr("the link closed");
        qWarning().noquote() << QStringLiteral("Morvane: link to %1 closed: %2").arg(gatewayHost, dropReason);
        statusBar()->showMessage(tr("Disconnected: %1").arg(dropReason));
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

bool mwMorvane::sendCommandMessageData(const char* command, const QByteArray& receiver, const QByteArray& data)
{
    const QByteArray name(command);
    if (!socket || socket->state() != QAbstractSocket::ConnectedState || !socket->isEncrypted()) {
        qWarning("Morvane: \"%s\" not sent: no link to the supervisor", name.constData());
        return false;
    }
    socket->write(encodeCommandFrame(name, receiver, data));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reading

void mwMorvane::socketReadyRead()
{
    if (!socket)
        return;
    inBuffer.append(socket->readAll());
    // A handler may open a dialog (a plug-in's, the settings editor): the frame under way is
    // already off the buffer, and a pass queued here reads the frames behind it inside the
    // dialog's loop, at a frame boundary and in order. Without a dialog the queued pass finds
    // nothing left.
    for (;;) {
        EventFrame frame;
        const int got = takeFrame(frame);
        if (got == 0 || got == -2)
            return;
        if (got < 0)
            continue;
        if (inBuffer.buffered() > 0 && !rereadQueued) {
            rereadQueued = true;
            QTimer::singleShot(0, this, [this] {
                rereadQueued = false;
                socketReadyRead();
            });
        }
        handleFrame(frame);
    }
}

int mwMorvane::takeFrame(EventFrame& frame)
{
    QByteArray body;
    switch (inBuffer.nextBody(pendingFrameSize, MaxFrameSize, body)) {
    case FrameCutter::NeedMore:
        return 0;
    case FrameCutter::TooLarge:
        qWarning("Morvane: a frame above %u bytes announced; the link is dropped", MaxFrameSize);
        dropLink(tr("the supervisor announced a frame above %1 MB").arg(MaxFrameSize >> 20));
        return -2;
    case FrameCutter::Ready:
        break;
    }
    // Exactly the announced bytes: a short or long frame never shifts the next one.
    if (!decodeEventBody(body, frame)) {
        qWarning("Morvane: a frame of %d bytes whose fields do not fit it dropped", body.size());
        return -1;
    }
    const int zero = frame.command.indexOf('\0');
    if (zero >= 0)
        frame.command.truncate(zero);
    return 1;
}

void mwMorvane::handleFrame(EventFrame& frame)
{
    const QByteArray& cmd = frame.command;
    const quint16 record = quint16(frame.source);
    qDebug().noquote() << QStringLiteral("InputData: \"%1\"").arg(QString::fromLatin1(cmd));
    if (record != 0 && supervisorOnly(cmd)) {
        qWarning("Morvane: \"%s\" from server %u ignored: only the supervisor sends it", cmd.constData(),
                 unsigned(record));
        return;
    }
    ++frameCounts[cmd];
    if (cmd == "Passwd_true") {
        onLoginAccepted();
    } else if (cmd == "Information" && record == 0 && frame.second.startsWith("User with same name login from")) {
        // The supervisor's notice before it closes a session another login of the user takes over.
        takenOver = true;
    } else if (cmd == "Information" && record == 0
               && frame.second.startsWith("Connection closed: the user holds no administrator's right")) {
        // The supervisor's notice before it closes the link of a user who lost the right: the
        // close that follows is no takeover, and no restart to wait out.
        dropReason = tr("the supervisor closed the link (its commands need a login with the administrator's right)");
    } else if (SavedNotices::isSavedNotice(cmd)) {
        deliverToAll(record, cmd, frame.data);
    } else if (cmd == "Passwd_false") {
        renewal->timerUpdateSetState(false);
        dropReason = tr("the supervisor refused the login");
        QTimer::singleShot(0, this, &mwMorvane::Open);
    } else if (cmd == "Login_busy") {
        // Too many logins at once (every client after a restart): the supervisor closes, and the
        // same login goes again in a moment, at a time of its own, without asking.
        dropReason = tr("the supervisor is busy with other logins: logging in again in a moment");
        QTimer::singleShot(1000 + int(QRandomGenerator::global()->bounded(2000)), this, [this]() {
            if (socket && socket->state() == QAbstractSocket::UnconnectedState && !loginDialogOpen && !loggedIn
                && !probing && !reconnecting)
                connectGateway();
        });
    } else if (cmd == "Login_unavailable") {
        // The password was not checked: no word of a wrong one.
        dropReason = tr("the server is unavailable: its database does not answer (the password was not checked)");
    } else if (cmd == "GetSystemSetting") {
        adminAnswered = adminAnswered || record == 0;
        systemSettingsArrived(frame.data);
        serverSettingsAction->setEnabled(true);
    } else if (cmd == "CheckProtocolVers_true") {
        protocolTimer->stop();
        sendCommandMessageData("Load_shema", QByteArray(), QByteArray());
    } else if (cmd == "CheckProtocolVers_false") {
        onProtocolRefused();
    } else if (cmd == "PluginsInfo") {
        CreatePluginsAction(frame.data);
    } else if (cmd == "Save_shema") {
        const QByteArray data = frame.data;
        // After the reader returns: the box must not hold up pings.
        QTimer::singleShot(0, this, [this, data] { schemeSaveAnswered(data); });
    } else if (cmd == "Shema") {
        CreateShemaAction(frame.data);
        ExamineUpdateVersion();
        renewal->timerUpdateSetState(true);
    } else if (cmd == "Finished_Plugin" || cmd == "Start_Plugin") {
        setServerRunning(record, cmd == "Start_Plugin");
        // Editors showing the server as down drop that line once it runs again.
        if (cmd == "Start_Plugin")
            deliverToAll(record, cmd, frame.data);
    } else if (cmd == "NotAnswering_Plugin" || cmd == "Answering_Plugin") {
        setServerAnswering(record, frame.second, cmd == "Answering_Plugin");
    } else if (cmd == "InData") {
        deliverInData(record, frame.second, frame.data, frame.colour());
    } else if (cmd == "Watch_Arrow") {
        deliverArrowData(record, frame.second, frame.data, frame.colour());
    } else if (cmd == "Read_Plugin_Logs") {
        deliverLogs(frame.second, frame.data);
    } else if (cmd == "Get_Plugin_Settings") {
        editPluginSettings(frame.second, frame.data);
    } else if (cmd == "Set_Plugin_Settings" || cmd == "SaveSystemSettings") {
        settingsSaveAnswered(cmd, frame.second, frame.data);
    } else if (cmd == "About") {
        showAbout(frame.second);
    } else if (cmd == "ActiveConnectionList") {
        fillActiveUsers(frame.data);
    } else if (cmd == "ExamineUpdateVersion") {
        if (renewal->ExamineUpdateVersion_answer(frame.data))
            QTimer::singleShot(0, this, &mwMorvane::OnQuestionStartUpdate);
    } else if (cmd == "CloseServerCommand_StartTimer") {
        const QByteArray data = frame.data;
        QTimer::singleShot(0, this, [this, data] {
            QByteArray copy = data;
            renewal->CloseServerCommandOnStartTimer_Answer(copy);
        });
    } else if (cmd == "CommandCloseAllClients") {
        // The update notice's box may be open: it ends first, and the window closes from the
        // main loop instead of inside the box's.
        closeModalWindows(this);
        QTimer::singleShot(0, this, &QWidget::close);
    } else if (cmd == "GetServersName") {
        onServerPrograms(frame.data);
    } else if (cmd == "Not_delivered") {
        deliverNotDelivered(frame.second, frame.data);
    } else if (cmd == "Ping") {
        sendCommandMessageData("Pong", QByteArray(""), QByteArray(""));
    } else {
        deliverAnswer(record, cmd, frame.data);
    }
}

void mwMorvane::showAbout(const QByteArray& text)
{
    const QString title = tr("About") + QLatin1Char(' ') + selectedServerNames().join(QString());
    const QString body = QString::fromUtf8(text);
    // After the reader returns, so pings are answered while the box is open. A server's text is
    // shown as plain text: markup in it is never rendered.
    QTimer::singleShot(0, this, [title, body] {
        QMessageBox box(QMessageBox::Information, title, body, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.setObjectName(QStringLiteral("aboutServerBox"));
        ClientPrompter::active()->exec(&box);
    });
}

void mwMorvane::onServerPrograms(const QByteArray& data)
{
    QDataStream in(data);
    in.setVersion(Gateway::StreamVersion);
    QStringList names;
    in >> names;
    if (in.status() != QDataStream::Ok) {
        qWarning("Morvane: malformed \"GetServersName\" answer (%d names read)", names.size());
        return;
    }
    programNames = names;
    QTimer::singleShot(0, this, &mwMorvane::addNewPluginInSettings);
}
