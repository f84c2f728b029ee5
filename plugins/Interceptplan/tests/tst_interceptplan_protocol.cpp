// Plans made of route records (the conversion, new section numbers) and the bodies of the plan
// protocol: "Set_perehvat_onoff" and "Update_sects_perehvat" requests byte for byte, the section
// records of the answer read up to the body's end, and the late text.

#include "plugins/Interceptplan/interceptplanprotocol.h"
#include "plugins/Interceptplan/perehvatdata.h"

#include <QtTest>

#include <memory>

namespace {

// Builds a section that can be recognised after the conversion: number 4 gives the description
// "S4" and the single object 40.
RouteSectionData* numbered(int n)
{
    auto* s = new RouteSectionData;
    s->nSection = n;
    s->desc = QStringLiteral("S%1").arg(n);
    s->graphObjs = {n * 10};
    return s;
}

} // namespace

// Qt Test pairs each slot with the one of the same name plus "_data" and runs it once per row
// added there. The two names must be changed together, or QFETCH finds no row to read from.
class TestInterceptplanProtocol : public QObject
{
    Q_OBJECT

private slots:
    void planFromRoute_data();
    void planFromRoute();
    void newSectionNumbers();
    void onOffBytes();
    void sectionRequestBytes_data();
    void sectionRequestBytes();
    void closingRequestBytes_data();
    void closingRequestBytes();
    void sectionRecords_data();
    void sectionRecords();
    void lateText_data();
    void lateText();
};

void TestInterceptplanProtocol::planFromRoute_data()
{
    QTest::addColumn<QList<int>>("objects");
    QTest::addColumn<int>("checkTime");
    QTest::newRow("no check time: the default 15") << QList<int>{} << 15;
    QTest::newRow("check time 40") << QList<int>{40} << 40;
}

// The route goes in with the EveryDay type, yet the plan must come out as PlanPerehvat, so this
// field is set by the conversion and not copied. The check time comes from the route's object
// list: {40} gives 40, an empty list gives 15.
void TestInterceptplanProtocol::planFromRoute()
{
    auto* route = new RouteData(50);
    route->modeCheck = 1;
    route->checkTimeType = RouteData::EveryDay;
    route->tStart = 1700000000u;
    QFETCH(QList<int>, objects);
    route->objects = objects;
    // With 3 missing, the highest number (4) and the count of sections (3) differ, so a plan that
    // took one for the other fails below.
    route->sections = {numbered(1), numbered(2), numbered(4)};
    std::unique_ptr<PerehvatData> plan(PerehvatData::fromRoute(route));
    QCOMPARE(plan->id, 50);
    QCOMPARE(plan->modeCheck, 1);
    QCOMPARE(plan->checkTimeType, int(RouteData::PlanPerehvat));
    QCOMPARE(plan->tStart, 1700000000u);
    QFETCH(int, checkTime);
    QCOMPARE(plan->checkTime(), checkTime);
    QCOMPARE(plan->maxSection, 4);
    QCOMPARE(plan->sections.size(), 3);
    QCOMPARE(plan->sections.at(2)->graphObjs, QList<int>{40});
    QVERIFY(plan->fabula.isEmpty() && plan->result.isEmpty());
}

// A new number is one past the highest, not one past the count: with 1, 2 and 4 present, 4 + 1
// gives 5, while 3 + 1 would repeat section 4. maxSection has to move along, so that the next
// number starts from 5.
void TestInterceptplanProtocol::newSectionNumbers()
{
    auto* route = new RouteData(50);
    route->sections = {numbered(1), numbered(2), numbered(4)};
    std::unique_ptr<PerehvatData> plan(PerehvatData::fromRoute(route));
    std::unique_ptr<RouteSectionData> s(plan->newSection());
    QCOMPARE(s->nSection, 5);
    QCOMPARE(plan->maxSection, 5);
    QCOMPARE(s->desc, QStringLiteral("New section 5"));
    QCOMPARE(s->tIn, -1);
    QCOMPARE(s->tOut, -1);
    QVERIFY(!s->messOnIn && !s->messOnOut && !s->checkSchedule);
    QVERIFY(s->graphObjs.isEmpty());
}

// Each number is a 32-bit big-endian integer, eight hex digits. The id appears twice, first as the
// only element of the list and then on its own.
void TestInterceptplanProtocol::onOffBytes()
{
    // mode 1, list (count 1, id 50 = 0x32), id 50.
    QCOMPARE(InterceptplanProtocol::onOffRequest(1, 50).toHex(), QByteArray("00000001" "00000001" "00000032" "00000032"));
    QCOMPARE(InterceptplanProtocol::onOffRequest(0, 7).toHex(), QByteArray("00000000" "00000001" "00000007" "00000007"));
}

void TestInterceptplanProtocol::sectionRequestBytes_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("closed");
    QTest::addColumn<QByteArray>("hex");
    // QString: byte length then UTF-16 big-endian; "P1" = 4 bytes 0050 0031.
    QTest::newRow("close section 2 now") << 2 << "P1" << 0
                                         << QByteArray("00000032" "00000002" "00000004" "00500031" "00000000");
    // 1741158900 = 0x67C7F9F4.
    QTest::newRow("patrol of a closed section") << 2 << "P1" << 1741158900
                                                << QByteArray("00000032" "00000002" "00000004" "00500031" "67c7f9f4");
    // The plan's own texts travel in the same request under negative section numbers: in two's
    // complement -1 is ffffffff and -2 is fffffffe. One character takes two bytes, hence the
    // length 2.
    QTest::newRow("fabula") << -1 << "F" << 0 << QByteArray("00000032" "ffffffff" "00000002" "0046" "00000000");
    QTest::newRow("result") << -2 << "R" << 0 << QByteArray("00000032" "fffffffe" "00000002" "0052" "00000000");
}

void TestInterceptplanProtocol::sectionRequestBytes()
{
    QFETCH(int, section);
    QFETCH(QString, text);
    QFETCH(int, closed);
    QFETCH(QByteArray, hex);
    QCOMPARE(InterceptplanProtocol::sectionRequest(50, section, text, closed).toHex(), hex);
}

void TestInterceptplanProtocol::closingRequestBytes_data()
{
    QTest::addColumn<int>("closed");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QByteArray>("hex");
    // The patrol the change starts from trails the request; none (a closing) is the null length.
    QTest::newRow("close section 2 now") << 0 << QString()
                                         << QByteArray("00000032" "00000002" "00000004" "00500031" "00000000" "ffffffff");
    QTest::newRow("patrol of a closed section") << 1741158900 << "P0"
                                                << QByteArray("00000032" "00000002" "00000004" "00500031" "67c7f9f4"
                                                              "00000004" "00500030");
}

// Section 2 and patrol "P1" are fixed; only the time and the trailing patrol vary. The first row
// needs a null QString: an empty but non-null one is written with length 00000000, not ffffffff.
void TestInterceptplanProtocol::closingRequestBytes()
{
    QFETCH(int, closed);
    QFETCH(QString, from);
    QFETCH(QByteArray, hex);
    QCOMPARE(InterceptplanProtocol::closingRequest(50, 2, QStringLiteral("P1"), closed, from).toHex(), hex);
}

void TestInterceptplanProtocol::sectionRecords_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QString>("refused"); // why the closing asked for was not stored
    // The leading 01 says that a record follows: plan 50, section 2, the patrol, the closing time
    // and 0x3c = 60 for the lateness, 25 bytes in all. A 00 in the marker's place ends the list.
    const QByteArray one = QByteArray::fromHex("01" "00000032" "00000002" "00000004" "00500031" "67c7f9f4" "0000003c");
    QTest::newRow("one record") << one + QByteArray::fromHex("00") << true
                                << QStringList{"50/2 P1 1741158900 60"} << QString();
    QTest::newRow("empty answer") << QByteArray::fromHex("00") << true << QStringList{} << QString();
    // "no" = 0000 0004 006e 006f.
    QTest::newRow("refused, the record stored") << one + QByteArray::fromHex("00" "00000004" "006e006f") << true
                                                << QStringList{"50/2 P1 1741158900 60"} << "no";
    QTest::newRow("stored, an empty reason") << one + QByteArray::fromHex("00" "00000000") << true
                                             << QStringList{"50/2 P1 1741158900 60"} << QString();
    QTest::newRow("reason cut") << one + QByteArray::fromHex("00" "00000004" "006e") << false
                                << QStringList{"50/2 P1 1741158900 60"} << QString();
    // Only a 00 marker ends the records, so a body that stops right after one is not whole, though
    // the record already read is kept.
    QTest::newRow("no closing false") << one << false << QStringList{"50/2 P1 1741158900 60"} << QString();
    QTest::newRow("cut inside the second") << one + QByteArray::fromHex("01" "00000032") << false
                                           << QStringList{"50/2 P1 1741158900 60"} << QString();
    // The prefix announces 2147483647 bytes and none follow; the read must fail without leaving a
    // half-filled record in the list.
    QTest::newRow("a patrol length past the end") << QByteArray::fromHex("01" "00000032" "00000002" "7fffffff") << false
                                                  << QStringList{} << QString();
}

void TestInterceptplanProtocol::sectionRecords()
{
    QFETCH(QByteArray, bytes);
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_5);
    QList<InterceptplanProtocol::SectionRecord> read;
    QFETCH(bool, whole);
    QString told;
    QCOMPARE(InterceptplanProtocol::readSectionRecords(in, &read, &told), whole);
    QFETCH(QString, refused);
    QCOMPARE(told, refused);
    QStringList texts;
    for (const auto& r : read)
        texts << QStringLiteral("%1/%2 %3 %4 %5").arg(r.planId).arg(r.section).arg(r.patrol).arg(r.closed).arg(r.late);
    QFETCH(QStringList, records);
    QCOMPARE(texts, records);
}

// The text counts started minutes, late / 60 + 1: 59 gives 1 and 60 gives 2. A negative value
// needs a case of its own, since -1 / 60 is 0 and would come out as "1".
void TestInterceptplanProtocol::lateText_data()
{
    QTest::addColumn<int>("late");
    QTest::addColumn<QString>("text");
    QTest::newRow("0 s: a started minute") << 0 << "1";
    QTest::newRow("59 s") << 59 << "1";
    QTest::newRow("60 s") << 60 << "2";
    QTest::newRow("early") << -1 << "";
}

void TestInterceptplanProtocol::lateText()
{
    QFETCH(int, late);
    QFETCH(QString, text);
    QCOMPARE(InterceptplanProtocol::lateText(late), text);
}

// No test needs a window, so a QCoreApplication is enough. The moc include below is needed because
// the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestInterceptplanProtocol)
#include "tst_interceptplan_protocol.moc"
