// Object cards, object creation, renaming and deletion, sensors and device commands.
//
// Every command that replaces rows (delete, then insert) runs as one transaction: a failing
// statement undoes the whole command, the old rows stay, and nothing is broadcast. Broadcasts and
// log entries follow the commit.

#include "servers/Objectkeep/tkernelobjectkeep.h"

#include "bus/workingadmcommands.h"
#include "common/devicenumbers.h"
#include "common/objectcard.h"
#include "common/records.h"
#include "common/tlog.h"
#include "servers/Objectkeep/okdb.h"

#include <QMap>
#include <QSet>
#include <QSqlQuery>
#include <QUuid>

#include <functional>
#include <limits>

using Okdb::Transaction;

namespace {

// The list without repeats, first occurrences in request order: an object named twice still gets
// one row.
QList<int> distinctIds(const QList<int>& ids)
{
    QList<int> out;
    QSet<int> seen;
    for (int id : ids) {
        if (!seen.contains(id)) {
            seen.insert(id);
            out.append(id);
        }
    }
    return out;
}

// The head of the "_multi" requests: whether to set, the objects, then what readItem reads for that
// flag (the whole record, or only its name); the objects without repeats. False when malformed.
bool readMultiRequest(QDataStream& in, bool* set, QList<int>* ids, const std::function<bool(bool)>& readItem)
{
    in >> *set;
    if (!Okreq::readIdList(in, *ids) || !readItem(*set))
        return false;
    *ids = distinctIds(*ids);
    return true;
}

// What readMultiRequest reads of a card property or a sensor: all of it, or only its name.
template <typename Record>
std::function<bool(bool)> recordOrName(QDataStream& in, Record& r)
{
    return [&in, &r](bool whole) {
        if (whole)
            in >> r;
        else
            in >> r.Name;
        return Okreq::ok(in);
    };
}

// The command row and its parameters for one object; false when a statement failed.
bool insertCommand(Transaction& t, int objectId, const Okreq::Command& cmd)
{
    const int commandId = Okdb::insertCommandRow(t, objectId, cmd.desc);
    if (commandId == 0)
        return false;
    for (const ParamDesc& p : cmd.params) {
        if (!Okdb::insertParam(t, commandId, p))
            return false;
    }
    return true;
}

CardsProperty cardFromRow(const QSqlQuery& q, int first)
{
    CardsProperty p;
    p.Id = q.value(first).toInt();
    p.Name = q.value(first + 1).toString();
    p.Description = q.value(first + 2).toString();
    p.Type = q.value(first + 3).toInt();
    p.Value = q.value(first + 4).toByteArray();
    p.Visible = Okdb::codeFromText(q.value(first + 5));
    return p;
}

SensorInfoX sensorFromRow(const QSqlQuery& q)
{
    SensorInfoX s;
    s.Name = q.value(0).toString();
    s.Measure = q.value(1).toString();
    s.Type = qint16(q.value(2).toInt());
    s.Calculate = q.value(3).toString();
    s.Vid = Okdb::codeFromText(q.value(4));
    s.Quality = q.value(5).toInt();
    s.Enum = Okdb::splitEnum(q.value(6));
    s.Rate = q.value(7).toByteArray();
    return s;
}

const char* const kCardSql = "SELECT \"Id\", \"Name\", \"Description\", \"Type\", \"Value\", \"Visible\" "
                            "FROM \"Objects_property\" WHERE \"Id_objects\" = ? ORDER BY \"Id\"";
const char* const kSensorsSql = "SELECT \"Name\", \"Measure\", \"Type\", \"Calculate\", \"Vid\", \"Quality\", \"Enum\", "
                               "\"Rate\" FROM \"Sensors\" WHERE \"Id_objects\" = ? ORDER BY \"Id\"";

CardsProperty cardRow(const QSqlQuery& q)
{
    return cardFromRow(q, 0);
}

// One object's rows as their reading answers them: the id, the count and each record. False when
// the statement failed (then no records).
template <typename Record>
bool objectRowsBytes(const QSqlDatabase& db, const QString& sql, const QString& what, Record (*rowOf)(const QSqlQuery&),
                     qint32 objectId, QByteArray* bytes)
{
    QSqlQuery q(db);
    const bool ok = Okdb::run(q, sql, {objectId}, what);
    QList<Record> rows;
    while (ok && q.next())
        rows.append(rowOf(q));
    bytes->clear();
    QDataStream out(bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << objectId << qint32(rows.size());
    for (const Record& r : rows)
        out << r;
    return ok;
}

bool cardBytes(const QSqlDatabase& db, qint32 objectId, QByteArray* bytes)
{
    return objectRowsBytes(db, QLatin1String(kCardSql), QStringLiteral("object card"), &cardRow, objectId, bytes);
}

bool sensorsBytes(const QSqlDatabase& db, qint32 objectId, QByteArray* bytes)
{
    return objectRowsBytes(db, QLatin1String(kSensorsSql), QStringLiteral("object sensors"), &sensorFromRow, objectId,
                           bytes);
}

// The commands of an object with their parameters, as "Get_command_desc_v2" answers them.
bool commandsBytes(const QSqlDatabase& db, qint32 objectId, QByteArray* bytes)
{
    // One statement gives both the commands and their count, so the two always agree.
    QSqlQuery q(db);
    if (!Okdb::run(q,
                   QStringLiteral("SELECT c.\"Id\", c.\"Name\", c.\"Operation\", c.\"Description\", c.\"ExecBy\", "
                                  "pc.cnt, p.\"Name\", p.\"Description\", p.\"Value\", p.\"Id\", p.\"Type\" "
                                  "FROM \"Commands\" c "
                                  "LEFT JOIN (SELECT \"Id_command\", count(*) AS cnt FROM \"Params\" GROUP BY \"Id_command\") pc "
                                  "ON pc.\"Id_command\" = c.\"Id\" "
                                  "LEFT JOIN \"Params\" p ON p.\"Id_command\" = c.\"Id\" "
                                  "WHERE c.\"Id_object\" = ? ORDER BY c.\"Operation\", c.\"Id\", p.\"Id\""),
                   {objectId}, QStringLiteral("object commands")))
        return false;

    QByteArray body;
    QDataStream s(&body, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    qint32 count = 0;
    int lastId = 0;
    bool first = true;
    int paramsLeft = 0;
    while (q.next()) {
        const int id = q.value(0).toInt();
        if (first || id != lastId) {
            first = false;
            CmdDesc d;
            d.Id = id;
            d.Name = q.value(1).toString();
            d.Operation = q.value(2).toInt();
            d.Description = q.value(3).toString();
            d.ExecBy = q.value(4).toByteArray();
            d.NumParams = q.value(5).toInt();
            s << d;
            ++count;
            paramsLeft = d.NumParams;
            lastId = id;
        }
        if (paramsLeft > 0) {
            ParamDesc p;
            p.Name = q.value(6).toString().toUtf8();
            p.Description = q.value(7).toString();
            p.Value = q.value(8).toByteArray();
            p.Id = q.value(9).toInt();
            p.Type = q.value(10).toInt();
            s << p;
            --paramsLeft;
        }
    }
    bytes->clear();
    QDataStream out(bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << objectId << count;
    out.writeRawData(body.constData(), body.size());
    return true;
}

using RowsReader = bool (*)(const QSqlDatabase&, qint32, QByteArray*);

// Inside a save's transaction: why an object's rows cannot be replaced because the object is gone
// (rows of a deleted object would bring it back); the object's row stays locked to the commit.
QString objectGone(Transaction& t, qint32 objectId)
{
    QSqlQuery* q = t.exec(QStringLiteral("SELECT 1 FROM \"Objects\" WHERE \"Id\" = ? FOR UPDATE"), {objectId});
    if (!q)
        return QStringLiteral("the database could not be read");
    if (!q->next())
        return QStringLiteral("no such object (deleted?)");
    return QString();
}

// Why the rows cannot be replaced because they are no longer the ones the editor loaded (the
// version it sent: a digest of their reading's answer); stale: the reason then.
QString rowsStale(const QSqlDatabase& db, qint32 objectId, const QByteArray& version, RowsReader read,
                  const QString& stale)
{
    QByteArray bytes;
    if (!read(db, objectId, &bytes))
        return QStringLiteral("the database could not be read");
    return ObjectCard::version(bytes) == version ? QString() : stale;
}

// The version after a stored save, for the editor's next one; empty when it cannot be read.
QByteArray storedVersion(const QSqlDatabase& db, qint32 objectId, RowsReader read)
{
    QByteArray bytes;
    return read(db, objectId, &bytes) ? ObjectCard::version(bytes) : QByteArray();
}

// What editors that know versions send after the rows; false when it is cut off.
bool readVersion(QDataStream& in, bool* versioned, QByteArray* version)
{
    *versioned = !in.atEnd();
    if (*versioned)
        in >> *version;
    return Okreq::ok(in);
}

} // namespace

// --- cards -----------------------------------------------------------------------------------------

template <typename Record>
void TKernelObjectkeep::answerObjectRows(Cmd& c, const QString& sql, const QString& what,
                                         Record (*rowOf)(const QSqlQuery&))
{
    qint32 objectId = 0;
    c.in >> objectId;
    if (!Okreq::ok(c.in))
        return malformed(c);
    QByteArray bytes;
    objectRowsBytes(c.db, sql, what, rowOf, objectId, &bytes);
    c.out.writeRawData(bytes.constData(), bytes.size());
    answer(c);
}

void TKernelObjectkeep::cmdGetObjectCard(Cmd& c)
{
    answerObjectRows<CardsProperty>(c, QLatin1String(kCardSql), QStringLiteral("object card"), &cardRow);
}

// The answer of a rows save (card, sensors, commands): the object id and why nothing was stored
// (empty when stored), then, when stored, the version now stored (older editors stop before it).
void TKernelObjectkeep::answerCardSave(Cmd& c, qint32 objectId, const QString& why, const QByteArray& version)
{
    if (!why.isEmpty())
        refuse(c, QStringLiteral("object %1: %2").arg(objectId).arg(why));
    c.out << objectId << (why.isEmpty() ? QStringLiteral("") : why);
    if (why.isEmpty() && !version.isEmpty())
        c.out << version;
    answer(c);
}

// Why a card cannot replace the stored one, inside the save's transaction: the object must exist
// (a card of a deleted object would bring it back), the card must name it, and when the editor
// sent the version it loaded, the stored card must still be that one.
QString TKernelObjectkeep::cardSaveRefusal(Transaction& t, qint32 objectId, const QList<CardsProperty>& cards,
                                           const QByteArray* version)
{
    const QString gone = objectGone(t, objectId);
    if (!gone.isEmpty())
        return gone;
    const QString names = ObjectCard::cardNamesProblem(cards);
    if (!names.isEmpty())
        return names;
    if (version)
        return rowsStale(t.db(), objectId, *version, &cardBytes,
                         QStringLiteral("the card was changed by someone else since it was loaded"));
    return QString();
}

void TKernelObjectkeep::cmdSaveObjectCard(Cmd& c)
{
    qint32 objectId = 0;
    qint32 n = 0;
    c.in >> objectId >> n;
    QList<CardsProperty> cards;
    if (!Okreq::readRecords(c.in, n, Okreq::kMinCardBytes, cards))
        return malformed(c);
    // Editors that know versions send the one they loaded after the rows.
    QByteArray version;
    bool versioned = false;
    if (!readVersion(c.in, &versioned, &version))
        return malformed(c);

    const QString notStored = QStringLiteral("the database did not store it");
    Transaction t(c.db, QStringLiteral("save card"));
    const QString why = cardSaveRefusal(t, objectId, cards, versioned ? &version : nullptr);
    if (!why.isEmpty())
        return answerCardSave(c, objectId, why);
    QHash<int, QByteArray> devices;
    if (!Okdb::deviceIdentities(t, {objectId}, devices))
        return answerCardSave(c, objectId, notStored);
    if (!t.exec(QStringLiteral("DELETE FROM \"Objects_property\" WHERE \"Id_objects\" = ?"), {objectId}))
        return answerCardSave(c, objectId, notStored);
    for (const CardsProperty& p : cards) {
        if (!Okdb::insertCard(t, objectId, p))
            return answerCardSave(c, objectId, notStored);
    }
    QString clash;
    if (!deviceNumbersStayUnique(c, t, {objectId}, devices, &clash))
        return answerCardSave(c, objectId, clash.isEmpty() ? notStored : clash);
    if (!t.commit())
        return answerCardSave(c, objectId, notStored);
    answerCardSave(c, objectId, QString(), storedVersion(c.db, objectId, &cardBytes));
    broadcastSavedCard(objectId);
    logEntry(c, QStringLiteral("User '%1' save card with id=%2"), QString::number(objectId));
}

void TKernelObjectkeep::cmdUpdateObjectCardField(Cmd& c)
{
    qint32 objectId = 0;
    quint32 n = 0;
    c.in >> objectId >> n;
    // The map in Qt's stream form, read entry by entry so that a count the bytes cannot hold ends
    // the request instead of the loop; of repeated keys the last one counts.
    QMap<qint32, CardsProperty> fields;
    for (quint32 i = 0; i < n && Okreq::ok(c.in); ++i) {
        if (c.in.atEnd()) {
            c.in.setStatus(QDataStream::ReadPastEnd);
            break;
        }
        qint32 key = 0;
        CardsProperty p;
        c.in >> key >> p;
        if (Okreq::ok(c.in))
            fields.insert(key, p);
    }
    if (!Okreq::ok(c.in))
        return malformed(c);
    // A card form that knows versions sends the one it loaded after the map, and is answered as a
    // card save is: why nothing was stored, or the version now stored. Older forms get no answer.
    QByteArray version;
    bool versioned = false;
    if (!readVersion(c.in, &versioned, &version))
        return malformed(c);
    auto fail = [&](const QString& why) {
        if (versioned)
            return answerCardSave(c, objectId, why);
        refuse(c, QStringLiteral("object %1: %2").arg(objectId).arg(why));
    };
    const QString notStored = QStringLiteral("the database did not store it");
    // The name rule holds for every command that writes card rows: an object without a name drops
    // out of every list.
    for (const CardsProperty& p : qAsConst(fields)) {
        const QString why = p.Name == QLatin1String("name") ? ObjectCard::nameProblem(p.Value) : QString();
        if (!why.isEmpty())
            return fail(why);
    }

    // A user who only holds the object changes only what the card lets him change: the rows
    // marked editable ("Visible" 'r'). The card form sends every row back, so the others are
    // left as they are; a change asked of one of them is logged.
    const bool admin = WorkingAdmCommands::isAdministrator(c.userId, c.db);
    QStringList refused;
    Transaction t(c.db, QStringLiteral("update card"));
    QHash<int, QByteArray> devices;
    QList<int> gone;
    if (!Okdb::lockObjects(t, {objectId}, &gone) || !Okdb::deviceIdentities(t, {objectId}, devices))
        return fail(notStored);
    if (!gone.isEmpty())
        return fail(QStringLiteral("no such object (deleted?)"));
    // Of two operators editing one card, the later one's edits made on the old card are refused.
    if (versioned) {
        const QString stale = rowsStale(t.db(), objectId, version, &cardBytes,
                                        QStringLiteral("the card was changed by someone else since it was loaded"));
        if (!stale.isEmpty())
            return fail(stale);
    }
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        const CardsProperty& p = it.value();
        if (admin) {
            if (!t.exec(QStringLiteral("UPDATE \"Objects_property\" SET \"Value\" = ? WHERE \"Id_objects\" = ? AND \"Name\" = ?"),
                        {p.Value, objectId, p.Name}))
                return fail(notStored);
            continue;
        }
        QSqlQuery* q = t.exec(QStringLiteral("SELECT count(*) FROM \"Objects_property\" WHERE \"Id_objects\" = ? AND \"Name\" = ? "
                                             "AND \"Visible\" IS DISTINCT FROM 'r' AND \"Value\" IS DISTINCT FROM ?"),
                              {objectId, p.Name, p.Value});
        if (!q || !q->next())
            return fail(notStored);
        if (q->value(0).toInt() > 0)
            refused.append(p.Name);
        if (!t.exec(QStringLiteral("UPDATE \"Objects_property\" SET \"Value\" = ? WHERE \"Id_objects\" = ? AND \"Name\" = ? "
                                   "AND \"Visible\" = 'r'"),
                    {p.Value, objectId, p.Name}))
            return fail(notStored);
    }
    QString clash;
    if (!deviceNumbersStayUnique(c, t, {objectId}, devices, &clash))
        return fail(clash.isEmpty() ? notStored : clash);
    if (!t.commit())
        return fail(notStored);
    if (!refused.isEmpty() && !versioned)
        refuse(c, QStringLiteral("object %1: read-only fields left unchanged: %2").arg(objectId).arg(refused.join(QStringLiteral(", "))));
    // The editable rows were stored; fields the user may not change are named as not stored.
    if (versioned)
        answerCardSave(c, objectId, refused.isEmpty() ? QString() : QStringLiteral("fields this user may not change were left unchanged"),
                       storedVersion(c.db, objectId, &cardBytes));
    for (int i = 0; i < fields.size(); ++i)
        broadcastSavedCard(objectId);
    logEntry(c, QStringLiteral("User '%1' update card with id=%2"), QString::number(objectId));
}

void TKernelObjectkeep::cmdFixPropertyMulti(Cmd& c)
{
    bool set = false;
    QList<int> ids;
    CardsProperty prop;
    if (!readMultiRequest(c.in, &set, &ids, recordOrName(c.in, prop)))
        return malformed(c);
    if (ids.isEmpty())
        return;
    if (prop.Name == QLatin1String("name")) {
        const QString why = set ? ObjectCard::nameProblem(prop.Value) : QStringLiteral("an object's name cannot be removed");
        if (!why.isEmpty())
            return refuse(c, QStringLiteral("objects %1: %2").arg(Okdb::joinIds(ids), why));
    }

    Transaction t(c.db, QStringLiteral("property on many objects"));
    QHash<int, QByteArray> devices;
    if (!lockLiving(c, t, ids) || !Okdb::deviceIdentities(t, ids, devices))
        return;
    if (!t.exec(QStringLiteral("DELETE FROM \"Objects_property\" WHERE \"Id_objects\" = ANY (CAST(? AS integer[])) "
                               "AND \"Name\" = ?"),
                {Okdb::intArray(ids), prop.Name}))
        return;
    if (!setOnEach(
            t, set, ids, [&](int id) { return Okdb::insertCard(t, id, prop); },
            [&]() { return deviceNumbersStayUnique(c, t, ids, devices); }))
        return;
    logEntry(c, QStringLiteral("User '%1' save cards with id=%2"), Okdb::joinIds(ids));
}

bool TKernelObjectkeep::lockLiving(const Cmd& c, Transaction& t, const QList<int>& ids)
{
    QList<int> gone;
    if (!Okdb::lockObjects(t, ids, &gone))
        return false;
    if (gone.isEmpty())
        return true;
    refuse(c, QStringLiteral("objects %1: no such object (deleted?), nothing changed").arg(Okdb::joinIds(gone)));
    return false;
}

bool TKernelObjectkeep::setOnEach(Transaction& t, bool set, const QList<int>& ids, const std::function<bool(int)>& insert,
                                  const std::function<bool()>& check)
{
    if (set) {
        for (int id : ids) {
            if (!insert(id))
                return false;
        }
    }
    if ((check && !check()) || !t.commit())
        return false;
    // A row removed changes the cards too, which the open editors show; the other servers are
    // told of additions only.
    for (int id : ids) {
        if (set)
            broadcastSavedCard(id);
        else
            noticeCard(id);
    }
    return true;
}

bool TKernelObjectkeep::deviceNumbersStayUnique(const Cmd& c, Okdb::Transaction& t, const QList<int>& ids,
                                                const QHash<int, QByteArray>& before, QString* why)
{
    QHash<int, QByteArray> after;
    if (!Okdb::deviceIdentities(t, ids, after))
        return false;
    // Only what this command changed is judged: older clashes do not block other edits.
    QList<int> changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.value(it.key()) != it.value())
            changed.append(it.key());
    }
    if (changed.isEmpty())
        return true;
    // One check at a time, whichever server runs it.
    if (!t.exec(DeviceNumbers::lockSql(), {}))
        return false;
    int other = 0;
    const int clash = Okdb::deviceNumberClash(t, changed, &other);
    if (clash == 0)
        return true;
    if (clash > 0) {
        const QString text =
            QStringLiteral("object %1 would have the device number of object %2 (same device type)").arg(clash).arg(other);
        refuse(c, text);
        if (why)
            *why = text;
    }
    return false;
}

// --- objects ---------------------------------------------------------------------------------------

void TKernelObjectkeep::cmdFixObject(Cmd& c)
{
    qint32 id = 0;
    c.in >> id;
    if (!Okreq::ok(c.in) || id == std::numeric_limits<qint32>::min())
        return malformed(c);
    if (id == 0)
        createObject(c);
    else if (id > 0)
        renameObject(c, id);
    else
        deleteObject(c, -id);
}

void TKernelObjectkeep::createObject(Cmd& c)
{
    QByteArray name;
    c.in >> name;
    if (!Okreq::ok(c.in))
        return malformed(c);
    const QString why = ObjectCard::nameProblem(name);
    if (!why.isEmpty())
        return answerCardSave(c, 0, why);

    int newId = 0;
    {
        Transaction t(c.db, QStringLiteral("create object"));
        QSqlQuery* q = t.exec(QStringLiteral("INSERT INTO \"Objects\" (\"Id_owner\", \"Id_shema_sensors\", \"guid\") "
                                             "VALUES (0, 1, ?) RETURNING \"Id\""),
                              {QUuid::createUuid().toString()});
        if (q && q->next()) {
            const int id = q->value(0).toInt();
            CardsProperty p;
            p.Name = QStringLiteral("name");
            p.Description = QString::fromUtf8("Имя");
            p.Type = 10;
            p.Value = name;
            p.Visible = 't';
            if (Okdb::insertCard(t, id, p) && t.commit())
                newId = id;
        }
    }
    answerCardSave(c, newId, newId != 0 ? QString() : QStringLiteral("the database did not store it"),
                   newId != 0 ? WorkingAdmCommands::objectListVersion(c.db) : QByteArray());
    if (newId != 0)
        noticeCard(newId);
    // Id 0 in the entry tells that nothing was created.
    logEntry(c, QStringLiteral("User '%1' create card with id=%2, name=%3"), QString::number(newId),
             QString::fromUtf8(name));
}

// Answered like a rows save: the id, why it was not stored (empty when it was), then the version of
// the object list now stored. Editors that know versions send the one of the list the name was
// typed on: a list changed since (another rename, a new or deleted object) refuses it.
void TKernelObjectkeep::renameObject(Cmd& c, int objectId)
{
    QByteArray name;
    c.in >> name;
    bool versioned = false;
    QByteArray version;
    if (!Okreq::ok(c.in) || !readVersion(c.in, &versioned, &version))
        return malformed(c);
    const QString why = ObjectCard::nameProblem(name);
    if (!why.isEmpty())
        return answerCardSave(c, objectId, why);
    const QString notStored = QStringLiteral("the database did not store it");
    Transaction t(c.db, QStringLiteral("rename object"));
    // Renames of one object wait for each other here: the second reads the first's list.
    const QString gone = objectGone(t, objectId);
    if (!gone.isEmpty())
        return answerCardSave(c, objectId, gone);
    if (versioned && WorkingAdmCommands::objectListVersion(t.db()) != version)
        return answerCardSave(c, objectId, QStringLiteral("the object list was changed by someone else since it was loaded"));
    if (!t.exec(QStringLiteral("UPDATE \"Objects_property\" SET \"Value\" = ? WHERE \"Id_objects\" = ? AND \"Name\" = 'name'"),
                {name, objectId}))
        return answerCardSave(c, objectId, notStored);
    const QByteArray stored = WorkingAdmCommands::objectListVersion(t.db());
    if (!t.commit())
        return answerCardSave(c, objectId, notStored);
    answerCardSave(c, objectId, QString(), stored);
    broadcastSavedCard(objectId);
    logEntry(c, QStringLiteral("User '%1' update card with id=%2, name=%3"), QString::number(objectId),
             QString::fromUtf8(name));
}

void TKernelObjectkeep::deleteObject(Cmd& c, int objectId)
{
    // Everything kept for the object, one statement at a time in one transaction. The parameters go
    // first, while their commands still name the object. Personal setup type 2 is left alone: its
    // "Id_object" is a layer, not an object.
    static const char* const statements[] = {
        "DELETE FROM \"Params\" WHERE \"Id_command\" IN (SELECT \"Id\" FROM \"Commands\" WHERE \"Id_object\" = ?)",
        "DELETE FROM \"Objects\" WHERE \"Id\" = ?",
        "DELETE FROM \"Objects_property\" WHERE \"Id_objects\" = ?",
        "DELETE FROM \"Groups_objects\" WHERE \"Id_object\" = ?",
        "DELETE FROM \"Commands\" WHERE \"Id_object\" = ?",
        "DELETE FROM \"Sensors\" WHERE \"Id_objects\" = ?",
        "DELETE FROM \"Objects_permission\" WHERE \"Id_object\" = ?",
        "DELETE FROM \"Person_Setup\" WHERE \"Type\" IN (1, 3, 4) AND \"Id_object\" = ?",
        "DELETE FROM archive.lastdata WHERE id_object = ?",
    };
    Transaction t(c.db, QStringLiteral("delete object"));
    // A second delete (two panels, or one that missed the first) deletes nothing and says so.
    const QString gone = objectGone(t, objectId);
    if (!gone.isEmpty())
        return answerCardSave(c, -objectId, gone);
    const QString notStored = QStringLiteral("the database did not store it");
    for (const char* sql : statements) {
        if (!t.exec(QLatin1String(sql), {objectId}))
            return answerCardSave(c, -objectId, notStored);
    }
    const QByteArray stored = WorkingAdmCommands::objectListVersion(t.db());
    if (!t.commit())
        return answerCardSave(c, -objectId, notStored);
    answerCardSave(c, -objectId, QString(), stored);
    noticeCard(objectId);
    logEntry(c, QStringLiteral("User '%1' delete card with id=%2"), QString::number(objectId));
}

// --- sensors ---------------------------------------------------------------------------------------

void TKernelObjectkeep::cmdGetSensors(Cmd& c)
{
    answerObjectRows(c, QLatin1String(kSensorsSql), QStringLiteral("object sensors"), &sensorFromRow);
}

// As the card's save: refused for a deleted object or, with the version the editor loaded, for
// sensors changed since; answered either way.
void TKernelObjectkeep::cmdSaveSensors(Cmd& c)
{
    qint32 objectId = 0;
    qint32 n = 0;
    c.in >> objectId >> n;
    QList<SensorInfoX> sensors;
    if (!Okreq::readRecords(c.in, n, Okreq::kMinSensorBytes, sensors))
        return malformed(c);
    QByteArray version;
    bool versioned = false;
    if (!readVersion(c.in, &versioned, &version))
        return malformed(c);

    const QString notStored = QStringLiteral("the database did not store it");
    Transaction t(c.db, QStringLiteral("save sensors"));
    QString why = objectGone(t, objectId);
    if (why.isEmpty() && versioned)
        why = rowsStale(c.db, objectId, version, &sensorsBytes,
                        QStringLiteral("the sensors were changed by someone else since they were loaded"));
    if (!why.isEmpty())
        return answerCardSave(c, objectId, why);
    if (!t.exec(QStringLiteral("DELETE FROM \"Sensors\" WHERE \"Id_objects\" = ?"), {objectId}))
        return answerCardSave(c, objectId, notStored);
    for (const SensorInfoX& s : sensors) {
        if (!Okdb::insertSensor(t, objectId, s))
            return answerCardSave(c, objectId, notStored);
    }
    if (!t.commit())
        return answerCardSave(c, objectId, notStored);
    answerCardSave(c, objectId, QString(), storedVersion(c.db, objectId, &sensorsBytes));
    broadcastSavedCard(objectId);
}

void TKernelObjectkeep::cmdFixSensorMulti(Cmd& c)
{
    bool set = false;
    QList<int> ids;
    SensorInfoX sensor;
    if (!readMultiRequest(c.in, &set, &ids, recordOrName(c.in, sensor)))
        return malformed(c);
    if (ids.isEmpty())
        return;

    Transaction t(c.db, QStringLiteral("sensor on many objects"));
    if (!lockLiving(c, t, ids))
        return;
    // Setting replaces every sensor of the same number, whatever its name; removing goes by name.
    const bool deleted =
        set ? t.exec(QStringLiteral("DELETE FROM \"Sensors\" WHERE \"Id_objects\" = ANY (CAST(? AS integer[])) "
                                    "AND \"Type\" = ?"),
                     {Okdb::intArray(ids), int(sensor.Type)})
            : t.exec(QStringLiteral("DELETE FROM \"Sensors\" WHERE \"Id_objects\" = ANY (CAST(? AS integer[])) "
                                    "AND \"Name\" = ?"),
                     {Okdb::intArray(ids), sensor.Name});
    if (!deleted)
        return;
    setOnEach(t, set, ids, [&](int id) { return Okdb::insertSensor(t, id, sensor); });
}

// --- device commands -------------------------------------------------------------------------------

void TKernelObjectkeep::cmdGetCommandDesc(Cmd& c)
{
    qint32 objectId = 0;
    c.in >> objectId;
    if (!Okreq::ok(c.in))
        return malformed(c);
    QByteArray bytes;
    if (!commandsBytes(c.db, objectId, &bytes))
        return; // no answer when the commands cannot be read
    c.out.writeRawData(bytes.constData(), bytes.size());
    answer(c);
}

// As the card's save: refused for a deleted object or, with the version the editor loaded, for
// commands changed since; answered either way.
void TKernelObjectkeep::cmdSaveCommandDesc(Cmd& c)
{
    qint32 objectId = 0;
    qint32 n = 0;
    c.in >> objectId >> n;
    QList<Okreq::Command> commands;
    if (!Okreq::readCommands(c.in, n, commands))
        return malformed(c);
    QByteArray version;
    bool versioned = false;
    if (!readVersion(c.in, &versioned, &version))
        return malformed(c);

    const QString notStored = QStringLiteral("the database did not store it");
    Transaction t(c.db, QStringLiteral("save commands"));
    QString why = objectGone(t, objectId);
    if (why.isEmpty() && versioned)
        why = rowsStale(c.db, objectId, version, &commandsBytes,
                        QStringLiteral("the commands were changed by someone else since they were loaded"));
    if (!why.isEmpty())
        return answerCardSave(c, objectId, why);
    if (!t.exec(QStringLiteral("DELETE FROM \"Params\" WHERE \"Id_command\" IN "
                               "(SELECT \"Id\" FROM \"Commands\" WHERE \"Id_object\" = ?)"),
                {objectId})
        || !t.exec(QStringLiteral("DELETE FROM \"Commands\" WHERE \"Id_object\" = ?"), {objectId}))
        return answerCardSave(c, objectId, notStored);
    for (const Okreq::Command& cmd : commands) {
        if (!insertCommand(t, objectId, cmd))
            return answerCardSave(c, objectId, notStored);
    }
    if (!t.commit())
        return answerCardSave(c, objectId, notStored);
    answerCardSave(c, objectId, QString(), storedVersion(c.db, objectId, &commandsBytes));
    // One notice per command written, as the editors have always been told.
    for (int i = 0; i < commands.size(); ++i)
        broadcastSavedCard(objectId);
}

void TKernelObjectkeep::cmdFixCmdDescMulti(Cmd& c)
{
    bool save = false;
    QList<int> ids;
    Okreq::Command cmd;
    if (!readMultiRequest(c.in, &save, &ids, [&](bool whole) {
            if (whole)
                return Okreq::readCommand(c.in, cmd);
            c.in >> cmd.desc.Name;
            return Okreq::ok(c.in);
        }))
        return malformed(c);
    if (ids.isEmpty())
        return;

    Transaction t(c.db, QStringLiteral("command on many objects"));
    if (!lockLiving(c, t, ids))
        return;
    const QVariantList binds{Okdb::intArray(ids), cmd.desc.Name};
    if (!t.exec(QStringLiteral("DELETE FROM \"Params\" WHERE \"Id_command\" IN (SELECT \"Id\" FROM \"Commands\" "
                               "WHERE \"Id_object\" = ANY (CAST(? AS integer[])) AND \"Name\" = ?)"),
                binds)
        || !t.exec(QStringLiteral("DELETE FROM \"Commands\" WHERE \"Id_object\" = ANY (CAST(? AS integer[])) "
                                  "AND \"Name\" = ?"),
                   binds))
        return;
    setOnEach(t, save, ids, [&](int id) { return insertCommand(t, id, cmd); });
}
