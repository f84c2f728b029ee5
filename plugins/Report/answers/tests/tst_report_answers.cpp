// The answer decoders on hand-made answers: counts that their bytes cannot hold, null and odd
// texts, the 4-byte float of stream version 11, Qt's map order with repeated keys, a negative
// segment duration, an unknown kind, and the cut tables of answers of every shape. Real answers
// of the servers are in tst_report_answers_real.

#include "plugins/Report/answers/tests/answercuts.h"

#include <QtTest>

#include <cstring>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

template <typename F>
QByteArray stream11(F fill)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    fill(s);
    return b;
}

Segment segment(int begin, int duration, qint8 kind)
{
    Segment s;
    s.begin = begin;
    s.end = begin + duration;
    s.duration = duration;
    s.value = 1.25;
    s.x = 300000000;
    s.y = 500000000;
    s.kind = kind;
    return s;
}

} // namespace

class TestReportAnswers : public QObject
{
    Q_OBJECT
private slots:
    void malformed_data();
    void malformed();
    void nullAndEmptyText();
    void floatKeepsItsBits();
    void mapOrderAndRepeatedKeys();
    void negativeDurationIsNoData();
    void unknownKindHasNoBlocks();
    void shortListsReadAsNoValue();
    void cuts_data();
    void cuts();
};

void TestReportAnswers::malformed_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("brokenAt");
    QTest::addColumn<QString>("reason");
    QTest::newRow("object count 2^31 - 1 in 8 bytes") << QByteArray("Report_13") << hex("7fffffff00000001") << 0 << "count";
    QTest::newRow("segment count beyond the bytes")
        << QByteArray("Report_13") << hex("00000001 00000007 00000002") + QByteArray(37, '\0') << 0 << "count";
    QTest::newRow("negative segment count") << QByteArray("Report_19") << hex("00000001 00000007 ffffffff") << 0 << "count";
    QTest::newRow("speeding count beyond the bytes, second object")
        << QByteArray("Report_4") << hex("00000002 00000007 00000008 00000000 00000000 00000001") << 1 << "count";
    QTest::newRow("2^31 texts announced in 4 bytes") << QByteArray("Report_8") << hex("00000000 00000000 80000000") << 0 << "count";
    QTest::newRow("odd text length") << QByteArray("Report_26")
                                     << hex("00000001 00000007 0000000000000000 00000000 00000003 004100") << 0 << "odd";
    QTest::newRow("text longer than the bytes")
        << QByteArray("Report_26") << hex("00000001 00000007 0000000000000000 00000000 7ffffffe 0041") << 0 << "text";
    QTest::newRow("zone map count beyond the bytes")
        << QByteArray("Report_1") << hex("00000001 00000007 00000003 000001 10000000") << 0 << "count";
    QTest::newRow("a point count its bytes cannot hold")
        << QByteArray("Report_5") << hex("00000001 00000007 00 00000000 00000000 00000001 00000001") << 0 << "count";
    QTest::newRow("history cut inside a row's text")
        << QByteArray("Get_history4report") << hex("00000007 00000001 01 ffffffff 00000001 00000004 0041") << 0 << "text";
    QTest::newRow("history: the second object cut at its id")
        << QByteArray("Get_history4report") << hex("00000007 00000000 0000") << 1 << "cut";
    QTest::newRow("bytes after the end of a history") << QByteArray("Get_history4report") << hex("00000000 00") << 0 << "after";
}

void TestReportAnswers::malformed()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, bytes);
    QFETCH(int, brokenAt);
    QFETCH(QString, reason);
    AnswerVerdict v;
    QVERIFY(ReportAnswers::decodeAny(command, bytes, &v));
    QVERIFY(!v.complete);
    QCOMPARE(v.brokenAt, brokenAt);
    QVERIFY2(v.reason.contains(reason), qPrintable(v.reason));
}

void TestReportAnswers::nullAndEmptyText()
{
    // Group: the null text (length 0xFFFFFFFF); message: the empty one (length 0).
    const QByteArray bytes = hex("00000001 00000007 40bc200000000000 ffffffff ffffffff 00000000 00000000");
    Report26Answer a;
    const AnswerVerdict v = ReportAnswers::decode(bytes, &a);
    QVERIFY(v.complete);
    QCOMPARE(a.limit, 7200.0);
    QCOMPARE(a.blocks.size(), 1);
    QCOMPARE(a.blocks[0].lastTime, -1);
    QVERIFY(a.blocks[0].group.isNull());
    QVERIFY(!a.blocks[0].message.isNull());
    QVERIFY(a.blocks[0].message.isEmpty());
    QCOMPARE(ReportAnswers::encode(a).toHex(), bytes.toHex());
}

void TestReportAnswers::floatKeepsItsBits()
{
    // The server writes sensor 55 as a float; at version 11 that is 4 bytes (8 from version 12).
    const quint32 stale = 1700000123; // a Unix time kept in a float's bit pattern
    float f = 0;
    std::memcpy(&f, &stale, 4);
    const QByteArray bytes = stream11([&](QDataStream& s) {
        QMap<QString, QString> card;
        card.insert("Id", "7");
        s << QList<int>{7} << QStringList{"fleet"} << card << f;
    });
    // objects 8 + groups 4 + 4 + 10 + map 4 + 4 + 4 + 4 + 2 + float 4
    QCOMPARE(bytes.size(), 48);
    Report30Answer a;
    QVERIFY(ReportAnswers::decode(bytes, &a).complete);
    QCOMPARE(a.blocks.size(), 1);
    QCOMPARE(a.blocks[0].staleBits, stale);
    QCOMPARE(a.blocks[0].values, (MapEntries<QString, QString>{{"Id", "7"}}));
    QCOMPARE(ReportAnswers::encode(a), bytes);
}

void TestReportAnswers::mapOrderAndRepeatedKeys()
{
    QMultiMap<QString, int> groups;
    groups.insert("g", 7);
    groups.insert("g", 9);
    groups.insert("a", 5);
    QMap<int, QString> models;
    models.insert(5, "m5");
    models.insert(9, "m9");
    const QByteArray bytes = stream11([&](QDataStream& s) {
        s << static_cast<const QMap<QString, int>&>(groups) << QList<double>{1.5, 2.5, 3.5} << models;
    });
    RouteStatAnswer a;
    QVERIFY(ReportAnswers::decode(bytes, &a, true).complete);
    // Largest key first; of the repeated key the first inserted first.
    QCOMPARE(a.groups, (MapEntries<QString, qint32>{{"g", 7}, {"g", 9}, {"a", 5}}));
    QCOMPARE(a.models, (MapEntries<qint32, QString>{{9, "m9"}, {5, "m5"}}));
    QCOMPARE(a.distances, (RealList{1.5, 2.5, 3.5}));
    QCOMPARE(ReportAnswers::encode(a, true), bytes);
    // Read as 31 the models are bytes too many.
    const AnswerVerdict v31 = ReportAnswers::decode(bytes, &a, false);
    QVERIFY(!v31.complete);
    QCOMPARE(v31.brokenAt, 1);
}

void TestReportAnswers::negativeDurationIsNoData()
{
    SegmentAnswer a;
    a.objects = {7};
    a.blocks = {SegmentBlock{{segment(100, 60, 0), segment(160, -1, 1), segment(160, 30, 2)}, {}}};
    const QByteArray bytes = ReportAnswers::encode(a);
    QCOMPARE(bytes.size(), 8 + 4 + 3 * 37);
    SegmentAnswer b;
    QVERIFY(ReportAnswers::decode(bytes, &b).complete);
    QCOMPARE(b.blocks[0].noDuration, QList<int>{1});
    QCOMPARE(b.blocks[0].segments[1].duration, -1);
}

void TestReportAnswers::unknownKindHasNoBlocks()
{
    Report4Answer a;
    const QByteArray bytes = hex("00000002 00000007 00000008 00000007");
    QVERIFY(ReportAnswers::decode(bytes, &a).complete);
    QCOMPARE(a.kind, 7);
    QVERIFY(a.blocks.isEmpty());
    QCOMPARE(a.rowCount(0), 0);
    QCOMPARE(ReportAnswers::encode(a), bytes);
}

void TestReportAnswers::shortListsReadAsNoValue()
{
    // Rows come from the counting list (the starts); a parallel list one short reads as no value.
    Report3Block b;
    b.starts = {100, 200, 300};
    b.engine = {3600, 7200};
    QCOMPARE(ReportAnswers::at(b.engine, 1, -1.0), 7200.0);
    QCOMPARE(ReportAnswers::at(b.engine, 2, -1.0), -1.0);
    QCOMPARE(ReportAnswers::at(b.engine, -1, -1.0), -1.0);
    QCOMPARE(ReportAnswers::at(b.connection, 0, -1.0), -1.0);
}

void TestReportAnswers::cuts_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<int>>("ends");

    Report1Answer r1;
    r1.objects = {7, 8};
    r1.flags = {true, false, true, true};
    r1.blocks = {{{0, {3, 1}, {}}, {2, {}, {{"B", {1, 0}}, {"A", {2, 2}}}}, {3, {}, {}}},
                 {{0, {0, 0}, {}}, {2, {}, {}}, {3, {}, {{"C", {4, 4}}}}}};
    QTest::newRow("1: counts and zone maps") << QByteArray("Report_1") << ReportAnswers::encode(r1) << answercuts::blockEnds(r1);

    Report4Answer r4;
    r4.objects = {7, 8, 9};
    r4.kind = 3;
    r4.blocks = {Report4Block{}, Report4Block{}, Report4Block{}};
    r4.blocks[0].times = {1, 2};
    r4.blocks[0].texts = QStringList{"engine on {3}", QString()};
    r4.blocks[0].xs = {1, 2};
    r4.blocks[0].ys = {3, 4};
    r4.blocks[2].times = {5};
    r4.blocks[2].texts = QStringList{"x"};
    r4.blocks[2].xs = {0};
    r4.blocks[2].ys = {0};
    QTest::newRow("4 kind 3: logs, an empty middle object")
        << QByteArray("Report_4") << ReportAnswers::encode(r4) << answercuts::blockEnds(r4);

    Report4Answer r4s;
    r4s.objects = {7, 8};
    r4s.kind = 0;
    speeding run;
    run.begin = 10;
    run.end = 70;
    run.peakSpeed = 95.5;
    run.averageSpeed = 72.25;
    r4s.blocks = {Report4Block{}, Report4Block{}};
    r4s.blocks[0].speedings = {run, run};
    r4s.blocks[1].speedings = {run};
    QTest::newRow("4 kind 0: speeding runs") << QByteArray("Report_4") << ReportAnswers::encode(r4s) << answercuts::blockEnds(r4s);

    SegmentAnswer r13;
    r13.objects = {7, 8};
    r13.blocks = {SegmentBlock{{segment(0, 600, 0), segment(600, 300, 1)}, {}}, SegmentBlock{{segment(5, 5, 3)}, {}}};
    QTest::newRow("13: segments") << QByteArray("Report_13") << ReportAnswers::encode(r13) << answercuts::blockEnds(r13);

    Report25Answer r25;
    r25.objects = {7, 8};
    r25.curves = {true, false};
    r25.blocks = {Report25Block{}, Report25Block{}};
    r25.blocks[0].times = {1, 2};
    r25.blocks[0].curves[0] = {3, 4};
    r25.blocks[0].zoneNames = {"Нет зоны"};
    r25.blocks[0].zoneTimes = {1};
    r25.blocks[0].river = true;
    r25.blocks[0].along = {{2.0, 70.0}, {1.0, 70.0}};
    QTest::newRow("25: river marks on the first object only")
        << QByteArray("Report_25") << ReportAnswers::encode(r25) << answercuts::blockEnds(r25);

    Report27Answer r27;
    r27.objects = {7};
    r27.statistic = false;
    r27.blocks = {Report27Block{}};
    r27.blocks[0].times = {1};
    r27.blocks[0].revLeft = {500};
    r27.blocks[0].tables[3] = {{800.0, 30.0}, {400.0, 10.0}};
    QTest::newRow("27: samples and tables") << QByteArray("Report_27") << ReportAnswers::encode(r27) << answercuts::blockEnds(r27);

    Report29Answer r29;
    r29.objects = {7, 8};
    r29.captions = QStringList{"Distance, km", "Speed"};
    r29.needDistance = true;
    r29.blocks = {{Report29Curve{{1, 2}, {0, 0.5}}, Report29Curve{{1}, {40}}}, {Report29Curve{}, Report29Curve{}}};
    QTest::newRow("29: a curve per caption") << QByteArray("Report_29") << ReportAnswers::encode(r29) << answercuts::blockEnds(r29);

    HistoryAnswer h;
    h.blocks = {HistoryBlock{7, {HistoryRow{1, true, -1, {"Route - sector", "Time in - time out"}}, HistoryRow{4, false, 5, {"A", "1"}}}},
                HistoryBlock{9, {}}};
    QTest::newRow("history: rows, then an object without rows")
        << QByteArray("Get_history4report") << ReportAnswers::encode(h) << answercuts::blockEnds(h, 4);
}

void TestReportAnswers::cuts()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, bytes);
    QFETCH(QList<int>, ends);
    AnswerVerdict v;
    QByteArray again;
    QVERIFY(ReportAnswers::decodeAny(command, bytes, &v, &again));
    QVERIFY2(v.complete, qPrintable(v.reason));
    QCOMPARE(again, bytes);
    QVERIFY(answercuts::cutTable(command, bytes, ends));
}

QTEST_APPLESS_MAIN(TestReportAnswers)
#include "tst_report_answers.moc"
