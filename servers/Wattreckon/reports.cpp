/*
 * Runs one metering report for one requester on a database connection of its own. run() opens the
 * connection and notes the backend pid, then dispatch() finds the handler by command name, after
 * restrictToRights() has settled what the requester may read. The helpers below send their
 * statements through exec(), which tags them, turns them to the requester's views when restricted
 * is set, and tells a server cancel from a failure. send() drops an answer after a cancel and
 * refuses one above the limit. The views belong to the session, so rights and report have to use
 * the same connection.
 */
#include "servers/Wattreckon/reports.h"

#include "common/tlog.h"

#include <QDataStream>
#include <QHash>
#include <QSqlError>
#include <QVariant>

namespace {

// Shared by all reports of the process and read on their threads, hence atomic.
std::atomic<qint64> answerLimit{Reports::MaxAnswerBytes};
// Counts over all Reports objects; atomic because several report threads may take a number at
// once.
std::atomic_int connectionSerial{0};

// PostgreSQL gives this code for a statement timeout as well, so a timed-out statement also ends
// its report without a log line.
const char* const kServerCancelled = "57014";

} // namespace

// Without both ends, or with a last register of 0 or below, the result is the default decimal.
// First 1000.0 and last 1010.1 give 10.1. The difference is not clamped: first 10 and last 4 give
// -6.
MeterDecimal MeterEnds::consumption() const
{
    if (!firstTaken || !lastTaken || !last.isPositive())
        return MeterDecimal();
    return last - first;
}

// Expects the rows in ascending time, as rowsInWindow() delivers them; the order is not checked
// here.
MeterEnds meterEnds(const QVector<MeterRow>& rows)
{
    MeterEnds e;
    e.anyRow = !rows.isEmpty();
    for (const MeterRow& r : rows) {
        if (r.usable()) {
            e.firstTaken = true;
            e.first = r.pwr;
            e.firstRestored = r.restoredRow();
            break;
        }
    }
    // Index 0 is left out, so a single row never serves as both ends. With a usable row followed
    // by an unusable one, lastTaken stays false; with the two swapped, both ends are row 1 and the
    // consumption is 0.
    for (int i = rows.size() - 1; i >= 1; --i) {
        if (rows[i].usable()) {
            e.lastTaken = true;
            e.last = rows[i].pwr;
            e.lastRestored = rows[i].restoredRow();
            break;
        }
    }
    return e;
}

// The text follows the time zone of this process and carries no offset, so it fits the ::timestamp
// casts of the statements.
QString meterTimeText(qint64 unixSeconds)
{
    return QDateTime::fromSecsSinceEpoch(unixSeconds).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

void Reports::setAnswerLimit(qint64 bytes)
{
    answerLimit = bytes;
}

// Only stores the request. A Qt SQL connection may be used only on the thread that created it, so
// opening waits for run().
Reports::Reports(const QByteArray& cmd, const QByteArray& req, int requester, const MeterDbSettings& database,
                 bool kernel)
    : command(cmd)
    , request(req)
    , id(requester)
    , fromKernel(kernel)
    , settings(database)
{
}

Reports::~Reports()
{
    closeConnection();
}

void Reports::closeConnection()
{
    // An empty name means that no connection was opened here: run() was not called, the connection
    // is already closed, or it was lent through useConnection() and belongs to the lender. This
    // also makes a second call harmless, as when the destructor follows ReportThread::run().
    if (connectionName.isEmpty())
        return;
    connection.close();
    // The member handle has to go before removeDatabase(), which otherwise finds the connection
    // still in use.
    connection = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
    connectionName.clear();
}

void Reports::run()
{
    connectionName = QStringLiteral("bd_connection%1_%2").arg(id).arg(++connectionSerial);
    {
        // The block ends this local handle, so that the member is the only one left for
        // closeConnection() to drop.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL7"), connectionName);
        db.setDatabaseName(settings.baseName);
        db.setHostName(settings.host);
        // A negative port leaves the driver's default in place.
        if (settings.port >= 0)
            db.setPort(settings.port);
        db.setUserName(settings.login);
        db.setPassword(settings.password);
        // Unqualified names such as "Objects_property" are looked up in meter first and then in
        // public.
        db.setConnectOptions(QStringLiteral("options=-csearch_path=meter,public"));
        // A failed open is logged but does not end the run: dispatch() still follows, and its
        // statements then fail on the closed connection.
        if (!db.open()) {
            logMessage(tr("%1 (user %2): the report connection did not open: %3")
                           .arg(QString::fromLatin1(command))
                           .arg(id)
                           .arg(db.lastError().text()));
        }
        connection = db;
    }
    // Read before the report starts, so that another thread can already name this backend while a
    // long statement runs. The pid stays 0 when it could not be read.
    if (connection.isOpen()) {
        QSqlQuery q(connection);
        if (q.exec(QStringLiteral("SELECT pg_backend_pid()")) && q.next())
            pid = q.value(0).toInt();
    }
    dispatch();
}

void Reports::dispatch()
{
    using Fn = void (Reports::*)(QByteArray, QByteArray, int);
    // Built once and then only read, so report threads can share it. Names are compared whole; a
    // command that matches none ends without rights check, log line or answer.
    static const QList<QPair<QByteArray, Fn>> table{
        {"Report_0", &Reports::Report_0},   {"Report_1", &Reports::Report_1},   {"Report_2", &Reports::Report_2},
        {"Report_3", &Reports::Report_3},   {"Report_4", &Reports::Report_4},   {"Report_5", &Reports::Report_5},
        {"Report_6", &Reports::Report_6},   {"Report_7", &Reports::Report_7},   {"Report_8", &Reports::Report_8},
        {"Report_9", &Reports::Report_9},   {"Report_10", &Reports::Report_10}, {"Report_11", &Reports::Report_11},
        {"Report_20", &Reports::Report_20},
    };
    for (const auto& entry : table) {
        if (command == entry.first) {
            // Has to come before the handler: exec() redirects its statements only once restricted
            // is set.
            if (!restrictToRights())
                return;
            (this->*entry.second)(command, request, id);
            return;
        }
    }
}

bool Reports::restrictToRights()
{
    restricted = false;
    // Kernel checks and the ids 0 and -1 read the archive tables directly, without views.
    if (fromKernel || id == 0 || id == -1)
        return true;
    QSqlQuery q(connection);
    q.prepare(QStringLiteral("SELECT \"Admin\" FROM \"Connections\" WHERE \"Id\" = ?"));
    q.addBindValue(id);
    if (!q.exec()) {
        logMessage(tr("%1 (user %2): rights not read, no answer: %3")
                       .arg(QString::fromLatin1(command))
                       .arg(id)
                       .arg(q.lastError().text()));
        return false;
    }
    // A user without a row in "Connections" is treated like one who is no administrator.
    if (q.next() && q.value(0).toBool())
        return true;
    q.finish();
    // Views of this session only; the user id is an integer, written into the definition. Never
    // object 0, the server itself, whatever row the personal setup holds for it.
    const QString mine = QStringLiteral("(SELECT \"Id_object\" FROM \"Person_Setup\" WHERE \"Id_connect\" = %1 "
                                        "AND \"Id_PersProp\" = 300 AND \"Type\" = 1 AND \"Id_object\" <> 0)")
                             .arg(id);
    const QStringList views{
        QStringLiteral("CREATE OR REPLACE TEMP VIEW main_arch AS SELECT * FROM archive.main_arch WHERE id_object IN %1"),
        QStringLiteral("CREATE OR REPLACE TEMP VIEW time_arch AS SELECT * FROM archive.time_arch WHERE id_object IN %1"),
        // Not the server's own lines (source 0) either: they name other sites' meters and the
        // sites' addresses, as his database login is told.
        QStringLiteral("CREATE OR REPLACE TEMP VIEW main_logs AS SELECT * FROM archive.main_logs WHERE source IN %1"),
        // The cards: other sites' meter names and addresses are theirs too. Named apart: a
        // temporary "Objects_property" would hide the table from the session's unqualified reads.
        QStringLiteral("CREATE OR REPLACE TEMP VIEW own_objects_property AS SELECT * FROM meter.\"Objects_property\" "
                       "WHERE \"Id_objects\" IN %1"),
    };
    for (const QString& v : views) {
        if (!q.exec(v.arg(mine))) {
            logMessage(tr("%1 (user %2): rights not applied, no answer: %3")
                           .arg(QString::fromLatin1(command))
                           .arg(id)
                           .arg(q.lastError().text()));
            return false;
        }
    }
    // Set only after all four views exist. Earlier, exec() would send statements to views that are
    // not there yet.
    restricted = true;
    return true;
}

bool Reports::exec(QSqlQuery& q, const QString& sql, const QVariantList& binds)
{
    // The caller's query is replaced by one on this connection, so callers pass a default
    // QSqlQuery. Forward only has to be set before the statement runs.
    q = QSqlQuery(connection);
    q.setForwardOnly(true);
    if (stopNow())
        return false;
    QString text = sql;
    // The match is literal: "archive.main_arch" becomes "pg_temp.main_arch", and the cards are
    // redirected only where the unqualified, quoted name directly follows FROM or JOIN. A new
    // statement has to keep to this spelling.
    if (restricted) {
        for (const char* table : {"main_arch", "time_arch", "main_logs"})
            text.replace(QStringLiteral("archive.") + QLatin1String(table), QStringLiteral("pg_temp.") + QLatin1String(table));
        text.replace(QStringLiteral("FROM \"Objects_property\""), QStringLiteral("FROM pg_temp.own_objects_property"));
        text.replace(QStringLiteral("JOIN \"Objects_property\""), QStringLiteral("JOIN pg_temp.own_objects_property"));
    }
    bool ok = q.prepare(QStringLiteral("/*ID=%1*/ ").arg(id) + text);
    if (ok) {
        for (const QVariant& v : binds)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok) {
        const QSqlError e = q.lastError();
        // serverCancel makes stopNow() true, so later statements are refused and no answer goes
        // out. Other failures after a cancel are expected and stay unlogged.
        if (e.nativeErrorCode() == QLatin1String(kServerCancelled)) {
            serverCancel = true;
        } else if (!cancelFlag) {
            logMessage(tr("%1 (user %2): statement failed: %3")
                           .arg(QString::fromLatin1(command))
                           .arg(id)
                           .arg(e.databaseText().isEmpty() ? e.text() : e.databaseText()));
        }
    }
    return ok;
}

bool Reports::malformed(const QDataStream& in)
{
    // A stream keeps its first error, so one check after all fields are read covers each of them.
    if (in.status() == QDataStream::Ok)
        return false;
    logMessage(tr("%1 (user %2): the request is cut short or malformed; no answer")
                   .arg(QString::fromLatin1(command))
                   .arg(id));
    return true;
}

qint64 Reports::answerBytesLimit()
{
    return answerLimit.load();
}

// Takes the size as a number, so that it can be called while an answer is still being built. A
// cancelled report says nothing here either.
void Reports::refuseLarge(const QByteArray& cmd, qint64 bytes)
{
    if (stopNow())
        return;
    logMessage(tr("%1 (user %2): the answer of %3 bytes or more exceeds the bus limit; report cancelled")
                   .arg(QString::fromLatin1(cmd))
                   .arg(id)
                   .arg(bytes));
    emit answerTooLarge(cmd, id);
}

void Reports::send(const QByteArray& cmd, const QByteArray& answer)
{
    if (stopNow())
        return;
    // An answer of exactly the limit still goes out.
    if (answer.size() > answerLimit) {
        refuseLarge(cmd, answer.size());
        return;
    }
    emit sendData(cmd, answer, id);
}

bool Reports::endsInWindow(const QList<int>& objects, const QString& from, const QString& to,
                           QHash<int, MeterEnds>& out)
{
    // Two index probes per object: a year of readings costs what forty minutes do.
    QSqlQuery q;
    const QString window = QStringLiteral("a.id_object = o.id AND a.datetime_data >= ?::timestamp AND "
                                          "a.datetime_data <= ?::timestamp");
    // The window text is inserted four times with two placeholders each, so from and to are bound
    // four times, ahead of the id array. unnest gives a row for each id, with or without readings.
    // The inner LIMIT 2 stops counting at the second row, since only "fewer than two" matters.
    if (!exec(q,
              QStringLiteral("SELECT o.id, EXISTS (SELECT 1 FROM archive.main_arch a WHERE %1), "
                             "(SELECT row(a.pwr::text, a.status > 0)::text FROM archive.main_arch a WHERE %1 AND "
                             "(a.status <= 0 OR a.restored) ORDER BY a.datetime_data LIMIT 1), "
                             "(SELECT row(a.pwr::text, a.status > 0)::text FROM archive.main_arch a WHERE %1 AND "
                             "(a.status <= 0 OR a.restored) ORDER BY a.datetime_data DESC LIMIT 1), "
                             "(SELECT count(*) FROM (SELECT 1 FROM archive.main_arch a WHERE %1 LIMIT 2) two) "
                             "FROM unnest(?::int[]) AS o(id)")
                  .arg(window),
              {from, to, from, to, from, to, from, to, pgIntArray(objects)}))
        return false;
    // The first usable row read back from the final row down to the second: with one row only,
    // or when the last usable row is the first row, nothing is taken from that side.
    auto parse = [](const QVariant& v, MeterDecimal& pwr, bool& restored) {
        QString t = v.toString();
        if (v.isNull() || t.size() < 2)
            return false;
        t = t.mid(1, t.size() - 2); // (1010.1,f)
        const int comma = t.lastIndexOf(QLatin1Char(','));
        pwr = MeterDecimal::fromText(t.left(comma));
        // A row whose register is null or unreadable still counts as a reading, with the value 0.
        if (!pwr.isValid())
            pwr = MeterDecimal::fromInt(0);
        // The statement passes only rows that are genuine or restored, so a status above 0 here
        // already means restored.
        restored = t.mid(comma + 1) == QLatin1String("t");
        return true;
    };
    while (q.next()) {
        MeterEnds e;
        e.anyRow = q.value(1).toBool();
        e.firstTaken = parse(q.value(2), e.first, e.firstRestored);
        e.lastTaken = parse(q.value(3), e.last, e.lastRestored);
        // A lone row can only be the first end.
        if (q.value(4).toInt() < 2)
            e.lastTaken = false;
        out.insert(q.value(0).toInt(), e);
    }
    return true;
}

bool Reports::rowsInWindow(int object, const QString& from, const QString& to, QVector<MeterRow>& out)
{
    QSqlQuery q;
    if (!exec(q,
              QStringLiteral("SELECT pwr::text, status, restored, to_char(datetime_data, 'YYYY-MM-DD HH24:MI:SS') "
                             "FROM archive.main_arch WHERE id_object = ? AND datetime_data >= ?::timestamp AND "
                             "datetime_data <= ?::timestamp ORDER BY datetime_data"),
              {object, from, to}))
        return false;
    while (q.next()) {
        MeterRow r;
        // The register comes as text, so no digit is lost in a double on the way to the decimal.
        r.pwr = MeterDecimal::fromText(q.value(0).toString());
        if (!r.pwr.isValid())
            r.pwr = MeterDecimal::fromInt(0);
        r.status = q.value(1).toInt();
        r.restored = q.value(2).toBool();
        r.object = object;
        r.at = q.value(3).toString();
        out.append(r);
    }
    return true;
}

bool Reports::propertyValue(int object, const QString& name, QString& out)
{
    QSqlQuery q;
    if (!exec(q,
              QStringLiteral("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ? AND \"Name\" = ? "
                             "ORDER BY \"Id\" LIMIT 1"),
              {object, name}))
        return false;
    // Without a row the result is still true and out keeps its value, so the caller sets its
    // default beforehand.
    if (q.next()) {
        QByteArray v = q.value(0).toByteArray();
        const int zero = v.indexOf('\0');
        if (zero >= 0)
            v.truncate(zero);
        out = QString::fromUtf8(v);
    }
    return true;
}

// Invalid means that there is no reading; a reading with an unreadable register gives 0 instead,
// so callers can tell the two apart.
MeterDecimal Reports::Get_last_pwr(int object, const QString& instant, int)
{
    QSqlQuery q;
    if (!exec(q,
              QStringLiteral("SELECT pwr::text FROM archive.main_arch WHERE id_object = ? AND "
                             "datetime_data < ?::timestamp AND (status <= 0 OR restored) "
                             "ORDER BY datetime_data DESC LIMIT 1"),
              {object, instant}))
        return MeterDecimal::fromText(QString());
    if (!q.next() || cancelFlag)
        return MeterDecimal::fromText(QString());
    const MeterDecimal v = MeterDecimal::fromText(q.value(0).toString());
    return v.isValid() ? v : MeterDecimal::fromInt(0);
}

QString Reports::clockCorrection(const QString& difference)
{
    QString t = difference;
    // The sign is dropped, so "-00:01:10" and "00:01:10" both give "00:01:05".
    t.remove(QLatin1Char('-'));
    static const QRegExp small(QStringLiteral("00:00:0[1-6]"));
    if (small.exactMatch(t))
        return QStringLiteral("00:00:00");
    static const QRegExp form(QStringLiteral("(\\d\\d):(\\d\\d):(\\d\\d)"));
    if (!form.exactMatch(t))
        return QString();
    const QTime time = QTime::fromString(t, QStringLiteral("hh:mm:ss"));
    if (!time.isValid())
        return QString();
    // Zero has to return here: taking 5 seconds from it would wrap round to 23:59:55. Differences
    // of 1 to 6 seconds have already become zero above.
    if (t == QLatin1String("00:00:00"))
        return t;
    return time.addSecs(-5).toString(QStringLiteral("hh:mm:ss"));
}

// ---------------------------------------------------------------------------------------------

ReportThread::ReportThread(const QByteArray& command, const QByteArray& request, int id,
                           const MeterDbSettings& database, bool fromKernel)
    : reports(command, request, id, database, fromKernel)
{
}

ReportThread::~ReportThread()
{
    // The reports member is destroyed after this body, so the thread that works on it must have
    // ended by then.
    wait();
}

void ReportThread::run()
{
    reports.run();
    // The connection belongs to this thread: closed and removed here.
    reports.closeConnection();
}
