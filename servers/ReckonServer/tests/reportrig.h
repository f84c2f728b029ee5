#pragma once

// Runs report jobs in the test's thread on the test database, and reads their answers with the
// layouts the report plug-in reads.

#include "servers/ReckonServer/report.h"

#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QDataStream>
#include <QPoint>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <functional>

struct JobAnswer
{
    QByteArray command;
    QByteArray data;
    int id = 0;
};

// Every message of one job except "Progress", in order.
inline QList<JobAnswer> runJob(const TestDatabase& tdb, const QByteArray& command, const QByteArray& request, int user = 0,
                               int* progressFrames = nullptr)
{
    Report job(command, request, user);
    QList<JobAnswer> out;
    int frames = 0;
    QObject::connect(&job, &Report::sendData, [&](QByteArray c, QByteArray d, QColor, int id) { out.append({c, d, id}); });
    QObject::connect(&job.progress, &Progress::sendData, [&](QByteArray, QByteArray, QColor, int) { ++frames; });
    job.openDataBase(tdb.db());
    job.run();
    if (progressFrames)
        *progressFrames = frames;
    return out;
}

// The reason of a job's one answer when it is a "KillReport" that says why (1 and a text); a
// null string for anything else (a cancel's bare 0, another answer, more answers).
inline QString killReason(const QList<JobAnswer>& answers)
{
    if (answers.size() != 1 || answers[0].command != "KillReport")
        return QString();
    QDataStream in(answers[0].data);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 code = 0;
    QString reason;
    in >> code >> reason;
    return in.status() == QDataStream::Ok && in.atEnd() && code == 1 ? reason : QString();
}

inline QByteArray request11(const std::function<void(QDataStream&)>& fill)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    fill(out);
    return bytes;
}

// One archive row: the base columns and any "sens_N"/"status_N" values.
struct ArchiveRow
{
    int time = 0;
    int x = 0;
    int y = 0;
    int speed = 0;
    QMap<QString, QVariant> extra;
    QString type = QStringLiteral("r");
};

inline bool insertRows(const TestDatabase& tdb, int objectId, const QList<ArchiveRow>& rows)
{
    for (const ArchiveRow& r : rows) {
        QStringList cols{"time_unix", "type", "id_object", "sens_1", "sens_2", "sens_3", "sens_4"};
        QVariantList vals{r.time, r.type, objectId, r.x, r.y, r.speed, 0};
        for (auto it = r.extra.begin(); it != r.extra.end(); ++it) {
            cols << it.key();
            vals << it.value();
        }
        QStringList marks;
        for (int i = 0; i < cols.size(); ++i)
            marks << QStringLiteral("?");
        QSqlQuery q(tdb.db());
        q.prepare(QStringLiteral("INSERT INTO archive.master_table (%1) VALUES (%2)").arg(cols.join(','), marks.join(',')));
        for (const QVariant& v : vals)
            q.addBindValue(v);
        if (!q.exec()) {
            qWarning() << q.lastError().text();
            return false;
        }
    }
    return true;
}

// Report 2's object block.
struct MileageBlock
{
    QList<int> starts;
    QList<double> lists[12]; // fields 2 to 13
    QList<int> firstTime, lastTime;
    QList<double> firstFuel, lastFuel;
    QList<QPoint> firstPoint, lastPoint;
    // After the last object: per interval the longest silence a filling / discharge went across.
    QList<double> fillingSilences, dischargeSilences;
};

// A report 2 (or 12) request over the intervals of dates: gaps and satellite loss on.
inline QByteArray mileageRequest(const QList<int>& objects, const DateList& dates, bool engine = false, int minFuel = 5)
{
    return request11([&](QDataStream& o) {
        o << qint32(dates.starts.value(0)) << qint32(dates.ends.value(dates.ends.size() - 1)) << objects << dates.starts
          << dates.ends << qint32(minFuel) << qint32(5) << true << true << engine;
    });
}

inline bool readMileage(const QByteArray& data, QList<int>& objects, QList<MileageBlock>& blocks)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    in >> objects;
    for (int i = 0; i < objects.size(); ++i) {
        MileageBlock b;
        in >> b.starts;
        for (auto& l : b.lists)
            in >> l;
        in >> b.firstTime >> b.lastTime >> b.firstFuel >> b.lastFuel >> b.firstPoint >> b.lastPoint;
        blocks << b;
    }
    for (int i = blocks.size() - objects.size(); i < blocks.size() && !in.atEnd(); ++i)
        in >> blocks[i].fillingSilences >> blocks[i].dischargeSilences;
    return in.status() == QDataStream::Ok && in.atEnd();
}
