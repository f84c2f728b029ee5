// Tariff consumption report (10): a table over objects whose columns the requester names by
// title: the three totals by their words, properties by their descriptions.

#include "servers/Wattreckon/reports.h"

#include "common/records.h"
#include "common/tlog.h"

#include <QDataStream>

namespace {

constexpr QDataStream::Version kTariffStream = QDataStream::Qt_4_6;
const QString kTariffTimeText = QStringLiteral("yyyy-MM-dd hh:mm:ss");

struct Tariff
{
    const char* word;
    int weight;
    const char* column;
};
const Tariff kTariffs[3] = {{"Суммар", 1, "pwr"}, {"Тариф 1", 2, "pwr1"}, {"Тариф 2", 4, "pwr2"}};

double numericToWire(const QVariant& v)
{
    return v.isNull() ? 0.0 : v.toString().toDouble();
}

void setTariff(ZProp& row, int tariff, double value)
{
    if (tariff == 0)
        row.total = value;
    else if (tariff == 1)
        row.tariff1 = value;
    else
        row.tariff2 = value;
}

QString utf8UpToZero(QByteArray raw)
{
    const int zero = raw.indexOf('\0');
    if (zero >= 0)
        raw.truncate(zero);
    return QString::fromUtf8(raw);
}

} // namespace

void Reports::Report_10(QByteArray cmd, QByteArray data, int)
{
    QDataStream in(data);
    in.setVersion(kTariffStream);
    QList<int> objects;
    QMap<int, QString> titles;
    qint32 from = 0, to = 0, step = 0;
    bool period = false;
    readCheckedList(in, objects, 4);
    in >> titles >> from >> to >> period >> step;
    if (malformed(in))
        return;
    const int maxKey = titles.isEmpty() ? -1 : titles.lastKey();
    if (maxKey > MaxTitleKey) {
        logMessage(tr("%1 (user %2): title key %3 is above %4; no answer")
                       .arg(QString::fromLatin1(cmd))
                       .arg(id)
                       .arg(maxKey)
                       .arg(MaxTitleKey));
        return;
    }
    bool named[3] = {false, false, false};
    QStringList propertyTitles;
    for (int k = 0; k <= maxKey; ++k) {
        if (!titles.contains(k))
            titles.insert(k, QStringLiteral(""));
        const QString title = titles.value(k);
        int tariff = -1;
        for (int t = 0; t < 3 && tariff < 0; ++t) {
            if (title.contains(QString::fromUtf8(kTariffs[t].word)))
                tariff = t;
        }
        if (tariff >= 0)
            named[tariff] = true;
        else
            propertyTitles.append(title.isNull() ? QStringLiteral("") : title);
    }
    qint32 mask = 0;
    for (int t = 0; t < 3; ++t)
        mask += named[t] ? kTariffs[t].weight : 0;
    const bool propertiesPresent =
        propertyTitles.size() >= 2 || (propertyTitles.size() == 1 && propertyTitles[0].size() >= 2);
    const QString fromText = meterTimeText(from);
    const QString toText = meterTimeText(to);
    const QString ids = pgIntArray(objects);

    QMultiMap<int, ZProp> rows;
    qint32 count = 0;
    qint64 bytes = 0;
    auto add = [&](int object, const ZProp& row) {
        rows.insert(object, row);
        bytes += 60 + 2 * (row.description.size() + row.value.size() + row.stamp.size());
        return bytes <= answerBytesLimit();
    };
    // A statement cancelled on the server ends the report with an empty answer.
    auto cancelledOnServer = [&] {
        if (!serverCancel)
            return false;
        if (!cancelFlag)
            emit sendData(cmd, QByteArray(), id);
        return true;
    };

    if (period && from != to) {
        // Consumption: the largest minus the smallest usable reading of the period, both ends
        // included, in numeric.
        QMap<int, QVariant> use[3];
        if (mask != 0) {
            // The three totals in one pass over the period's rows.
            QSqlQuery q;
            const bool ok = exec(
                q,
                QStringLiteral("SELECT a.id_object, (max(a.pwr) - min(a.pwr))::text, (max(a.pwr1) - min(a.pwr1))::text, "
                               "(max(a.pwr2) - min(a.pwr2))::text FROM archive.main_arch a "
                               "WHERE a.id_object = ANY (?::int[]) AND a.datetime_data >= ?::timestamp "
                               "AND a.datetime_data <= ?::timestamp AND (a.status <= 0 OR a.restored) "
                               "AND a.id_object IN (SELECT p.\"Id_objects\" FROM \"Objects_property\" p) "
                               "GROUP BY a.id_object ORDER BY a.id_object"),
                {ids, fromText, toText});
            if (cancelledOnServer())
                return;
            while (ok && q.next()) {
                for (int t = 0; t < 3; ++t) {
                    if (named[t])
                        use[t].insert(q.value(0).toInt(), q.value(1 + t));
                }
            }
        }
        const QString stamp = fromText + QLatin1Char(' ') + toText;
        auto fill = [&](int object, ZProp& row) {
            row.stamp = stamp;
            for (int t = 0; t < 3; ++t)
                setTariff(row, t, numericToWire(use[t].value(object)));
        };
        bool fromProperties = false;
        if (!propertyTitles.isEmpty()) {
            QSqlQuery q;
            fromProperties = exec(q,
                                  QStringLiteral("SELECT \"Id_objects\", \"Value\", \"Description\" FROM \"Objects_property\" "
                                                 "WHERE \"Description\" = ANY (?::text[]) AND \"Id_objects\" = ANY (?::int[]) "
                                                 "ORDER BY \"Id_objects\", \"Id\""),
                                  {pgArray(propertyTitles, true), ids});
            if (cancelledOnServer())
                return;
            while (fromProperties && q.next()) {
                ZProp row;
                row.description = q.value(2).toString();
                row.value = utf8UpToZero(q.value(1).toByteArray());
                fill(q.value(0).toInt(), row);
                if (!add(q.value(0).toInt(), row)) {
                    refuseLarge(cmd, bytes);
                    return;
                }
            }
        }
        if (!fromProperties) {
            for (int object : qAsConst(objects)) {
                ZProp row;
                fill(object, row);
                add(object, row);
            }
        }
    } else if (!period) {
        // Readings: a series over the open period, or those at the newest reading time.
        const bool series = from != to;
        QStringList columns{QStringLiteral("a.id_object")};
        if (mask != 0) {
            columns << QStringLiteral("to_char(a.datetime_data, 'YYYY-MM-DD HH24:MI:SS') AS at");
            for (int t = 0; t < 3; ++t) {
                if (named[t])
                    columns << QStringLiteral("a.%1::text").arg(QLatin1String(kTariffs[t].column));
            }
        }
        if (propertiesPresent)
            columns << QStringLiteral("p.\"Value\"") << QStringLiteral("p.\"Description\"");
        QString where = QStringLiteral("a.id_object = ANY (?::int[])");
        QVariantList binds{ids};
        if (series) {
            where += QStringLiteral(" AND a.datetime_data > ?::timestamp AND a.datetime_data < ?::timestamp");
            binds << fromText << toText;
        } else {
            for (int t = 0; t < 3; ++t) {
                if (!named[t])
                    continue;
                where += QStringLiteral(" AND a.datetime_data = (SELECT max(b.datetime_data) FROM archive.main_arch b "
                                        "WHERE b.%1 IN (SELECT max(c.%1) FROM archive.main_arch c "
                                        "WHERE c.id_object = ANY (?::int[]) GROUP BY c.id_object))")
                             .arg(QLatin1String(kTariffs[t].column));
                binds << ids;
            }
        }
        if (propertiesPresent) {
            where += QStringLiteral(" AND p.\"Description\" = ANY (?::text[])");
            binds << pgArray(propertyTitles, true);
        }
        QString order = mask != 0 ? QStringLiteral(" ORDER BY at, 1") : QStringLiteral(" ORDER BY 1");
        if (propertiesPresent)
            order += QStringLiteral(", %1").arg(columns.size());
        QSqlQuery q;
        const bool ok = exec(q,
                             QStringLiteral("SELECT DISTINCT %1 FROM archive.main_arch a JOIN \"Objects_property\" p "
                                            "ON p.\"Id_objects\" = a.id_object WHERE %2%3")
                                 .arg(columns.join(QStringLiteral(", ")), where, order),
                             binds);
        if (cancelledOnServer())
            return;
        double counted[3] = {0, 0, 0};
        QString countedAt;
        QHash<int, QDateTime> marks; // thinning keeps its mark per object
        while (ok && q.next()) {
            ZProp row;
            const int object = q.value(0).toInt();
            int c = 1;
            double values[3] = {0, 0, 0};
            if (mask != 0) {
                row.stamp = q.value(c++).toString();
                for (int t = 0; t < 3; ++t) {
                    if (!named[t])
                        continue;
                    values[t] = numericToWire(q.value(c++));
                    setTariff(row, t, values[t]);
                }
            }
            if (propertiesPresent) {
                row.value = utf8UpToZero(q.value(c).toByteArray());
                row.description = q.value(c + 1).toString();
            }
            if (!series) {
                if (!add(object, row)) {
                    refuseLarge(cmd, bytes);
                    return;
                }
                continue;
            }
            if (mask != 0) {
                bool same = countedAt.contains(row.stamp);
                for (int t = 0; t < 3 && same; ++t)
                    same = !named[t] || values[t] == counted[t];
                if (!same) {
                    ++count;
                    for (int t = 0; t < 3; ++t)
                        counted[t] = values[t];
                    countedAt = row.stamp;
                }
            }
            const QDateTime at = QDateTime::fromString(row.stamp, kTariffTimeText);
            const auto mark = marks.find(object);
            bool keep = true;
            if (mark != marks.end() && at.isValid() && mark->isValid()) {
                if (step == 2) {
                    keep = true;
                } else if (step == 1 || step == 0) {
                    const QDateTime next = step == 1 ? mark->addSecs(3000) : mark->addDays(1).addSecs(-600);
                    keep = next < at;
                    if (!keep)
                        --count;
                } else {
                    keep = false;
                }
            } else if (mark != marks.end() && step != 0 && step != 1 && step != 2) {
                keep = false;
            }
            if (!keep)
                continue;
            marks.insert(object, at);
            if (!add(object, row)) {
                refuseLarge(cmd, bytes);
                return;
            }
        }
        if (!series)
            count = 0;
    }
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    out.setVersion(kTariffStream);
    out << objects << static_cast<const QMap<int, ZProp>&>(rows) << titles << mask << period << count;
    send(cmd, answer);
}
