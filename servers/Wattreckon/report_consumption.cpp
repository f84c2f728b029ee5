// Reports over consumptions: parents and children (7, 8, 9), the imbalance check (20), the
// imbalance table (2) and interval consumption (3). Consumptions are exact decimals.

#include "servers/Wattreckon/reports.h"

#include "common/records.h"
#include "common/tlog.h"

#include <QDataStream>
#include <QSet>

namespace {

constexpr QDataStream::Version kStream = QDataStream::Qt_4_6;

// Every object of the parents and of the children filed under a parent position.
QList<int> objectsOf(const QList<int>& parents, const QMap<int, int>& children)
{
    QList<int> all = parents;
    for (auto it = children.cbegin(); it != children.cend(); ++it) {
        if (it.key() >= 0 && it.key() < parents.size())
            all.append(it.value());
    }
    return all;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Parents and children

void Reports::Report_7(QByteArray cmd, QByteArray data, int)
{
    parentsAndChildren(cmd, data);
}

void Reports::Report_8(QByteArray cmd, QByteArray data, int)
{
    parentsAndChildren(cmd, data);
}

void Reports::Report_9(QByteArray cmd, QByteArray data, int)
{
    parentsAndChildren(cmd, data);
}

void Reports::parentsAndChildren(const QByteArray& cmd, const QByteArray& data)
{
    QDataStream in(data);
    in.setVersion(kStream);
    QList<int> parents;
    QMap<int, int> children;
    qint32 from = 0, to = 0;
    readCheckedList(in, parents, 4);
    in >> children >> from >> to;
    if (malformed(in))
        return;
    QMap<int, double> parentUse;
    QMap<int, double> childUse;
    if (!parents.isEmpty()) {
        if (cancelFlag)
            return;
        QHash<int, MeterEnds> ends;
        endsInWindow(objectsOf(parents, children), meterTimeText(from), meterTimeText(to), ends);
        if (serverCancel)
            return;
        for (int p = 0; p < parents.size(); ++p) {
            const MeterEnds parent = ends.value(parents[p]);
            parentUse.insert(p, parent.consumption().toDouble());
            // A parent without readings leaves its own children at 0.
            for (auto it = children.cbegin(); it != children.cend(); ++it) {
                if (cancelFlag)
                    return;
                if (it.key() == p)
                    childUse.insert(it.value(), parent.anyRow ? ends.value(it.value()).consumption().toDouble() : 0.0);
            }
        }
    }
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    out.setVersion(kStream);
    out << parents << children << parentUse << childUse;
    send(cmd, answer);
}

// ---------------------------------------------------------------------------------------------
// Imbalance check of a parent against its children

void Reports::Report_20(QByteArray, QByteArray data, int)
{
    if (!fromKernel)
        return; // only the kernel's own check raises the alarm
    QDataStream in(data);
    in.setVersion(kStream);
    QList<int> parents;
    QMap<int, int> children;
    qint32 from = 0, to = 0;
    readCheckedList(in, parents, 4);
    in >> children >> from >> to;
    if (malformed(in) || parents.isEmpty() || cancelFlag)
        return;
    QHash<int, MeterEnds> ends;
    endsInWindow(objectsOf(parents.mid(0, 1), children), meterTimeText(from), meterTimeText(to), ends);
    if (stopNow())
        return;
    const MeterEnds parent = ends.value(parents[0]);
    if (!parent.anyRow)
        return;
    const MeterDecimal use = parent.consumption();
    MeterDecimal sum;
    for (auto it = children.cbegin(); it != children.cend(); ++it) {
        if (it.key() != 0)
            continue;
        const MeterDecimal child = ends.value(it.value()).consumption();
        if (child.isNegative())
            return; // a meter reset below the parent: no share to compare
        sum += child;
    }
    if (!use.isPositive())
        return;
    const MeterDecimal percent = use.percentLeft(sum);
    QString normText;
    QSqlQuery q;
    if (!exec(q,
              QStringLiteral("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ? AND \"Name\" = 'norma' "
                             "ORDER BY \"Id\" LIMIT 1"),
              {parents[0]})
        || !q.next())
        return;
    QByteArray raw = q.value(0).toByteArray();
    if (raw.indexOf('\0') >= 0)
        raw.truncate(raw.indexOf('\0'));
    MeterDecimal norm = MeterDecimal::fromText(QString::fromUtf8(raw));
    if (!norm.isValid())
        norm = MeterDecimal::fromInt(0);
    if (percent.isValid() && percent > norm && !cancelFlag)
        emit senNebalans(true, parents[0], percent.toDouble());
}

// ---------------------------------------------------------------------------------------------
// Imbalance table of the last 24 hours

void Reports::Report_2(QByteArray cmd, QByteArray data, int)
{
    QDataStream in(data);
    in.setVersion(kStream);
    QList<int> feeders;
    QMap<int, int> consumers;
    readCheckedList(in, feeders, 4);
    in >> consumers;
    if (malformed(in))
        return;
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    out.setVersion(kStream);
    out << qint32(feeders.size());
    if (!feeders.isEmpty() && cancelFlag)
        return;
    for (int p = 0; p < feeders.size(); ++p) {
        const QDateTime now = QDateTime::currentDateTime();
        const QString end = now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        const QString start = now.addDays(-1).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        QVector<MeterRow> rows;
        rowsInWindow(feeders[p], start, end, rows);
        if (stopNow())
            return;
        const MeterEnds feeder = meterEnds(rows);
        ZNebalans_Data row;
        row.feederDelta = feeder.consumption().toDouble();
        row.feederClean = !((feeder.firstTaken && feeder.firstRestored) || (feeder.lastTaken && feeder.lastRestored));
        row.restoredTaken = !row.feederClean;
        row.consumersClean = true;
        MeterDecimal consumed;
        for (auto it = consumers.cbegin(); it != consumers.cend(); ++it) {
            if (cancelFlag)
                return;
            if (it.key() != p)
                continue;
            QVector<MeterRow> own;
            rowsInWindow(it.value(), start, end, own);
            if (serverCancel)
                return;
            // The rows each scan examines: forward up to the first usable one, back from the
            // final row (never the first) down to the last usable one.
            auto examine = [&row](const MeterRow& r) {
                if (r.status > 0) {
                    row.consumersClean = false;
                    if (r.restored)
                        row.restoredTaken = true;
                }
            };
            for (const MeterRow& r : qAsConst(own)) {
                examine(r);
                if (r.usable())
                    break;
            }
            for (int i = own.size() - 1; i >= 1; --i) {
                examine(own[i]);
                if (own[i].usable())
                    break;
            }
            consumed += meterEnds(own).consumption();
        }
        // A feeder without readings has nothing to set its consumers against.
        row.consumersDelta = feeder.anyRow ? consumed.toDouble() : 0.0;
        QString name;
        propertyValue(feeders[p], QStringLiteral("name"), name);
        if (serverCancel)
            return;
        row.name = name;
        out << row;
        if (cancelFlag)
            return;
    }
    send(cmd, answer);
}

// ---------------------------------------------------------------------------------------------
// Interval consumption of a reference object beside others, between its own reading instants

void Reports::Report_3(QByteArray cmd, QByteArray data, int)
{
    QDataStream in(data);
    in.setVersion(kStream);
    qint32 from = 0, to = 0, n = 0, step = 0;
    in >> from >> to >> n;
    QList<int> objects;
    if (n > 0) {
        if (qint64(n) * 4 > in.device()->bytesAvailable()) {
            in.setStatus(QDataStream::ReadPastEnd);
        } else {
            for (qint32 i = 0; i < n; ++i) {
                qint32 v = 0;
                in >> v;
                objects.append(v);
            }
        }
    }
    in >> step;
    if (malformed(in))
        return;
    bool referenceClean = true, othersClean = true, restoredTaken = false;
    const qint32 reference = objects.value(0);
    QList<MeterDecimal> referenceUse, othersUse;
    QList<qint32> closings;
    const qint64 intervals = step > 0 ? (qint64(to) - qint64(from)) / step : 0;
    if (intervals > MaxIntervals) {
        logMessage(tr("%1 (user %2): %3 intervals asked for, at most %4 are computed; none computed")
                       .arg(QString::fromLatin1(cmd))
                       .arg(id)
                       .arg(intervals)
                       .arg(MaxIntervals));
    } else if (intervals >= 1 && objects.size() >= 2) {
        if (cancelFlag)
            return;
        QList<int> others;
        for (int i = 1; i < objects.size(); ++i) {
            if (!others.contains(objects[i]))
                others.append(objects[i]);
        }
        QString start = meterTimeText(from);
        for (qint64 k = 1; k <= intervals; ++k) {
            const QString end = meterTimeText(qint64(from) + k * step + 900);
            QSqlQuery q;
            const bool ok = exec(q,
                                 QStringLiteral("SELECT to_char(min(datetime_data), 'YYYY-MM-DD HH24:MI:SS'), "
                                                "to_char(max(datetime_data), 'YYYY-MM-DD HH24:MI:SS') "
                                                "FROM archive.main_arch WHERE id_object = ? "
                                                "AND datetime_data >= ?::timestamp AND datetime_data <= ?::timestamp"),
                                 {reference, start, end});
            if (serverCancel)
                return;
            QString opening, closing;
            if (ok && q.next()) {
                opening = q.value(0).toString();
                closing = q.value(1).toString();
            }
            if (opening != closing) {
                // Reference: its rows at the two instants.
                QSqlQuery r;
                exec(r,
                     QStringLiteral("SELECT pwr::text, status, restored, id_object, "
                                    "to_char(datetime_data, 'YYYY-MM-DD HH24:MI:SS') FROM archive.main_arch "
                                    "WHERE id_object = ? AND datetime_data IN (?::timestamp, ?::timestamp) "
                                    "ORDER BY datetime_data"),
                     {reference, opening, closing});
                if (serverCancel)
                    return;
                QVector<MeterRow> refRows;
                QHash<int, QPair<MeterRow, MeterRow>> pairs; // per other object: (opening, closing)
                QSet<int> atOpening, atClosing;
                auto rowOf = [](const QSqlQuery& s) {
                    MeterRow m;
                    m.pwr = MeterDecimal::fromText(s.value(0).toString());
                    if (!m.pwr.isValid())
                        m.pwr = MeterDecimal::fromInt(0);
                    m.status = s.value(1).toInt();
                    m.restored = s.value(2).toBool();
                    m.object = s.value(3).toInt();
                    m.at = s.value(4).toString();
                    return m;
                };
                while (r.isActive() && r.next())
                    refRows.append(rowOf(r));
                const MeterEnds ends = meterEnds(refRows);
                if ((ends.firstTaken && ends.firstRestored) || (ends.lastTaken && ends.lastRestored)) {
                    referenceClean = false;
                    restoredTaken = true;
                }
                referenceUse.append(ends.consumption());

                QSqlQuery o;
                exec(o,
                     QStringLiteral("SELECT pwr::text, status, restored, id_object, "
                                    "to_char(datetime_data, 'YYYY-MM-DD HH24:MI:SS') FROM archive.main_arch "
                                    "WHERE id_object = ANY (?::int[]) AND datetime_data IN (?::timestamp, ?::timestamp) "
                                    "ORDER BY id_object, datetime_data"),
                     {pgIntArray(others), opening, closing});
                if (serverCancel)
                    return;
                while (o.isActive() && o.next()) {
                    const MeterRow m = rowOf(o);
                    if (m.at == opening) {
                        pairs[m.object].first = m;
                        atOpening.insert(m.object);
                    } else {
                        pairs[m.object].second = m;
                        atClosing.insert(m.object);
                    }
                }
                // Each other object between the same two instants; a missing row counts as a bad one.
                MeterDecimal total;
                for (int object : qAsConst(others)) {
                    if (cancelFlag)
                        return;
                    MeterRow first = pairs.value(object).first;
                    MeterRow last = pairs.value(object).second;
                    if (!atOpening.contains(object))
                        first.status = 1, first.restored = false;
                    if (!atClosing.contains(object))
                        last.status = 1, last.restored = false;
                    MeterDecimal a;
                    if (first.genuine()) {
                        a = first.pwr;
                    } else if (first.restoredRow()) {
                        a = first.pwr;
                        restoredTaken = true;
                        othersClean = false;
                    } else {
                        othersClean = false;
                        a = Get_last_pwr(object, opening, id);
                        if (serverCancel)
                            return;
                        if (!a.isValid())
                            continue; // no reading to start from: nothing known of this interval
                    }
                    MeterDecimal b = a;
                    if (last.genuine()) {
                        b = last.pwr;
                    } else if (last.restoredRow()) {
                        b = last.pwr;
                        restoredTaken = true;
                        othersClean = false;
                    } else {
                        othersClean = false;
                    }
                    if (!b.isPositive())
                        b = a;
                    total += b - a;
                }
                othersUse.append(total);
                closings.append(qint32(QDateTime::fromString(closing, QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                           .toSecsSinceEpoch()));
                start = closing;
            }
            if (k < intervals && cancelFlag)
                return;
        }
    }
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    out.setVersion(kStream);
    out << qint32(closings.size()) << referenceClean << othersClean << restoredTaken << reference;
    for (int i = 0; i < closings.size(); ++i)
        out << referenceUse[i].toDouble() << othersUse[i].toDouble() << closings[i];
    send(cmd, answer);
}
