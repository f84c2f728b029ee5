/*
 * Keeps a log of objects' arrivals and departures in archive.gatelog and answers clients' requests
 * for it. AdminCommand opens a stream on the request and hands it to the method of that command.
 * Inserting first checks that the user observes the object; the reading methods put the same limit
 * into their SQL through userObjects, then share answerRows, which runs the statement and packs
 * the rows. LoadSettings has to come first, as it names the connection that currentDatabase looks
 * up. Requests and answers are in the Qt_4_5 stream format without field names, so the order and
 * width of the fields are the contract with the clients.
 */
#include "servers/Filekeep/gatelog_server.h"

#include "bus/commandlist.h"
#include "bus/dbsession.h"
#include "bus/workingadmcommands.h"
#include "common/settings.h"
#include "common/tlog.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSqlError>
#include <QSqlRecord>

const char* const Gatelog_Server::kModuleRevision = "6:4ec83baa4b6c";

namespace {

// Columns of the mode-6 and whole-period statements: the first nine make the record.
const char kPeriodBase[] =
    "SELECT glb.object_id, glb.date_post, glb.in_out, glb.fuel, glb.mileage, glb.is_nb, glb.is_swe,glb.is_slf,"
    "glb.mechanics, obj.\"Value\" FROM archive.gatelog AS glb INNER JOIN public.\"Objects_property\" AS obj "
    "ON glb.object_id=obj.\"Id_objects\" WHERE obj.\"Name\" LIKE 'name' AND date_post BETWEEN :dateFrom AND :dateTo ";
// The objects the user may observe: any other row of his rights (a layer's, of the same number)
// names no object of his.
QString userObjects(const char* column)
{
    // The text brings a :user placeholder into the statement, so each caller must bind it. Both
    // arguments go in with one arg call: with two chained calls, a percent marker inside the first
    // text could be replaced by the second.
    return QStringLiteral("AND %1 IN (%2) ")
        .arg(QLatin1String(column), WorkingAdmCommands::observedObjects(QStringLiteral(":user")));
}

void writeRecord(QDataStream& out, qint64 datePost, int objectId, int inOut, int fuel, int mileage, bool nb, bool swe,
                 bool slf, const QString& mechanics)
{
    // The order on the wire is set here and differs from the order of the SELECT. The numbers and
    // flags take 20 bytes, and the text 4 bytes of length plus 2 per UTF-16 unit, so a row with a
    // three-letter text is 30 bytes.
    out << qint32(datePost) << qint32(objectId) << qint8(inOut) << qint32(fuel) << qint32(mileage) << nb << swe << slf
        << mechanics;
}

// Puts the count in front as four big-endian bytes: two rows begin with 00 00 00 02. The rows are
// joined on as raw bytes, since streaming them as a QByteArray would add a length the clients do
// not expect.
QByteArray countedRows(qint32 count, const QByteArray& rows)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << count;
    return bytes + rows;
}

} // namespace

Gatelog_Server::Gatelog_Server(QObject* parent)
    : TServerPlugin(parent)
{
    // This form of connect compares the signatures as text at run time. A changed parameter list
    // in AdminCommand would still compile, but the commands would no longer arrive.
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
}

bool Gatelog_Server::LoadSettings(QString path)
{
    if (path.isEmpty())
        path = getIniNameDefault(false);
    TServerPlugin::LoadSettings(path);
    QSettings settings(path, QSettings::IniFormat);
    QSettings* templ = prepareTemplateSettings();
    templ->beginGroup(QStringLiteral("Main"));
    templ->endGroup();
    rebuildSettingsByTemplate(settings, *templ);
    // Set before the database is opened, since the same name is used to open it here and to find
    // it in currentDatabase.
    connectionName = QStringLiteral("bro");
    return openDataBaseBySettings(connectionName, settings, QStringLiteral("Base"), QString());
}

QSqlDatabase Gatelog_Server::currentDatabase() const
{
    return liveDatabase(connectionName);
}

void Gatelog_Server::Start()
{
    // Asked of the catalogue rather than read from an error text, which depends on the server's
    // message language.
    QSqlQuery q(currentDatabase());
    // to_regclass gives NULL for a table or schema that does not exist instead of raising an
    // error, so true means the table has to be made and a failed query means something else is
    // wrong.
    if (!q.exec(QStringLiteral("SELECT to_regclass('archive.gatelog') IS NULL")) || !q.next()) {
        logMessage(QStringLiteral("Filekeep: cannot look for archive.gatelog: %1").arg(q.lastError().text()));
        return;
    }
    if (!q.value(0).toBool())
        return;
    // The sequence must exist before the table, whose id default refers to it by regclass. If it
    // could not be made, the CREATE TABLE below fails and its error is logged.
    q.exec(QStringLiteral("CREATE SEQUENCE IF NOT EXISTS archive.gatelog_id_seq"));
    if (!q.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS archive.gatelog (id bigint NOT NULL DEFAULT "
            "nextval('archive.gatelog_id_seq'::regclass), object_id integer NOT NULL, date_insert timestamp with "
            "time zone DEFAULT now(),date_post bigint NOT NULL, in_out integer NOT NULL, fuel integer NOT NULL, "
            "mileage integer NOT NULL, is_nb boolean NOT NULL, is_swe boolean NOT NULL, is_slf boolean NOT NULL, "
            "mechanics character varying(100) NOT NULL, id_connection integer NOT NULL, CONSTRAINT gatelog_pkey "
            "PRIMARY KEY (id)) WITH (OIDS=FALSE)"))) {
        logMessage(QStringLiteral("Filekeep: archive.gatelog not made: %1").arg(q.lastError().text()));
        return;
    }
    // Only where the account may; the table stays the server's own otherwise.
    q.exec(QStringLiteral("ALTER TABLE archive.gatelog OWNER TO postgres"));
    logMessage(QStringLiteral("Filekeep: archive.gatelog made"));
}

void Gatelog_Server::sendAction(const QByteArray& a1, const QByteArray& a2, const QByteArray& a3,
                                const QColor& colour, int id)
{
    SetAction(a1, a2, a3, colour, id);
}

void Gatelog_Server::quitProgram(int code)
{
    // exit only tells the event loop to end, so the command handler that called this still returns
    // in the normal way.
    QCoreApplication::exit(code);
}

void Gatelog_Server::queryError(const QSqlQuery& q)
{
    logMessage(QStringLiteral("Query error. ") + q.lastError().text());
}

// Every command AdminCommand below takes, placed as one that changes what is stored or one that
// does not: a new branch adds its name to one of the two. "InsertNewRow" only adds a row, made on
// nothing stored; "ClearArchive", whatever its name, answers the rows of a period.
namespace {

const char* const kWriters[] = {"InsertNewRow"};
const char* const kReaders[] = {"GedOvariro", "ClearArchive", "About", "QuitSignal"};

} // namespace

QList<QByteArray> Gatelog_Server::writingCommands()
{
    return commandList(kWriters);
}

QList<QByteArray> Gatelog_Server::readingCommands()
{
    return commandList(kReaders);
}

void Gatelog_Server::AdminCommand(QByteArray& command, QByteArray& data, int userId, TMyLocalSocket* socket)
{
    Q_UNUSED(socket);
    // The methods called below go on reading from this same stream. For "GedOvariro" the mode byte
    // is already taken when filteredPeriod gets it, so that method starts at the name.
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    if (command == "InsertNewRow") {
        insertNewRow(in, userId);
    } else if (command == "GedOvariro") {
        // Without any data the mode stays 0, which asks latestRecords for the latest rows with no
        // further filter.
        qint8 mode = 0;
        in >> mode;
        if (mode == 6)
            filteredPeriod(in, userId);
        else
            latestRecords(mode, userId);
    } else if (command == "ClearArchive") {
        wholePeriod(in, userId);
    } else if (command == "About") {
        // The two texts fill the markers in rising order of their numbers, so the second goes to
        // %4 although there is no %2 or %3.
        const QString text = QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: %1\nВерсия Tessil: %4\n")
                                 .arg(QStringLiteral("5.4.") + QLatin1String(kModuleRevision), getTessilVersion());
        sendAction(QByteArrayLiteral("About"), text.toUtf8(), QByteArray(), QColor(Qt::blue), userId);
    } else if (command == "QuitSignal") {
        // The supervisor's commands come with user -1; any other number is logged and the program
        // keeps running.
        if (userId != -1) {
            logMessage(QStringLiteral("Filekeep: QuitSignal from user %1 ignored: only the supervisor may send it")
                           .arg(userId));
            return;
        }
        quitProgram(0);
    }
}

void Gatelog_Server::insertNewRow(QDataStream& in, int userId)
{
    qint32 key = 0, objectId = 0, inOut = 0, datePost = 0, fuel = 0, mileage = 0;
    bool nb = false, swe = false, slf = false;
    QString mechanics;
    in >> key >> objectId >> inOut >> datePost >> fuel >> mileage >> nb >> swe >> slf >> mechanics;
    // Checked once after all the reads, because a stream that has run short stays in its error
    // state. Without this check the fields not received would be stored as zeros.
    if (in.status() != QDataStream::Ok) {
        logMessage(QStringLiteral("Filekeep: \"InsertNewRow\" from user %1 cut short; nothing stored").arg(userId));
        return;
    }
    const QSqlDatabase db = currentDatabase();
    // Asked before anything is written: the object number comes from the client, and the INSERT
    // itself has no condition on the user.
    if (!WorkingAdmCommands::observes(userId, objectId, db)) {
        logMessage(QStringLiteral("Filekeep: \"InsertNewRow\" for object %1 refused to user %2: not one of his objects")
                       .arg(objectId)
                       .arg(userId));
        return;
    }

    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO archive.gatelog(object_id, date_post, in_out, fuel, mileage, is_nb, is_swe, is_slf, mechanics, "
        "id_connection) VALUES(:object_id, :date_post, :in_out, :fuel, :mileage, :is_nb, :is_swe, :is_slf, "
        ":mechanics, :id_connection)"));
    // Unsigned as the clients' book always sent them: a negative value does not fit its column.
    q.bindValue(QStringLiteral(":object_id"), quint32(objectId));
    q.bindValue(QStringLiteral(":date_post"), quint32(datePost));
    q.bindValue(QStringLiteral(":in_out"), quint32(inOut));
    // Fuel -1 would become 4294967295, above the 2147483647 an integer column holds, so the INSERT
    // fails, the error is logged and no row is stored.
    q.bindValue(QStringLiteral(":fuel"), quint32(fuel));
    q.bindValue(QStringLiteral(":mileage"), quint32(mileage));
    q.bindValue(QStringLiteral(":is_nb"), nb);
    q.bindValue(QStringLiteral(":is_swe"), swe);
    q.bindValue(QStringLiteral(":is_slf"), slf);
    // A null QString would be bound as SQL NULL, which the NOT NULL column refuses.
    q.bindValue(QStringLiteral(":mechanics"), mechanics.isNull() ? QString(QLatin1String("")) : mechanics);
    q.bindValue(QStringLiteral(":id_connection"), userId);
    if (!q.exec()) {
        queryError(q);
        return;
    }
    // 1 is an arrival and 0 a departure. A departure is stored without any answer to the client.
    if (inOut != 1)
        return;

    // An arrival: the object's latest departure goes back to the client.
    QSqlQuery last(db);
    last.prepare(QStringLiteral("SELECT * FROM archive.gatelog WHERE object_id=:object_id AND in_out=:in_out "
                                "ORDER BY date_post DESC LIMIT 1"));
    last.bindValue(QStringLiteral(":object_id"), objectId);
    last.bindValue(QStringLiteral(":in_out"), 0);
    if (!last.exec()) {
        queryError(last);
        return;
    }
    // With no departure on record the arrival stays stored and the client hears nothing.
    if (!last.next())
        return;
    const QSqlRecord r = last.record();
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    // The key is returned just as it came, so the client can match the answer to its request. It
    // is followed by the date, fuel, mileage and three flags of the departure, 19 bytes in all.
    out << key << qint32(last.value(r.indexOf(QStringLiteral("date_post"))).toLongLong())
        << qint32(last.value(r.indexOf(QStringLiteral("fuel"))).toInt())
        << qint32(last.value(r.indexOf(QStringLiteral("mileage"))).toInt())
        << last.value(r.indexOf(QStringLiteral("is_nb"))).toBool()
        << last.value(r.indexOf(QStringLiteral("is_swe"))).toBool()
        << last.value(r.indexOf(QStringLiteral("is_slf"))).toBool();
    sendAction(QByteArrayLiteral("InsertNewRow"), QByteArrayLiteral("InsertNewRow"), answer, QColor(Qt::blue), userId);
}

// Mode 6 of "GedOvariro": the rows of a period, both ends included, narrowed by what the client
// has set. The base statement joins the object's 'name' property, so an object without one gives
// no rows.
void Gatelog_Server::filteredPeriod(QDataStream& in, int userId)
{
    QString name;
    qint32 from = 0, to = 0;
    bool arrivals = false, departures = false, nb = false, swe = false, slf = false;
    in >> name >> from >> to >> arrivals >> departures >> nb >> swe >> slf;

    QString sql = QLatin1String(kPeriodBase) + userObjects("object_id");
    if (!name.isEmpty())
        sql += QStringLiteral("AND obj.\"Value\" LIKE :name ");
    // The conditions are joined with AND, so each flag set narrows the result further; arrivals
    // and departures together match no row.
    if (arrivals)
        sql += QStringLiteral("AND in_out=1 ");
    if (departures)
        sql += QStringLiteral("AND in_out=0 ");
    // This flag and the two below select the rows where the stored value is false: a set nb leaves
    // only records with is_nb not set.
    if (nb)
        sql += QStringLiteral("AND NOT is_nb ");
    if (swe)
        sql += QStringLiteral("AND NOT is_swe ");
    if (slf)
        sql += QStringLiteral("AND NOT is_slf ");
    sql += QStringLiteral("ORDER BY glb.date_post ");

    QSqlQuery q(currentDatabase());
    q.prepare(sql);
    // The same unsigned reading as when a row is stored, so the limits compare with the stored
    // dates. The second 2147483648, in January 2038, arrives as -2147483648 and is turned back
    // here.
    q.bindValue(QStringLiteral(":dateFrom"), quint32(from));
    q.bindValue(QStringLiteral(":dateTo"), quint32(to));
    q.bindValue(QStringLiteral(":user"), userId);
    // Must be the same test as the one that added the clause, as the placeholder is in the
    // statement only then.
    if (!name.isEmpty())
        q.bindValue(QStringLiteral(":name"), QByteArray("%" + name.toUtf8() + "%"));
    answerRows(QByteArrayLiteral("GedOvariro"), q, userId);
}

// Finds each object's greatest date_post in the inner query and joins back on date and object to
// get the full row. Should an object have two rows with that same date, both are returned.
void Gatelog_Server::latestRecords(qint8 mode, int userId)
{
    QString sql = QStringLiteral(
        "SELECT a.* FROM archive.gatelog a INNER JOIN (SELECT max(date_post) AS dt, object_id FROM archive.gatelog "
        "GROUP BY object_id) b ON (a.date_post = b.dt) WHERE a.object_id = b.object_id ") + userObjects("a.object_id");
    // These filters apply to the latest row already found. With a departure at 100 and an arrival
    // at 200, mode 3 gives the row of 200 and mode 2 gives nothing for that object, not its older
    // departure. Modes not listed add no filter.
    switch (mode) {
    case 3: sql += QStringLiteral("AND a.in_out = 1 "); break;
    case 2: sql += QStringLiteral("AND a.in_out = 0 "); break;
    case 4: sql += QStringLiteral("AND NOT is_nb "); break;
    case 5: sql += QStringLiteral("AND NOT is_slf "); break;
    default: break;
    }
    sql += QStringLiteral("ORDER BY date_post ");
    QSqlQuery q(currentDatabase());
    q.prepare(sql);
    q.bindValue(QStringLiteral(":user"), userId);
    answerRows(QByteArrayLiteral("GedOvariro"), q, userId);
}

// The same rows as mode 6 with no name and no flags set, answered under the name "ClearArchive";
// it only reads.
void Gatelog_Server::wholePeriod(QDataStream& in, int userId)
{
    qint32 from = 0, to = 0;
    in >> from >> to;
    QSqlQuery q(currentDatabase());
    q.prepare(QLatin1String(kPeriodBase) + userObjects("object_id") + QStringLiteral("ORDER BY glb.date_post "));
    q.bindValue(QStringLiteral(":dateFrom"), quint32(from));
    q.bindValue(QStringLiteral(":dateTo"), quint32(to));
    q.bindValue(QStringLiteral(":user"), userId);
    answerRows(QByteArrayLiteral("ClearArchive"), q, userId);
}

void Gatelog_Server::answerRows(const QByteArray& command, QSqlQuery& q, int userId)
{
    // Has to be set before exec. Rows are then fetched one way and need not be kept for going
    // back, which suits a single pass over a long period.
    q.setForwardOnly(true);
    if (!q.exec()) {
        queryError(q);
        return;
    }
    const QSqlRecord r = q.record();
    // Looked up by name because the statements differ: the period ones list their columns and add
    // the object's name, while latestRecords selects the whole table row, starting with its id.
    const int cObject = r.indexOf(QStringLiteral("object_id"));
    const int cDate = r.indexOf(QStringLiteral("date_post"));
    const int cInOut = r.indexOf(QStringLiteral("in_out"));
    const int cFuel = r.indexOf(QStringLiteral("fuel"));
    const int cMileage = r.indexOf(QStringLiteral("mileage"));
    const int cNb = r.indexOf(QStringLiteral("is_nb"));
    const int cSwe = r.indexOf(QStringLiteral("is_swe"));
    const int cSlf = r.indexOf(QStringLiteral("is_slf"));
    const int cMechanics = r.indexOf(QStringLiteral("mechanics"));

    // A forward-only result does not know its size: the count goes in front once the rows are read.
    QByteArray rows;
    QDataStream out(&rows, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    qint32 count = 0;
    while (q.next()) {
        writeRecord(out, q.value(cDate).toLongLong(), q.value(cObject).toInt(), q.value(cInOut).toInt(),
                    q.value(cFuel).toInt(), q.value(cMileage).toInt(), q.value(cNb).toBool(), q.value(cSwe).toBool(),
                    q.value(cSlf).toBool(), q.value(cMechanics).toString());
        ++count;
        // The 4 is the count that countedRows will put in front. The size is checked after each
        // row, so reading stops soon after the limit is passed. The answer is then dropped whole
        // rather than cut, as a shortened list would look complete to the client.
        if (4 + rows.size() > answerCeiling) {
            logMessage(QStringLiteral("Filekeep: \"%1\" of user %2 passes one answer (more than %3 bytes); not answered")
                           .arg(QString::fromLatin1(command))
                           .arg(userId)
                           .arg(answerCeiling));
            return;
        }
    }
    // A period without rows is answered too, with a count of 0 and nothing after it, so the client
    // can tell it from a failed query, which sends no answer.
    sendAction(command, command, countedRows(count, rows), QColor(Qt::blue), userId);
}
