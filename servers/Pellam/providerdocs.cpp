#include "servers/Pellam/providerdocs.h"

#include "common/tlog.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QXmlStreamWriter>

#include <cmath>

namespace provider {
const char* const Namespace = "http://provider.tessil/ws";
}

namespace {

const char* const Envelope = "http://schemas.xmlsoap.org/soap/envelope/";

void open(QXmlStreamWriter& w, const char* request)
{
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(4);
    w.writeStartDocument(QStringLiteral("1.0"));
    w.writeStartElement(QStringLiteral("SOAP-ENV:Envelope"));
    w.writeAttribute(QStringLiteral("xmlns:SOAP-ENV"), QLatin1String(Envelope));
    w.writeAttribute(QStringLiteral("xmlns:ws"), QLatin1String(provider::Namespace));
    w.writeStartElement(QStringLiteral("SOAP-ENV:Body"));
    w.writeStartElement(QLatin1String(request));
    w.writeTextElement(QStringLiteral("ws:provider-code"), QStringLiteral("QX"));
}

QString ids(const QList<uint>& list)
{
    QStringList parts;
    for (uint id : list)
        parts << QString::number(id);
    return parts.join(QStringLiteral(", "));
}

QByteArray cutAtZero(QByteArray b)
{
    const int z = b.indexOf('\0');
    if (z >= 0)
        b.truncate(z);
    return b;
}

struct TableDef
{
    const char* name;
    QStringList columns;
    const char* perObject;
    const char* base;
};

const QList<TableDef>& catalogue()
{
    static const QList<TableDef> t{
        {"Objects", {QStringLiteral("Id"), QStringLiteral("guid")},
         "SELECT \"Id\", guid FROM \"Objects\" WHERE \"Id\" = :Id", "SELECT \"Id\", guid FROM \"Objects\" "},
        {"Objects_property",
         {QStringLiteral("Id"), QStringLiteral("Id_objects"), QStringLiteral("Name"), QStringLiteral("Value"), QStringLiteral("Description")},
         "SELECT \"Id\", \"Id_objects\", \"Name\", \"Value\", \"Description\" FROM \"Objects_property\" WHERE \"Name\" not in "
         "('font_color', 'background_color', 'pic') AND \"Id_objects\" = :Id",
         "SELECT \"Id\", \"Id_objects\", \"Name\", \"Value\", \"Description\" FROM \"Objects_property\" WHERE \"Name\" not in "
         "('font_color', 'background_color', 'pic') "},
        {"Sensors",
         {QStringLiteral("Id"), QStringLiteral("Id_objects"), QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Vid"),
          QStringLiteral("Enum"), QStringLiteral("Rate")},
         "SELECT \"Id\", \"Id_objects\", \"Name\", \"Type\", \"Vid\", \"Enum\", \"Rate\" FROM \"Sensors\" WHERE \"Id_objects\" = :Id",
         "SELECT \"Id\", \"Id_objects\", \"Name\", \"Type\", \"Vid\", \"Enum\", \"Rate\" FROM \"Sensors\" "},
        {"Groups", {QStringLiteral("Id"), QStringLiteral("Name")}, "SELECT \"Id\", \"Name\" FROM \"Groups\"",
         "SELECT \"Id\", \"Name\" FROM \"Groups\""},
        {"Groups_objects", {QStringLiteral("Id"), QStringLiteral("Id_group"), QStringLiteral("Id_object")},
         "SELECT \"Id\", \"Id_group\", \"Id_object\" FROM \"Groups_objects\" WHERE \"Id_object\"=:Id",
         "SELECT \"Id\", \"Id_group\", \"Id_object\" FROM \"Groups_objects\" "},
    };
    return t;
}

QString valueText(const QString& column, const QVariant& v)
{
    if (column == QLatin1String("guid") || column == QLatin1String("Rate"))
        return QString::fromLatin1(cutAtZero(v.toByteArray()));
    // Card texts are UTF-8 in the database: the same in both documents.
    if (column == QLatin1String("Value"))
        return QString::fromUtf8(cutAtZero(v.toByteArray()));
    return v.isNull() ? QString() : v.toString();
}

// The document over the given statements (one per catalogue table); empty on a failure.
QByteArray document(QSqlDatabase db, const QStringList& statements, const uint* objectId)
{
    if (!db.isOpen())
        db.open();
    QByteArray out;
    QXmlStreamWriter w(&out);
    open(w, "ws:synchronize-table-request");
    w.writeStartElement(QStringLiteral("ws:tables"));
    const QList<TableDef>& cat = catalogue();
    for (int t = 0; t < cat.size(); ++t) {
        w.writeStartElement(QStringLiteral("ws:table"));
        w.writeTextElement(QStringLiteral("ws:table-name"), QLatin1String(cat.at(t).name));
        QSqlQuery q(db);
        q.setForwardOnly(true);
        bool ok = q.prepare(statements.at(t));
        if (ok && objectId && statements.at(t).contains(QLatin1String(":Id")))
            q.bindValue(QStringLiteral(":Id"), *objectId);
        ok = ok && q.exec();
        if (!ok) {
            qWarning("\"%s\" \"%s\"", qPrintable(q.lastError().text()), qPrintable(statements.at(t)));
            logMessage(QStringLiteral("Query error %1 (%2)").arg(q.lastError().text(), statements.at(t)));
            return QByteArray();
        }
        const QStringList& cols = cat.at(t).columns;
        while (q.next()) {
            w.writeStartElement(QStringLiteral("ws:row"));
            w.writeTextElement(QStringLiteral("ws:pk"), valueText(cols.at(0), q.value(0)));
            for (int c = 0; c < cols.size(); ++c) {
                w.writeStartElement(QStringLiteral("ws:column"));
                w.writeTextElement(QStringLiteral("ws:name"), cols.at(c));
                w.writeTextElement(QStringLiteral("ws:value"), valueText(cols.at(c), q.value(c)));
                w.writeEndElement();
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement(); // ws:tables
    w.writeTextElement(QStringLiteral("ws:end-of-syncronization"), QStringLiteral("true"));
    w.writeEndDocument();
    return out;
}

} // namespace

QByteArray Monitoring::Measurement(const MobData& r, const QHash<quint16, QString>& texts)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    open(w, "ws:add-measurement-request");
    w.writeStartElement(QStringLiteral("ws:measurement"));
    w.writeTextElement(QStringLiteral("ws:code"), QString::number(quint32(r.id)));
    w.writeTextElement(QStringLiteral("ws:date-measurement"),
                       QDateTime::fromSecsSinceEpoch(qint64(r.time_unix), Qt::UTC).toString(Qt::ISODate));
    w.writeTextElement(QStringLiteral("ws:longitude"), QString::number(quint32(r.sens_1)));
    w.writeTextElement(QStringLiteral("ws:latitude"), QString::number(quint32(r.sens_2)));
    quint32 altitude = 0;
    for (const Sensor& s : r.sensors) {
        if (s.type == 5) {
            altitude = std::isfinite(s.value) && std::fabs(s.value) < 2e9f ? quint32(qint32(s.value)) : 0;
            break;
        }
    }
    w.writeTextElement(QStringLiteral("ws:altitude"), QString::number(altitude));
    w.writeTextElement(QStringLiteral("ws:speed"), QString::number(quint32(r.sens_3)));
    w.writeTextElement(QStringLiteral("ws:angle"), QString::number(quint32(r.sens_4)));
    for (const Sensor& s : r.sensors) {
        const auto it = texts.constFind(quint16(s.type));
        if (it == texts.constEnd())
            continue;
        w.writeStartElement(QStringLiteral("ws:state"));
        w.writeTextElement(QStringLiteral("ws:code"), QString::number(qint16(s.type)));
        const QStringList names = it->split(QLatin1Char(';'), Qt::SkipEmptyParts);
        const double v = double(s.value);
        const qint64 index = std::isfinite(v) && std::fabs(v) < 1e15 ? qint64(v) : -1;
        // A value outside the names reads as the number itself.
        if (names.isEmpty() || index < 0 || index >= names.size())
            w.writeTextElement(QStringLiteral("ws:value"), QString::number(v, 'g', 6));
        else
            w.writeTextElement(QStringLiteral("ws:value"), names.at(int(index)));
        w.writeEndElement();
    }
    w.writeEndElement(); // ws:measurement
    w.writeEndDocument();
    return out;
}

QStringList Tables::fullStatements(const QList<uint>& in, const QList<uint>& notIn, bool restricted)
{
    const QList<TableDef>& cat = catalogue();
    QStringList out;
    // An export that names objects but none that exist sends none, rather than all.
    const bool none = restricted && in.isEmpty();
    auto filtered = [&](const QString& base, const QString& column, bool hasWhere) {
        QString s = base;
        bool where = hasWhere;
        if (none) {
            s += where ? QStringLiteral("AND false ") : QStringLiteral("WHERE false ");
            where = true;
        } else if (!in.isEmpty()) {
            s += (where ? QStringLiteral("AND ") : QStringLiteral("WHERE ")) + column + QStringLiteral(" in (") + ids(in)
                 + QStringLiteral(") ");
            where = true;
        }
        if (!notIn.isEmpty())
            s += (where ? QStringLiteral("AND ") : QStringLiteral("WHERE ")) + column + QStringLiteral(" not in (")
                 + ids(notIn) + QStringLiteral(") ");
        return s;
    };
    out << filtered(QLatin1String(cat.at(0).base), QStringLiteral("\"Id\""), false);
    out << filtered(QLatin1String(cat.at(1).base), QStringLiteral("\"Id_objects\""), true);
    out << filtered(QLatin1String(cat.at(2).base), QStringLiteral("\"Id_objects\""), false);
    out << QLatin1String(cat.at(3).base);
    out << filtered(QLatin1String(cat.at(4).base), QStringLiteral("\"Id_object\""), false);
    return out;
}

QByteArray Tables::SynchronizeTable(QSqlDatabase db, const QList<uint>& in, const QList<uint>& notIn, bool restricted)
{
    return document(db, fullStatements(in, notIn, restricted), nullptr);
}

QByteArray Tables::SaveItem(QSqlDatabase db, uint objectId)
{
    QStringList statements;
    for (const TableDef& t : catalogue())
        statements << QLatin1String(t.perObject);
    return document(db, statements, &objectId);
}
