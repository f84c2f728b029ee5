// The receiver skeleton: its byte helpers and record checks as plain functions, and the kernel
// in this process on a test database with a small line protocol, real loopback sockets and an
// injected clock.

#include "bus/tconnector.h"
#include "common/tlog.h"
#include "receivers/skeleton/bytehelpers.h"
#include "receivers/skeleton/receiverkernel.h"
#include "receivers/skeleton/receivermain.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"
#include "testsupport/testtime.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

namespace {

// Drops the blanks before decoding, so expected bytes can be written in readable groups: "f8 01
// 1be3 1b00 f8" becomes the seven bytes f8 01 1b e3 1b 00 f8.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// ---------------------------------------------------------------------------------------------
// A line protocol for the kernel tests: "<device>:<what>\n".
//   rec   a live record        old   a stored record without time
//   ans   an answer "ok\n"     share a binding that keeps other records
//   bye   asks for the close
//   deny  answers "denied\n" and asks for the close after it
//   say N answers N padded with dots to 4,000 bytes and "\n"
// A read that continues an unfinished line is masked in the packet log.

struct LineDevice : DeviceRecord
{
    int commands = 0;
};
using LineTable = DeviceTable<quint32, LineDevice>;

// Takes complete lines off the connection's buffer, finds the device in the table it shares with
// the kernel, binds the connection to it and then acts on the word behind the colon. Records,
// answers and close requests go into the DecodeOutput. The table is held by reference and must
// outlive the decoder.
class LineDecoder : public ReceiverDecoder
{
public:
    explicit LineDecoder(LineTable& t) : table(t) {}
    // The room for an unfinished line. oversizedTailClosesTheConnection sends 65 bytes without a
    // line end, one more than this, and expects the connection to be closed.
    int maxPending() const override { return 64; }

    // Loops until no line end is left, so several messages in one read are all handled, while a
    // line cut in two stays in the buffer. "1001:r" alone does nothing; once "ec\n" has followed,
    // the loop finds "1001:rec".
    void decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out) override
    {
        for (;;) {
            const int nl = conn.buffer.indexOf('\n');
            if (nl < 0)
                return;
            const QByteArray line = conn.buffer.left(nl);
            // The line leaves the buffer before it is judged. The continue branches below depend
            // on that: a line without a colon or with an unknown device would otherwise be found
            // again on the next turn, without end.
            conn.buffer.remove(0, nl + 1);
            const int colon = line.indexOf(':');
            if (colon < 0)
                continue;
            quint32 key = 0;
            // Zero, text, a negative number or one above 32 bits gives no key, and the line is
            // dropped without an answer or a binding.
            if (!deviceKeyFromModem(line.left(colon), key))
                continue;
            LineDevice* dev = table.find(key);
            if (!dev)
                continue;
            const QByteArray what = line.mid(colon + 1);
            // Binding comes before the word is looked at, so a word with no branch below, such as
            // "nop", still binds the device. drainedConnectionsGiveTheirBuffersBack uses that for
            // lines that cost nothing but their decoding.
            out.bind(conn, *dev, what != "share");
            if (what == "rec") {
                // The record starts as a copy of the device's last state, so whatever the line
                // does not carry, such as the object id, comes from there.
                MobData r = dev->lastState;
                // Ten seconds behind the clock: a live time that needs no correction. With the
                // clock at 1700000000 the record carries 1699999990.
                r.time_unix = int(env.now) - 10;
                out.addRecord(*dev, r, line, RecordMessage::KindLive, env);
            } else if (what == "old") {
                MobData r = dev->lastState;
                // A stored record has no substitute for a missing time, so addRecord refuses it.
                // recordsAndAnswersOverLoopback sees one record for "rec" and "old" together.
                r.time_unix = 0;
                out.addRecord(*dev, r, line, RecordMessage::KindStored, env);
            } else if (what == "ans") {
                out.answer("ok\n");
            } else if (what == "bye") {
                out.closeConnection(QStringLiteral("asked to close"));
            } else if (what.startsWith("say ")) {
                QByteArray said = what.mid(4);
                // The number stays readable at the front, so the order of answers can be checked.
                // "say 7" gives "7" and 3,999 dots, 4,001 bytes with the line end.
                said.append(4000 - said.size(), '.');
                out.answer(said + '\n');
            } else if (what == "deny") {
                out.answer("denied\n");
                out.closeAfterAnswers(QStringLiteral("denied"));
                // Leaves the loop with the following lines still in the buffer. In
                // "1001:deny\n1001:rec\n" the record is never decoded, which
                // gentleCloseDeliversTheAnswer checks.
                return;
            }
        }
    }

    // Decides by what the buffer holds from earlier reads, so it has to be asked before the chunk
    // is appended. The mask keeps the length: "s\n" behind a waiting "1001:an" is logged as two
    // stars, 2a 2a.
    QByteArray maskReadForLog(const ConnectionState& conn, const QByteArray& chunk) const override
    {
        return conn.buffer.isEmpty() ? chunk : QByteArray(chunk.size(), '*');
    }

private:
    LineTable& table;
};

// One captured sendAction call. The colour argument is not kept.
struct SentAction
{
    QByteArray command;
    QByteArray second;
    QByteArray data;
    int id;
};

// The kernel under test with the line protocol plugged in. Settings, sockets, binding and
// housekeeping are those of TReceiverKernel; the overrides supply the table and the decoder and
// catch what goes out. Records and actions end in lists a test can read, and a record goes on to
// the bus only while toBus is set.
class TLineInlet : public TReceiverKernel
{
    Q_OBJECT
public:
    // The base class is built first and needs the profile at once, before any member exists, hence
    // the static receiverProfile().
    explicit TLineInlet(QObject* parent = nullptr, bool reopenWithoutBus = false)
        : TReceiverKernel(receiverProfile(reopenWithoutBus), parent)
        , dec(table)
    {
    }

    // Static because it runs while the base class is being initialised. The port, log level and
    // timeout given here are the defaults that freshIniGetsTheTemplate reads back from an ini
    // without a Main section.
    static ReceiverProfile receiverProfile(bool reopenWithoutBus = false)
    {
        ReceiverProfile p;
        p.reopenWithoutBus = reopenWithoutBus;
        p.translation = QStringLiteral("LineInlet");
        p.revision = QStringLiteral("1:0123456789ab");
        p.tcpPort = 4999;
        p.logLevel = 2;
        p.definiteTimeout = 900;
        // The place marker takes the server name. Without one in the ini nothing stands between
        // the underscores, and the name becomes "line__db".
        p.connectionName = QStringLiteral("line_%1_db");
        // Keys of this receiver beside the kernel's own. A fresh ini gets both of them: seven
        // common keys and these two make the nine that freshIniGetsTheTemplate counts.
        p.extraKeys = {{QStringLiteral("SatelliteCountThreshold"), QStringLiteral("6"), true},
                       {QStringLiteral("SetTypeRecordFromTime"), QStringLiteral("false"), false}};
        return p;
    }

    // Declared before dec, which keeps a reference to it: members are built in this order and
    // destroyed in reverse, so the decoder does not outlive its table.
    LineTable table;
    LineDecoder dec;
    // What sendData was given: the message type and the encoded payload. Filled whether or not the
    // record also goes to the bus.
    QList<QPair<uchar, QByteArray>> data;
    QList<SentAction> actions;
    QList<QPair<QByteArray, int>> ran; // device commands that ran: name, object
    // Stays -1 until readExtraSettings has run, so a test can tell a value that was read from one
    // that was not.
    int satellites = -1;
    bool toBus = false; // records also go to the connector's peer links

    int active() const { return activeConnectionCount(); }
    // Closes the server directly, past the kernel's flood handling, so the next ControlCore call
    // finds a closed port with no connections behind it.
    void closePortForTest() { tcpServer.close(); }
    using TReceiverKernel::ClientDisconnected;
    using TReceiverKernel::connectionOf;
    using TReceiverKernel::unbound;

    // Counts by exact name over all actions since the kernel was built. Nothing clears the list,
    // so tests compare with an earlier count.
    int actionCount(const QByteArray& command) const
    {
        int n = 0;
        for (const SentAction& a : actions)
            n += a.command == command ? 1 : 0;
        return n;
    }

protected:
    DeviceTableBase& deviceTable() override { return table; }
    ReceiverDecoder& decoder() override { return dec; }
    // The protocol stores nothing of its own per device, so the base record is enough and the
    // database argument stays unused.
    bool loadDevice(const DeviceRecord& base, const QSqlDatabase&) override { return addLoadedDevice(table, base); }
    void readExtraSettings(QSettings& s) override
    {
        // Read as text and then converted: a missing key gives 6, a text that is no number gives
        // 0.
        satellites = s.value(QStringLiteral("SatelliteCountThreshold"), QStringLiteral("6")).toString().toInt();
    }
    // The names the kernel passes on to deviceCommand. "unknown" in commandRights is not among
    // them and so does not run, although its sender has the right.
    QSet<QByteArray> deviceCommands() const override { return {QByteArrayLiteral("poke"), QByteArrayLiteral("note")}; }
    // "note" may run for a device that is off line; "poke" needs a bound connection.
    bool commandNeedsConnection(const QByteArray& command) const override { return command != "note"; }
    void deviceCommand(const QByteArray& command, DeviceRecord& device, const DeviceCommand&, int) override
    {
        // Noted before the write, so ran shows that the command passed the kernel's checks,
        // independent of what reaches the device.
        ran.append(qMakePair(command, device.objectId));
        writeToDevice(device.socket, "poked\n");
    }
    void sendData(uchar type, const QByteArray& payload) override
    {
        // Kept before the record is passed on, so data counts a record from the moment it is
        // handed over, even if the bus link is blocked and it has not left yet.
        data.append(qMakePair(type, payload));
        if (toBus)
            TReceiverKernel::sendData(type, payload);
    }
    void sendAction(const QByteArray& command, const QByteArray& second, const QByteArray& d, const QColor&, int id) override
    {
        // Not handed to the base class: actions such as "About" and "InData" end here in every
        // test, toBus or not.
        actions.append(SentAction{command, second, d, id});
    }
};

// The kernel runs on this thread: waiting must keep the event loop turning (never a socket's
// own blocking wait).
bool waitFor(const std::function<bool()>& done, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    // The condition is tried before the first wait, so one that already holds costs no time. The
    // limit goes through TestTime::deadline.
    while (!done() && t.elapsed() < TestTime::deadline(ms))
        QTest::qWait(2);
    // Asked once more after the loop, so a condition met during the last wait still counts. It
    // follows that a condition must also hold when asked again: those that read from a socket keep
    // what they got in a variable outside.
    return done();
}

// True as soon as one byte is there, and leaves it unread. A test that waits for a second answer
// must read the first, or this returns at once.
bool waitData(QTcpSocket* s, int ms = 3000)
{
    return waitFor([s] { return s->bytesAvailable() > 0; }, ms);
}

// Port 0 lets the system choose. The probe closes when the function returns, and the kernel can
// then listen on that number.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4, 0);
    return probe.serverPort();
}

} // namespace

// Two groups of tests in one object. The helper tests are mostly tables of input and expected
// result and need no kernel. The kernel tests fill the database first, then call startKernel, talk
// to the port through connectDevice or plainConnect, and turn the event loop in waitFor. Time
// passes for the kernel when fakeNow is changed, and ControlCore is called by hand where a
// housekeeping tick is needed.
class TestReceiverSkeleton : public QObject
{
    Q_OBJECT

private slots:
    // helpers
    void f8Framing_data();
    void f8Framing();
    void hexToDec_data();
    void hexToDec();
    void asciiToHex_data();
    void asciiToHex();
    void calibration_data();
    void calibration();
    void utcSecondsMatchesQt_data();
    void utcSecondsMatchesQt();
    void deviceKeys_data();
    void deviceKeys();
    void deviceCommandData();
    void timeoutParameters_data();
    void timeoutParameters();
    void recordTimes_data();
    void recordTimes();
    void settingsLoads_data();
    void settingsLoads();
    void tableKeepsRecordAddresses();
    void localTimeOfDay_data();
    void localTimeOfDay();

    // kernel
    void init();
    void cleanup();
    void freshIniGetsTheTemplate();
    void existingKeysStay();
    void deviceTableSkipsBadNumbers();
    void deviceStartsFromNewestState();
    void subdivisionFilter_data();
    void subdivisionFilter();
    void recordsAndAnswersOverLoopback();
    void newerConnectionReplacesOlder();
    void exclusiveBindingReleasesOtherRecords();
    void closingClearsEveryRecordAndFreesTheSocket();
    void idleChecks_data();
    void idleChecks();
    void floodGuardClosesThePort();
    void oversizedTailClosesTheConnection();
    void commandRights_data();
    void commandRights();
    void aboutCounts();
    void inputDataMirror();
    void gentleCloseDeliversTheAnswer();
    void commandsWithoutConnection();
    void portReopensBeforeTheBus_data();
    void portReopensBeforeTheBus();
    void packetLogMasksByConnection();
    void answerLeavesInThePassOfItsRecord();
    void listeningQueueIsTheSystemsMost();
    void bufferedLogFromLevelTwo_data();
    void bufferedLogFromLevelTwo();
    void normalStopWritesWaitingEntries();
    void burstOfLoginsIsNoFlood();
    void answerWaitsForItsRecordToLeave();
    void drainedConnectionsGiveTheirBuffersBack();
    void acceptingGoesOnAfterRunningOutOfDescriptors();
    void answersToADeviceThatReadsLateKeepTheirOrder();

private:
    // The map holds keys of the Main section. The database must be filled before the call, because
    // the device table is read while the settings load.
    bool startKernel(QMap<QString, QString> main = {});
    // Returns null if the connection fails. The socket belongs to the devices list and is deleted
    // in cleanup.
    QTcpSocket* connectDevice();

    // Null in the helper tests, which init() recognises by name.
    TestDatabase* tdb = nullptr;
    QTemporaryDir* dir = nullptr;
    // Owned here. A test that deletes it itself must set it to null, because cleanup deletes it
    // again.
    TLineInlet* kernel = nullptr;
    QString ini;
    QList<QTcpSocket*> devices;
    // The kernel's clock reads this variable on each call, so a change takes effect at once and
    // without waiting.
    quint32 fakeNow = 1700000000;
    // Goes into the profile when the kernel is built; a test has to set it before startKernel.
    bool reopenWithoutBus = false;
};

// ---------------------------------------------------------------------------------------------

void TestReceiverSkeleton::f8Framing_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("framed");
    // Both bytes with a meaning in the frame are replaced by pairs: f8 becomes 1b e3 and 1b
    // becomes 1b 00. Between the two f8 marks no f8 is left, so a reader can find the end of the
    // frame.
    QTest::newRow("both specials") << hex("01 f8 1b") << hex("f8 01 1be3 1b00 f8");
    QTest::newRow("empty") << QByteArray() << hex("f8 f8");
    QTest::newRow("plain") << hex("41 42") << hex("f8 41 42 f8");
}

void TestReceiverSkeleton::f8Framing()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, framed);
    QCOMPARE(To_F8F8(body).toHex(), framed.toHex());
    // From_F8F8 wants the inside of the frame, so the first and last byte are cut off. For the
    // first row the five bytes 01 1b e3 1b 00 give back 01 f8 1b.
    QCOMPARE(From_F8F8(framed.mid(1, framed.size() - 2)).toHex(), body.toHex());
    // Unescaping alone, from the byte table.
    QCOMPARE(From_F8F8(hex("01 1b e3 02")).toHex(), QByteArray("01f802"));
    QCOMPARE(From_F8F8(hex("1b 00")).toHex(), QByteArray("1b"));
    // An escape byte at the very end has no partner; it is kept as it is and nothing is read
    // behind it.
    QCOMPARE(From_F8F8(hex("05 1b")).toHex(), QByteArray("051b"));
    QVERIFY(From_F8F8(QByteArray()).isEmpty());
}

void TestReceiverSkeleton::hexToDec_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("value");
    QTest::newRow("47") << 0x47 << 47;
    QTest::newRow("99") << 0x99 << 99;
    // Each half of the byte counts as one decimal digit, and a half above 9 counts as 0. So 9F
    // gives 90, A7 gives 7 and FF gives 0.
    QTest::newRow("9F") << 0x9F << 90;
    QTest::newRow("4A") << 0x4A << 40;
    QTest::newRow("A7") << 0xA7 << 7;
    QTest::newRow("FF") << 0xFF << 0;
}

void TestReceiverSkeleton::hexToDec()
{
    QFETCH(int, byte);
    QFETCH(int, value);
    QCOMPARE(HexToDec(uchar(byte)), value);
}

void TestReceiverSkeleton::asciiToHex_data()
{
    QTest::addColumn<QByteArray>("digits");
    QTest::addColumn<QByteArray>("packed");
    QTest::addColumn<int>("group"); // digitGroup over the whole text (at most two characters)
    QTest::newRow("47") << QByteArray("47") << hex("47") << 47;
    QTest::newRow("4") << QByteArray("4") << hex("04") << 4;
    // Digits are packed in pairs from the left, and a digit left over fills a byte alone: 12, then
    // 03. digitGroup was asked for two characters and stops at 12.
    QTest::newRow("123") << QByteArray("123") << hex("12 03") << 12;
    // Letters are not refused: each character counts as its distance from '0'. 'A' lies 17 above
    // it, so the byte is 0x40 + 0x11 = 0x51, which reads as 51 in decimal digits.
    QTest::newRow("4A") << QByteArray("4A") << hex("51") << 51;
    QTest::newRow("empty") << QByteArray() << QByteArray() << 0;
    // A dot lies two below '0', which wraps to fe in a byte. Both halves are above 9, so the group
    // reads 0.
    QTest::newRow("dot") << QByteArray(".") << hex("fe") << 0;
}

void TestReceiverSkeleton::asciiToHex()
{
    QFETCH(QByteArray, digits);
    QFETCH(QByteArray, packed);
    QFETCH(int, group);
    QCOMPARE(AsciiToHex(digits).toHex(), packed.toHex());
    // The group starts at character 0 and spans two characters, also where the text is shorter:
    // "4" gives 4 and the empty text 0.
    QCOMPARE(digitGroup(digits.constData(), digits.size(), 0, 2), group);
    QCOMPARE(digitGroup(digits.constData(), digits.size(), 5, 2), 0); // beyond the field
}

// Builds a calibration table: four bytes per point, input and then value, both 16 bits wide with
// the low byte first. The point (100, 10) becomes 64 00 0a 00.
static QByteArray points(const QList<QPair<int, int>>& list)
{
    QByteArray out;
    for (const auto& p : list) {
        char b[4];
        qToLittleEndian<quint16>(quint16(p.first), b);
        qToLittleEndian<quint16>(quint16(p.second), b + 2);
        out.append(b, 4);
    }
    return out;
}

void TestReceiverSkeleton::calibration_data()
{
    QTest::addColumn<QByteArray>("rate");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("status");
    const QByteArray two = points({{100, 10}, {200, 20}});
    // On the straight line between two points: 10 + (150 - 100) * (20 - 10) / (200 - 100) = 15.
    QTest::newRow("between") << two << 150.0 << 15.0 << 0;
    QTest::newRow("on a point") << two << 200.0 << 20.0 << 0;
    // The two ends differ. Above the last point its value is held and the status is 15; below the
    // first point its value is held with status 0.
    QTest::newRow("above the last") << two << 250.0 << 20.0 << 15;
    QTest::newRow("below the first") << two << 50.0 << 10.0 << 0;
    QTest::newRow("no table") << QByteArray() << 5.0 << 0.0 << 15;
    // Two bytes do not make a point of four, so this counts as an empty table: value 0 and status
    // 15.
    QTest::newRow("half a point only") << QByteArray("\x01\x00", 2) << 5.0 << 0.0 << 15;
    // Two points at the same input have no slope between them. The first of the pair decides, so
    // 100 gives 10 and not 30.
    QTest::newRow("same input twice") << points({{100, 10}, {100, 30}, {200, 40}}) << 100.0 << 10.0 << 0;
    // 256 points (a table "modulo 256" would see none): the last one still counts.
    QList<QPair<int, int>> many;
    for (int i = 0; i < 256; ++i)
        many.append(qMakePair(i * 10, i));
    // Halfway between the last two points, (2540, 254) and (2550, 255). The right result needs the
    // whole table to be searched.
    QTest::newRow("256 points") << points(many) << 2545.0 << 254.5 << 0;
    QTest::newRow("256 points, last") << points(many) << 2550.0 << 255.0 << 0;
}

void TestReceiverSkeleton::calibration()
{
    QFETCH(QByteArray, rate);
    QFETCH(double, x);
    QFETCH(double, value);
    QFETCH(int, status);
    // Starts at a value that no row expects, so a path that forgets to set the status fails the
    // comparison.
    qint8 st = -1;
    const float v = calibrate(rate, x, st);
    // The expected values, 254.5 among them, are exact in a float, so widening the result to
    // double adds no error.
    QCOMPARE(double(v), value);
    QCOMPARE(int(st), status);
}

void TestReceiverSkeleton::utcSecondsMatchesQt_data()
{
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("mo");
    QTest::addColumn<int>("d");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("mi");
    QTest::addColumn<int>("s");
    QTest::newRow("epoch") << 1970 << 1 << 1 << 0 << 0 << 0;
    QTest::newRow("leap day") << 2024 << 2 << 29 << 23 << 59 << 59;
    // The rows from here check the refusals: days the month does not have, month 0, hour 24 and
    // second 60 must give -1 and not roll over into the next day or minute. 2000 is a leap year
    // and 2100 is not, by the rule for centuries.
    QTest::newRow("no leap day") << 2023 << 2 << 29 << 0 << 0 << 0;
    QTest::newRow("2100 no leap") << 2100 << 2 << 29 << 0 << 0 << 0;
    QTest::newRow("2000 leap") << 2000 << 2 << 29 << 12 << 0 << 0;
    QTest::newRow("day 32") << 2024 << 5 << 32 << 0 << 0 << 0;
    QTest::newRow("month 0") << 2024 << 0 << 1 << 0 << 0 << 0;
    QTest::newRow("hour 24") << 2024 << 5 << 1 << 24 << 0 << 0;
    QTest::newRow("second 60") << 2024 << 5 << 1 << 0 << 0 << 60;
    QTest::newRow("end of 2099") << 2099 << 12 << 31 << 23 << 59 << 59;
}

void TestReceiverSkeleton::utcSecondsMatchesQt()
{
    QFETCH(int, y);
    QFETCH(int, mo);
    QFETCH(int, d);
    QFETCH(int, h);
    QFETCH(int, mi);
    QFETCH(int, s);
    const QDate date(y, mo, d);
    const QTime time(h, mi, s);
    // Qt::UTC matters: read as local time, the reference would differ by the offset of the
    // machine's zone.
    const QDateTime qt(date, time, Qt::UTC);
    // Qt decides whether the date and the time exist. If either does not, -1 is expected, whatever
    // qt holds.
    QCOMPARE(utcSeconds(y, mo, d, h, mi, s), date.isValid() && time.isValid() ? qt.toSecsSinceEpoch() : qint64(-1));
}

void TestReceiverSkeleton::deviceKeys_data()
{
    QTest::addColumn<QByteArray>("modem");
    QTest::addColumn<bool>("ok32");
    QTest::addColumn<quint32>("key32");
    QTest::addColumn<bool>("ok16");
    QTest::addColumn<bool>("ok64");
    // The same text is tried for each key width. 1001 fits them all; the rows further down leave
    // one width after the other: 4294967295 is too wide for 16 bits, one more is too wide for 32,
    // and the last row exceeds 64.
    QTest::newRow("number") << QByteArray("1001") << true << 1001u << true << true;
    QTest::newRow("blanks around") << QByteArray(" 1001 ") << true << 1001u << true << true;
    QTest::newRow("zero") << QByteArray("0") << false << 0u << false << false;
    QTest::newRow("text") << QByteArray("abc") << false << 0u << false << false;
    // The whole text must be a number: "12a" is not read as 12. Blanks around a number are
    // accepted, as the row above shows.
    QTest::newRow("digits then text") << QByteArray("12a") << false << 0u << false << false;
    QTest::newRow("negative") << QByteArray("-5") << false << 0u << false << false;
    QTest::newRow("empty") << QByteArray() << false << 0u << false << false;
    QTest::newRow("uint32 max") << QByteArray("4294967295") << true << 4294967295u << false << true;
    QTest::newRow("above uint32") << QByteArray("4294967296") << false << 0u << false << true;
    QTest::newRow("15 digits") << QByteArray("353173061234567") << false << 0u << false << true;
    QTest::newRow("above uint64") << QByteArray("18446744073709551616") << false << 0u << false << false;
}

void TestReceiverSkeleton::deviceKeys()
{
    QFETCH(QByteArray, modem);
    QFETCH(bool, ok32);
    QFETCH(quint32, key32);
    QFETCH(bool, ok16);
    QFETCH(bool, ok64);
    quint32 k32 = 0;
    QCOMPARE(deviceKeyFromModem(modem, k32), ok32);
    // The key is compared only after a success; a refused text promises nothing about it.
    if (ok32)
        QCOMPARE(k32, key32);
    quint16 k16 = 0;
    QCOMPARE(deviceKeyFromModem(modem, k16), ok16);
    quint64 k64 = 0;
    QCOMPARE(deviceKeyFromModem(modem, k64), ok64);
    QByteArray text;
    // A key kept as text has no number to check: "0", "abc" and "-5" are all good keys, and just
    // the empty text is refused.
    QCOMPARE(deviceKeyFromModem(modem, text), !modem.isEmpty());
}

void TestReceiverSkeleton::deviceCommandData()
{
    // qint32 7, qint32 0, qint32 2, ("timeout", "30"), ("x", "")
    const QByteArray data = hex("00000007 00000000 00000002"
                                " 00000007 74696d656f7574 00000002 3330"
                                " 00000001 78 00000000");
    const DeviceCommand cmd = DeviceCommand::parse(data);
    QCOMPARE(cmd.objectId, 7);
    QCOMPARE(cmd.params.size(), 2);
    QCOMPARE(cmd.values("timeout"), QList<QByteArray>{"30"});
    // Parsing and encoding are inverse to each other, down to the parameter with an empty value.
    QCOMPARE(cmd.encode().toHex(), data.toHex());

    // A count far beyond the data reads the pairs that are there.
    const DeviceCommand lying = DeviceCommand::parse(hex("00000007 00000000 7fffffff 00000001 61 00000001 62"));
    // The count claims 2147483647 pairs and the data holds one, "a" with "b". Reading stops at the
    // end of the data, not at the count.
    QCOMPARE(lying.params.size(), 1);
    // Nothing at all reads as zeros.
    QCOMPARE(DeviceCommand::parse(QByteArray()).objectId, 0);
    // Two bytes are too few for the 32-bit object number, so it reads as 0 like the empty input.
    QCOMPARE(DeviceCommand::parse(hex("0000")).objectId, 0);
}

void TestReceiverSkeleton::timeoutParameters_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("seconds");
    QTest::newRow("30") << QByteArray("30") << true << 30;
    // The largest value that fits in 16 bits. The rows below it are refused and not cut: 65536
    // would become 0 and 70000 would become 4464.
    QTest::newRow("65535") << QByteArray("65535") << true << 65535;
    QTest::newRow("70000 refused") << QByteArray("70000") << false << 0;
    QTest::newRow("65536 refused") << QByteArray("65536") << false << 0;
    QTest::newRow("negative refused") << QByteArray("-1") << false << 0;
    // Unlike a number out of range, text is accepted and gives 0.
    QTest::newRow("text reads 0") << QByteArray("abc") << true << 0;
}

void TestReceiverSkeleton::timeoutParameters()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, ok);
    QFETCH(int, seconds);
    // A value no row expects, so a success that leaves the output unset is noticed.
    quint16 s = 12345;
    QCOMPARE(timeoutParameter(value, s), ok);
    if (ok)
        QCOMPARE(int(s), seconds);
}

void TestReceiverSkeleton::recordTimes_data()
{
    QTest::addColumn<int>("time");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<int>("sentTime");
    const int now = 1700000000;
    QTest::newRow("live, valid") << now - 5 << int('r') << true << now - 5;
    // A live record was measured about now, so a missing time (-1 or 0) is replaced by the clock.
    // For a stored record that would be an invention: the row "stored, -1" expects a refusal.
    QTest::newRow("live, -1") << -1 << int('r') << true << now;
    QTest::newRow("live, 0") << 0 << int('r') << true << now;
    QTest::newRow("live, ahead of the clock") << now + 1 << int('r') << true << now;
    QTest::newRow("stored, valid") << now - 3600 << int('a') << true << now - 3600;
    QTest::newRow("stored, -1") << -1 << int('a') << false << 0;
    // A time ahead of the clock is cut back to the clock for both kinds. Only a missing one
    // separates them.
    QTest::newRow("stored, ahead of the clock") << now + 3600 << int('a') << true << now;
}

void TestReceiverSkeleton::recordTimes()
{
    QFETCH(int, time);
    QFETCH(int, kind);
    QFETCH(bool, sent);
    QFETCH(int, sentTime);
    DeviceRecord dev;
    dev.objectId = 5;
    dev.lastState.id = 5;
    // A recognisable older time: after a refusal it must still be there, and after a success it
    // must be gone.
    dev.lastState.time_unix = 1600000000;
    dev.recordCount = 3;
    DecodeEnv env;
    env.now = 1700000000;
    DecodeOutput out;
    MobData r;
    r.time_unix = time;
    r.sensors.append(Sensor(255, 13, 1, 0));
    QCOMPARE(out.addRecord(dev, r, "raw", qint8(kind), env), sent);
    // A refusal is complete: no record goes out, one warning says so, and neither the last state
    // nor the counter of the device moves.
    if (!sent) {
        QVERIFY(out.records.isEmpty());
        QCOMPARE(out.warnings.size(), 1);
        QCOMPARE(dev.lastState.time_unix, 1600000000);
        QCOMPARE(dev.recordCount, 3u);
        return;
    }
    QCOMPARE(out.records.size(), 1);
    const RecordMessage& m = out.records.at(0).message;
    CHECK_RECORD(m, RecordExpect{qint8(kind), 0, env.now, 946684800, 5});
    QCOMPARE(m.record.time_unix, sentTime);
    QCOMPARE(dev.lastState.time_unix, sentTime);
    QCOMPARE(dev.lastState.sensors.size(), 1); // the count is not part of the state
    // The outgoing record carries one sensor more than the state, with the counter as its value.
    // It is the count before this record: 3 is sent and the device stands at 4 afterwards.
    QCOMPARE(m.record.sensors.last(), Sensor(255, -1, 3, 0));
    QCOMPARE(dev.recordCount, 4u);
}

void TestReceiverSkeleton::settingsLoads_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("loads");
    // Without a usable path there is still one load, with an empty path, so the program starts one
    // receiver in any case.
    QTest::newRow("none") << QStringList{"prog"} << QStringList{QString()};
    QTest::newRow("one") << QStringList{"prog", "-settings", "a.ini"} << QStringList{"a.ini"};
    QTest::newRow("two") << QStringList{"prog", "-settings", "a.ini", "-settings", "b.ini"} << QStringList{"a.ini", "b.ini"};
    QTest::newRow("dangling") << QStringList{"prog", "-settings"} << QStringList{QString()};
    // The last flag has no path behind it and is dropped. The path found before it stays, and no
    // empty load is added.
    QTest::newRow("path then dangling") << QStringList{"prog", "-settings", "a.ini", "-settings"}
                                        << QStringList{"a.ini"};
    // A word that starts like an option is not taken as the path. The second "-settings" counts as
    // a flag itself and gets "a.ini".
    QTest::newRow("flag as the value") << QStringList{"prog", "-settings", "-settings", "a.ini"} << QStringList{"a.ini"};
    QTest::newRow("other option as the value") << QStringList{"prog", "-settings", "-x"} << QStringList{QString()};
}

void TestReceiverSkeleton::settingsLoads()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, loads);
    QCOMPARE(receiverSettingsLoads(args), loads);
}

// Other code keeps pointers to records, such as the pointer a test takes from find(), so a record
// must not move when the table grows or when its device is loaded again.
void TestReceiverSkeleton::tableKeepsRecordAddresses()
{
    LineTable t;
    LineDevice d;
    d.objectId = 1;
    LineDevice* first = t.insert(10, d);
    // Adds 1,989 records behind the first, enough to make the index grow several times.
    for (quint32 i = 11; i < 2000; ++i) {
        d.objectId = int(i);
        t.insert(i, d);
    }
    QCOMPARE(t.find(10), first);
    // A reload overwrites in place; the object index follows.
    d.objectId = 77;
    // The same key gives the same record. Object 77 was held by key 77 until now; after this
    // insert the object index leads to the record of key 10.
    QCOMPARE(t.insert(10, d), first);
    QCOMPARE(t.findObject(77), first);
    // The former object number of the record must leave the index, or a command for object 1 would
    // reach a device that is now another object.
    QCOMPARE(t.findObject(1), static_cast<LineDevice*>(nullptr));
    // Keys 10 to 1999 are 1,990 records; the second insert of key 10 added none.
    QCOMPARE(t.size(), 1990);
}

void TestReceiverSkeleton::localTimeOfDay_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("UTC") << QByteArray("UTC");
    QTest::newRow("east, half hours") << QByteArray("Asia/Kolkata");
    QTest::newRow("west of Greenwich") << QByteArray("America/New_York");
}

void TestReceiverSkeleton::localTimeOfDay()
{
    QFETCH(QByteArray, zone);
    // The zone belongs to the whole process, so the old value is kept for the tests that follow.
    const QByteArray before = qgetenv("TZ");
    qputenv("TZ", zone);
    tzset();
    QTest::qWait(1001); // the offset is taken again in the next second
    const QTime expected = QTime::currentTime();
    const QTime got = TReceiverKernel::localTimeNow();
    // The two times are taken one after the other, so they may differ a little; the check below
    // allows up to a second.
    const int apart = qAbs(expected.msecsTo(got));
    // Null means the variable was not set at all. It is then removed again, because an empty value
    // is not the same as none.
    if (before.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", before);
    // The zone is put back before the check: a failing check leaves the function at once, and the
    // later tests would run in the wrong zone.
    tzset();
    // The second condition covers midnight. 23:59:59.900 against 00:00:00.100 gives 86,399,800 ms,
    // which is really 200 ms and passes.
    QVERIFY2(apart < 1000 || apart > 86400000 - 1000,
             qPrintable(expected.toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral(" / ")
                        + got.toString(QStringLiteral("HH:mm:ss.zzz"))));
}

// ---------------------------------------------------------------------------------------------
// Kernel

void TestReceiverSkeleton::init()
{
    // Only the kernel tests need a database of their own (their names say which).
    const QByteArray fn = QTest::currentTestFunction();
    // The name comes without the data row, so one entry covers all rows of a test. A helper test
    // missing here would still run, but with a database it does not need.
    static const QSet<QByteArray> plain{"f8Framing", "hexToDec", "asciiToHex", "calibration", "utcSecondsMatchesQt",
                                        "deviceKeys", "deviceCommandData", "timeoutParameters", "recordTimes",
                                        "settingsLoads", "tableKeepsRecordAddresses", "localTimeOfDay"};
    if (!plain.contains(fn))
        tdb = new TestDatabase(QStringLiteral("skeleton_test"));
    dir = new QTemporaryDir;
    ini = dir->path() + QStringLiteral("/line.ini");
    // All tests share one object, so what a test changed, the clock or the profile flag, must be
    // set back here.
    fakeNow = 1700000000;
    reopenWithoutBus = false;
}

void TestReceiverSkeleton::cleanup()
{
    // Everything goes in the order of use: the devices' sockets first, then the kernel that serves
    // them, and the directory and the database last, because the kernel works with both.
    qDeleteAll(devices);
    devices.clear();
    delete kernel;
    kernel = nullptr;
    // Deletes now what was marked with deleteLater, while the directory and the database still
    // exist, so that nothing is left over for the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete dir;
    dir = nullptr;
    delete tdb;
    tdb = nullptr;
}

bool TestReceiverSkeleton::startKernel(QMap<QString, QString> main)
{
    {
        // The inner block ends the settings object before the kernel opens the same file, so the
        // kernel reads a complete ini.
        QSettings s(ini, QSettings::IniFormat);
        tdb->writeBaseKeys(s);
        s.setValue(QStringLiteral("Base/LogName"), dir->path() + QStringLiteral("/logs"));
        s.setValue(QStringLiteral("Base/Log"), 1);
        // A test that names no port gets one that is free at the moment, not the fixed 4999 of the
        // profile.
        if (!main.contains(QStringLiteral("TCP_Port")))
            main.insert(QStringLiteral("TCP_Port"), QString::number(freePort()));
        for (auto it = main.constBegin(); it != main.constEnd(); ++it)
            s.setValue(QStringLiteral("Main/") + it.key(), it.value());
        s.sync();
    }
    kernel = new TLineInlet(nullptr, reopenWithoutBus);
    // Set before the settings load and the port opens, so no time from the real clock gets into
    // the kernel's records.
    kernel->clock = [this] { return fakeNow; };
    if (!kernel->LoadSettings(ini))
        return false;
    // Has to come before Start(), which would otherwise wait for the bus and leave the port
    // closed.
    kernel->connector->firstRun = false; // no bus in this test: the port may open
    kernel->Start();
    return kernel->isListening();
}

QTcpSocket* TestReceiverSkeleton::connectDevice()
{
    auto* s = new QTcpSocket;
    // In the list before the attempt, so that cleanup also deletes a socket whose connection
    // failed.
    devices.append(s);
    const int before = kernel->connectionCount();
    s->connectToHost(QHostAddress::LocalHost, kernel->listeningPort());
    // A blocking wait is possible here although the kernel runs on the same thread: the system
    // completes the handshake for the listening socket, and accepting comes later.
    if (!s->waitForConnected(3000))
        return nullptr;
    // Turns the loop until the kernel has accepted the connection, so that the counters a test
    // reads next include this device.
    waitFor([&] { return kernel->connectionCount() > before; });
    return s;
}

void TestReceiverSkeleton::freshIniGetsTheTemplate()
{
    REQUIRE_TEST_DB(*tdb);
    {
        QSettings s(ini, QSettings::IniFormat);
        tdb->writeBaseKeys(s);
    }
    kernel = new TLineInlet;
    // The template is written while the settings load. Start() is not called, so no port is opened
    // here.
    QVERIFY(kernel->LoadSettings(ini));
    QSettings s(ini, QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Main"));
    // Seven keys of the kernel and the two from extraKeys. A key added to the template changes
    // this number as well.
    QCOMPARE(s.childKeys().size(), 9);
    QCOMPARE(s.value("TCP_Port").toString(), QStringLiteral("4999"));
    QCOMPARE(s.value("Subdivision").toString(), QStringLiteral("*"));
    QCOMPARE(s.value("LogLevel").toString(), QStringLiteral("2"));
    QCOMPARE(s.value("IndefiniteConnectionTimeout").toString(), QStringLiteral("10"));
    QCOMPARE(s.value("DefiniteConnectionTimeout").toString(), QStringLiteral("900"));
    QCOMPARE(s.value("ControlCoreTimeout").toString(), QStringLiteral("2"));
    QCOMPARE(s.value("ExitOnDoS").toString(), QStringLiteral("false"));
    QCOMPARE(s.value("SatelliteCountThreshold").toString(), QStringLiteral("6"));
    QCOMPARE(s.value("SetTypeRecordFromTime").toString(), QStringLiteral("false"));
    QCOMPARE(kernel->tcpPort(), 4999);
    QCOMPARE(kernel->definiteTimeoutSetting(), quint16(900));
    QCOMPARE(kernel->satellites, 6);
    QCOMPARE(kernel->databaseConnectionName(), QStringLiteral("line__db")); // no ServerName in this ini
}

void TestReceiverSkeleton::existingKeysStay()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(startKernel({{"DefiniteConnectionTimeout", "70000"}, {"LogLevel", "abc"}, {"ExitOnDoS", "true"},
                         {"SatelliteCountThreshold", "9"}}));
    QSettings s(ini, QSettings::IniFormat);
    QCOMPARE(s.value("Main/DefiniteConnectionTimeout").toString(), QStringLiteral("70000"));
    // The file keeps 70000 while the kernel works with the low 16 bits, 4464 seconds.
    QCOMPARE(kernel->definiteTimeoutSetting(), quint16(70000 - 65536)); // 16 bits wide
    QCOMPARE(kernel->logLevelSetting(), 0);                            // not a number
    QVERIFY(kernel->exitOnDoSSetting());
    QCOMPARE(kernel->satellites, 9);
}

// The archive writes its last-state table only now and then: a device loaded after a restart
// starts from its newest stored record when that is younger, or a record without a fix would
// take a position the vehicle left long ago.
void TestReceiverSkeleton::deviceStartsFromNewestState()
{
    REQUIRE_TEST_DB(*tdb);
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QStringLiteral("1001"), {13});
    QVERIFY(id > 0);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    auto state = [&](qint64 t, int sens1) {
        MobData m;
        m.id = id;
        m.time_unix = int(t);
        m.sens_1 = sens1;
        // The sensor the object was given, so the stored state fits the device's sensor list.
        m.sensors = {Sensor(255, 13, 1.0f)};
        return m;
    };
    // The last state 500 s old (x = 11), the newest stored record 100 s (x = 22), an older one beside it.
    QVERIFY(TestBuild::storeState(tdb->db(), QStringLiteral("archive.lastdata"), state(now - 500, 11), true));
    QVERIFY(TestBuild::storeState(tdb->db(), QStringLiteral("archive.master_table"), state(now - 100, 22)));
    QVERIFY(TestBuild::storeState(tdb->db(), QStringLiteral("archive.master_table"), state(now - 150, 33)));
    QVERIFY(startKernel());
    LineDevice* d = kernel->table.find(1001);
    QVERIFY(d);
    // 22 shows that the record 100 s old won over the last state of 500 s. The record with 33 was
    // stored last but is older, so the time decides and not the order of storing.
    QCOMPARE(d->lastState.sens_1, 22);
    QCOMPARE(qint64(d->lastState.time_unix), now - 100);
    QCOMPARE(d->lastState.id, id);
}

void TestReceiverSkeleton::deviceTableSkipsBadNumbers()
{
    REQUIRE_TEST_DB(*tdb);
    const int good = TestBuild::addObject(tdb->db(), QStringLiteral("good"), QStringLiteral("1001"), {13, 20});
    const int zero = TestBuild::addObject(tdb->db(), QStringLiteral("zero"), QStringLiteral("0"));
    const int text = TestBuild::addObject(tdb->db(), QStringLiteral("text"), QStringLiteral("abc"));
    // More than 32 bits can hold, so it has no place in a table with quint32 keys.
    const int big = TestBuild::addObject(tdb->db(), QStringLiteral("big"), QStringLiteral("99999999999"));
    const int dup1 = TestBuild::addObject(tdb->db(), QStringLiteral("dup1"), QStringLiteral("2002"));
    const int dup2 = TestBuild::addObject(tdb->db(), QStringLiteral("dup2"), QStringLiteral("2002"));
    QVERIFY(good > 0 && zero > 0 && text > 0 && big > 0 && dup1 > 0 && dup2 > 0);
    QVERIFY(startKernel());
    // Six objects, two devices: 1001, and 2002 once. "0", "abc" and the number that is too big
    // leave no entry.
    QCOMPARE(kernel->table.size(), 2);
    LineDevice* d = kernel->table.find(1001);
    QVERIFY(d);
    QCOMPARE(d->objectId, good);
    QCOMPARE(d->lastState.id, good);
    QCOMPARE(d->lastState.sensors.size(), 2); // one fresh sensor per "Sensors" row
    QCOMPARE(d->peerAddress, QHostAddress(QStringLiteral("127.0.0.1")));
    // What a device looks like before it has ever connected: the loopback address, port 0 and the
    // largest 32-bit number as its last activity.
    QCOMPARE(d->peerPort, 0u);
    QCOMPARE(d->lastActivity, 0xFFFFFFFFu);
    QCOMPARE(kernel->table.find(2002)->objectId, dup2); // the row read last wins
    QVERIFY(pLog);
    QFile log(pLog->currentFilePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(log.readAll())
                .contains(QStringLiteral("Device number 2002 is given to more than one object: object %1 keeps it").arg(dup2)));
    // Nothing is keyed 0: a packet naming device 0 finds no object.
    QVERIFY(!kernel->table.find(0));
}

void TestReceiverSkeleton::subdivisionFilter_data()
{
    QTest::addColumn<QByteArray>("iniLine");
    QTest::addColumn<QList<quint32>>("loaded");
    QTest::newRow("all") << QByteArray("*") << QList<quint32>{1, 2, 3, 4};
    // The percent sign matches any rest, so Northwest is loaded too; without it, in the row below,
    // the name has to be equal.
    QTest::newRow("prefix") << QByteArray("North%") << QList<quint32>{1, 2};
    QTest::newRow("exact") << QByteArray("North") << QList<quint32>{1};
    // Written into the ini as raw UTF-8 bytes, as an editor saves it.
    QTest::newRow("Cyrillic") << QByteArray("\xd0\xa1\xd0\xb5\xd0\xb2\xd0\xb5\xd1\x80") << QList<quint32>{3};
    QTest::newRow("Cyrillic prefix") << QByteArray("\xd0\xa1%") << QList<quint32>{3};
    // The quote would end a text inside a database query, so this row fails if the filter is put
    // into the query without care for it.
    QTest::newRow("quote in it") << QByteArray("O'Hara") << QList<quint32>{4};
    // As a program saving through the settings writer escapes it.
    QTest::newRow("Cyrillic escaped") << QByteArray("\\x421\\x435\\x432\\x435\\x440") << QList<quint32>{3};
}

void TestReceiverSkeleton::subdivisionFilter()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(QByteArray, iniLine);
    QFETCH(QList<quint32>, loaded);
    const QStringList subs{QStringLiteral("North"), QStringLiteral("Northwest"), QStringLiteral("Север"),
                           QStringLiteral("O'Hara")};
    for (int i = 0; i < subs.size(); ++i) {
        TestBuild::Object o;
        o.name = QStringLiteral("o%1").arg(i);
        // Numbers the devices 1 to 4 in the order of subs, so the keys in the rows name the
        // subdivisions: 3 is the Cyrillic one and 4 the one with the quote.
        o.modem = QString::number(i + 1);
        o.subdivision = subs.at(i);
        QVERIFY(TestBuild::addObject(tdb->db(), o) > 0);
    }
    {
        QSettings s(ini, QSettings::IniFormat);
        tdb->writeBaseKeys(s);
        s.sync();
    }
    QFile f(ini);
    // Appended by hand, because QSettings would escape the Cyrillic letters on writing and the raw
    // bytes would never be tested.
    QVERIFY(f.open(QIODevice::Append));
    f.write("\n[Main]\nSubdivision=" + iniLine + "\n");
    // Closed before the kernel reads the ini, or the line could still wait in the file's buffer.
    f.close();
    kernel = new TLineInlet;
    QVERIFY(kernel->LoadSettings(ini));
    QList<quint32> keys = kernel->table.hash().keys();
    // The keys of a hash come in no fixed order; the expected lists are ascending.
    std::sort(keys.begin(), keys.end());
    QCOMPARE(keys, loaded);
}

void TestReceiverSkeleton::recordsAndAnswersOverLoopback()
{
    REQUIRE_TEST_DB(*tdb);
    const int obj = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QStringLiteral("1001"));
    QVERIFY(startKernel());
    QTcpSocket* dev = connectDevice();
    QVERIFY(dev);
    QCOMPARE(kernel->unboundCount(), 1);

    // A record cut in two, then two messages in one write.
    dev->write("1001:r");
    dev->flush();
    // Gives the kernel time to read the first half. Without a line end it must not produce a
    // record.
    QTest::qWait(20);
    QVERIFY(kernel->data.isEmpty());
    dev->write("ec\n1001:ans\n1001:old\n");
    QVERIFY(waitFor([&] { return dev->bytesAvailable() >= 3; }));
    // One answer for three lines: "rec" and "old" send nothing back.
    QCOMPARE(dev->readAll(), QByteArray("ok\n"));
    QCOMPARE(kernel->data.size(), 1);
    QCOMPARE(int(kernel->data.at(0).first), 0);
    RecordMessage m;
    QVERIFY(RecordMessage::decode(kernel->data.at(0).second, m));
    CHECK_RECORD(m, RecordExpect{'r', 0, fakeNow, 946684800, obj});
    // The raw packet is the whole line, joined from both reads and without its line end.
    QCOMPARE(m.packet, QByteArray("1001:rec"));

    LineDevice* d = kernel->table.find(1001);
    // The first complete line bound the connection, which moved it out of the unbound ones counted
    // above.
    QCOMPARE(kernel->unboundCount(), 0);
    QVERIFY(d->socket);
    QCOMPARE(d->peerAddress, QHostAddress(QStringLiteral("127.0.0.1")));
    // The port the kernel sees is the device's own end of the connection, not the one it listens
    // on.
    QCOMPARE(d->peerPort, uint(dev->localPort()));
    QCOMPARE(d->lastActivity, fakeNow);
    QCOMPARE(d->recordCount, 1u); // the stored record without time was dropped
}

void TestReceiverSkeleton::newerConnectionReplacesOlder()
{
    REQUIRE_TEST_DB(*tdb);
    TestBuild::addObject(tdb->db(), QStringLiteral("car"), QStringLiteral("1001"));
    QVERIFY(startKernel());
    QTcpSocket* first = connectDevice();
    first->write("1001:ans\n");
    // The answer proves that the first connection is bound. Only then is the second one really the
    // newer for this device.
    QVERIFY(waitData(first));
    QTcpSocket* second = connectDevice();
    second->write("1001:ans\n");
    QVERIFY(waitData(second));
    // The kernel closes the older connection. The device's record must then point to the newer
    // one, which the port below shows.
    QVERIFY(waitFor([&] { return first->state() == QAbstractSocket::UnconnectedState; }));
    QCOMPARE(kernel->connectionCount(), 1);
    QCOMPARE(kernel->table.find(1001)->peerPort, uint(second->localPort()));
}

void TestReceiverSkeleton::exclusiveBindingReleasesOtherRecords()
{
    REQUIRE_TEST_DB(*tdb);
    TestBuild::addObject(tdb->db(), QStringLiteral("a"), QStringLiteral("1001"));
    TestBuild::addObject(tdb->db(), QStringLiteral("b"), QStringLiteral("1002"));
    QVERIFY(startKernel());
    QTcpSocket* dev = connectDevice();
    dev->write("1001:ans\n");
    QVERIFY(waitData(dev));
    // Empties the socket, so that the next wait is for the answer of device 1002.
    dev->readAll();
    QVERIFY(kernel->table.find(1001)->socket);
    dev->write("1002:ans\n");
    QVERIFY(waitData(dev));
    // One connection, one device: records of device 1001 cannot land on it any more.
    QVERIFY(!kernel->table.find(1001)->socket);
    QVERIFY(kernel->table.find(1002)->socket);
    // Counts connections and not the devices that were named on them.
    QCOMPARE(kernel->active(), 1);
}

void TestReceiverSkeleton::closingClearsEveryRecordAndFreesTheSocket()
{
    REQUIRE_TEST_DB(*tdb);
    TestBuild::addObject(tdb->db(), QStringLiteral("a"), QStringLiteral("1001"));
    TestBuild::addObject(tdb->db(), QStringLiteral("b"), QStringLiteral("1002"));
    QVERIFY(startKernel());
    QTcpSocket* dev = connectDevice();
    // A shared binding (several devices on one link): both records hold the connection.
    dev->write("1001:share\n1002:share\n1002:ans\n");
    QVERIFY(waitData(dev));
    QTcpSocket* server = kernel->table.find(1001)->socket;
    QVERIFY(server);
    QCOMPARE(kernel->table.find(1002)->socket, server);
    // Becomes null by itself when the socket is destroyed, which shows that the kernel really
    // frees it.
    QPointer<QTcpSocket> guard(server);
    dev->disconnectFromHost();
    // The count drops first and the socket object follows later, so the two are awaited
    // separately.
    QVERIFY(waitFor([&] { return kernel->connectionCount() == 0; }));
    QVERIFY(!kernel->table.find(1001)->socket);
    QVERIFY(!kernel->table.find(1002)->socket);
    QVERIFY(waitFor([&] { return guard.isNull(); })); // deleted once back in the event loop
}

void TestReceiverSkeleton::idleChecks_data()
{
    QTest::addColumn<bool>("bind");
    QTest::addColumn<int>("age"); // seconds since the last report or the accept
    QTest::addColumn<bool>("closed");
    // DefiniteConnectionTimeout 900, IndefiniteConnectionTimeout 10
    QTest::newRow("bound, exactly the limit") << true << 900 << false;
    QTest::newRow("bound, one more") << true << 901 << true;
    QTest::newRow("bound, clock went back") << true << -5 << true;
    QTest::newRow("unbound, exactly the limit") << false << 10 << false;
    QTest::newRow("unbound, one more") << false << 11 << true;
    QTest::newRow("unbound, clock went back") << false << -5 << true;
}

void TestReceiverSkeleton::idleChecks()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(bool, bind);
    QFETCH(int, age);
    QFETCH(bool, closed);
    TestBuild::addObject(tdb->db(), QStringLiteral("a"), QStringLiteral("1001"));
    QVERIFY(startKernel());
    QTcpSocket* dev = connectDevice();
    // The answer shows that the binding is done. Without this part the connection stays unbound
    // and the shorter limit applies.
    if (bind) {
        dev->write("1001:ans\n");
        QVERIFY(waitData(dev));
    }
    // A negative age wraps around in the unsigned sum, which gives the right result: -5 sets the
    // clock from 1700000000 to 1699999995.
    fakeNow += quint32(age);
    kernel->ControlCore();
    QCOMPARE(kernel->connectionCount() == 0, closed);
    // For a connection that must stay, the wait is expected to run out, so it is kept to 100 ms.
    QCOMPARE(waitFor([&] { return dev->state() == QAbstractSocket::UnconnectedState; }, closed ? 3000 : 100), closed);
    if (bind && closed)
        QVERIFY(!kernel->table.find(1001)->socket);
}

void TestReceiverSkeleton::floodGuardClosesThePort()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(startKernel());
    // Noted while the port is open: devices know one port, so it must be the same after reopening.
    const quint16 port = kernel->listeningPort();
    for (int i = 0; i < TReceiverKernel::MaxUnbound; ++i)
        QVERIFY(connectDevice());
    // Accepting so many takes longer than the usual wait; all of them must be counted before the
    // limit is tested.
    QVERIFY(waitFor([&] { return kernel->unboundCount() == TReceiverKernel::MaxUnbound; }, 10000));
    QVERIFY(kernel->isListening()); // 1000 are still fine
    QVERIFY(connectDevice());
    // One connection above the limit without a device closes the port. None of those already open
    // are touched.
    QVERIFY(waitFor([&] { return !kernel->isListening(); }));
    QCOMPARE(kernel->connectionCount(), TReceiverKernel::MaxUnbound + 1); // open connections stay
    // The next tick, once they are old enough, closes them and opens the port again.
    fakeNow += 11;
    // One call does both steps in the right order: it clears the old connections and then opens
    // the port, which is why all three checks follow without a wait.
    kernel->ControlCore();
    QVERIFY(kernel->isListening());
    QCOMPARE(kernel->listeningPort(), port);
    QCOMPARE(kernel->connectionCount(), 0);
}

void TestReceiverSkeleton::oversizedTailClosesTheConnection()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(startKernel());
    QTcpSocket* dev = connectDevice();
    // Above maxPending() by one byte. The kernel closes the connection, since a line that never
    // ends would fill the memory.
    dev->write(QByteArray(65, 'x')); // no line end within the decoder's 64 bytes
    QVERIFY(waitFor([&] { return kernel->connectionCount() == 0; }));
    QVERIFY(waitFor([&] { return dev->state() == QAbstractSocket::UnconnectedState; }));
}

void TestReceiverSkeleton::commandRights_data()
{
    QTest::addColumn<QString>("who"); // admin, granted, stranger, wrongright, server, supervisor
    QTest::addColumn<bool>("runs");
    QTest::newRow("administrator") << "admin" << true;
    // The right is 200 plus the operation of the command: "poke" is added with operation 3 and
    // needs 203. The user "wrong" has 202 and is refused.
    QTest::newRow("right 200 + operation") << "granted" << true;
    QTest::newRow("no right") << "stranger" << false;
    QTest::newRow("right of another operation") << "wrongright" << false;
    QTest::newRow("that right on a layer of the same id") << "layerright" << false;
    QTest::newRow("server id 0") << "server" << true;
    QTest::newRow("supervisor id -1") << "supervisor" << true;
}

void TestReceiverSkeleton::commandRights()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(QString, who);
    QFETCH(bool, runs);
    const QSqlDatabase db = tdb->db();
    const int obj = TestBuild::addObject(db, QStringLiteral("car"), QStringLiteral("1001"));
    // The command exists for the object in every row, so a refusal can come only from the rights.
    QVERIFY(TestBuild::addCommand(db, obj, QStringLiteral("poke"), 3) > 0);
    const int admin = TestBuild::addUserStored(db, QStringLiteral("admin"), QStringLiteral("x"), true);
    const int granted = TestBuild::addUserStored(db, QStringLiteral("granted"), QStringLiteral("x"));
    const int stranger = TestBuild::addUserStored(db, QStringLiteral("stranger"), QStringLiteral("x"));
    const int wrong = TestBuild::addUserStored(db, QStringLiteral("wrong"), QStringLiteral("x"));
    QVERIFY(TestBuild::addRight(db, granted, obj, 203));
    QVERIFY(TestBuild::addRight(db, wrong, obj, 202));
    // Layers are counted apart from objects: layer obj is another thing than object obj.
    const int layerUser = TestBuild::addUserStored(db, QStringLiteral("layer"), QStringLiteral("x"));
    // The same user right and the same number, but on a layer. A check that ignores the kind of
    // the target would let this user through.
    QVERIFY(TestBuild::addRight(db, layerUser, obj, 203, 2));
    // 0 and -1 belong to no stored user; they are the ids that the server and the supervisor send.
    const QMap<QString, int> ids{{"admin", admin},       {"granted", granted},  {"stranger", stranger},
                                 {"wrongright", wrong},  {"layerright", layerUser}, {"server", 0},
                                 {"supervisor", -1}};

    QVERIFY(startKernel());
    QTcpSocket* dev = connectDevice();
    // "poke" needs a connection, so the device is bound first. A refusal is then not due to a
    // missing device.
    dev->write("1001:ans\n");
    QVERIFY(waitData(dev));
    dev->readAll();

    DeviceCommand cmd;
    cmd.objectId = obj;
    QByteArray command("poke");
    QByteArray data = cmd.encode();
    kernel->AdminCommand(command, data, ids.value(who), nullptr);
    QCOMPARE(kernel->ran.size(), runs ? 1 : 0);
    // Where the command must not run, a short silence is enough; where it must, the answer may
    // take its time.
    QCOMPARE(waitData(dev, runs ? 3000 : 100), runs);
    if (runs)
        QCOMPARE(dev->readAll(), QByteArray("poked\n"));

    // Commands the receiver does not act on, and devices that are off line, do nothing.
    QByteArray other("unknown");
    // Sent with id 0, which may do everything, so the name alone stops it.
    kernel->AdminCommand(other, data, 0, nullptr);
    dev->abort();
    QVERIFY(waitFor([&] { return kernel->connectionCount() == 0; }));
    kernel->AdminCommand(command, data, 0, nullptr);
    // The last command had the right but no connection, so the count from above has not moved.
    QCOMPARE(kernel->ran.size(), runs ? 1 : 0);
}

void TestReceiverSkeleton::aboutCounts()
{
    REQUIRE_TEST_DB(*tdb);
    TestBuild::addObject(tdb->db(), QStringLiteral("a"), QStringLiteral("1001"));
    TestBuild::addObject(tdb->db(), QStringLiteral("b"), QStringLiteral("1002"));
    TestBuild::addObject(tdb->db(), QStringLiteral("c"), QStringLiteral("1003"));
    QVERIFY(startKernel({{"Subdivision", "*"}}));
    QTcpSocket* bound = connectDevice();
    bound->write("1002:ans\n");
    QVERIFY(waitData(bound));
    // Two connections that send nothing: they stay unbound and give the 2 in the last line of the
    // text.
    QVERIFY(connectDevice());
    QVERIFY(connectDevice());
    QByteArray command("About");
    QByteArray data;
    kernel->AdminCommand(command, data, 42, nullptr);
    QCOMPARE(kernel->actions.size(), 1);
    const SentAction& a = kernel->actions.at(0);
    QCOMPARE(a.command, QByteArray("About"));
    // The answer carries the id of the one who asked.
    QCOMPARE(a.id, 42);
    QVERIFY(a.data.isEmpty());
    // The text travels in the second field of the action, in UTF-8; the data field stays empty.
    const QString text = QString::fromUtf8(a.second);
    // The end of the version is the revision from receiverProfile(), "1:0123456789ab". After
    // "Tessil" the text depends on the build and is left open.
    QVERIFY2(text.startsWith(QStringLiteral("----\nИнформация о сборке.\nВерсия модуля: 5.4.1:0123456789ab\nВерсия Tessil: ")),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("\nПодразделение: *\n")));
    QVERIFY(text.contains(QStringLiteral("\nСлушается порт: %1\n").arg(kernel->tcpPort())));
    // 3 objects in the table, one connection that named a device and two that did not. With
    // endsWith nothing may follow these lines.
    QVERIFY(text.endsWith(QStringLiteral("Загружено объектов: 3\nАктивных подключений: 1\nНеопределенных подключений: 2")));
}

void TestReceiverSkeleton::inputDataMirror()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(startKernel());
    // Connected while the mirror is off: the connection must leave no "InData" action.
    QVERIFY(connectDevice());
    QCOMPARE(kernel->actionCount("InData"), 0);
    QByteArray on("Input_Data_On");
    QByteArray none;
    kernel->AdminCommand(on, none, 5, nullptr);
    QTcpSocket* dev = connectDevice();
    QCOMPARE(kernel->actionCount("InData"), 1);
    QVERIFY(kernel->actions.last().second.startsWith("New connection from adress 127.0.0.1:"));
    // The mirror goes out with id -1 and not with the 5 of the user who switched it on.
    QCOMPARE(kernel->actions.last().id, -1);
    dev->abort();
    QVERIFY(waitFor([&] { return kernel->actions.last().second.startsWith("Connection from 127.0.0.1:"); }));
    // The message is built when the connection ends and still names its address.
    QVERIFY(kernel->actions.last().second.endsWith(" closed"));
    QByteArray off("Input_Data_Off");
    kernel->AdminCommand(off, none, 5, nullptr);
    // Taken after the switch, so one more connection can be shown to add nothing.
    const int shown = kernel->actionCount("InData");
    QVERIFY(connectDevice());
    QCOMPARE(kernel->actionCount("InData"), shown);
}

void TestReceiverSkeleton::gentleCloseDeliversTheAnswer()
{
    REQUIRE_TEST_DB(*tdb);
    TestBuild::addObject(tdb->db(), QStringLiteral("a"), QStringLiteral("1001"));
    QVERIFY(startKernel());
    QTcpSocket* dev = connectDevice();
    dev->write("1001:ans\n");
    QVERIFY(waitData(dev));
    QCOMPARE(dev->readAll(), QByteArray("ok\n"));
    QVERIFY(kernel->table.find(1001)->socket);
    // The refusal and whatever follows it in the same read: the refusal reaches the device, the
    // rest is not taken, and the connection ends.
    dev->write("1001:deny\n1001:rec\n");
    QVERIFY(waitFor([&] { return dev->state() == QAbstractSocket::UnconnectedState; }));
    // Read after the connection has ended: what arrived before the close is still in the device's
    // socket.
    QCOMPARE(dev->readAll(), QByteArray("denied\n"));
    QVERIFY(kernel->data.isEmpty());
    QVERIFY(waitFor([&] { return kernel->connectionCount() == 0; }));
    QVERIFY(!kernel->table.find(1001)->socket);
}

void TestReceiverSkeleton::commandsWithoutConnection()
{
    REQUIRE_TEST_DB(*tdb);
    const int obj = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QStringLiteral("1001"));
    QVERIFY(startKernel());
    DeviceCommand cmd;
    cmd.objectId = obj;
    QByteArray data = cmd.encode();
    QByteArray poke("poke");
    QByteArray note("note");
    kernel->AdminCommand(poke, data, 0, nullptr);
    QVERIFY(kernel->ran.isEmpty()); // needs a bound device
    kernel->AdminCommand(note, data, 0, nullptr);
    // The same object and the same sender as above, so the difference comes from
    // commandNeedsConnection().
    QCOMPARE(kernel->ran.size(), 1); // runs without one
    QCOMPARE(kernel->ran.at(0).first, note);
}

void TestReceiverSkeleton::portReopensBeforeTheBus_data()
{
    QTest::addColumn<bool>("reopenWithoutBus");
    QTest::addColumn<bool>("busUp");
    QTest::addColumn<bool>("listening");
    // The port stays closed in this row alone. If the bus is up, or the profile does not ask for
    // it, the next tick opens the port.
    QTest::newRow("waits for the bus, bus down") << false << false << false;
    QTest::newRow("waits for the bus, bus up") << false << true << true;
    QTest::newRow("reopens regardless, bus down") << true << false << true;
    QTest::newRow("reopens regardless, bus up") << true << true << true;
}

void TestReceiverSkeleton::portReopensBeforeTheBus()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(bool, reopenWithoutBus);
    QFETCH(bool, busUp);
    QFETCH(bool, listening);
    // The local variable has the same name as the member; without "this" the member would keep its
    // old value and the kernel would get the wrong profile.
    this->reopenWithoutBus = reopenWithoutBus;
    QVERIFY(startKernel());
    // The port closed (a flood did it) while the bus links are (not yet) up.
    kernel->connector->firstRun = !busUp;
    QVERIFY(kernel->isListening());
    // startKernel opened the port, so its closing is a separate step and ControlCore has something
    // to decide.
    kernel->closePortForTest();
    QVERIFY(!kernel->isListening());
    // One tick decides: either the port is open straight after it, or it stays closed.
    kernel->ControlCore();
    QCOMPARE(kernel->isListening(), listening);
}

void TestReceiverSkeleton::packetLogMasksByConnection()
{
    REQUIRE_TEST_DB(*tdb);
    TestBuild::addObject(tdb->db(), QStringLiteral("a"), QStringLiteral("1001"));
    // The packets themselves are written from level 3 in this test; the profile's level 2 is
    // overruled.
    QVERIFY(startKernel({{"LogLevel", "3"}}));
    QTcpSocket* dev = connectDevice();
    // The line cut in two: the second read continues it and is masked.
    dev->write("1001:an");
    dev->flush();
    // The second half may be sent only when the first is in the kernel's buffer. If both came in
    // one read, the buffer would be empty before it and nothing would be masked. No device is
    // named yet, so the connection is found among the unbound ones.
    QVERIFY(waitFor([&] { return kernel->connectionOf(kernel->unbound.keys().value(0)) &&
                                 !kernel->connectionOf(kernel->unbound.keys().value(0))->buffer.isEmpty(); }));
    dev->write("s\n");
    QVERIFY(waitData(dev));
    pLog->flushEntries(); // written in batches from LogLevel 2
    QDir logs(dir->path() + QStringLiteral("/logs"));
    QString text;
    // Reads all files of the log directory, so the test does not depend on how the log names or
    // divides them.
    for (const QFileInfo& f : logs.entryInfoList(QDir::Files)) {
        QFile file(f.absoluteFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        text += QString::fromUtf8(file.readAll());
    }
    QVERIFY2(text.contains(QStringLiteral("31 30 30 31 3a 61 6e")), qPrintable(text)); // "1001:an"
    QVERIFY2(text.contains(QStringLiteral("2a 2a ")), qPrintable(text));              // "s\n" masked
    // The masked bytes must not appear anywhere else in the log either, for instance in the entry
    // of the decoded line.
    QVERIFY2(!text.contains(QStringLiteral("73 0a")), qPrintable(text));
}

namespace {

// A device connection as a plain descriptor: reading it never turns this thread's event loop.
// receiveBuffer: the device's receive buffer, fixed (0: the system's, which grows with the traffic).
int plainConnect(quint16 port, bool blocking, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | (blocking ? 0 : SOCK_NONBLOCK), 0);
    // Set before the connect: the handshake fixes how large a window the device can offer, and a
    // later change would not shrink it reliably.
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // A non-blocking connect normally reports EINPROGRESS: the handshake goes on in the system,
    // and the caller waits for it with poll.
    if (rc != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

void TestReceiverSkeleton::answerLeavesInThePassOfItsRecord()
{
    REQUIRE_TEST_DB(*tdb);
    TestBuild::addObject(tdb->db(), QStringLiteral("car"), QStringLiteral("1001"));
    QVERIFY(startKernel());
    const int fd = plainConnect(kernel->listeningPort(), true);
    QVERIFY(fd >= 0);
    QVERIFY(waitFor([&] { return kernel->connectionCount() == 1; }));
    // Both lines in one write, 9 bytes each, so the kernel can take them in one read.
    QCOMPARE(::write(fd, "1001:rec\n1001:ans\n", 18), ssize_t(18));
    // One pass of the loop at a time, until the record has gone out.
    QElapsedTimer t;
    t.start();
    // Stops after the pass in which the record appeared. waitFor would turn the loop further and
    // could hide an answer that leaves one pass later.
    while (kernel->data.isEmpty() && t.elapsed() < 3000)
        QCoreApplication::processEvents();
    QCOMPARE(kernel->data.size(), 1);
    // The loop does not turn again: whatever reaches the device now was written in that pass.
    pollfd p{fd, POLLIN, 0};
    // poll waits in the system without running any Qt event, so it sees just what was already
    // written.
    QCOMPARE(::poll(&p, 1, 500), 1);
    char answer[16] = {};
    // Exactly the three bytes of one answer. The array starts as zeros, so the text ends behind
    // them.
    QCOMPARE(::recv(fd, answer, sizeof answer, MSG_DONTWAIT), ssize_t(3));
    QCOMPARE(QByteArray(answer), QByteArray("ok\n"));
    ::close(fd);
}

void TestReceiverSkeleton::listeningQueueIsTheSystemsMost()
{
    REQUIRE_TEST_DB(*tdb);
    QFile somaxconn(QStringLiteral("/proc/sys/net/core/somaxconn"));
    QVERIFY(somaxconn.open(QIODevice::ReadOnly));
    const int most = somaxconn.readAll().trimmed().toInt();
    QCOMPARE(TReceiverKernel::listenBacklog(), most);
    if (most < 400)
        QSKIP("net.core.somaxconn is below the 400 handshakes this test queues");
    QVERIFY(startKernel());
    // The kernel takes no connection while the loop stands still: every handshake must wait in
    // the listening queue (Qt's own queue holds 50).
    constexpr int count = 300;
    std::vector<int> fds;
    // Non-blocking: with a queue that is too short a blocking connect would hang here, and the
    // test would not reach its count.
    for (int i = 0; i < count; ++i)
        fds.push_back(plainConnect(kernel->listeningPort(), false));
    QElapsedTimer t;
    t.start();
    int established = 0;
    while (t.elapsed() < 2000) {
        // Counted anew in each round, since handshakes finish at different times.
        established = 0;
        for (int fd : fds) {
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t len = sizeof error;
            // A failed connect also makes the descriptor writable, so the pending error is asked
            // for as well.
            if (fd >= 0 && ::poll(&p, 1, 0) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0
                && error == 0)
                ++established;
        }
        if (established == count)
            break;
        // Sleeps without turning the event loop. QTest::qWait would let the kernel accept and
        // empty the queue that is being measured.
        QThread::msleep(20);
    }
    // Closed before the comparison, because a failing comparison leaves the function.
    for (int fd : fds)
        ::close(fd);
    QCOMPARE(established, count);
}

void TestReceiverSkeleton::bufferedLogFromLevelTwo_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<bool>("buffered");
    QTest::newRow("level 0: each entry at once") << QStringLiteral("0") << false;
    QTest::newRow("level 1: each entry at once") << QStringLiteral("1") << false;
    QTest::newRow("level 2: entries in batches") << QStringLiteral("2") << true;
    QTest::newRow("level 3: entries in batches") << QStringLiteral("3") << true;
}

void TestReceiverSkeleton::bufferedLogFromLevelTwo()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(QString, level);
    QFETCH(bool, buffered);
    QVERIFY(startKernel({{"LogLevel", level}}));
    QVERIFY(pLog);
    QCOMPARE(pLog->isBuffered(), buffered);
    if (!buffered)
        return;
    // A waiting entry is in the file after the next housekeeping tick.
    pLog->Enabled(true);
    logMessage(QStringLiteral("entry before the tick"));
    // Called directly instead of waiting for the timer; it writes out the waiting entries, which
    // is why the file can be read in the next step.
    kernel->ControlCore();
    QFile f(pLog->currentFilePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("entry before the tick"));
}

void TestReceiverSkeleton::normalStopWritesWaitingEntries()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(startKernel({{"LogLevel", "2"}}));
    // The last entry waits in memory when the supervisor's stop arrives.
    QTimer::singleShot(0, kernel, [this] {
        // Runs inside runReceiverLoop, on the first turn of its loop: the entry is still waiting
        // when the stop comes right behind it.
        logMessage(QStringLiteral("entry just before the stop"));
        QByteArray quit("QuitSignal");
        QByteArray none;
        kernel->AdminCommand(quit, none, -1, nullptr);
    });
    // Returns when "QuitSignal" ends the loop. The kernel still exists while the file is read, so
    // the entries were written by the stop and not by the destructor.
    QCOMPARE(runReceiverLoop(*kernel), 0);
    QFile f(pLog->currentFilePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY(text.contains("Start Ok!"));
    QVERIFY(text.contains("entry just before the stop"));
}

void TestReceiverSkeleton::burstOfLoginsIsNoFlood()
{
    REQUIRE_TEST_DB(*tdb);
    // After a restart every device comes back at once: more than the flood guard's 1,000 wait in
    // the listening queue, each with its login already sent.
    constexpr int count = 1500;
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // A process may raise its soft limit up to the hard one without special rights.
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    // Both ends of each connection live in this process: 1,500 connections need 3,000 descriptors,
    // and 200 are left for files, the database and the rest.
    if (files.rlim_cur < rlim_t(2 * count + 200))
        QSKIP("too few file descriptors for both ends of the connections");
    if (TReceiverKernel::listenBacklog() < count)
        QSKIP("net.core.somaxconn is below the connections this test queues");
    QSqlQuery q(tdb->db());
    // One statement gives 1,500 devices, numbered 10001 to 11500, which a loop of single inserts
    // would take much longer for.
    QVERIFY(q.exec(QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Value\")"
                                  " SELECT 100000 + g, 'modem', convert_to((10000 + g)::text, 'UTF8')"
                                  " FROM generate_series(1, %1) g").arg(count)));
    QVERIFY(startKernel());
    QCOMPARE(kernel->table.size(), count);

    std::vector<pollfd> polled;
    for (int i = 1; i <= count; ++i)
        polled.push_back(pollfd{plainConnect(kernel->listeningPort(), false), POLLOUT, 0});
    // The loop stands still: the handshakes all complete in the listening queue.
    int sent = 0;
    QElapsedTimer t;
    t.start();
    while (sent < count && t.elapsed() < 5000) {
        ::poll(polled.data(), nfds_t(polled.size()), 10);
        for (size_t i = 0; i < polled.size(); ++i) {
            // The events field also serves as the state of a connection: POLLOUT until its login
            // is sent, POLLIN while the answer is awaited, 0 when it is done.
            if (polled[i].events != POLLOUT || !(polled[i].revents & POLLOUT))
                continue;
            // Index 0 is device 10001, matching the numbers inserted above.
            const QByteArray login = QByteArray::number(10001 + int(i)) + ":ans\n";
            QCOMPARE(::write(polled[i].fd, login.constData(), size_t(login.size())), ssize_t(login.size()));
            polled[i].events = POLLIN;
            ++sent;
        }
    }
    QCOMPARE(sent, count);
    int answered = 0;
    t.restart();
    while (answered < count && t.elapsed() < 20000) {
        // The kernel and the test take turns on one thread: the kernel accepts and answers first,
        // then the test looks at what arrived.
        QCoreApplication::processEvents();
        ::poll(polled.data(), nfds_t(polled.size()), 0);
        for (pollfd& p : polled) {
            char answer[8];
            if (p.events == POLLIN && (p.revents & POLLIN) && ::recv(p.fd, answer, sizeof answer, MSG_DONTWAIT) == 3) {
                // With no events asked for, this connection is not counted a second time.
                p.events = 0;
                ++answered;
            }
        }
    }
    for (const pollfd& p : polled)
        ::close(p.fd);
    // The descriptors are closed, but the loop has not turned since, so the kernel still holds its
    // bindings.
    QCOMPARE(kernel->table.boundCount(), count);
    QCOMPARE(answered, count);
    // 1,500 connections passed the limit of 1,000 with the port open: those with a login waiting
    // count as devices and not as unknown ones.
    QVERIFY(kernel->isListening());
}

// The peer of the bus stops reading and the link's buffers fill: a device's answer waits until
// its record has left the receiver, nothing more is read from that device meanwhile, and a
// device without records is answered at once.
void TestReceiverSkeleton::answerWaitsForItsRecordToLeave()
{
    REQUIRE_TEST_DB(*tdb);
    TestBuild::addObject(tdb->db(), QStringLiteral("car"), QStringLiteral("1001"));
    TestBuild::addObject(tdb->db(), QStringLiteral("van"), QStringLiteral("1002"));
    TConnector peer;
    peer.setTickInterval(20);
    // The process number keeps the name apart from that of another test run on the same machine.
    peer.SetServerName(QStringLiteral("skeleton%1_peer").arg(QCoreApplication::applicationPid()));
    peer.tick();
    int peerRecords = 0;
    // Counts records that really arrived at the other end of the bus, in contrast to kernel->data,
    // which counts those handed over.
    connect(&peer, &TConnector::NewData, this, [&](uchar type) { peerRecords += type == BusDataRecord ? 1 : 0; });
    QVERIFY(startKernel());
    // From here records go through the real link; without this no record could be stuck and no
    // answer would have to wait.
    kernel->toBus = true;
    TConnector* hub = kernel->connector;
    hub->addOutServerName(peer.GetServerName());
    hub->tick();
    QVERIFY(waitFor([&] { return peer.inConnections.size() == 1; }));
    TMyLocalSocket* in = peer.inConnections.first();
    // The peer stops emptying its socket, and what the receiver sends piles up in the system's
    // buffers.
    in->setReadBufferSize(1); // the peer takes nothing more
    int filler = 0;
    // The marks differ once data handed over can no longer be written out. 64 KiB are added at a
    // time until then; the limit of 10,000 rounds ends the loop if the link never fills.
    while (hub->writtenMark() == hub->dataMark() && filler < 10000) {
        hub->SetOutDataAll(3, QByteArray(65536, 'f'));
        ++filler;
    }
    QVERIFY(hub->writtenMark() < hub->dataMark());

    QTcpSocket* car = connectDevice();
    QVERIFY(car);
    car->write("1001:rec\n1001:ans\n");
    QVERIFY(waitFor([&] { return kernel->heldAnswerCount() == 1; }));
    // Sent while the first answer is held. The kernel must leave these lines unread, or the second
    // record would enter the queue as well.
    car->write("1001:rec\n1001:ans\n");
    QTcpSocket* van = connectDevice();
    QVERIFY(van);
    van->write("1002:ans\n");
    // The van sent no record, so it has nothing to wait for. Its answer also shows that the loop
    // ran long enough for the car's second pair to be noticed.
    QVERIFY(waitData(van));
    QCOMPARE(van->readAll(), QByteArray("ok\n"));
    QCOMPARE(car->bytesAvailable(), qint64(0));
    QCOMPARE(kernel->data.size(), 1); // the car's second record waits unread
    QCOMPARE(kernel->heldAnswerCount(), 1);

    // The peer reads again: the answers follow their records.
    in->setReadBufferSize(TMyLocalServer::ReadBufferLimit);
    // Called by hand to take what is already waiting, and not rely on a new signal for it.
    peer.SlotNewData(in);
    // Six bytes are both answers; with fewer, just the first has been released.
    QVERIFY(waitFor([&] { return car->bytesAvailable() >= 6; }, 20000));
    QCOMPARE(car->readAll(), QByteArray("ok\nok\n"));
    QCOMPARE(kernel->data.size(), 2);
    QVERIFY(waitFor([&] { return peerRecords == 2; }, 20000));
    QCOMPARE(kernel->heldAnswerCount(), 0);
    // Equal marks and an empty backlog: everything handed to the link has left it.
    QCOMPARE(hub->writtenMark(), hub->dataMark());
    QCOMPARE(hub->peerBacklogBytes(), qint64(0));
}

// After a reconnect storm every connection has read a backlog of tens of kilobytes: once that is
// decoded, the memory it took goes back, or thousands of quiet connections keep it for good.
void TestReceiverSkeleton::drainedConnectionsGiveTheirBuffersBack()
{
    REQUIRE_TEST_DB(*tdb);
    constexpr int count = 40;
    QSqlQuery q(tdb->db());
    QVERIFY(q.exec(QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Value\")"
                                  " SELECT 100000 + g, 'modem', convert_to((10000 + g)::text, 'UTF8')"
                                  " FROM generate_series(1, %1) g").arg(count)));
    QVERIFY(startKernel());
    std::vector<int> fds;
    for (int i = 1; i <= count; ++i) {
        const int fd = plainConnect(kernel->listeningPort(), true);
        QVERIFY(fd >= 0);
        fds.push_back(fd);
    }
    // Logged in and answered: the connections' own bookkeeping is in place.
    for (int i = 0; i < count; ++i) {
        const QByteArray login = QByteArray::number(10001 + i) + ":ans\n";
        QCOMPARE(::write(fds[size_t(i)], login.constData(), size_t(login.size())), ssize_t(login.size()));
    }
    QVERIFY(waitFor([&] { return kernel->table.boundCount() == count; }, 10000));
    std::vector<bool> got(fds.size(), false);
    QVERIFY(waitFor([&] {
        for (size_t i = 0; i < fds.size(); ++i) {
            char answer[8];
            // An answer once seen is remembered in got, so the condition can be asked any number
            // of times.
            if (!got[i] && ::recv(fds[i], answer, sizeof answer, MSG_DONTWAIT) == 3)
                got[i] = true;
        }
        return std::all_of(got.begin(), got.end(), [](bool b) { return b; });
    }, 10000));
    // The captured records belong to the test and would blur the memory count.
    kernel->data.clear();
    // Bytes in use on the heap, taken after the logins, so what a connection needs anyway is
    // already included.
    const size_t before = mallinfo2().uordblks;

    // Each sends its backlog (lines that bind and do nothing else) in pieces, as they come
    // off the network, then a line that is answered: the answer says the whole backlog was read
    // and decoded.
    QByteArrayList backlogs;
    for (int i = 0; i < count; ++i) {
        // "nop" has no branch in the decoder: the line is read, binds and leaves no record and no
        // answer.
        const QByteArray line = QByteArray::number(10001 + i) + ":nop\n";
        QByteArray backlog;
        while (backlog.size() < 60000)
            backlog += line;
        // 6,000 lines of 10 bytes, 60,000 in all, and 10 bytes for the line that is answered.
        backlogs.append(backlog + QByteArray::number(10001 + i) + ":ans\n");
    }
    constexpr int piece = 6000;
    // The numbers all have five digits, so the backlogs are equally long and the first one's size
    // serves for all. 60,010 bytes in pieces of 6,000 make eleven rounds, the last with 10 bytes.
    for (int at = 0; at < backlogs.first().size(); at += piece) {
        for (int i = 0; i < count; ++i) {
            const QByteArray part = backlogs.at(i).mid(at, piece);
            QCOMPARE(::write(fds[size_t(i)], part.constData(), size_t(part.size())), ssize_t(part.size()));
        }
        // The kernel reads between the rounds; the writes block, so they must not fill the
        // system's buffers on a thread that also has to empty them.
        QCoreApplication::processEvents();
    }
    // The test's own 2.4 MB must be gone before the heap is measured again.
    backlogs.clear();
    std::fill(got.begin(), got.end(), false);
    QVERIFY(waitFor([&] {
        for (size_t i = 0; i < fds.size(); ++i) {
            char answer[8];
            if (!got[i] && ::recv(fds[i], answer, sizeof answer, MSG_DONTWAIT) == 3)
                got[i] = true;
        }
        return std::all_of(got.begin(), got.end(), [](bool b) { return b; });
    }, 20000));
    // Whatever the loop still owes (deleted objects, posted calls) is done.
    QCoreApplication::processEvents();
    // Sockets and other objects marked for deletion would otherwise still count as kept memory.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const double keptPerConnection = (double(mallinfo2().uordblks) - double(before)) / count;
    QCOMPARE(kernel->connectionCount(), count);
    // The most that decoder tails may take: 40 connections with 64 bytes each, 2,560 bytes.
    QVERIFY2(kernel->inputBufferBytes() <= qint64(count) * 64,
             qPrintable(QStringLiteral("%1 bytes of receive buffers kept").arg(kernel->inputBufferBytes())));
    // A socket keeps one read block of its own (16 KiB) once it has been read from, whether a
    // turn took the backlog whole or piece by piece; anything past that is ours and would be a
    // backlog's room kept (60 KB here).
    constexpr double socketBlock = 16384;
    // 20,480 bytes per connection: the socket's block and 4 KiB of play. A kept backlog of 60,000
    // bytes is far above it.
    QVERIFY2(keptPerConnection < socketBlock + 4096,
             qPrintable(QStringLiteral("%1 bytes kept per drained connection").arg(keptPerConnection)));
    for (const int fd : fds)
        ::close(fd);
}

// The process runs out of file descriptors while devices connect: the accepts fail, the devices
// wait in the listening queue, the connection already open is served meanwhile, the receiver does
// not spin on the queue, and once descriptors are free again the waiting devices are taken. The
// log says so once for the burst.
void TestReceiverSkeleton::acceptingGoesOnAfterRunningOutOfDescriptors()
{
    REQUIRE_TEST_DB(*tdb);
    TestBuild::addObject(tdb->db(), QStringLiteral("car"), QStringLiteral("1001"));
    QVERIFY(startKernel());
    QTcpSocket* car = connectDevice();
    QVERIFY(car);
    constexpr int waiting = 5;
    int fds[waiting];
    // The sockets are made before the limit drops, since none could be opened afterwards;
    // connecting one needs no new descriptor.
    for (int& fd : fds) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kernel->listeningPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Processor time of the whole process, user and system together, in milliseconds. It stands
    // still while the loop sleeps, unlike the clock on the wall.
    const auto cpuMs = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return qint64(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
    };

    // No descriptor left: the lowest free one is the limit.
    rlimit files{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &files), 0);
    const rlimit normal = files;
    // dup takes the lowest free number. A limit equal to that number allows just the ones below
    // it, all of which are in use; descriptors already open keep working.
    const int probe = ::dup(0);
    QVERIFY(probe >= 0);
    ::close(probe);
    files.rlim_cur = rlim_t(probe);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &files), 0);
    // These succeed although the kernel cannot accept: the system completes the handshake and
    // keeps the connections in the listening queue.
    for (int fd : fds)
        QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    const qint64 cpu0 = cpuMs();
    QTest::qWait(1000);
    const qint64 spent = cpuMs() - cpu0;
    // Results are stored and checked later, because the limit has to be lifted first.
    const int meanwhile = kernel->connectionCount();
    car->write("1001:ans\n");
    const bool served = waitData(car);
    // Before any of the checks: a failing one leaves the function, and the whole process would go
    // on without free descriptors.
    setrlimit(RLIMIT_NOFILE, &normal);
    // The one connection is the car; none of the five waiting devices has been accepted.
    QCOMPARE(meanwhile, 1);
    QVERIFY(served);
    QCOMPARE(car->readAll(), QByteArray("ok\n"));
    // Waiting, not spinning: a turn of the loop for every failed accept would take the whole second.
    QVERIFY2(spent < 500, qPrintable(QStringLiteral("%1 ms of processor time in a second of failed accepts").arg(spent)));

    // Descriptors again: the waiting devices are taken and served.
    QVERIFY(waitFor([&] { return kernel->connectionCount() == 1 + waiting; }, 10000));
    // The first waiting socket now gets the full service, which shows that it was really accepted
    // and not just counted.
    QCOMPARE(::send(fds[0], "1001:ans\n", 9, 0), ssize_t(9));
    pollfd p{fds[0], POLLIN, 0};
    // poll with no waiting time of its own, so that waitFor turns the loop in between and the
    // kernel can answer.
    QVERIFY(waitFor([&] { return ::poll(&p, 1, 0) == 1; }));
    char answer[8] = {};
    QCOMPARE(::recv(fds[0], answer, sizeof answer, 0), ssize_t(3));
    QCOMPARE(QByteArray(answer), QByteArray("ok\n"));
    for (int fd : fds)
        ::close(fd);

    delete kernel;
    // Cleanup deletes the kernel as well, so the pointer must not keep the old address.
    kernel = nullptr;
    QFile f(pLog->currentFilePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray log = f.readAll();
    // One entry for the whole second, although five devices were waiting and accepting was tried
    // again and again; one more entry tells of its end.
    QCOMPARE(log.count("no file descriptor for a new connection: accepting pauses"), 1);
    QCOMPARE(log.count("accepting again after"), 1);
}

// Sockets, timers and the database need an event loop but no screen, so a QCoreApplication is
// enough. The macro runs the private slots in the order of their declaration, with init and
// cleanup around each.
QTEST_GUILESS_MAIN(TestReceiverSkeleton)
void TestReceiverSkeleton::answersToADeviceThatReadsLateKeepTheirOrder()
{
    REQUIRE_TEST_DB(*tdb);
    TestBuild::addObject(tdb->db(), QStringLiteral("car"), QStringLiteral("1001"));
    QVERIFY(startKernel());
    // Non-blocking, since this thread also runs the kernel and a blocked write would stop both.
    // The small receive buffer makes the answers pile up at the receiver early.
    const int fd = plainConnect(kernel->listeningPort(), false, 4096);
    QVERIFY(fd >= 0);
    QVERIFY(waitFor([&] { return kernel->connectionCount() == 1; }));
    // Eight megabytes of answers, more than the system holds for a device that does not read:
    // most wait in the receiver, behind what the system took, until the device reads.
    constexpr int count = 2000;
    QByteArray asked;
    QByteArray expected;
    for (int i = 0; i < count; ++i) {
        asked += "1001:say " + QByteArray::number(i) + '\n';
        QByteArray said = QByteArray::number(i);
        // Must pad exactly as the decoder does for "say", because the two texts are compared byte
        // by byte.
        said.append(4000 - said.size(), '.');
        expected += said + '\n';
    }
    int written = 0;
    const auto writeMore = [&] {
        // May take just a part, or nothing when the buffers are full; written moves by what was
        // taken, and the next call goes on from there. MSG_NOSIGNAL turns a closed connection into
        // an error instead of a signal that ends the process.
        const ssize_t n = ::send(fd, asked.constData() + written, size_t(asked.size() - written), MSG_NOSIGNAL);
        if (n > 0)
            written += int(n);
    };
    // Unread at first: written until the receiver stops taking more, or all of it.
    QElapsedTimer still;
    // Measures the time since the last progress, not the whole time: each successful write starts
    // it again.
    still.start();
    while (written < asked.size() && still.elapsed() < TestTime::deadline(500)) {
        const int before = written;
        writeMore();
        if (written != before)
            still.restart();
        // Lets the kernel read and answer; without it, no buffer would ever empty and the writing
        // would stop too early.
        QTest::qWait(2);
    }
    QByteArray answers;
    QVERIFY(waitFor([&] {
        // The rest of the questions goes out while the answers are read: the receiver may take
        // more of them only after its own queue has shrunk.
        writeMore();
        char part[65536];
        ssize_t n;
        // Reads until nothing is left for now, so each turn of waitFor makes as much room as
        // possible.
        while ((n = ::recv(fd, part, sizeof part, MSG_DONTWAIT)) > 0)
            answers.append(part, int(n));
        return answers.size() >= expected.size();
    }, 20000));
    ::close(fd);
    // The size first, 2,000 times 4,001 bytes: a lost or doubled answer shows as a number.
    QCOMPARE(answers.size(), expected.size());
    // Each answer begins with its own number, so two that changed places make the texts differ. A
    // plain check is enough here; eight megabytes would be of no use in a failure message.
    QVERIFY(answers == expected);
}

#include "tst_receiverskeleton.moc"
