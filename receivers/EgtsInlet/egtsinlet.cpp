#include "receivers/EgtsInlet/egtsinlet.h"

#include "receivers/Gtx0Inlet/gtx0commands.h"
#include "receivers/skeleton/devicetemplate.h"

#include "bus/tconnector.h"
#include "common/tlog.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTcpSocket>

EgtsInlet::EgtsInlet(QObject* parent)
    : TReceiverKernel(receiverProfile(), parent)
    , dec(table)
{
    connect(controlCoreTimer, SIGNAL(timeout()), this, SLOT(DispatcherControl()));
}

ReceiverProfile EgtsInlet::receiverProfile()
{
    ReceiverProfile p;
    p.translation = QStringLiteral("EgtsInlet");
    p.revision = QStringLiteral("106:c1c0ba10476b");
    p.tcpPort = 9109;
    p.logLevel = 2;
    p.definiteTimeout = 900;
    p.connectionName = QStringLiteral("bro");
    p.extraKeys = {{QStringLiteral("SetTypeRecordFromTime"), QStringLiteral("false"), false},
                   {QStringLiteral("AllowedDispatchers"), QString(), false}};
    p.mainForm = ReceiverProfile::MainLogOn;
    p.startForm = ReceiverProfile::StartImmediate;
    p.reopenWithoutBus = true; // the port does not wait for the bus, at start or later
    return p;
}

bool EgtsInlet::loadDevice(const DeviceRecord& base, const QSqlDatabase&)
{
    return addLoadedDevice(table, base);
}

QSet<quint32> EgtsInlet::parseDispatchers(const QString& text)
{
    QSet<quint32> out;
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        quint32 did = 0;
        if (deviceKeyFromModem(part.toLatin1(), did))
            out.insert(did);
        else
            logMessage(tr("AllowedDispatchers: \"%1\" is no dispatcher identifier").arg(part));
    }
    return out;
}

void EgtsInlet::readExtraSettings(QSettings& settings)
{
    dec.setTypeRecordFromTime = settings.value(QStringLiteral("SetTypeRecordFromTime"), false).toBool();
    // An ini list ("1, 2") reads back as a string list.
    const QVariant v = settings.value(QStringLiteral("AllowedDispatchers"), QString());
    const QString text = v.type() == QVariant::StringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
    dec.allowedDispatchers = parseDispatchers(text);
}

void EgtsInlet::Start()
{
    TReceiverKernel::Start();
    CheckTemplate();
}

bool EgtsInlet::CheckTemplate()
{
    const QSqlDatabase db = currentDatabase();
    if (!db.isOpen())
        return false;
    // The same template as the GTx0 family's, under the name EGTS.
    DeviceTemplate t;
    t.family = QStringLiteral("EGTS");
    t.templateDescription = QStringLiteral("EGTS");
    t.serverName = connector->GetServerName().toUtf8();
    t.commands = gtx0TemplateCommands();
    return ensureDeviceTemplate(db, t, [](const QString& text) { logMessage(text); }) != 0;
}

int EgtsInlet::dispatcherCount() const
{
    int n = 0;
    for (auto it = connections.constBegin(); it != connections.constEnd(); ++it) {
        const auto* c = dynamic_cast<const EgtsConnection*>(it.value().get());
        n += c && c->dispatcher ? 1 : 0;
    }
    return n;
}

void EgtsInlet::DispatcherControl()
{
    const quint32 t = now();
    struct Idle
    {
        QTcpSocket* socket;
        quint32 quiet;
    };
    QList<Idle> idle;
    for (auto it = connections.constBegin(); it != connections.constEnd(); ++it) {
        const auto* c = dynamic_cast<const EgtsConnection*>(it.value().get());
        if (!c || !c->dispatcher)
            continue;
        const quint32 quiet = t - c->server.lastActivity;
        if (quiet > indefiniteTimeout)
            idle.append(Idle{it.key(), quiet});
    }
    // Closing runs the disconnection at once: act on the list taken first.
    for (const Idle& i : qAsConst(idle)) {
        if (!connections.contains(i.socket))
            continue;
        const QString text = tr("Closing not actual connection. Connection is inactive %1 sec.").arg(i.quiet);
        showInData(text);
        logAt(2, text);
        closeConnection(i.socket, QString());
    }
}

void EgtsInlet::AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket* from)
{
    if (command == "About") {
        const QString text = aboutText() + QString::fromUtf8("\nРетрансляторов: %1").arg(dispatcherCount());
        sendAction(QByteArrayLiteral("About"), text.toUtf8(), QByteArray(), QColor(Qt::red), id);
        return;
    }
    TReceiverKernel::AdminCommand(command, data, id, from);
}

QSet<QByteArray> EgtsInlet::deviceCommands() const
{
    const QList<QByteArray> names = gtx0CommandNames();
    return QSet<QByteArray>(names.begin(), names.end());
}

bool EgtsInlet::commandNeedsConnection(const QByteArray& command) const
{
    return !gtx0CommandShowsSent(command);
}

void EgtsInlet::deviceCommand(const QByteArray& command, DeviceRecord& device, const DeviceCommand& cmd, int)
{
    QByteArray frame;
    QString why;
    switch (gtx0CommandFrame(command, cmd.params, frame, &why)) {
    case Gtx0Command::Frame:
        // Raw GTx0 frames on the terminal's EGTS connection, not wrapped in EGTS packets.
        writeToDevice(device.socket, frame);
        if (gtx0CommandShowsSent(command))
            showInData(tr("Sended data"), frame);
        return;
    case Gtx0Command::Refused:
        // A terminal told a wrong server address never comes back.
        logMessage(tr("Command %1 for object %2 not sent: %3").arg(QString::fromUtf8(command)).arg(device.objectId).arg(why));
        return;
    case Gtx0Command::NothingToSend:
    case Gtx0Command::Unknown:
        return;
    }
}
