#include "receivers/skeleton/devicetemplate.h"

#include <QDataStream>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

bool familyNameOk(const QString& family)
{
    if (family.isEmpty() || family.size() > 40)
        return false;
    for (const QChar c : family) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_'))
            return false;
    }
    return true;
}

// -1: could not tell (logged), 0: missing, 1: there.
int tableExists(const QSqlDatabase& db, const QString& table, const std::function<void(const QString&)>& log)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"));
    q.addBindValue(QStringLiteral("public.\"%1\"").arg(table));
    if (!q.exec() || !q.next()) {
        log(q.lastError().text());
        return -1;
    }
    return q.value(0).toBool() ? 1 : 0;
}

bool run(QSqlQuery& q, const std::function<void(const QString&)>& log)
{
    if (q.exec())
        return true;
    log(q.lastError().text());
    return false;
}

// Does a row of "ExampleControls" (children included) have this owner and name? -1 on error.
int controlExists(const QSqlDatabase& db, int owner, const QString& name, const std::function<void(const QString&)>& log)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM \"ExampleControls\" WHERE \"Owner\" = ? AND \"Name\" = ? LIMIT 1"));
    q.addBindValue(owner);
    q.addBindValue(name);
    if (!run(q, log))
        return -1;
    return q.next() ? 1 : 0;
}

} // namespace

int ensureDeviceTemplate(const QSqlDatabase& db, const DeviceTemplate& t, const std::function<void(const QString&)>& log)
{
    if (!familyNameOk(t.family)) {
        log(QStringLiteral("Device template \"%1\": not a usable family name").arg(t.family));
        return 0;
    }
    // Table names come from the family name checked above and fixed texts only.
    const QString templates = QStringLiteral("TemplatesFirm-") + t.family;
    const QString controls = QStringLiteral("ExampleControls-") + t.family;

    if (tableExists(db, templates, log) == 0) {
        QSqlQuery create(db);
        if (create.exec(QStringLiteral("CREATE TABLE public.\"%1\" () INHERITS (public.\"TemplatesFirm\")").arg(templates))) {
            QSqlQuery ins(db);
            ins.prepare(QStringLiteral("INSERT INTO public.\"%1\" (\"Owner\", \"Class\", \"Name\", \"Description\")"
                                       " SELECT COALESCE(MAX(\"Owner\"), 0) + 1, 't', ?, ? FROM \"TemplatesFirm\""
                                       " WHERE \"Class\" = 't' RETURNING \"Id\", \"Owner\"")
                            .arg(templates));
            ins.addBindValue(t.family);
            ins.addBindValue(t.templateDescription);
            if (run(ins, log) && ins.next()) {
                const int owner = ins.value(1).toInt();
                for (const TemplateCommand& c : t.commands) {
                    QByteArray specific;
                    QDataStream s(&specific, QIODevice::WriteOnly);
                    s.setVersion(QDataStream::Qt_4_5);
                    s << c.code << t.serverName;
                    QSqlQuery cmd(db);
                    cmd.prepare(QStringLiteral("INSERT INTO public.\"%1\" (\"Owner\", \"Class\", \"Name\", \"Description\","
                                               " \"SpecificData\") VALUES (?, 'c', ?, ?, ?)")
                                    .arg(templates));
                    cmd.addBindValue(owner);
                    cmd.addBindValue(c.name);
                    cmd.addBindValue(c.templateDescription);
                    cmd.addBindValue(specific);
                    run(cmd, log);
                }
            }
        } else {
            log(create.lastError().text());
        }
    }

    if (tableExists(db, controls, log) == 0) {
        QSqlQuery create(db);
        if (!create.exec(QStringLiteral("CREATE TABLE public.\"%1\" () INHERITS (public.\"ExampleControls\")").arg(controls)))
            log(create.lastError().text());
    }

    int deviceRow = 0;
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT \"Id\" FROM \"ExampleControls\" WHERE \"Description\" LIKE ? ORDER BY \"Id\" LIMIT 1"));
        q.addBindValue(t.family);
        if (run(q, log)) {
            if (q.next()) {
                deviceRow = q.value(0).toInt();
            } else {
                QSqlQuery ins(db);
                ins.prepare(QStringLiteral("INSERT INTO public.\"%1\" (\"Owner\", \"Description\") VALUES (-1, ?)"
                                           " RETURNING \"Id\"")
                                .arg(controls));
                ins.addBindValue(t.family);
                if (run(ins, log) && ins.next())
                    deviceRow = ins.value(0).toInt();
            }
        }
    }

    if (deviceRow == 0) {
        log(QStringLiteral("Can not create ExampleControl for %1").arg(t.family));
        return 0;
    }

    for (const TemplateCommand& c : t.commands) {
        if (controlExists(db, -2, c.name, log) == 0) {
            QSqlQuery ins(db);
            ins.prepare(QStringLiteral("INSERT INTO public.\"%1\" (\"Owner\", \"Name\", \"Description\", \"SpecificInt\")"
                                       " VALUES (-2, ?, ?, ?)")
                            .arg(controls));
            ins.addBindValue(c.name);
            ins.addBindValue(c.controlDescription);
            ins.addBindValue(c.specificInt);
            if (!run(ins, log))
                continue;
        }
        if (controlExists(db, deviceRow, c.name, log) == 0) {
            QSqlQuery ins(db);
            ins.prepare(QStringLiteral("INSERT INTO public.\"%1\" (\"Owner\", \"Name\") VALUES (?, ?)").arg(controls));
            ins.addBindValue(deviceRow);
            ins.addBindValue(c.name);
            run(ins, log);
        }
    }
    return deviceRow;
}
