// The live table published in shared memory, read back by a second process under the segment's lock.

#include "servers/Watchserver/tests/watchrig.h"
#include "testsupport/testprocess.h"

#include <QDate>
#include <QProcess>
#include <QtEndian>
#include <QtTest>

namespace {

// Runs the separate reader program on the given key and decodes the hex it prints. The tests here
// expect exit code 0 when the segment was read and 2 when there is none under that key; -1 is set
// here when the reader has not finished within 10 s.
QByteArray readSegment(const QString& key, int* exitCode)
{
    TestProcess p;
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/watch_shmreader"), {key});
    if (!p.waitForFinished(10000)) {
        *exitCode = -1;
        return QByteArray();
    }
    *exitCode = p.exitCode();
    // Hex keeps the zero bytes of the segment intact on standard output; trimming drops a line end
    // before decoding.
    return QByteArray::fromHex(p.readAllStandardOutput().trimmed());
}

// A log that cannot be opened gives an empty array, so a test looking for a message in it fails on
// that check.
QByteArray todaysLog(const QString& dir)
{
    QFile f(dir + QLatin1Char('/') + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds the edit of an ini rather than making it: the same settings go to a rig through start()
// and to a second server's file directly. An empty logDir leaves the Base group as it was.
std::function<void(QSettings&)> sharedMemory(const QString& enabled, const QString& period, const QString& size,
                                             const QString& prefix, const QString& logDir = QString())
{
    // Captured by value, because the returned function runs after the arguments here are gone.
    return [=](QSettings& s) {
        s.beginGroup(QStringLiteral("SharedMemory"));
        s.setValue(QStringLiteral("Enabled"), enabled);
        s.setValue(QStringLiteral("SensorsUpdatePeriod"), period);
        s.setValue(QStringLiteral("SegmentSize"), size);
        s.setValue(QStringLiteral("KeyPrefix"), prefix);
        s.endGroup();
        if (!logDir.isEmpty()) {
            s.beginGroup(QStringLiteral("Base"));
            s.setValue(QStringLiteral("Log"), 1);
            s.setValue(QStringLiteral("LogName"), logDir);
            s.endGroup();
        }
    };
}

// For the header and the fixed part of an entry, which are big-endian. The sensor items after them
// are not: the test compares those as raw bytes.
qint32 be32(const QByteArray& b, int at)
{
    return qFromBigEndian<qint32>(b.constData() + at);
}

} // namespace

// Every test builds its own rig and adds its own letter to the key prefix, so a segment left by
// one test cannot be found by another.
class TestWatchShm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void publishedAndReadBack();
    void emptyTable();
    void notCreated_data();
    void notCreated();
    void overflowSwitchesOff();
    void secondServerWithSameKey();

private:
    // Holds the log folders; each test that reads a log uses its own subfolder, so it cannot match
    // another's message.
    QTemporaryDir tmp;
};

void TestWatchShm::initTestCase()
{
    QVERIFY(tmp.isValid());
}

void TestWatchShm::publishedAndReadBack()
{
    WatchRig rig(QStringLiteral("shm"));
    REQUIRE_RIG(rig);
    ObjectDef def;
    def.sensors = {sensorRow(13), sensorRow(54), sensorRow(150)};
    const int a = rig.addObject(def);
    const int b = rig.addObject(def);
    // Only a gets a record; b stays without one, to show that it is published all the same.
    QVERIFY(rig.setLastData(rig.record(a, rig.clock - 5, {sens(13, 1, 3), sens(54, 0, 0), sens(150, 42.5f, 1)}, 11, 22)));
    const QString prefix = rig.bus.prefix + QStringLiteral("K_");
    QVERIFY(rig.start(sharedMemory(QStringLiteral("true"), QStringLiteral("30"), QStringLiteral("4096"), prefix)));
    QVERIFY(rig.k->sharedMemoryEnabled());
    const QString key = prefix + rig.bus.serverName;
    QCOMPARE(rig.k->sharedMemoryKey(), key);

    // Moved after the record was made, so the time in the header differs from the record's own
    // time and the two cannot be confused.
    rig.clock = 1700000000;
    rig.k->publishSharedMemory();
    int code = 0;
    const QByteArray seg = readSegment(key, &code);
    QCOMPARE(code, 0);
    QCOMPARE(seg.size(), 4096);

    // Header and two entries of 32 + 3 x 12 bytes, ascending ids; the states as held, not prepared.
    QCOMPARE(be32(seg, 0), 1700000000);
    QCOMPARE(be32(seg, 4), 2);
    const int first = 8;
    // The checks below read a's values from this first entry, so they count on a, added first,
    // having the lower id.
    QCOMPARE(be32(seg, first), qMin(a, b));
    const MobData& st = rig.k->object(quint32(a))->state;
    QCOMPARE(be32(seg, first + 4), a);
    QCOMPARE(be32(seg, first + 8), 11);
    QCOMPARE(be32(seg, first + 12), 0);
    QCOMPARE(be32(seg, first + 16), 22);
    QCOMPARE(be32(seg, first + 20), 0);
    QCOMPARE(be32(seg, first + 24), st.time_unix);
    QCOMPARE(be32(seg, first + 28), 3);
    // 54 with value 0 keeps status 0 here (the outgoing form would mark it 15).
    QCOMPARE(seg.mid(first + 32, 36).toHex(),
             QByteArray::fromHex("ff000d00" "0000803f" "00000000"
                                 "ff003600" "00000000" "00000000"
                                 "ff009600" "00002a42" "01000000")
                 .toHex());
    // An entry is 32 + 36 = 68 bytes, so the second starts at 76 and the snapshot ends at 144.
    const int second = first + 68;
    QCOMPARE(be32(seg, second), qMax(a, b));
    // No record came for this object, yet its three configured sensors are listed.
    QCOMPARE(be32(seg, second + 28), 3);
    QCOMPARE(second + 68, rig.k->sharedMemorySnapshot().size());
    QCOMPARE(seg.left(second + 68), rig.k->sharedMemorySnapshot());
    // Nothing after the snapshot was written.
    QCOMPARE(seg.mid(second + 68), QByteArray(4096 - second - 68, '\0'));
}

void TestWatchShm::emptyTable()
{
    WatchRig rig(QStringLiteral("shmempty"));
    REQUIRE_RIG(rig);
    const QString prefix = rig.bus.prefix + QStringLiteral("E_");
    QVERIFY(rig.start(sharedMemory(QStringLiteral("true"), QStringLiteral("5"), QStringLiteral("64"), prefix)));
    // Four different bytes, so a wrong byte order would show in the header.
    rig.clock = 0x01020304;
    rig.k->publishSharedMemory();
    int code = 0;
    const QByteArray seg = readSegment(prefix + rig.bus.serverName, &code);
    QCOMPARE(code, 0);
    QCOMPARE(seg.left(8).toHex(), QByteArray("0102030400000000"));
    QCOMPARE(rig.k->sharedMemorySnapshot().size(), 8);
}

void TestWatchShm::notCreated_data()
{
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("size");
    QTest::addColumn<bool>("segment");
    QTest::newRow("off") << QStringLiteral("false") << QStringLiteral("30") << QStringLiteral("1024") << false;
    QTest::newRow("period 0") << QStringLiteral("true") << QStringLiteral("0") << QStringLiteral("1024") << false;
    QTest::newRow("size 0") << QStringLiteral("true") << QStringLiteral("30") << QStringLiteral("0") << false;
    // A negative period creates the segment but never publishes.
    QTest::newRow("negative period") << QStringLiteral("true") << QStringLiteral("-1") << QStringLiteral("1024") << true;
}

void TestWatchShm::notCreated()
{
    QFETCH(QString, enabled);
    QFETCH(QString, period);
    QFETCH(QString, size);
    QFETCH(bool, segment);
    WatchRig rig(QStringLiteral("shmoff"));
    REQUIRE_RIG(rig);
    const QString prefix = rig.bus.prefix + QStringLiteral("N_");
    QVERIFY(rig.start(sharedMemory(enabled, period, size, prefix)));
    int code = 0;
    // Only the exit code matters here: it tells whether a segment exists, whatever it holds.
    readSegment(prefix + rig.bus.serverName, &code);
    QCOMPARE(code, segment ? 0 : 2);
}

void TestWatchShm::overflowSwitchesOff()
{
    WatchRig rig(QStringLiteral("shmover"));
    REQUIRE_RIG(rig);
    ObjectDef def;
    def.sensors = {sensorRow(13), sensorRow(54), sensorRow(70)};
    // Fifteen entries make 8 + 15 * 68 = 1028 bytes, 4 more than the segment; fourteen would make
    // 960 and fit.
    for (int i = 0; i < 15; ++i)
        rig.addObject(def);
    const QString logDir = tmp.filePath(QStringLiteral("overflow"));
    const QString prefix = rig.bus.prefix + QStringLiteral("O_");
    QVERIFY(rig.start(sharedMemory(QStringLiteral("true"), QStringLiteral("30"), QStringLiteral("1024"), prefix, logDir)));
    // The snapshot is built whole whatever the segment's size; the limit takes effect on
    // publishing.
    QCOMPARE(rig.k->sharedMemorySnapshot().size(), 8 + 15 * 68);
    rig.k->publishSharedMemory();
    QVERIFY(!rig.k->sharedMemoryEnabled());
    QVERIFY(todaysLog(logDir).contains("Sensors struct too long. Disabling shared memory. Hint: try to adjust the setting "
                                       "'SegmentSize' in section 'SharedMemory'."));
    int code = 0;
    const QByteArray seg = readSegment(prefix + rig.bus.serverName, &code);
    QCOMPARE(code, 0);
    // The segment still exists but is all zeros: a table that does not fit is not written even in
    // part.
    QCOMPARE(seg, QByteArray(1024, '\0'));
}

void TestWatchShm::secondServerWithSameKey()
{
    WatchRig rig(QStringLiteral("shmtwice"));
    REQUIRE_RIG(rig);
    const QString prefix = rig.bus.prefix + QStringLiteral("T_");
    QVERIFY(rig.start(sharedMemory(QStringLiteral("true"), QStringLiteral("30"), QStringLiteral("256"), prefix)));
    QVERIFY(rig.k->sharedMemoryEnabled());

    // Another server under the same name: its ini says the same, the key exists already.
    const QString logDir = tmp.filePath(QStringLiteral("twice"));
    // Copied once the rig has started, so the second server takes the same server name and thus
    // the same key.
    const QString ini2 = rig.dir.filePath(QStringLiteral("second.ini"));
    QVERIFY(QFile::copy(rig.iniPath, ini2));
    {
        // The inner block ends the life of this QSettings, which writes the file out before the
        // second server loads it.
        QSettings s(ini2, QSettings::IniFormat);
        sharedMemory(QStringLiteral("true"), QStringLiteral("30"), QStringLiteral("256"), prefix, logDir)(s);
    }
    TKernelWatchserver second;
    second.setExitOnStop(false);
    second.LoadSettings(ini2);
    QVERIFY(!second.sharedMemoryEnabled());
    // Only the second server's ini names this log folder, so the message cannot be the first
    // server's.
    QVERIFY(todaysLog(logDir).contains(
        QStringLiteral("Can not create shared memory segment with key '%1': ").arg(prefix + rig.bus.serverName).toUtf8()));
    // The failed creation leaves the first server's sharing switched on.
    QVERIFY(rig.k->sharedMemoryEnabled());
}

QTEST_GUILESS_MAIN(TestWatchShm)
#include "tst_watchshm.moc"
