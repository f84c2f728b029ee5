/*
 * Pins the stream form of the operative records byte for byte and checks how the readers behave on
 * short or false input. The helpers bytesOf and readPtr run one record through a stream set to the
 * protocol version, and the sample functions build records whose fields differ so that swapped
 * fields show. Golden tests compare both directions with the same fixed bytes, because a round
 * trip alone would pass if writer and reader shared a mistake. The other tests cut streams short,
 * announce more items than follow, or look at derived values, deep copies and ownership.
 */
#include "common/operative/operativerecords.h"

#include <QBuffer>
#include <QColor>
#include <QtTest>

namespace {

// The spaces only group the digits for the eye and are taken out before decoding.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Callers name T as a pointer to const, which picks the writer even when the argument is a bare
// nullptr.
template <typename T>
QByteArray bytesOf(const T& v)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    operative::setProtocolVersion(s);
    s << v;
    return out;
}

// The record comes back even when the read failed, so the caller has to free it whatever the
// status says.
template <typename T>
T* readPtr(const QByteArray& bytes, QDataStream::Status* status = nullptr)
{
    QDataStream s(bytes);
    operative::setProtocolVersion(s);
    T* v = nullptr;
    s >> v;
    if (status)
        *status = s.status();
    return v;
}

GraphObData* sampleObject()
{
    auto* o = new GraphObData(GraphObData::Polygone, 7);
    o->desc = QStringLiteral("A");
    o->points = {QPoint(1, 2), QPoint(-3, 4)};
    // The map sorts by key, so the order of these two inserts has no effect on the bytes.
    o->props.insert(QStringLiteral("Comment"), QStringLiteral("x"));
    o->props.insert(QStringLiteral("Width"), 60);
    return o;
}

// The caller owns the result, or the route it is appended to. deriveSchedule is not called, so
// delay stays 0 and checkSchedule false until the section has been through the reader.
RouteSectionData* sampleSection(int n, int tIn, int tOut)
{
    auto* s = new RouteSectionData();
    s->nSection = n;
    s->desc = QStringLiteral("S");
    s->graphObjs = {5, 9};
    s->tIn = tIn;
    s->tOut = tOut;
    // The two flags differ, as do the four tolerances below, so that an exchange of neighbours
    // changes the bytes.
    s->messOnIn = true;
    s->messOnOut = false;
    s->deltaTInAhead = 1;
    s->deltaTInBehind = 2;
    s->deltaTOutAhead = 3;
    s->deltaTOutBehind = 4;
    return s;
}

// Type before id, point count, points, map with the greatest key first.
const char* const kObjectBytes = "00000003 00000007 00000002 0041 00000002 00000001 00000002 fffffffd 00000004"
                                 " 00000002"
                                 " 0000000a 0057 0069 0064 0074 0068 00000002 00 0000003c"
                                 " 0000000e 0043 006f 006d 006d 0065 006e 0074 0000000a 00 00000002 0078";
const char* const kSectionBytes = "00000003 00000002 0053 00000002 00000005 00000009 00000e10 00001c20 01 00"
                                  " 00000001 00000002 00000003 00000004";

} // namespace

class TestOperativeRecords : public QObject
{
    Q_OBJECT

private slots:
    void graphObjectGoldenBytes();
    void graphObjectColourSurvives();
    void sectionGoldenBytes();
    void routeGoldenBytes();
    void routeInfoGoldenBytes();
    void nullWritersWriteNothing();
    void sectionDerivation_data();
    void sectionDerivation();
    void maxSection_data();
    void maxSection();
    void truncatedStreamsFailCleanly_data();
    void truncatedStreamsFailCleanly();
    void lyingCountsDoNotAllocate_data();
    void lyingCountsDoNotAllocate();
    void routeCopyIsDeep();
    void objectList();
};

void TestOperativeRecords::graphObjectGoldenBytes()
{
    QScopedPointer<GraphObData> o(sampleObject());
    // Comparing as spaced hex makes a failure show which byte differs.
    QCOMPARE(bytesOf<const GraphObData*>(o.data()).toHex(' '), hex(kObjectBytes).toHex(' '));
    QDataStream::Status st;
    QScopedPointer<GraphObData> back(readPtr<GraphObData>(hex(kObjectBytes), &st));
    QCOMPARE(st, QDataStream::Ok);
    QVERIFY(*back == *o);
}

void TestOperativeRecords::graphObjectColourSurvives()
{
    GraphObData o(GraphObData::Circle, 3);
    o.props.insert(QStringLiteral("Color"), QColor(10, 20, 30, 40));
    o.props.insert(QStringLiteral("Brush"), QColor(Qt::red));
    o.props.insert(QStringLiteral("Diameter"), 120.5);
    // The colours travel inside QVariant, which must work in this program without a GUI
    // application object.
    const QByteArray bytes = bytesOf<const GraphObData*>(&o);
    // QColor in a version-11 variant: type 67, not null, spec 1 (rgb), 16-bit channels, padding.
    QVERIFY(bytes.contains(hex("00000043 00 01 2828 0a0a 1414 1e1e 0000")));
    QScopedPointer<GraphObData> back(readPtr<GraphObData>(bytes));
    QCOMPARE(back->props.value(QStringLiteral("Color")).value<QColor>(), QColor(10, 20, 30, 40));
    QCOMPARE(back->props.value(QStringLiteral("Diameter")).toDouble(), 120.5);
    QVERIFY(*back == o);
}

void TestOperativeRecords::sectionGoldenBytes()
{
    QScopedPointer<RouteSectionData> s(sampleSection(3, 3600, 7200));
    QCOMPARE(bytesOf<const RouteSectionData*>(s.data()).toHex(' '), hex(kSectionBytes).toHex(' '));
    QScopedPointer<RouteSectionData> back(readPtr<RouteSectionData>(hex(kSectionBytes)));
    QVERIFY(back->sameDefinition(*s));
    // The sample itself has delay 0; the 3600 is 7200 - 3600, worked out by the reader.
    // sameDefinition leaves out delay, checkSchedule and state, hence the separate checks.
    QCOMPARE(back->delay, 3600);
    QVERIFY(back->checkSchedule);
    QCOMPARE(back->state, 0);
}

void TestOperativeRecords::routeGoldenBytes()
{
    RouteData r(12);
    r.modeCheck = 1;
    r.checkTimeType = RouteData::PlanPerehvat;
    // Both times are above 2147483647, the largest signed 32-bit value, so they prove that the
    // detour through qint32 on the wire loses nothing.
    r.tStart = 4000000000u;
    r.tStop = 4294967295u;
    r.objects = {15};
    // The route owns the section from here on and frees it at the end of the test.
    r.sections.append(sampleSection(3, 3600, 7200));
    const QByteArray expected =
        hex("0000000c 00000001 00000004 ee6b2800 ffffffff 00000001 0000000f 00000001") + hex(kSectionBytes);
    QCOMPARE(bytesOf<const RouteData*>(&r).toHex(' '), expected.toHex(' '));
    QDataStream::Status st;
    QScopedPointer<RouteData> back(readPtr<RouteData>(expected, &st));
    QCOMPARE(st, QDataStream::Ok);
    QCOMPARE(back->id, 12);
    QCOMPARE(back->tStart, 4000000000u);
    QCOMPARE(back->tStop, 4294967295u);
    QCOMPARE(back->objects, QList<int>{15});
    QCOMPARE(back->sections.size(), 1);
    // The route written above still has maxSection 0, so the 3 can only come from reading the
    // section.
    QCOMPARE(back->maxSection, 3);
}

void TestOperativeRecords::routeInfoGoldenBytes()
{
    RouteInfo info;
    info.w0 = 1;
    info.w1 = 2;
    info.w2 = 3;
    info.w3 = 4;
    info.w4 = 5;
    info.value = 1.5;
    SectInfo sect;
    // Four different bytes make the byte order of the raw block visible. The expected bytes
    // therefore hold on a little-endian host only.
    sect.w0 = 0x01020304;
    sect.w1 = 6;
    sect.w2 = -1;
    // One entry is enough, and the order in which a QHash yields several would not be fixed.
    info.sects.insert(9, sect);
    // w0, w3, w1, w2, double, w4; the section block as raw memory (little-endian here).
    const QByteArray expected = hex("00000001 00000004 00000002 00000003 3ff8000000000000 00000005 00000001"
                                    " 00000009 04030201 06000000 ffffffff");
    QCOMPARE(bytesOf(info).toHex(' '), expected.toHex(' '));
    QDataStream s(expected);
    operative::setProtocolVersion(s);
    RouteInfo back;
    s >> back;
    QCOMPARE(s.status(), QDataStream::Ok);
    QVERIFY(back == info);
}

void TestOperativeRecords::nullWritersWriteNothing()
{
    // Nothing means no bytes at all, not even a marker that a reader could recognise.
    QVERIFY(bytesOf<const GraphObData*>(nullptr).isEmpty());
    QVERIFY(bytesOf<const RouteSectionData*>(nullptr).isEmpty());
    QVERIFY(bytesOf<const RouteData*>(nullptr).isEmpty());
}

void TestOperativeRecords::sectionDerivation_data()
{
    QTest::addColumn<int>("tIn");
    QTest::addColumn<int>("tOut");
    QTest::addColumn<bool>("schedule");
    QTest::addColumn<int>("delay");
    QTest::newRow("window") << 1800 << 3600 << true << 1800;
    // Entry after exit keeps the schedule on and only sets the delay to 0; a schedule is off as
    // soon as one of the two times is negative.
    QTest::newRow("crossing the period end") << 3600 << 1800 << true << 0;
    QTest::newRow("midnight entry") << 0 << 600 << true << 600;
    QTest::newRow("both at midnight") << 0 << 0 << true << 0;
    QTest::newRow("entry not set") << -1 << 5000 << false << 0;
    QTest::newRow("switched off") << -1800 << -3600 << false << 0;
    QTest::newRow("exit not set") << 100 << -1 << false << 0;
}

void TestOperativeRecords::sectionDerivation()
{
    QFETCH(int, tIn);
    QFETCH(int, tOut);
    QScopedPointer<RouteSectionData> s(sampleSection(1, tIn, tOut));
    // Writing and reading back is what triggers the derivation, since the reader calls
    // deriveSchedule after the last field.
    QScopedPointer<RouteSectionData> back(readPtr<RouteSectionData>(bytesOf<const RouteSectionData*>(s.data())));
    QTEST(back->checkSchedule, "schedule");
    QTEST(back->delay, "delay");
}

void TestOperativeRecords::maxSection_data()
{
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expected");
    QTest::newRow("none") << QList<int>{} << 0 << 0;
    // The count is signed, so -3 reads as a route without sections and the stream stays Ok.
    QTest::newRow("negative count") << QList<int>{} << -3 << 0;
    QTest::newRow("3 7 5") << QList<int>{3, 7, 5} << 3 << 7;
    // The maximum starts from 0, so a negative number cannot become it.
    QTest::newRow("only -2") << QList<int>{-2} << 1 << 0;
}

void TestOperativeRecords::maxSection()
{
    QFETCH(QList<int>, numbers);
    QFETCH(int, count);
    // The start of a route up to its empty object list. The section count and sections are added
    // by hand, so that the count can disagree with the list.
    QByteArray bytes = hex("00000001 00000000 00000001 00000000 ffffffff 00000000");
    {
        // Appending keeps the prepared start, and the inner block ends this stream before the
        // bytes are read.
        QDataStream s(&bytes, QIODevice::WriteOnly | QIODevice::Append);
        operative::setProtocolVersion(s);
        s << qint32(count);
        for (int n : numbers) {
            QScopedPointer<RouteSectionData> sect(sampleSection(n, 1, 2));
            s << static_cast<const RouteSectionData*>(sect.data());
        }
    }
    QDataStream::Status st;
    QScopedPointer<RouteData> r(readPtr<RouteData>(bytes, &st));
    QCOMPARE(st, QDataStream::Ok);
    QCOMPARE(r->sections.size(), numbers.size());
    QTEST(r->maxSection, "expected");
}

void TestOperativeRecords::truncatedStreamsFailCleanly_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("object") << 0;
    QTest::newRow("section") << 1;
    QTest::newRow("route") << 2;
}

void TestOperativeRecords::truncatedStreamsFailCleanly()
{
    QFETCH(int, kind);
    QByteArray full;
    if (kind == 0) {
        full = hex(kObjectBytes);
    } else if (kind == 1) {
        full = hex(kSectionBytes);
    } else {
        RouteData r(3);
        r.sections.append(sampleSection(1, 10, 20));
        r.sections.append(sampleSection(2, 30, 40));
        full = bytesOf<const RouteData*>(&r);
    }
    // Runs through every shorter prefix, from no bytes to all but the last; the full length is
    // left out because it reads well. Deleting each result also shows that a half-read record can
    // be destroyed, for example a route cut in its second section that already owns the first.
    for (int len = 0; len < full.size(); ++len) {
        const QByteArray cut = full.left(len);
        QDataStream::Status st = QDataStream::Ok;
        if (kind == 0)
            delete readPtr<GraphObData>(cut, &st);
        else if (kind == 1)
            delete readPtr<RouteSectionData>(cut, &st);
        else
            delete readPtr<RouteData>(cut, &st);
        QVERIFY2(st != QDataStream::Ok, qPrintable(QStringLiteral("prefix %1").arg(len)));
    }
}

void TestOperativeRecords::lyingCountsDoNotAllocate_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    // The count promises 2147483647 points but the bytes hold one. A reader that reserved by the
    // count would ask for gigabytes before noticing.
    QTest::newRow("object with 2^31-1 points")
        << hex("00000003 00000001 ffffffff 7fffffff 00000001 00000002") << 0;
    QTest::newRow("section with 2^32-1 graphic objects") << hex("00000001 ffffffff ffffffff 00000001") << 1;
    QTest::newRow("route with 2^31-1 sections")
        << hex("00000001 00000000 00000001 00000000 00000000 00000000 7fffffff") << 2;
    QTest::newRow("route with 2^32-1 objects")
        << hex("00000001 00000000 00000001 00000000 00000000 ffffffff 00000003") << 2;
}

void TestOperativeRecords::lyingCountsDoNotAllocate()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QDataStream::Status st = QDataStream::Ok;
    if (kind == 0) {
        QScopedPointer<GraphObData> o(readPtr<GraphObData>(bytes, &st));
        // The one whole item stays and the failed read after it adds nothing.
        QCOMPARE(o->points.size(), 1);
    } else if (kind == 1) {
        QScopedPointer<RouteSectionData> s(readPtr<RouteSectionData>(bytes, &st));
        QCOMPARE(s->graphObjs.size(), 1);
    } else {
        QScopedPointer<RouteData> r(readPtr<RouteData>(bytes, &st));
        // In one row the first section fails and is freed; in the other the bytes end in the
        // object list, so the section count reads as 0.
        QVERIFY(r->sections.isEmpty());
    }
    QVERIFY(st != QDataStream::Ok);
}

void TestOperativeRecords::routeCopyIsDeep()
{
    RouteData r(4);
    r.sections.append(sampleSection(1, 10, 20));
    RouteData copy(r);
    QCOMPARE(copy.sections.size(), 1);
    // Sharing the pointer would also free the section twice when both routes go out of scope.
    QVERIFY(copy.sections.first() != r.sections.first());
    copy.sections.first()->state = 2;
    QCOMPARE(r.sections.first()->state, 0);
}

void TestOperativeRecords::objectList()
{
    QList<GraphObData*> list{sampleObject(), new GraphObData(GraphObData::Line, 8)};
    const QByteArray bytes = bytesOf(list);
    QCOMPARE(bytes.left(4), hex("00000002"));
    // The missing byte belongs to the second record, so the first is read whole and the second is
    // freed by the reader.
    QDataStream s(bytes.left(bytes.size() - 1));
    operative::setProtocolVersion(s);
    QList<GraphObData*> back;
    s >> back;
    QCOMPARE(back.size(), 1);
    QVERIFY(*back.first() == *list.first());
    // Both lists hold plain pointers and own nothing, so each is freed by hand, and only after the
    // comparison that reads from both.
    qDeleteAll(list);
    qDeleteAll(back);
}

QTEST_GUILESS_MAIN(TestOperativeRecords)
#include "tst_operativerecords.moc"
