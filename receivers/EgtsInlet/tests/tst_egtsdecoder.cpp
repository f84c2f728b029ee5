// The EGTS decoder fed bytes directly: packets built from the protocol's tables, with the
// records and the acknowledgements expected byte for byte, and every record through the shared
// record checker.

#include "receivers/EgtsInlet/egtsdecoder.h"
#include "receivers/EgtsInlet/egtsinlet.h"
#include "receivers/EgtsInlet/tests/egtspackets.h"
#include "receivers/skeleton/testing/decodertest.h"
#include "receivers/skeleton/testing/recordchecker.h"

#include <QTcpServer>
#include <QtTest>

using namespace egts;

namespace {

const quint32 Now = quint32(utc(2024, 5, 1, 12, 20, 0));
const int T = utc(2024, 5, 1, 12, 13, 14);
const quint32 Ntm = quint32(T) - TimeBase;

// 55.5 N, 37.5 E as the terminals scale them (truncated on the way in and on the way back).
const quint32 Lat = 2648563165u;
const quint32 Lon = 894784853u;
const int X = 374999999;
const int Y = 554999999;

QString sensors(int count, int odm = 1234, bool valid = true)
{
    return QStringLiteral("0=%1/0 20=%2/0 49=0/0 54=1/0 13=%3/%4").arg(count).arg(odm).arg(valid ? 1 : 0).arg(valid ? 0 : 1);
}

const QByteArray Pos = posData(Ntm, Lat, Lon, 0x01, 123, 45, 1234);

QByteArray identify(quint16 pid, quint32 tid)
{
    return packet(pid, 1, sdr(pid, 1, termIdentity(tid)));
}

QByteArray position(quint16 pid, const QByteArray& data = Pos, quint16 rn = 0)
{
    return packet(pid, 1, sdr(rn ? rn : pid, 2, pos(data)));
}

struct Fixture
{
    EgtsTable table;
    EgtsDecoder decoder{table};
    std::unique_ptr<ConnectionState> connection = decoder.newConnection();
    EgtsConnection& conn = static_cast<EgtsConnection&>(*connection);
    DecodeEnv env;

    Fixture()
    {
        add(1001, 7);
        add(1002, 8);
        decoder.allowedDispatchers = {77};
        conn.peerAddress = QHostAddress(QStringLiteral("10.1.2.3"));
        conn.peerPort = 5555;
        env.now = Now;
        env.localTime = QTime(9, 5, 7);
    }

    void add(quint32 tid, int object)
    {
        EGTSObj d;
        d.objectId = object;
        d.modem = QByteArray::number(tid);
        d.lastState.id = object;
        d.lastState.time_unix = utc(2024, 5, 1, 11, 0, 0);
        table.insert(tid, d);
    }

    DecodeOutput feed(const QList<QByteArray>& reads)
    {
        return feedReads(decoder, conn, env, reads);
    }
};

// Every record through the shared checker, then described.
void recordsOf(const DecodeOutput& out, QStringList& got)
{
    for (const OutRecord& r : out.records) {
        got << describeObjectRecord(r.message, 8);
        CHECK_RECORD(r.message, RecordExpect{0, 0, Now, 946684800, r.device->objectId});
        QCOMPARE(r.message.record.id, r.device->objectId);
    }
}

} // namespace

class TestEgtsDecoder : public QObject
{
    Q_OBJECT

private slots:
    void checksums();
    void acknowledgementIsByteExact();
    void handWrittenPackets();
    void packets_data();
    void packets();
    void positionFields_data();
    void positionFields();
    void recordKind_data();
    void recordKind();
    void termIdentityFields_data();
    void termIdentityFields();
    void responseHoldsEveryRecord();
    void liveView();
    void recordCountAndLastState();
    void portReopensBeforeTheBus();
};

void TestEgtsDecoder::checksums()
{
    // The published check values of CRC-8 (0x31, start 0xFF) and CRC-16/CCITT-FALSE.
    QCOMPARE(int(EgtsDecoder::crc8("123456789", 9)), 0xF7);
    QCOMPARE(int(EgtsDecoder::crc16("123456789", 9)), 0x29B1);
    QCOMPARE(int(EgtsDecoder::crc16("", 0)), 0xFFFF);
}

void TestEgtsDecoder::acknowledgementIsByteExact()
{
    const QByteArray expected = hex("01 00 02 0b 00 10 00 34 12 00 b9 34 12 00 06 00 34 12 00 01 01 00 03 00 34 12 00 f6 8a");
    QCOMPARE(EgtsDecoder::Response(0x1234, {0x1234}).toHex(' '), expected.toHex(' '));

    // The position of an identified terminal in a packet 0x1234 gets exactly that answer.
    Fixture fx;
    fx.feed({identify(1, 1001)});
    const DecodeOutput out = fx.feed({position(0x1234)});
    QCOMPARE(out.answers.size(), 1);
    QCOMPARE(out.answers.at(0).toHex(' '), expected.toHex(' '));
    QCOMPARE(out.records.size(), 1);
}

void TestEgtsDecoder::handWrittenPackets()
{
    // Written out with their checks: identity of terminal 1001 (with an IMEI), then a position.
    const QByteArray ident =
        hex("0100030b001e000100017217000100000101011400e90300000233353633303730343234343130313359da");
    const QByteArray position =
        hex("0100030b001f00341201a418003412000202101500daf6f41adddddd9d55555535017b002dd204000000a0e9");
    QCOMPARE(ident, packet(1, 1, sdr(1, 1, termIdentity(1001, 0x02, "356307042441013"))));
    QCOMPARE(position, ::position(0x1234));
    Fixture fx;
    const DecodeOutput out = fx.feed({ident + position});
    QStringList got;
    recordsOf(out, got);
    QCOMPARE(got, QStringList{objectRecordText(7, 'r', X, Y, 12, 45, T, sensors(0))});
    QCOMPARE(out.answers.size(), 2);
    QCOMPARE(out.answers.at(0), answer(1, {1}));
    QCOMPARE(out.answers.at(1), answer(0x1234, {0x1234}));
    QCOMPARE(out.records.at(0).message.packet, Pos); // the position subrecord's data
}

void TestEgtsDecoder::packets_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<int>("bound");   // object the connection is bound to, 0 none
    QTest::addColumn<bool>("dispatcher");
    QTest::addColumn<int>("pending"); // bytes left in the buffer

    const QByteArray id1 = identify(1, 1001);
    const QByteArray a1 = answer(1, {1});
    const QString r0 = objectRecordText(7, 'r', X, Y, 12, 45, T, sensors(0));
    const QString r1 = objectRecordText(7, 'r', X, Y, 12, 45, T, sensors(1));
    const QByteArray p2 = position(2);
    const QByteArray a2 = answer(2, {2});

    QTest::newRow("identity, then a position")
        << QList<QByteArray>{id1, p2} << QStringList{r0} << QList<QByteArray>{a1, a2} << 7 << false << 0;
    QTest::newRow("identity and position in one record")
        << QList<QByteArray>{packet(5, 1, sdr(5, 1, termIdentity(1001)) + sdr(6, 2, pos(Pos)))} << QStringList{r0}
        << QList<QByteArray>{answer(5, {5, 6})} << 7 << false << 0;
    QTest::newRow("packet cut in three reads")
        << QList<QByteArray>{id1 + p2.left(3), p2.mid(3, 20), p2.mid(23)} << QStringList{r0}
        << QList<QByteArray>{a1, a2} << 7 << false << 0;
    QTest::newRow("header cut before its length")
        << QList<QByteArray>{id1.left(2), id1.mid(2)} << QStringList{} << QList<QByteArray>{a1} << 7 << false << 0;
    QTest::newRow("checks not arrived yet")
        << QList<QByteArray>{id1 + p2.left(p2.size() - 2)} << QStringList{} << QList<QByteArray>{a1} << 7 << false << 2 + p2.size() - 4;
    QTest::newRow("three packets in one read, all answered")
        << QList<QByteArray>{id1 + p2 + position(3)} << QStringList{r0, r1}
        << QList<QByteArray>{a1, a2, answer(3, {3})} << 7 << false << 0;
    QTest::newRow("position before any identification")
        << QList<QByteArray>{p2} << QStringList{} << QList<QByteArray>{} << 0 << false << 0;
    QTest::newRow("unknown terminal: consumed, not answered")
        << QList<QByteArray>{identify(1, 4242) + p2} << QStringList{} << QList<QByteArray>{} << 0 << false << 0;
    QTest::newRow("terminal number 0 is nobody")
        << QList<QByteArray>{identify(1, 0)} << QStringList{} << QList<QByteArray>{} << 0 << false << 0;
    QTest::newRow("wrong version dropped, the next packet read")
        << QList<QByteArray>{QByteArray(id1).replace(0, 1, "\x02") + id1} << QStringList{} << QList<QByteArray>{a1} << 7
        << false << 0;
    QTest::newRow("garbage before a packet")
        << QList<QByteArray>{QByteArray("\r\nxyz\x01\x00\x00", 8) + id1} << QStringList{} << QList<QByteArray>{a1} << 7
        << false << 0;
    QTest::newRow("wrong header length") << QList<QByteArray>{QByteArray(id1).replace(3, 1, "\x0c")} << QStringList{}
                                         << QList<QByteArray>{} << 0 << false << 0;
    QTest::newRow("wrong header check") << QList<QByteArray>{QByteArray(id1).replace(10, 1, "\x00") + p2}
                                        << QStringList{} << QList<QByteArray>{} << 0 << false << 0;
    QByteArray noRoute16 = packet(1, 1, sdr(1, 1, termIdentity(1001)), true);
    noRoute16[2] = char(0x03); // route flag cleared: the check is looked for at byte 10
    QTest::newRow("16-byte header without the route flag")
        << QList<QByteArray>{noRoute16} << QStringList{} << QList<QByteArray>{} << 0 << false << 0;
    QTest::newRow("16-byte header with route")
        << QList<QByteArray>{packet(1, 1, sdr(1, 1, termIdentity(1001)), true)} << QStringList{}
        << QList<QByteArray>{a1} << 7 << false << 0;
    QByteArray badBody = p2;
    badBody[badBody.size() - 1] = char(badBody.at(badBody.size() - 1) ^ 0x01);
    QTest::newRow("body check wrong: that packet only is dropped")
        << QList<QByteArray>{id1 + badBody + position(3)} << QStringList{r0} << QList<QByteArray>{a1, answer(3, {3})}
        << 7 << false << 0;
    QTest::newRow("header without a body is consumed")
        << QList<QByteArray>{id1 + packet(9, 1, QByteArray()) + p2} << QStringList{r0} << QList<QByteArray>{a1, a2} << 7
        << false << 0;
    QTest::newRow("only undecoded subrecords: still answered")
        << QList<QByteArray>{id1 + packet(4, 1, sdr(4, 2, sub(18, hex("0102030405"))))} << QStringList{}
        << QList<QByteArray>{a1, answer(4, {4})} << 7 << false << 0;
    QTest::newRow("short position: no record, answered")
        << QList<QByteArray>{id1 + position(2, Pos.left(20))} << QStringList{} << QList<QByteArray>{a1, a2} << 7 << false
        << 0;
    QTest::newRow("response packet: not answered")
        << QList<QByteArray>{id1 + packet(6, 0, hex("0100 00") + sdr(6, 1, sub(0, hex("010000"))))} << QStringList{}
        << QList<QByteArray>{a1} << 7 << false << 0;
    QTest::newRow("signed data: not answered")
        << QList<QByteArray>{id1 + packet(6, 2, sdr(6, 2, pos(Pos)))} << QStringList{} << QList<QByteArray>{a1} << 7
        << false << 0;
    QByteArray cut = sdr(8, 2, pos(Pos));
    cut = sdr(7, 2, pos(Pos)) + cut.left(cut.size() - 5); // its record length runs past the body
    QTest::newRow("record running past the body: the whole ones answered")
        << QList<QByteArray>{id1 + packet(7, 1, cut)} << QStringList{r0} << QList<QByteArray>{a1, answer(7, {7})} << 7
        << false << 0;
    QTest::newRow("subrecord running past its record")
        << QList<QByteArray>{id1 + packet(7, 1, sdr(7, 2, sub(16, Pos).left(20)))} << QStringList{}
        << QList<QByteArray>{a1, answer(7, {7})} << 7 << false << 0;
    QTest::newRow("record of two positions")
        << QList<QByteArray>{id1 + packet(2, 1, sdr(2, 2, pos(Pos) + pos(Pos)))} << QStringList{r0, r1}
        << QList<QByteArray>{a1, a2} << 7 << false << 0;
    QTest::newRow("small record near the end is read")
        << QList<QByteArray>{id1 + packet(2, 1, sdr(2, 2, pos(Pos)) + sdr(3, 2, sub(20, hex("01"))))} << QStringList{r0}
        << QList<QByteArray>{a1, answer(2, {2, 3})} << 7 << false << 0;

    // Dispatchers: only listed ones; then each record names its device by OID.
    const QByteArray d77 = packet(1, 1, sdr(1, 1, dispatcherIdentity(77)));
    const QString r8 = objectRecordText(8, 'r', X, Y, 12, 45, T, sensors(0));
    QTest::newRow("listed dispatcher, positions by OID")
        << QList<QByteArray>{d77, packet(2, 1, sdr(2, 2, pos(Pos), 1002) + sdr(3, 2, pos(Pos), 9999))}
        << QStringList{r8} << QList<QByteArray>{a1, answer(2, {2, 3})} << 0 << true << 0;
    QTest::newRow("dispatcher position without OID") << QList<QByteArray>{d77, p2} << QStringList{}
                                                     << QList<QByteArray>{a1, a2} << 0 << true << 0;
    QTest::newRow("dispatcher not listed")
        << QList<QByteArray>{packet(1, 1, sdr(1, 1, dispatcherIdentity(78))), packet(2, 1, sdr(2, 2, pos(Pos), 1002))}
        << QStringList{} << QList<QByteArray>{} << 0 << false << 0;
    QTest::newRow("OID of an unidentified connection is not trusted")
        << QList<QByteArray>{packet(2, 1, sdr(2, 2, pos(Pos), 1002))} << QStringList{} << QList<QByteArray>{} << 0
        << false << 0;
    QTest::newRow("terminal's own device wins over the OID")
        << QList<QByteArray>{id1, packet(2, 1, sdr(2, 2, pos(Pos), 1002))} << QStringList{r0}
        << QList<QByteArray>{a1, a2} << 7 << false << 0;
}

void TestEgtsDecoder::packets()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, records);
    QFETCH(QList<QByteArray>, answers);
    QFETCH(int, bound);
    QFETCH(bool, dispatcher);
    QFETCH(int, pending);

    Fixture fx;
    const DecodeOutput out = fx.feed(reads);
    QStringList gotRecords;
    recordsOf(out, gotRecords);
    QCOMPARE(gotRecords, records);
    QStringList got;
    for (const QByteArray& a : out.answers)
        got << QString::fromLatin1(a.toHex(' '));
    QStringList want;
    for (const QByteArray& a : answers)
        want << QString::fromLatin1(a.toHex(' '));
    QCOMPARE(got, want);
    QCOMPARE(fx.conn.device ? fx.conn.device->objectId : 0, bound);
    QCOMPARE(fx.conn.terminal, bound != 0);
    QCOMPARE(fx.conn.dispatcher, dispatcher);
    QCOMPARE(out.identified, dispatcher);
    QCOMPARE(fx.conn.buffer.size(), pending);
}

void TestEgtsDecoder::positionFields_data()
{
    QTest::addColumn<quint32>("lat");
    QTest::addColumn<quint32>("lon");
    QTest::addColumn<int>("flg");
    QTest::addColumn<QByteArray>("spdDir"); // SPD low, SPD high, DIR
    QTest::addColumn<QString>("expected");   // x y speed course | 13

    QTest::newRow("full scale") << 0xFFFFFFFFu << 0xFFFFFFFFu << 0x01 << hex("000000")
                                << QStringLiteral("1800000000 900000000 0 0 | 13=1/0");
    QTest::newRow("half latitude truncates") << 0x80000000u << 0u << 0x01 << hex("000000")
                                             << QStringLiteral("0 450000000 0 0 | 13=1/0");
    QTest::newRow("201 tenths, course 360 becomes 0") << Lat << Lon << 0x01 << hex("C9 80 68")
                                                      << QStringLiteral("%1 %2 20 0 | 13=1/0").arg(X).arg(Y);
    QTest::newRow("course 359 stays") << Lat << Lon << 0x01 << hex("00 80 67")
                                      << QStringLiteral("%1 %2 0 359 | 13=1/0").arg(X).arg(Y);
    QTest::newRow("course 511 becomes 151") << Lat << Lon << 0x01 << hex("00 80 FF")
                                            << QStringLiteral("%1 %2 0 151 | 13=1/0").arg(X).arg(Y);
    QTest::newRow("altitude sign bit is no speed") << Lat << Lon << 0x01 << hex("FF 7F 00")
                                                   << QStringLiteral("%1 %2 1638 0 | 13=1/0").arg(X).arg(Y);
    QTest::newRow("no valid fix") << Lat << Lon << 0x00 << hex("7B 00 2D")
                                  << QStringLiteral("%1 %2 12 45 | 13=0/1").arg(X).arg(Y);
    QTest::newRow("southern latitude") << Lat << Lon << 0x21 << hex("7B 00 2D")
                                       << QStringLiteral("%1 %2 12 45 | 13=1/0").arg(X).arg(-Y);
    QTest::newRow("western longitude") << Lat << Lon << 0x41 << hex("7B 00 2D")
                                       << QStringLiteral("%1 %2 12 45 | 13=1/0").arg(-X).arg(Y);
}

void TestEgtsDecoder::positionFields()
{
    QFETCH(quint32, lat);
    QFETCH(quint32, lon);
    QFETCH(int, flg);
    QFETCH(QByteArray, spdDir);
    QFETCH(QString, expected);

    QByteArray data = posData(Ntm, lat, lon, quint8(flg), 0, 0, 77);
    data.replace(13, 3, spdDir);
    Fixture fx;
    fx.feed({identify(1, 1001)});
    const DecodeOutput out = fx.feed({position(2, data)});
    QCOMPARE(out.records.size(), 1);
    const MobData& r = out.records.at(0).message.record;
    const QString got = QStringLiteral("%1 %2 %3 %4 | %5")
                            .arg(r.sens_1)
                            .arg(r.sens_2)
                            .arg(r.sens_3)
                            .arg(r.sens_4)
                            .arg(describeSensors(r.sensors.mid(4)));
    QCOMPARE(got, expected);
    QCOMPARE(describeSensors(r.sensors.mid(0, 4)), QStringLiteral("0=0/0 20=77/0 49=0/0 54=1/0"));
    QCOMPARE(r.time_unix, T);
}

void TestEgtsDecoder::recordKind_data()
{
    QTest::addColumn<bool>("blackBox");
    QTest::addColumn<bool>("byTime"); // "SetTypeRecordFromTime"
    QTest::addColumn<int>("age");     // seconds before now; negative: in the future
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("time");    // expected record time relative to now

    QTest::newRow("live") << false << false << 500 << "r" << -500;
    QTest::newRow("black box, setting off") << true << false << 5 << "a" << -5;
    QTest::newRow("black box, 120 s") << true << true << 120 << "r" << -120;
    QTest::newRow("black box, 121 s") << true << true << 121 << "a" << -121;
    QTest::newRow("black box from the future") << true << true << -30 << "a" << 0;
    QTest::newRow("live from the future is clamped") << false << false << -30 << "r" << 0;
}

void TestEgtsDecoder::recordKind()
{
    QFETCH(bool, blackBox);
    QFETCH(bool, byTime);
    QFETCH(int, age);
    QFETCH(QString, kind);
    QFETCH(int, time);

    Fixture fx;
    fx.decoder.setTypeRecordFromTime = byTime;
    fx.feed({identify(1, 1001)});
    const quint32 ntm = quint32(qint64(Now) - age - TimeBase);
    const DecodeOutput out = fx.feed({position(2, posData(ntm, Lat, Lon, blackBox ? 0x09 : 0x01, 0, 0, 0))});
    QCOMPARE(out.records.size(), 1);
    QCOMPARE(QString(QChar(out.records.at(0).message.kind)), kind);
    QCOMPARE(out.records.at(0).message.record.time_unix, int(Now) + time);
    CHECK_RECORD(out.records.at(0).message, RecordExpect{0, 0, Now, 946684800, 7});
}

void TestEgtsDecoder::termIdentityFields_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected"); // TID flags HDID IMEI IMSI LNGC BS MSISDN

    const QByteArray imei("356307042441013");
    const QByteArray imsi("250011234567890A");
    QTest::newRow("TID only") << le(1001, 4) << true << QStringLiteral("1001 0 0 || 0 ");
    QTest::newRow("too short") << le(1001, 3) << false << QStringLiteral("0 0 0 || 0 ");
    QTest::newRow("HDID, IMEI, IMSI, language, BS")
        << le(1001, 4) + hex("4f") + le(513, 2) + imei + imsi + QByteArray("rus") + le(300, 2) << true
        << QStringLiteral("1001 79 513 356307042441013|250011234567890A|rus 300 ");
    QTest::newRow("MSISDN ends at its zero byte") << le(5, 4) + hex("80") + QByteArray("79161234567\0\0\0\0", 15) << true
                                                  << QStringLiteral("5 128 0 || 0 79161234567");
    QTest::newRow("MSISDN never longer than 15") << le(5, 4) + hex("80") + QByteArray(40, '9') << true
                                                 << QStringLiteral("5 128 0 || 0 999999999999999");
    QTest::newRow("IMEI flag but the subrecord ends") << le(5, 4) + hex("02") + QByteArray("3563") << true
                                                      << QStringLiteral("5 2 0 || 0 ");
}

void TestEgtsDecoder::termIdentityFields()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, ok);
    QFETCH(QString, expected);
    EGTSSubRecord_TERM_IDENTITY id;
    QCOMPARE(EgtsDecoder::parseTermIdentity(data.constData(), data.size(), id), ok);
    const QString got = QStringLiteral("%1 %2 %3 %4|%5|%6 %7 %8")
                            .arg(id.TID)
                            .arg(id.flags)
                            .arg(id.HDID)
                            .arg(QString::fromLatin1(id.IMEI), QString::fromLatin1(id.IMSI), QString::fromLatin1(id.LNGC))
                            .arg(id.BS)
                            .arg(QString::fromLatin1(id.MSISDN));
    QCOMPARE(got, expected);
}

void TestEgtsDecoder::responseHoldsEveryRecord()
{
    // Two records: both confirmed with their own numbers, in one service record of the packet id.
    const QByteArray two = EgtsDecoder::Response(0x0102, {5, 6});
    QCOMPARE(two.toHex(' '), hex("01 00 02 0b 00 16 00 02 01 00")
                                     .append(char(crc8(hex("01 00 02 0b 00 16 00 02 01 00"))))
                                     .append(hex("02 01 00 0c 00 02 01 00 01 01 00 03 00 05 00 00 00 03 00 06 00 00"))
                                     .append(le(crc16(hex("02 01 00 0c 00 02 01 00 01 01 00 03 00 05 00 00 00 03 00 06 00 00")), 2))
                                     .toHex(' '));
    // The most records a body can hold still fit one response.
    QVector<quint16> many(65535 / 7);
    const QByteArray big = EgtsDecoder::Response(1, many);
    QCOMPARE(big.size(), 11 + 3 + 7 + 6 * many.size() + 2);
    QVERIFY(big.size() - 13 <= 65535);
}

void TestEgtsDecoder::liveView()
{
    Fixture fx;
    fx.env.inputData = true;
    fx.env.logLevel = 0;
    const QByteArray id1 = identify(1, 1001);
    DecodeOutput out = fx.feed({id1});
    QCOMPARE(out.display.size(), 2);
    QCOMPARE(out.display.at(0).text, QStringLiteral("Reseved data from 10.1.2.3:5555"));
    QCOMPARE(out.display.at(0).bytes, id1);
    QCOMPARE(out.display.at(0).colour, QColor(Qt::blue));
    QCOMPARE(out.display.at(1).text, QStringLiteral("Send answer to 7"));
    QCOMPARE(out.display.at(1).bytes, answer(1, {1}));
    QCOMPARE(out.display.at(1).colour, QColor(Qt::red));
    QVERIFY(out.log.isEmpty());

    // Nobody watching: nothing for the panels; LogLevel 2 logs the received line.
    fx.env.inputData = false;
    fx.env.logLevel = 2;
    out = fx.feed({position(2)});
    QVERIFY(out.display.isEmpty());
    QCOMPARE(out.log, QStringList{QStringLiteral("Reseved data from 10.1.2.3:5555")});

    Fixture fd;
    fd.env.inputData = true;
    out = fd.feed({packet(1, 1, sdr(1, 1, dispatcherIdentity(77)))});
    QCOMPARE(out.display.size(), 2);
    QCOMPARE(out.display.at(1).text, QStringLiteral("Send answer to dispatcher 77"));
}

void TestEgtsDecoder::recordCountAndLastState()
{
    Fixture fx;
    const DecodeOutput out = fx.feed({identify(1, 1001), position(2), position(3)});
    QCOMPARE(out.records.size(), 2);
    EGTSObj* dev = fx.table.find(1001);
    QCOMPARE(dev->recordCount, 2u);
    QCOMPARE(dev->lastState, out.records.at(1).message.record); // sensors included
    QCOMPARE(fx.table.find(1002)->recordCount, 0u);
}

namespace {

// The kernel without database and bus: its port and its housekeeping only.
class PortOnlyEgts : public EgtsInlet
{
public:
    void usePort(int p) { port = p; }
    void closePort() { tcpServer.close(); }
};

} // namespace

void TestEgtsDecoder::portReopensBeforeTheBus()
{
    PortOnlyEgts k;
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::AnyIPv4, 0));
    const quint16 free = probe.serverPort();
    probe.close();
    k.usePort(free);
    k.Start();
    QVERIFY(k.isListening()); // at once, bus or not
    QVERIFY(k.connector->firstRun); // no bus links in this test
    // The port closed (as a flood closes it): the next tick opens it again, bus or not.
    k.closePort();
    QVERIFY(!k.isListening());
    k.ControlCore();
    QVERIFY(k.isListening());
    QCOMPARE(k.listeningPort(), free);
}

QTEST_GUILESS_MAIN(TestEgtsDecoder)
#include "tst_egtsdecoder.moc"
