/*
 * Answers the template requests of the objects server: each handler reads its request from pin,
 * works on the template tables and writes its answer to pout. A template is a set of rows told
 * apart by "Class": a 't' header, 'p' card rows, 's' sensors and 'c' commands belong to the
 * template number in "Owner", while a 'd' parameter has its command's "Id" there. The readers push
 * rows into sinks, which stream them out, copy them into another template or turn them into an
 * object's rows. The writing sinks take their target from iIdObj4write and iIdCmd4write and need
 * tx set, so a handler opens its transaction first and clears tx before it ends.
 */
#include "servers/Objectkeep/workingtemplates.h"

#include "bus/commandlist.h"
#include "common/objectcard.h"
#include "common/tlog.h"
#include "servers/Objectkeep/okdb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <algorithm>
#include <limits>

using Okdb::Transaction;

namespace {

// adminCommand picks its handler by position in this table, so a name added or moved here needs
// the same change there.
const char* const kCommands[] = {
    "Get_template_list_v2",      "Fix_template_desc_v2",    "Get_template_card_v2",      "Save_template_card_v2",
    "Get_template_sensors_v2",   "Save_template_sensors_v2", "Get_template_controls_v2", "Save_template_controls_v2",
    "Create_obj_by_template_v2", "Copy_template_v2",
};

// These bytes are both stored in "SpecificData" and digested into versions. Another stream version
// here could make stored rows unreadable and change the version of unchanged data.
QByteArray stream11(const std::function<void(QDataStream&)>& fill)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    fill(s);
    return bytes;
}

// The stream's status is not passed on: a null or short column is no failure, and integers past
// its end come out as 0.
void read11(const QByteArray& bytes, const std::function<void(QDataStream&)>& read)
{
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_4_5);
    read(s);
}

// "SpecificData" of each row class.
QByteArray cardData(const CardsProperty& p)
{
    // The cast fixes the width at four bytes whatever the field's own type. readCardData must take
    // the three values in this same order.
    return stream11([&](QDataStream& s) { s << qint32(p.Type) << p.Value << p.Visible; });
}

void readCardData(const QByteArray& bytes, CardsProperty& p)
{
    read11(bytes, [&](QDataStream& s) { s >> p.Type >> p.Value >> p.Visible; });
}

// The sensor's name is not in these bytes, since it has its own column. The list goes out as a
// count followed by its strings, which readSensorData relies on to find the two values after it.
QByteArray sensorData(const SensorInfoX& v)
{
    return stream11([&](QDataStream& s) {
        s << v.Measure << qint32(v.Quality) << v.Type << v.Vid << qint32(v.Enum.size());
        for (const QString& e : v.Enum)
            s << e;
        s << v.Calculate << v.Rate;
    });
}

void readSensorData(const QByteArray& bytes, SensorInfoX& v)
{
    read11(bytes, [&](QDataStream& s) {
        qint32 count = 0;
        s >> v.Measure >> v.Quality >> v.Type >> v.Vid >> count;
        v.Enum.clear();
        // The count comes from stored bytes, so the loop also ends with the data: a count of 1000
        // before two strings does not run 1000 times, and a negative one reads nothing.
        for (qint32 i = 0; i < count && !s.atEnd() && s.status() == QDataStream::Ok; ++i) {
            QString e;
            s >> e;
            if (s.status() == QDataStream::Ok)
                v.Enum.append(e);
        }
        s >> v.Calculate >> v.Rate;
    });
}

// The number of parameters is not stored with the command: readControls counts the 'd' rows
// instead.
QByteArray commandData(const CmdDesc& c)
{
    return stream11([&](QDataStream& s) { s << qint32(c.Operation) << c.ExecBy; });
}

void readCommandData(const QByteArray& bytes, CmdDesc& c)
{
    read11(bytes, [&](QDataStream& s) { s >> c.Operation >> c.ExecBy; });
}

// The value comes before the type here, the reverse of a card row, so the two formats cannot share
// a reader.
QByteArray paramData(const ParamDesc& p)
{
    return stream11([&](QDataStream& s) { s << p.Value << qint32(p.Type); });
}

void readParamData(const QByteArray& bytes, ParamDesc& p)
{
    read11(bytes, [&](QDataStream& s) { s >> p.Value >> p.Type; });
}

// The table and the positive number a signed template id names.
QString tableOf(int id)
{
    // The result is pasted into SQL, quotes included, and is one of two fixed names. Id -3 means
    // number 3 of "TemplatesFirm", id 3 means number 3 of "Templates".
    return id < 0 ? QStringLiteral("\"TemplatesFirm\"") : QStringLiteral("\"Templates\"");
}

// The smallest int has no positive counterpart, so ids from a request go through readTemplateId
// first.
int numberOf(int id)
{
    return id < 0 ? -id : id;
}

// Binds are owner, class, name, description and data, in that order. "Id" is left to the database,
// and as the readers sort by it, rows come back in the order they were inserted as long as ids
// ascend.
const char kInsertRow[] =
    "INSERT INTO \"Templates\" (\"Owner\", \"Class\", \"Name\", \"Description\", \"SpecificData\") VALUES (?, ?, ?, ?, ?)";

// A new header row with the next template number; the number, or 0.
// Until the commit no other writer adds or renames a template. LOCK cannot be prepared; it holds
// no values.
bool lockTemplates(Transaction& t, const QString& what)
{
    // This lock mode conflicts with itself and with the locks that INSERT, UPDATE and DELETE take,
    // while plain SELECTs go on. It is held until the transaction ends.
    QSqlQuery lock(t.db());
    if (!t.isOpen() || !lock.exec(QStringLiteral("LOCK TABLE \"Templates\" IN SHARE ROW EXCLUSIVE MODE"))) {
        logMessage(QStringLiteral("Objectkeep: %1: %2").arg(what, lock.lastError().text()));
        return false;
    }
    return true;
}

// Returns the number given to the template, which the caller then uses as the owner of the rows it
// adds.
int insertHeader(Transaction& t, const QString& title)
{
    // Two new templates at once would both take the same max + 1.
    if (!lockTemplates(t, QStringLiteral("new template")))
        return 0;
    // With headers 1, 2 and 5 the new one gets 6. On an empty table max is NULL and coalesce makes
    // the number 1, so 0 stays free to mean failure. If the highest template is deleted, its
    // number is given out again.
    QSqlQuery* q = t.exec(QStringLiteral("INSERT INTO \"Templates\" (\"Owner\", \"Class\", \"Description\") "
                                         "SELECT coalesce(max(\"Owner\"), 0) + 1, 't', ? FROM \"Templates\" WHERE \"Class\" = 't' "
                                         "RETURNING \"Owner\""),
                          {Okdb::nonNull(title)});
    if (!q || !q->next())
        return 0;
    return q->value(0).toInt();
}

// The rest of a card or sensor read: every row of q made into a record, then the number and the
// count (-1 when the query failed), then each record until the sink stops.
template <typename Row>
bool passRows(QSqlQuery* q, int id, const std::function<Row(const QSqlQuery&)>& rowOf,
              const WorkingTemplates::NumberSink& numberSink, const std::function<bool(const Row&)>& rowSink)
{
    // All rows are fetched before the first sink is called: the count has to go ahead of them, and
    // in a copy the sinks run statements of their own in the same transaction. From then on q is
    // only tested for null.
    QList<Row> rows;
    while (q && q->next())
        rows.append(rowOf(*q));
    // Copies pass an empty NumberSink, as they need neither the number nor the count.
    if (numberSink) {
        numberSink(numberOf(id));
        // A count of -1 lets the receiver tell a failed query from a template that has no rows,
        // which gives 0.
        numberSink(q ? rows.size() : -1);
    }
    if (!q)
        return false;
    // Stops at the first row the sink refuses, so a failed insert ends a copy. No rows at all
    // counts as success.
    return std::all_of(rows.cbegin(), rows.cend(), rowSink);
}

// The returned function holds a reference to the stream and must not outlive it.
WorkingTemplates::NumberSink numberTo(QDataStream& out)
{
    return [&out](int v) { out << qint32(v); };
}

// The sink never asks to stop, so all rows follow the count already sent.
template <typename Row>
std::function<bool(const Row&)> streamTo(QDataStream& out)
{
    return [&out](const Row& r) {
        out << r;
        return true;
    };
}

} // namespace

// Streams cannot be copied, so the object refers to the caller's two and must not outlive them.
WorkingTemplates::WorkingTemplates(QDataStream& request, QDataStream& answer, const QSqlDatabase& db)
    : pin(request)
    , pout(answer)
    , pcurrentDB(db)
{
}

WorkingTemplates::~WorkingTemplates() = default;

bool WorkingTemplates::isCommand(const QByteArray& command)
{
    for (const char* name : kCommands) {
        if (command == name)
            return true;
    }
    return false;
}

QList<QByteArray> WorkingTemplates::commandNames()
{
    return commandList(kCommands);
}

// False means that the name is not in the table or that the request was malformed, and just the
// second is logged. In both cases nothing has been written to the answer or the database. A
// refusal with a reason still returns true, because it was answered. userId is not consulted, so
// access has to be settled by the caller.
bool WorkingTemplates::adminCommand(QByteArray& command, int userId)
{
    Q_UNUSED(userId);
    bool taken = true;
    if (command == kCommands[0])
        getList();
    else if (command == kCommands[1])
        taken = fixDesc();
    else if (command == kCommands[2])
        taken = getCard();
    else if (command == kCommands[3])
        taken = rewriteCard();
    else if (command == kCommands[4])
        taken = getSensors();
    else if (command == kCommands[5])
        taken = rewriteSensors();
    else if (command == kCommands[6])
        taken = getControls();
    else if (command == kCommands[7])
        taken = rewriteControls();
    else if (command == kCommands[8])
        taken = createObject();
    else if (command == kCommands[9])
        taken = copyTemplate();
    else
        return false;
    if (!taken)
        logMessage(QStringLiteral("Objectkeep: \"%1\": malformed request, nothing done").arg(QString::fromUtf8(command)));
    return taken;
}

// Runs a statement inside the handler's transaction when there is one, so the readers see its
// uncommitted rows, and directly on the connection otherwise. Returns null on failure.
QSqlQuery* WorkingTemplates::query(const QString& sql, const QVariantList& binds, const QString& what)
{
    if (tx)
        return tx->exec(sql, binds);
    // Replacing the query destroys the previous one, so a pointer from an earlier call outside a
    // transaction is dead after the next. Fetch every needed row first.
    single.reset(new QSqlQuery(pcurrentDB));
    if (!Okdb::run(*single, sql, binds, what))
        return nullptr;
    return single.get();
}

// On false the id may already have been overwritten and must not be used. Refusing -2147483648
// here is what lets the handlers write -id and qAbs(id) without overflow.
bool WorkingTemplates::readTemplateId(qint32* id)
{
    pin >> *id;
    // The negated number of the smallest id does not exist.
    return Okreq::ok(pin) && *id != std::numeric_limits<qint32>::min();
}

bool WorkingTemplates::templateExists(int id)
{
    // Inside a transaction the header stays locked to the commit: a delete of the template waits
    // for the write, or the write sees it gone.
    QSqlQuery* q = query(QStringLiteral("SELECT 1 FROM %1 WHERE \"Owner\" = ? AND \"Class\" = 't' LIMIT 1%2")
                             .arg(tableOf(id), tx && id > 0 ? QStringLiteral(" FOR UPDATE") : QString()),
                         {numberOf(id)}, QStringLiteral("template header"));
    // A failed query counts like an absent header, so the callers refuse in both cases.
    if (q && q->next())
        return true;
    logMessage(QStringLiteral("Objectkeep: template %1 has no header row, not used").arg(id));
    return false;
}

// --- readers ---------------------------------------------------------------------------------------

bool WorkingTemplates::readCard(int id, const NumberSink& numberSink, const CardSink& cardSink)
{
    // The three excluded names are the rows createObject writes itself from the request; letting
    // them through would give the object each of them twice. The NULL test is needed because NULL
    // NOT IN (...) is not true and would drop unnamed rows.
    QSqlQuery* q = query(QStringLiteral("SELECT \"Name\", \"Description\", \"SpecificData\", \"Id\" FROM %1 "
                                        "WHERE \"Owner\" = ? AND \"Class\" = 'p' "
                                        "AND (\"Name\" IS NULL OR \"Name\" NOT IN ('name', 'subdivision', 'modem')) "
                                        "ORDER BY \"Id\"")
                             .arg(tableOf(id)),
                         {numberOf(id)}, QStringLiteral("template card"));
    return passRows<CardsProperty>(
        q, id,
        [](const QSqlQuery& r) {
            CardsProperty p;
            p.Name = r.value(0).toString();
            p.Description = r.value(1).toString();
            readCardData(r.value(2).toByteArray(), p);
            p.Id = r.value(3).toInt();
            return p;
        },
        numberSink, cardSink);
}

bool WorkingTemplates::readSensors(int id, const NumberSink& numberSink, const SensorSink& sensorSink)
{
    // A sensor's name is kept in "Description"; writeSensor stores an empty "Name".
    QSqlQuery* q = query(QStringLiteral("SELECT \"Description\", \"SpecificData\" FROM %1 "
                                        "WHERE \"Owner\" = ? AND \"Class\" = 's' ORDER BY \"Id\"")
                             .arg(tableOf(id)),
                         {numberOf(id)}, QStringLiteral("template sensors"));
    return passRows<SensorInfoX>(
        q, id,
        [](const QSqlQuery& r) {
            SensorInfoX s;
            s.Name = r.value(0).toString();
            readSensorData(r.value(1).toByteArray(), s);
            return s;
        },
        numberSink, sensorSink);
}

bool WorkingTemplates::readControls(int id, const NumberSink& numberSink, const CommandSink& commandSink,
                                    const ParamSink& parameterSink)
{
    const QString table = tableOf(id);
    // Gives one row per command and parameter, and one row with a NULL parameter half for a
    // command without any. The "Class" tests in the joins matter because "Owner" holds command ids
    // and template numbers alike, and the two can be equal. A single arg() fills all three %1.
    QSqlQuery* q = query(QStringLiteral("SELECT c.\"Id\", c.\"Name\", c.\"Description\", c.\"SpecificData\", pc.cnt, "
                                        "p.\"Name\", p.\"Description\", p.\"Id\", p.\"SpecificData\" "
                                        "FROM %1 c "
                                        "LEFT JOIN (SELECT \"Owner\", count(*) AS cnt FROM %1 WHERE \"Class\" = 'd' "
                                        "GROUP BY \"Owner\") pc ON pc.\"Owner\" = c.\"Id\" "
                                        "LEFT JOIN %1 p ON p.\"Owner\" = c.\"Id\" AND p.\"Class\" = 'd' "
                                        "WHERE c.\"Owner\" = ? AND c.\"Class\" = 'c' "
                                        "ORDER BY c.\"Id\", p.\"Id\"")
                             .arg(table),
                         {numberOf(id)}, QStringLiteral("template commands"));
    // Unlike passRows, a failure here sends neither the number nor a count of -1.
    if (!q)
        return false;

    // Read whole first: the count in front is the number of commands that follow.
    struct Entry
    {
        CmdDesc cmd;
        QList<ParamDesc> params;
    };
    QList<Entry> entries;
    int lastId = 0;
    int paramsLeft = 0;
    while (q->next()) {
        const int commandId = q->value(0).toInt();
        // Sorting by command id keeps a command's rows together, so a change of id starts the next
        // entry. The test for an empty list makes sure the first row starts one whatever its id.
        if (entries.isEmpty() || commandId != lastId) {
            Entry e;
            e.cmd.Id = commandId;
            e.cmd.Name = q->value(1).toString();
            e.cmd.Description = q->value(2).toString();
            readCommandData(q->value(3).toByteArray(), e.cmd);
            e.cmd.NumParams = q->value(4).toInt();
            entries.append(e);
            paramsLeft = e.cmd.NumParams;
            lastId = commandId;
        }
        // Keeps the NULL half of a command without parameters from becoming a parameter. Say
        // command 7 has parameters 8 and 9 and command 10 has none: the three rows carry counts 2,
        // 2 and NULL, read as 0, and give two entries with two and no parameters.
        if (paramsLeft > 0) {
            ParamDesc p;
            p.Name = q->value(5).toString().toUtf8();
            p.Description = q->value(6).toString();
            p.Id = q->value(7).toInt();
            readParamData(q->value(8).toByteArray(), p);
            entries.last().params.append(p);
            --paramsLeft;
        }
    }
    if (numberSink) {
        numberSink(numberOf(id));
        numberSink(entries.size());
    }
    for (const Entry& e : entries) {
        // The command goes out before its parameters: the writing sinks learn the parameters'
        // owner from it.
        if (!commandSink(e.cmd))
            return false;
        for (const ParamDesc& p : e.params) {
            if (!parameterSink(p))
                return false;
        }
    }
    return true;
}

// --- template rows ---------------------------------------------------------------------------------

bool WorkingTemplates::writeCardsProp(const CardsProperty& p)
{
    // The result is the query pointer taken as a bool: null, so false, when the insert failed.
    return tx->exec(QLatin1String(kInsertRow), {iIdObj4write, QStringLiteral("p"), p.Name, p.Description, cardData(p)});
}

bool WorkingTemplates::writeSensor(const SensorInfoX& s)
{
    return tx->exec(QLatin1String(kInsertRow),
                    {iIdObj4write, QStringLiteral("s"), QStringLiteral(""), s.Name, sensorData(s)});
}

bool WorkingTemplates::writeCmd(const CmdDesc& c)
{
    // Cleared first, so that after a failed insert writeParam refuses instead of adding to the
    // previous command.
    iIdCmd4write = 0;
    QSqlQuery* q = tx->exec(QLatin1String(kInsertRow) + QStringLiteral(" RETURNING \"Id\""),
                            {iIdObj4write, QStringLiteral("c"), c.Name, c.Description, commandData(c)});
    if (!q || !q->next())
        return false;
    iIdCmd4write = q->value(0).toInt();
    return true;
}

bool WorkingTemplates::writeParam(const ParamDesc& p)
{
    // A parameter belongs to the command written just before it, never to an older one.
    if (iIdCmd4write == 0)
        return false;
    // The owner is the command's row id, not the template number. The name is held as UTF-8 bytes
    // and stored as text; readControls converts it back.
    return tx->exec(QLatin1String(kInsertRow),
                    {iIdCmd4write, QStringLiteral("d"), QString::fromUtf8(p.Name), p.Description, paramData(p)});
}

// --- object rows -----------------------------------------------------------------------------------

bool WorkingTemplates::writeCardsProp2Obj(const CardsProperty& p)
{
    // In this group of writers iIdObj4write is an object's id, no longer a template number, so
    // createObject must set it before the first call.
    return Okdb::insertCard(*tx, iIdObj4write, p);
}

bool WorkingTemplates::writeSensor2Obj(const SensorInfoX& s)
{
    return Okdb::insertSensor(*tx, iIdObj4write, s);
}

bool WorkingTemplates::writeCmd2Obj(const CmdDesc& c)
{
    // A result of 0 is taken as failure and also makes writeParam2Obj refuse.
    iIdCmd4write = Okdb::insertCommandRow(*tx, iIdObj4write, c);
    return iIdCmd4write != 0;
}

bool WorkingTemplates::writeParam2Obj(const ParamDesc& p)
{
    if (iIdCmd4write == 0)
        return false;
    return Okdb::insertParam(*tx, iIdCmd4write, p);
}

// --- commands --------------------------------------------------------------------------------------

QByteArray WorkingTemplates::listRows(bool* ok)
{
    // Built-in templates come first under negated numbers, then the stored ones, each group by
    // ascending number: built-in 1 and 2 with stored 1 are listed as -1, -2, 1. Sorting by id
    // alone would turn the first group round.
    QSqlQuery* q = query(QStringLiteral("SELECT id, \"Description\" FROM ("
                                        "SELECT -\"Owner\" AS id, \"Description\", 0 AS grp, \"Owner\" FROM \"TemplatesFirm\" "
                                        "WHERE \"Class\" = 't' "
                                        "UNION SELECT \"Owner\", \"Description\", 1, \"Owner\" FROM \"Templates\" "
                                        "WHERE \"Class\" = 't') t ORDER BY grp, \"Owner\""),
                         {}, QStringLiteral("template list"));
    *ok = q != nullptr;
    // A failed query still yields a well-formed list of zero entries, so callers must look at ok
    // to tell it from a list that is really empty.
    if (!q)
        return stream11([](QDataStream& s) { s << qint32(0); });
    QList<QPair<qint32, QByteArray>> rows;
    while (q->next())
        rows.append(qMakePair(qint32(q->value(0).toInt()), q->value(1).toString().toUtf8()));
    return stream11([&](QDataStream& s) {
        s << qint32(rows.size());
        for (const auto& r : rows)
            s << r.first << r.second;
    });
}

void WorkingTemplates::getList()
{
    bool ok = false;
    const QByteArray rows = listRows(&ok);
    // The rows are already serialised, and << would put a length before them. Sending the very
    // bytes that are digested below keeps list and version in step.
    pout.writeRawData(rows.constData(), rows.size());
    // After the rows, the version of the list, which a rename names.
    if (ok)
        pout << ObjectCard::version(rows);
}

// The sign of the id selects the action: 0 creates a template, a positive id renames it, and a
// negative one deletes the stored template -id, not a built-in one. False is returned for a
// malformed request only; every other outcome is answered.
bool WorkingTemplates::fixDesc()
{
    qint32 id = 0;
    if (!readTemplateId(&id))
        return false;
    QByteArray title;
    // A deletion carries no title, so none is read for it.
    if (id >= 0) {
        pin >> title;
        if (!Okreq::ok(pin))
            return false;
    }
    // Editors that know versions send the one of the list the rename was made on.
    const bool versioned = id > 0 && !pin.atEnd();
    QByteArray version;
    if (versioned)
        pin >> version;
    if (!Okreq::ok(pin))
        return false;
    // The title is the template's name in every list: an object's name rule holds for it.
    if (id >= 0) {
        // Checked before the transaction is opened, so a bad title is refused without taking any
        // lock.
        const QString bad = ObjectCard::nameProblem(title);
        if (!bad.isEmpty()) {
            answerSave(id, bad, QByteArray());
            return true;
        }
    }
    Transaction t(pcurrentDB, QStringLiteral("template title"));
    tx = &t;
    QString why;
    qint32 answered = id;
    bool ok = true;
    if (!t.isOpen()) {
        why = QStringLiteral("the database did not store it");
    } else if (id == 0) {
        // From here the answer carries the new number instead of the 0 that was asked for.
        answered = insertHeader(t, QString::fromUtf8(title));
        if (answered == 0)
            why = QStringLiteral("the database did not store it");
    } else if (id > 0 && !lockTemplates(t, QStringLiteral("template title"))) {
        // Renames made on one list wait for each other: the second sees the first's title.
        why = QStringLiteral("the database did not store it");
    } else if (!templateExists(qAbs(id))) {
        // qAbs is needed because templateExists would look up a negative id in "TemplatesFirm",
        // while here it means a stored template to delete.
        why = QStringLiteral("no such template (deleted?)");
    } else if (id > 0) {
        // The version covers the whole list, so a rename is also refused when a different template
        // was added, renamed or deleted since the list was loaded. Without a version ok stays true
        // and the comparison is skipped.
        const QByteArray current = versioned ? ObjectCard::version(listRows(&ok)) : QByteArray();
        if (!ok)
            why = QStringLiteral("the database did not store it");
        else if (versioned && current != version)
            why = QStringLiteral("the template list was changed by someone else since it was loaded");
        else if (!t.exec(QStringLiteral("UPDATE \"Templates\" SET \"Description\" = ? WHERE \"Owner\" = ? AND \"Class\" = 't'"),
                         {Okdb::nonNull(QString::fromUtf8(title)), id}))
            why = QStringLiteral("the database did not store it");
    } else {
        const int number = -id;
        // Parameters go first, as they are found through their command rows: with those gone the
        // subselect would be empty and the parameters would stay behind. The second statement
        // leaves out class 'd' because such a row's "Owner" is a command id, which may happen to
        // equal this template's number.
        if (!(t.exec(QStringLiteral("DELETE FROM \"Templates\" WHERE \"Class\" = 'd' AND \"Owner\" IN "
                                    "(SELECT \"Id\" FROM \"Templates\" WHERE \"Owner\" = ? AND \"Class\" = 'c')"),
                     {number})
              && t.exec(QStringLiteral("DELETE FROM \"Templates\" WHERE \"Owner\" = ? AND \"Class\" IN ('t', 'p', 's', 'c')"),
                        {number})))
            why = QStringLiteral("the database did not store it");
    }
    if (why.isEmpty() && !t.commit())
        why = QStringLiteral("the database did not store it");
    // From here query() works on the connection again, so the list version below is read after the
    // commit.
    tx = nullptr;
    QByteArray stored;
    if (why.isEmpty()) {
        // Set only after a commit, and always to the positive number, for a deletion too.
        savedTemplate = qAbs(answered);
        // The change is already stored at this point, so if the list cannot be read the answer
        // still reports success and just leaves the version out.
        stored = ObjectCard::version(listRows(&ok));
        if (!ok)
            stored.clear();
    }
    answerSave(answered, why, stored);
    return true;
}

// The template's existence is not checked: the number of an unknown one is answered like a
// template without rows.
bool WorkingTemplates::answerTemplate(const std::function<void(int)>& read)
{
    qint32 id = 0;
    if (!readTemplateId(&id))
        return false;
    read(id);
    return true;
}

void WorkingTemplates::writeCard(QDataStream& out, int id)
{
    readCard(id, numberTo(out), streamTo<CardsProperty>(out));
}

void WorkingTemplates::writeSensors(QDataStream& out, int id)
{
    readSensors(id, numberTo(out), streamTo<SensorInfoX>(out));
}

void WorkingTemplates::writeControls(QDataStream& out, int id)
{
    readControls(id, numberTo(out), streamTo<CmdDesc>(out), streamTo<ParamDesc>(out));
}

bool WorkingTemplates::getCard()
{
    return answerTemplate([this](int id) { writeCard(pout, id); });
}

bool WorkingTemplates::getSensors()
{
    return answerTemplate([this](int id) { writeSensors(pout, id); });
}

bool WorkingTemplates::getControls()
{
    return answerTemplate([this](int id) { writeControls(pout, id); });
}

// Digests exactly what the matching get command sends, number and count included. Those commands
// send no version of their own, so any change to their output changes the versions compared on a
// save.
QByteArray WorkingTemplates::rowsVersion(Reading read, int id)
{
    return ObjectCard::version(stream11([&](QDataStream& s) { (this->*read)(s, id); }));
}

template <typename Row>
bool WorkingTemplates::rewriteRecords(const QString& what, const QString& deleteRows, int minRowBytes,
                                      bool (WorkingTemplates::*write)(const Row&), Reading read)
{
    // Both functions below share this list by reference: the first fills it from the request, the
    // second writes it out. It has to live until rewriteTemplateRows returns.
    QList<Row> rows;
    return rewriteTemplateRows(
        what, {deleteRows}, read, [&](qint32 n) { return Okreq::readRecords(pin, n, minRowBytes, rows); },
        [&]() { return std::all_of(rows.cbegin(), rows.cend(), [&](const Row& r) { return (this->*write)(r); }); });
}

bool WorkingTemplates::rewriteCard()
{
    return rewriteRecords(QStringLiteral("save template card"),
                          QStringLiteral("DELETE FROM \"Templates\" WHERE \"Owner\" = ? AND \"Class\" = 'p'"),
                          Okreq::kMinCardBytes, &WorkingTemplates::writeCardsProp, &WorkingTemplates::writeCard);
}

bool WorkingTemplates::rewriteSensors()
{
    return rewriteRecords(QStringLiteral("save template sensors"),
                          QStringLiteral("DELETE FROM \"Templates\" WHERE \"Owner\" = ? AND \"Class\" = 's'"),
                          Okreq::kMinSensorBytes, &WorkingTemplates::writeSensor, &WorkingTemplates::writeSensors);
}

bool WorkingTemplates::rewriteControls()
{
    QList<Okreq::Command> commands;
    // The deletes run in the order given, and the parameters have to come first because their
    // statement looks up the command rows.
    return rewriteTemplateRows(
        QStringLiteral("save template commands"),
        {QStringLiteral("DELETE FROM \"Templates\" WHERE \"Class\" = 'd' AND \"Owner\" IN "
                        "(SELECT \"Id\" FROM \"Templates\" WHERE \"Owner\" = ? AND \"Class\" = 'c')"),
         QStringLiteral("DELETE FROM \"Templates\" WHERE \"Owner\" = ? AND \"Class\" = 'c'")},
        &WorkingTemplates::writeControls, [&](qint32 n) { return Okreq::readCommands(pin, n, commands); },
        [&]() {
            // writeCmd has to succeed first, since writeParam attaches to the id it leaves. The
            // first failure ends the whole save.
            return std::all_of(commands.cbegin(), commands.cend(), [this](const Okreq::Command& c) {
                return writeCmd(c.desc)
                    && std::all_of(c.params.cbegin(), c.params.cend(), [this](const ParamDesc& p) { return writeParam(p); });
            });
        });
}

// The common course of the three saves: parse the whole request, lock and compare, delete, insert,
// commit, answer. The rows are replaced as a set, so a request with zero rows empties that part of
// the template.
bool WorkingTemplates::rewriteTemplateRows(const QString& what, const QStringList& deletes, Reading read,
                                           const std::function<bool(qint32)>& readAll,
                                           const std::function<bool()>& writeAll)
{
    qint32 id = 0;
    if (!readTemplateId(&id))
        return false;
    if (id < 0) {
        // Answered before the rows are read, so the rest of the request does not matter.
        answerSave(id, QStringLiteral("a built-in template is never changed"));
        return true;
    }
    qint32 n = 0;
    pin >> n;
    // Everything is parsed before the transaction opens, so a request that breaks off halfway
    // cannot cost the template its old rows.
    if (!readAll(n))
        return false;
    // Editors that know versions send the one they loaded after the rows.
    const bool versioned = !pin.atEnd();
    QByteArray version;
    if (versioned)
        pin >> version;
    if (!Okreq::ok(pin))
        return false;
    Transaction t(pcurrentDB, what);
    tx = &t;
    // The row writers called through writeAll use this as the owner.
    iIdObj4write = id;
    QString why;
    if (!t.isOpen())
        why = QStringLiteral("the database did not store it");
    else if (!templateExists(id))
        why = QStringLiteral("no such template (deleted?)");
    else if (versioned && rowsVersion(read, id) != version)
        why = QStringLiteral("the template was changed by someone else since it was loaded");
    // Each statement takes the template number as its one value. The loop is skipped when a check
    // above has set a reason.
    for (int i = 0; why.isEmpty() && i < deletes.size(); ++i) {
        if (!t.exec(deletes.at(i), {id}))
            why = QStringLiteral("the database did not store it");
    }
    // The commit is reached only when every row was written; otherwise the old rows stay.
    if (why.isEmpty() && !(writeAll() && t.commit()))
        why = QStringLiteral("the database did not store it");
    tx = nullptr;
    if (why.isEmpty())
        savedTemplate = id;
    // With tx cleared, this reads the committed rows. The editor can name the version in its next
    // save without loading the template again.
    answerSave(id, why, why.isEmpty() ? rowsVersion(read, id) : QByteArray());
    return true;
}

void WorkingTemplates::answerSave(qint32 id, const QString& why, const QByteArray& version)
{
    if (!why.isEmpty())
        logMessage(QStringLiteral("Objectkeep: template %1 not written: %2").arg(id).arg(why));
    // The empty literal is not a null string: QDataStream writes a null QString with a different
    // length mark, so the two are not the same bytes to the receiver.
    pout << id << (why.isEmpty() ? QStringLiteral("") : why);
    if (!version.isEmpty())
        pout << version;
}

// The source may be a built-in template, named by a negative id, but the copy always goes to
// "Templates" under a new number.
bool WorkingTemplates::copyTemplate()
{
    qint32 source = 0;
    QString title;
    if (!readTemplateId(&source))
        return false;
    pin >> title;
    if (!Okreq::ok(pin))
        return false;
    Transaction t(pcurrentDB, QStringLiteral("copy template"));
    tx = &t;
    bool done = false;
    if (t.isOpen()) {
        // A copy of a template deleted meanwhile would be an empty template under the new title.
        iIdObj4write = templateExists(source) ? insertHeader(t, title) : 0;
        // Each step runs only if the one before it succeeded, with the commit last, so a failure
        // anywhere leaves no partial copy.
        done = iIdObj4write != 0
            && readCard(source, NumberSink(), [this](const CardsProperty& p) { return writeCardsProp(p); })
            && readSensors(source, NumberSink(), [this](const SensorInfoX& s) { return writeSensor(s); })
            && readControls(source, NumberSink(), [this](const CmdDesc& c) { return writeCmd(c); },
                            [this](const ParamDesc& p) { return writeParam(p); })
            && t.commit();
    }
    tx = nullptr;
    if (done)
        savedTemplate = iIdObj4write;
    // Just success (0) or failure (2) is answered; the copy's number is left in savedTemplate.
    pout << qint32(done ? 0 : 2);
    return true;
}

// The codes are those createObject answers: 0 when the object may be made, 1 when the name or
// device number is empty, 2 when the database failed, 3 when an object with this subdivision and
// device number exists.
int WorkingTemplates::checkCardsProps(const QMap<QString, QString>& props)
{
    const QString name = props.value(QStringLiteral("name"));
    if (name.isEmpty())
        return 1;
    const QString modem = props.value(QStringLiteral("modem"));
    if (modem.isEmpty())
        return 1;
    // An absent subdivision is compared as an empty string; bound as NULL it would equal nothing.
    // On the stored side coalesce does the same for a NULL value.
    const QString subdivision = props.value(QStringLiteral("subdivision"));
    // Both rows on one object; the values compared as their UTF-8 bytes.
    QSqlQuery* q = query(QStringLiteral("SELECT count(DISTINCT s.\"Id_objects\") FROM \"Objects_property\" s "
                                        "JOIN \"Objects_property\" m ON m.\"Id_objects\" = s.\"Id_objects\" "
                                        "WHERE s.\"Name\" = 'subdivision' "
                                        "AND coalesce(s.\"Value\", CAST('' AS bytea)) = convert_to(?, 'UTF8') "
                                        "AND m.\"Name\" = 'modem' AND m.\"Value\" = convert_to(?, 'UTF8')"),
                         {Okdb::nonNull(subdivision), modem}, QStringLiteral("object check"));
    if (!q || !q->next())
        return 2;
    return q->value(0).toInt() > 0 ? 3 : 0;
}

// A template id of 0 asks for an object without a template, so no header is looked up for it.
bool WorkingTemplates::createObject()
{
    qint32 templateId = 0;
    if (!readTemplateId(&templateId))
        return false;
    // The map read entry by entry, so that a count the bytes cannot hold ends the request.
    quint32 count = 0;
    pin >> count;
    QMap<QString, QString> props;
    for (quint32 i = 0; i < count && Okreq::ok(pin); ++i) {
        // With a count of 4000000000 and two entries in the data, the third pass ends here and the
        // request is rejected as malformed.
        if (pin.atEnd()) {
            pin.setStatus(QDataStream::ReadPastEnd);
            break;
        }
        QString key;
        QString value;
        pin >> key >> value;
        // If a key comes twice, the later value wins.
        if (Okreq::ok(pin))
            props.insert(key, value);
    }
    if (!Okreq::ok(pin))
        return false;

    Transaction t(pcurrentDB, QStringLiteral("object from template"));
    tx = &t;
    // An object from a template deleted meanwhile would have none of its rows.
    int result = t.isOpen() && (templateId == 0 || templateExists(templateId)) ? checkCardsProps(props) : 2;
    if (result == 0) {
        // Failure is assumed until the commit, so each step that fails below is answered as 2
        // without setting anything.
        result = 2;
        QSqlQuery* q = t.exec(QStringLiteral("INSERT INTO \"Objects\" (\"Id_owner\", \"Id_shema_sensors\", \"guid\") "
                                             "VALUES (0, 1, ?) RETURNING \"Id\""),
                              {QUuid::createUuid().toString()});
        if (q && q->next()) {
            // The id of the new row is the target of all the 2Obj writers that follow.
            iIdObj4write = q->value(0).toInt();
            auto builtIn = [](const char* name, const char* description, const QString& value) {
                CardsProperty p;
                p.Name = QLatin1String(name);
                p.Description = QString::fromUtf8(description);
                p.Type = 10;
                p.Value = value.toUtf8();
                p.Visible = 't';
                return p;
            };
            // An empty subdivision gets no row at all, while the name and device number were
            // checked to be non-empty.
            const QString subdivision = props.value(QStringLiteral("subdivision"));
            bool done = writeCardsProp2Obj(builtIn("name", "Наименование объекта", props.value(QStringLiteral("name"))))
                && (subdivision.isEmpty() || writeCardsProp2Obj(builtIn("subdivision", "Подразделение", subdivision)))
                && writeCardsProp2Obj(builtIn("modem", "Идентификационный номер навигационного блока",
                                              props.value(QStringLiteral("modem"))))
                && readCard(templateId, NumberSink(), [this](const CardsProperty& p) { return writeCardsProp2Obj(p); })
                && readSensors(templateId, NumberSink(), [this](const SensorInfoX& s) { return writeSensor2Obj(s); })
                && readControls(templateId, NumberSink(), [this](const CmdDesc& c) { return writeCmd2Obj(c); },
                                [this](const ParamDesc& p) { return writeParam2Obj(p); });
            // The device number must be new within the device type, which the template's card may
            // have given the object: judged once every row is written.
            int other = 0;
            // A positive result is a clash, 0 means the number is free, and -1 stands for rows
            // that were not written. In the last case neither branch below applies and the answer
            // stays 2.
            const int clash = done ? Okdb::deviceNumberClash(t, {iIdObj4write}, &other) : -1;
            if (clash > 0) {
                logMessage(QStringLiteral("Objectkeep: object from template refused: device number \"%1\" is object %2's "
                                          "(same device type)")
                               .arg(props.value(QStringLiteral("modem")))
                               .arg(other));
                // The same code as for the earlier check on subdivision and number, so the
                // requester cannot tell which of the two refused.
                result = 3;
            } else if (clash == 0 && t.commit()) {
                result = 0;
                // Set only once the object is committed. The answer holds just the result code, so
                // this member is where the object's id is left.
                newId = iIdObj4write;
            }
        }
    }
    tx = nullptr;
    pout << qint32(result);
    return true;
}
