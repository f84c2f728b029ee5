// Records a device sends again in another grouping, through the real receiver programs whose
// devices pack several records into one packet and the real Archive: grouped with newer ones
// after a reconnect, alone, grouped anew on the same link after a lost answer, black-box records
// regrouped; straight to the Archive and through the monitoring server. Each record is stored
// once, though the receiver counts it anew and the packet that carries it is another; a record of
// the same second with another measurement is stored too.

#include "receivers/EgtsInlet/egtsdecoder.h"
#include "receivers/Fm4xxxInlet/fm4xxxdecoder.h"
#include "receivers/GalileoSkyInlet/galileoskydecoder.h"
#include "receivers/Granit414Inlet/granit414decoder.h"
#include "receivers/Gtx0Inlet/gtx0commands.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "servers/Archive/tests/busrig.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"
#include "testsupport/testprocess.h"
#include "testsupport/testtime.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>

namespace {

// One record of a test device: its time, and a number that moves its position (and another
// that changes its speed: another measurement of the same second).
struct Rec
{
    // Seconds since the epoch. The packers turn it into their own form: fm4xxxPacket sends
    // milliseconds, egtsPositions counts from a later start, the text protocols write it out as
    // UTC date and time.
    qint64 time;
    int k;
    // Added to the speed field and nothing else, so two records with the same time and k but
    // another value here differ in speed alone.
    int faster = 0;
    // Read by fm4xxxPacket alone; the other packers ignore it and send the usual position.
    bool noFix = false; // sent without a position (only where the protocol below can)
};

// Writes the low n bytes of v, highest byte first; bits above them are dropped. be(150, 2) gives
// 00 96. n must not exceed 8, the width of v.
QByteArray be(quint64 v, int n)
{
    QByteArray out(n, '\0');
    for (int i = 0; i < n; ++i)
        out[n - 1 - i] = char((v >> (8 * i)) & 0xFF);
    return out;
}

// The same with the lowest byte first: le(900, 2) gives 84 03.
QByteArray le(quint64 v, int n)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
    return out;
}

// Text in UTC whatever the zone of the machine, so a record keeps its second. Time 0 with
// "ddMMyy", "hhmmss" and ';' gives 010170;000000.
QByteArray dayAndTime(qint64 t, const char* dayFormat, const char* timeFormat, char sep)
{
    const QDateTime d = QDateTime::fromSecsSinceEpoch(t, Qt::UTC);
    return d.toString(QLatin1String(dayFormat)).toLatin1() + sep + d.toString(QLatin1String(timeFormat)).toLatin1();
}

// A protocol as its devices speak it: the login (answered with loginAnswer bytes) and one
// message carrying records.
struct Protocol
{
    QString program;
    // The number the test object is registered under. It must be the one the login or the
    // sentences carry, or the records would not belong to that object.
    QByteArray modem;
    // Empty where the number goes in each sentence instead (tr151, tr206); the test then sends no
    // login.
    QByteArray login;
    // The least number of bytes to wait for after the login; 0 lets the test go on without an
    // answer.
    int loginAnswer = 0;
    std::function<QByteArray(const QList<Rec>&)> packet;
};

// The record count is a single byte and goes both before and after the records. The length and the
// checksum cover the same stretch, from the leading 8 to the second count; the four zero bytes in
// front are in neither.
QByteArray fm4xxxPacket(const QList<Rec>& recs)
{
    QByteArray field;
    field.append(char(8));
    field.append(char(recs.size()));
    for (const Rec& r : recs) {
        field += be(quint64(r.time) * 1000, 8);
        field.append(char(0));
        // Without a fix, eight zero bytes take the place of the two four-byte coordinates, so the
        // record keeps its length and the fields after it their places.
        field += (r.noFix ? be(0, 8) : be(375000000 + quint32(r.k) * 100, 4) + be(557500000, 4)) + be(150, 2) + be(90, 2);
        field.append(char(9));
        field += be(60 + quint32(r.faster), 2);
        field.append(char(0));
        field.append(char(4));
        // The values go in groups by width, each led by its count: two of one byte, one of two
        // bytes, one of four, then an empty group. 2 + 1 + 1 is the 4 appended just before, so a
        // value added here changes both counts.
        field += QByteArray::fromHex("02 01 01 15 04") + QByteArray::fromHex("01 42") + be(12500, 2)
            + QByteArray::fromHex("01 10") + be(123456 + quint32(r.k), 4) + QByteArray::fromHex("00");
    }
    field.append(char(recs.size()));
    return be(0, 4) + be(quint32(field.size()), 4) + field + be(Fm4xxxDecoder::crc16(field.constData(), field.size()), 4);
}

QByteArray galileoTag(quint8 t, quint64 v, int n)
{
    return QByteArray(1, char(t)) + le(v, n);
}

// The checksum is taken last because it covers the leading byte and the length too, not just the
// body.
QByteArray galileoPacket(const QByteArray& body)
{
    QByteArray p(1, char(0x01));
    p += le(quint32(body.size()), 2) + body;
    return p + le(GalileoSkyDecoder::crc16(p.constData(), p.size()), 2);
}

// The record number goes with the first record of a packet only: the others take it over.
QByteArray galileoRecords(const QList<Rec>& recs)
{
    QByteArray body;
    for (const Rec& r : recs) {
        // True for the first record alone. rec(2) thus goes under number 0 in a packet of records
        // 0, 1, 2 and under number 1 in a packet of 1, 2, 3, 4: the number cannot tell that it is
        // the same record.
        if (body.isEmpty())
            body += galileoTag(0x10, quint64(r.k), 2);
        // The speed field holds tenths: 605 becomes 675 when faster is 7. The 900 after it belongs
        // to the same tag 0x33, as the byte 0x09 and both coordinates belong to 0x30.
        body += galileoTag(0x20, quint64(r.time), 4) + QByteArray(1, char(0x30))
            + QByteArray(1, char(0x09)) + le(55123456 + quint32(r.k), 4) + le(37654321, 4)
            + galileoTag(0x33, 605 + 10 * quint32(r.faster), 2) + le(900, 2) + galileoTag(0x34, 150, 2)
            + galileoTag(0x35, 9, 1) + galileoTag(0x41, 12500, 2) + galileoTag(0xD4, 123456 + quint32(r.k), 4);
    }
    return galileoPacket(body);
}

// Layout 0 with the state byte, voltages, inputs and fuel readings (mask 0x002B).
QByteArray gtx0Packet(int device, const QList<Rec>& recs)
{
    // The device number and the mask stand once in front, so all records of a packet share one
    // layout. Each takes 33 bytes and nothing counts them: the length alone tells how many there
    // are.
    QByteArray body = le(quint32(device), 2) + le(0x002B, 2);
    for (const Rec& r : recs) {
        body += le(0, 2) + le(quint64(r.time), 4) + QByteArray(1, char(0x09)) + le(55987654 + quint32(r.k), 4)
            + le(37123456, 4) + le(600 + 10 * quint32(r.faster), 2) + le(1800, 2) + le(0, 2) + QByteArray(1, char(120))
            + QByteArray(1, char(0x01)) + le(12600, 2) + le(4100, 2) + le(0x0080, 2) + le(150, 2) + le(160, 2);
    }
    // The length counts two bytes beyond the body, with bit 14 set beside it. Three records make a
    // body of 4 + 3 * 33 = 103 bytes and a length of 105. The length must stay below 16384 to
    // leave that bit alone.
    return setCRC16(le(quint32(body.size() + 2) | 1u << 14, 2) + body);
}

// Two separate checksums: one byte over the ten header bytes before it, so it is appended last,
// and two bytes over the body alone. pid numbers the packet.
QByteArray egtsPacket(quint16 pid, const QByteArray& body)
{
    QByteArray h = QByteArray::fromHex("0100030b00") + le(quint32(body.size()), 2) + le(pid, 2);
    h.append(char(0x01));
    h.append(char(EgtsDecoder::crc8(h.constData(), h.size())));
    return h + body + le(EgtsDecoder::crc16(body.constData(), body.size()), 2);
}

// One service data record of service sst with one subrecord of type srt.
QByteArray egtsRecord(quint16 rn, quint8 sst, quint8 srt, const QByteArray& data)
{
    // Both lengths leave out their own headers. A position has 21 bytes of data: the subrecord
    // says 21, the record says 24, which is 21 and the three bytes of type and length.
    const QByteArray sub = QByteArray(1, char(srt)) + le(quint32(data.size()), 2) + data;
    return le(quint32(sub.size()), 2) + le(rn, 2) + QByteArray(1, '\0') + QByteArray(1, char(sst))
        + QByteArray(1, char(sst)) + sub;
}

// Positions of a terminal, one record each, numbered on in every packet as a terminal does.
QByteArray egtsPositions(const QList<Rec>& recs)
{
    // Shared by records and packets and kept between calls: the first packet of three records uses
    // 101 to 103 and is itself 104. A record sent again therefore comes under a new number, which
    // is what the regrouping needs.
    static quint16 number = 100;
    QByteArray body;
    for (const Rec& r : recs) {
        // The time is counted from 2010-01-01 00:00 UTC (1262304000), so an earlier one would wrap
        // round to a huge value.
        QByteArray d = le(quint32(r.time - 1262304000), 4) + le(2648563165u + quint32(r.k) * 1000, 4) + le(894784853u, 4);
        d.append(char(0x01));
        d += le(123 + 10 * quint32(r.faster), 2);
        d.append(char(45));
        d += le(1234 + quint32(r.k), 3);
        d.append(char(0));
        d.append(char(0));
        body += egtsRecord(++number, 2, 16, d);
    }
    return egtsPacket(++number, body);
}

// A block of positions, each block numbered on as a block does.
QByteArray granit414Packet(const QByteArray& body)
{
    // The header starts as 15 zero bytes and is filled in place. Each replacement is as long as
    // what it replaces; another length would shift the fields behind it. The checksum covers the
    // body alone.
    QByteArray h(15, '\0');
    h[0] = h[1] = char(0x7E);
    h.replace(2, 2, le(quint32(body.size()), 2));
    h.replace(6, 2, le(granit414::GetShortCrc(reinterpret_cast<const uchar*>(body.constData()), body.size()), 2));
    h[8] = char(2);
    return h + body;
}

QByteArray granit414Block(const QList<Rec>& recs)
{
    // Runs on through all calls, so a block that repeats records never repeats its number.
    static quint32 number = 9;
    QByteArray b = le(1, 2) + le(101, 2) + le(0, 2) + le(++number, 4);
    for (const Rec& r : recs) {
        // A record is 28 bytes at fixed offsets, zero where nothing is set. With the ten bytes in
        // front, a block of three is 94 bytes.
        QByteArray x(28, '\0');
        x.replace(2, 4, le(quint64(r.time), 4));
        x.replace(6, 4, le(376250000 + quint32(r.k), 4));
        x.replace(10, 4, le(557500000, 4));
        x[14] = char(0x80);
        x[15] = char(200);
        x.replace(18, 2, le(40 + quint32(r.faster), 2));
        b += x;
    }
    return granit414Packet(b);
}

QByteArray wialonBatch(const QList<Rec>& recs)
{
    QByteArray b = "#B#";
    for (const Rec& r : recs) {
        // "#B#" is three bytes long, so the bar goes between records and not before the first. The
        // minutes keep four decimals because k is added to 1000: k = 2 gives 03730.1002.
        b += (b.size() > 3 ? "|" : "") + dayAndTime(r.time, "ddMMyy", "hhmmss", ';') + ";5530.1234;N;03730."
            + QByteArray::number(1000 + r.k) + ";E;" + QByteArray::number(60 + r.faster) + ";90;150;8";
    }
    return b + "\r\n";
}

// Whole sentences set end to end with no frame around them: they make one message just by being
// sent in one write.
QByteArray tr151Sentences(const QByteArray& modem, const QList<Rec>& recs)
{
    QByteArray out;
    for (const Rec& r : recs) {
        out += '$' + modem + ",1,3," + dayAndTime(r.time, "ddMMyy", "hhmmss", ',') + ",E03730."
            + QByteArray::number(1000 + r.k) + ",N5545.1234,150.0," + QByteArray::number(12 + r.faster) + ".5,181.9,7,1.2!";
    }
    return out;
}

QByteArray tr206Sentences(const QByteArray& modem, const QList<Rec>& recs)
{
    QByteArray out;
    for (const Rec& r : recs) {
        const QByteArray body = "GSr," + modem + ",4,0,00,3," + dayAndTime(r.time, "ddMMyy", "hhmmss", ',') + ','
            + QByteArray::number(37617530 + r.k) + ",55755820,0," + QByteArray::number(45 + r.faster) + ",270,9,0";
        // The checksum is the exclusive or of the characters before the '*'. It is written as two
        // capital hex digits, so 10 must become 0A and not A.
        quint8 x = 0;
        for (char c : body)
            x ^= quint8(c);
        out += body + '*' + QByteArray::number(x, 16).rightJustified(2, '0').toUpper() + '!';
    }
    return out;
}

// The protocols whose devices pack several records into one message (or one read), device n.
Protocol protocol(const QString& name, int n)
{
    // A name that matches no branch comes back with an empty program and no packet function, and
    // calling that would throw. Each entry of Protocols needs its branch here.
    Protocol p;
    if (name == QLatin1String("fm4xxx")) {
        p.program = QStringLiteral("Fm4xxxInlet");
        p.modem = QByteArray::number(356307000000000ll + n);
        // The length in front is fixed at 15, so the number must keep 15 digits; the device number
        // n is far too small to change that.
        p.login = be(15, 2) + p.modem;
        p.loginAnswer = 1;
        p.packet = fm4xxxPacket;
    } else if (name == QLatin1String("galileosky")) {
        p.program = QStringLiteral("GalileoSkyInlet");
        // This is the number sent in tag 0x04 of the login. The 15-digit string under tag 0x03 is
        // the same for all devices and cannot tell them apart.
        p.modem = QByteArray::number(2000 + n);
        p.login = galileoPacket(galileoTag(0x01, 0x11, 1) + galileoTag(0x02, 0xDF, 1) + QByteArray(1, char(0x03))
                                + QByteArray("868204001530934") + galileoTag(0x04, quint64(2000 + n), 2));
        p.loginAnswer = 3;
        p.packet = galileoRecords;
    } else if (name == QLatin1String("gtx0")) {
        p.program = QStringLiteral("Gtx0Inlet");
        p.modem = QByteArray::number(3000 + n);
        p.login = setCRC16(le(4, 2) + le(quint32(3000 + n), 2));
        p.packet = [n](const QList<Rec>& recs) { return gtx0Packet(3000 + n, recs); };
    } else if (name == QLatin1String("egts")) {
        p.program = QStringLiteral("EgtsInlet");
        p.modem = QByteArray::number(4000 + n);
        p.login = egtsPacket(1, egtsRecord(1, 1, 1, le(quint32(4000 + n), 4) + QByteArray(1, '\0')));
        p.packet = egtsPositions;
    } else if (name == QLatin1String("granit414")) {
        p.program = QStringLiteral("Granit414Inlet");
        p.modem = QByteArray::number(500 + n);
        p.login = granit414Packet(le(0, 2) + le(100, 2) + le(0, 2) + le(5, 4) + le(0, 4) + le(0, 2) + le(quint32(500 + n), 4));
        p.packet = granit414Block;
    } else if (name == QLatin1String("wialon")) {
        p.program = QStringLiteral("WialonInlet");
        p.modem = QByteArray::number(351000000000000ll + n);
        p.login = "#L#" + p.modem + ";NA\r\n";
        p.loginAnswer = 7;
        p.packet = wialonBatch;
    } else if (name == QLatin1String("tr151")) {
        p.program = QStringLiteral("Tr151Inlet");
        // Padded to 15 digits: device 3 gets 860000000000103.
        p.modem = "86" + QByteArray::number(100 + n).rightJustified(13, '0');
        // A copy for the lambda to hold, since the returned Protocol outlives the local p.
        const QByteArray modem = p.modem;
        p.packet = [modem](const QList<Rec>& recs) { return tr151Sentences(modem, recs); };
    } else if (name == QLatin1String("tr206")) {
        p.program = QStringLiteral("Tr206Inlet");
        p.modem = "87" + QByteArray::number(100 + n).rightJustified(13, '0');
        const QByteArray modem = p.modem;
        p.packet = [modem](const QList<Rec>& recs) { return tr206Sentences(modem, recs); };
    }
    return p;
}

const char* const Protocols[] = {"fm4xxx", "galileosky", "gtx0", "egts", "granit414", "wialon", "tr151", "tr206"};

} // namespace

// One database, one bus and one Archive serve all rows; the receiver, and the monitoring server
// where used, are started anew for each. Rows are kept apart by their device number alone.
class TestArchiveRegrouped : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void storedOnce_data();
    void storedOnce();

private:
    // where is added to the end of the query, so it must begin with AND; its values are bound
    // after the object id.
    qint64 rows(int objectId, const QString& where = QString(), const QVariantList& values = {});
    // Waits for a lower bound, so it cannot show a duplicate; the exact counts at the end of
    // storedOnce do that.
    bool waitRows(int objectId, qint64 atLeast);

    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<BusRig> bus;
    std::unique_ptr<TestProcess> archive;
    QTemporaryDir dir;
    QString archiveName;
    QString journal;
};

void TestArchiveRegrouped::initTestCase()
{
    tdb = std::make_unique<TestDatabase>();
    REQUIRE_TEST_DB(*tdb);
    bus = std::make_unique<BusRig>(QStringLiteral("regroup"));
    archiveName = bus->name(QStringLiteral("DOvariro1"));
    const QString ini = dir.filePath(QStringLiteral("Archive.ini"));
    bus->writeIni(ini, QStringLiteral("DOvariro1"), QString(), {{QStringLiteral("Main/WalSyncInterval_Ms"), 5}});
    {
        // QSettings writes its keys out at the latest when it is destroyed. The block ends before
        // the Archive starts, so the program finds the database keys in its ini.
        QSettings s(ini, QSettings::IniFormat);
        tdb->writeBaseKeys(s);
    }
    journal = QStringLiteral(TESSIL_BIN_DIR "/Journal_") + archiveName;
    // A run that broke off may have left this folder behind; the Archive is to start without old
    // records.
    QDir(journal).removeRecursively();
    archive = std::make_unique<TestProcess>();
    archive->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    archive->start(QStringLiteral(TESSIL_BIN_DIR "/Archive"), {QStringLiteral("-settings"), ini});
    QVERIFY(archive->waitForStarted(TestTime::deadline(10000)));
}

void TestArchiveRegrouped::cleanupTestCase()
{
    // archive is unset when initTestCase ended early. The journal is removed after the wait, not
    // while the program may still be writing to it.
    if (archive && archive->state() != QProcess::NotRunning) {
        ::kill(pid_t(archive->processId()), SIGTERM);
        archive->waitForFinished(TestTime::deadline(20000));
    }
    if (!journal.isEmpty())
        QDir(journal).removeRecursively();
}

qint64 TestArchiveRegrouped::rows(int objectId, const QString& where, const QVariantList& values)
{
    return tdb->scalar(QStringLiteral("SELECT count(*) FROM archive.master_table WHERE id_object = ? ") + where,
                       QVariantList{objectId} + values)
        .toLongLong();
}

bool TestArchiveRegrouped::waitRows(int objectId, qint64 atLeast)
{
    return waitForCondition([&] { return rows(objectId) >= atLeast; }, 30000);
}

void TestArchiveRegrouped::storedOnce_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("road");
    QTest::addColumn<int>("device");
    QTest::addColumn<bool>("throughMonitoring");
    const char* const roads[] = {"grouped with newer ones after a reconnect", "sent again alone",
                                 "grouped anew on the same link after a lost answer", "black-box records regrouped",
                                 "another measurement of the same second"};
    // One counter over all rows: 40 + 1 + 10 + 1 = 52 rows get 0 to 51. Each has its own modem,
    // object and bus names, so records of one row cannot count in another.
    int n = 0;
    // Without a fix the receiver gives the record the last position it knows.
    const char* const noFix = "a record without a fix regrouped";
    for (const char* p : Protocols) {
        for (const char* road : roads)
            QTest::addRow("%s, %s", p, road) << QString::fromLatin1(p) << QString::fromLatin1(road) << n++ << false;
    }
    QTest::addRow("fm4xxx, %s", noFix) << QStringLiteral("fm4xxx") << QString::fromLatin1(noFix) << n++ << false;
    // As the default scheme has it: the monitoring server between, handing on its merged state.
    for (const char* p : {"fm4xxx", "wialon"}) {
        for (const char* road : roads)
            QTest::addRow("%s through the monitoring server, %s", p, road)
                << QString::fromLatin1(p) << QString::fromLatin1(road) << n++ << true;
    }
    QTest::addRow("fm4xxx through the monitoring server, %s", noFix) << QStringLiteral("fm4xxx") << QString::fromLatin1(noFix)
                                                                     << n++ << true;
}

void TestArchiveRegrouped::storedOnce()
{
    QFETCH(QString, protocol);
    QFETCH(QString, road);
    QFETCH(int, device);
    QFETCH(bool, throughMonitoring);
    REQUIRE_TEST_DB(*tdb);
    // The fetched string hides the function of the same name, hence the "::".
    const Protocol p = ::protocol(protocol, device);
    // The monitoring server hands on the sensors an object has: the count and the fix among them.
    const int objectId = TestBuild::addObject(tdb->db(), QStringLiteral("Regrouped %1").arg(device), QString::fromLatin1(p.modem),
                                              {0, 1, 5, 13, 16, 20, 21, 49, 54, 66});
    QVERIFY(objectId > 0);

    // Started after the object is there: it reads its objects at the start.
    std::unique_ptr<ReceiverHarness> watch;
    // Made before the receiver, whose connection needs its bus name. Records then go from receiver
    // to monitoring server to Archive, otherwise straight to the Archive.
    if (throughMonitoring) {
        watch = std::make_unique<ReceiverHarness>(*tdb, QStringLiteral("Watchserver"), QStringLiteral("rw%1").arg(device));
        watch->tcpDevicePort = false;
        watch->base.insert(QStringLiteral("Connections"), watch->bus.peerName() + QLatin1Char(' ') + archiveName);
        QVERIFY(watch->start());
    }
    ReceiverHarness h(*tdb, p.program, QStringLiteral("rg%1").arg(device));
    h.main.insert(QStringLiteral("LogLevel"), QStringLiteral("0"));
    h.base.insert(QStringLiteral("Connections"),
                  h.bus.peerName() + QLatin1Char(' ') + (watch ? watch->bus.receiverName : archiveName));
    QVERIFY(h.start());
    QVERIFY(h.bus.waitLinked());

    const bool blackBox = road == QLatin1String("black-box records regrouped");
    // The latest record is the marker, 90 seconds after base, so even the live rows stay 10
    // seconds in the past. The black-box rows lie three days back.
    const qint64 base = QDateTime::currentSecsSinceEpoch() - (blackBox ? 3 * 86400 : 100);
    // k fixes both time and position, so the same k built twice is the same record; neighbours are
    // 10 seconds apart.
    auto rec = [&](int k, int faster = 0) { return Rec{base + 10 * k, k, faster}; };
    auto open = [&](DeviceStandIn& dev) {
        if (!dev.connectTo(h.port()))
            return false;
        if (p.login.isEmpty())
            return true;
        return dev.send(p.login) && dev.readAnswer(p.loginAnswer, TestTime::deadline(5000)).size() >= p.loginAnswer;
    };

    auto dev = std::make_unique<DeviceStandIn>();
    QVERIFY(open(*dev));
    int expected = 0;
    if (road == QLatin1String("grouped with newer ones after a reconnect") || blackBox) {
        // Stored, and the link drops before the answer: the device sends them again with what it
        // gathered meanwhile.
        QVERIFY(dev->send(p.packet({rec(0), rec(1), rec(2)})));
        // The rows must be in the table before the link is cut; otherwise the second packet might
        // be the first to bring them, and nothing would be repeated.
        QVERIFY(waitRows(objectId, 3));
        dev->socket.abort();
        dev = std::make_unique<DeviceStandIn>();
        QVERIFY(open(*dev));
        QVERIFY(dev->send(p.packet({rec(1), rec(2), rec(3), rec(4)})));
        // Records 0 to 4: 1 and 2 came twice and count once.
        expected = 5;
    } else if (road == QLatin1String("a record without a fix regrouped")) {
        Rec lost = rec(1);
        lost.noFix = true;
        QVERIFY(dev->send(p.packet({rec(0), lost, rec(2)})));
        QVERIFY(waitRows(objectId, 3));
        dev->socket.abort();
        dev = std::make_unique<DeviceStandIn>();
        QVERIFY(open(*dev));
        // First rec(0) went before the record without a fix, now nothing in its packet does. The
        // position it is given may differ between the two, and it must still be stored once.
        QVERIFY(dev->send(p.packet({lost, rec(2), rec(3)})));
        expected = 4;
    } else if (road == QLatin1String("sent again alone")) {
        QVERIFY(dev->send(p.packet({rec(0), rec(1), rec(2)})));
        QVERIFY(waitRows(objectId, 3));
        QVERIFY(dev->send(p.packet({rec(1)})));
        QVERIFY(dev->send(p.packet({rec(2)})));
        // Both packets repeat stored records, so nothing is added.
        expected = 3;
    } else if (road == QLatin1String("grouped anew on the same link after a lost answer")) {
        QVERIFY(dev->send(p.packet({rec(0), rec(1)})));
        QVERIFY(waitRows(objectId, 2));
        QVERIFY(dev->send(p.packet({rec(0), rec(1), rec(2)})));
        expected = 3;
    } else {
        QVERIFY(dev->send(p.packet({rec(0), rec(1)})));
        QVERIFY(waitRows(objectId, 2));
        // rec(1, 7) has the second and position of rec(1) and a speed 7 higher. It counts as a
        // record of its own: 0, 1, 1 faster and 2 make four.
        QVERIFY(dev->send(p.packet({rec(1, 7), rec(2)})));
        expected = 4;
    }
    // A newer record after them on the same link: once it is stored, they are.
    const Rec marker = rec(9);
    QVERIFY(dev->send(p.packet({marker})));
    QVERIFY2(waitForCondition([&] { return rows(objectId, QStringLiteral("AND time_unix = ?"), {marker.time}) >= 1; }, 30000),
             qPrintable(QStringLiteral("the last record was not stored (%1 rows)").arg(rows(objectId))));
    // The marker itself is left out by the "<". More rows than expected mean a duplicate, fewer a
    // lost record.
    QCOMPARE(rows(objectId, QStringLiteral("AND time_unix < ?"), {marker.time}), qint64(expected));
    // The count alone could hide two errors: rec(1) stored twice and rec(1, 7) lost still make
    // four rows, but just three different pairs of time and sens_3.
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(DISTINCT (time_unix, sens_3)) FROM archive.master_table "
                                        "WHERE id_object = ? AND time_unix < ?"),
                         {objectId, marker.time})
                 .toInt(),
             expected);
}

QTEST_GUILESS_MAIN(TestArchiveRegrouped)
#include "tst_archive_regrouped.moc"
