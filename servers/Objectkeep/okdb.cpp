/*
 * Runs bound SQL for the objects server and decodes the id lists and device commands that requests
 * carry. Statements go through run(), which logs failures, and Transaction owns its queries until
 * it ends. The row helpers take a Transaction, so that their work is kept or undone together. They
 * fit the order lock, change, check for a device number clash, commit, as the check sees the
 * transaction's own uncommitted rows.
 */
#include "servers/Objectkeep/okdb.h"

#include <QSet>
#include <QSqlError>

#include "common/tlog.h"

namespace Okdb {

// Binds fill the ? marks by position, so their order must follow the marks in sql.
bool run(QSqlQuery& q, const QString& sql, const QVariantList& binds, const QString& what)
{
    // Must be set before the statement runs. Callers can then only step forward through the rows,
    // once, with next().
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        logMessage(QStringLiteral("Objectkeep: %1: prepare failed: %2").arg(what, q.lastError().text()));
        return false;
    }
    for (const QVariant& v : binds)
        q.addBindValue(v);
    if (!q.exec()) {
        logMessage(QStringLiteral("Objectkeep: %1: query failed: %2").arg(what, q.lastError().text()));
        return false;
    }
    return true;
}

// An empty list gives "{}", which = ANY matches with no row, so callers need no special case for
// it.
QString intArray(const QList<int>& list)
{
    QStringList parts;
    parts.reserve(list.size());
    for (int v : list)
        parts.append(QString::number(v));
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

QString joinIds(const QList<int>& list)
{
    QStringList parts;
    parts.reserve(list.size());
    for (int v : list)
        parts.append(QString::number(v));
    return parts.join(QLatin1Char(','));
}

Transaction::Transaction(const QSqlDatabase& db, const QString& what)
    : m_db(db)
    , m_what(what)
{
    // When this fails, exec() returns null and commit() returns false, so a caller may skip
    // isOpen() and still store nothing.
    m_open = m_db.isOpen() && m_db.transaction();
    if (!m_open)
        logMessage(QStringLiteral("Objectkeep: %1: no transaction: %2").arg(m_what, m_db.lastError().text()));
}

Transaction::~Transaction()
{
    if (m_open)
        rollback();
    qDeleteAll(m_queries);
}

// The returned query belongs to the transaction: callers must not delete it or use it after
// commit() or rollback(). A failed statement gives null but leaves the transaction open, and
// PostgreSQL then refuses further statements until it is rolled back.
QSqlQuery* Transaction::exec(const QString& sql, const QVariantList& binds)
{
    if (!m_open)
        return nullptr;
    auto* q = new QSqlQuery(m_db);
    // Listed before it runs, so that a failed query is also kept until the transaction ends.
    m_queries.append(q);
    if (!run(*q, sql, binds, m_what))
        return nullptr;
    return q;
}

bool Transaction::commit()
{
    if (!m_open)
        return false;
    // Cleared before the outcome is known, so the destructor does not roll back a second time.
    m_open = false;
    const bool ok = m_db.commit();
    if (!ok) {
        logMessage(QStringLiteral("Objectkeep: %1: commit failed: %2").arg(m_what, m_db.lastError().text()));
        m_db.rollback();
    }
    qDeleteAll(m_queries);
    m_queries.clear();
    return ok;
}

void Transaction::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    if (!m_db.rollback())
        logMessage(QStringLiteral("Objectkeep: %1: rollback failed: %2").arg(m_what, m_db.lastError().text()));
    else if (!m_queries.isEmpty())
        logMessage(QStringLiteral("Objectkeep: %1: changes undone").arg(m_what));
    qDeleteAll(m_queries);
    m_queries.clear();
}

qint16 codeFromText(const QVariant& value)
{
    if (value.isNull())
        return 0;
    const QString text = value.toString();
    if (text.isEmpty())
        return 0;
    const ushort code = text.at(0).unicode();
    if (code > 255)
        return 0;
    // Codes above 127 become negative: U+00E9 is 233 and gives -23.
    return qint16(qint8(quint8(code)));
}

QString textFromCode(qint16 code)
{
    // The mask undoes the sign: -23 & 0xff is 233, the character codeFromText() started from.
    const quint8 c = quint8(code & 0xff);
    if (c == 0)
        return QStringLiteral("");
    return QString(QChar(ushort(c)));
}

QStringList splitEnum(const QVariant& value)
{
    // Empty parts keep the later ones at their index: "on;;off" gives three entries, with "off" at
    // index 2.
    return value.toString().split(QLatin1Char(';'), Qt::KeepEmptyParts);
}

namespace {

// Every object with a device number: its first "modem" row and its first "hard_type" value.
const char* const kDevices =
    "WITH dev AS (SELECT DISTINCT ON (p.\"Id_objects\") p.\"Id_objects\" AS id, p.\"Value\" AS modem, "
    "coalesce((SELECT h.\"Value\" FROM \"Objects_property\" h WHERE h.\"Id_objects\" = p.\"Id_objects\" "
    "AND h.\"Name\" = 'hard_type' ORDER BY h.\"Id\" LIMIT 1), CAST('' AS bytea)) AS kind "
    "FROM \"Objects_property\" p WHERE p.\"Name\" = 'modem' ORDER BY p.\"Id_objects\", p.\"Id\") ";

} // namespace

// Rows are locked in ascending id order, so two transactions with overlapping lists wait for each
// other instead of deadlocking. An id without a row does not make this fail; it shows only in
// missing.
bool lockObjects(Transaction& t, const QList<int>& ids, QList<int>* missing)
{
    QSqlQuery* q = t.exec(
        QStringLiteral("SELECT \"Id\" FROM \"Objects\" WHERE \"Id\" = ANY (CAST(? AS integer[])) ORDER BY \"Id\" FOR UPDATE"),
        {intArray(ids)});
    if (!q)
        return false;
    if (missing) {
        QSet<int> found;
        while (q->next())
            found.insert(q->value(0).toInt());
        missing->clear();
        // Keeps the order of ids and names each absent id once: ids 9, 5, 9 with only 5 found
        // gives just 9.
        for (int id : ids) {
            if (!found.contains(id) && !missing->contains(id))
                missing->append(id);
        }
    }
    return true;
}

bool deviceIdentities(Transaction& t, const QList<int>& ids, QHash<int, QByteArray>& out)
{
    out.clear();
    // The length test comes after dev has picked each object's first "modem" row, so an object
    // whose first row is empty gets no identity, even if a later row holds a number.
    QSqlQuery* q = t.exec(QLatin1String(kDevices)
                              + QStringLiteral("SELECT id, modem, kind FROM dev WHERE id = ANY (CAST(? AS integer[])) "
                                               "AND length(modem) > 0"),
                          {intArray(ids)});
    if (!q)
        return false;
    while (q->next()) {
        // The modem length marks where the type starts: "12" with type "3" gives "2:123", while
        // "1" with type "23" gives "1:123".
        const QByteArray modem = q->value(1).toByteArray();
        const QByteArray kind = q->value(2).toByteArray();
        // Length-prefixed, so that no two different pairs make the same bytes.
        out.insert(q->value(0).toInt(), QByteArray::number(modem.size()) + ':' + modem + kind);
    }
    return true;
}

int deviceNumberClash(Transaction& t, const QList<int>& ids, int* other)
{
    // Only a is limited to ids; b may be any object. If 3, 7 and 9 share a number and ids is 7, 9,
    // the first pair is 7 and 3: 7 is returned and *other is 3. *other stays untouched for 0 and
    // -1.
    QSqlQuery* q = t.exec(QLatin1String(kDevices)
                              + QStringLiteral("SELECT a.id, b.id FROM dev a JOIN dev b ON b.modem = a.modem AND b.kind = a.kind "
                                               "AND b.id <> a.id WHERE a.id = ANY (CAST(? AS integer[])) "
                                               "AND length(a.modem) > 0 ORDER BY a.id, b.id LIMIT 1"),
                          {intArray(ids)});
    if (!q)
        return -1;
    if (!q->next())
        return 0;
    if (other)
        *other = q->value(1).toInt();
    return q->value(0).toInt();
}

bool insertCard(Transaction& t, int objectId, const CardsProperty& p)
{
    return t.exec(QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Description\", \"Type\", "
                                 "\"Value\", \"Visible\") VALUES (?, ?, ?, ?, ?, ?)"),
                  {objectId, p.Name, p.Description, p.Type, p.Value, textFromCode(p.Visible)})
        != nullptr;
}

bool insertSensor(Transaction& t, int objectId, const SensorInfoX& s)
{
    return t.exec(QStringLiteral("INSERT INTO \"Sensors\" (\"Id_objects\", \"Name\", \"Measure\", \"Type\", \"Calculate\", "
                                 "\"Vid\", \"Quality\", \"Enum\", \"Rate\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {objectId, s.Name, s.Measure, int(s.Type), s.Calculate, textFromCode(s.Vid), s.Quality,
                   s.Enum.join(QLatin1Char(';')), s.Rate})
        != nullptr;
}

// RETURNING hands back the new key from the insert itself; insertParam() needs it as commandId.
int insertCommandRow(Transaction& t, int objectId, const CmdDesc& d)
{
    QSqlQuery* q = t.exec(QStringLiteral("INSERT INTO \"Commands\" (\"Id_object\", \"Name\", \"Operation\", \"Description\", "
                                         "\"ExecBy\") VALUES (?, ?, ?, ?, ?) RETURNING \"Id\""),
                          {objectId, d.Name, d.Operation, d.Description, d.ExecBy});
    if (!q || !q->next())
        return 0;
    return q->value(0).toInt();
}

bool insertParam(Transaction& t, int commandId, const ParamDesc& p)
{
    return t.exec(QStringLiteral("INSERT INTO \"Params\" (\"Id_command\", \"Name\", \"Description\", \"Value\", \"Type\") "
                                 "VALUES (?, ?, ?, ?, ?)"),
                  {commandId, QString::fromUtf8(p.Name), p.Description, p.Value, p.Type})
        != nullptr;
}

} // namespace Okdb

namespace Okreq {

bool readIdList(QDataStream& in, QList<int>& out)
{
    out.clear();
    if (!ok(in))
        return false;
    quint32 n = 0;
    in >> n;
    if (!ok(in))
        return false;
    // Checked before reserving, so a false count cannot cause a huge allocation: 5 ids need 20
    // bytes and fail when 12 are left. The 64-bit product cannot wrap, and passing also keeps
    // int(n) below in range.
    if (quint64(n) * 4 > quint64(in.device() ? in.device()->bytesAvailable() : 0)) {
        in.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    out.reserve(int(n));
    for (quint32 i = 0; i < n; ++i) {
        qint32 v = 0;
        in >> v;
        out.append(v);
    }
    return ok(in);
}

// At the stream's end this returns false with the status still Ok, so callers must test the result
// and not just the stream.
bool readCommand(QDataStream& in, Command& out)
{
    out = Command();
    if (!ok(in) || in.atEnd())
        return false;
    in >> out.desc;
    if (!ok(in))
        return false;
    // NumParams comes from the request. readRecords() takes zero or less as no parameters and
    // fails when the bytes run out early.
    return readRecords(in, out.desc.NumParams, kMinParamBytes, out.params);
}

bool readCommands(QDataStream& in, qint32 n, QList<Command>& out)
{
    return readEach(in, n, kMinCmdBytes, out, [&in](Command& c) { return readCommand(in, c); });
}

} // namespace Okreq
