#include "servers/Archive/tkernelarchive.h"

#include "bus/commandlist.h"
#include "common/recordmessage.h"
#include "servers/StreamPeer/streampeer.h"
#include "common/settings.h"
#include "common/tlog.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDatabase>


namespace {

QString peerOf(const TMyLocalSocket* link)
{
    return link ? QString::fromUtf8(link->peerName) : QString();
}

} // namespace

TKernelArchive::TKernelArchive(QObject* parent)
    : TServerPlugin(parent)
{
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
    connect(connector, SIGNAL(NewData(uchar,QByteArray&,TMyLocalSocket*)), this,
            SLOT(NewData(uchar,QByteArray&,TMyLocalSocket*)));
    connect(&archive, &ArchiveWriter::stopped, this, &TKernelArchive::onWriterStopped);
    connect(&lastDataTimer, &QTimer::timeout, this, &TKernelArchive::flushLastStates);
    // A frame counts as taken by us once what it gave the writer is safe; senders keep it till then.
    connector->setTakenGate([this] { return archive.takenSeq(); }, [this] { return archive.safeSeq(); });
    connect(&archive, &ArchiveWriter::progressed, this, [this] { connector->takenProgress(); });
}

TKernelArchive::~TKernelArchive()
{
    // The event loop may have ended without a stop (the supervisor link closed): keep what is
    // pending all the same.
    if (archive.isStarted() && !archive.isStopped()) {
        flushLastStates();
        archive.stopNow(stopDrainMs);
    }
}

bool TKernelArchive::LoadSettings(QString iniPath)
{
    TServerPlugin::LoadSettings(iniPath);
    if (iniPath.isEmpty())
        iniPath = getIniNameDefault(false);
    QSettings settings(iniPath, QSettings::IniFormat);
    QSettings* templ = prepareTemplateSettings();
    templ->beginGroup(QStringLiteral("Main"));
    templ->setValue(QStringLiteral("DBConnectionsCount"), 1);
    templ->setValue(QStringLiteral("SaveLastDataInterval_Sec"), 1800);
    templ->setValue(QStringLiteral("WriteAheadLog"), true);
    templ->setValue(QStringLiteral("WalSyncInterval_Ms"), 5);
    templ->endGroup();
    templ->sync();
    rebuildSettingsByTemplate(settings, *templ);

    settings.beginGroup(QStringLiteral("Main"));
    bool ok = false;
    dbConnections = settings.value(QStringLiteral("DBConnectionsCount"), 1).toString().toInt(&ok);
    if (!ok || dbConnections < 1 || dbConnections > 64) {
        logMessage(tr("DBConnectionsCount %1 is not usable (1 to 64): 1 is used")
                       .arg(settings.value(QStringLiteral("DBConnectionsCount")).toString()));
        dbConnections = 1;
    }
    lastDataSec = settings.value(QStringLiteral("SaveLastDataInterval_Sec"), 1800).toString().toInt(&ok);
    if (!ok || lastDataSec < 1) {
        logMessage(tr("SaveLastDataInterval_Sec %1 is not usable: 1800 is used")
                       .arg(settings.value(QStringLiteral("SaveLastDataInterval_Sec")).toString()));
        lastDataSec = 1800;
    }
    const QString walText = settings.value(QStringLiteral("WriteAheadLog"), true).toString().trimmed().toLower();
    const bool wal = !(walText == QLatin1String("false") || walText == QLatin1String("0") || walText == QLatin1String("off"));
    int walSyncMs = settings.value(QStringLiteral("WalSyncInterval_Ms"), 5).toString().toInt(&ok);
    if (!ok || walSyncMs < 0 || walSyncMs > 10000) {
        logMessage(tr("WalSyncInterval_Ms %1 is not usable (0 to 10000): 5 is used")
                       .arg(settings.value(QStringLiteral("WalSyncInterval_Ms")).toString()));
        walSyncMs = 5;
    }
    settings.endGroup();
    lastDataTimer.setInterval(lastDataSec * 1000);

    // The workers open their own connections with these parameters; this one only shows early
    // whether the database can be reached.
    dbConnectionName = QStringLiteral("Archive_main");
    openDataBaseBySettings(dbConnectionName, settings, QStringLiteral("Base"), QString());
    ArchiveWriterConfig cfg = archive.config();
    {
        QSqlDatabase db = QSqlDatabase::database(dbConnectionName, false);
        if (!db.driverName().startsWith(QLatin1String("QPSQL")))
            logMessage(tr("The archive needs PostgreSQL (\"DBType\" postgres); records are kept in the journal"));
        cfg.db.host = db.hostName();
        cfg.db.port = db.port();
        cfg.db.user = db.userName();
        cfg.db.password = db.password();
        cfg.db.dbname = db.databaseName();
        db.close();
    }
    cfg.db.applicationName = connector->GetServerName();
    cfg.wal = wal;
    cfg.walSyncMs = walSyncMs;
    archive.setConfig(cfg);

    QString name = connector->GetServerName();
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name = QStringLiteral("Archive");
    journalDir = QCoreApplication::applicationDirPath() + QStringLiteral("/Journal_") + name;
    return true;
}

void TKernelArchive::setLastDataIntervalMs(int ms)
{
    lastDataTimer.setInterval(qMax(1, ms));
    if (lastDataTimer.isActive())
        lastDataTimer.start();
}

void TKernelArchive::Start()
{
    archive.start(dbConnections, journalDir);
    lastDataTimer.start();
}

void TKernelArchive::stopOnSignal()
{
    stop();
}

bool TKernelArchive::lastState(int objectId, MobData* out) const
{
    auto it = lastStates.constFind(objectId);
    if (it == lastStates.constEnd())
        return false;
    if (out)
        *out = *it;
    return true;
}

void TKernelArchive::flushLastStates()
{
    for (const int id : qAsConst(changedStates)) {
        auto it = lastStates.constFind(id);
        if (it == lastStates.constEnd())
            continue;
        ArchiveItem item;
        item.kind = ArchiveItem::LastState;
        item.rec = *it;
        archive.enqueue(std::move(item));
    }
    changedStates.clear();
}

void TKernelArchive::stop()
{
    if (stopping)
        return;
    stopping = true;
    lastDataTimer.stop();
    // What the senders already wrote to us is read and journaled too: no new links, the links
    // we have read to their end.
    connector->stopTaking();
    logMessage(tr("Stopping: %1 items to write").arg(archive.pending()));
    flushLastStates();
    if (archive.isStarted())
        archive.beginStop(stopDrainMs);
    else
        onWriterStopped();
}

void TKernelArchive::onWriterStopped()
{
    // All of it is journaled now: the senders may let it go.
    connector->takenProgress();
    emit stopped();
    if (exitOnStop)
        QCoreApplication::exit(0);
}

void TKernelArchive::noteRefused(const QVector<qint16>& numbers, int objectId)
{
    // One line for the first refusal of a number and then one per 10000, so a device that keeps
    // sending such a number cannot fill the log.
    for (const qint16 n : numbers) {
        const qint64 count = ++refusedCounts[n];
        if (count == 1 || count % 10000 == 0)
            logMessage(tr("Sensor number %1 of object %2 is outside 0 and 5 to %3: not stored (%4 times so far)")
                           .arg(n)
                           .arg(objectId)
                           .arg(kMaxArchiveSensor)
                           .arg(count));
    }
}

void TKernelArchive::takeRecord(const QByteArray& data, TMyLocalSocket* link)
{
    RecordMessage msg;
    if (!RecordMessage::decode(data, msg)) {
        logMessage(tr("Record frame of %1 bytes from %2 cannot be read: dropped").arg(data.size()).arg(peerOf(link)));
        return;
    }
    QVector<qint16> refusedNumbers;
    msg.record.sensors = ArchiveRules::columnSensors(msg.record.sensors, &refusedNumbers);
    if (!refusedNumbers.isEmpty())
        noteRefused(refusedNumbers, msg.record.id);

    // The kept last state is the newest record by time, whatever order records come in, but
    // never one dated far ahead of our clock.
    auto it = lastStates.find(msg.record.id);
    if (ArchiveRules::mayBeLastState(msg.record.time_unix, QDateTime::currentSecsSinceEpoch())
        && (it == lastStates.end() || msg.record.time_unix >= it->time_unix)) {
        lastStates.insert(msg.record.id, msg.record);
        changedStates.insert(msg.record.id);
    }

    const char type = ArchiveRules::storedType(msg.kind);
    if (!type)
        return; // last state only
    ArchiveItem item;
    item.kind = ArchiveItem::Record;
    item.rec = std::move(msg.record);
    item.packet = std::move(msg.packet);
    item.type = type;
    // Sent before on a link that dropped: we may have it already.
    if (connector->receivingResent())
        item.check = ArchiveItem::CheckHeld;
    archive.enqueue(std::move(item));
}

void TKernelArchive::takeInformation(const QByteArray& data, TMyLocalSocket* link)
{
    InformationMessage msg;
    if (!InformationMessage::decode(data, msg)) {
        logMessage(tr("Information frame of %1 bytes from %2 cannot be read: dropped").arg(data.size()).arg(peerOf(link)));
        return;
    }
    ArchiveItem item;
    item.kind = ArchiveItem::Log;
    item.rec.id = msg.record.id;
    item.rec.time_unix = msg.record.time_unix;
    item.level = msg.level;
    item.text = ArchiveRules::cleanText(msg.text);
    // Layers have positive ids; anything else is no rule.
    item.rule = msg.rule > 0 ? msg.rule : 0;
    // Sent before on a link that dropped: we may have it already.
    item.held = connector->receivingResent();
    archive.enqueue(std::move(item));
}

void TKernelArchive::NewData(uchar type, QByteArray& data, TMyLocalSocket* link)
{
    switch (type) {
    case BusDataRecord:
        takeRecord(data, link);
        break;
    case BusDataInformation:
        takeInformation(data, link);
        break;
    default:
        break;
    }
}

// Every command AdminCommand below takes, placed as one that changes what is stored or one that
// does not: a new branch adds its name to one of the two. Both writers add a journal line, made on
// nothing stored; the user's rights on the object are checked when the line is written.
namespace {

const char* const kWriters[] = {"Write_Log", "The_event_accepted"};
const char* const kReaders[] = {"About", "SelfStop", "QuitSignal"};

} // namespace

QList<QByteArray> TKernelArchive::writingCommands()
{
    return commandList(kWriters);
}

QList<QByteArray> TKernelArchive::readingCommands()
{
    return commandList(kReaders);
}

void TKernelArchive::AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket*)
{
    if (command == "Write_Log") {
        QDataStream in(data);
        in.setVersion(QDataStream::Qt_4_5);
        MobData rec;
        QByteArray text;
        in >> rec >> text;
        // A missing level byte reads as 0; a cut record or text drops the line.
        qint8 level = 0;
        if (in.status() == QDataStream::Ok && !in.atEnd())
            in >> level;
        if (in.status() != QDataStream::Ok) {
            logMessage(tr("Write_Log of %1 bytes from user %2 cannot be read: dropped").arg(data.size()).arg(id));
            return;
        }
        ArchiveItem item;
        item.kind = ArchiveItem::UserLog;
        item.check = ArchiveItem::CheckWriteLog;
        item.userId = id;
        item.rec.id = rec.id;
        // A client's line is dated by our clock when it arrives: a client cannot backdate it.
        // The servers (0) and the supervisor (-1) date their own lines.
        const bool server = id == 0 || id == -1;
        item.rec.time_unix = server ? rec.time_unix : qint32(QDateTime::currentSecsSinceEpoch());
        item.level = level;
        item.text = ArchiveRules::cleanText(text);
        archive.enqueue(std::move(item));
    } else if (command == "The_event_accepted") {
        QDataStream in(data);
        in.setVersion(QDataStream::Qt_4_5);
        MobData rec;
        QString text;
        qint32 acceptTime = 0;
        in >> rec >> text >> acceptTime;
        if (in.status() != QDataStream::Ok) {
            logMessage(tr("The_event_accepted of %1 bytes from user %2 cannot be read: dropped").arg(data.size()).arg(id));
            return;
        }
        // The operator's name is the login of the command's user, filled in by the worker when it
        // checks the user's rights; the text here ends where the name begins.
        const QString when = QDateTime::fromSecsSinceEpoch(qint64(rec.time_unix)).toString(QStringLiteral("hh:mm:ss dd.MM.yy"));
        const QString full = QString::fromUtf8("Сообщение '%1', полученное в %2, принято пользователем '");
        ArchiveItem item;
        item.kind = ArchiveItem::UserLog;
        item.check = ArchiveItem::CheckEventAccepted;
        item.userId = id;
        item.rec.id = rec.id;
        item.rec.time_unix = acceptTime;
        item.level = 0;
        item.text = ArchiveRules::cleanText(full.arg(text, when).toUtf8());
        archive.enqueue(std::move(item));
    } else if (command == "About") {
        const QString text = streamAboutText(
            QStringLiteral("63:0b5e8d27f1a4"),
            {QString::fromUtf8("Сервер базы данных: %1").arg(archive.config().db.host),
             QString::fromUtf8("Потоков записи: %1").arg(archive.workerCount()),
             QString::fromUtf8("Записано записей: %1").arg(archive.storedRecords()),
             QString::fromUtf8("Записано сообщений: %1").arg(archive.storedLogs()),
             QString::fromUtf8("Ожидают записи: %1").arg(archive.pending()),
             QString::fromUtf8("Принято в журнал: %1").arg(archive.walAccepted()),
             QString::fromUtf8("Из них на диске: %1").arg(archive.walSynced()),
             QString::fromUtf8("База данных: %1").arg(archive.isDown() ? QString::fromUtf8("недоступна") : QString::fromUtf8("доступна")),
             QString::fromUtf8("Журнал: %1").arg(journalDir)});
        SetAction(QByteArrayLiteral("About"), text.toUtf8(), QByteArray(), QColor(Qt::red), id);
    } else if (command == "SelfStop" || command == "QuitSignal") {
        logMessage(tr("%1: stopping").arg(QString::fromUtf8(command)));
        stop();
    }
}
