// Template text files: the templates, their links and fields of a map base as tab-separated lines,
// and their import into another base.

#include "mapstore/formats/formatio.h"
#include "mapstore/formats/mapformats.h"
#include "mapstore/mapdb.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

using namespace mapformats;

namespace {

QString b(const QVariant& v)
{
    return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
}

QString cell(const QVariant& v)
{
    return oneLine(v.toString(), true);
}

} // namespace

int write_tmplts_to_txt(QFile* file)
{
    if (!file)
        return 0;
    QMutexLocker lock(&mapstore_lock());
    file->seek(0);
    QTextStream out(file);
    out.setCodec(cp1251());
    const QDateTime now = QDateTime::currentDateTime();
    out << "Date : " << now.date().toString() << '\n' << "Time : " << now.time().toString(QStringLiteral("hh:mm:ss")) << '\n';
    QSqlQuery q(currentDatabase());
    out << "Templates\n";
    if (q.exec(QStringLiteral("SELECT \"Template_Id\",\"Key\",\"DateTime\",\"Template_Name\",\"Entry_Flag\" FROM \"Template\" ORDER BY \"Template_Id\"")))
        while (q.next())
            out << q.value(0).toUInt() << '\t' << q.value(1).toLongLong() << '\t' << quint32(q.value(2).toLongLong()) << '\t'
                << cell(q.value(3)) << '\t' << b(q.value(4)) << '\n';
    out << "Templates Links\n";
    if (q.exec(QStringLiteral("SELECT \"Template_Owner_Id\",\"Template_Id\",\"Visible_In_Find\",\"Order_In_Find\",\"Id\" FROM \"Template_Template\" "
                              "ORDER BY \"Id\"")))
        while (q.next())
            out << q.value(0).toInt() << '\t' << q.value(1).toInt() << '\t' << b(q.value(2)) << '\t' << q.value(3).toInt() << '\t'
                << q.value(4).toInt() << '\n';
    out << "Fields\n";
    if (q.exec(QStringLiteral("SELECT \"Field_Id\",\"Template_Id\",\"Field_Name\",\"Field_Type\",\"Field_Role\",\"Visible\",\"DateTime\",\"Key\" "
                              "FROM \"Field\" ORDER BY \"Template_Id\",\"Field_Id\"")))
        while (q.next())
            out << q.value(0).toUInt() << '\t' << q.value(1).toUInt() << '\t' << cell(q.value(2)) << '\t' << cell(q.value(3)) << '\t'
                << cell(q.value(4)) << '\t' << b(q.value(5)) << '\t' << quint32(q.value(6).toLongLong()) << '\t' << q.value(7).toLongLong()
                << '\n';
    return 1;
}

bool write_sem_map_structure_to_text(QFile* file)
{
    if (!file)
        return false;
    QTextStream out(file);
    out << "Sem map structure\nSem map structure\n";
    return true;
}

namespace {

bool isBool(const QString& s)
{
    return s == QLatin1String("true") || s == QLatin1String("false");
}

bool isInt(const QString& s)
{
    bool ok = false;
    s.toLongLong(&ok);
    return ok;
}

class Import
{
public:
    explicit Import(QSqlDatabase db)
        : q(db)
    {
    }

    QSqlQuery q;
    QString error;

    bool run(const QString& sql, const QVariantList& values)
    {
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (q.exec())
            return true;
        error = q.lastError().text();
        return false;
    }

    // "Templates": the writer's id, key, time, name, flag, or the shorter id, name, flag, time, key.
    bool templateLine(const QStringList& c)
    {
        if (c.size() < 5) {
            error = QStringLiteral("a template line needs five columns");
            return false;
        }
        const bool writer = isBool(c[4]) && isInt(c[1]) && isInt(c[2]);
        const QString id = c[0], name = writer ? c[3] : c[1], flag = writer ? c[4] : c[2], time = writer ? c[2] : c[3], key = writer ? c[1] : c[4];
        return run(QStringLiteral("INSERT INTO \"Template\"(\"Template_Id\",\"Template_Name\",\"Entry_Flag\",\"DateTime\",\"Key\") VALUES "
                                  "(?::integer,?,?::boolean,?::bigint,?::bigint) ON CONFLICT (\"Template_Id\") DO UPDATE SET "
                                  "\"Template_Name\"=EXCLUDED.\"Template_Name\",\"Entry_Flag\"=EXCLUDED.\"Entry_Flag\","
                                  "\"DateTime\"=EXCLUDED.\"DateTime\",\"Key\"=EXCLUDED.\"Key\""),
                   {id, name, flag, time, key});
    }

    // "Templates Links": owner, template, visible, order (the writer adds its own row id, not kept).
    bool linkLine(const QStringList& c)
    {
        if (c.size() < 4) {
            error = QStringLiteral("a link line needs four columns");
            return false;
        }
        if (!run(QStringLiteral("UPDATE \"Template_Template\" SET \"Visible_In_Find\"=?::boolean,\"Order_In_Find\"=?::integer "
                                "WHERE \"Template_Owner_Id\"=?::integer AND \"Template_Id\"=?::integer"),
                 {c[2], c[3], c[0], c[1]}))
            return false;
        if (q.numRowsAffected() > 0)
            return true;
        return run(QStringLiteral("INSERT INTO \"Template_Template\"(\"Template_Owner_Id\",\"Template_Id\",\"Visible_In_Find\",\"Order_In_Find\") "
                                  "VALUES (?::integer,?::integer,?::boolean,?::integer)"),
                   {c[0], c[1], c[2], c[3]});
    }

    // "Fields": id, template, name, type, role, visible (the writer adds time and key).
    bool fieldLine(const QStringList& c)
    {
        if (c.size() < 6) {
            error = QStringLiteral("a field line needs six columns");
            return false;
        }
        if (get_postgres_type(c[3]).isEmpty()) {
            error = QStringLiteral("unknown field type '%1'").arg(c[3]);
            return false;
        }
        const bool writer = c.size() >= 8;
        return run(QStringLiteral("INSERT INTO \"Field\"(\"Field_Id\",\"Template_Id\",\"Field_Name\",\"Field_Type\",\"Field_Role\",\"Visible\","
                                  "\"DateTime\",\"Key\") VALUES (?::integer,?::integer,?,?,?,?::boolean,COALESCE(?::bigint,0),COALESCE(?::bigint,0)) "
                                  "ON CONFLICT (\"Template_Id\",\"Field_Id\") DO UPDATE SET \"Field_Name\"=EXCLUDED.\"Field_Name\","
                                  "\"Field_Type\"=EXCLUDED.\"Field_Type\",\"Field_Role\"=EXCLUDED.\"Field_Role\",\"Visible\"=EXCLUDED.\"Visible\"")
                       + (writer ? QStringLiteral(",\"DateTime\"=EXCLUDED.\"DateTime\",\"Key\"=EXCLUDED.\"Key\"") : QString()),
                   {c[0], c[1], c[2], c[3], c[4], c[5], writer ? QVariant(c[6]) : QVariant(QVariant::String),
                    writer ? QVariant(c[7]) : QVariant(QVariant::String)});
    }
};

} // namespace

int import_tmplts_from_txt(QFile* file)
{
    if (!file)
        return 0;
    QMutexLocker lock(&mapstore_lock());
    QSqlDatabase db = currentDatabase();
    file->seek(0);
    LineReader in(file);
    QString line;
    while (in.next(&line) && line != QLatin1String("Templates")) {
    }
    if (line != QLatin1String("Templates"))
        return 0;
    if (!db.transaction()) {
        make_log_record(QStringLiteral("import_tmplts_from_txt(QFile *tmplts_txt_file) failes  with error : ") + db.lastError().text() + QStringLiteral(".\n"));
        return 0;
    }
    Import imp(db);
    int section = 0; // 0 templates, 1 links, 2 fields
    bool ok = true;
    while (ok && in.next(&line)) {
        if (section == 0 && line == QLatin1String("Templates Links")) {
            section = 1;
            continue;
        }
        if (section == 1 && line == QLatin1String("Fields")) {
            section = 2;
            continue;
        }
        if (line.trimmed().isEmpty())
            continue;
        const QStringList c = line.split(QLatin1Char('\t'));
        ok = section == 0 ? imp.templateLine(c) : section == 1 ? imp.linkLine(c) : imp.fieldLine(c);
    }
    if (!ok || section != 2) {
        db.rollback();
        make_log_record(QStringLiteral("import_tmplts_from_txt(QFile *tmplts_txt_file) failes  with error : ")
                        + (ok ? QStringLiteral("the file ends before its \"Fields\" section") : QStringLiteral("line %1: %2").arg(in.lines()).arg(imp.error))
                        + QStringLiteral("; nothing imported.\n"));
        return 0;
    }
    if (!db.commit()) {
        make_log_record(QStringLiteral("import_tmplts_from_txt(QFile *tmplts_txt_file) failes  with error : ") + db.lastError().text() + QStringLiteral(".\n"));
        db.rollback();
        return 0;
    }
    return 1;
}

int read_tmplts_txt(QFile* file)
{
    if (!file)
        return 0;
    QMutexLocker lock(&mapstore_lock());
    file->seek(0);
    LineReader in(file);
    Import imp(currentDatabase());
    QString line;
    int section = -1;
    while (in.next(&line)) {
        if (line == QLatin1String("Templates")) {
            section = section == -1 ? 0 : -1;
            continue;
        }
        if (line == QLatin1String("Templates Links")) {
            section = section <= 0 ? 1 : -1;
            continue;
        }
        if (line == QLatin1String("Fields")) {
            section = 2;
            continue;
        }
        if (section < 0)
            continue;
        const QStringList c = line.split(QLatin1Char('\t'));
        bool ok;
        if (section == 0)
            ok = imp.run(QStringLiteral("INSERT INTO \"Template\"(\"Template_Id\",\"Template_Name\",\"Entry_Flag\") VALUES (?::integer,?,?::boolean)"),
                         {c.value(0), c.value(1), c.value(2)});
        else if (section == 1)
            ok = imp.run(QStringLiteral("INSERT INTO \"Template_Template\"(\"Template_Owner_Id\",\"Template_Id\") VALUES (?::integer,?::integer)"),
                         {c.value(0), c.value(1)});
        else if (get_postgres_type(c.value(3)).isEmpty()) {
            ok = false;
            imp.error = QStringLiteral("unknown field type '%1'").arg(c.value(3));
        } else
            ok = imp.run(QStringLiteral("INSERT INTO \"Field\"(\"Field_Id\",\"Template_Id\",\"Field_Name\",\"Field_Type\",\"Field_Role\",\"Visible\") "
                                        "VALUES (?::integer,?::integer,?,?,?,?::boolean)"),
                         {c.value(0), c.value(1), c.value(2), c.value(3), c.value(4), c.value(5)});
        if (!ok)
            make_log_record(QStringLiteral("read_tmplts_txt(QFile *tmplts_txt_file) failes  with error : ") + imp.error + QStringLiteral(".\n"));
    }
    return 1;
}
