#include "servers/relaycore/relaykernel.h"

#include "bus/commandlist.h"
#include "bus/workingadmcommands.h"
#include "common/settings.h"
#include "common/tlog.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QRegularExpression>
#include <QSqlDatabase>

RelayKernel::RelayKernel(const QString& revision, QObject* parent)
    : TServerPlugin(parent)
    , rev(revision)
{
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
    connect(connector, SIGNAL(NewData(uchar,QByteArray&,TMyLocalSocket*)), this,
            SLOT(NewData(uchar,QByteArray&,TMyLocalSocket*)));
}

QList<uint> RelayKernel::idList(const QString& text, bool junkAsZero)
{
    QList<uint> ids;
    static const QRegularExpression separators(QStringLiteral("[ ,;.]"));
    const QStringList parts = text.split(separators, Qt::SkipEmptyParts);
    for (const QString& p : parts) {
        bool ok = false;
        const uint id = p.toUInt(&ok);
        if (ok)
            ids.append(id);
        else if (junkAsZero)
            ids.append(0);
    }
    return ids;
}

bool RelayKernel::LoadSettings(QString path)
{
    iniPath = path.isEmpty() ? getIniNameDefault(false) : path;
    TServerPlugin::LoadSettings(iniPath);
    QSettings settings(iniPath, QSettings::IniFormat);
    QSettings* tmpl = prepareTemplateSettings();
    tmpl->beginGroup(QStringLiteral("Main"));
    QList<QPair<QString, QString>> defaults = mainDefaults();
    defaults << qMakePair(QStringLiteral("QueueSize"), QStringLiteral("100000"))
             << qMakePair(QStringLiteral("Window"), QStringLiteral("64"))
             << qMakePair(QStringLiteral("ConfirmTimeout"), QStringLiteral("30000"))
             << qMakePair(QStringLiteral("ReconnectInterval"), QStringLiteral("5000"));
    for (const auto& d : qAsConst(defaults))
        tmpl->setValue(d.first, d.second);
    tmpl->endGroup();
    tmpl->sync();
    rebuildSettingsByTemplate(settings, *tmpl);

    settings.beginGroup(QStringLiteral("Main"));
    limits.queueSize = settings.value(QStringLiteral("QueueSize"), 100000).toInt();
    limits.window = settings.value(QStringLiteral("Window"), 64).toInt();
    limits.confirmTimeoutMs = settings.value(QStringLiteral("ConfirmTimeout"), 30000).toInt();
    limits.reconnectMs = settings.value(QStringLiteral("ReconnectInterval"), 5000).toInt();
    if (limits.queueSize < 1 || limits.window < 1 || limits.confirmTimeoutMs < 1 || limits.reconnectMs < 1) {
        logMessage(tr("Queue settings out of range (QueueSize %1, Window %2, ConfirmTimeout %3, ReconnectInterval %4): "
                      "the smallest allowed values are used")
                       .arg(limits.queueSize)
                       .arg(limits.window)
                       .arg(limits.confirmTimeoutMs)
                       .arg(limits.reconnectMs));
    }
    settings.endGroup();

    dbConnectionName = connectionName();
    const bool dbOpen = openDataBaseBySettings(dbConnectionName, settings, QStringLiteral("Base"), QString());
    settings.beginGroup(QStringLiteral("Main"));
    loadMain(settings, dbOpen);
    settings.endGroup();
    return dbOpen;
}

QString RelayKernel::aboutText(const QStringList& workLines) const
{
    return QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: %1\nВерсия Tessil: %2\n\n----\n"
                             "Информация о работе модуля.\n")
               .arg(QStringLiteral("5.4.") + rev, getTessilVersion())
           + workLines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool RelayKernel::cardSaved(const QByteArray&, int)
{
    return false;
}

bool RelayKernel::reloadConfig()
{
    return false;
}

void RelayKernel::inData(const QString& text, const QByteArray& bytes, const QColor& colour)
{
    if (inputDataOn)
        SetAction(QByteArrayLiteral("InData"), text.toUtf8(), bytes, colour, -1);
}

void RelayKernel::note(const QString& text)
{
    logMessage(text);
    inData(text, QByteArray(), QColor(Qt::red));
}

void RelayKernel::watch(RelayLink* link)
{
    connect(link, &RelayLink::logLine, this, &RelayKernel::note);
    connect(link, &RelayLink::traffic, this, [this](const QString& text, const QByteArray& bytes, bool sent) {
        if (inputDataOn)
            inData(text, bytes, sent ? QColor(Qt::blue) : QColor(Qt::blue));
    });
}

// Every command AdminCommand below takes, placed as one that changes what is stored or one that
// does not: a new branch adds its name to one of the two. None writes: the card notices and
// "ReloadConfig" make the relay read again what others stored.
namespace {

const char* const kReaders[] = {"Input_Data_On", "Input_Data_Off", "About", "QuitSignal", "SavedCard", "ReceivedCard", "ReloadConfig"};

} // namespace

QList<QByteArray> RelayKernel::writingCommands()
{
    return {};
}

QList<QByteArray> RelayKernel::readingCommands()
{
    return commandList(kReaders);
}

void RelayKernel::AdminCommand(QByteArray& command, QByteArray& data, int userId, TMyLocalSocket*)
{
    if (command == "Input_Data_On") {
        inputDataOn = true;
    } else if (command == "Input_Data_Off") {
        inputDataOn = false;
    } else if (command == "About") {
        SetAction(QByteArrayLiteral("About"), aboutText(workLines()).toUtf8(), QByteArray(), QColor(Qt::red), userId);
    } else if (command == "QuitSignal") {
        if (userId != -1) {
            logMessage(tr("\"QuitSignal\" from user %1 refused: only the supervisor stops this server").arg(userId));
            return;
        }
        QCoreApplication::exit(0);
    } else if (command == "SavedCard" || command == "ReceivedCard") {
        if (userId != 0) {
            logMessage(tr("\"%1\" from user %2 refused: only servers announce cards")
                           .arg(QString::fromLatin1(command))
                           .arg(userId));
            return;
        }
        QDataStream in(data);
        in.setVersion(QDataStream::Qt_4_5);
        qint32 id = 0;
        in >> id;
        cardSaved(command, id);
    } else if (command == "ReloadConfig") {
        if (!WorkingAdmCommands::isAdministrator(userId, QSqlDatabase::database(dbConnectionName, false))) {
            logMessage(tr("\"ReloadConfig\" from user %1 refused: not an administrator").arg(userId));
            return;
        }
        reloadConfig();
    }
}

void RelayKernel::NewData(uchar type, QByteArray& data, TMyLocalSocket*)
{
    // Only records: information messages and other frames carry no position.
    if (type != BusDataRecord)
        return;
    RecordMessage message;
    if (!RecordMessage::decode(data, message))
        return;
    takeRecord(message);
}
