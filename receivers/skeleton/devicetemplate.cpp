/*
 * Creates the template and example rows of a device family in PostgreSQL within one transaction.
 * ensureDeviceTemplate checks the family name and locks the parent table, then createTemplate
 * fills a new template table and ensureExamples adds the example rows that are missing. The
 * helpers log a database error where it occurs and pass the failure up as false, -1 or 0, on which
 * the entry function rolls back. They count on running inside that transaction, on the same
 * connection.
 */
#include "receivers/skeleton/devicetemplate.h"

#include <QDataStream>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

using Log = std::function<void(const QString&)>;

// The name is spliced into quoted SQL identifiers, so a quote or a non-ASCII letter must not get
// through.
bool familyNameOk(const QString& family)
{
    // PostgreSQL cuts identifiers at 63 bytes. The longer prefix, "ExampleControls-", has 16, so
    // 40 more make 56 and two families cannot be cut down to one table name.
    if (family.isEmpty() || family.size() > 40)
        return false;
    for (const QChar c : family) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_'))
            return false;
    }
    return true;
}

// For a query already prepared and bound. The error is logged here, so callers only have to stop:
// PostgreSQL refuses further statements in a transaction after one has failed.
bool run(QSqlQuery& q, const Log& log)
{
    if (q.exec())
        return true;
    log(q.lastError().text());
    return false;
}

bool run(const QSqlDatabase& db, const QString& sql, const Log& log)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    log(q.lastError().text());
    return false;
}

// -1: could not tell (logged), 0: missing, 1: there.
int tableExists(const QSqlDatabase& db, const QString& table, const Log& log)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"));
    // The inner quotes keep the capitals and the hyphen of the table name; unquoted, PostgreSQL
    // would fold the case and choke on the hyphen.
    q.addBindValue(QStringLiteral("public.\"%1\"").arg(table));
    if (!run(q, log) || !q.next())
        return -1;
    return q.value(0).toBool() ? 1 : 0;
}

// Does a row of "ExampleControls" (children included) have this owner and name? -1 on error.
int controlExists(const QSqlDatabase& db, int owner, const QString& name, const Log& log)
{
    QSqlQuery q(db);
    // Reading the parent also finds rows that another family's child table holds.
    q.prepare(QStringLiteral("SELECT 1 FROM \"ExampleControls\" WHERE \"Owner\" = ? AND \"Name\" = ? LIMIT 1"));
    q.addBindValue(owner);
    q.addBindValue(name);
    if (!run(q, log))
        return -1;
    return q.next() ? 1 : 0;
}

bool insertRow(const QSqlDatabase& db, const QString& table, int owner, const QString& cls, const QString& name,
               const QString& description, const QByteArray& specific, const Log& log)
{
    QSqlQuery q(db);
    // A table name cannot be a bound parameter, so it is put into the text; the values are bound.
    q.prepare(QStringLiteral("INSERT INTO public.\"%1\" (\"Owner\", \"Class\", \"Name\", \"Description\", \"SpecificData\")"
                             " VALUES (?, ?, ?, ?, ?)")
                  .arg(table));
    q.addBindValue(owner);
    q.addBindValue(cls);
    q.addBindValue(name);
    q.addBindValue(description);
    q.addBindValue(specific);
    return run(q, log);
}

// The new template table with all its rows. False on the first failure (logged).
bool createTemplate(const QSqlDatabase& db, const QString& table, const QString& name, const DeviceTemplate& t,
                    const Log& log)
{
    if (!run(db, QStringLiteral("CREATE TABLE public.\"%1\" () INHERITS (public.\"TemplatesFirm\")").arg(table), log))
        return false;
    QSqlQuery ins(db);
    // The next owner number is taken over the parent and its child tables: with a highest owner of
    // 7 the template gets 8. MAX over no rows is NULL, which COALESCE turns into 0, so the first
    // template gets 1.
    ins.prepare(QStringLiteral("INSERT INTO public.\"%1\" (\"Owner\", \"Class\", \"Name\", \"Description\")"
                               " SELECT COALESCE(MAX(\"Owner\"), 0) + 1, 't', ?, ? FROM \"TemplatesFirm\""
                               " WHERE \"Class\" = 't' RETURNING \"Id\", \"Owner\"")
                    .arg(table));
    ins.addBindValue(name);
    ins.addBindValue(t.templateDescription);
    if (!run(ins, log))
        return false;
    if (!ins.next()) {
        log(QStringLiteral("Device template %1: no template row").arg(name));
        return false;
    }
    // The number just given out ties the command rows and further rows to their template row.
    const int owner = ins.value(1).toInt();
    for (const TemplateCommand& c : t.commands) {
        if (!c.inTemplate)
            continue;
        QByteArray specific;
        QDataStream s(&specific, QIODevice::WriteOnly);
        // Fixes the stream format whatever Qt the program is built with. The code takes 4 bytes
        // and the server name a 4-byte length plus its bytes, so a 3-byte name makes 11 in all.
        s.setVersion(QDataStream::Qt_4_5);
        s << c.code << t.serverName;
        if (!insertRow(db, table, owner, QStringLiteral("c"), c.name, c.templateDescription, specific, log))
            return false;
    }
    for (const TemplateRow& r : t.rows) {
        if (!insertRow(db, table, owner, r.cls, r.name, r.description, r.specificData, log))
            return false;
    }
    return true;
}

// The example device row and the example commands; the row's "Id", or 0 after a failure (logged).
int ensureExamples(const QSqlDatabase& db, const QString& table, const QString& name, const DeviceTemplate& t,
                   const Log& log)
{
    const int there = tableExists(db, table, log);
    if (there < 0)
        return 0;
    if (there == 0
        && !run(db, QStringLiteral("CREATE TABLE public.\"%1\" () INHERITS (public.\"ExampleControls\")").arg(table), log))
        return 0;

    // 0 stands for no row yet, which is also the failure value handed to the caller.
    int deviceRow = 0;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT \"Id\" FROM \"ExampleControls\" WHERE \"Description\" LIKE ? ORDER BY \"Id\" LIMIT 1"));
    q.addBindValue(name);
    if (!run(q, log))
        return 0;
    if (q.next()) {
        deviceRow = q.value(0).toInt();
    } else {
        QSqlQuery ins(db);
        ins.prepare(QStringLiteral("INSERT INTO public.\"%1\" (\"Owner\", \"Description\") VALUES (-1, ?) RETURNING \"Id\"")
                        .arg(table));
        ins.addBindValue(name);
        if (!run(ins, log))
            return 0;
        if (ins.next())
            deviceRow = ins.value(0).toInt();
    }
    if (deviceRow == 0) {
        log(QStringLiteral("Can not create ExampleControl for %1").arg(t.family));
        return 0;
    }

    for (const TemplateCommand& c : t.commands) {
        if (!c.inExamples)
            continue;
        // Owner -2 marks the definition, which is shared: when another family has already defined
        // a command of this name, that row stays as it is and no second one is written.
        int found = controlExists(db, -2, c.name, log);
        if (found < 0)
            return 0;
        if (found == 0) {
            QSqlQuery ins(db);
            ins.prepare(QStringLiteral("INSERT INTO public.\"%1\" (\"Owner\", \"Name\", \"Description\", \"SpecificInt\")"
                                       " VALUES (-2, ?, ?, ?)")
                            .arg(table));
            ins.addBindValue(c.name);
            ins.addBindValue(c.controlDescription);
            ins.addBindValue(c.specificInt);
            if (!run(ins, log))
                return 0;
        }
        // The link is a row with the same name whose owner is the device row's "Id". Definition
        // and link are checked separately, so a command defined earlier still gets linked to this
        // device.
        found = controlExists(db, deviceRow, c.name, log);
        if (found < 0)
            return 0;
        if (found == 0) {
            QSqlQuery ins(db);
            ins.prepare(QStringLiteral("INSERT INTO public.\"%1\" (\"Owner\", \"Name\") VALUES (?, ?)").arg(table));
            ins.addBindValue(deviceRow);
            ins.addBindValue(c.name);
            if (!run(ins, log))
                return 0;
        }
    }
    return deviceRow;
}

} // namespace

int ensureDeviceTemplate(const QSqlDatabase& database, const DeviceTemplate& t, const Log& log)
{
    if (!familyNameOk(t.family)) {
        log(QStringLiteral("Device template \"%1\": not a usable family name").arg(t.family));
        return 0;
    }
    // Table names come from the family name checked above and fixed texts only.
    const QString templates = QStringLiteral("TemplatesFirm-") + t.family;
    const QString controls = QStringLiteral("ExampleControls-") + t.family;
    const QString name = t.name.isEmpty() ? t.family : t.name;

    // transaction(), commit() and rollback() are not const, hence the copy. It refers to the same
    // connection, so queries made from either object belong to this transaction.
    QSqlDatabase db = database;
    if (!db.transaction()) {
        log(QStringLiteral("Device template %1: no transaction: %2").arg(t.family, db.lastError().text()));
        return 0;
    }
    // Table creation is transactional in PostgreSQL, so the rollback also removes child tables
    // created in this run.
    auto fail = [&]() {
        db.rollback();
        return 0;
    };
    // Held to the end: the owner number and the existence checks stay true until the commit.
    if (!run(db, QStringLiteral("LOCK TABLE public.\"TemplatesFirm\" IN SHARE ROW EXCLUSIVE MODE"), log))
        return fail();

    const int there = tableExists(db, templates, log);
    if (there < 0)
        return fail();
    // The template's rows are written only together with its table. A command added to the list
    // later reaches the examples of an existing database, but not its template.
    if (there == 0 && !createTemplate(db, templates, name, t, log))
        return fail();

    const int deviceRow = ensureExamples(db, controls, name, t, log);
    if (deviceRow == 0)
        return fail();
    if (!db.commit()) {
        log(QStringLiteral("Device template %1: %2").arg(t.family, db.lastError().text()));
        return fail();
    }
    return deviceRow;
}
