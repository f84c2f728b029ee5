#include "plugins/Linkgate/linkgate.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QTimer>
#include <QTranslator>

#include "common/clientlanguage.h"
#include "common/clientprompter.h"
#include "common/dialogs.h"
#include "renewal/renewal.h"
#include "renewal/renewaldialogs.h"

Linkgate::Linkgate(const QString& dir)
    : appDir(clientApplicationDir(dir))
{
    renewal = new Renewal;
    renewal->setApplicationDir(appDir);
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) && !Renewal::defaultPrompter())
        installRenewalDialogs();
    connect(renewal->timerUpdate, &QTimer::timeout, this, &Linkgate::ExamineUpdateVersion);
    connect(renewal->timerQuestionUpdate, &QTimer::timeout, this, &Linkgate::OnQuestionStartUpdate);

    const QString pluginDir = appDir + QStringLiteral("/plugins/");
    ownTranslator = new QTranslator(this);
    if (loadClientTranslation(ownTranslator, appDir, pluginDir, QStringLiteral("Linkgate")))
        QCoreApplication::installTranslator(ownTranslator);
    renewalTranslator = new QTranslator(this);
    renewalTranslator->load(pluginDir + QStringLiteral("Renewal.qm"));
    QCoreApplication::installTranslator(renewalTranslator);

    connectAction = new QAction(tr("Connect"), nullptr);
    connectAction->setWhatsThis(QStringLiteral("Connect"));
    connectAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    connect(connectAction, &QAction::triggered, this, &Linkgate::OnActivate);
    openBaseAction = new QAction(tr("Open base"), nullptr);
    connect(openBaseAction, &QAction::triggered, this, &Linkgate::OpenBase);

    linkSocket = new QSslSocket;
    linkSocket->setProxy(QNetworkProxy::NoProxy);
    connect(linkSocket, &QSslSocket::encrypted, this, &Linkgate::socketEncrypted);
    connect(linkSocket, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), this,
            &Linkgate::sslErrors);
    connect(linkSocket, &QSslSocket::readyRead, this, &Linkgate::socketReadyRead);
    connect(linkSocket, &QAbstractSocket::errorOccurred, this, &Linkgate::socketError);
    connect(linkSocket, &QAbstractSocket::disconnected, this, &Linkgate::sslDisconnected);

    treeTimer = new QTimer(this);
    treeTimer->setSingleShot(true);
    // A server slow to start answers every ask it took: the asks space out, 1, 2, 4, ... retry
    // intervals apart, up to a minute.
    connect(treeTimer, &QTimer::timeout, this, [this] {
        if (!linkUp)
            return;
        sendCommandMessageData("Get_objects_tree", "Watchserver1", loginData);
        ++treeAsksOpen;
        treeTimer->start(qMin(treeTimer->interval() * 2, qMax(treeRetryMs, MaxTreeRetryMs)));
    });

    dataPollTimer = new QTimer(this);
    dataPollTimer->setSingleShot(true);
    dataPollTimer->setInterval(1000);
    connect(dataPollTimer, &QTimer::timeout, this, &Linkgate::slotTimerEvent);

    firstContactTimer = new QTimer(this);
    firstContactTimer->setSingleShot(true);
    firstContactTimer->setInterval(5000);
    connect(firstContactTimer, &QTimer::timeout, this, [this] {
        if (!everEncrypted && linkSocket->state() == QAbstractSocket::UnconnectedState)
            OnActivate();
    });

    loginDialog = new fdPassword;
    LoadSettings();
    LoadMonitoringSettings();
    pendingLength = 0;
    plugins = nullptr;
    // From the event loop: the host hands over its user object first, and a login dialog waits
    // for the window rather than for the plug-ins' loading.
    QTimer::singleShot(0, this, &Linkgate::OnActivate);
    carRegion = nullptr;
    reconnectTimerId = startTimer(reconnectInterval);
    reconnectClock.start();
}

void Linkgate::setFirstContactInterval(int ms)
{
    firstContactTimer->setInterval(ms);
}

int Linkgate::NextTrySeconds()
{
    if (linkUp)
        return -1;
    if (firstContactTimer->isActive())
        return (firstContactTimer->remainingTime() + 999) / 1000;
    if (!reconnectAllowed)
        return -1;
    const qint64 left = qint64(reconnectInterval) - reconnectClock.elapsed();
    return int(qMax<qint64>(0, (left + 999) / 1000));
}

void Linkgate::setTreeRetryInterval(int ms)
{
    treeRetryMs = ms;
}

void Linkgate::setDataPollDelay(int ms)
{
    dataPollTimer->setInterval(ms);
}

Linkgate::~Linkgate()
{
    delete connectAction;
    delete openBaseAction;
    if (linkSocket) {
        linkSocket->disconnect(this);
        linkSocket->abort();
    }
    delete linkSocket;
    delete loginDialog;
    // The host deletes the connection plug-in first, while the objects model and the map it lent
    // still exist: the rows' records and the markers go with it (readers drop them on the reset).
    freeRowsAndMarkers();
    delete renewal;
    delete ownTranslator;
    delete renewalTranslator;
}

QList<QAction*>* Linkgate::ListActions()
{
    actions << connectAction << openBaseAction;
    return &actions;
}

void Linkgate::SetKernelInterface(KernelInterface* k)
{
    kernel = k;
    if (!kernel)
        return;
    notifier = kernel->GetKernelNotifyer();
    objectsModel = kernel->GetObjectsModel();
    plugins = kernel->GetPlugins();
    userObject = kernel->GetUserInfo();
    profile = kernel->GetProfile();
    objectItems = kernel->GetObjectItems();
    if (notifier)
        connect(notifier, &KernelNotifyer::OnSettingsChangedSignal, this, &Linkgate::LoadMonitoringSettings);
}

QString Linkgate::GetLogin()
{
    if (userObject)
        return userObject->Login();
    return loginDialog->lineEditLogin->text();
}

QString Linkgate::Get_Login_Info()
{
    return userObject ? userObject->LoginInfo() : QString();
}

int Linkgate::Get_Current_Korvan_Info()
{
    return userObject ? userObject->CurrentKorvanInfo() : -1;
}

// ---------------------------------------------------------------------------------------------
// Command routing

namespace {

// The bytes up to the first zero byte.
QByteArray cutAtZero(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

} // namespace

void Linkgate::SetCommand(QByteArray& receiver, QByteArray& command, QByteArray& data, PluginInterface* requester)
{
    const QByteArray cmd = cutAtZero(command);
    // A command that cannot leave gets no answer: nobody waits for one. A command the server
    // answers under another name, or not at all, would pile up its requesters: the oldest go.
    if (requester && linkSocket && linkSocket->isEncrypted()) {
        QList<PluginInterface*>& waiting = requesters[QString::fromLatin1(cmd)];
        waiting.append(requester);
        constexpr int MaxWaiting = 64;
        while (waiting.size() > MaxWaiting)
            waiting.removeFirst();
    }
    sendCommandMessageData(cmd.constData(), receiver, data);
}

bool Linkgate::IsLinkUp()
{
    return linkUp && linkSocket && linkSocket->isEncrypted();
}

void Linkgate::sendCommandMessageData(const char* command, const QByteArray& receiver, const QByteArray& data)
{
    QByteArray frame;
    {
        QBuffer buffer(&frame);
        buffer.open(QIODevice::WriteOnly);
        QDataStream out(&buffer);
        out.setVersion(QDataStream::Qt_4_5);
        out << quint32(0) << QByteArray(command) << receiver << data;
        out.device()->seek(0);
        out << quint32(frame.size() - 4);
    }
    if (linkSocket && linkSocket->isEncrypted())
        linkSocket->write(frame);
}

void Linkgate::ExamineUpdateVersion()
{
    if (!checkingUpdatesEnabled)
        return;
    sendCommandMessageData("ExamineUpdateVersion", QByteArray(), renewal->ExamineUpdateVersion());
}

void Linkgate::OnQuestionStartUpdate()
{
    if (renewal->OnQuestionStartUpdate(QStringLiteral("-client"), silentUpdate) && kernel)
        kernel->QuitClient();
}
