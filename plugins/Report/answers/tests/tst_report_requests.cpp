// The request writers byte by byte: the head (12 + 4n bytes), each report's tail, and each
// refusal with its message. The server's own reading of the same bytes is in
// tst_report_answers_real.

#include "plugins/Report/answers/reportrequests.h"

#include <QtTest>

namespace {

// A round hex value, so that the start and the end (86400 is 0x15180) are easy to spot in the
// expected bytes.
constexpr qint32 kFrom = 0x10000000;
constexpr qint32 kTo = 0x10015180; // kFrom + 86400

// Objects 7 and 9 by default, which must stay in step with kHead; a test with other objects has to
// spell out its own head.
RequestHead head(QList<int> objects = {7, 9})
{
    return RequestHead{kFrom, kTo, objects};
}

DateList oneDay()
{
    DateList d;
    d.starts << kFrom;
    d.ends << kTo;
    return d;
}

// Hex with blanks for reading: head of objects 7 and 9, and the one-day list.
const char* const kHead = "10000000 10015180 00000002 00000007 00000009";
// Two lists one after the other, each with its own count: one start, then one end. They aren't
// interleaved as pairs.
const char* const kDay = "00000001 10000000 00000001 10015180";

QByteArray hex(const QString& text)
{
    // fromHex skips every character that is no hex digit, not just blanks, so a mistyped letter
    // shortens the expected bytes without a warning.
    return QByteArray::fromHex(text.toLatin1()); // blanks are skipped
}

} // namespace

// The writers for bytes() and refusals() run while the data tables are being filled; the test
// functions only compare what the rows recorded. A writer that crashes therefore does so before
// its row is tested.
class TestReportRequests : public QObject
{
    Q_OBJECT
private slots:
    void bytes_data();
    void bytes();
    void refusals_data();
    void refusals();
    void clampedEnd_data();
    void clampedEnd();
};

void TestReportRequests::bytes_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("expected");
    // One array serves all rows. In each row the first << runs the writer and the next copies b,
    // so the two must stay in this order.
    QByteArray b;
    QString e;
    // h7 is the head with one object, needed for report 29, which accepts no more.
    const QString h = kHead, d = kDay, h7 = "10000000 10015180 00000001 00000007";

    // With only the last flag set, a list written one entry short would lose the single 01. The
    // count before it is 0x19, 25.
    QList<bool> lastFlag;
    for (int i = 0; i < 24; ++i)
        lastFlag << false;
    lastFlag << true;
    QTest::newRow("1: 25 flags, only the last set")
        << ReportRequests::report1(head(), lastFlag, &b, &e) << b << hex(h + "00000019" + QString("00").repeated(24) + "01");
    // Numbers take four bytes, highest byte first, and flags one byte each.
    QTest::newRow("2: day list, fuel 5, discharge 5, three flags set")
        << ReportRequests::report2(head(), MileageRequest{oneDay(), 5, 5, true, true, true}, &b, &e) << b
        << hex(h + d + "00000005 00000005 01 01 01");
    QTest::newRow("12: the same form, fuel 10, discharge 0, engine off")
        << ReportRequests::report2(head(), MileageRequest{oneDay(), 10, 0, false, true, false}, &b, &e) << b
        << hex(h + d + "0000000a 00000000 00 01 00");
    QTest::newRow("3 and 20: fuelling 5, discharge 7")
        << ReportRequests::report3(head(), FuelDaysRequest{oneDay(), 5, 7}, &b, &e) << b << hex(h + d + "00000005 00000007");
    QTest::newRow("4: kind 3, 60 km/h") << ReportRequests::report4(head(), 3, 60, &b, &e) << b << hex(h + "00000003 0000003c");
    QTest::newRow("5: addresses, no satellite losses") << ReportRequests::report5(head(), true, false, &b, &e) << b << hex(h + "01 00");
    QTest::newRow("6 and 28: the head alone, 12 + 4 x 2 bytes") << ReportRequests::report6(head(), &b, &e) << b << hex(h);
    QTest::newRow("6: one object, 12 + 4 bytes")
        << ReportRequests::report6(head({0x01020304}), &b, &e) << b << hex("10000000 10015180 00000001 01020304");
    // The object count is written as 0 with no ids after it. Other writers, such as report2,
    // refuse an empty list.
    QTest::newRow("8: no object is no refusal")
        << ReportRequests::report8(head({}), oneDay(), &b, &e) << b << hex("10000000 10015180 00000000" + d);
    QTest::newRow("9: fuelling 5, discharge 5, address")
        << ReportRequests::report9(head(), FuelRequest{oneDay(), 5, 5, true}, &b, &e) << b << hex(h + d + "00000005 00000005 01");
    // 15 and 30 minutes in seconds; satellite losses not taken, so not shown either.
    QTest::newRow("13: 900 s, 1800 s, the show flags follow the take flags")
        << ReportRequests::report13(head(), ParkingRequest{oneDay(), 900, 1800, true, false, true, true}, &b, &e) << b
        << hex(h + d + "00000384 00000708 01 00 01 00");
    // Zero is allowed here, while report 19 refuses it. Both show flags are asked for but come out
    // 00, because neither event is taken.
    QTest::newRow("13: minimum parking 0 is accepted")
        << ReportRequests::report13(head(), ParkingRequest{oneDay(), 0, 60, false, false, true, true}, &b, &e) << b
        << hex(h + d + "00000000 0000003c 00 00 00 00");
    // This request doesn't start with the common head: the period comes last, after the two
    // counted lists.
    QTest::newRow("16: objects, routes 20 and 21, then the period")
        << ReportRequests::history(HistoryRequest{{7}, {20, 21}, kFrom, kTo}, &b, &e) << b
        << hex("00000001 00000007 00000002 00000014 00000015 10000000 10015180");
    // The density is an eight-byte IEEE double, highest byte first.
    QTest::newRow("17: density 0.86") << ReportRequests::report17(head(), oneDay(), 0.86, &b, &e) << b << hex(h + d + "3feb851eb851eb85");
    QTest::newRow("18: parking 600 s") << ReportRequests::report18(head(), oneDay(), 600, &b, &e) << b << hex(h + d + "00000258");
    QTest::newRow("19: parking 900 s, detail 1800 s")
        << ReportRequests::report19(head(), oneDay(), 900, 1800, &b, &e) << b << hex(h + d + "00000384 00000708");
    // The coordinates are whole numbers of four bytes, the radius a double: 150 is
    // 4062c00000000000.
    QTest::newRow("21: place and 150 m")
        << ReportRequests::report21(head(), 300000000, 500000000, 150, &b, &e) << b << hex(h + "11e1a300 1dcd6500 4062c00000000000");
    QTest::newRow("23: density, direction, no minimum parking")
        << ReportRequests::report23(head(), ShipSummaryRequest{oneDay(), 0.86, true, 0}, &b, &e) << b
        << hex(h + d + "3feb851eb851eb85 01 00000000");
    QTest::newRow("24: the period alone") << ReportRequests::report24(kFrom, kTo, &b, &e) << b << hex("10000000 10015180");
    // The curves are a counted list, 7 and then seven single bytes, followed by the step 0x708,
    // 1800 s, and the river flag.
    QTest::newRow("25: seven curves, 1800 s, no river")
        << ReportRequests::report25(head(), GraphRequest{oneDay(), {true, true, true, true, false, false, false}, 1800, false}, &b, &e)
        << b << hex(h + d + "00000007 01010101000000 00000708 00");
    QTest::newRow("26: two hours") << ReportRequests::report26(head(), 7200, &b, &e) << b << hex(h + "40bc200000000000");
    // An empty initialiser, so this row also pins the defaults of RevolutionRequest; changing one
    // of them breaks it.
    QTest::newRow("27: statistic 0 to 1000 by 5, 0.828 kg/l")
        << ReportRequests::report27(head(), RevolutionRequest{}, &b, &e) << b
        << hex(h + "01 00000000 000003e8 00000005 3fea7ef9db22d0e5");
    // A text is its length in bytes followed by UTF-16, so "D" is 00000002 0044. The sensor
    // numbers take two bytes each, behind a four-byte count.
    QTest::newRow("29: distance as X, one sensor")
        << ReportRequests::report29(head({7}), SensorGraphRequest{true, true, "D", {"S"}, {3}}, &b, &e) << b
        << hex(h7 + "01 01 00000002 0044 00000001 00000002 0053 00000001 0003");
    // Both lists may be empty here because the distance itself is the curve; they are still
    // written, as two zero counts.
    QTest::newRow("29: the distance curve alone")
        << ReportRequests::report29(head({7}), SensorGraphRequest{true, false, "D", {}, {}}, &b, &e) << b
        << hex(h7 + "01 00 00000002 0044 00000000 00000000");
    QTest::newRow("30: the column Id") << ReportRequests::report30(head(), {"Id"}, &b, &e) << b
                                       << hex(h + "00000001 00000004 00490064");
    // Qt's map form: largest key first; of one key the first inserted first.
    QMultiMap<QString, int> groups;
    // The map iterates a/5, g/9, g/7 and the bytes have the reverse: g/7, g/9, a/5. The second
    // value under "g" is what shows the order within one key.
    groups.insert("g", 7);
    groups.insert("g", 9);
    groups.insert("a", 5);
    QTest::newRow("31 and 33: the period, the groups map, the day list")
        << ReportRequests::report31(RouteStatRequest{kFrom, kTo, groups, oneDay()}, &b, &e) << b
        << hex("10000000 10015180 00000003 00000002 0067 00000007 00000002 0067 00000009 00000002 0061 00000005" + d);
    QTest::newRow("32: density 1.5, parking 0")
        << ReportRequests::report32(head(), oneDay(), 1.5, 0, &b, &e) << b << hex(h + d + "3ff8000000000000 00000000");
}

void TestReportRequests::bytes()
{
    QFETCH(bool, ok);
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, expected);
    // This has to come before the comparison: after a refusal, b would still hold the bytes of the
    // row before.
    QVERIFY(ok);
    // toHex(' ') sets both sides out byte by byte, so a failure shows which byte differs.
    QCOMPARE(written.toHex(' '), expected.toHex(' '));
}

void TestReportRequests::refusals_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("expected");
    // A marker that no writer produces. It is never set again, so a writer that touches it makes
    // its own row and all later rows fail.
    QByteArray b("untouched");
    QString e;
    auto row = [&](const char* name, bool ok, const QString& expected) {
        // The first column is true if the writer accepted the request or changed the bytes;
        // refusals() needs it false, which covers both.
        QTest::newRow(name) << (ok || b != "untouched") << e << expected;
        // Without this, a writer that refuses without a message would pass on the text left by the
        // row before.
        e.clear();
    };
    // unequal has one start and two ends; inverted runs from kTo back to kFrom. Both are used with
    // a valid head, so only the day list can cause the refusal.
    DateList none, unequal = oneDay(), inverted;
    unequal.ends << kTo;
    inverted.starts << kTo;
    inverted.ends << kFrom;
    // Each has an object, so the period is the only thing wrong with it.
    const RequestHead same{kFrom, kFrom, {7}}, reversed{kTo, kFrom, {7}};
    row("2: no object", ReportRequests::report2(head({}), MileageRequest{oneDay()}, &b, &e), "Incorrect objects selection.");
    row("2: from = to", ReportRequests::report2(same, MileageRequest{oneDay()}, &b, &e), "Incorrect period.");
    row("13: from after to", ReportRequests::report13(reversed, ParkingRequest{oneDay()}, &b, &e), "Incorrect period.");
    row("3: no interval", ReportRequests::report3(head(), FuelDaysRequest{none}, &b, &e), "Incorrect period.");
    row("3: starts and ends of unequal length", ReportRequests::report3(head(), FuelDaysRequest{unequal}, &b, &e), "Incorrect period.");
    row("17: an interval that ends before it starts", ReportRequests::report17(head(), inverted, 0.86, &b, &e), "Incorrect period.");
    row("8: from = to", ReportRequests::report8(RequestHead{kFrom, kFrom, {}}, oneDay(), &b, &e), "Incorrect period.");
    row("1: no flag set", ReportRequests::report1(head(), QList<bool>{false, false}, &b, &e), "No flags selected.");
    row("13: minimum parking below 0", ReportRequests::report13(head(), ParkingRequest{oneDay(), -60, 60}, &b, &e),
        "Incorrect value of minimum parking time.");
    row("13: motion detail 0", ReportRequests::report13(head(), ParkingRequest{oneDay(), 60, 0}, &b, &e),
        "Incorrect value of motion detalization.");
    row("19: minimum parking 0", ReportRequests::report19(head(), oneDay(), 0, 60, &b, &e), "Incorrect value of minimum parking time.");
    row("19: motion detail below 0", ReportRequests::report19(head(), oneDay(), 60, -1, &b, &e), "Incorrect value of motion detalization.");
    // One bad coordinate is enough: x is 0 here with a good y, and in the next row y is -1 with a
    // good x.
    row("21: no place picked", ReportRequests::report21(head(), 0, 500000000, 150, &b, &e), "No accident.");
    row("21: a place with a negative latitude", ReportRequests::report21(head(), 300000000, -1, 150, &b, &e), "No accident.");
    // The place 1, 1 passes the check on coordinates, so it is the radius that gets refused.
    row("21: radius 0", ReportRequests::report21(head(), 1, 1, 0, &b, &e), "Incorrect radius.");
    // Every ordered comparison with NaN is false, so a test such as radius <= 0 alone would let it
    // through.
    row("21: radius not a number", ReportRequests::report21(head(), 1, 1, std::nan(""), &b, &e), "Incorrect radius.");
    row("26: limit of a text that is no number", ReportRequests::report26(head(), -1, &b, &e), "Incorrect value.");
    row("29: two objects", ReportRequests::report29(head(), SensorGraphRequest{true, false, "D", {}, {}}, &b, &e),
        "You have chosen more than one object");
    row("29: no sensor, no distance", ReportRequests::report29(head({7}), SensorGraphRequest{false, false, "D", {}, {}}, &b, &e),
        "No flags selected.");
    // Distance as X supplies only the axis, so without a sensor there is no curve to draw. The
    // distance alone is accepted when it is the curve itself.
    row("29: distance as X needs a sensor", ReportRequests::report29(head({7}), SensorGraphRequest{true, true, "D", {}, {}}, &b, &e),
        "No flags selected.");
    // Two captions with one number: the lists are read in pairs and must be equally long.
    row("29: a caption without its number",
        ReportRequests::report29(head({7}), SensorGraphRequest{false, false, "D", {"S", "T"}, {3}}, &b, &e), "Incorrect sensor selection.");
    row("30: no column list yet", ReportRequests::report30(head(), {}, &b, &e), "Incorrect columns selection.");
    row("16: no object", ReportRequests::history(HistoryRequest{{}, {20}, kFrom, kTo}, &b, &e), "Incorrect objects selection.");
    row("16: no route", ReportRequests::history(HistoryRequest{{7}, {}, kFrom, kTo}, &b, &e), "Incorrect route selection.");
    row("16: from = to", ReportRequests::history(HistoryRequest{{7}, {20}, kTo, kTo}, &b, &e), "Incorrect period.");
    row("31: no group", ReportRequests::report31(RouteStatRequest{kFrom, kTo, {}, oneDay()}, &b, &e), "Incorrect objects selection.");
    row("24: from after to", ReportRequests::report24(kTo, kFrom, &b, &e), "Incorrect period.");
}

void TestReportRequests::refusals()
{
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(QString, expected);
    QVERIFY2(!ok, "refused with the bytes left untouched");
    QCOMPARE(error, expected);
}

void TestReportRequests::clampedEnd_data()
{
    QTest::addColumn<quint32>("to");
    QTest::addColumn<qint32>("sent");
    // clampedEnd() passes the same number as a literal, so the two must be changed together.
    const quint32 now = 1700000000;
    QTest::newRow("past end kept") << now - 10 << qint32(now - 10);
    QTest::newRow("now kept") << now << qint32(now);
    QTest::newRow("future end is now") << now + 10 << qint32(now);
    // Read as a signed number, 0xFFFFFFF0 is -16, which would count as earlier than now and be
    // kept. Compared unsigned it lies in the future and becomes now.
    QTest::newRow("beyond 2038 compared unsigned") << 0xFFFFFFF0u << qint32(now);
}

void TestReportRequests::clampedEnd()
{
    QFETCH(quint32, to);
    QFETCH(qint32, sent);
    QCOMPARE(ReportRequests::clampedEnd(to, 1700000000), sent);
}

// No application object is made, as the writers are plain functions that need no event loop.
QTEST_APPLESS_MAIN(TestReportRequests)
#include "tst_report_requests.moc"
