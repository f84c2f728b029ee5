// The rule editor without its page: time texts, the section and rule property rows (what each
// row accepts and writes), the copies a delete keeps, and the bodies of "Set_check_mode" and
// "Every_sections_state" (the latter as Routewatch's kernel writes it).

#include "plugins/Routeplan/routeplanproperties.h"
#include "plugins/Routeplan/routeplanprotocol.h"
#include "plugins/Routeplan/routeplantime.h"
#include "servers/Routewatch/tests/rwrig.h"

#include <QStandardItemModel>

namespace {

// A scheduled section 01:00:00 to 02:00:00 with tolerances 10, 20, 30, 40.
RouteSectionData scheduled()
{
    RouteSectionData s;
    s.nSection = 3;
    s.desc = QStringLiteral("Gate");
    s.graphObjs = {7, 8};
    s.tIn = 3600;
    s.tOut = 7200;
    s.deltaTInAhead = 10;
    s.deltaTInBehind = 20;
    s.deltaTOutAhead = 30;
    s.deltaTOutBehind = 40;
    s.deriveSchedule();
    return s;
}

QString fields(const RouteSectionData& s)
{
    return QStringLiteral("%1 in=%2 out=%3 delay=%4 tol=%5,%6,%7,%8 sched=%9")
        .arg(s.desc)
        .arg(s.tIn)
        .arg(s.tOut)
        .arg(s.delay)
        .arg(s.deltaTInAhead)
        .arg(s.deltaTInBehind)
        .arg(s.deltaTOutAhead)
        .arg(s.deltaTOutBehind)
        .arg(s.checkSchedule ? QStringLiteral("true") : QStringLiteral("false"));
}

QByteArray hexOf(const QByteArray& b)
{
    return b.toHex();
}

} // namespace

class TestRouteplanProperties : public QObject
{
    Q_OBJECT

private slots:
    void timeToText_data();
    void timeToText();
    void textToTime_data();
    void textToTime();
    void sectionChange_data();
    void sectionChange();
    void timeRowsRefuseWhatIsNoTime_data();
    void timeRowsRefuseWhatIsNoTime();
    void scheduleSwitch_data();
    void scheduleSwitch();
    void sectionTableFollowsSchedule();
    void ruleType_data();
    void ruleType();
    void newSectionTakesTheTemplate();
    void keptCopyRecomputesDerivedFields();
    void checkModeText_data();
    void checkModeText();
    void checkModeRequestBytes();
    void checkModeAnswer_data();
    void checkModeAnswer();
    void sectionStatesFromTheKernel();
    void sectionStatesStopAtTheEnd_data();
    void sectionStatesStopAtTheEnd();
};

void TestRouteplanProperties::timeToText_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("3725 = 1 h 2 min 5 s") << 3725 << "00 days 01:02:05";
    QTest::newRow("negative: the day's time before midnight (86400 - 60)") << -60 << "00 days 23:59:00";
    QTest::newRow("93784 = 1 day 2 h 3 min 4 s") << 93784 << "01 days 02:03:04";
    QTest::newRow("zero") << 0 << "00 days 00:00:00";
}

void TestRouteplanProperties::timeToText()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(RouteplanTime::toText(seconds), text);
}

void TestRouteplanProperties::textToTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("seconds");
    QTest::newRow("empty is 0") << "" << 0;
    QTest::newRow("a lone number is seconds") << "45" << 45;
    QTest::newRow("90 seconds is out of range") << "90" << -2;
    QTest::newRow("1:30 = 90") << "1:30" << 90;
    QTest::newRow("24 hours is out of range") << "24:00:00" << -2;
    QTest::newRow("1 days 02:03:04 = 86400 + 7200 + 180 + 4") << "1 days 02:03:04" << 93784;
    QTest::newRow("60 minutes is out of range") << "0 days 00:60:00" << -2;
    QTest::newRow("negative seconds") << "-5" << -2;
    QTest::newRow("negative days") << "-1 days 00:00:00" << -2;
    QTest::newRow("a dash inside a field") << "1-2" << -2;
    QTest::newRow("the view text reads back") << RouteplanTime::toText(3725) << 3725;
}

void TestRouteplanProperties::textToTime()
{
    QFETCH(QString, text);
    QFETCH(int, seconds);
    QCOMPARE(RouteplanTime::fromText(text), seconds);
}

void TestRouteplanProperties::sectionChange_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("refill");
    QTest::addColumn<QString>("after");
    QTest::newRow("name") << 0 << QVariant("North") << false << "North in=3600 out=7200 delay=3600 tol=10,20,30,40 sched=true";
    QTest::newRow("in ahead changes that tolerance only") << 5 << QVariant("15") << true
                                                          << "Gate in=3600 out=7200 delay=3600 tol=15,20,30,40 sched=true";
    QTest::newRow("out behind") << 9 << QVariant("99") << true << "Gate in=3600 out=7200 delay=3600 tol=10,20,30,99 sched=true";
    // tOut = delay + tIn = 3600 + 7200.
    QTest::newRow("time in moves the exit by the delay") << 4 << QVariant("00 days 02:00:00") << true
                                                         << "Gate in=7200 out=10800 delay=3600 tol=10,20,30,40 sched=true";
    // delay = 5400 - 3600.
    QTest::newRow("time out sets the delay") << 7 << QVariant("00 days 01:30:00") << true
                                             << "Gate in=3600 out=5400 delay=1800 tol=10,20,30,40 sched=true";
    QTest::newRow("time out before time in: no delay") << 7 << QVariant("00 days 00:30:00") << true
                                                       << "Gate in=3600 out=1800 delay=0 tol=10,20,30,40 sched=true";
    // tOut = 600 + 3600.
    QTest::newRow("delay sets the exit") << 10 << QVariant("00 days 00:10:00") << true
                                         << "Gate in=3600 out=4200 delay=600 tol=10,20,30,40 sched=true";
    QTest::newRow("schedule off negates both times") << 3 << QVariant(int(Qt::Unchecked)) << true
                                                     << "Gate in=-3600 out=-7200 delay=3600 tol=10,20,30,40 sched=false";
    QTest::newRow("row past the table") << 11 << QVariant("1") << false
                                        << "Gate in=3600 out=7200 delay=3600 tol=10,20,30,40 sched=true";
}

void TestRouteplanProperties::sectionChange()
{
    QFETCH(int, row);
    QFETCH(QVariant, value);
    RouteSectionData s = scheduled();
    QFETCH(bool, refill);
    QCOMPARE(RouteplanProperties::changeSection(&s, row, value), refill);
    QFETCH(QString, after);
    QCOMPARE(fields(s), after);
}

void TestRouteplanProperties::timeRowsRefuseWhatIsNoTime_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("time in, a time") << 4 << "00 days 01:00:00" << true;
    QTest::newRow("time in, 90 s") << 4 << "90" << false;
    QTest::newRow("time out, 25 h") << 7 << "00 days 25:00:00" << false;
    QTest::newRow("delay, 60 min") << 10 << "00 days 00:60:00" << false;
    QTest::newRow("delay, cleared") << 10 << "" << true;
    QTest::newRow("tolerance, a number") << 6 << "120" << true;
    QTest::newRow("tolerance, no number: stored as 0") << 6 << "ten" << true;
    QTest::newRow("name takes anything") << 0 << "90" << true;
}

void TestRouteplanProperties::timeRowsRefuseWhatIsNoTime()
{
    QFETCH(int, row);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QCOMPARE(RouteplanProperties::acceptsSectionValue(row, text), accepted);
}

void TestRouteplanProperties::scheduleSwitch_data()
{
    QTest::addColumn<int>("tIn");
    QTest::addColumn<int>("tOut");
    QTest::addColumn<int>("offIn");
    QTest::addColumn<int>("offOut");
    QTest::newRow("1 h to 2 h") << 3600 << 7200 << -3600 << -7200;
    QTest::newRow("midnight has no negation: -1") << 0 << 600 << -1 << -600;
}

void TestRouteplanProperties::scheduleSwitch()
{
    QFETCH(int, tIn);
    QFETCH(int, tOut);
    RouteSectionData s;
    s.tIn = tIn;
    s.tOut = tOut;
    s.deriveSchedule();
    RouteplanProperties::changeSection(&s, 3, int(Qt::Unchecked));
    QFETCH(int, offIn);
    QCOMPARE(s.tIn, offIn);
    QFETCH(int, offOut);
    QCOMPARE(s.tOut, offOut);
    // What the server makes of it: no schedule.
    RouteSectionData stored = s;
    stored.deriveSchedule();
    QVERIFY(!stored.checkSchedule);
    // Unticking twice changes nothing more; ticking gives the times back.
    RouteplanProperties::changeSection(&s, 3, int(Qt::Unchecked));
    QCOMPARE(s.tIn, offIn);
    RouteplanProperties::changeSection(&s, 3, int(Qt::Checked));
    QCOMPARE(s.tIn, tIn);
    QCOMPARE(s.tOut, tOut);
    QVERIFY(s.checkSchedule);
}

void TestRouteplanProperties::sectionTableFollowsSchedule()
{
    QStandardItemModel model;
    RouteSectionData s = scheduled();
    RouteplanProperties::prepareSection(&model, &s);
    QCOMPARE(model.rowCount(), 11);
    QCOMPARE(model.item(4, 1)->text(), QStringLiteral("00 days 01:00:00"));
    QCOMPARE(model.item(7, 1)->text(), QStringLiteral("00 days 02:00:00"));
    QCOMPARE(model.item(10, 1)->text(), QStringLiteral("00 days 01:00:00"));
    QCOMPARE(model.item(5, 1)->text(), QStringLiteral("10"));
    QCOMPARE(model.item(3, 1)->checkState(), Qt::Checked);
    QVERIFY(model.item(4, 1)->isEditable());
    QVERIFY(!model.item(4, 0)->isEditable());

    RouteplanProperties::changeSection(&s, 3, int(Qt::Unchecked));
    RouteplanProperties::fillSection(&model, &s);
    for (int row = 4; row <= 10; ++row) {
        QVERIFY2(model.item(row, 1)->text().isEmpty(), qPrintable(QString::number(row)));
        QVERIFY(!model.item(row, 1)->isEditable());
    }
}

void TestRouteplanProperties::ruleType_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::newRow("Weekly") << "Weekly" << 2;
    QTest::newRow("Interception plan") << "Interception plan" << 4;
    QTest::newRow("not in the list: AtStart") << "Yearly" << 0;
}

void TestRouteplanProperties::ruleType()
{
    RouteData rule(5);
    rule.checkTimeType = 3;
    QFETCH(QString, text);
    RouteplanProperties::changeRule(&rule, 0, text);
    QFETCH(int, type);
    QCOMPARE(rule.checkTimeType, type);
    // The objects row is not the rule's to change.
    RouteplanProperties::changeRule(&rule, 1, QStringLiteral("Weekly"));
    QCOMPARE(rule.checkTimeType, type);
}

void TestRouteplanProperties::newSectionTakesTheTemplate()
{
    const RouteSectionData src = scheduled();
    RouteSectionData dst;
    dst.nSection = 9;
    dst.desc = QStringLiteral("New section 9");
    dst.graphObjs = {1};
    RouteplanProperties::shortcopy(&dst, &src);
    QCOMPARE(fields(dst), QStringLiteral("New section 9 in=0 out=0 delay=3600 tol=10,20,30,40 sched=true"));
    QCOMPARE(dst.nSection, 9);
    QCOMPARE(dst.graphObjs, QList<int>{1});

    RouteData to(1), from(1);
    RouteSectionData* one = new RouteSectionData(scheduled());
    from.sections.append(one);
    RouteplanProperties::copyRouteSomeProps(&to, &from);
    QCOMPARE(to.sections.size(), 1);
    QCOMPARE(to.sections.first()->nSection, 3);
    QCOMPARE(to.sections.first()->deltaTOutBehind, 40);
}

void TestRouteplanProperties::keptCopyRecomputesDerivedFields()
{
    RouteData rule(-17);
    rule.maxSection = 1;
    rule.objects = {4, 5};
    auto* a = new RouteSectionData(scheduled());
    a->nSection = 6;
    a->delay = 0; // stale
    a->checkSchedule = false;
    a->state = 2;
    rule.sections.append(a);
    std::unique_ptr<RouteData> copy(RouteplanProperties::keptCopy(&rule));
    QCOMPARE(copy->id, -17);
    QCOMPARE(copy->objects, rule.objects);
    QCOMPARE(copy->maxSection, 6);
    QCOMPARE(copy->sections.size(), 1);
    QVERIFY(copy->sections.first() != a);
    QCOMPARE(copy->sections.first()->delay, 3600);
    QVERIFY(copy->sections.first()->checkSchedule);
    QCOMPARE(copy->sections.first()->state, 2);
}

void TestRouteplanProperties::checkModeText_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    // 1700000000 = 2023-11-14 22:13:20 UTC = 01:13:20 on the 15th in Moscow (UTC+3).
    QTest::newRow("on") << 1 << 1 << "Check on 01:13:20 15.11.23";
    QTest::newRow("plan") << 1 << 4 << "Interception plan 01:13:20 15.11.23";
    QTest::newRow("off") << 0 << 1 << "Check off";
}

void TestRouteplanProperties::checkModeText()
{
    RouteData rule(5);
    QFETCH(int, mode);
    rule.modeCheck = mode;
    QFETCH(int, type);
    rule.checkTimeType = type;
    rule.tStart = 1700000000u;
    QFETCH(QString, text);
    QCOMPARE(RouteplanTime::checkModeText(&rule), text);
}

void TestRouteplanProperties::checkModeRequestBytes()
{
    QCOMPARE(hexOf(RouteplanProtocol::checkModeRequest(1, {5, 7})), QByteArray("00000001" "00000002" "00000005" "00000007"));
    QCOMPARE(hexOf(RouteplanProtocol::checkModeRequest(0, {})), QByteArray("00000000" "00000000"));
}

void TestRouteplanProperties::checkModeAnswer_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<uint>("moment");
    QTest::addColumn<QList<int>>("ids");
    // 1700000000 = 0x6553F100.
    QTest::newRow("on, rule 5") << QByteArray::fromHex("6553F100" "00000001" "00000005") << true << 1700000000u
                                << QList<int>{5};
    QTest::newRow("off, none") << QByteArray::fromHex("00000000" "00000000") << true << 0u << QList<int>{};
    QTest::newRow("a count of a million over one id") << QByteArray::fromHex("6553F100" "000F4240" "00000005") << false
                                                      << 0u << QList<int>{5};
    QTest::newRow("empty") << QByteArray() << false << 0u << QList<int>{};
}

void TestRouteplanProperties::checkModeAnswer()
{
    QFETCH(QByteArray, bytes);
    QDataStream in(bytes);
    operative::setProtocolVersion(in);
    quint32 read = 99;
    QList<int> readIds;
    QFETCH(bool, whole);
    QCOMPARE(RouteplanProtocol::readCheckMode(in, &read, &readIds), whole);
    QFETCH(uint, moment);
    QCOMPARE(read, moment);
    QFETCH(QList<int>, ids);
    QCOMPARE(readIds, ids);
}

void TestRouteplanProperties::sectionStatesFromTheKernel()
{
    RwRig rig;
    Route* route = rig.route(5, RouteData::EveryDay, {100},
                             {RwRig::section(1, QStringLiteral("A"), {}, 0, 3600),
                              RwRig::section(2, QStringLiteral("B"), {}, 3600, 7200)},
                             0);
    rig.k->occupancy[5][2] = 1;
    rig.k->calcEverySectionsState(route, false);
    const QList<SentAction> sent = rig.named("Every_sections_state");
    QCOMPARE(sent.size(), 1);
    QDataStream in(sent.first().a3);
    operative::setProtocolVersion(in);
    int id = 0;
    QList<QPair<int, int>> states;
    QVERIFY(RouteplanProtocol::readSectionStates(in, &id, &states));
    QCOMPARE(id, 5);
    QCOMPARE(states, (QList<QPair<int, int>>{{1, 0}, {2, 1}}));
    QVERIFY(in.atEnd());
}

void TestRouteplanProperties::sectionStatesStopAtTheEnd_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<int>("pairs");
    QTest::newRow("5, (2, 1), end") << QByteArray::fromHex("00000005" "00000002" "00000001" "00000000") << true << 1;
    QTest::newRow("no end mark") << QByteArray::fromHex("00000005" "00000002" "00000001") << false << 1;
    QTest::newRow("cut inside a pair") << QByteArray::fromHex("00000005" "00000002") << false << 0;
    QTest::newRow("a negative number ends it") << QByteArray::fromHex("00000005" "FFFFFFFF" "00000001") << true << 0;
    QTest::newRow("rule id only") << QByteArray::fromHex("00000005") << false << 0;
}

void TestRouteplanProperties::sectionStatesStopAtTheEnd()
{
    QFETCH(QByteArray, bytes);
    QDataStream in(bytes);
    operative::setProtocolVersion(in);
    int id = 0;
    QList<QPair<int, int>> states;
    QFETCH(bool, whole);
    QCOMPARE(RouteplanProtocol::readSectionStates(in, &id, &states), whole);
    QFETCH(int, pairs);
    QCOMPARE(states.size(), pairs);
}

ROUTEWATCH_TEST_MAIN(TestRouteplanProperties)
#include "tst_routeplan_properties.moc"
