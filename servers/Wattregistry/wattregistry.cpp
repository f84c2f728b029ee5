#include "servers/Wattregistry/wattregistry.h"

#include "bus/commandlist.h"
#include "bus/dbsession.h"
#include "common/records.h"
#include "common/tlog.h"
#include "servers/metering/meterdb.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QSqlError>
#include <QSqlQuery>

Wattregistry::Wattregistry(QObject* parent)
    : TServerPlugin(parent)
{
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
}

bool Wattregistry::LoadSettings(QString iniPath)
{
    TServerPlugin::LoadSettings(iniPath);
    const MeterDbSettings s = readMeterDbSettings(iniPath, QStringLiteral("BDType"), QString());
    const QString error = openMeterDatabase(QStringLiteral("Wattregistry_session"), s);
    if (QSqlDatabase::contains(QStringLiteral("Wattregistry_session")))
        dbConnectionName = QStringLiteral("Wattregistry_session");
    if (!error.isEmpty())
        logMessage(tr("Cannot open database: %1").arg(error));
    return true;
}

QSqlDatabase Wattregistry::currentDatabase()
{
    return liveMeterDatabase(dbConnectionName);
}

bool Wattregistry::isAdmin(int userId)
{
    if (userId == 0 || userId == -1)
        return true;
    QSqlQuery q(currentDatabase());
    q.prepare(QStringLiteral("SELECT \"Admin\" FROM \"Connections\" WHERE \"Id\" = ?"));
    q.addBindValue(userId);
    return q.exec() && q.next() && q.value(0).toBool();
}

// A failed select answers nothing: an empty list would read as an empty registry, and a "Save"
// from it would wipe the table. Every text column, "Number" included, is UTF-8.
void Wattregistry::answerCounters(const QByteArray& command, int userId)
{
    QSqlQuery q(currentDatabase());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT \"Number\", \"Type\", \"Model\", \"UIN\", \"Description\", global_id, "
                               "\"KI_Number\" FROM \"Counters\" ORDER BY \"Number\""))) {
        logMessage(tr("Unable read from database: ") + q.lastError().text());
        return;
    }
    QList<ZRDCCCard> cards;
    while (q.next()) {
        ZRDCCCard c;
        c.Number = q.value(0).toString().toUtf8();
        c.Type = qint8(q.value(1).toInt() & 0xFF);
        c.Model = q.value(2).toString().toUtf8();
        c.UIN = q.value(3).toString().toUtf8();
        c.Description = q.value(4).toString().toUtf8();
        c.global_id = qint32(q.value(5).toLongLong());
        c.KI_Number = q.value(6).toString().toUtf8();
        cards.append(c);
    }
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << qint32(cards.size());
    for (const ZRDCCCard& c : cards)
        out << c;
    SetAction(command, command, answer, userId);
}

// Every command AdminCommand below takes, placed as one that changes what is stored or one that
// does not: a new branch adds its name to one of the two. "Set_Counters" replaces the whole
// registry and names no version of the list it was made on: the last of two saves wins, and it is
// never answered.
namespace {

const char* const kWriters[] = {"Set_Counters"};
const char* const kReaders[] = {"QuitSignal", "Get_Counters"};

} // namespace

QList<QByteArray> Wattregistry::writingCommands()
{
    return commandList(kWriters);
}

QList<QByteArray> Wattregistry::readingCommands()
{
    return commandList(kReaders);
}

void Wattregistry::AdminCommand(QByteArray& command, QByteArray& data, int userId, TMyLocalSocket*)
{
    if (command == "QuitSignal") {
        if (userId == -1)
            QCoreApplication::exit(0);
        return;
    }
    const bool listing = command == "Get_Counters";
    const bool saving = command == "Set_Counters";
    if (!listing && !saving)
        return;
    if (!isAdmin(userId)) {
        logMessage(tr("Command %1 from user %2 refused: administrators only").arg(QString::fromLatin1(command)).arg(userId));
        return;
    }
    QSqlDatabase db = currentDatabase();
    if (listing) {
        answerCounters(command, userId);
        return;
    }
    // Set_Counters: read whole first; a request cut short changes nothing.
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 count = 0;
    in >> count;
    QList<ZRDCCCard> cards;
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        ZRDCCCard c;
        in >> c;
        if (in.status() == QDataStream::Ok)
            cards.append(c);
    }
    if (in.status() != QDataStream::Ok || count < 0) {
        logMessage(tr("Set_Counters: request cut short; registry unchanged"));
        return;
    }
    if (!db.transaction()) {
        logMessage(tr("Unable write to database: ") + db.lastError().text());
        return;
    }
    // Two lists replacing the registry at once: the second one's DELETE would miss the rows the
    // first one inserted, and both lists would stay. SQLite runs one writer at a time anyway.
    QSqlQuery lock(db);
    if (db.driverName().startsWith(QLatin1String("QPSQL"))
        && !lock.exec(QStringLiteral("LOCK TABLE \"Counters\" IN SHARE ROW EXCLUSIVE MODE"))) {
        logMessage(tr("Unable write to database: ") + lock.lastError().text());
        db.rollback();
        return;
    }
    QSqlQuery del(db);
    if (!del.exec(QStringLiteral("DELETE FROM \"Counters\""))) {
        logMessage(tr("Unable read from database: ") + del.lastError().text());
        db.rollback();
        return;
    }
    for (const ZRDCCCard& c : cards) {
        QSqlQuery ins(db);
        ins.prepare(QStringLiteral("INSERT INTO \"Counters\" (\"Number\", \"Type\", \"Model\", \"UIN\", \"Description\", "
                                   "global_id, \"KI_Number\") VALUES (?, ?, ?, ?, ?, ?, ?)"));
        ins.addBindValue(QString::fromUtf8(c.Number));
        ins.addBindValue(int(quint8(c.Type)));
        ins.addBindValue(QString::fromUtf8(c.Model));
        ins.addBindValue(QString::fromUtf8(c.UIN));
        ins.addBindValue(QString::fromUtf8(c.Description));
        ins.addBindValue(qint64(quint32(c.global_id)));
        ins.addBindValue(QString::fromUtf8(c.KI_Number));
        if (!ins.exec()) {
            logMessage(tr("Unable write to database: ") + ins.lastError().text());
            db.rollback();
            return;
        }
    }
    if (!db.commit())
        logMessage(tr("Unable write to database: ") + db.lastError().text());
}
