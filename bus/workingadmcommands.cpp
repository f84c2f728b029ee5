/*
 * Answers the administration requests that panels and servers send over the bus, and checks and
 * stores changes of accounts and personal rights. AdminCommand picks a branch by command name,
 * reads its fields from one stream and writes the answer to another; most list answers go through
 * Section, which puts a row count in front of the rows. Refused or failed requests mostly keep the
 * normal layout with an empty or negative count, so a reader can still parse what follows. Rights
 * changes run in a Transaction, which undoes them unless commit is reached. The account checks
 * take row or table locks on PostgreSQL, so they belong inside the transaction that makes the
 * change.
 */
#include "bus/workingadmcommands.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "common/dblookup.h"
#include "common/savednotices.h"
#include "common/tlog.h"

namespace {

void logLine(const QString& text)
{
    logMessage(QStringLiteral("WorkingAdmCommands: ") + text);
}

// Row locks are PostgreSQL's, whatever name its driver was opened under ("QPSQL", "QPSQL7");
// SQLite runs one writer at a time anyway.
bool onPostgres(const QSqlDatabase& db)
{
    return db.driverName().startsWith(QLatin1String("QPSQL"));
}

// Prepares and runs sql with positional binds; logs and returns false on any error.
bool run(QSqlQuery& q, const QString& sql, const QVariantList& binds, const char* what)
{
    // Set before the query runs, as Qt needs it. The rows can then only be walked forward with
    // next(), which is how the callers here read them.
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        logLine(QStringLiteral("%1: prepare failed: %2").arg(QLatin1String(what), q.lastError().text()));
        return false;
    }
    // Values fill the ? marks in the order these stand in the SQL text, so a caller that splices
    // in a condition with its own ? has to put that value at the matching place in the list.
    for (const QVariant& v : binds)
        q.addBindValue(v);
    if (!q.exec()) {
        logLine(QStringLiteral("%1: query failed: %2").arg(QLatin1String(what), q.lastError().text()));
        return false;
    }
    return true;
}

// Rows go to a side buffer first, so the count in front always equals the rows that follow.
class Section
{
public:
    // The row stream takes over version, byte order and float precision from the target, so the
    // buffered bytes are the same as if the rows had been written to it directly.
    explicit Section(QDataStream& out)
        : m_out(out)
    {
        m_buffer.setBuffer(&m_bytes);
        m_buffer.open(QIODevice::WriteOnly);
        m_stream.setDevice(&m_buffer);
        m_stream.setVersion(out.version());
        m_stream.setByteOrder(out.byteOrder());
        m_stream.setFloatingPointPrecision(out.floatingPointPrecision());
    }

    // Call it once per row and write all the fields of that row to the stream it returns: the call
    // itself raises the count, so a second call for the same row would announce a row too many.
    QDataStream& row()
    {
        ++m_rows;
        return m_stream;
    }
    // Writes the count and the rows; failedCount instead when the query failed.
    void finish(bool ok, qint32 failedCount)
    {
        // Rows already buffered are dropped here, so after a failure the reader finds the single
        // number and no rows. Which number says "failed" is the caller's choice: the tree and the
        // personal setup use -1, the other lists use 0.
        if (!ok) {
            m_out << failedCount;
            return;
        }
        m_out << m_rows;
        // Raw, because streaming the byte array would put its own length in front. Two rows of two
        // qint32 give 4 bytes of count and 16 bytes of rows, 20 in all.
        m_out.writeRawData(m_bytes.constData(), m_bytes.size());
    }

private:
    // Kept by reference and not written before finish(), so a caller may create the section first
    // and still write other fields ahead of the count, as "Get_object_command" does. The target
    // stream has to outlive the section.
    QDataStream& m_out;
    QByteArray m_bytes;
    QBuffer m_buffer;
    QDataStream m_stream;
    qint32 m_rows = 0;
};

// A stream without a device counts as empty, so the size checks built on this refuse to read
// rather than trust a claimed count.
qint64 bytesLeft(QDataStream& in)
{
    QIODevice* d = in.device();
    return d ? d->bytesAvailable() : 0;
}

// A QList<int> in its stream form. QDataStream's own reader reserves whatever count the request
// claims; this one refuses a count the remaining bytes cannot hold.
bool readIntList(QDataStream& in, QList<int>& list)
{
    list.clear();
    quint32 n = 0;
    in >> n;
    if (in.status() != QDataStream::Ok)
        return false;
    // Each int takes 4 bytes: a claimed 1000 with 40 bytes left needs 4000 and is refused. The
    // product is taken in 64 bits, as a count of 1073741824 times 4 would wrap to 0 in 32 bits and
    // pass.
    if (quint64(n) * 4 > quint64(bytesLeft(in))) {
        // Marks the stream itself as failed, so that later reads from it fail as well and a caller
        // that looks only at the status sees the refusal.
        in.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    list.reserve(int(n));
    for (quint32 i = 0; i < n; ++i) {
        qint32 v = 0;
        in >> v;
        list.append(v);
    }
    return in.status() == QDataStream::Ok;
}

// Keeps the first of each value in its old place: {5, 3, 5} gives {5, 3}. The rights insert pairs
// each object with each right, so a repeated id there would store the same right twice.
QList<int> withoutRepeats(const QList<int>& list)
{
    QList<int> result;
    QSet<int> seen;
    for (int v : list) {
        if (!seen.contains(v)) {
            seen.insert(v);
            result.append(v);
        }
    }
    return result;
}

// A PostgreSQL int[] literal made from integers only, bound as one text value.
QString intArray(const QList<int>& list)
{
    // {4, 7} becomes the text "{4,7}" and an empty list becomes "{}", an array that = ANY matches
    // with nothing. The statements cast the text back with CAST(? AS integer[]).
    QStringList parts;
    parts.reserve(list.size());
    for (int v : list)
        parts.append(QString::number(v));
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// The stream form of an invalid QColor (version 11): colour kind 0, alpha 0xffff, red, green, blue and
// padding 0. Written as bytes so this code does not need QtGui.
const char kInvalidColor[11] = {0, char(0xff), char(0xff), 0, 0, 0, 0, 0, 0, 0, 0};
// One byte of colour kind and five 16-bit values: 1 + 5 * 2 = 11.
const int kColorSize = 11;

// A stored colour is copied as it is when it has the size of a colour's stream form; anything
// else would make the rest of the answer unreadable, so it goes as an invalid colour.
void writeColor(QDataStream& out, const QVariant& stored, int objectId, const char* key)
{
    // Each path writes exactly kColorSize bytes. The colour has no length in front of it, so one
    // byte more or less would shift all the fields after it. A missing colour is ordinary and is
    // not logged, while a value of the wrong size is.
    const QByteArray bytes = stored.toByteArray();
    if (stored.isNull() || bytes.isEmpty()) {
        out.writeRawData(kInvalidColor, kColorSize);
        return;
    }
    if (bytes.size() != kColorSize) {
        logLine(QStringLiteral("object %1: \"%2\" of %3 bytes is not a colour, sent as none")
                    .arg(objectId)
                    .arg(QLatin1String(key))
                    .arg(bytes.size()));
        out.writeRawData(kInvalidColor, kColorSize);
        return;
    }
    out.writeRawData(bytes.constData(), bytes.size());
}

// A stored picture is copied as it is; only its leading null/non-null flag is checked, so that
// an empty or foreign value cannot shift the rest of the answer.
void writePicture(QDataStream& out, const QVariant& stored, int objectId)
{
    const QByteArray bytes = stored.toByteArray();
    if (stored.isNull() || bytes.isEmpty()) {
        out << qint32(0);
        return;
    }
    // Stays -1 for a value shorter than the 4 bytes of the flag, which then matches neither
    // accepted form below and is sent as no picture.
    qint32 flag = -1;
    if (bytes.size() >= 4) {
        QDataStream head(bytes);
        head.setVersion(out.version());
        head >> flag;
    }
    // Flag 1 promises image data after it, so the value has to be longer than the flag alone. The
    // image data itself is not decoded here.
    if (flag == 1 && bytes.size() > 4) {
        out.writeRawData(bytes.constData(), bytes.size());
        return;
    }
    // A value of exactly 4 bytes with flag 0 is a properly stored null picture, so it goes out as
    // none without a log line.
    if (flag != 0 || bytes.size() != 4)
        logLine(QStringLiteral("object %1: \"pic\" is not an image, sent as none").arg(objectId));
    out << qint32(0);
}

// Gives one row per object that has a 'name' property. DISTINCT ON with the sort by "Id" takes the
// oldest id when an object has several names, and the subselects do the same for picture and
// colours. The text ends after the alias o with a blank, so that a WHERE on o and the ORDER BY can
// be appended.
const char kSqlObjectsAll[] =
    "SELECT o.\"Id_objects\", o.\"Value\", "
    "(SELECT p.\"Value\" FROM \"Objects_property\" p WHERE p.\"Id_objects\" = o.\"Id_objects\" "
    "AND p.\"Name\" = 'pic' ORDER BY p.\"Id\" LIMIT 1), "
    "(SELECT p.\"Value\" FROM \"Objects_property\" p WHERE p.\"Id_objects\" = o.\"Id_objects\" "
    "AND p.\"Name\" = 'font_color' ORDER BY p.\"Id\" LIMIT 1), "
    "(SELECT p.\"Value\" FROM \"Objects_property\" p WHERE p.\"Id_objects\" = o.\"Id_objects\" "
    "AND p.\"Name\" = 'background_color' ORDER BY p.\"Id\" LIMIT 1) "
    "FROM (SELECT DISTINCT ON (\"Id_objects\") \"Id_objects\", \"Value\" FROM \"Objects_property\" "
    "WHERE \"Name\" = 'name' AND \"Id_objects\" IS NOT NULL ORDER BY \"Id_objects\", \"Id\") o ";

// The objects of rows o the user bound to it may observe.
QString sqlObservedBy()
{
    // Leaves one ? in the text, so whoever appends this condition has to add the user's id to the
    // binds.
    return QStringLiteral("o.\"Id_objects\" IN (%1) ").arg(WorkingAdmCommands::observedObjects(QStringLiteral("?")));
}

// None still sends the objects section, with a count of 0, so the layout of the answer does not
// depend on the choice.
enum class TreeObjects { All, OfUser, None };

// Writes four sections in a fixed order: objects, groups, nesting, membership. Each has its own
// query and its own count, so a failed one sends -1 and the next ones still follow. The choice in
// which narrows only the first section, and userId is used only with OfUser.
void writeObjectTree(TreeObjects which, int userId, const QSqlDatabase& db, QDataStream& out)
{
    // 1. Objects.
    {
        Section section(out);
        bool ok = true;
        if (which != TreeObjects::None) {
            QString sql = QLatin1String(kSqlObjectsAll);
            QVariantList binds;
            if (which == TreeObjects::OfUser) {
                sql += QLatin1String("WHERE ") + sqlObservedBy();
                binds << userId;
            }
            sql += QLatin1String("ORDER BY o.\"Id_objects\"");
            QSqlQuery q(db);
            ok = run(q, sql, binds, "object tree: objects");
            while (ok && q.next()) {
                const int id = q.value(0).toInt();
                // One reference for the whole row: five fields go into it, and the row is counted
                // once.
                QDataStream& s = section.row();
                s << qint32(id) << q.value(1).toByteArray();
                writePicture(s, q.value(2), id);
                writeColor(s, q.value(3), id, "font_color");
                writeColor(s, q.value(4), id, "background_color");
            }
        }
        // With None no query is run and ok is still true, so the reader gets 0 (no objects) and
        // not -1 (failed).
        section.finish(ok, -1);
    }
    // 2. Groups.
    {
        Section section(out);
        QSqlQuery q(db);
        const bool ok = run(q,
                            QStringLiteral("SELECT \"Id\", \"Name\" FROM \"Groups\" ORDER BY \"Name\", \"Id\""),
                            {}, "object tree: groups");
        while (ok && q.next())
            section.row() << qint32(q.value(0).toInt()) << q.value(1).toString().toUtf8();
        section.finish(ok, -1);
    }
    // 3. Nesting, for child groups that exist.
    {
        Section section(out);
        QSqlQuery q(db);
        const bool ok = run(q,
                            QStringLiteral("SELECT gg.\"Id_owner_group\", gg.\"Id_qroup\" FROM \"Groups_groups\" gg "
                                           "WHERE EXISTS (SELECT 1 FROM \"Groups\" g WHERE g.\"Id\" = gg.\"Id_qroup\") "
                                           "ORDER BY (SELECT min(g.\"Name\") FROM \"Groups\" g "
                                           "WHERE g.\"Id\" = gg.\"Id_qroup\"), gg.\"Id_qroup\", gg.\"Id_owner_group\""),
                            {}, "object tree: nesting");
        while (ok && q.next())
            section.row() << qint32(q.value(0).toInt()) << qint32(q.value(1).toInt());
        section.finish(ok, -1);
    }
    // 4. Membership of named objects, by name. A name that is not valid UTF-8 makes the
    // decoding sort fail; the rows then go in byte order rather than not at all.
    {
        const QString base = QStringLiteral(
            "SELECT go.\"Id_group\", go.\"Id_object\" FROM \"Groups_objects\" go "
            "JOIN (SELECT DISTINCT ON (\"Id_objects\") \"Id_objects\", \"Value\" FROM \"Objects_property\" "
            "WHERE \"Name\" = 'name' ORDER BY \"Id_objects\", \"Id\") n ON n.\"Id_objects\" = go.\"Id_object\" ");
        Section section(out);
        QSqlQuery q(db);
        bool ok = run(q, base + QStringLiteral("ORDER BY convert_from(n.\"Value\", 'UTF8'), go.\"Id_group\", go.\"Id_object\""),
                      {}, "object tree: membership");
        if (!ok) {
            // A fresh query object lets go of the failed statement before the second try. If that
            // fails too, the section ends with -1.
            q = QSqlQuery(db);
            ok = run(q, base + QStringLiteral("ORDER BY n.\"Value\", go.\"Id_group\", go.\"Id_object\""), {},
                     "object tree: membership by bytes");
        }
        while (ok && q.next())
            section.row() << qint32(q.value(0).toInt()) << qint32(q.value(1).toInt());
        section.finish(ok, -1);
    }
}

// Whether userId may see and set the parameters of command commandId: administrators and servers
// always, a user when he holds the right of its operation on its own object, as the command list
// asks (any kind of object right row).
bool mayUseCommand(int userId, int commandId, const QSqlDatabase& db, const QByteArray& command)
{
    if (WorkingAdmCommands::isAdministrator(userId, db))
        return true;
    // The ? of the command id stands before the one inside the right's condition, hence the bind
    // order commandId, userId.
    QSqlQuery q(db);
    const bool ok = run(q,
                        QStringLiteral("SELECT 1 FROM \"Commands\" c WHERE c.\"Id\" = ? AND %1")
                            .arg(WorkingAdmCommands::commandRightHeld(QStringLiteral("?"))),
                        {commandId, userId}, "parameter right");
    if (ok && q.next())
        return true;
    // Reached when no right is found, when the command does not exist and when the query failed: a
    // database error refuses, it does not let the user through.
    logLine(QStringLiteral("\"%1\" of command %2 refused to user %3: no right")
                .arg(QString::fromUtf8(command))
                .arg(commandId)
                .arg(userId));
    return false;
}

// The "Type" values of one personal setup area and the table of its ids.
QList<int> setupTypes(int kind)
{
    // The order is the order of the sections in the answer: kind 1 gives three, for types 1, 3 and
    // 4, and kind 2 gives one. For another kind the empty list makes GetPersonalSetup write
    // nothing at all.
    if (kind == 1)
        return {1, 3, 4};
    if (kind == 2)
        return {2};
    return {};
}

// Runs statements inside one transaction; a failed one undoes all of them.
class Transaction
{
public:
    // Begins the transaction at once. When that fails the object still exists, so the caller has
    // to ask isOpen() before running statements, which would otherwise take effect one by one.
    explicit Transaction(const QSqlDatabase& db, const char* what)
        : m_db(db)
        , m_what(what)
    {
        m_open = m_db.transaction();
        if (!m_open)
            logLine(QStringLiteral("%1: no transaction: %2").arg(QLatin1String(what), m_db.lastError().text()));
    }
    // This is what undoes the work on an early return: the callers below simply leave on an error
    // and rely on the rollback here.
    ~Transaction()
    {
        if (m_open)
            rollback();
    }
    bool isOpen() const { return m_open; }
    bool exec(const QString& sql, const QVariantList& binds)
    {
        // The statements live until the transaction ends: a prepared statement cannot be
        // released while a failed transaction is still open.
        m_queries.append(QSqlQuery(m_db));
        return run(m_queries.last(), sql, binds, m_what);
    }
    // The same, with the rows to read; null when the statement failed.
    QSqlQuery* query(const QString& sql, const QVariantList& binds)
    {
        // The pointer is into the transaction's own list, which commit() and rollback() clear.
        // Read the rows before the next statement and do not keep the pointer.
        return exec(sql, binds) ? &m_queries.last() : nullptr;
    }
    bool commit()
    {
        // Cleared first, so that the destructor does not roll back a transaction that has already
        // ended here, whichever way the commit goes.
        m_open = false;
        const bool ok = m_db.commit();
        if (!ok) {
            logLine(QStringLiteral("%1: commit failed: %2").arg(QLatin1String(m_what), m_db.lastError().text()));
            m_db.rollback();
        }
        // Only now may the statements be released, as the transaction is over on both paths.
        m_queries.clear();
        return ok;
    }
    void rollback()
    {
        m_open = false;
        if (!m_db.rollback())
            logLine(QStringLiteral("%1: rollback failed: %2").arg(QLatin1String(m_what), m_db.lastError().text()));
        else
            logLine(QStringLiteral("%1: changes undone").arg(QLatin1String(m_what)));
        m_queries.clear();
    }

private:
    QSqlDatabase m_db;
    // Only the pointer is kept, so the text has to outlive the object; the callers pass string
    // literals.
    const char* m_what;
    bool m_open = false;
    QList<QSqlQuery> m_queries;
};

// Why rights rows of kind for users and objects cannot be stored: one of them is gone (deleted
// meanwhile), and its rows would outlive it. Kind 2 names layers, not objects; object 0 is the
// servers. Their rows stay locked to the commit, so that a delete waits for the change. Empty
// when every one exists.
QString rightsOwnerGone(Transaction& t, int kind, const QList<int>& users, QList<int> objects)
{
    // Counts the wanted ids that the table does not hold, which is why the same array is bound
    // twice. With users {5, 9} and 9 deleted the count is 1 and the change is refused. FOR KEY
    // SHARE takes the row locks and does not stop another rights change from taking the same ones.
    const char* const sql =
        "SELECT count(*) FROM unnest(CAST(? AS integer[])) AS u(v) WHERE u.v NOT IN "
        "(SELECT \"Id\" FROM \"%1\" WHERE \"Id\" = ANY (CAST(? AS integer[])) FOR KEY SHARE)";
    // The list is passed by value, so taking the 0 out here leaves the caller's list whole and the
    // rights on object 0 are still stored.
    objects.removeAll(0);
    const struct
    {
        const char* table;
        QList<int> ids;
        const char* why;
    } owners[] = {{"Connections", users, "no such user (deleted?)"},
                  {kind == 2 ? "OpChk_Layers" : "Objects", objects,
                   kind == 2 ? "no such layer (deleted?)" : "no such object (deleted?)"}};
    for (const auto& o : owners) {
        // Happens for a copy, which passes no objects, and for a change on object 0 alone, whose
        // list is empty once the 0 is removed.
        if (o.ids.isEmpty())
            continue;
        QSqlQuery* q = t.query(QString::fromLatin1(sql).arg(QLatin1String(o.table)), {intArray(o.ids), intArray(o.ids)});
        // A failed check counts as a refusal: the caller stores rows only when the returned text
        // is empty.
        if (!q || !q->next())
            return QStringLiteral("the database could not be read");
        if (q->value(0).toInt() > 0)
            return QLatin1String(o.why);
    }
    return QString();
}

} // namespace

// The ids 0 and -1 pass without a look in the database, and other negative ids are refused without
// one. That leaves only positive ids for the lookup, so the cast to unsigned keeps the value.
bool WorkingAdmCommands::isAdministrator(int userId, const QSqlDatabase& db)
{
    if (userId == 0 || userId == -1)
        return true;
    if (userId < 0)
        return false;
    QSqlError error;
    const bool admin = userIsAdminByID(unsigned(userId), db, &error);
    // A failed lookup also reads as "not an administrator"; the error text is what tells it from a
    // real no, so it is logged.
    if (!admin && error.type() != QSqlError::NoError)
        logLine(QStringLiteral("administrator check of user %1 failed: %2").arg(userId).arg(error.text()));
    return admin;
}

// Returns a subselect to put inside IN (...). The text of bind goes into the SQL as it stands,
// once, so with "?" the caller adds one value. The 201 fits commandRightHeld, where operation 1
// gives 200 + 1.
QString WorkingAdmCommands::observedObjects(const QString& bind)
{
    // Object 0 stands for the servers: a user's row on it makes none of their lines his.
    return QStringLiteral("SELECT DISTINCT ps.\"Id_object\" FROM public.\"Person_Setup\" ps WHERE ps.\"Id_connect\" = %1 "
                          "AND ps.\"Type\" = 1 AND ps.\"Id_PersProp\" = 201 AND (ps.\"Id_object\" <> 0 OR EXISTS "
                          "(SELECT 1 FROM public.\"Connections\" c WHERE c.\"Id\" = ps.\"Id_connect\" AND c.\"Admin\"))")
        .arg(bind);
}

// A condition for a query that names "Commands" as c: without that alias the text does not
// resolve. The right looked for is 200 plus the command's operation, so operation 3 needs a row
// with 203 on the command's own object. EXISTS keeps a command from being listed twice when
// several types grant it.
QString WorkingAdmCommands::commandRightHeld(const QString& bind)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM \"Person_Setup\" s WHERE s.\"Id_connect\" = %1 "
                          "AND s.\"Id_object\" = c.\"Id_object\" AND s.\"Id_PersProp\" = 200 + c.\"Operation\" "
                          "AND s.\"Type\" IN (1, 3, 4))")
        .arg(bind);
}

bool WorkingAdmCommands::observes(int userId, int objectId, const QSqlDatabase& db)
{
    QSqlQuery q(db);
    // The object id is bound first, as its ? stands before the one in the subselect. A failed
    // query gives false, the same as no right.
    return run(q, QStringLiteral("SELECT 1 WHERE CAST(? AS integer) IN (%1)").arg(observedObjects(QStringLiteral("?"))),
               {objectId, userId}, "object right")
        && q.next();
}

// Returns the reason for refusing, or an empty text when the change may go on. Call it inside the
// transaction that makes the change, before the change is made: the row lock taken here ends with
// that transaction.
QString WorkingAdmCommands::accountChangeRefusal(int senderId, int targetId, bool remove, bool admin,
                                                 const QSqlDatabase& db)
{
    // An account not stored yet cannot be the last administrator, and a save that leaves the
    // administrator right on takes nothing away, so neither needs the lock or the count.
    if (targetId <= 0 || (!remove && admin))
        return QString();
    // Locked before the count. If two administrators remove each other at the same moment, the
    // second waits here until the first has finished, and its count, a separate statement, then
    // sees the result. Counting first would let both find one other administrator and leave none.
    if (onPostgres(db)) {
        QSqlQuery lock(db);
        if (!run(lock, QStringLiteral("SELECT \"Id\" FROM \"Connections\" WHERE \"Admin\" FOR UPDATE"), {},
                 "administrator lock"))
            return QStringLiteral("the administrators could not be counted");
    }
    QSqlQuery q(db);
    if (!run(q,
             QStringLiteral("SELECT (SELECT count(*) FROM \"Connections\" WHERE \"Id\" = ? AND \"Admin\"), "
                            "(SELECT count(*) FROM \"Connections\" WHERE \"Id\" <> ? AND \"Admin\")"),
             {targetId, targetId}, "administrator count")
        || !q.next())
        return QStringLiteral("the administrators could not be counted");
    // The two counts answer different questions: whether the target holds the right now, and how
    // many would still hold it afterwards.
    const bool targetIsAdmin = q.value(0).toInt() > 0;
    const int otherAdmins = q.value(1).toInt();
    if (targetId == senderId && remove)
        return QStringLiteral("an administrator cannot delete his own account");
    if (targetId == senderId && targetIsAdmin)
        return QStringLiteral("an administrator cannot take the administrator right from his own account");
    // With administrators 3 and 8, removing 8 finds one other and passes. With only 8 left, a
    // request from a server finds 0 others and is refused. A target without the right passes
    // whatever the count.
    if (targetIsAdmin && otherAdmins == 0)
        return remove ? QStringLiteral("the last administrator cannot be deleted")
                      : QStringLiteral("the last administrator cannot lose the administrator right");
    return QString();
}

// Trims the ends, turns inner runs of white space into one blank and folds the case: " Op  1 " and
// "op 1" both give "op 1". It is for comparing only; the login is stored as the caller has it.
QString WorkingAdmCommands::foldedLogin(const QString& login)
{
    return login.simplified().toCaseFolded();
}

// Returns the first problem found as a text for the user, or an empty one. The checks on the
// values alone come first, so the table lock is taken only for input that could be stored.
QString WorkingAdmCommands::accountFieldsProblem(int id, const QString& login, const QString& password,
                                                 const QString& email, const QString& phone, const QSqlDatabase& db)
{
    // A new account without a login or a password could never log in, or anyone could as it.
    if (login.trimmed().isEmpty() || login.contains(QChar(0)))
        return QStringLiteral("a user needs a login");
    if (login.size() > kMaxLogin)
        return QStringLiteral("the login is longer than %1 characters").arg(kMaxLogin);
    for (const QChar ch : login) {
        if (ch.category() == QChar::Other_Control || ch.category() == QChar::Other_Format)
            return QStringLiteral("the login holds a line break, a control or a zero-width character");
    }
    // Only id 0, a new account, needs a password; for an existing account an empty one is not a
    // problem here.
    if (id == 0 && password.isEmpty())
        return QStringLiteral("a new user needs a password");
    if (email.size() > kMaxEmail)
        return QStringLiteral("the e-mail address is longer than %1 characters").arg(kMaxEmail);
    if (phone.size() > kMaxPhone)
        return QStringLiteral("the phone number is longer than %1 characters").arg(kMaxPhone);
    // A login names one account only, as it reads: "Op1 " and "op1" would be two accounts that a
    // person cannot tell apart.
    QSqlQuery q(db);
    // Until the caller's transaction ends, no other account is stored or renamed: one not yet
    // committed would pass this check unseen and two accounts would share the login.
    if (onPostgres(db) && !q.exec(QStringLiteral("LOCK TABLE \"Connections\" IN SHARE ROW EXCLUSIVE MODE"))) {
        // PostgreSQL also reports an error for LOCK TABLE outside a transaction block, so a caller
        // that has not opened a transaction ends up here too.
        logLine(QStringLiteral("login check failed: %1").arg(q.lastError().text()));
        return QStringLiteral("the logins could not be read");
    }
    // The account's own row is left out, so saving it with its login unchanged, or with only the
    // case changed, is not a clash with itself.
    if (!run(q, QStringLiteral("SELECT \"Login\" FROM \"Connections\" WHERE \"Id\" <> ?"), {id}, "login check"))
        return QStringLiteral("the logins could not be read");
    // Compared here and not in SQL, so that both sides go through the same folding; this reads the
    // logins of all the other accounts.
    const QString folded = foldedLogin(login);
    while (q.next()) {
        if (foldedLogin(q.value(0).toString()) == folded)
            return QStringLiteral("login '%1' is taken by another user").arg(q.value(0).toString());
    }
    return QString();
}

// The order is a contract: accountVersion and the user list read these columns by position, 0 for
// "Id" up to 6 for "Password". A column put in the middle would shift them.
QString WorkingAdmCommands::accountColumns()
{
    return QStringLiteral("\"Id\", \"Login\", \"Description\", \"Admin\", \"Email\", \"Phone\", \"Password\"");
}

// The query must have selected accountColumns() and stand on a row. The stream form puts a length
// before each text, so "ab" and "c" do not hash like "a" and "bc". The password is part of it, so
// a changed password changes the version too.
QByteArray WorkingAdmCommands::accountVersion(const QSqlQuery& row)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // A fixed stream version keeps the hashed bytes, and so the versions handed out earlier,
    // independent of the default of the Qt in use.
    out.setVersion(QDataStream::Qt_4_5);
    out << qint32(row.value(0).toInt()) << row.value(1).toString() << row.value(2).toString() << row.value(3).toBool()
        << row.value(4).toString() << row.value(5).toString() << row.value(6).toString();
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

void WorkingAdmCommands::writeAccountVersions(QDataStream& out, const QList<QPair<qint32, QByteArray>>& versions)
{
    out << qint32(versions.size());
    for (const auto& v : versions)
        out << v.first << v.second;
}

namespace {

// Account id's row read for its version, locked to the transaction's end when lock (PostgreSQL).
bool readAccount(QSqlQuery& q, int id, bool lock, const QSqlDatabase& db)
{
    // SQLite does not know FOR UPDATE and would reject the statement, so the lock is added for
    // PostgreSQL only.
    const bool forUpdate = lock && onPostgres(db);
    // True only says that the query ran; a deleted account gives true and no row, so the caller
    // still has to check next().
    return run(q,
               QStringLiteral("SELECT %1 FROM \"Connections\" WHERE \"Id\" = ?%2")
                   .arg(WorkingAdmCommands::accountColumns(), forUpdate ? QStringLiteral(" FOR UPDATE") : QString()),
               {id}, "account version");
}

} // namespace

// The row stays locked after the comparison, so inside a transaction nobody can change the account
// between this check and the caller's own update. An empty version cannot equal a hash of 32
// bytes, so it is refused as changed.
QString WorkingAdmCommands::staleAccountRefusal(int id, const QByteArray& version, const QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (!readAccount(q, id, true, db))
        return QStringLiteral("the database could not be read");
    if (!q.next())
        return QStringLiteral("no such user (deleted?)");
    return accountVersion(q) == version ? QString()
                                        : QStringLiteral("the user was changed by someone else since the list was loaded");
}

QByteArray WorkingAdmCommands::storedAccountVersion(int id, const QSqlDatabase& db)
{
    QSqlQuery q(db);
    // Empty both when the account is gone and when the query failed. No lock is taken, so the
    // version may be out of date as soon as it is returned.
    return readAccount(q, id, false, db) && q.next() ? accountVersion(q) : QByteArray();
}

// Kept with the branches below: a new branch adds its name to one of these.
QList<QByteArray> WorkingAdmCommands::writingCommands()
{
    return {QByteArrayLiteral("Save_params")};
}

QList<QByteArray> WorkingAdmCommands::readingCommands()
{
    return {QByteArrayLiteral("Get_user_list"),      QByteArrayLiteral("Get_users_list"),
            QByteArrayLiteral("Get_objects"),        QByteArrayLiteral("Get_object_command"),
            QByteArrayLiteral("Get_command_params"), QByteArrayLiteral("Get_objects_tree"),
            QByteArrayLiteral("Get_full_objects_tree"), QByteArrayLiteral("Advanced_search")};
}

QList<QByteArray> WorkingAdmCommands::commandNames()
{
    return writingCommands() + readingCommands();
}

// Returns a finished section: the count and, per row, object id and name bytes. An observer above
// 0 gets only the objects he may observe, while 0 gives the whole list. A failed query gives a
// count of 0, just like an empty list, so the caller has to look at ok to tell them apart.
QByteArray WorkingAdmCommands::objectList(int observer, const QSqlDatabase& db, bool* ok)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    Section section(out);
    QSqlQuery q(db);
    QString sql = QStringLiteral("SELECT o.\"Id_objects\", o.\"Value\" FROM \"Objects_property\" o "
                                 "WHERE o.\"Name\" = 'name' ");
    QVariantList binds;
    if (observer > 0) {
        sql += QLatin1String("AND ") + sqlObservedBy();
        binds << observer;
    }
    // The second sort key fixes the order when an object has several name rows. The list is hashed
    // as its version, so the same data has to give the same bytes.
    sql += QStringLiteral("ORDER BY o.\"Id_objects\" DESC, o.\"Id\"");
    *ok = run(q, sql, binds, "object list");
    while (*ok && q.next())
        section.row() << qint32(q.value(0).toInt()) << q.value(1).toByteArray();
    section.finish(*ok, 0);
    return bytes;
}

// Hashes the same unfiltered list that "Get_objects" sends to an administrator, so the two
// versions match until a name is added, changed or removed. Empty when the list could not be read,
// which no real hash is.
QByteArray WorkingAdmCommands::objectListVersion(const QSqlDatabase& db)
{
    bool ok = false;
    const QByteArray list = objectList(0, db, &ok);
    return ok ? QCryptographicHash::hash(list, QCryptographicHash::Sha256) : QByteArray();
}

// Returns 1 when out holds an answer to send, and 0 when there is none: for "Save_params" and for
// a name that no branch knows. Request fields are read from in by the branch that needs them.
int WorkingAdmCommands::AdminCommand(QByteArray& command, QDataStream& in, int userId, const QSqlDatabase& db,
                                     QDataStream& out, const PanelNotice& tellPanels)
{
    if (command == "Get_user_list" || command == "Get_users_list") {
        Section section(out);
        bool ok = true;
        // Tells a refusal from an empty list: ok is true in both cases, but only a list that was
        // really read is followed by versions.
        bool listed = false;
        QList<QPair<qint32, QByteArray>> versions;
        if (isAdministrator(userId, db)) {
            listed = true;
            QSqlQuery q(db);
            ok = run(q,
                     QStringLiteral("SELECT %1 FROM \"Connections\" ORDER BY \"Login\", \"Id\"").arg(accountColumns()),
                     {}, "user list");
            // Stored passwords never leave the server: the field is always an empty text.
            const QString noPassword = QString::fromLatin1("");
            while (ok && q.next()) {
                // The order on the wire is not that of accountColumns(): the empty password field
                // stands between login and description.
                section.row() << qint32(q.value(0).toInt()) << q.value(1).toString() << noPassword
                              << q.value(2).toString() << q.value(3).toBool() << q.value(4).toString()
                              << q.value(5).toString();
                // Taken from the full row, stored password included, in the same order as the rows
                // sent.
                versions.append(qMakePair(qint32(q.value(0).toInt()), accountVersion(q)));
            }
        } else {
            logLine(QStringLiteral("\"%1\" refused to user %2: not an administrator")
                        .arg(QString::fromUtf8(command))
                        .arg(userId));
        }
        section.finish(ok, 0);
        // A refused or failed list ends right after its count of 0, with no versions behind it.
        if (listed && ok)
            writeAccountVersions(out, versions);
        return 1;
    }

    if (command == "Get_objects") {
        // A user sees the names of the objects he may observe; administrators and servers all.
        const bool all = isAdministrator(userId, db);
        bool ok = false;
        const QByteArray list = objectList(all ? 0 : userId, db, &ok);
        // The list already carries its count, and streaming the byte array would add a length the
        // reader does not expect.
        out.writeRawData(list.constData(), list.size());
        // An administrator's list ends with its version, which a rename made on it names.
        if (all && ok && userId > 0)
            out << QCryptographicHash::hash(list, QCryptographicHash::Sha256);
        return 1;
    }

    if (command == "Get_object_command") {
        qint32 objectId = 0;
        qint32 operation = 0;
        in >> objectId >> operation;
        Section section(out);
        QSqlQuery q(db);
        // Each command once, however many rights rows grant it.
        const bool ok = run(q,
                            QStringLiteral("SELECT c.\"Name\", c.\"Operation\", c.\"Description\", c.\"ExecBy\", "
                                           "(SELECT count(*) FROM \"Params\" p WHERE p.\"Id_command\" = c.\"Id\"), c.\"Id\" "
                                           "FROM \"Commands\" c WHERE c.\"Id_object\" = ? AND c.\"Operation\" = ? "
                                           "AND %1 ORDER BY c.\"Operation\", c.\"Id\"")
                                .arg(commandRightHeld(QStringLiteral("?"))),
                            {objectId, operation, userId}, "object commands");
        while (ok && q.next()) {
            section.row() << q.value(0).toString().toUtf8() << qint32(q.value(1).toInt()) << q.value(2).toString()
                          << q.value(3).toByteArray() << qint32(q.value(4).toInt()) << qint32(q.value(5).toInt());
        }
        // The section has written nothing so far, so the answer is laid out as object id, count,
        // rows, operation. Moving one of these three writes changes the layout.
        out << objectId;
        section.finish(ok, 0);
        out << operation;
        return 1;
    }

    if (command == "Get_command_params") {
        qint32 commandId = 0;
        in >> commandId;
        Section section(out);
        // A command of an object not his answers as one without parameters.
        const bool allowed = mayUseCommand(userId, commandId, db, command);
        QSqlQuery q(db);
        // Without the right the query is not run and ok is false, which makes the section below a
        // plain count of 0.
        const bool ok = allowed
            && run(q,
                   QStringLiteral("SELECT \"Name\", \"Description\", \"Type\", \"Value\" FROM \"Params\" "
                                  "WHERE \"Id_command\" = ? ORDER BY \"Id\""),
                   {commandId}, "command parameters");
        while (ok && q.next()) {
            section.row() << q.value(0).toString().toUtf8() << q.value(1).toString() << qint32(q.value(2).toInt())
                          << q.value(3).toByteArray();
        }
        section.finish(ok, 0);
        return 1;
    }

    if (command == "Save_params") {
        qint32 objectId = 0; // the command's own object decides, not this field
        qint32 commandId = 0;
        qint32 count = 0;
        in >> objectId >> commandId >> count;
        Q_UNUSED(objectId);
        // Checked once for all three fields: a field that could not be read comes out as 0, and
        // the update would then go to command 0.
        if (in.status() != QDataStream::Ok) {
            logLine(QStringLiteral("\"Save_params\" from user %1: request too short").arg(userId));
            return 0;
        }
        if (!mayUseCommand(userId, commandId, db, command))
            return 0;
        QSqlQuery q(db);
        // Prepared once and run per parameter; after each exec() the next addBindValue starts
        // again at the first ?.
        if (!q.prepare(QStringLiteral("UPDATE \"Params\" SET \"Value\" = ? WHERE \"Id_command\" = ? AND \"Name\" = ?"))) {
            logLine(QStringLiteral("\"Save_params\": prepare failed: %1").arg(q.lastError().text()));
            return 0;
        }
        // Turns true only when an update touched a row. A parameter name the command does not have
        // updates nothing and so sends no notice.
        bool changed = false;
        // A negative count skips the loop. When the request ends early, the pairs already read
        // stay applied; a failed update is logged and the next pair is still tried.
        for (qint32 i = 0; i < count; ++i) {
            // Two byte arrays take at least eight bytes; a count the request cannot hold ends here.
            if (bytesLeft(in) < 8)
                break;
            QByteArray name;
            QByteArray value;
            in >> name >> value;
            if (in.status() != QDataStream::Ok)
                break;
            q.addBindValue(value);
            q.addBindValue(commandId);
            q.addBindValue(QString::fromUtf8(name));
            if (!q.exec())
                logLine(QStringLiteral("\"Save_params\": update failed: %1").arg(q.lastError().text()));
            else
                changed = changed || q.numRowsAffected() > 0;
        }
        // A command's parameters belong to its object's commands, which an open card editor shows.
        QSqlQuery owner(db);
        // The object is looked up from the command, not taken from the request. The notice goes
        // out only when something changed, a callback was given and the command still has its row.
        if (changed && tellPanels
            && run(owner, QStringLiteral("SELECT \"Id_object\" FROM \"Commands\" WHERE \"Id\" = ?"), {commandId},
                        "parameters' object")
            && owner.next()) {
            QByteArray payload;
            QDataStream o(&payload, QIODevice::WriteOnly);
            o.setVersion(QDataStream::Qt_4_5);
            // The notice carries just the object's id, a qint32 of 4 bytes.
            o << qint32(owner.value(0).toInt());
            tellPanels(QByteArray(SavedNotices::kCard), payload);
        }
        return 0;
    }

    if (command == "Get_objects_tree") {
        // Only "Get_full_objects_tree" lists every object.
        writeObjectTree(userId > 0 ? TreeObjects::OfUser : TreeObjects::None, userId, db, out);
        return 1;
    }

    if (command == "Get_full_objects_tree") {
        // The -1 asks GetObjectTree for all objects; the administrator's own id would narrow the
        // tree to what he himself observes.
        if (isAdministrator(userId, db)) {
            GetObjectTree(-1, db, out);
        } else {
            // Refused: four empty sections, not even the group names.
            logLine(QStringLiteral("\"Get_full_objects_tree\" refused to user %1: not an administrator").arg(userId));
            // One zero count for each of the four sections that writeObjectTree would have
            // written, so the reader parses it as an empty tree.
            out << qint32(0) << qint32(0) << qint32(0) << qint32(0);
        }
        return 1;
    }

    if (command == "Advanced_search") {
        AdvancedSearch(userId, db, in, out);
        return 1;
    }

    return 0;
}

void WorkingAdmCommands::GetPersonalSetup(int kind, int userId, const QSqlDatabase& db, QDataStream& out)
{
    // The user asks for his own rights, so he is passed as the requester too and no administrator
    // check is made.
    GetPersonalSetup(kind, userId, db, out, userId);
}

void WorkingAdmCommands::GetPersonalSetup(int kind, int userId, const QSqlDatabase& db, QDataStream& out,
                                          int requesterId)
{
    const QList<int> types = setupTypes(kind);
    // An unknown kind writes nothing, not even a count.
    if (types.isEmpty())
        return;
    // Decided once, before the loop: a refused requester still gets one section per type, each
    // with a count of 0.
    const bool allowed = requesterId == userId || isAdministrator(requesterId, db);
    if (!allowed)
        logLine(QStringLiteral("rights of user %1 refused to user %2: not an administrator").arg(userId).arg(requesterId));

    // Gives a row for object (or layer) 0 and for each id in the table, with an empty array where
    // the user has no rights, so the reader sees all the ids and not just the granted ones.
    const QString sql = QStringLiteral(
                            "SELECT ids.id, ARRAY(SELECT s.\"Id_PersProp\" FROM \"Person_Setup\" s "
                            "WHERE s.\"Type\" = ? AND s.\"Id_connect\" = ? AND s.\"Id_object\" = ids.id "
                            "ORDER BY s.\"Id_PersProp\") "
                            "FROM (SELECT 0 AS id UNION SELECT \"Id\" FROM \"%1\") ids ORDER BY ids.id")
                            .arg(kind == 1 ? QStringLiteral("Objects") : QStringLiteral("OpChk_Layers"));
    // The array arrives as text: "{201,203}" splits into 201 and 203, and "{}" leaves no parts
    // because empty ones are skipped.
    static const QRegularExpression separators(QStringLiteral("[,;{}()]+"));
    for (int type : types) {
        Section section(out);
        bool ok = true;
        if (allowed) {
            QSqlQuery q(db);
            ok = run(q, sql, {type, userId}, "personal setup");
            while (ok && q.next()) {
                QList<int> rights;
                const QStringList parts = q.value(1).toString().split(separators, Qt::SkipEmptyParts);
                for (const QString& part : parts)
                    rights.append(part.toInt());
                // The rights go as a stream list with its own count: for two rights the row takes
                // 4 bytes of id, 4 of count and 8 of values.
                section.row() << qint32(q.value(0).toInt()) << rights;
            }
        }
        section.finish(ok, -1);
    }
}

// Takes away the rights in remove and gives those in set, for one user on all the listed objects.
// Here kind goes into the "Type" column as it is, unlike the kind of GetPersonalSetup, which
// stands for a group of types. Returns true only once the change is committed.
bool WorkingAdmCommands::FixPersonalSetup(QDataStream& in, int requesterId, const QSqlDatabase& db, QDataStream& out)
{
    Q_UNUSED(out);
    qint32 kind = 0;
    qint32 userId = 0;
    QList<int> objects;
    QList<int> remove;
    QList<int> set;
    in >> kind >> userId;
    if (in.status() != QDataStream::Ok || !readIntList(in, objects) || !readIntList(in, remove) ||
        !readIntList(in, set)) {
        logLine(QStringLiteral("rights change from user %1: malformed request, nothing changed").arg(requesterId));
        return false;
    }
    if (objects.isEmpty())
        return false;
    if (!isAdministrator(requesterId, db)) {
        logLine(QStringLiteral("rights change of user %1 refused to user %2: not an administrator")
                    .arg(userId)
                    .arg(requesterId));
        return false;
    }
    // The insert below pairs objects with rights, so repeats in either list would multiply. The
    // remove list can keep its repeats, as = ANY gives the same result with them.
    objects = withoutRepeats(objects);
    set = withoutRepeats(set);
    if (remove.isEmpty() && set.isEmpty())
        return false;

    Transaction t(db, "rights change");
    if (!t.isOpen())
        return false;
    // Checked only when rows are to be added: taking away the rights of a user or object that is
    // already deleted has to stay possible.
    const QString gone = set.isEmpty() ? QString() : rightsOwnerGone(t, kind, {userId}, objects);
    if (!gone.isEmpty()) {
        logLine(QStringLiteral("rights change of user %1 refused to user %2: %3").arg(userId).arg(requesterId).arg(gone));
        return false;
    }
    // Under the rights copy's lock of the user: a second change's deletion would miss the first
    // one's new rows and leave a right stored twice.
    if (!t.exec(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('public.Person_Setup'), ?)"), {userId}))
        return false;
    if (!remove.isEmpty()) {
        if (!t.exec(QStringLiteral("DELETE FROM \"Person_Setup\" WHERE \"Type\" = ? AND \"Id_connect\" = ? "
                                   "AND \"Id_object\" = ANY (CAST(? AS integer[])) "
                                   "AND \"Id_PersProp\" = ANY (CAST(? AS integer[]))"),
                    {kind, userId, intArray(objects), intArray(remove)}))
            return false;
    }
    // Comes after the removal, so a right named in both lists ends up stored.
    if (!set.isEmpty()) {
        // Old rows of the same rights go first, so each right is stored once however often the
        // request is repeated.
        if (!t.exec(QStringLiteral("DELETE FROM \"Person_Setup\" WHERE \"Type\" = ? AND \"Id_connect\" = ? "
                                   "AND \"Id_object\" = ANY (CAST(? AS integer[])) "
                                   "AND \"Id_PersProp\" = ANY (CAST(? AS integer[]))"),
                    {kind, userId, intArray(objects), intArray(set)}))
            return false;
        // One row per pair: objects {4, 7} with rights {201, 203} give four rows, in the order
        // 4/201, 4/203, 7/201, 7/203.
        if (!t.exec(QStringLiteral("INSERT INTO \"Person_Setup\" (\"Type\", \"Id_connect\", \"Id_object\", \"Id_PersProp\") "
                                   "SELECT CAST(? AS integer), CAST(? AS integer), o.v, p.v "
                                   "FROM unnest(CAST(? AS integer[])) WITH ORDINALITY AS o(v, i) "
                                   "CROSS JOIN unnest(CAST(? AS integer[])) WITH ORDINALITY AS p(v, j) "
                                   "ORDER BY o.i, p.j"),
                    {kind, userId, intArray(objects), intArray(set)}))
            return false;
    }
    if (!t.commit())
        return false;
    // Logged after the commit, so the line stands only for a change that was really stored.
    logLine(QStringLiteral("rights of user %1 (type %2) changed by user %3: objects %4, removed %5, set %6")
                .arg(userId)
                .arg(kind)
                .arg(requesterId)
                .arg(intArray(objects), intArray(remove), intArray(set)));
    return true;
}

// Makes the targets' rights of one type equal to the source's; it does not add to what they had.
// Returns true only once all the targets are committed together.
bool WorkingAdmCommands::CopyPersonalSetup(QDataStream& in, int requesterId, const QSqlDatabase& db, QDataStream& out)
{
    Q_UNUSED(out);
    qint32 kind = 0;
    qint32 sourceId = 0;
    QList<int> targets;
    in >> kind >> sourceId;
    if (in.status() != QDataStream::Ok || !readIntList(in, targets)) {
        logLine(QStringLiteral("rights copy from user %1: malformed request, nothing changed").arg(requesterId));
        return false;
    }
    // The source among the targets would lose the very rows it is copied from.
    targets = withoutRepeats(targets);
    targets.removeAll(sourceId);
    // Also the case when the source was the only target: there is nothing left to copy, and
    // nothing is changed.
    if (targets.isEmpty())
        return false;
    if (!isAdministrator(requesterId, db)) {
        logLine(QStringLiteral("rights copy of user %1 refused to user %2: not an administrator")
                    .arg(sourceId)
                    .arg(requesterId));
        return false;
    }

    Transaction t(db, "rights copy");
    if (!t.isOpen())
        return false;
    // Source and targets are checked together as users. No objects are named, so that half of the
    // check is skipped.
    const QString gone = rightsOwnerGone(t, kind, QList<int>{sourceId} + targets, {});
    if (!gone.isEmpty()) {
        logLine(QStringLiteral("rights copy of user %1 refused to user %2: %3").arg(sourceId).arg(requesterId).arg(gone));
        return false;
    }
    // One copy per target at a time, whichever server runs it: a second copy's deletion would miss
    // the first one's new rows and leave the target with both sources' rights.
    if (!t.exec(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('public.Person_Setup'), v) "
                               "FROM unnest(CAST(? AS integer[])) AS t(v) ORDER BY v"),
                {intArray(targets)}))
        return false;
    // Clears all the rows of this type for the targets, not just the rights the source has. A
    // source without rows therefore leaves the targets without any.
    if (!t.exec(QStringLiteral("DELETE FROM \"Person_Setup\" WHERE \"Type\" = ? "
                               "AND \"Id_connect\" = ANY (CAST(? AS integer[]))"),
                {kind, intArray(targets)}))
        return false;
    // Three rows of the source and two targets give six new rows. DISTINCT keeps a right that the
    // source holds twice from being copied twice.
    if (!t.exec(QStringLiteral("INSERT INTO \"Person_Setup\" (\"Type\", \"Id_connect\", \"Id_object\", \"Id_PersProp\") "
                               "SELECT DISTINCT s.\"Type\", t.v, s.\"Id_object\", s.\"Id_PersProp\" "
                               "FROM \"Person_Setup\" s CROSS JOIN unnest(CAST(? AS integer[])) AS t(v) "
                               "WHERE s.\"Type\" = ? AND s.\"Id_connect\" = ?"),
                {intArray(targets), kind, sourceId}))
        return false;
    if (!t.commit())
        return false;
    logLine(QStringLiteral("rights of user %1 (type %2) copied to %3 by user %4")
                .arg(sourceId)
                .arg(kind)
                .arg(intArray(targets))
                .arg(requesterId));
    return true;
}

void WorkingAdmCommands::GetObjectTree(int userId, const QSqlDatabase& db, QDataStream& out)
{
    // An id of 0 or below means the whole tree here, whereas "Get_objects_tree" gives such an id
    // no objects. No right is checked, so the caller decides who may ask.
    writeObjectTree(userId > 0 ? TreeObjects::OfUser : TreeObjects::All, userId, db, out);
}

// Answers true and a section of rows, or false and an error text. Both forms look only at objects
// on which the user has a right row of type 1, so an administrator without such rows finds
// nothing.
void WorkingAdmCommands::AdvancedSearch(int userId, const QSqlDatabase& db, QDataStream& in, QDataStream& out)
{
    QString text;
    in >> text;

    QSqlQuery q(db);
    q.setForwardOnly(true);
    // An empty text, or one that could not be read, lists the user's named objects instead of
    // searching.
    const bool named = text.isEmpty();
    bool ok;
    if (named) {
        ok = q.prepare(QStringLiteral(
            "SELECT DISTINCT n.\"Id_objects\", n.\"Value\" FROM \"Objects_property\" n "
            "WHERE n.\"Name\" = 'name' AND length(n.\"Value\") > 0 "
            "AND EXISTS (SELECT 1 FROM \"Person_Setup\" s WHERE s.\"Type\" = 1 "
            "AND s.\"Id_connect\" = :Id_connect AND s.\"Id_object\" = n.\"Id_objects\") "
            "ORDER BY n.\"Id_objects\", n.\"Value\""));
        q.bindValue(QStringLiteral(":Id_connect"), userId);
    } else {
        // Gives a row per matching property, so an object can come back several times. The name
        // itself is searched too, while picture and colours are left out as their bytes are not
        // text.
        ok = q.prepare(QStringLiteral(
            "SELECT DISTINCT n.\"Id_objects\", n.\"Value\", v.\"Value\", v.\"Description\", v.\"Name\" "
            "FROM \"Objects_property\" n JOIN \"Objects_property\" v ON v.\"Id_objects\" = n.\"Id_objects\" "
            "WHERE n.\"Name\" = 'name' AND length(n.\"Value\") > 0 "
            "AND EXISTS (SELECT 1 FROM \"Person_Setup\" s WHERE s.\"Type\" = 1 "
            "AND s.\"Id_connect\" = :Id_connect AND s.\"Id_object\" = n.\"Id_objects\") "
            "AND length(v.\"Value\") > 0 "
            "AND coalesce(v.\"Name\", '') NOT IN ('pic', 'font_color', 'background_color') "
            "AND v.\"Value\" LIKE CAST(:pattern AS bytea) "
            "ORDER BY n.\"Id_objects\", n.\"Value\", v.\"Name\", v.\"Value\", v.\"Description\""));
        q.bindValue(QStringLiteral(":Id_connect"), userId);
        // "pump" becomes "%pump%". Values are stored as bytes, so the pattern is UTF-8 bytes as
        // well and upper and lower case are told apart.
        q.bindValue(QStringLiteral(":pattern"), QByteArray("%") + text.toUtf8() + QByteArray("%"));
    }
    if (ok)
        ok = q.exec();
    if (!ok) {
        const QSqlError error = q.lastError();
        logLine(QStringLiteral("search failed: %1").arg(error.text()));
        // The database's own message is preferred; a failure that has none, such as one raised by
        // the driver, sends Qt's full text instead.
        out << false << (error.databaseText().isEmpty() ? error.text() : error.databaseText());
        return;
    }
    // Goes out before the section, so the reader knows whether a count or an error text follows.
    out << true;
    Section section(out);
    while (q.next()) {
        QDataStream& s = section.row();
        s << qint32(q.value(0).toInt()) << q.value(1).toByteArray();
        // The plain list fills the three value fields with empty ones, so both forms send rows of
        // five fields and the reader needs one layout.
        if (named)
            s << QByteArray() << QString() << QByteArray();
        else
            s << q.value(2).toByteArray() << q.value(3).toString() << q.value(4).toString().toUtf8();
    }
    section.finish(true, 0);
}
