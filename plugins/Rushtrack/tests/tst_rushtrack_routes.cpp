// The fast track player's route data without its shell: the "Get_routes" payload, which answers
// are taken, the answer reader on whole, cut and lying answers, the bands, stops and points made
// from the tables, and the "*.dat" track file (form, round trip, cut files, failed saves).

#include "plugins/Rushtrack/rushtrackrequest.h"
#include "plugins/Rushtrack/rushtrackroutebuilder.h"
#include "plugins/Rushtrack/rushtrackroutedata.h"
#include "plugins/Rushtrack/rushtracktrackfile.h"
#include "plugins/Rushtrack/tests/bandtext.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <csignal>
#include <sys/resource.h>
#include <limits>

namespace {

// Tests, with values worked out by hand, the steps a route passes through: request bytes, the
// state that accepts or drops an answer, the answer reader, the builder of bands, stops and
// points, and the track file. Most tests fill a RushtrackRouteData, either from the bytes of
// handAnswer() or from short record strings, run one step on it and compare text or hex.
// Table-driven tests take their rows from the "_data" slot of the same name. Each test makes its
// own objects, so none depends on another having run. Times are given as offsets from T0, which
// keeps the expected strings short.
constexpr uint T0 = 1700000000;

// Records given as "offset:speed[:satellites][:engine]" separated by spaces; "-" leaves a
// sensor out, "x" gives an empty record.
QMap<uint, QMap<int, New_Sens>> records(const QString& text)
{
    QMap<uint, QMap<int, New_Sens>> out;
    for (const QString& r : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList f = r.split(QLatin1Char(':'));
        // operator[] inserts the record before the "x" check below, so "1:x" still gives a record
        // at T0 + 1, only with no sensors in it.
        QMap<int, New_Sens>& rec = out[T0 + f.at(0).toUInt()];
        if (f.value(1) == QLatin1String("x"))
            continue;
        // Sensor codes in the order of the text fields: speed, satellites, engine. "0:5:-:1" thus
        // sets 3 to 5 and 145 to 1 and leaves 13 out.
        const int sensors[] = {3, 13, 145};
        for (int k = 0; k < 3; ++k) {
            // A field missing at the end counts as "-", so "0:5" is a record with a speed alone.
            const QString v = f.value(k + 1, QStringLiteral("-"));
            if (v != QLatin1String("-"))
                rec[sensors[k]].value = v.toFloat();
        }
    }
    return out;
}

// Bands read as "start-end colour", joined by commas, with times relative to T0.
QString text(const QList<SubscaleItem>& items)
{
    return bandText(items, T0);
}

// Stops read as "start:length": "3:2" is a stop that begins at T0 + 3 and lasts 2 s.
QString text(const QMap<uint, uint>& stops)
{
    return stopsText(stops, T0);
}

// Version Qt_4_5 matters for the byte counts below: from Qt 4.6 on a stream writes a float as an
// 8-byte double by default, while here it takes 4 bytes.
QByteArray stream11(const std::function<void(QDataStream&)>& write)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    write(s);
    return b;
}

// A small answer written field by field as the server's layout has it (maps greatest key first).
QByteArray handAnswer()
{
    return stream11([](QDataStream& s) {
        s << quint32(1) << qint32(5) << quint32(2) << qint16(13) << qint16(145);             // 1
        // One object with two records, the later one first. A sample is sensor code, float value
        // and a qint32 status, 12 bytes together, and within a record sensor 13 comes before 3 for
        // the same descending order.
        s << quint32(1) << qint32(5) << quint32(2)                                           // 2
          << quint32(T0 + 1) << quint32(1) << qint32(3) << float(12.5f) << qint32(0)
          << quint32(T0) << quint32(2) << qint32(13) << float(7) << qint32(0) << qint32(3) << float(0) << qint32(0);
        s << quint32(1) << qint32(5) << quint32(1) << qint32(T0 + 1) << double(0.25);         // 3
        s << quint32(1) << qint32(5) << quint32(1) << qint32(T0) << QString("Старт") << qint32(2); // 4
        // The link time-out stands alone between the tables, which is why a cut answer can have
        // delivered it or not.
        s << qint32(7);                                                                      // 5
        s << quint32(1) << qint32(5) << quint32(1) << qint32(T0 + 1) << double(0.5);          // 6
        s << quint32(1) << qint32(5) << quint32(1) << qint32(T0 + 1) << qint32(1);            // 7
        // An empty table is just its zero count. This one is the heater table.
        s << quint32(0);                                                                     // 8
        s << quint32(1) << qint32(5) << qint32(T0);                                          // 9
        s << quint32(1) << qint32(5) << qint32(-1);                                          // 10
    });
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot with a "_data" partner runs once
// per row, and a failed check leaves only the current row, so the rows after it still run.
class TestRushtrackRoutes : public QObject
{
    Q_OBJECT
private slots:
    void payload_data();
    void payload();
    void answersTaken_data();
    void answersTaken();
    void readAnswer();
    void readCutAnswer();
    void readLyingCounts_data();
    void readLyingCounts();
    void bands_data();
    void bands();
    void workBand_data();
    void workBand();
    void marksAndPoints();
    void pointsNeedPosition_data();
    void pointsNeedPosition();
    void toInt_data();
    void toInt();
    void fileForm();
    void fileRoundTrip();
    void fileCut_data();
    void fileCut();
    void failedSaveKeepsOldFile();
};

void TestRushtrackRoutes::payload_data()
{
    QTest::addColumn<QList<int>>("objects");
    QTest::addColumn<uint>("from");
    QTest::addColumn<uint>("to");
    QTest::addColumn<QByteArray>("hex");
    // 4 (count) + 3 x 4 (ids) + 4 + 4 + 4 (from, to, parking 300 = 0x12c) = 28 bytes.
    QTest::newRow("three objects, 28 bytes") << QList<int>{7, 8, 9} << 1000u << 2000u
        << QByteArray("00000003" "00000007" "00000008" "00000009" "000003e8" "000007d0" "0000012c");
    // Equal ends are written like other periods, and the id -1 shows that ids keep their sign as
    // two's complement, ffffffff.
    QTest::newRow("equal times are sent") << QList<int>{-1} << 1000u << 1000u
        << QByteArray("00000001" "ffffffff" "000003e8" "000003e8" "0000012c");
    // A time past 2^31 goes through qint32 bit for bit.
    QTest::newRow("period past 2038 bit for bit") << QList<int>{} << 0x80000001u << 0xfffffffeu
        << QByteArray("00000000" "80000001" "fffffffe" "0000012c");
}

void TestRushtrackRoutes::payload()
{
    QFETCH(QList<int>, objects);
    QFETCH(uint, from);
    QFETCH(uint, to);
    QFETCH(QByteArray, hex);
    // Compared as hex so that a failure prints readable bytes. The parking length is fixed at 300,
    // the 0000012c that ends each row.
    QCOMPARE(RushtrackRequest::routesPayload(objects, from, to, 300).toHex(), hex);
}

void TestRushtrackRoutes::answersTaken_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("taken");
    QTest::addColumn<bool>("cancelled");
    // "G": a "Get_routes" answer comes; its result is one letter of "taken" (y taken, n dropped).
    QTest::newRow("answer to a request") << QStringList{"send", "G"} << "y" << false;
    QTest::newRow("late answer after cancel") << QStringList{"send", "cancel", "G"} << "n" << true;
    // The first answer uses up the request, so a repeat of it is dropped until the next send.
    QTest::newRow("second answer of one request") << QStringList{"send", "G", "G"} << "yn" << false;
    // Reading a file withdraws the pending request; otherwise the late answer would replace the
    // tables just read from the file.
    QTest::newRow("answer after a file read") << QStringList{"send", "file", "G"} << "n" << false;
    QTest::newRow("file read clears cancelled") << QStringList{"send", "cancel", "file"} << "" << false;
    // An answer to another command is not taken and does not use up the pending request either:
    // the "Get_routes" after it is still accepted.
    QTest::newRow("profile acknowledgement ignored") << QStringList{"send", "Save_profile", "G"} << "ny" << false;
    QTest::newRow("answer before any request") << QStringList{"G"} << "n" << false;
    // Sending again clears the cancelled mark as well as making an answer welcome, hence false in
    // the last column.
    QTest::newRow("new request after cancel") << QStringList{"send", "cancel", "send", "G"} << "y" << false;
}

void TestRushtrackRoutes::answersTaken()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, taken);
    QFETCH(bool, cancelled);
    RushtrackRequest r;
    QString got;
    // Steps other than "send", "cancel" and "file" are answers. "G" is short for "Get_routes", and
    // other texts go to takeAnswer() as the command name itself.
    for (const QString& step : steps) {
        if (step == "send")
            r.sent();
        else if (step == "cancel")
            r.cancelled();
        else if (step == "file")
            r.fileRead();
        else
            got += r.takeAnswer(step == "G" ? QByteArray("Get_routes") : step.toUtf8()) ? 'y' : 'n';
    }
    QCOMPARE(got, taken);
    QCOMPARE(r.isCancelled(), cancelled);
}

void TestRushtrackRoutes::readAnswer()
{
    RushtrackRouteData d;
    QVERIFY(d.readAnswer(handAnswer()));
    QCOMPARE(d.sensorTypes.value(5), (QList<short>{13, 145}));
    QCOMPARE(d.samples.value(5).keys(), (QList<uint>{T0, T0 + 1}));
    QCOMPARE(d.samples.value(5).value(T0 + 1).value(3).value, 12.5f);
    QCOMPARE(d.samples.value(5).value(T0).value(13).value, 7.0f);
    QCOMPARE(d.distance.value(5).value(int(T0 + 1)), 0.25);
    QCOMPARE(d.messages.value(5).size(), 1);
    QCOMPARE(d.messages.value(5).at(0).text, QString("Старт"));
    QCOMPARE(d.messages.value(5).at(0).type, 2);
    QCOMPARE(d.linkTimeout, 7);
    QCOMPARE(d.plainDistance.value(5).value(int(T0 + 1)), 0.5);
    QCOMPARE(d.engineTime.value(5).value(int(T0 + 1)), 1);
    QVERIFY(d.heaterTime.isEmpty());
    QCOMPARE(d.startFlags.value(5), int(T0));
    // Equal bytes need more than equal values: answer() has to write the maps greatest key first
    // and the floats in 4 bytes, as handAnswer() does.
    QCOMPARE(d.currentFlags.value(5), -1);
    // Written back in the server's form, the same bytes.
    QCOMPARE(d.answer().toHex(), handAnswer().toHex());
}

// Every cut keeps the tables read whole before it and the time-out of the last whole answer.
void TestRushtrackRoutes::readCutAnswer()
{
    const QByteArray whole = handAnswer();
    // Item 1: 4 + 4 + 4 + 2 + 2 = 16 bytes; item 2: 4 + 4 + 4 + (4 + 4 + 12) + (4 + 4 + 12 + 12) = 64.
    const int afterSamples = 16 + 64;
    // Items 6 to 10 after the time-out: (4 + 4 + 4 + 4 + 8) + (4 + 4 + 4 + 4 + 4) + 4 + 12 + 12 = 72.
    const int timeoutEnd = whole.size() - 72;
    // The loop stops one byte short of the whole answer, so each pass must report failure. The
    // last table, currentFlags, is therefore empty in each pass.
    for (int cut = 0; cut < whole.size(); ++cut) {
        RushtrackRouteData d;
        // Values the reader must treat differently: the old time-out 3 stays until a new one has
        // been read, while the old flag of object 9 has to go even when the cut leaves no bytes at
        // all.
        d.linkTimeout = 3;
        d.startFlags.insert(9, 9);
        QVERIFY2(!d.readAnswer(whole.left(cut)), qPrintable(QString::number(cut)));
        // A table counts only once it is complete. At cut 15 one sensor code has been read in
        // full, yet the table stays empty.
        QCOMPARE(d.sensorTypes.isEmpty(), cut < 16);
        // The same holds for the samples: at cut 48 the first record is whole, but the table is
        // kept only from byte 80 on.
        QCOMPARE(d.samples.isEmpty(), cut < afterSamples);
        QVERIFY(d.currentFlags.isEmpty());
        QVERIFY(!d.startFlags.contains(9));
        QCOMPARE(d.linkTimeout, cut >= timeoutEnd ? 7 : 3);
    }
}

void TestRushtrackRoutes::readLyingCounts_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("first map claims 4 billion entries") << QByteArray::fromHex("ffffffff");
    // Two codes follow a count of 2^31 - 1, so the reader meets the end of the data after real
    // entries, not at once.
    QTest::newRow("type list claims 2^31 codes") << QByteArray::fromHex("00000001 00000005 7fffffff 000d 0091");
    QTest::newRow("records claim 2^32 - 1") << QByteArray::fromHex("00000000 00000001 00000005 ffffffff 00000001");
    // The three leading zero counts are empty type, sample and distance tables, which bring the
    // reader to the messages.
    QTest::newRow("message list claims 2^31") << QByteArray::fromHex("00000000 00000000 00000000 00000001 00000005 7fffffff");
    // A QString is stored as a byte length and 2-byte units, so a length of 3 cannot be valid even
    // though 3 bytes are there.
    QTest::newRow("odd string length") << QByteArray::fromHex("00000000 00000000 00000000 00000001 00000005 00000001 00000001 00000003 414243");
}

// Counts never reserve past the bytes present: each lying answer reads fast and leaves empty
// tables (a 2^31 reserve of shorts or messages would take gigabytes).
void TestRushtrackRoutes::readLyingCounts()
{
    QFETCH(QByteArray, answer);
    RushtrackRouteData d;
    QVERIFY(!d.readAnswer(answer));
    QVERIFY(d.samples.isEmpty());
    QVERIFY(d.messages.isEmpty());
    // None of these answers gets as far as the time-out, so a fresh object still has its default.
    QCOMPARE(d.linkTimeout, RushtrackRouteData::kDefaultLinkTimeout);
}

void TestRushtrackRoutes::bands_data()
{
    QTest::addColumn<QList<short>>("types");
    QTest::addColumn<QString>("recs");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<QString>("motion");
    QTest::addColumn<QString>("stops");
    const QList<short> plain;
    // Listing sensor 13 is what makes missing satellites count as "no position" (yellow). Without
    // it the speed alone decides.
    const QList<short> sat{13};
    // Records 1 s apart, link time-out 2 minutes (threshold 120 s) unless the row says otherwise.
    QTest::newRow("stop then motion") << plain << "0:0 1:0 2:5 3:5 4:0" << 0 << 4 << 2
                                      << "0-2 white,2-4 blue" << "0:1";
    // A stop of a single record has length 0 but is still listed.
    QTest::newRow("motion, stop of one record, motion") << plain << "0:5 1:0 2:5" << 0 << 2 << 2
                                                        << "0-1 blue,1-2 white" << "1:0";
    // The stop runs to the last record: t(2) - t(1) = 1.
    QTest::newRow("stop at the end counts its last record") << plain << "0:5 1:0 2:0" << 0 << 2 << 2
                                                            << "0-1 blue,1-2 white" << "1:1";
    // No position 0..3, stop 3..5; the stop lasts t(5) - t(3) = 2.
    QTest::newRow("satellites: no position then stop") << sat << "0:0:0 1:0:0 2:0:0 3:0:7 4:0:7 5:0:7" << 0 << 5 << 2
                                                       << "0-3 yellow,3-5 white" << "3:2";
    // Threshold 60: 100 - 2 >= 60 is a gap from 2 + 60 = 62 to 100; the stop keeps t(2) - t(0) = 2.
    QTest::newRow("stop ending at a gap counts its last record") << plain << "0:0 1:0 2:0 100:5" << 0 << 100 << 1
                                                                 << "0-2 white,62-100 grey" << "0:2";
    // Head and tail gaps do not wait for the threshold: 10 s without records is drawn grey here,
    // though the threshold is 120 s.
    QTest::newRow("one record: head and tail gaps only") << plain << "10:5" << 0 << 20 << 2
                                                         << "0-10 grey,10-20 grey" << "";
    QTest::newRow("period on the records: no head or tail") << plain << "0:5 1:5" << 0 << 1 << 2 << "0-1 blue" << "";
    // The comparison includes equality: 60 - 0 >= 60 is already a gap, drawn from 0 + 60 to 60.
    // The pair then gives no motion band.
    QTest::newRow("one threshold apart: gap of length 0") << plain << "0:5 60:5" << 0 << 60 << 1 << "60-60 grey" << "";
    // Threshold 0: gaps [t(i) + 0, t(i+1)].
    QTest::newRow("time-out 0: every pair a gap") << plain << "0:5 1:5 2:5" << 0 << 2 << 0 << "0-1 grey,1-2 grey" << "";
    // An interval takes its state from its earlier record. The pair 1-2 starts at the negative
    // speed and is left out, while 0-1 is still drawn as motion.
    QTest::newRow("negative speed makes no interval") << plain << "0:5 1:-1 2:5 3:5" << 0 << 3 << 2
                                                      << "0-1 blue,2-3 blue" << "";
    QTest::newRow("absent speed is a stop") << plain << "0:- 1:5" << 0 << 1 << 2 << "0-1 white" << "0:0";
    QTest::newRow("empty record without satellites is a stop") << plain << "0:x 1:5" << 0 << 1 << 2 << "0-1 white" << "0:0";
    QTest::newRow("satellites: empty record has no position") << sat << "0:x 1:5:4 2:5:4" << 0 << 2 << 2
                                                              << "0-1 yellow,1-2 blue" << "";
    // Adding -T0 to the unsigned T0 in bands() gives a period start of exactly 0, so the head gap
    // covers all the time since the epoch as one band.
    QTest::newRow("from 0 gives one head gap") << plain << "0:5 1:5" << -int(T0) << 1 << 2
                                               << QString("%1-0 grey,0-1 blue").arg(-qint64(T0)) << "";
}

void TestRushtrackRoutes::bands()
{
    QFETCH(QList<short>, types);
    QFETCH(QString, recs);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, timeout);
    QFETCH(QString, motion);
    QFETCH(QString, stops);
    RushtrackRouteData d;
    d.sensorTypes.insert(5, types);
    d.samples.insert(5, records(recs));
    d.linkTimeout = timeout;
    // The last two arguments turn on the message marks and the heater band. Neither should affect
    // the motion band or the stops compared here.
    const RushtrackObjectRoute r = RushtrackRouteBuilder::build(5, d, T0 + from, T0 + to, true, true);
    QCOMPARE(text(r.motion), motion);
    QCOMPARE(text(r.stops), stops);
    QVERIFY2(r.points.isEmpty(), "no record has a position");
    QVERIFY(!r.hasEngine);
}

void TestRushtrackRoutes::workBand_data()
{
    QTest::addColumn<QString>("recs");
    QTest::addColumn<QString>("engine");
    // "offset:speed:satellites:engine"
    QTest::newRow("off, on, off") << "0:0:-:0 1:0:-:3 2:0:-:3 3:0:-:0" << "0-1 white,1-3 blue";
    // The engine is on at the last record, but no interval starts there, so no blue appears.
    QTest::newRow("absent and empty are off") << "0:0 1:x 2:0:-:1" << "0-2 white";
    QTest::newRow("negative value makes no interval") << "0:0:-:-1 1:0:-:2 2:0:-:2" << "1-2 blue";
    // The time-out is not set, so the default applies: the gap starts at 1 + 120 = 121 and ends at
    // the next record, 500.
    QTest::newRow("gap splits the band") << "0:0:-:1 1:0:-:1 500:0:-:1 501:0:-:1" << "0-1 blue,121-500 grey,500-501 blue";
}

void TestRushtrackRoutes::workBand()
{
    QFETCH(QString, recs);
    QFETCH(QString, engine);
    RushtrackRouteData d;
    // These codes, not the samples, announce the bands: no record holds a value for 143, yet the
    // heater band is expected once it is switched on.
    d.sensorTypes.insert(5, {145, 143});
    d.samples.insert(5, records(recs));
    // Ending the period on the last record, with the first one at T0, keeps head and tail gaps out
    // of the expected text.
    const uint last = d.samples.value(5).lastKey();
    const RushtrackObjectRoute r = RushtrackRouteBuilder::build(5, d, T0, last, true, false);
    QVERIFY(r.hasEngine);
    QCOMPARE(text(r.engine), engine);
    QVERIFY2(!r.hasHeater, "the heater band waits for its switch");
    const RushtrackObjectRoute withHeater = RushtrackRouteBuilder::build(5, d, T0, last, true, true);
    QVERIFY(withHeater.hasHeater);
    QCOMPARE(text(withHeater.heater).count(QLatin1Char('-')) > 0, true);
}

void TestRushtrackRoutes::marksAndPoints()
{
    RushtrackRouteData d;
    QMap<int, New_Sens> rec;
    rec[1].value = 37.9f;
    rec[2].value = -55.9f;
    // NaN and a value above the int range go in as speed and course, to check that points are
    // filled through the same guarded conversion that toInt() tests alone.
    rec[3].value = std::numeric_limits<float>::quiet_NaN();
    rec[4].value = 3e9f;
    d.samples[5].insert(T0, rec);
    d.samples[5].insert(T0 + 1, {});
    // Types 0 to 2 become marks and type 3 is dropped. The alarm at T0 + 2 lies after the period
    // built below and still gets its mark, so marks are not trimmed to the period.
    d.messages[5] = {MessageProp{int(T0), "info", 0}, MessageProp{int(T0) + 1, "warn", 1},
                     MessageProp{int(T0) + 2, "alarm", 2}, MessageProp{int(T0) + 3, "other", 3}};
    const RushtrackObjectRoute r = RushtrackRouteBuilder::build(5, d, T0, T0 + 1, true, true);
    QCOMPARE(r.marks.size(), 3);
    QCOMPARE(r.marks.at(2).text(), QString("alarm"));
    QCOMPARE(r.marks.at(2).url(), QString("../img/icon_alarm.png"));
    QCOMPARE(r.marks.at(2).colorname(), QString("red"));
    QCOMPARE(r.marks.at(1).weight(), 1);
    QCOMPARE(r.marks.at(0).time(), quint64(T0));
    QCOMPARE(r.points.size(), 1); // the empty record has no position
    const PlayData& p = r.points.at(0);
    // 37.9 -> 37, -55.9 -> -55 (toward zero), NaN -> 0, 3e9 -> 2147483647.
    QCOMPARE(p.x, 37);
    QCOMPARE(p.y, -55);
    QCOMPARE(p.speed, 0);
    QCOMPARE(p.course, 2147483647);
    QCOMPARE(p.number, 1);
    QCOMPARE(p.time, T0);
    QVERIFY(RushtrackRouteBuilder::build(5, d, T0, T0 + 1, false, true).marks.isEmpty());
    // An object without tables gives an empty route, not an error.
    QVERIFY(RushtrackRouteBuilder::build(6, d, T0, T0 + 1, true, true).points.isEmpty());
}

void TestRushtrackRoutes::pointsNeedPosition_data()
{
    // Records "offset:longitude:latitude" (1e-7 degree, "-" leaves it out), 1 s apart.
    QTest::addColumn<QString>("recs");
    QTest::addColumn<QString>("points"); // "offset/number" of the track points
    QTest::newRow("all placed") << "0:375000000:557500000 1:375000010:557500000" << "0/1 1/2";
    // A flag in the middle span once showed 0 N 0 E and sat a marker in the Gulf of Guinea.
    QTest::newRow("span without position")
        << "0:375000000:557500000 1:-:- 2:0:0 3:375000000:0 4:0:557500000 5:375000020:557500000" << "0/1 5/6";
    QTest::newRow("none placed") << "0:-:- 1:0:0" << "";
}

void TestRushtrackRoutes::pointsNeedPosition()
{
    QFETCH(QString, recs);
    RushtrackRouteData d;
    for (const QString& r : recs.split(QLatin1Char(' '))) {
        const QStringList f = r.split(QLatin1Char(':'));
        QMap<int, New_Sens>& rec = d.samples[5][T0 + f.at(0).toUInt()];
        // The same speed in each record gives one unbroken motion band, so a split caused by the
        // unplaced records would show in the last check.
        rec[3].value = 10;
        rec[20].value = 1.5f; // a sensor: kept in the samples for the table either way
        for (int k = 1; k <= 2; ++k) {
            if (f.at(k) != QLatin1String("-"))
                rec[k].value = f.at(k).toFloat();
        }
    }
    const int records = d.samples[5].size();
    const uint last = d.samples[5].lastKey();
    const RushtrackObjectRoute r = RushtrackRouteBuilder::build(5, d, T0, last, true, true);
    QStringList got;
    for (const PlayData& p : r.points) {
        QVERIFY(PlayData::positioned(p.x, p.y));
        got << QStringLiteral("%1/%2").arg(p.time - T0).arg(p.number);
    }
    QTEST(got.join(QLatin1Char(' ')), "points");
    // Unplaced records are left out of the points only; building must not remove them from the
    // samples.
    QCOMPARE(d.samples[5].size(), records);
    // The motion band still covers the whole period, in motion.
    QCOMPARE(text(r.motion), QStringLiteral("0-%1 blue").arg(last - T0));
}

void TestRushtrackRoutes::toInt_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("positive truncated") << 1.9f << 1;
    QTest::newRow("negative toward zero") << -1.9f << -1;
    QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << 0;
    QTest::newRow("plus infinity clamped") << std::numeric_limits<float>::infinity() << std::numeric_limits<int>::max();
    QTest::newRow("minus infinity clamped") << -std::numeric_limits<float>::infinity() << std::numeric_limits<int>::min();
    // The largest int, 2^31 - 1, has no float of its own and rounds to 2^31. A bound tested with
    // ">" against it would let this value through to a conversion that C++ leaves undefined.
    QTest::newRow("2^31 clamped") << 2147483648.0f << std::numeric_limits<int>::max();
    QTest::newRow("-2^31 kept") << -2147483648.0f << std::numeric_limits<int>::min();
    // Floats just below 2^31 are 128 apart, so this is the last one that fits an int and it must
    // come through unclamped.
    QTest::newRow("largest float below 2^31") << 2147483520.0f << 2147483520;
}

void TestRushtrackRoutes::toInt()
{
    QFETCH(float, value);
    QFETCH(int, expected);
    QCOMPARE(RushtrackRouteBuilder::toInt(value), expected);
}

// One object, one record with sensors 1 to 4: the sample table is 4 + 4 + 4 + 4 + 4 +
// 4 x (4 + 8 + 4) = 84 bytes, values as doubles (37.5 = 0x4042c00000000000).
void TestRushtrackRoutes::fileForm()
{
    RushtrackRouteData d;
    QMap<int, New_Sens> rec;
    rec[1].value = 37.5f;
    rec[2].value = 55.25f;
    rec[3].value = 0;
    rec[4].value = 90;
    d.samples[5].insert(1000, rec);
    RushtrackTrackFile f;
    f.from = 1000;
    // A period end above 2^31 checks that the file keeps times unsigned.
    f.to = 0xfffffffeu;
    f.objects = {5};
    QByteArray bytes;
    // The stream version is left at Qt's default, unlike the answer's, and so each sample value
    // takes 8 bytes.
    QDataStream s(&bytes, QIODevice::WriteOnly);
    f.write(s, d);
    // from, to, objects (4 + 4), empty sensor-type table: 4 + 4 + 8 + 4 = 20 bytes before.
    QCOMPARE(bytes.left(20).toHex(), QByteArray("000003e8" "fffffffe" "00000001" "00000005" "00000000"));
    QCOMPARE(bytes.mid(20, 84).toHex(),
             QByteArray("00000001" "00000005" "00000001" "000003e8" "00000004"
                        "00000004" "4056800000000000" "00000000"
                        "00000003" "0000000000000000" "00000000"
                        "00000002" "404ba00000000000" "00000000"
                        "00000001" "4042c00000000000" "00000000"));
    // Then six empty tables: distance, messages, engine, heater, two flag tables.
    QCOMPARE(bytes.mid(104).toHex(), QByteArray(48, '0'));
}

void TestRushtrackRoutes::fileRoundTrip()
{
    RushtrackRouteData d;
    QVERIFY(d.readAnswer(handAnswer()));
    RushtrackTrackFile f;
    f.from = T0;
    f.to = T0 + 86400;
    // Object 6 was asked for but has no data. The list in the file is the request's, so 6 must
    // survive the round trip.
    f.objects = {5, 6};
    QTemporaryDir dir;
    const QString path = dir.filePath("day.dat");
    QVERIFY(f.save(path, d));

    RushtrackRouteData back;
    // Set beforehand because the file holds neither value: loading has to clear the distance
    // table, which belongs to the old tracks, and leave the time-out alone.
    back.linkTimeout = 9;
    back.plainDistance[5].insert(1, 1.0);
    RushtrackTrackFile g;
    QVERIFY(g.load(path, &back));
    QCOMPARE(g.from, T0);
    QCOMPARE(g.to, T0 + 86400);
    QCOMPARE(g.objects, (QList<int>{5, 6}));
    QCOMPARE(back.sensorTypes, d.sensorTypes);
    QCOMPARE(back.samples.value(5).value(T0 + 1).value(3).value, 12.5f);
    QCOMPARE(back.distance, d.distance);
    QCOMPARE(back.messages.value(5).at(0).text, QString("Старт"));
    QCOMPARE(back.engineTime, d.engineTime);
    QCOMPARE(back.startFlags, d.startFlags);
    QCOMPARE(back.currentFlags, d.currentFlags);
    QVERIFY2(back.plainDistance.isEmpty(), "a file read empties the plain distance table");
    QCOMPARE(back.linkTimeout, 9);
    // The same tables give the same bands and points as before the save.
    const RushtrackObjectRoute a = RushtrackRouteBuilder::build(5, d, T0, T0 + 10, true, true);
    // The time-outs differ, 7 minutes in d and 9 in back. The bands still agree because the
    // records are 1 s apart, far below both thresholds, 420 s and 540 s.
    const RushtrackObjectRoute b = RushtrackRouteBuilder::build(5, back, T0, T0 + 10, true, true);
    QCOMPARE(text(b.motion), text(a.motion));
    QCOMPARE(text(b.stops), text(a.stops));
    QCOMPARE(b.points.size(), a.points.size());
}

void TestRushtrackRoutes::fileCut_data()
{
    QTest::addColumn<int>("cut");
    QTest::addColumn<bool>("period");
    QTest::addColumn<QList<int>>("objects");
    QTest::addColumn<bool>("samples");
    // The file of fileRoundTrip's tables with objects {5, 6}: 8 bytes of period, 12 of objects,
    // 16 of sensor types, then 68 - 16 = 52 + ... of samples (doubles: 12 -> 16 per sample).
    QTest::newRow("empty file") << 0 << false << QList<int>{} << false;
    // Six bytes hold the whole start but only half of the end. The period is taken only when both
    // are read, so the start stays as it was.
    QTest::newRow("inside the period") << 6 << false << QList<int>{} << false;
    // Unlike the tables, the object list keeps what was read before the cut: 8 + 4 + 4 = 16 bytes
    // end right after id 5.
    QTest::newRow("objects cut after the first id") << 16 << true << QList<int>{5} << false;
    QTest::newRow("cut after the objects") << 20 << true << QList<int>{5, 6} << false;
    // The samples begin at 8 + 12 + 16 = 36, and byte 60 falls between the first sample's sensor
    // code and its value.
    QTest::newRow("cut inside the samples") << 60 << true << QList<int>{5, 6} << false;
}

void TestRushtrackRoutes::fileCut()
{
    QFETCH(int, cut);
    QFETCH(bool, period);
    QFETCH(QList<int>, objects);
    QFETCH(bool, samples);
    RushtrackRouteData d;
    QVERIFY(d.readAnswer(handAnswer()));
    RushtrackTrackFile f;
    f.from = T0;
    f.to = T0 + 5;
    f.objects = {5, 6};
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    f.write(s, d);
    QByteArray part = bytes.left(cut);
    // QBuffer works on the array it is given, so part must outlive it.
    QBuffer buffer(&part);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    // Starting from full tables shows that a failed read clears the old ones and does not mix them
    // with the new period.
    RushtrackRouteData back = d;
    RushtrackTrackFile g;
    g.from = 1;
    QVERIFY(!g.read(&buffer, &back));
    QCOMPARE(g.from, period ? T0 : 1u);
    QCOMPARE(g.objects, objects);
    QCOMPARE(!back.samples.isEmpty(), samples);
    QVERIFY(back.currentFlags.isEmpty());
    QVERIFY(back.messages.isEmpty());
}

// QSaveFile: a save that cannot finish (here a file size limit of 16 bytes, which holds for
// root too) leaves the old file as it was.
void TestRushtrackRoutes::failedSaveKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("old.dat");
    {
        // The inner block closes this file, and so writes out its content, before the size limit
        // comes into force.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old track");
    }
    RushtrackRouteData d;
    QVERIFY(d.readAnswer(handAnswer()));
    RushtrackTrackFile f;
    QString error;
    rlimit before{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &before) == 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the oversized write fail with an error
    // that save() can report.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // Only the soft limit is lowered. The hard one stays, so the process may raise the limit back
    // without special rights.
    small.rlim_cur = 16;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    // The result is kept and checked only after the limit and handler are restored: QVERIFY
    // returns from the function on failure and would leave the limit on the whole test process.
    const bool saved = f.save(path, d, &error);
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, oldHandler);
    QVERIFY(!saved);
    QVERIFY(!error.isEmpty());
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old track"));
    // Listing the folder also shows that no temporary file stays behind after the failed save.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.dat"});
}

// No widget is used here, so a QCoreApplication is enough and the tests run without a display.
QTEST_GUILESS_MAIN(TestRushtrackRoutes)
#include "tst_rushtrack_routes.moc"
