// The route check without bus or database: state transitions, check periods, event texts, the
// route state sensor, occupancy and the tick, with a clock the test moves.

#include "servers/Routewatch/tests/rwrig.h"

#include <ctime>

namespace {
// Schedule times are seconds from the start of the period, here from local midnight; tests add
// them to the midnight of a day to get record times.
const int kIn = 8 * 3600;   // 08:00
const int kOut = 9 * 3600;  // 09:00
const int kX = 375000000, kY = 557000000; // a square of 1000 units from here
// Half the side away from the corner on both axes, so well within the square. kOutside lies 5000
// units off on both axes, well beyond its far edge.
const QPoint kInside(kX + 500, kY + 500);
const QPoint kOutside(kX + 5000, kY + 5000);
} // namespace

// Tests that need a server build their own rig, and those of the static functions need none. No
// state passes from one test or row to the next.
class TestRouteCheck : public QObject
{
    Q_OBJECT

private slots:
    void checkOneSect_data();
    void checkOneSect();
    void startMidnight_data();
    void startMidnight();
    void checkTime_data();
    void checkTime();
    void time2Str_data();
    void time2Str();
    void routeStateSensor_data();
    void routeStateSensor();
    void entryAndExitOncePerPeriod();
    void unscheduledReportsEveryChange();
    void currentPointTieTakesTheEarlier();
    void pointNotCurrentGivesNoEntry();
    void storedRecordOfAnotherDay();
    void overdueArrivalByTick();
    void tickNeverAdvancesLastTime();
    void lateRecordKeepsNoArrival_data();
    void lateRecordKeepsNoArrival();
    void lateRecordKeepsTickPosition();
    void futureRecordTickPosition_data();
    void futureRecordTickPosition();
    void disconnectedObjectOnlyOverdue();
    void occupancyAndSectionStates();
    void informationAndOtherFrames();
    void missingGraphicObjectSkipped();
    void routeStateToFeedersOnChange();
};

void TestRouteCheck::checkOneSect_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("current");
    QTest::addColumn<bool>("inside");
    QTest::addColumn<int>("dt"); // record time minus 08:00
    QTest::addColumn<bool>("overdueOn");
    QTest::addColumn<bool>("scheduled");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("newFlags");
    QTest::addColumn<int>("deviation");
    // Tolerances 300 s everywhere; window 08:00 - 09:00.
    QTest::newRow("entry on time") << 0x10 << true << true << 100 << true << true << true << 0x98 << 0;
    // Deviation counts from the edge of the tolerance, not from the scheduled time: 400 - 300 =
    // 100. Early entry works the same way with the sign turned, -400 + 300 = -100.
    QTest::newRow("entry late") << 0x10 << true << true << 400 << true << true << true << 0x9a << 100;
    QTest::newRow("entry early") << 0x10 << true << true << -400 << true << true << true << 0x99 << -100;
    // Without a schedule there is nothing to be late against, so the deviation stays 0 although
    // the new flags equal those of a late entry.
    QTest::newRow("entry, no schedule") << 0x10 << true << true << 0 << false << false << true << 0x9a << 0;
    QTest::newRow("exit on time") << 0x18 << false << false << 3600 << true << true << true << 0x90 << 0;
    // The exit is due at 3600 and tolerated until 3900, so leaving at 4000 is 100 seconds late.
    QTest::newRow("exit late") << 0x18 << false << false << 4000 << true << true << true << 0x92 << 100;
    // The object is still inside, so 0x08 stays while the overdue and late bits are added. The row
    // "exit late" differs in that the object has left.
    QTest::newRow("staying past the exit") << 0x18 << true << true << 4000 << true << true << true << 0x9e << 100;
    QTest::newRow("staying in time") << 0x18 << true << true << 3500 << true << true << false << 0x18 << 0;
    // With overdue checks off, the same moment as two rows above changes nothing: only a real
    // entry or exit can do so.
    QTest::newRow("staying, overdue checks off") << 0x18 << true << true << 4000 << false << true << false << 0x18 << 0;
    QTest::newRow("waiting past the entry") << 0x10 << false << false << 400 << true << true << true << 0x96 << 100;
    QTest::newRow("waiting in time") << 0x10 << false << false << 200 << true << true << false << 0x10 << 0;
    QTest::newRow("waiting, overdue checks off") << 0x10 << false << false << 400 << false << true << false << 0x10 << 0;
    // Inside a point that is not the current one, already overdue: nothing changes, the overdue
    // bit stays (clearing it would report a false exit).
    QTest::newRow("overdue, in a point not current") << 0x14 << false << true << 400 << false << true << false << 0x14 << 0;
    QTest::newRow("in a point not current") << 0x10 << false << true << 0 << true << false << false << 0x10 << 0;
    // The entry clears the overdue bit and is reported late by 500 - 300 = 200 seconds, so an
    // arrival already declared missing is still reported when it happens.
    QTest::newRow("overdue arrival, then entry") << 0x16 << true << true << 500 << true << true << true << 0x9a << 200;
    QTest::newRow("visited bit carried") << 0x30 << true << true << 0 << true << true << true << 0xb8 << 0;
}

void TestRouteCheck::checkOneSect()
{
    QFETCH(int, flags);
    QFETCH(bool, current);
    QFETCH(bool, inside);
    QFETCH(int, dt);
    QFETCH(bool, overdueOn);
    QFETCH(bool, scheduled);
    RwRig rig;
    const quint32 base = quint32(RwRig::local(QStringLiteral("2026-03-10 00:00:00")));
    // A time of -1 means that the section has no schedule. The entry and exit times passed to the
    // check below stay the same in that case, so the section itself has to tell.
    std::unique_ptr<RouteSectionData> s(RwRig::section(1, QStringLiteral("S"), {1}, scheduled ? kIn : -1,
                                                       scheduled ? kOut : -1));
    Route r(1);
    r.tStart = base - 86400;
    CheckPointState st;
    st.flags = quint8(flags);
    // An arbitrary value that no row expects. It shows that a call without a change leaves the
    // deviation alone and that a change overwrites it.
    st.deviation = 77;
    const quint32 t = base + kIn + dt;
    const bool changed = rig.k->checkOneSect(&r, s.get(), current, inside, t, base + kIn, base + kOut, overdueOn, st);
    QTEST(changed, "changed");
    QTEST(int(st.flags), "newFlags");
    // Only a change may touch deviation and time; the time then becomes that of the record.
    if (changed) {
        QTEST(int(st.deviation), "deviation");
        QCOMPARE(st.time, t);
    } else {
        QCOMPARE(st.deviation, 77);
    }
}

void TestRouteCheck::startMidnight_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("at");
    QTest::addColumn<int>("tIn");
    QTest::addColumn<int>("tOut");
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("period");
    QTest::newRow("daily") << 1 << "2026-03-10 15:00:00" << kIn << kOut << "2026-03-10 00:00:00" << 86400;
    QTest::newRow("daily, just after midnight") << 1 << "2026-03-10 00:00:01" << kIn << kOut << "2026-03-10 00:00:00" << 86400;
    // 23:00 to 01:00 with 300 s late exit: until 01:05 the time belongs to the day before.
    QTest::newRow("window over midnight, 00:30") << 1 << "2026-03-10 00:30:00" << 23 * 3600 << 3600
                                                 << "2026-03-09 00:00:00" << 86400;
    QTest::newRow("window over midnight, 01:06") << 1 << "2026-03-10 01:06:00" << 23 * 3600 << 3600
                                                 << "2026-03-10 00:00:00" << 86400;
    // Weeks begin on Monday, so Sunday the 15th still belongs to the week of the 9th. The length
    // is 7 * 86400 = 604800.
    QTest::newRow("weekly, a Sunday") << 2 << "2026-03-15 12:00:00" << kIn << kOut << "2026-03-09 00:00:00" << 604800;
    QTest::newRow("weekly, a Monday") << 2 << "2026-03-09 00:00:00" << kIn << kOut << "2026-03-09 00:00:00" << 604800;
    // The length follows the calendar month, 28 days here and 29 in the leap year of the next row.
    QTest::newRow("monthly, February") << 3 << "2026-02-28 23:59:59" << kIn << kOut << "2026-02-01 00:00:00"
                                       << 28 * 86400;
    QTest::newRow("monthly, leap February") << 3 << "2028-02-29 10:00:00" << kIn << kOut << "2028-02-01 00:00:00"
                                            << 29 * 86400;
    QTest::newRow("monthly over the month end, March 1st") << 3 << "2026-03-01 00:10:00" << 27 * 86400 << 3600
                                                           << "2026-02-01 00:00:00" << 31 * 86400;
    // Type 0 has no repeating period: it starts at the route's own start time, and the -1 makes
    // the test expect the whole span up to the stop time as its length.
    QTest::newRow("at start") << 0 << "2026-03-10 15:00:00" << kIn << kOut << "2026-03-01 00:00:00" << -1;
}

void TestRouteCheck::startMidnight()
{
    QFETCH(int, type);
    QFETCH(QString, at);
    QFETCH(int, tIn);
    QFETCH(int, tOut);
    QFETCH(QString, start);
    QFETCH(int, period);
    Route r(1);
    r.checkTimeType = type;
    r.tStart = quint32(RwRig::local(QStringLiteral("2026-03-01 00:00:00")));
    // The largest 32-bit value, so the route does not end within the dates tested.
    r.tStop = 4294967295u;
    // The window of a section can move the result to the period before, so the route needs one
    // even where only the date seems to matter.
    r.sections.append(RwRig::section(1, QStringLiteral("S"), {}, tIn, tOut));
    quint32 len = 0;
    QCOMPARE(qint64(Routewatch::getStartMidnight(&r, quint32(RwRig::local(at)), &len)), RwRig::local(start));
    if (period > 0)
        QCOMPARE(int(len), period);
    else
        QCOMPARE(len, r.tStop - r.tStart);
}

void TestRouteCheck::checkTime_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("tIn");
    QTest::addColumn<int>("tOut");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("exit");
    const QString start = QStringLiteral("2026-01-31 00:00:00");
    QTest::newRow("daily") << 1 << kIn << kOut << "2026-01-31 08:00:00" << "2026-01-31 09:00:00";
    // An exit time smaller than the entry time means the next period: 01:00 on the day after.
    QTest::newRow("daily over midnight") << 1 << 23 * 3600 << 3600 << "2026-01-31 23:00:00" << "2026-02-01 01:00:00";
    // The period starts on January 31st. Entry is six days later, and the exit falls one hour into
    // the following week, seven days after the start.
    QTest::newRow("weekly over the week end") << 2 << 6 * 86400 << 3600 << "2026-02-06 00:00:00" << "2026-02-07 01:00:00";
    // One month after January 31st would be February 31st, so the date falls back to the last day
    // of February, the 28th.
    QTest::newRow("monthly over the month end") << 3 << 23 * 3600 << 3600 << "2026-01-31 23:00:00" << "2026-02-28 01:00:00";
    QTest::newRow("at start, window") << 0 << 600 << 1200 << "2026-01-31 00:10:00" << "2026-01-31 00:20:00";
    // A period of type 0 has no successor to which an earlier exit could belong, so there is no
    // exit time. The empty text stands for the largest 32-bit value.
    QTest::newRow("at start, exit before entry") << 0 << 1200 << 600 << "2026-01-31 00:20:00" << "";
}

void TestRouteCheck::checkTime()
{
    QFETCH(int, type);
    QFETCH(int, tIn);
    QFETCH(int, tOut);
    QFETCH(QString, entry);
    QFETCH(QString, exit);
    Route r(1);
    r.checkTimeType = type;
    std::unique_ptr<RouteSectionData> s(RwRig::section(1, QStringLiteral("S"), {}, tIn, tOut));
    const quint32 p = quint32(RwRig::local(QStringLiteral("2026-01-31 00:00:00")));
    // The flag selects the entry time when false and the exit time when true; both count from the
    // period start given as the last argument.
    QCOMPARE(qint64(Routewatch::getCheckTime(&r, s.get(), false, p)), RwRig::local(entry));
    const quint32 out = Routewatch::getCheckTime(&r, s.get(), true, p);
    if (exit.isEmpty())
        QCOMPARE(out, 4294967295u);
    else
        QCOMPARE(qint64(out), RwRig::local(exit));
}

void TestRouteCheck::time2Str_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    // 3725 = 3600 + 2 * 60 + 5. The leading space and the closing full stop belong to the result,
    // as it is put into event texts as it stands, which explains the double space in "графика.
    // 00:01:40".
    QTest::newRow("3725") << 3725 << " 01:02:05. ";
    QTest::newRow("86399") << 86399 << " 23:59:59. ";
    // Days appear only from a full 86400 seconds on; one second less is still written as 23:59:59.
    QTest::newRow("86400") << 86400 << " 1 days 00:00:00. ";
    QTest::newRow("90061") << 90061 << " 1 days 01:01:01. ";
    QTest::newRow("0") << 0 << " 00:00:00. ";
}

void TestRouteCheck::time2Str()
{
    QFETCH(int, seconds);
    QTEST(Routewatch::time2Str(seconds), "text");
}

void TestRouteCheck::routeStateSensor_data()
{
    QTest::addColumn<int>("best");
    QTest::addColumn<int>("status");
    QTest::addColumn<float>("value");
    // Negative codes stand for states without a position, each with its own status and the value
    // 0. Zero means checked but in no point, and a positive code is the graphic object the record
    // lies in.
    QTest::newRow("connection lost") << -3 << 4 << 0.0f;
    QTest::newRow("not checked") << -2 << 2 << 0.0f;
    QTest::newRow("no rule") << -1 << 3 << 0.0f;
    QTest::newRow("in no check point") << 0 << 0 << 0.0f;
    QTest::newRow("in object 101") << 101 << 1 << 101.0f;
}

void TestRouteCheck::routeStateSensor()
{
    QFETCH(int, best);
    const Sensor s = Routewatch::routeStateSensor(best);
    QCOMPARE(int(s.mark), 255);
    QCOMPARE(int(s.type), 52);
    QTEST(int(s.status), "status");
    QTEST(s.value, "value");
}

void TestRouteCheck::entryAndExitOncePerPeriod()
{
    RwRig rig;
    rig.square(101, kX, kY, 1000);
    rig.route(5, 1, {7}, {RwRig::section(1, QStringLiteral("S1"), {101}, kIn, kOut)},
              quint32(RwRig::local(QStringLiteral("2026-03-01 00:00:00"))));
    const qint64 day = RwRig::local(QStringLiteral("2026-03-10 00:00:00"));
    // The clock is set to the time of the record, so the record counts as current and its event is
    // sent out.
    rig.clock = day + kIn + 60;
    rig.feed(RwRig::record(7, day + kIn + 60, kInside.x(), kInside.y()));
    // Sixty seconds after 08:00 is within the tolerance of 300, hence "on schedule" without a
    // deviation.
    QCOMPARE(rig.informations(),
             QStringList{"R - S1. 08:00:00 10.03.26 - 09:00:00 10.03.26. Вход в контрольную точку. {64}. Движение по графику. "});
    QCOMPARE(rig.logTexts(), rig.informations());
    QList<RecordMessage> a = rig.archived();
    QCOMPARE(a.size(), 1);
    // The state is added to the archived record itself as sensor 52, here status 1 with the id of
    // the square as value.
    const Sensor* s52 = RwRig::sensor(a.first().record, 52);
    QVERIFY(s52);
    QCOMPARE(int(s52->status), 1);
    QCOMPARE(s52->value, 101.0f);
    QCOMPARE(a.first().kind, qint8('r'));
    QCOMPARE(rig.named("NavData").size(), 1);
    QCOMPARE(rig.named("ServerMessage").size(), 1);
    QCOMPARE(rig.named("ServerMessage").first().a2, QByteArray("Sensors_update"));

    rig.clear();
    // 09:06:40 is 100 seconds past the tolerated exit at 09:05, which gives the 00:01:40 in the
    // text.
    rig.clock = day + kOut + 400;
    rig.feed(RwRig::record(7, day + kOut + 400, kOutside.x(), kOutside.y()));
    QCOMPARE(rig.informations(),
             QStringList{"R - S1. 08:00:00 10.03.26 - 09:00:00 10.03.26. Выход из контрольной точки. {65}. "
                         "Отставание от графика.  00:01:40. "});
    // Fresh bit gone: a second visit the same day is silent.
    rig.clear();
    rig.clock = day + kOut + 500;
    rig.feed(RwRig::record(7, day + kOut + 500, kInside.x(), kInside.y()));
    rig.feed(RwRig::record(7, day + kOut + 600, kOutside.x(), kOutside.y()));
    QVERIFY(rig.informations().isEmpty());
    // The next day reports again.
    rig.clear();
    // A new day starts a new period, so the point may report its entry once more.
    rig.clock = day + 86400 + kIn;
    rig.feed(RwRig::record(7, day + 86400 + kIn, kInside.x(), kInside.y()));
    QCOMPARE(rig.informations().size(), 1);
}

void TestRouteCheck::unscheduledReportsEveryChange()
{
    RwRig rig;
    rig.square(101, kX, kY, 1000);
    rig.route(5, 1, {7}, {RwRig::section(1, QStringLiteral("S1"), {101}, -1, -1)}, 1);
    const qint64 t = RwRig::local(QStringLiteral("2026-03-10 12:00:00"));
    rig.clock = t;
    // Two complete visits ten seconds apart. With a schedule the second would stay silent; without
    // one each entry and each exit is reported.
    for (int i = 0; i < 2; ++i) {
        rig.feed(RwRig::record(7, t + i * 20, kInside.x(), kInside.y()));
        rig.feed(RwRig::record(7, t + i * 20 + 10, kOutside.x(), kOutside.y()));
    }
    // The lone full stop after the section name is where the schedule window would stand.
    QCOMPARE(rig.informations(),
             QStringList({"R - S1. . Вход в зону наблюдения. {58}. ", "R - S1. . Выход из зоны наблюдения. {59}. ",
                          "R - S1. . Вход в зону наблюдения. {58}. ", "R - S1. . Выход из зоны наблюдения. {59}. "}));
}

void TestRouteCheck::currentPointTieTakesTheEarlier()
{
    RwRig rig;
    rig.square(101, kX, kY, 1000);
    rig.square(102, kX, kY, 1000);
    // Within both windows the distance is to the exit: 3600 s for both, so the earlier wins.
    rig.route(5, 1, {7},
              {RwRig::section(1, QStringLiteral("A"), {101}, kIn, kOut, 0),
               RwRig::section(2, QStringLiteral("B"), {102}, kIn, kOut, 0)},
              1);
    const qint64 t = RwRig::local(QStringLiteral("2026-03-10 08:00:00"));
    rig.clock = t;
    int gobj = 0, code = 0;
    // Called directly, since the graphic object chosen comes back through gobj, which feed() would
    // not show.
    rig.k->checkRouteGeneral(rig.k->mapRoutes.value(5), RwRig::record(7, t, kInside.x(), kInside.y()), true, 'r',
                             gobj, code);
    QCOMPARE(gobj, 101);
    QCOMPARE(code, 0);
    // Both squares cover the position, but only the current point may report an entry.
    QCOMPARE(rig.informations().size(), 1);
    QVERIFY(rig.informations().first().contains(QStringLiteral("R - A.")));
    // Nearer the exit of the second window than to the first: the second is current.
    rig.k->mapRoutes.value(5)->sections[1]->tOut = kOut - 1800;
    // Needed after changing tOut by hand, so that the values derived from the schedule match it
    // again.
    rig.k->mapRoutes.value(5)->sections[1]->deriveSchedule();
    // Forgets the entry into the first point, so that the second check starts from a clean state.
    rig.k->mapGenResults.clear();
    rig.k->checkRouteGeneral(rig.k->mapRoutes.value(5), RwRig::record(7, t, kInside.x(), kInside.y()), true, 'r',
                             gobj, code);
    QCOMPARE(gobj, 102);
}

void TestRouteCheck::pointNotCurrentGivesNoEntry()
{
    RwRig rig;
    rig.square(101, kX, kY, 1000);
    rig.square(102, kX, kY, 1000);
    // Both points share the same square, but at 08:10 the window of B is almost twelve hours away,
    // so A is current and B must stay silent.
    rig.route(5, 1, {7},
              {RwRig::section(1, QStringLiteral("A"), {101}, kIn, kOut, 0),
               RwRig::section(2, QStringLiteral("B"), {102}, 20 * 3600, 21 * 3600, 0)},
              1);
    const qint64 t = RwRig::local(QStringLiteral("2026-03-10 08:10:00"));
    rig.clock = t;
    rig.feed(RwRig::record(7, t, kInside.x(), kInside.y(), true, false));
    QCOMPARE(rig.informations().size(), 1);
    QVERIFY(rig.informations().first().startsWith(QStringLiteral("R - A.")));
}

void TestRouteCheck::storedRecordOfAnotherDay()
{
    RwRig rig;
    rig.square(101, kX, kY, 1000);
    rig.route(5, 1, {7}, {RwRig::section(1, QStringLiteral("S1"), {101}, kIn, kOut)}, 1);
    const qint64 day = RwRig::local(QStringLiteral("2026-03-10 00:00:00"));
    rig.clock = day + 12 * 3600;
    // The record is from 08:00 of the day before, inside the point and on schedule. It goes to the
    // archive with its route state but must not count as today's visit.
    rig.feed(RwRig::record(7, day - 86400 + kIn, kInside.x(), kInside.y()), 'a');
    QVERIFY(rig.informations().isEmpty());
    QVERIFY(rig.logTexts().isEmpty());
    QCOMPARE(rig.archived().size(), 1);
    QCOMPARE(rig.archived().first().kind, qint8('a'));
    QVERIFY(RwRig::sensor(rig.archived().first().record, 52));
    QVERIFY(rig.named("NavData").isEmpty());
    // Had the old record set the Inside bit, today's real entry would look like staying and not be
    // reported.
    QVERIFY(!(rig.k->mapGenResults.value(5).value(7).points.value(1).flags & CheckPointState::Inside));
    // A stored record of today changes state but sends no message.
    rig.clear();
    rig.feed(RwRig::record(7, day + kIn, kInside.x(), kInside.y()), 'a');
    QVERIFY(rig.logTexts().isEmpty());
    QVERIFY(rig.k->mapGenResults.value(5).value(7).points.value(1).flags & CheckPointState::Inside);
}

void TestRouteCheck::overdueArrivalByTick()
{
    RwRig rig;
    rig.square(101, kX, kY, 1000);
    rig.route(5, 1, {7, 8}, {RwRig::section(1, QStringLiteral("S1"), {101}, kIn, kOut)}, 1);
    const qint64 day = RwRig::local(QStringLiteral("2026-03-10 00:00:00"));
    rig.k->mapLastMobdata.insert(7, RwRig::record(7, day + 3600, kOutside.x(), kOutside.y()));
    // 08:01:40, past the entry time but within its tolerance.
    rig.clock = day + kIn + 100;
    // The first tick only asks for the settings and checks nothing, so other tests call it once
    // before the tick they mean.
    rig.k->checkScheduleOnTimer();
    QCOMPARE(rig.named("ServerMessage").size(), 1);
    QCOMPARE(rig.named("ServerMessage").first().a2, QByteArray("Load_settings"));
    QVERIFY(rig.archived().isEmpty());
    rig.clear();
    rig.k->checkScheduleOnTimer(); // before 08:05: nothing overdue yet
    QVERIFY(rig.informations().isEmpty());
    QCOMPARE(rig.archived().size(), 1); // object 7 only: 8 has no last record
    // The tick publishes a record of its own kind that carries only the route state and keeps the
    // time of the last real record, not that of the tick.
    const RecordMessage z = rig.archived().first();
    QCOMPARE(z.kind, qint8('z'));
    QCOMPARE(z.record.sensors.size(), 1);
    QCOMPARE(int(RwRig::sensor(z.record, 52)->status), 0);
    QCOMPARE(z.record.time_unix, int(day + 3600));
    rig.clear();
    // 08:06:40 is past the tolerated entry at 08:05, so now the missing arrival is reported.
    rig.clock = day + kIn + 400;
    rig.k->checkScheduleOnTimer();
    QCOMPARE(rig.informations(),
             QStringList{"R - S1. 08:00:00 10.03.26 - 09:00:00 10.03.26. Нет прибытия в контрольную точку. {66}. "});
    // Object 8 (no last record) is checked but never published.
    for (const RecordMessage& m : rig.archived())
        QCOMPARE(m.record.id, 7);
    rig.clear();
    // The overdue bit is already set, so a further tick does not repeat the event.
    rig.k->checkScheduleOnTimer();
    QVERIFY(rig.informations().isEmpty());
}

void TestRouteCheck::tickNeverAdvancesLastTime()
{
    RwRig rig;
    rig.square(101, kX, kY, 1000);
    rig.route(5, 1, {7}, {RwRig::section(1, QStringLiteral("S1"), {101}, -1, -1)}, 1);
    const qint64 t = RwRig::local(QStringLiteral("2026-03-10 12:00:00"));
    // The last known record is 100 seconds older than the tick below. If the tick made its own
    // time the last one, the delayed record at t - 10 would be taken for outdated.
    rig.k->mapLastMobdata.insert(7, RwRig::record(7, t - 100, kOutside.x(), kOutside.y()));
    rig.k->checkScheduleOnTimer();
    rig.clock = t;
    rig.k->checkScheduleOnTimer();
    rig.clear();
    // A live record from before the tick, delayed: still applied.
    rig.feed(RwRig::record(7, t - 10, kInside.x(), kInside.y()));
    QCOMPARE(rig.informations().size(), 1);
    // An older one than that is not.
    rig.clear();
    // Compared with the record at t - 10, which was applied just before; so this exit is dropped.
    rig.feed(RwRig::record(7, t - 20, kOutside.x(), kOutside.y()));
    QVERIFY(rig.informations().isEmpty());
}

void TestRouteCheck::lateRecordKeepsNoArrival_data()
{
    QTest::addColumn<bool>("inside");
    QTest::newRow("late record outside the point") << false;
    QTest::newRow("late record inside the point") << true;
}

// The tick at 08:06:40 declares "no arrival" (deadline 08:05); a record stamped 08:03:20 that
// arrives afterwards neither reports an exit "on schedule" nor silences the point: the real entry
// at 08:30 is still reported, 25 minutes late (08:30 - 08:05).
void TestRouteCheck::lateRecordKeepsNoArrival()
{
    QFETCH(bool, inside);
    RwRig rig;
    rig.square(101, kX, kY, 1000);
    rig.route(5, 1, {7}, {RwRig::section(1, QStringLiteral("S1"), {101}, kIn, kOut)}, 1);
    const qint64 day = RwRig::local(QStringLiteral("2026-03-10 00:00:00"));
    // The tick needs a last record to check from, here one outside the point at 07:00, more than
    // an hour before the arrival is due.
    rig.k->mapLastMobdata.insert(7, RwRig::record(7, day + 7 * 3600, kOutside.x(), kOutside.y()));
    rig.clock = day + kIn + 400;
    rig.k->checkScheduleOnTimer(); // settings only
    rig.k->checkScheduleOnTimer();
    QCOMPARE(rig.informations(),
             QStringList{"R - S1. 08:00:00 10.03.26 - 09:00:00 10.03.26. Нет прибытия в контрольную точку. {66}. "});
    rig.clear();
    const QPoint late = inside ? kInside : kOutside;
    rig.feed(RwRig::record(7, day + kIn + 200, late.x(), late.y()));
    QVERIFY(rig.informations().isEmpty());
    // The late record must leave the overdue bit alone, in both rows. Clearing it would count as a
    // change of state and spoil the real entry that follows.
    QVERIFY(rig.k->mapGenResults.value(5).value(7).points.value(1).flags & CheckPointState::Overdue);
    rig.clock = day + kIn + 1800;
    rig.feed(RwRig::record(7, day + kIn + 1800, kInside.x(), kInside.y()));
    QCOMPARE(rig.informations(),
             QStringList{"R - S1. 08:00:00 10.03.26 - 09:00:00 10.03.26. Вход в контрольную точку. {64}. "
                         "Отставание от графика.  00:25:00. "});
}

// A record that arrives after a newer one is not the position the tick checks from: no false
// exit on the next tick.
void TestRouteCheck::lateRecordKeepsTickPosition()
{
    RwRig rig;
    rig.square(101, kX, kY, 1000);
    rig.route(5, 1, {7}, {RwRig::section(1, QStringLiteral("S1"), {101}, -1, -1)}, 1);
    const qint64 t = RwRig::local(QStringLiteral("2026-03-10 12:00:00"));
    rig.clock = t;
    rig.k->checkScheduleOnTimer(); // settings only
    rig.feed(RwRig::record(7, t, kInside.x(), kInside.y()));
    QCOMPARE(rig.informations(), QStringList{"R - S1. . Вход в зону наблюдения. {58}. "});
    rig.clear();
    // Older than the record already applied and outside the square. As the last position it would
    // make the next tick see an exit that never happened.
    rig.feed(RwRig::record(7, t - 10, kOutside.x(), kOutside.y()));
    QCOMPARE(rig.k->mapLastMobdata.value(7).time_unix, int(t));
    rig.clock = t + 30;
    rig.k->checkScheduleOnTimer();
    QVERIFY(rig.informations().isEmpty());
    // The object still counts as inside after the tick, which shows that the tick used the record
    // at t.
    QCOMPARE(rig.k->mapGenResults.value(5).value(7).points.value(1).flags & CheckPointState::Inside,
             int(CheckPointState::Inside));
}

void TestRouteCheck::futureRecordTickPosition_data()
{
    QTest::addColumn<int>("ahead");
    QTest::addColumn<bool>("taken");
    // The limit is inclusive: 150 seconds ahead is still taken, 151 is not.
    QTest::newRow("150 s ahead: within the live window") << 150 << true;
    QTest::newRow("151 s ahead") << 151 << false;
    QTest::newRow("a day ahead") << 86400 << false;
}

// A record dated ahead of the server's clock by more than the receivers' live window is not the
// position the tick checks from: a clock-skewed device would otherwise hold it until real time
// caught up with it.
void TestRouteCheck::futureRecordTickPosition()
{
    QFETCH(int, ahead);
    QFETCH(bool, taken);
    RwRig rig;
    rig.square(101, kX, kY, 1000);
    rig.route(5, 1, {7}, {RwRig::section(1, QStringLiteral("S1"), {101}, -1, -1)}, 1);
    const qint64 t = RwRig::local(QStringLiteral("2026-03-10 12:00:00"));
    rig.clock = t;
    rig.k->checkScheduleOnTimer(); // settings only
    rig.feed(RwRig::record(7, t, kInside.x(), kInside.y()));
    rig.feed(RwRig::record(7, t + ahead, kOutside.x(), kOutside.y()));
    // If the record was refused, the last position stays that of the record at t.
    QCOMPARE(rig.k->mapLastMobdata.value(7).time_unix, int(taken ? t + ahead : t));
    // A later record of the present still becomes the position.
    rig.clock = t + 20;
    rig.feed(RwRig::record(7, t + 20, kInside.x(), kInside.y()));
    // A record accepted at t + 150 is newer than this one and stays. After a refused record, t +
    // 20 is newer than t and takes over.
    QCOMPARE(rig.k->mapLastMobdata.value(7).time_unix, int(taken ? t + ahead : t + 20));
}

void TestRouteCheck::disconnectedObjectOnlyOverdue()
{
    RwRig rig;
    rig.square(101, kX, kY, 1000);
    rig.route(5, 1, {7}, {RwRig::section(1, QStringLiteral("S1"), {101}, kIn, kOut)}, 1);
    const qint64 day = RwRig::local(QStringLiteral("2026-03-10 00:00:00"));
    rig.k->listDiscon.insert(7);
    rig.clock = day + kIn;
    rig.feed(RwRig::record(7, day + kIn, kInside.x(), kInside.y()));
    // The entry of a disconnected object sends no text.
    QVERIFY(rig.informations().isEmpty());
    rig.clock = day + kOut + 400;
    rig.feed(RwRig::record(7, day + kOut + 400, kInside.x(), kInside.y()));
    QCOMPARE(rig.informations().size(), 1);
    // The text carries {67}, not the {66} of a missing arrival: the silent entry was still noted,
    // and the object is now reported for staying past 09:05.
    QVERIFY(rig.informations().first().contains(QStringLiteral("{67}")));
}

void TestRouteCheck::occupancyAndSectionStates()
{
    RwRig rig;
    rig.square(101, kX, kY, 1000);
    rig.route(5, 1, {7, 8}, {RwRig::section(3, QStringLiteral("S3"), {101}, -1, -1)}, 1);
    const qint64 t = RwRig::local(QStringLiteral("2026-03-10 12:00:00"));
    rig.clock = t;
    // Decodes each message as a route id followed by pairs of section number and state. A section
    // number of 0 ends the list, and the status check ends it if the data is cut short.
    auto states = [&] {
        QList<QPair<int, int>> r;
        for (const SentAction& a : rig.named("Every_sections_state")) {
            QDataStream s(a.a3);
            s.setVersion(QDataStream::Qt_4_5);
            qint32 route = 0, n = 0, v = 0;
            s >> route;
            while (true) {
                s >> n;
                if (n == 0 || s.status() != QDataStream::Ok)
                    break;
                s >> v;
                r.append({n, v});
            }
        }
        return r;
    };
    // The section is occupied from the first object in to the last one out: 7 enters and sends 1,
    // 8 enters and changes nothing, 7 leaves while 8 is still inside, and only when 8 leaves is 0
    // sent.
    rig.feed(RwRig::record(7, t, kInside.x(), kInside.y()));
    rig.feed(RwRig::record(8, t, kInside.x(), kInside.y()));
    rig.feed(RwRig::record(7, t + 1, kOutside.x(), kOutside.y()));
    // An object the rule does not list changes nothing.
    rig.feed(RwRig::record(9, t + 1, kOutside.x(), kOutside.y()));
    rig.feed(RwRig::record(8, t + 2, kOutside.x(), kOutside.y()));
    QCOMPARE(states(), (QList<QPair<int, int>>{{3, 1}, {3, 0}}));
    // Four 32-bit numbers: route 5, section 3, state 1 and the closing 0.
    QCOMPARE(rig.named("Every_sections_state").first().a3.toHex(), QByteArray("00000005000000030000000100000000"));
    rig.clear();
    // Sends the present state on request although nothing has changed since the last message.
    rig.k->calcEverySectionsState(rig.k->mapRoutes.value(5), false);
    QCOMPARE(states(), (QList<QPair<int, int>>{{3, 0}}));
}

void TestRouteCheck::informationAndOtherFrames()
{
    RwRig rig;
    MobData m = RwRig::record(7, 1000, 1, 2, false);
    // Without sensor 13: not checked, status 2.
    rig.feed(m);
    QCOMPARE(int(RwRig::sensor(rig.archived().first().record, 52)->status), 2);
    // Checked, but no rule loaded: status 3.
    rig.clear();
    rig.feed(RwRig::record(7, 1000, 1, 2));
    QCOMPARE(int(RwRig::sensor(rig.archived().first().record, 52)->status), 3);
    // An information frame goes on unchanged to the archive and the mail server.
    rig.clear();
    QByteArray info = QByteArrayLiteral("\x01\x02whatever");
    rig.k->NewData(BusDataInformation, info, nullptr);
    QCOMPARE(rig.frames.size(), 2);
    QCOMPARE(rig.frames[0].to, QStringLiteral("DOvariro1"));
    QCOMPARE(rig.frames[1].to, QStringLiteral("Mailherald1"));
    QCOMPARE(rig.frames[1].payload, info);
    // A short record frame is dropped, nothing sent.
    rig.clear();
    // The length is given because the content is zero bytes; taken as a C string the array would
    // be empty.
    QByteArray shortFrame("\x00\x00", 2);
    rig.k->NewData(BusDataRecord, shortFrame, nullptr);
    QVERIFY(rig.frames.isEmpty());
    // With input echo on, every frame is echoed first.
    rig.k->inputDataOn = true;
    rig.k->NewData(BusDataInformation, info, nullptr);
    QCOMPARE(rig.actions.first().a1, QByteArray("InData"));
    // Connection lost: status 4, published, not archived.
    rig.clear();
    QByteArray req;
    {
        QDataStream s(&req, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_4_5);
        // The request is a record followed by the connection flag, where false means lost.
        s << RwRig::record(7, 1000, 1, 2) << false;
    }
    QByteArray cmd("Connection_state_changed");
    // User 5 is turned away and user 0, used for the next call, is accepted. As the refused call
    // must send nothing, the NavData counted below comes from the second one.
    rig.k->AdminCommand(cmd, req, 5, nullptr); // a user may not send it
    QVERIFY(rig.actions.isEmpty());
    rig.k->AdminCommand(cmd, req, 0, nullptr);
    QVERIFY(rig.archived().isEmpty());
    QCOMPARE(rig.named("NavData").size(), 1);
    QVERIFY(rig.k->listDiscon.contains(7));
}

void TestRouteCheck::missingGraphicObjectSkipped()
{
    RwRig rig;
    rig.square(102, kX, kY, 1000);
    // There is no square for 999. The check has to go on to 102 instead of giving up on the
    // section, and the value shows which object was found.
    rig.route(5, 1, {7}, {RwRig::section(1, QStringLiteral("S1"), {999, 102}, -1, -1)}, 1);
    const qint64 t = RwRig::local(QStringLiteral("2026-03-10 12:00:00"));
    rig.clock = t;
    rig.feed(RwRig::record(7, t, kInside.x(), kInside.y()));
    QCOMPARE(rig.informations().size(), 1);
    QCOMPARE(RwRig::sensor(rig.archived().first().record, 52)->value, 102.0f);
}

// The route state goes, as "Sensors_update" by name, to the server that handed the record in,
// only when it differs from what that server was told; no notice goes to every server.
void TestRouteCheck::routeStateToFeedersOnChange()
{
    RwRig rig;
    rig.clock = 1000;
    // Two links with different peer names. What each server has been told is kept apart, as the
    // steps below show.
    TMyLocalSocket watch1, watch2;
    watch1.peerName = "Watchserver1";
    watch2.peerName = "Watchserver2";
    // Turns each message into "server command object status" and then clears the rig, so each call
    // returns only what was sent since the one before. Sorting makes the result independent of the
    // sending order.
    auto told = [&]() {
        QStringList r;
        for (const SentAction& a : rig.named("MessageToServerPlugin")) {
            QDataStream in(a.a2);
            in.setVersion(QDataStream::Qt_4_5);
            QByteArray target, command;
            in >> target >> command;
            QDataStream body(a.a3);
            body.setVersion(QDataStream::Qt_4_5);
            MobData m;
            body >> m;
            const Sensor* s = RwRig::sensor(m, 52);
            r.append(QStringLiteral("%1 %2 %3 %4").arg(QString::fromUtf8(target), QString::fromUtf8(command)).arg(m.id)
                         .arg(s ? s->status : -1));
        }
        rig.clear();
        r.sort();
        return r;
    };
    // No routes: a checked record's state is "no route" (status 3), an unchecked one's 2.
    rig.feed(RwRig::record(7, 1000, 1, 1), 'r', &watch1);
    QCOMPARE(told(), QStringList{"Watchserver1 Sensors_update 7 3"});
    // Position and time change but the state stays 3, so neither record causes a message.
    rig.feed(RwRig::record(7, 1001, 2, 2), 'r', &watch1);
    rig.feed(RwRig::record(7, 1002, 3, 3), 'r', &watch1);
    QCOMPARE(told(), QStringList());
    rig.feed(RwRig::record(7, 1003, 3, 3, false), 'r', &watch1);
    QCOMPARE(told(), QStringList{"Watchserver1 Sensors_update 7 2"});
    // States are remembered for each object: object 8 has not been told of yet, although object 7
    // already had status 3.
    rig.feed(RwRig::record(8, 1003, 3, 3), 'r', &watch1);
    QCOMPARE(told(), QStringList{"Watchserver1 Sensors_update 8 3"});
    // A second monitoring server is told what it has not been told, the first nothing again.
    rig.feed(RwRig::record(7, 1004, 3, 3, false), 'r', &watch2);
    QCOMPARE(told(), QStringList{"Watchserver2 Sensors_update 7 2"});
    // The record comes from the second server, but the state changes from 2 to 3, so the first
    // one, which was last told 2, hears of it too.
    rig.feed(RwRig::record(7, 1005, 3, 3), 'r', &watch2);
    QCOMPARE(told(), (QStringList{"Watchserver1 Sensors_update 7 3", "Watchserver2 Sensors_update 7 3"}));
    // A new link of a server (it restarted) is told again; the second learns of object 8.
    TMyLocalSocket watch1Again;
    watch1Again.peerName = "Watchserver1";
    rig.feed(RwRig::record(8, 1006, 3, 3), 'r', &watch1Again);
    QCOMPARE(told(), (QStringList{"Watchserver1 Sensors_update 8 3", "Watchserver2 Sensors_update 8 3"}));
    QCOMPARE(rig.named("ServerMessage").size(), 0);
}

ROUTEWATCH_TEST_MAIN(TestRouteCheck)
#include "tst_routecheck.moc"
