// Event time stamps and check times in a zone with clock changes: the stamps of event texts are
// formatted from a cached local day, which must agree with the zone on the days the clock moves.

#include "servers/Routewatch/routewatch.h"

#include <QDateTime>
#include <QtTest>

#include <ctime>

class TestRouteCheckZone : public QObject
{
    Q_OBJECT

private slots:
    void stamps_data();
    void stamps();
    void checkTimesOnClockChangeDays_data();
    void checkTimesOnClockChangeDays();
};

void TestRouteCheckZone::stamps_data()
{
    QTest::addColumn<QString>("utc");
    // Spring forward 2026-03-29 01:00 UTC, fall back 2026-10-25 01:00 UTC.
    for (const char* t : {"2026-03-28T22:59:59", "2026-03-28T23:00:00", "2026-03-29T00:59:59", "2026-03-29T01:00:00",
                          "2026-03-29T12:00:00", "2026-03-29T21:59:59", "2026-03-29T22:00:00", "2026-10-24T22:00:00",
                          "2026-10-25T00:30:00", "2026-10-25T01:30:00", "2026-10-25T22:59:59", "2026-10-25T23:00:00",
                          "2026-07-01T00:00:00", "1999-12-31T23:30:00"})
        QTest::newRow(t) << QString::fromLatin1(t);
}

void TestRouteCheckZone::stamps()
{
    QFETCH(QString, utc);
    const QDateTime at = QDateTime::fromString(utc, Qt::ISODate);
    QVERIFY(at.isValid());
    const quint32 t = quint32(QDateTime(at.date(), at.time(), Qt::UTC).toSecsSinceEpoch());
    Route r(1);
    r.desc = QStringLiteral("R");
    RouteSectionData s;
    s.desc = QStringLiteral("S");
    s.tIn = 3600;
    s.tOut = 7200;
    s.deriveSchedule();
    CheckPointState st;
    QStringList list;
    // Stamps of three neighbouring instants in one message, in both orders, so that the cache
    // is met warm and cold.
    for (quint32 base : {t, t - 3600, t + 3600}) {
        Routewatch::makeMessage(&r, &s, true, base, t, t + 7200, st, 1, list);
        const QString fmt = QStringLiteral("hh:mm:ss dd.MM.yy");
        const auto local = [&](quint32 v) { return QDateTime::fromSecsSinceEpoch(v).toString(fmt); };
        QCOMPARE(list.at(1), local(base) + QStringLiteral(" - ") + local(t));
        QCOMPARE(list.at(2), local(t + 7200));
    }
}

void TestRouteCheckZone::checkTimesOnClockChangeDays_data()
{
    QTest::addColumn<QString>("day");
    QTest::addColumn<int>("type");
    QTest::newRow("spring forward, daily") << "2026-03-29" << int(RouteData::EveryDay);
    QTest::newRow("fall back, daily") << "2026-10-25" << int(RouteData::EveryDay);
    QTest::newRow("before spring forward, weekly") << "2026-03-23" << int(RouteData::Weekly);
    QTest::newRow("fall back month, monthly") << "2026-10-01" << int(RouteData::Monthly);
}

void TestRouteCheckZone::checkTimesOnClockChangeDays()
{
    QFETCH(QString, day);
    QFETCH(int, type);
    Route r(1);
    r.checkTimeType = type;
    const QDateTime midnight(QDate::fromString(day, Qt::ISODate), QTime(0, 0));
    const quint32 start = quint32(midnight.toSecsSinceEpoch());
    // A window inside the period and one across its end; both are so many seconds after the
    // start, and the late exit falls into the next calendar period.
    for (const QPair<int, int>& w : {qMakePair(10 * 3600, 11 * 3600), qMakePair(23 * 3600, 3600)}) {
        RouteSectionData s;
        s.tIn = w.first;
        s.tOut = w.second;
        s.deriveSchedule();
        const QDateTime exit = s.tOut < s.tIn ? QDateTime::fromSecsSinceEpoch(start).addSecs(s.tOut) : QDateTime();
        QCOMPARE(Routewatch::getCheckTime(&r, &s, false, start), quint32(qint64(start) + s.tIn));
        if (s.tOut >= s.tIn) {
            QCOMPARE(Routewatch::getCheckTime(&r, &s, true, start), quint32(qint64(start) + s.tOut));
        } else {
            QDateTime e = exit;
            e = type == RouteData::EveryDay ? e.addDays(1) : type == RouteData::Weekly ? e.addDays(7) : e.addMonths(1);
            QCOMPARE(Routewatch::getCheckTime(&r, &s, true, start), quint32(e.toSecsSinceEpoch()));
        }
    }
}

int main(int argc, char* argv[])
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QCoreApplication app(argc, argv);
    TestRouteCheckZone t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_routecheckzone.moc"
