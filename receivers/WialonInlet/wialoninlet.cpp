#include "receivers/WialonInlet/wialoninlet.h"

#include "common/tlog.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTcpSocket>

WialonInlet::WialonInlet(QObject* parent)
    : TReceiverKernel(receiverProfile(), parent)
    , dec(table)
{
    connect(controlCoreTimer, SIGNAL(timeout()), this, SLOT(FeedControl()));
}

ReceiverProfile WialonInlet::receiverProfile()
{
    ReceiverProfile p;
    p.translation = QStringLiteral("WialonInlet");
    p.revision = QString(); // the About text names no module version: "Unknown"
    p.tcpPort = 4046;
    p.logLevel = 2;
    p.definiteTimeout = 900;
    p.connectionName = QStringLiteral("bro");
    p.extraKeys = {{QStringLiteral("SetTypeRecordFromTime"), QStringLiteral("false"), true},
                   {QStringLiteral("AllowedRetranslators"), QString(), false}};
    p.mainForm = ReceiverProfile::MainLogOnCapital;
    p.errorTextOnPanel = true; // the panel also shows the socket's own error text
    return p;
}

bool WialonInlet::loadDevice(const DeviceRecord& base, const QSqlDatabase& db)
{
    WialonObj dev;
    // A device password, where the object card has one, is checked at every login.
    const QByteArray password = objectProperty(db, base.objectId, QStringLiteral("password"));
    dev.hasPassword = !password.isNull();
    dev.password = password;
    storeLoadedDevice(table, base.modem, base, dev);
    return true;
}

void WialonInlet::readExtraSettings(QSettings& settings)
{
    dec.setTypeRecordFromTime = settings.value(QStringLiteral("SetTypeRecordFromTime"), false).toBool();
    // An ini list ("a, b") reads back as a string list.
    const QVariant v = settings.value(QStringLiteral("AllowedRetranslators"), QString());
    const QString text = v.type() == QVariant::StringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
    dec.allowedFeeds = parseAllowedFeeds(text);
}

QList<QPair<QHostAddress, int>> WialonInlet::parseAllowedFeeds(const QString& text)
{
    QList<QPair<QHostAddress, int>> out;
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        QPair<QHostAddress, int> net(QHostAddress(), -1);
        if (part.contains(QLatin1Char('/'))) {
            net = QHostAddress::parseSubnet(part);
        } else {
            const QHostAddress a(part);
            if (!a.isNull())
                net = qMakePair(a, a.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128);
        }
        if (net.first.isNull() || net.second < 0)
            logMessage(tr("AllowedRetranslators: \"%1\" is no address or subnet").arg(part));
        else
            out.append(net);
    }
    return out;
}

int WialonInlet::feedCount() const
{
    int n = 0;
    for (auto it = connections.constBegin(); it != connections.constEnd(); ++it) {
        const auto* c = dynamic_cast<const WialonConnection*>(it.value().get());
        n += c && c->feed ? 1 : 0;
    }
    return n;
}

void WialonInlet::FeedControl()
{
    const quint32 t = now();
    struct Idle
    {
        QTcpSocket* socket;
        QString peer;
        quint32 quiet;
    };
    QList<Idle> idle;
    for (auto it = connections.constBegin(); it != connections.constEnd(); ++it) {
        const auto* c = dynamic_cast<const WialonConnection*>(it.value().get());
        if (!c || !c->feed || unbound.contains(it.key()))
            continue;
        const quint32 quiet = t - c->lastPacket;
        if (quiet > definiteTimeout)
            idle.append(Idle{it.key(), QStringLiteral("%1:%2").arg(c->peerAddress.toString()).arg(c->peerPort), quiet});
    }
    // Closing runs the disconnection at once: act on the list taken first.
    for (const Idle& i : qAsConst(idle)) {
        if (!connections.contains(i.socket))
            continue;
        const QString text =
            tr("Closing not actual connection from %1. Connection is inactive %2 sec.").arg(i.peer).arg(i.quiet);
        showInData(text);
        logAt(2, text);
        closeConnection(i.socket, QString());
    }
}

void WialonInlet::AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket* from)
{
    if (command == "About") {
        QString text = aboutText();
        text.replace(QString::fromUtf8("Версия модуля: 5.4.\n"), QString::fromUtf8("Версия модуля: ") + tr("Unknown") + '\n');
        sendAction(QByteArrayLiteral("About"), text.toUtf8(), QByteArray(), QColor(Qt::red), id);
        return;
    }
    TReceiverKernel::AdminCommand(command, data, id, from);
}
