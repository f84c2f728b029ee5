// The visibility keeper on the record road, over real bus links: records of objects taken out of
// monitoring leave with operating mode 6, everything else passes unchanged.

#include "servers/Archive/tests/busrig.h"
#include "servers/Sightkeeper/tkernelsightkeeper.h"

#include "common/recordmessage.h"
#include "testsupport/writerguards.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Time, position and packet are fixed, so an input and its expected output differ only in what the
// caller passes, which is mainly the sensor list.
RecordMessage record(int id, const QList<Sensor>& sensors, qint8 kind = 'r', qint8 flag = 0)
{
    RecordMessage m;
    m.record.id = id;
    m.record.time_unix = 1730000000;
    m.record.sens_1 = 375000000;
    m.record.sensors = sensors;
    m.packet = QByteArray("\x7e\x01\x02", 3);
    m.kind = kind;
    m.flag = flag;
    return m;
}

} // namespace

class TestSightkeeper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyCommandIsPlaced();
    void records_data();
    void records();
    void otherFramesPass();
    void reloadConfig();

private:
    // Sends one frame from the device peer and returns what arrived downstream. Failures come back
    // as plain text, so the caller's comparison fails and shows the reason.
    QByteArray passOne(uchar type, const QByteArray& payload, uchar* typeOut = nullptr);

    QTemporaryDir dir;
    // Path of the keeper's settings, kept because reloadConfig rewrites the file while the kernel
    // is running.
    QString ini;
    std::unique_ptr<BusRig> bus;
    std::unique_ptr<TKernelSightkeeper> kernel;
    TConnector* device = nullptr;
    QString keeperName;
};

void TestSightkeeper::initTestCase()
{
    bus = std::make_unique<BusRig>(QStringLiteral("sight"));
    keeperName = bus->name(QStringLiteral("Sightkeeper1"));
    // Downstream: the monitoring server's place, which the keeper links to.
    bus->addPeer(QStringLiteral("Watch"));
    ini = dir.filePath(QStringLiteral("Sightkeeper.ini"));
    // The text uses all the separators readList splits on. It yields 7, 9, 15 and x; the empty
    // piece between the comma and the blank is skipped, and x is logged and left out because it is
    // not a number.
    bus->writeIni(ini, QStringLiteral("Sightkeeper1"), bus->name(QStringLiteral("Watch")),
                  {{QStringLiteral("Main/OutOfMonitoring"), QStringLiteral("7, 9;15.x")}});
    kernel = std::make_unique<TKernelSightkeeper>();
    kernel->setExitOnQuit(false);
    kernel->LoadSettings(ini);
    QCOMPARE(kernel->outOfMonitoring(), (QSet<int>{7, 9, 15}));
    // Upstream: a receiver that sends its records to the keeper.
    device = bus->addPeer(QStringLiteral("Device"), {keeperName});
    // Records sent before this link is up could not reach the keeper, so the tests that follow
    // depend on this wait.
    QVERIFY(BusRig::waitLinked(device, keeperName));
}

void TestSightkeeper::cleanupTestCase()
{
    // The kernel goes first, while the bus rig that its links run over still exists.
    kernel.reset();
    bus.reset();
}

QByteArray TestSightkeeper::passOne(uchar type, const QByteArray& payload, uchar* typeOut)
{
    // Cleared before sending, so a frame left from an earlier call is not taken for this one's
    // result.
    bus->received.clear();
    device->SetOutDataAll(type, payload);
    if (!QTest::qWaitFor([this] { return !bus->received.isEmpty(); }, 5000))
        return QByteArray("nothing arrived");
    // A short extra wait gives a wrongly repeated frame time to arrive before the count is
    // checked.
    QTest::qWait(20);
    if (bus->received.size() != 1)
        return QByteArray("more than one frame");
    // Written only after exactly one frame has arrived; on the failure paths the caller's start
    // value stays.
    if (typeOut)
        *typeOut = bus->received.first().type;
    return bus->received.first().data;
}

void TestSightkeeper::records_data()
{
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("out");
    // The last argument is the status. Replacing the mode has to change both the value, 0 to 6,
    // and the status, 3 to 0, so this sensor starts with both different from the result.
    const Sensor mode0(255, 49, 0.0f, 3);
    const Sensor mode6(255, 49, 6.0f, 0);
    const Sensor speed(255, 20, 12.5f, 0);
    QTest::newRow("out of monitoring: mode replaced") << record(7, {speed, mode0}).encode() << record(7, {speed, mode6}).encode();
    QTest::newRow("out of monitoring: mode appended") << record(9, {speed}).encode() << record(9, {speed, mode6}).encode();
    // markOutOfMonitoring returns after the first sensor 49, so the second keeps value 0 and
    // status 3. The kind 'a' and flag 1 show that decoding and encoding again keep the other
    // fields of the message.
    QTest::newRow("out of monitoring: only the first mode entry") << record(15, {mode0, speed, mode0}, 'a', 1).encode()
                                                                  << record(15, {mode6, speed, mode0}, 'a', 1).encode();
    QTest::newRow("monitored object unchanged") << record(8, {speed, mode0}).encode() << record(8, {speed, mode0}).encode();
    // Object 7 is on the list, but ten bytes are too few to decode, so transform leaves the data
    // as it is.
    const QByteArray cut = record(7, {speed}).encode().left(10);
    QTest::newRow("unreadable record passes as it came") << cut << cut;
}

void TestSightkeeper::records()
{
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    uchar type = 99;
    // Compared as hex, so that a failure prints readable bytes.
    QCOMPARE(passOne(BusDataRecord, in, &type).toHex(), out.toHex());
    QCOMPARE(int(type), int(BusDataRecord));
}

void TestSightkeeper::otherFramesPass()
{
    InformationMessage info;
    // An id from the list on purpose: transform looks at the frame type first, so a frame that is
    // not a record passes even for object 7.
    info.record.id = 7;
    info.text = "Out of zone {104}";
    uchar type = 0;
    QCOMPARE(passOne(BusDataInformation, info.encode(), &type), info.encode());
    QCOMPARE(int(type), int(BusDataInformation));
    QCOMPARE(passOne(42, QByteArray("anything"), &type), QByteArray("anything"));
    QCOMPARE(int(type), 42);
}

// Replaces the list of the shared kernel, so it has to stay after records, whose rows need 7, 9
// and 15 on the list.
void TestSightkeeper::reloadConfig()
{
    {
        // The inner block destroys this object, which writes the new value to the file before the
        // keeper is told to read it again.
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("Main/OutOfMonitoring"), QStringLiteral("8"));
    }
    QTRY_VERIFY(BusRig::linkUp(bus->admin, keeperName));
    bus->admin->SetCommand(keeperName, QByteArrayLiteral("ReloadConfig"), QByteArray(), -1);
    // The command travels over the bus and takes effect later, so the list is polled until it
    // changes.
    QTRY_COMPARE(kernel->outOfMonitoring(), QSet<int>{8});
    const Sensor speed(255, 20, 1.0f, 0);
    // The new list replaces the old one instead of adding to it: 7 now passes unchanged, while 8,
    // which passed before, gets the mode appended.
    QCOMPARE(passOne(BusDataRecord, record(7, {speed}).encode()), record(7, {speed}).encode());
    QCOMPARE(passOne(BusDataRecord, record(8, {speed}).encode()),
             record(8, {speed, Sensor(255, 49, 6.0f, 0)}).encode());
}

// Every name the dispatch compares with is placed as a writer or a reader, so a branch added to it
// must be placed.
void TestSightkeeper::everyCommandIsPlaced()
{
    const QList<QByteArray> peer = WriterGuards::dispatchedNames(QStringLiteral(TESSIL_SOURCE_DIR "/servers/StreamPeer/streampeer.cpp"));
    // A lower bound on the names found, so that a source scan that finds nothing cannot count as a
    // pass.
    QVERIFY(peer.size() >= 2);
    QCOMPARE(WriterGuards::placementProblem(peer, TStreamPeer::writingCommands(), TStreamPeer::readingCommands()), QString());
    // The keeper's command lists include those of the stream peer, so the names from both sources
    // are joined before the check; "ReloadConfig" brings the minimum from 2 to 3.
    const QList<QByteArray> taken =
        peer + WriterGuards::dispatchedNames(QStringLiteral(TESSIL_SOURCE_DIR "/servers/Sightkeeper/tkernelsightkeeper.cpp"));
    QVERIFY(taken.size() >= 3);
    QCOMPARE(WriterGuards::placementProblem(taken, TKernelSightkeeper::writingCommands(), TKernelSightkeeper::readingCommands()), QString());
}

QTEST_GUILESS_MAIN(TestSightkeeper)
#include "tst_sightkeeper.moc"
