// Object searches and the example catalogues.

#include "servers/Objectkeep/tkernelobjectkeep.h"

#include "common/records.h"
#include "common/tlog.h"
#include "servers/Objectkeep/objectsearch.h"
#include "servers/Objectkeep/okdb.h"

#include <QSqlQuery>

namespace {

// The layout Okreq::readIdList() reads: a 32-bit count, then the ids. An empty list is a single
// zero count.
void writeIds(QDataStream& out, const QList<qint32>& ids)
{
    out << quint32(ids.size());
    for (qint32 id : ids)
        out << id;
}

// A failed query gives an empty list, which the client cannot tell from no match; only the log
// shows the difference.
QList<qint32> selectIds(const QSqlDatabase& db, const QString& sql, const QVariantList& binds, const QString& what)
{
    QList<qint32> ids;
    QSqlQuery q(db);
    if (Okdb::run(q, sql, binds, what)) {
        while (q.next())
            ids.append(q.value(0).toInt());
    }
    return ids;
}

// Rows go to a side buffer first, so that the count in front is the number of rows written
// (or -1 when the query failed, and then nothing follows).
class Counted
{
public:
    explicit Counted(QDataStream& target) : out(target), stream(&bytes, QIODevice::WriteOnly)
    {
        // The rows are copied raw into the target, so this version, not the target's, decides
        // their layout.
        stream.setVersion(QDataStream::Qt_4_5);
    }
    QDataStream& body() { return stream; }
    // Call once, after the last row: nothing reaches the target before this.
    void finish(bool ok, qint32 rows)
    {
        if (!ok) {
            out << qint32(-1);
            return;
        }
        out << rows;
        // Raw, because streaming the QByteArray would put its own length between the count and the
        // rows.
        out.writeRawData(bytes.constData(), bytes.size());
    }

private:
    QDataStream& out;
    // Must stay declared before stream: members are built in declaration order, and stream's
    // constructor opens a buffer on this array.
    QByteArray bytes;
    QDataStream stream;
};

} // namespace

// An empty pattern is answered with an empty list without asking the database. An object comes
// back once for each matching property row, in row order, so ids may repeat.
void TKernelObjectkeep::cmdGetObjsByCondition(Cmd& c)
{
    QString pattern;
    QString name;
    c.in >> pattern >> name;
    if (!Okreq::ok(c.in))
        return malformed(c);
    QList<qint32> ids;
    if (!pattern.isEmpty()) {
        // Without a name, only values of types 10 and 2 are searched; with one, the type does not
        // matter. The pattern is bound as UTF-8 bytes because "Value" is compared as bytea, and
        // its wildcards keep their meaning.
        if (name.isEmpty())
            ids = selectIds(c.db,
                            QStringLiteral("SELECT \"Id_objects\" FROM \"Objects_property\" WHERE \"Value\" LIKE CAST(? AS bytea) "
                                           "AND \"Type\" IN (10, 2) ORDER BY \"Id\""),
                            {pattern.toUtf8()}, QStringLiteral("objects by value"));
        else
            ids = selectIds(c.db,
                            QStringLiteral("SELECT \"Id_objects\" FROM \"Objects_property\" WHERE \"Value\" LIKE CAST(? AS bytea) "
                                           "AND \"Name\" = ? ORDER BY \"Id\""),
                            {pattern.toUtf8(), name}, QStringLiteral("objects by property"));
    }
    writeIds(c.out, ids);
    answer(c);
}

// Tries the structured form on a separate stream over c.data, so that c.in is still unread if the
// request turns out to be a statement. A refused search is answered with an empty list, not as
// malformed.
void TKernelObjectkeep::cmdGetObjsByQuery(Cmd& c)
{
    ObjectSearch search;
    bool accepted = false;
    // The structured form starts with a scope of 1 to 4; a statement starts with the even byte
    // length of its text and is at least 16 bytes long when it reads as four fields, so the two
    // forms cannot be taken for each other.
    QDataStream fields(c.data);
    fields.setVersion(QDataStream::Qt_4_5);
    qint32 scope = 0;
    QString key;
    qint32 kind = 0;
    QString text;
    fields >> scope >> key >> kind >> text;
    // A two-character statement starts with length 4, which would pass as a scope, but it has only
    // 8 bytes where four fields need 16. A 40-character one starts with 80, which is out of range.
    if (Okreq::ok(fields) && fields.atEnd() && scope >= 1 && scope <= 4) {
        // A refusal here is final: the request is not tried again as a statement, and nothing is
        // logged.
        accepted = objectSearchFromFields(scope, key, kind, text, &search);
    } else {
        QString statement;
        c.in >> statement;
        QString why;
        if (!Okreq::ok(c.in) || !c.in.atEnd())
            why = QStringLiteral("not a search request");
        else
            accepted = parseSearchStatement(statement, &search, &why);
        if (!accepted)
            logMessage(QStringLiteral("Objectkeep: search of user %1 not run (%2): %3")
                           .arg(QString::number(c.userId), why, statement.left(200)));
    }

    QList<qint32> ids;
    QString sql;
    QVariantList binds;
    // The request's own text never reaches the database; only the statement built from search
    // does.
    if (accepted && search.statement(&sql, &binds))
        ids = selectIds(c.db, sql, binds, QStringLiteral("object search"));
    writeIds(c.out, ids);
    answer(c);
}

void TKernelObjectkeep::cmdGetExampleObjProps(Cmd& c)
{
    getExamplesObjProps(c.db, c.out);
    answer(c);
}

void TKernelObjectkeep::cmdGetExampleSensors(Cmd& c)
{
    getExamplesSensors(c.db, c.out);
    answer(c);
}

void TKernelObjectkeep::cmdGetExampleControls(Cmd& c)
{
    getExamplesControls(c.db, c.out);
    answer(c);
}

// The value() indexes follow the column order of the SELECT, so both must change together.
void TKernelObjectkeep::getExamplesObjProps(const QSqlDatabase& db, QDataStream& out)
{
    Counted counted(out);
    QSqlQuery q(db);
    const bool ok = Okdb::run(q,
                              QStringLiteral("SELECT \"Name\", \"Description\", \"Type\", \"Value\", \"Visible\", \"Id\" "
                                             "FROM \"ExampleObjProps\" ORDER BY \"Id\""),
                              {}, QStringLiteral("example properties"));
    qint32 rows = 0;
    // After a failed query the loop is skipped and finish() writes -1, so clients can tell failure
    // from an empty catalogue, which gives 0.
    while (ok && q.next()) {
        CardsProperty p;
        p.Name = q.value(0).toString();
        p.Description = q.value(1).toString();
        p.Type = q.value(2).toInt();
        p.Value = q.value(3).toByteArray();
        // A boolean reads as "true" or "false": 't' or 'f'.
        p.Visible = Okdb::codeFromText(q.value(4));
        p.Id = q.value(5).toInt();
        counted.body() << p;
        ++rows;
    }
    counted.finish(ok, rows);
}

void TKernelObjectkeep::getExamplesSensors(const QSqlDatabase& db, QDataStream& out)
{
    Counted counted(out);
    QSqlQuery q(db);
    const bool ok = Okdb::run(q,
                              QStringLiteral("SELECT \"Name\", \"Measure\", \"Quality\", \"Type\", \"Vid\", \"Enum\", \"Calculate\", "
                                             "\"Rate\", \"MayEdit\", \"MayDelete\" FROM \"ExampleSensors\" "
                                             "ORDER BY \"Type\", \"Id\""),
                              {}, QStringLiteral("example sensors"));
    qint32 rows = 0;
    while (ok && q.next()) {
        SensorInfoX s;
        s.Name = q.value(0).toString();
        s.Measure = q.value(1).toString();
        s.Quality = q.value(2).toInt();
        s.Type = qint16(q.value(3).toInt());
        s.Vid = Okdb::codeFromText(q.value(4));
        s.Enum = Okdb::splitEnum(q.value(5));
        s.Calculate = q.value(6).toString();
        s.Rate = q.value(7).toByteArray();
        // Two booleans, "MayEdit" then "MayDelete", follow each sensor record; a reader must take
        // them before the next sensor.
        counted.body() << s << q.value(8).toBool() << q.value(9).toBool();
        ++rows;
    }
    counted.finish(ok, rows);
}

// Folds the joined rows, one for each parameter, into entries of command, parameter list and
// hardware description. It relies on the ORDER BY: rows of one entry must be adjacent, or the
// entry would be split.
void TKernelObjectkeep::getExamplesControls(const QSqlDatabase& db, QDataStream& out)
{
    // Hardware types (-1), the commands each supports (owned by the type, named like a catalogue
    // command), the catalogue commands (-2) and their parameters (owned by the command). A command
    // listed twice under one type counts once.
    QSqlQuery q(db);
    // Without the DISTINCT, a command with parameters A and B listed twice under a type would give
    // rows A, A, B, B, and the limit of two would keep A, A.
    const bool ok = Okdb::run(
        q,
        QStringLiteral("SELECT c.\"Id\", c.\"Name\", c.\"Description\", c.\"SpecificInt\", hw.\"Description\", pc.cnt, "
                       "p.\"Name\", p.\"Description\", p.\"SpecificInt\", hw.\"Id\" "
                       "FROM \"ExampleControls\" hw "
                       "JOIN (SELECT DISTINCT \"Owner\", \"Name\" FROM \"ExampleControls\") hc ON hc.\"Owner\" = hw.\"Id\" "
                       "JOIN \"ExampleControls\" c ON c.\"Owner\" = -2 AND c.\"Name\" = hc.\"Name\" "
                       "LEFT JOIN (SELECT \"Owner\", count(*) AS cnt FROM \"ExampleControls\" GROUP BY \"Owner\") pc "
                       "ON pc.\"Owner\" = c.\"Id\" "
                       "LEFT JOIN \"ExampleControls\" p ON p.\"Owner\" = c.\"Id\" "
                       "WHERE hw.\"Owner\" = -1 "
                       "ORDER BY hw.\"Id\", c.\"Id\", p.\"Id\""),
        {}, QStringLiteral("example commands"));
    if (!ok) {
        out << qint32(-1);
        return;
    }

    QByteArray bytes;
    QDataStream body(&bytes, QIODevice::WriteOnly);
    body.setVersion(QDataStream::Qt_4_5);
    qint32 rows = 0;
    // True while an entry is collected but not yet written. It also makes the first row open an
    // entry, whatever its ids are.
    bool pending = false;
    CmdDesc cmd;
    QList<ParamDesc> params;
    QString hardware;
    int lastCommand = -1;
    int lastHardware = -1;
    int paramsLeft = 0;
    auto flush = [&]() {
        if (pending)
            body << cmd << params << hardware;
        pending = false;
    };
    while (q.next()) {
        ++rows;
        const int commandId = q.value(0).toInt();
        const int hardwareId = q.value(9).toInt();
        // A new entry on a new command or a new hardware type: a command shared by two types
        // makes two entries.
        if (!pending || commandId != lastCommand || hardwareId != lastHardware) {
            flush();
            cmd = CmdDesc();
            cmd.Name = q.value(1).toString();
            cmd.Description = q.value(2).toString();
            cmd.Operation = q.value(3).toInt();
            // The count is null for a command that owns no rows, and toInt() makes that 0.
            cmd.NumParams = q.value(5).toInt();
            params.clear();
            hardware = q.value(4).toString();
            paramsLeft = cmd.NumParams;
            pending = true;
            lastCommand = commandId;
            lastHardware = hardwareId;
        }
        // The LEFT JOIN still gives one row, with null parameter columns, for a command without
        // parameters. paramsLeft is 0 then, so no blank parameter is added.
        if (paramsLeft > 0) {
            ParamDesc p;
            p.Name = q.value(6).toString().toUtf8();
            p.Description = q.value(7).toString();
            p.Type = q.value(8).toInt();
            params.append(p);
            --paramsLeft;
        }
    }
    // Writes the last entry, which no later row pushes out; with no rows it does nothing.
    flush();
    // Counts joined rows, not entries: a command with three parameters adds 3, one without
    // parameters adds 1.
    out << rows;
    out.writeRawData(bytes.constData(), bytes.size());
}
