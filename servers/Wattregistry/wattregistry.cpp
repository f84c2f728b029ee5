#include "servers/Wattregistry/wattregistry.h"

#include "bus/commandlist.h"
#include "bus/dbsession.h"
#include "common/records.h"
#include "common/savednotices.h"
#include "common/tlog.h"
#include "servers/metering/meterdb.h"

#include <QCoreApplication>
#include <QCryptographicHash>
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

// The registry as stored, ordered by "Number"; false when the select fails. Every text column,
// "Number" included, is UTF-8.
bool Wattregistry::readCounters(QSqlDatabase& db, QList<ZRDCCCard>* cards)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT \"Number\", \"Type\", \"Model\", \"UIN\", \"Description\", global_id, "
                               "\"KI_Number\" FROM \"Counters\" ORDER BY \"Number\""))) {
        logMessage(tr("Unable read from database: ") + q.lastError().text());
        return false;
    }
    while (q.next()) {
        ZRDCCCard c;
        c.Number = q.value(0).toString().toUtf8();
        c.Type = qint8(q.value(1).toInt() & 0xFF);
        c.Model = q.value(2).toString().toUtf8();
        c.UIN = q.value(3).toString().toUtf8();
        c.Description = q.value(4).toString().toUtf8();
        c.global_id = qint32(q.value(5).toLongLong());
        c.KI_Number = q.value(6).toString().toUtf8();
        cards->append(c);
    }
    return true;
}

namespace {

// The list's bytes as "Get_Counters" sends them.
QByteArray listBytes(const QList<ZRDCCCard>& cards)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << qint32(cards.size());
    for (const ZRDCCCard& c : cards)
        out << c;
    return bytes;
}

// The registry's version: a hash of its rows as listed, so it lives in the table itself and a
// restarted server gives the same one.
QByteArray listVersion(const QByteArray& listed)
{
    return QCryptographicHash::hash(listed, QCryptographicHash::Sha256);
}

} // namespace

// A failed select answers nothing: an empty list would read as an empty registry, and a "Save"
// from it would wipe the table. The rows are followed by their version, which a save names.
void Wattregistry::answerCounters(const QByteArray& command, int userId)
{
    QSqlDatabase db = currentDatabase();
    QList<ZRDCCCard> cards;
    if (!readCounters(db, &cards))
        return;
    QByteArray answer = listBytes(cards);
    QDataStream out(&answer, QIODevice::Append);
    out.setVersion(QDataStream::Qt_4_5);
    out << listVersion(answer);
    SetAction(command, command, answer, userId);
}

// "Set_Counters" answer: why nothing was stored (empty when stored), then the version stored.
void Wattregistry::answerSave(const QString& why, const QByteArray& version, int userId)
{
    if (!why.isEmpty())
        logMessage(tr("Set_Counters from user %1 refused: %2; registry unchanged").arg(userId).arg(why));
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << (why.isEmpty() ? QStringLiteral("") : why) << version;
    const QByteArray command = QByteArrayLiteral("Set_Counters");
    SetAction(command, command, answer, userId);
}

// Every command AdminCommand below takes, placed as one that changes what is stored or one that
// does not: a new branch adds its name to one of the two. "Set_Counters" names the version of the
// list it was made on and is answered with what was stored.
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
        // The administrator's editor waits for a save's answer; a list is answered to nobody else.
        if (saving)
            answerSave(tr("administrators only"), QByteArray(), userId);
        return;
    }
    if (listing) {
        answerCounters(command, userId);
        return;
    }
    saveCounters(data, userId);
}

void Wattregistry::saveCounters(const QByteArray& data, int userId)
{
    // Read whole first; a request cut short changes nothing.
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
    // After the rows, the version of the list they were made on. The frame has room for it, so a
    // save without one (an older panel) is made on nothing known and is refused.
    const bool versioned = in.status() == QDataStream::Ok && !in.atEnd();
    QByteArray madeOn;
    if (versioned)
        in >> madeOn;
    if (in.status() != QDataStream::Ok || count < 0)
        return answerSave(tr("the request was cut short"), QByteArray(), userId);
    if (!versioned)
        return answerSave(tr("the save names no version of the list it was made on; reload the list"), QByteArray(),
                          userId);
    const QString notStored = tr("the database did not store it");
    QSqlDatabase db = currentDatabase();
    if (!db.transaction()) {
        logMessage(tr("Unable write to database: ") + db.lastError().text());
        return answerSave(notStored, QByteArray(), userId);
    }
    const auto refuse = [&](const QString& why) {
        db.rollback();
        answerSave(why, QByteArray(), userId);
    };
    // Two lists replacing the registry at once: the second one's DELETE would miss the rows the
    // first one inserted, and both lists would stay; held, the version read below is the last one
    // stored. SQLite runs one writer at a time anyway.
    QSqlQuery lock(db);
    if (db.driverName().startsWith(QLatin1String("QPSQL"))
        && !lock.exec(QStringLiteral("LOCK TABLE \"Counters\" IN SHARE ROW EXCLUSIVE MODE"))) {
        logMessage(tr("Unable write to database: ") + lock.lastError().text());
        return refuse(notStored);
    }
    QList<ZRDCCCard> stored;
    if (!readCounters(db, &stored))
        return refuse(notStored);
    if (listVersion(listBytes(stored)) != madeOn)
        return refuse(tr("the meter list was changed by someone else since it was loaded"));
    QSqlQuery del(db);
    if (!del.exec(QStringLiteral("DELETE FROM \"Counters\""))) {
        logMessage(tr("Unable read from database: ") + del.lastError().text());
        return refuse(notStored);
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
            return refuse(notStored);
        }
    }
    // The version as the database gives the rows back (texts and numbers as stored).
    stored.clear();
    if (!readCounters(db, &stored))
        return refuse(notStored);
    const QByteArray version = listVersion(listBytes(stored));
    if (!db.commit()) {
        logMessage(tr("Unable write to database: ") + db.lastError().text());
        return refuse(notStored);
    }
    answerSave(QString(), version, userId);
    // Every administrator's panel is told, so that an open registry editor reads it again or says
    // that its edits would be refused.
    QByteArray notice;
    QDataStream out(&notice, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << version;
    SetAction(QByteArray(SavedNotices::kCounters), QByteArray(SavedNotices::kCounters), notice, -1);
}
