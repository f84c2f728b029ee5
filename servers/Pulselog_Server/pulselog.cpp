/*
 * Keeps a book of driver checks in one database table and serves it to bus users. LoadSettings
 * opens the named connection that later steps look up, and Start makes the table if it is missing.
 * After that AdminCommand is the entry point: it wraps the request bytes in a stream and passes it
 * to addNewRow or getRows, which both check the user's rights before touching records. A stored
 * record is announced to the users in loggedUsers, while a listing goes back only to the user who
 * asked. What leaves the kernel passes through the small virtual senders.
 */
#include "servers/Pulselog_Server/pulselog.h"

#include "bus/commandlist.h"
#include "bus/dbsession.h"
#include "bus/workingadmcommands.h"
#include "common/busidentifiers.h"
#include "common/settings.h"
#include "common/tlog.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSqlError>

const char* const Pulselog::kModuleRevision = "3:f6aba5d93cff";
// Set while the program's static objects are initialised, so the uptime in "About" counts from
// program load and not from Start.
QDateTime Pulselog::_start = QDateTime::currentDateTime();

namespace {

const char kInsert[] = "INSERT INTO archive.pulselog(date_post, driver, object_id, temp, pulse, ap_up, ap_down, is_ai, "
                       "is_di, is_ep, id_connection) VALUES(:date_post, :driver, :object_id, :temp, :pulse, :ap_up, "
                       ":ap_down, :is_ai, :is_di, :is_ep, :id_connection)";

// Unix seconds as the book stores them; an invalid time reads as the largest value.
quint32 bookSeconds(const QDateTime& t)
{
    return t.isValid() ? quint32(t.toSecsSinceEpoch()) : 4294967295u;
}

} // namespace

Pulselog::Pulselog(QObject* parent)
    : TServerPlugin(parent)
{
    // String-based connect compares the signatures as text at run time. If the parameters of
    // AdminCommand change, both texts must follow, or the code still compiles and no command
    // arrives.
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
}

bool Pulselog::LoadSettings(QString path)
{
    if (path.isEmpty())
        path = getIniNameDefault(false);
    TServerPlugin::LoadSettings(path);
    QSettings settings(path, QSettings::IniFormat);
    QSettings* templ = prepareTemplateSettings();
    templ->setValue(QStringLiteral("Main/LogLevel"), QStringLiteral("2"));
    rebuildSettingsByTemplate(settings, *templ);
    // The number is narrowed to a signed 8-bit value: 258 becomes 2, while 255 becomes -1 and so
    // turns off the messages that need a level above 1. Text that is no number gives 0.
    logLevel = qint8(settings.value(QStringLiteral("Main/LogLevel"), QStringLiteral("2")).toString().toInt());
    // currentDatabase finds the connection by this name, so LoadSettings has to run before Start
    // and before the first command that reads or stores records.
    connectionName = QStringLiteral("bro");
    return openDataBaseBySettings(connectionName, settings, QStringLiteral("Base"), QString());
}

QSqlDatabase Pulselog::currentDatabase() const
{
    return liveDatabase(connectionName);
}

void Pulselog::failed(const QSqlQuery& q, const QString& statement)
{
    // The error text is taken from q itself, so call this before the query is executed again.
    if (logLevel > 1)
        logMessage(QStringLiteral("Cannot exec query \"%1\"\n%2").arg(statement, q.lastError().text()));
}

void Pulselog::Start()
{
    // Asked of the catalogue rather than read from an error text, which depends on the server's
    // message language.
    QSqlQuery q(currentDatabase());
    // to_regclass gives NULL for a relation that does not exist instead of raising an error, so
    // true here means the table has to be made.
    const QString probe = QStringLiteral("SELECT to_regclass('archive.pulselog') IS NULL");
    if (!q.exec(probe) || !q.next()) {
        failed(q, probe);
        return;
    }
    // An existing table is left as it is; its columns are not compared with the list below.
    if (!q.value(0).toBool())
        return;
    // Has to come before the table: the regclass literal in the default of id is resolved when the
    // table is created, so CREATE TABLE fails and is logged if the sequence is not there.
    q.exec(QStringLiteral("CREATE SEQUENCE IF NOT EXISTS archive.pulselog_id_seq"));
    const QString create = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS archive.pulselog (id bigint NOT NULL DEFAULT "
        "nextval('archive.pulselog_id_seq'::regclass), date_insert timestamp with time zone DEFAULT now(),date_post "
        "bigint NOT NULL, driver character varying(255) NOT NULL, object_id integer NOT NULL, temp double precision "
        "NOT NULL, pulse integer NOT NULL, ap_up integer NOT NULL, ap_down integer NOT NULL, is_ai boolean NOT NULL, "
        "is_di boolean NOT NULL, is_ep boolean NOT NULL, id_connection integer NOT NULL, CONSTRAINT pulselog_pkey "
        "PRIMARY KEY (id)) WITH (OIDS=FALSE)");
    if (!q.exec(create)) {
        failed(q, create);
        return;
    }
    // Only where the account may; the table stays the server's own otherwise.
    q.exec(QStringLiteral("ALTER TABLE archive.pulselog OWNER TO postgres"));
}

// This and the next two virtual methods are the kernel's way out to the bus and the process. A
// subclass can override them to keep what would be sent, so new code should go through them and
// not call the base senders directly.
void Pulselog::sendAction(const QByteArray& a1, const QByteArray& a2, const QByteArray& a3, const QColor& colour,
                          int id)
{
    SetAction(a1, a2, a3, colour, id);
}

void Pulselog::sendBusMessage(const QByteArray& first, const QByteArray& second, int id)
{
    SendBusMessage(first, second, id);
}

void Pulselog::quitProgram(int code)
{
    // Only asks the event loop to return; the code after the call still runs.
    QCoreApplication::exit(code);
}

// Every command AdminCommand below takes, placed as one that changes what is stored or one that
// does not: a new branch adds its name to one of the two. "Pulselog_AddNewRow" only adds a row,
// made on nothing stored; "Pulselog_Login" and "Pulselog_Logout" choose who hears of new rows.
namespace {

const char* const kWriters[] = {"Pulselog_AddNewRow"};
const char* const kReaders[] = {"About", "QuitSignal", "Pulselog_Login", "Pulselog_Logout", "Pulselog_GetRows"};

} // namespace

QList<QByteArray> Pulselog::writingCommands()
{
    return commandList(kWriters);
}

QList<QByteArray> Pulselog::readingCommands()
{
    return commandList(kReaders);
}

// Exactly one branch handles a command, and a name that matches none is dropped without an answer.
// The handlers read on from the start of the same stream, so a branch must not consume bytes
// before passing it on.
void Pulselog::AdminCommand(QByteArray& command, QByteArray& data, int userId, TMyLocalSocket* socket)
{
    Q_UNUSED(socket);
    QDataStream in(data);
    // Fixes the byte layout of the streamed values whatever Qt the program is built with.
    // Requests, answers and bus messages here all use the same version, and the other side must
    // read and write with it too.
    in.setVersion(QDataStream::Qt_4_5);
    if (command == "About") {
        const QDateTime now = QDateTime::currentDateTime();
        // daysTo counts changes of date, not spans of 24 hours: a start at 23:50 already shows 1
        // day at 00:10.
        const QString text = QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: %1\nВерсия Tessil: %2\n"
                                               "----------------------------\nUptime: %3 days(%4)\n")
                                 .arg(QStringLiteral("5.4.") + QLatin1String(kModuleRevision), getTessilVersion())
                                 .arg(_start.daysTo(now))
                                 .arg(_start.toString(QStringLiteral("dd.MM.yyyy hh:mm")));
        sendAction(QByteArrayLiteral("About"), text.toUtf8(), QByteArray(), QColor(Qt::blue), userId);
    } else if (command == "QuitSignal") {
        if (userId != -1) {
            logMessage(QStringLiteral("Pulselog_Server: QuitSignal from user %1 ignored: only the supervisor may send it")
                           .arg(userId));
            return;
        }
        quitProgram(0);
    } else if (command == "Pulselog_Login") {
        // Keeps each id in the list once, so a user who logs in twice still gets one message per
        // new record. The list order is the order of sending.
        if (!loggedUsers.contains(userId))
            loggedUsers.append(userId);
    } else if (command == "Pulselog_Logout") {
        loggedUsers.removeAll(userId);
    } else if (command == "Pulselog_AddNewRow") {
        addNewRow(in, userId);
    } else if (command == "Pulselog_GetRows") {
        getRows(in, userId);
    }
}

// Works in three steps: check the payload, check the user's right to the object, insert. The first
// failure ends it, and the announcement is made only after a successful insert. The sender gets no
// direct answer either way, and refusals show up only in the log.
void Pulselog::addNewRow(QDataStream& in, int userId)
{
    QDateTime time;
    QString driver;
    qint32 objectId = 0, pulse = 0, apUp = 0, apDown = 0;
    double temp = 0;
    bool ai = false, di = false, ep = false;
    in >> time >> driver >> objectId >> temp >> pulse >> apUp >> apDown >> ai >> di >> ep;
    // An invalid time becomes -1, so one range test covers it together with times before 1970. The
    // upper limit is the largest 32-bit value: 4294967295 is accepted and 4294967296 is refused,
    // which keeps the quint32 cast at the insert from wrapping.
    const qint64 seconds = time.isValid() ? time.toSecsSinceEpoch() : -1;
    if (in.status() != QDataStream::Ok || seconds < 0 || seconds > qint64(4294967295u)) {
        // Such a record would be stored under a time no check had.
        if (logLevel > 1)
            logMessage(QStringLiteral("Pulselog_Server: record of user %1 refused: %2")
                           .arg(userId)
                           .arg(in.status() != QDataStream::Ok ? QStringLiteral("request cut short")
                                                               : QStringLiteral("no valid check time")));
        return;
    }

    const QSqlDatabase db = currentDatabase();
    // The object id comes from the payload, so it is checked against the sender's rights before
    // anything is stored. Administrators skip the per-object query.
    if (!WorkingAdmCommands::isAdministrator(userId, db) && !WorkingAdmCommands::observes(userId, objectId, db)) {
        if (logLevel > 1)
            logMessage(QStringLiteral("Pulselog_Server: record for object %1 refused to user %2: not one of his objects")
                           .arg(objectId)
                           .arg(userId));
        return;
    }

    QSqlQuery q(db);
    q.prepare(QLatin1String(kInsert));
    q.bindValue(QStringLiteral(":date_post"), quint32(seconds));
    // A null QString would be bound as SQL NULL, which the NOT NULL column refuses. The swap lets
    // a record without a driver text be stored with an empty one.
    q.bindValue(QStringLiteral(":driver"), driver.isNull() ? QString(QLatin1String("")) : driver);
    q.bindValue(QStringLiteral(":object_id"), objectId);
    q.bindValue(QStringLiteral(":temp"), temp);
    q.bindValue(QStringLiteral(":pulse"), pulse);
    q.bindValue(QStringLiteral(":ap_up"), apUp);
    q.bindValue(QStringLiteral(":ap_down"), apDown);
    q.bindValue(QStringLiteral(":is_ai"), ai);
    q.bindValue(QStringLiteral(":is_di"), di);
    q.bindValue(QStringLiteral(":is_ep"), ep);
    // The operator is the id the bus gives for the sender, not a field of the request.
    q.bindValue(QStringLiteral(":id_connection"), userId);
    if (!q.exec()) {
        failed(q, QLatin1String(kInsert));
        return;
    }

    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    // The message carries just this word and nothing of the record, so a client that wants the new
    // row has to ask with "Pulselog_GetRows".
    out << QByteArrayLiteral("NewRow");
    // The loop walks its own copy, so a login or logout handled during a send cannot disturb it.
    const QList<int> users = loggedUsers;
    for (int id : users)
        sendBusMessage(QByteArray(kPulselogBusIdentifier), message, id);
}

// Builds the SQL piece by piece and sends exactly one answer on every path: a 32-bit count
// followed by that many records, or -1 with nothing after it when the read failed or the answer
// grew too large. An empty period gives count 0, which a client can tell from a failure.
void Pulselog::getRows(QDataStream& in, int userId)
{
    QDateTime from, to;
    QString driver, vehicle;
    bool permitted = false, notPermitted = false;
    in >> from >> to >> driver >> vehicle >> permitted >> notPermitted;

    // Records stay listed when the vehicle has no name or the operator's row is gone.
    QString sql = QStringLiteral(
        "SELECT plb.date_post, plb.driver, COALESCE(prop.\"Value\", ''::bytea), plb.temp, plb.pulse, plb.ap_up, "
        "plb.ap_down, plb.is_ai, plb.is_di, plb.is_ep, COALESCE(con.\"Description\", '') FROM archive.pulselog plb "
        "LEFT JOIN public.\"Connections\" con ON con.\"Id\"=plb.id_connection LEFT JOIN public.\"Objects_property\" "
        "prop ON prop.\"Id_objects\"=plb.object_id AND prop.\"Name\"='name' WHERE date_post BETWEEN :from AND :to ");
    // The two flags add their conditions independently: neither set lists everything, and both set
    // ask for is_ep true and false at once, which matches no record.
    if (permitted)
        sql += QStringLiteral("AND is_ep=true ");
    if (notPermitted)
        sql += QStringLiteral("AND is_ep=false ");
    if (!driver.isEmpty())
        sql += QStringLiteral("AND driver LIKE :driver ");
    // The name is stored as bytes, so the comparison is made on bytes. COALESCE turns a missing
    // name into an empty one; without it the condition would be NULL and a filter of "%" would
    // drop vehicles that have no name.
    if (!vehicle.isEmpty())
        sql += QStringLiteral("AND COALESCE(prop.\"Value\", ''::bytea) LIKE :vehicle ");
    // Several fleets share the book: an operator lists the checks of his own vehicles.
    const QSqlDatabase db = currentDatabase();
    // The same flag decides twice: whether the :user placeholder enters the SQL here and whether
    // it is bound below. The two places must stay in step, as with the driver and vehicle filters.
    const bool all = WorkingAdmCommands::isAdministrator(userId, db);
    if (!all)
        sql += QStringLiteral("AND plb.object_id IN (%1) ").arg(WorkingAdmCommands::observedObjects(QStringLiteral(":user")));
    sql += QStringLiteral("ORDER BY date_post");

    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(sql);
    // An invalid start reads as 4294967295 and leaves practically nothing to list, whereas an
    // invalid end leaves the period open upwards, since addNewRow stores no later time.
    q.bindValue(QStringLiteral(":from"), bookSeconds(from));
    q.bindValue(QStringLiteral(":to"), bookSeconds(to));
    // The text is bound, so quotes in it are plain characters, but LIKE still reads % and _ in it
    // as wildcards: "_" finds every driver whose name is not empty.
    if (!driver.isEmpty())
        q.bindValue(QStringLiteral(":driver"), QString(QLatin1Char('%') + driver + QLatin1Char('%')));
    if (!vehicle.isEmpty())
        q.bindValue(QStringLiteral(":vehicle"), QByteArray("%" + vehicle.toUtf8() + "%"));
    if (!all)
        q.bindValue(QStringLiteral(":user"), userId);

    // A forward-only result does not know its size: the count goes in front once the rows are read.
    QByteArray rows;
    QDataStream out(&rows, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    // Stays -1 unless the query runs, so a failed read needs no separate answer.
    qint32 count = -1;
    if (!q.exec()) {
        failed(q, sql);
    } else {
        count = 0;
        while (q.next()) {
            ++count;
            // The time travels as 32 bits, so values above 2147483647 arrive as negative numbers
            // with the same bits: 4294967295 is sent as -1. The field order here is the one
            // clients decode by.
            out << qint32(q.value(0).toLongLong()) << q.value(1).toString() << QString::fromUtf8(q.value(2).toByteArray())
                << q.value(3).toDouble() << qint32(q.value(4).toInt()) << qint32(q.value(5).toInt())
                << qint32(q.value(6).toInt()) << q.value(7).toBool() << q.value(8).toBool() << q.value(9).toBool()
                << q.value(10).toString();
            // The 4 stands for the bytes of the count that goes in front later. Testing after each
            // row stops the reading within one record of the ceiling; an answer of exactly the
            // ceiling still passes.
            if (4 + rows.size() > answerCeiling) {
                if (logLevel > 1)
                    logMessage(QStringLiteral("Pulselog_Server: records of user %1 from %2 to %3 pass one answer "
                                              "(more than %4 bytes); answered as a failed read")
                                   .arg(userId)
                                   .arg(bookSeconds(from))
                                   .arg(bookSeconds(to))
                                   .arg(answerCeiling));
                // Both resets are needed: a client that reads -1 expects no bytes after it.
                count = -1;
                rows.clear();
                break;
            }
        }
    }
    QByteArray answer;
    QDataStream head(&answer, QIODevice::WriteOnly);
    head.setVersion(QDataStream::Qt_4_5);
    // The rows are appended as raw bytes behind the count. Streaming them as a QByteArray would
    // put a length in between and shift every field for the reader.
    head << count;
    answer += rows;
    sendAction(QByteArrayLiteral("GetRows"), QByteArrayLiteral("GetRows"), answer, QColor(Qt::blue), userId);
}
