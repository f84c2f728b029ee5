// The monitoring server in process against the test database: its settings, the live table,
// the record intake and hand-on over the bus, the events and the connection watch.

#include "servers/Watchserver/tests/watchrig.h"

#include "common/recordmessage.h"

#include <QtTest>

using namespace Watch;

namespace {

// Decodes the message texts in the order they were sent, so comparing the result with a string
// list checks the number and the sequence of events as well as their wording.
QStringList texts(const QList<SeenAction>& actions)
{
    QStringList r;
    for (const SeenAction& a : actions)
        r << QString::fromUtf8(a.second);
    return r;
}

// Decodes the information frames a tap has seen, oldest first. A frame that fails to decode is
// skipped, so a size taken from this list counts readable messages and not raw frames.
QList<InformationMessage> infoMessages(const FrameTap* tap)
{
    QList<InformationMessage> r;
    for (const BusFrame& f : tap->dataFrames(BusDataInformation)) {
        InformationMessage m;
        if (InformationMessage::decode(f.data, m))
            r.append(m);
    }
    return r;
}

// The sensors reported by "Sensors_update" since from, as (object, sensor).
QList<QPair<int, Sensor>> sensorUpdates(const StandInBus& bus, int from = 0)
{
    // The argument from is an index into the bus's recorded actions. Tests take actions.size()
    // just before a step and pass it here, which leaves earlier traffic out.
    QList<QPair<int, Sensor>> r;
    for (const SeenAction& a : bus.find("ServerMessage", from)) {
        // Other notices travel under the same "ServerMessage" command, "Connection_state_changed"
        // for one, and their data has a different layout, so the second field must be checked
        // before the data is read as a record.
        if (a.second != "Sensors_update")
            continue;
        const MobData m = readMob(a.data);
        for (const Sensor& s : m.sensors)
            r.append(qMakePair(m.id, s));
    }
    return r;
}

// Gives a default-made message when no record frame has arrived, and does not report a failed
// decode. Callers first wait for the frame count they expect, so that the last frame is the one
// they mean.
RecordMessage lastRecordFrame(const FrameTap* tap)
{
    RecordMessage m;
    const QList<BusFrame> frames = tap->dataFrames(BusDataRecord);
    if (!frames.isEmpty())
        RecordMessage::decode(frames.last().data, m);
    return m;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first. A slot
// ending in _data supplies the rows for the slot of the same name without that ending, so the two
// must be renamed together. The other tests build their own WatchRig with its own name and share
// no rig between them.
class TestWatchserver : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void settingsCompleted();
    void defaultIniPath();
    void loadTable_data();
    void loadTable();
    void objectWithoutNameRow();
    void startTakesNewestPosition_data();
    void startTakesNewestPosition();
    void intakeAndHandOn();
    void firstRecordRepeatingArchiveIsDropped();
    void futureRecordKeepsState();
    void statisticsReport();
    void statisticsDetailIsBounded();
    void sensorEventsEndToEnd();
    void modemStartAndSpeedEvents();
    void connectionLostAndRestored();
    void stoppedBeforeLost();
    void clockSteppedBack();
    void fuelSeriesEndToEnd();
};

void TestWatchserver::initTestCase()
{
    // One expected event text holds a formatted clock time, which depends on the zone of the
    // machine. With UTC set here, 1700000000 seconds after 1970 reads 22:13:20 14.11.23 wherever
    // the tests run.
    qputenv("TZ", "UTC");
}

void TestWatchserver::settingsCompleted()
{
    WatchRig rig(QStringLiteral("settings"));
    REQUIRE_RIG(rig);
    QVERIFY(rig.start());
    QVERIFY(rig.dbOpened);
    // A kernel that was never started shows the built-in intervals in milliseconds: 15 s for the
    // connection watch and 10 s for the statistics. The one in the rig is left out of this check.
    TKernelWatchserver fresh;
    QCOMPARE(fresh.watchInterval(), 15000);
    QCOMPARE(fresh.statisticsInterval(), 10000);
    QVERIFY(!rig.k->sharedMemoryEnabled());
    // The file is read back after the start, so the checks below cover what the start wrote into
    // it and not only what the kernel holds in memory.
    QSettings ini(rig.iniPath, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("SharedMemory"));
    QCOMPARE(ini.value(QStringLiteral("Enabled")).toString(), QStringLiteral("false"));
    QCOMPARE(ini.value(QStringLiteral("SensorsUpdatePeriod")).toString(), QStringLiteral("30"));
    QCOMPARE(ini.value(QStringLiteral("SegmentSize")).toString(), QStringLiteral("1024"));
    // Presence is tested on its own because value() also gives an empty string for a missing key.
    // The comparison in the next line would pass even if the key had not been written.
    QVERIFY(ini.contains(QStringLiteral("KeyPrefix")));
    QCOMPARE(ini.value(QStringLiteral("KeyPrefix")).toString(), QString());
}

void TestWatchserver::defaultIniPath()
{
    WatchRig rig(QStringLiteral("defini"));
    REQUIRE_RIG(rig);
    rig.addObject(ObjectDef());
    // The settings are looked for afterwards at the default path and not at the rig's own iniPath.
    // One object is loaded as well, which shows that the start got past its settings and reached
    // the database.
    QVERIFY(rig.start(nullptr, true, true));
    QCOMPARE(int(rig.k->objects().size()), 1);
    QSettings ini(getIniNameDefault(false), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("SharedMemory/SensorsUpdatePeriod")).toString(), QStringLiteral("30"));
    QCOMPARE(ini.value(QStringLiteral("SharedMemory/Enabled")).toString(), QStringLiteral("false"));
    // The kernel is destroyed before the file is removed, so it can no longer touch the settings.
    // The file lies at the default path, and if it stayed, a later run would find the keys already
    // there.
    rig.k.reset();
    QFile::remove(getIniNameDefault(false));
}

void TestWatchserver::loadTable_data()
{
    QTest::addColumn<QByteArray>("timeConnect"); // the card value; null: no row
    QTest::addColumn<int>("age");                 // of the archived state; -1: no archived state
    QTest::addColumn<quint32>("limit");
    QTest::addColumn<bool>("actual");
    QTest::addColumn<bool>("stopped"); // type 49 reported as 5.0

    // The card value is in minutes and the limit in seconds: 2 * 60 = 120. An age of 100 s is
    // within it and the object starts as connected, while 130 s in the next row is past it.
    QTest::newRow("2 min, 100 s old") << QByteArray("2") << 100 << 120u << true << false;
    QTest::newRow("2 min, 130 s old") << QByteArray("2") << 130 << 120u << false << false;
    // 1440 * 60 = 86400 does not fit in 16 bits and would wrap to 20864. The age of 30000 s lies
    // between the two numbers, so a wrapped limit would also turn actual to false. The object is
    // connected and stopped at once, as the two states are judged separately.
    QTest::newRow("a day does not wrap") << QByteArray("1440") << 30000 << 86400u << true << true;
    // An empty value counts as no value, not as zero minutes. The default is 120 s, so the age of
    // 130 s is already too old.
    QTest::newRow("empty keeps default") << QByteArray("") << 130 << 120u << false << false;
    QTest::newRow("text keeps default") << QByteArray("abc") << 100 << 120u << true << false;
    QTest::newRow("no card row") << QByteArray() << 100 << 120u << true << false;
    // With nothing archived there is no time to measure from, so the object starts as both
    // disconnected and stopped.
    QTest::newRow("no archived state") << QByteArray("2") << -1 << 120u << false << true;
    // The record's time is 5000 s ahead of the rig's clock. The negative age must count as recent
    // and must not turn into a huge unsigned one.
    QTest::newRow("archived in the future") << QByteArray("2") << -5000 << 120u << true << false;
}

void TestWatchserver::loadTable()
{
    QFETCH(QByteArray, timeConnect);
    QFETCH(int, age);
    QFETCH(quint32, limit);
    QFETCH(bool, actual);
    QFETCH(bool, stopped);
    WatchRig rig(QStringLiteral("load"));
    REQUIRE_RIG(rig);
    ObjectDef def;
    def.sensors = {sensorRow(13), sensorRow(54), sensorRow(49)};
    // Null and empty differ here: QByteArray() adds no property row, while QByteArray("") adds a
    // row with an empty value. Testing isEmpty() instead would make two of the data rows the same
    // case.
    if (!timeConnect.isNull())
        def.properties << prop(QStringLiteral("time_connect"), timeConnect);
    const int id = rig.addObject(def);
    QVERIFY(id > 0);
    // Only -1 means that there is no archived state. A test for age >= 0 would also leave out the
    // row with -5000.
    if (age != -1)
        QVERIFY(rig.setLastData(rig.record(id, rig.clock - age, {sens(13, 0), sens(54, 3), sens(49, 0)}, 11, 0)));
    QVERIFY(rig.start());

    const KalmoObj* obj = rig.k->object(quint32(id));
    QVERIFY(obj);
    QCOMPARE(obj->timeConnect, limit);
    QCOMPARE(obj->actual, actual);
    QCOMPARE(obj->name, QStringLiteral("Объект"));
    // The start-up's reports: 13 always, 54 and 49 when expected; then a moment for any other.
    const auto reported = [&](int type) {
        for (const auto& u : sensorUpdates(rig.bus))
            if (u.second.type == type)
                return true;
        return false;
    };
    // Waits just for the reports this row expects. One that should not come is caught further
    // down, where saw54 and saw49 are compared after the bus has settled.
    QTRY_VERIFY_WITH_TIMEOUT(reported(13) && (actual || reported(54)) && (!stopped || reported(49)), 60000);
    rig.bus.settle();
    const QList<QPair<int, Sensor>> updates = sensorUpdates(rig.bus);
    bool saw54 = false;
    bool saw49 = false;
    bool saw13 = false;
    for (const auto& u : updates) {
        QCOMPARE(u.first, id);
        if (u.second.type == 54) {
            saw54 = true;
            // The archive held 3 for this sensor. An object found too old at the start is reported
            // with value 0 and status 15 instead, the same pair the connection watch sends later
            // when a link is lost.
            QCOMPARE(u.second.value, 0.0f);
            QCOMPARE(int(u.second.status), 15);
        } else if (u.second.type == 49) {
            saw49 = true;
            QCOMPARE(u.second.value, 5.0f);
        } else if (u.second.type == 13) {
            // Always reported; value 0 is "no position".
            saw13 = true;
            QCOMPARE(int(u.second.status), 15);
        }
    }
    QCOMPARE(saw54, !actual);
    QCOMPARE(saw49, stopped);
    QVERIFY(saw13);
    // The state has one entry for each sensor on the card, also in the row without an archived
    // state, where there was nothing to copy them from.
    QCOMPARE(obj->state.sensors.size(), 3);
    // The start may change 54 and 49 in the state, so the stored hash must be taken after that.
    // Live records are compared by hash, and a stale one would make the repeat check miss or drop
    // the wrong record.
    QCOMPARE(obj->hash, obj->state.hash());
}

void TestWatchserver::startTakesNewestPosition_data()
{
    QTest::addColumn<int>("lastAge");   // -1: no last-state row
    QTest::addColumn<int>("storedAge"); // -1: no stored record
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("age");
    // Last state x = 11, the newest stored record x = 22 (an older one x = 33 beside it).
    QTest::newRow("last state newer") << 100 << 500 << 11 << 100;
    // Here the stored record is 100 s old and the last state 500 s, so x = 22 and the younger time
    // must win. The row before it swaps the ages and expects x = 11.
    QTest::newRow("stored record newer") << 500 << 100 << 22 << 100;
    QTest::newRow("only stored records") << -1 << 100 << 22 << 100;
    QTest::newRow("only the last state") << 100 << -1 << 11 << 100;
}

// After a restart every object stands where it was last seen: the archive writes its last-state
// table only now and then, so the newest stored record counts when it is younger.
void TestWatchserver::startTakesNewestPosition()
{
    QFETCH(int, lastAge);
    QFETCH(int, storedAge);
    QFETCH(int, x);
    QFETCH(int, age);
    WatchRig rig(QStringLiteral("newest"));
    REQUIRE_RIG(rig);
    ObjectDef def;
    def.sensors = {sensorRow(13), sensorRow(49)};
    const int id = rig.addObject(def);
    QVERIFY(id > 0);
    // The three sources differ only in x and time, so the x found in the state tells which of them
    // was taken.
    if (lastAge >= 0)
        QVERIFY(rig.setLastData(rig.record(id, rig.clock - lastAge, {sens(13, 1), sens(49, 0)}, 11)));
    if (storedAge >= 0) {
        QVERIFY(rig.addStored(rig.record(id, rig.clock - storedAge, {sens(13, 1), sens(49, 0)}, 22)));
        // This record is 50 s older but is added last. Taking the row inserted last, and not the
        // one with the latest time, would give x = 33 and fail.
        QVERIFY(rig.addStored(rig.record(id, rig.clock - storedAge - 50, {sens(13, 1), sens(49, 0)}, 33)));
    }
    QVERIFY(rig.start());
    const KalmoObj* obj = rig.k->object(quint32(id));
    QVERIFY(obj);
    QCOMPARE(obj->state.sens_1, x);
    QCOMPARE(qint64(obj->state.time_unix), rig.clock - age);
}

void TestWatchserver::objectWithoutNameRow()
{
    WatchRig rig(QStringLiteral("noname"));
    REQUIRE_RIG(rig);
    ObjectDef def;
    def.sensors = {sensorRow(13)};
    const int id = rig.addObject(def);
    // The object's other rows stay in place. Only its property rows go, and the name is among
    // them, so the start has to pass over an object it can otherwise still find.
    QVERIFY(rig.tdb.exec(QStringLiteral("DELETE FROM \"Objects_property\" WHERE \"Id_objects\" = ?"), {id}));
    QVERIFY(rig.start());
    QVERIFY(!rig.k->object(quint32(id)));

    FrameTap* feeder = rig.bus.attach(QStringLiteral("Feeder1"));
    QVERIFY(feeder);
    feeder->send(BusDataRecord, recordFrame(rig.record(id, rig.clock, {sens(13, 1)})));
    // A record for an object that was not loaded counts as unknown, just like one with an id that
    // does not exist.
    QVERIFY(waitUntil([&] { return rig.k->counters().droppedUnknown == 1; }));

    // A saved card loads it even without its name row.
    rig.bus.command("SavedCard", stream11([&](QDataStream& s) { s << qint32(id); }), 0);
    // The command is handled while the event loop runs, so the object is looked up again on each
    // pass until it appears. This also shows that a card saved during work is taken in without a
    // restart.
    QVERIFY(waitUntil([&] { return rig.k->object(quint32(id)) != nullptr; }));
}

// One long sequence on a single rig. The frame counts at the peer and the retranslator keep
// growing from step to step, so a step added in the middle shifts the numbers expected after it.
void TestWatchserver::intakeAndHandOn()
{
    WatchRig rig(QStringLiteral("intake"));
    REQUIRE_RIG(rig);
    ObjectDef def;
    def.sensors = {sensorRow(13), sensorRow(54), sensorRow(70)};
    const int id = rig.addObject(def);
    // The archived state differs from the first live record in x (5 against 100) and in sensor 70,
    // otherwise that record would be dropped as a repeat.
    QVERIFY(rig.setLastData(rig.record(id, rig.clock - 10, {sens(13, 1), sens(54, 3), sens(70, 0)}, 5)));
    QVERIFY(rig.start());
    FrameTap* feeder = rig.bus.attach(QStringLiteral("Feeder1"));
    FrameTap* routewatch = rig.bus.attach(QStringLiteral("Routewatch1"));
    FrameTap* retranslator = rig.bus.attach(QStringLiteral("Retranslator1"));
    QVERIFY(feeder && routewatch && retranslator);
    FrameTap* out = rig.bus.outPeer;

    // A live record: the raw frame to the retranslator, the merged state to the peer.
    const MobData live = rig.record(id, rig.clock, {sens(13, 1, 5), sens(54, 3), sens(70, 1, 1), sens(99, 7)}, 100, 40);
    const QByteArray frame = recordFrame(live);
    feeder->send(BusDataRecord, frame);
    QVERIFY(waitUntil([&] { return out->dataFrames(BusDataRecord).size() == 1; }));
    QVERIFY(waitUntil([&] { return retranslator->dataFrames(BusDataRecord).size() == 1; }));
    // The retranslator gets the frame byte for byte as it came in, with the status of 13 and the
    // foreign sensor 99 still inside. Only the peer gets the merged record.
    QCOMPARE(retranslator->dataFrames(BusDataRecord).first().data, frame);
    RecordMessage sent = lastRecordFrame(out);
    QCOMPARE(sent.record.id, id);
    QCOMPARE(sent.record.sens_1, 100);
    QCOMPARE(sent.record.time_unix, int(rig.clock));
    // Prepared: 13 without status; the sensor the object lacks is not in the state.
    QCOMPARE(sent.record.sensors, (QList<Sensor>{sens(13, 1, 0), sens(54, 3, 0), sens(70, 1, 1)}));
    QCOMPARE(sent.packet, QByteArray("raw"));
    QCOMPARE(sent.kind, qint8('r'));
    QCOMPARE(rig.k->object(quint32(id))->state.sens_1, 100);

    // The same record a second later is a repeat.
    MobData again = live;
    // Only the time changes, and the record is still dropped, so the hash must not cover the time.
    // If it did, a parked object would pass the check with each new report.
    again.time_unix += 1;
    feeder->send(BusDataRecord, recordFrame(again));
    QVERIFY(waitUntil([&] { return rig.k->counters().droppedHash == 1; }));
    // A dropped repeat does not move the time in the state forward either.
    QCOMPARE(rig.k->object(quint32(id))->state.time_unix, int(rig.clock));

    // Stored records are never repeats; they go out with all their sensors and leave the state.
    feeder->send(BusDataRecord, recordFrame(again, 'a'));
    QVERIFY(waitUntil([&] { return out->dataFrames(BusDataRecord).size() == 2; }));
    sent = lastRecordFrame(out);
    QCOMPARE(sent.kind, qint8('a'));
    // The live record went out with three sensors because 99 was taken out. The stored one keeps
    // all four, since it is not merged with the object's state.
    QCOMPARE(sent.record.sensors.size(), 4);
    QCOMPARE(rig.k->object(quint32(id))->state.time_unix, int(rig.clock));
    QVERIFY(waitUntil([&] { return retranslator->dataFrames(BusDataRecord).size() == 2; }));

    // Flagged records stay away from the retranslator.
    MobData moved = live;
    // A new x makes the hash differ from the state's, so this record is stopped by nothing but its
    // flag, and only on the way to the retranslator.
    moved.sens_1 = 200;
    feeder->send(BusDataRecord, recordFrame(moved, 'r', 1));
    QVERIFY(waitUntil([&] { return out->dataFrames(BusDataRecord).size() == 3; }));
    QCOMPARE(lastRecordFrame(out).flag, qint8(1));
    // The next check is that no frame came. Without this pause it could pass simply because the
    // frame was still on its way.
    rig.bus.settle();
    QCOMPARE(retranslator->dataFrames(BusDataRecord).size(), 2);

    // Without kind and flag bytes: kind 0, not live, flag 0.
    MobData bare = live;
    bare.sens_1 = 300;
    QByteArray truncated = recordFrame(bare);
    truncated.chop(2);
    feeder->send(BusDataRecord, truncated);
    QVERIFY(waitUntil([&] { return out->dataFrames(BusDataRecord).size() == 4; }));
    QCOMPARE(lastRecordFrame(out).kind, qint8(0));
    // The count goes from 2 to 3, as the missing flag reads as 0 and so does not hold the frame
    // back.
    QVERIFY(waitUntil([&] { return retranslator->dataFrames(BusDataRecord).size() == 3; }));
    // The state keeps x = 200 from the flagged record before. A record of kind 0 is handed on but
    // does not count as live, so its 300 is not taken over.
    QCOMPARE(rig.k->object(quint32(id))->state.sens_1, 200);

    // Unknown objects are dropped and counted.
    feeder->send(BusDataRecord, recordFrame(rig.record(id + 1000, rig.clock, {})));
    QVERIFY(waitUntil([&] { return rig.k->counters().droppedUnknown == 1; }));

    // Other data types go to the operative check server unchanged and are not counted.
    rig.bus.settle();
    // The counter is read only after the bus has settled, so a record still being handled cannot
    // change it between this reading and the comparison below.
    const quint32 received = rig.k->counters().received;
    const int infos = routewatch->dataFrames(BusDataInformation).size(); // the events so far
    InformationMessage info;
    info.record.id = id;
    info.text = QByteArray("text {104}");
    info.level = 2;
    feeder->send(BusDataInformation, info.encode());
    QVERIFY(waitUntil([&] { return routewatch->dataFrames(BusDataInformation).size() == infos + 1; }));
    QCOMPARE(routewatch->dataFrames(BusDataInformation).last().data, info.encode());
    QCOMPARE(rig.k->counters().received, received);

    // A frame too short for a record changes nothing.
    feeder->send(BusDataRecord, QByteArray("\x00\x00\x00\x05", 4));
    QVERIFY(waitUntil([&] { return rig.k->counters().malformed == 1; }));
    QCOMPARE(out->dataFrames(BusDataRecord).size(), 4);
}

// The hash of the archived state has to be in place before the first record arrives. If it were
// set only by live records, a restart would let one repeat through for each object.
void TestWatchserver::firstRecordRepeatingArchiveIsDropped()
{
    WatchRig rig(QStringLiteral("archrepeat"));
    REQUIRE_RIG(rig);
    ObjectDef def;
    def.sensors = {sensorRow(13), sensorRow(70)};
    const int id = rig.addObject(def);
    const MobData archived = rig.record(id, rig.clock - 10, {sens(13, 1), sens(70, 2)}, 7);
    QVERIFY(rig.setLastData(archived));
    QVERIFY(rig.start());
    FrameTap* feeder = rig.bus.attach(QStringLiteral("Feeder1"));
    QVERIFY(feeder);
    MobData same = archived;
    // The record is 10 s younger than the archived one and otherwise equal, so only the time sets
    // them apart.
    same.time_unix = int(rig.clock);
    feeder->send(BusDataRecord, recordFrame(same));
    QVERIFY(waitUntil([&] { return rig.k->counters().droppedHash == 1; }));
}

void TestWatchserver::futureRecordKeepsState()
{
    WatchRig rig(QStringLiteral("future"));
    REQUIRE_RIG(rig);
    ObjectDef def;
    def.sensors = {sensorRow(13)};
    const int id = rig.addObject(def);
    QVERIFY(rig.setLastData(rig.record(id, rig.clock - 10, {sens(13, 1)}, 7)));
    QVERIFY(rig.start());
    FrameTap* feeder = rig.bus.attach(QStringLiteral("Feeder1"));
    QVERIFY(feeder);
    // This is a copy, not a pointer. The kernel's object may change in place, and comparing it
    // with itself would prove nothing.
    const KalmoObj before = *rig.k->object(quint32(id));

    feeder->send(BusDataRecord, recordFrame(rig.record(id, rig.clock + 10 * 86400, {sens(13, 1)}, 99)));
    QVERIFY(waitUntil([&] { return rig.k->counters().droppedTime == 1; }));
    const KalmoObj* after = rig.k->object(quint32(id));
    QCOMPARE(after->state, before.state);
    QCOMPARE(after->hash, before.hash);
    // The record is not only kept out of the state, it is not passed to the peer either.
    QCOMPARE(rig.bus.outPeer->dataFrames(BusDataRecord).size(), 0);

    // A clock a little ahead is still taken.
    feeder->send(BusDataRecord, recordFrame(rig.record(id, rig.clock + 600, {sens(13, 1)}, 98)));
    // 600 s ahead is accepted and 10 days is not, so the two records enclose the limit without
    // fixing its exact value.
    QVERIFY(waitUntil([&] { return rig.k->object(quint32(id))->state.sens_1 == 98; }));
}

void TestWatchserver::statisticsReport()
{
    WatchRig rig(QStringLiteral("stats"));
    REQUIRE_RIG(rig);
    ObjectDef def;
    def.sensors = {sensorRow(13)};
    const int a = rig.addObject(def);
    const int b = rig.addObject(def);
    QVERIFY(rig.start());
    FrameTap* feeder = rig.bus.attach(QStringLiteral("Feeder1"));
    QVERIFY(feeder);
    // A report also resets the counters, so this one clears them. Settling then lets its "InData"
    // message arrive before from is taken, which keeps it out of the two reports counted below.
    rig.k->PrintCountPackets(); // whatever the load left
    rig.bus.settle();

    const int from = rig.bus.actions.size();
    // Two objects send the same record twice: 4 are received, the first of each pair is sent on
    // and the second dropped by hash. That gives the 2 dropped, 2 sent and two keys in the
    // expected text.
    for (const int id : {a, b}) {
        const MobData r = rig.record(id, rig.clock, {sens(13, 1)}, 1);
        feeder->send(BusDataRecord, recordFrame(r));
        feeder->send(BusDataRecord, recordFrame(r));
    }
    QVERIFY(waitUntil([&] { return rig.k->counters().received == 4; }));
    rig.k->PrintCountPackets();
    // The second report follows at once and must show only zeros, which proves the reset. It also
    // shows that the list of keys is left out when nothing was dropped.
    rig.k->PrintCountPackets();
    QVERIFY(waitUntil([&] { return rig.bus.find("InData", from).size() == 2; }));
    const QList<SeenAction> reports = rig.bus.find("InData", from);
    QCOMPARE(QString::fromUtf8(reports.at(0).second),
             QStringLiteral("Reseived 4 packets\nDropped by hash 2 packets\nHash not modified\nKey: %1\nKey: %2\n"
                            "Dropped by time 0 packets\nDropped by unknown ID 0 packets\nSend 2 Packets\n")
                 .arg(a)
                 .arg(b));
    QCOMPARE(QString::fromUtf8(reports.at(1).second),
             QStringLiteral("Reseived 0 packets\nDropped by hash 0 packets\nDropped by time 0 packets\n"
                            "Dropped by unknown ID 0 packets\nSend 0 Packets\n"));
    QCOMPARE(reports.at(0).data, QByteArray());
    QCOMPARE(reports.at(0).id, -1);
    QCOMPARE(reports.at(0).colour, QColor(Qt::blue));
}

void TestWatchserver::statisticsDetailIsBounded()
{
    WatchRig rig(QStringLiteral("flood"));
    REQUIRE_RIG(rig);
    QVERIFY(rig.start());
    FrameTap* feeder = rig.bus.attach(QStringLiteral("Feeder1"));
    QVERIFY(feeder);
    rig.k->PrintCountPackets();
    rig.bus.settle();
    // 50 more than the limit, so the cut is certain to happen whatever value the constant has.
    const int n = TKernelWatchserver::MaxDetailLines + 50;
    // The rig has no objects, so these ids are unknown to the kernel. They differ from one
    // another, which gives the report more keys than it may list.
    for (int i = 0; i < n; ++i)
        feeder->send(BusDataRecord, recordFrame(rig.record(1000000 + i, rig.clock, {})));
    QVERIFY(waitUntil([&] { return rig.k->counters().droppedUnknown == quint32(n); }, 20000));
    const int from = rig.bus.actions.size();
    rig.k->PrintCountPackets();
    SeenAction report;
    QVERIFY(rig.bus.waitAction("InData", from, &report));
    const QString text = QString::fromUtf8(report.second);
    QCOMPARE(text.count(QStringLiteral("\nKey: ")), TKernelWatchserver::MaxDetailLines);
    // The total still counts all n records although the list is cut. The list starts with the
    // first id sent, so it is the later ones that give way to the "..." line.
    QVERIFY(text.contains(QStringLiteral("Dropped by unknown ID %1 packets\nID unknown\nKey: 1000000\n").arg(n)));
    QVERIFY(text.contains(QStringLiteral("\n...\nSend 0 Packets\n")));
}

void TestWatchserver::sensorEventsEndToEnd()
{
    WatchRig rig(QStringLiteral("sensors"));
    REQUIRE_RIG(rig);
    ObjectDef def;
    // Sensor 70 has a name of its own on the card, and its event text below starts with that name.
    // The event texts for 65 and 72 do not mention one.
    def.sensors = {sensorRow(13), sensorRow(65), sensorRow(72), sensorRow(70, QStringLiteral("Дверь")), sensorRow(150)};
    const int id = rig.addObject(def);
    // This is the baseline the events are measured against. The third value is the status: 65 and
    // 150 start at 0, 72 and 70 at 1, and an event needs a change from here.
    QVERIFY(rig.setLastData(rig.record(id, rig.clock - 10, {sens(13, 1), sens(65, 0, 0), sens(72, 0, 1), sens(70, 1, 1),
                                                            sens(150, 40, 0)})));
    QVERIFY(rig.start());
    FrameTap* feeder = rig.bus.attach(QStringLiteral("Feeder1"));
    FrameTap* routewatch = rig.bus.attach(QStringLiteral("Routewatch1"));
    FrameTap* archive = rig.bus.attach(QStringLiteral("VuduvAvavero1"));
    QVERIFY(feeder && routewatch && archive);
    const int from = rig.bus.actions.size();

    // 65 raised, 72 cleared, 70 missing (completed as cleared), the fuel level's status set.
    feeder->send(BusDataRecord, recordFrame(rig.record(id, rig.clock, {sens(13, 1), sens(65, 1, 1), sens(72, 0, 0),
                                                                       sens(150, 40, 1)})));
    QVERIFY(waitUntil([&] { return infoMessages(archive).size() == 3; }));
    rig.bus.settle();
    const QList<SeenAction> events = rig.bus.events(from);
    // Three events for four changed sensors: the status of the fuel level, type 150, raises none.
    // They come as 65, 72, 70, the order on the card and not the order of the type numbers.
    QCOMPARE(texts(events), (QStringList{QStringLiteral("Переход на резервное электропитание. {25}"),
                                         QStringLiteral("Корпус блока закрыт. {28}"),
                                         QStringLiteral("Дверь – отбой тревоги. {30}")}));
    // The three marks of an alarm go together: the command "Alarm", the colour red and level 1 in
    // the information message. A cleared sensor gives "Information" and level 0.
    QCOMPARE(events.at(0).command, QByteArray("Alarm"));
    QCOMPARE(events.at(1).command, QByteArray("Information"));
    QCOMPARE(events.at(0).colour, QColor(Qt::red));
    QCOMPARE(events.at(0).id, -1);
    const MobData evRecord = readMob(events.at(0).data);
    QCOMPARE(evRecord.id, id);

    // The alarm, and only the alarm, goes to the operative check server.
    const QList<SeenAction> checks = rig.bus.find("MessageToServerPlugin", from);
    QCOMPARE(checks.size(), 1);
    // The receiver and the order to it are packed into the second field, and the event's text and
    // record into the data. Both are compared as bytes, so the order and the types of the streamed
    // values matter.
    QCOMPARE(checks.first().second, stream11([](QDataStream& s) {
                 s << QByteArray("Routewatch1") << QByteArray("Check_pos_in_alarmzones");
             }));
    QCOMPARE(checks.first().data, stream11([&](QDataStream& s) {
                 s << QByteArray("Переход на резервное электропитание. {25}") << evRecord;
             }));

    const QList<InformationMessage> infos = infoMessages(archive);
    QCOMPARE(infos.at(0).level, quint8(1));
    QCOMPARE(infos.at(1).level, quint8(0));
    QCOMPARE(infos.at(2).text, QByteArray("Дверь – отбой тревоги. {30}"));
    // The operative check server gets the information messages for all three events, while the
    // position check above was asked of it for the alarm alone.
    QVERIFY(waitUntil([&] { return infoMessages(routewatch).size() == 3; }));

    // A status moving from 1 to 3 keeps bit 0: nothing new.
    const int from2 = rig.bus.actions.size();
    feeder->send(BusDataRecord, recordFrame(rig.record(id, rig.clock + 1, {sens(13, 1), sens(65, 1, 3), sens(72, 0, 0)}, 1)));
    // x = 1 serves as a marker. The earlier records had x = 0, so once it shows in the state this
    // record has been handled and the absence of events means something.
    QVERIFY(waitUntil([&] { return rig.k->object(quint32(id))->state.sens_1 == 1; }));
    rig.bus.settle();
    QCOMPARE(rig.bus.events(from2).size(), 0);
}

void TestWatchserver::modemStartAndSpeedEvents()
{
    WatchRig rig(QStringLiteral("modem"));
    REQUIRE_RIG(rig);
    ObjectDef def;
    def.sensors = {sensorRow(13), sensorRow(50), sensorRow(49)};
    // The limits are in km/h and minutes: speeds of 95 and 100 are above 90, and parking counts
    // after 10 * 60 = 600 s.
    def.properties = {prop(QStringLiteral("max_speed"), "90"), prop(QStringLiteral("time_parking"), "10")};
    const int id = rig.addObject(def);
    QVERIFY(rig.setLastData(rig.record(id, rig.clock - 10, {sens(13, 1), sens(50, 0), sens(49, 0)})));
    QVERIFY(rig.start());
    FrameTap* feeder = rig.bus.attach(QStringLiteral("Feeder1"));
    FrameTap* archive = rig.bus.attach(QStringLiteral("VuduvAvavero1"));
    QVERIFY(feeder && archive);
    const int from = rig.bus.actions.size();
    const qint64 t = rig.clock;

    Sensor created = sens(56, 0);
    // The creation time for the modem event. It appears in the text as the time the message was
    // formed, and it is much older than the record's own time t.
    setValueBits(created, 1700000000u);
    feeder->send(BusDataRecord, recordFrame(rig.record(id, t, {sens(13, 1), sens(50, 257), created}, 1, 95)));
    // The speed is still above 90, yet the expected list has only one speed event for the two
    // records. The modem value goes from 257 to 1 without a second modem event, while 49 turning
    // to 4 gives the start message.
    feeder->send(BusDataRecord, recordFrame(rig.record(id, t + 1, {sens(13, 1), sens(50, 1), sens(49, 4)}, 2, 100)));
    // Standing long enough: the rule is armed at load, the last move was at t + 1.
    feeder->send(BusDataRecord, recordFrame(rig.record(id, t + 700, {sens(13, 1), sens(49, 0)}, 3, 0)));
    QVERIFY(waitUntil([&] { return rig.k->object(quint32(id))->state.sens_1 == 3; }));
    rig.bus.settle();
    // The third record comes 699 s after the last move, past the 600 s limit, and adds the parking
    // event at the end of the list.
    QCOMPARE(texts(rig.bus.events(from)),
             (QStringList{QStringLiteral("Свободен. {14} (сообщение было сформировано в 22:13:20 14.11.23)"),
                          QStringLiteral("Скорость объекта выше 90 км/ч.{303}"),
                          QStringLiteral("Блок включен менее 2-х минут назад. {51}"),
                          QStringLiteral("Объект неподвижен более 10 мин.{302}")}));
    // The modem event carries the state before the record, with the record's time.
    const MobData modemRecord = readMob(rig.bus.events(from).at(0).data);
    QCOMPARE(modemRecord.time_unix, int(t));
    // The archived state has x = 0 and the record x = 1, so 0 here shows that the event was built
    // before the record was merged.
    QCOMPARE(modemRecord.sens_1, 0);
    // The start message goes to the bus without its code.
    QVERIFY(waitUntil([&] { return infoMessages(archive).size() == 4; }));
    // Only the code is cut off and the space before it stays, so the expected text ends in a
    // space. Other messages keep their code on the bus.
    QCOMPARE(infoMessages(archive).at(2).text, QByteArray("Блок включен менее 2-х минут назад. "));
    QCOMPARE(infoMessages(archive).at(1).level, quint8(1));
}

void TestWatchserver::connectionLostAndRestored()
{
    WatchRig rig(QStringLiteral("watch"));
    REQUIRE_RIG(rig);
    ObjectDef def;
    def.sensors = {sensorRow(13), sensorRow(54), sensorRow(49)};
    // The minutes become 120 s until the link counts as lost and 180 s until the object counts as
    // stopped.
    def.properties = {prop(QStringLiteral("time_connect"), "2"), prop(QStringLiteral("time_work"), "3")};
    const int id = rig.addObject(def);
    QVERIFY(rig.setLastData(rig.record(id, rig.clock - 5, {sens(13, 1), sens(54, 3), sens(49, 0)})));
    QVERIFY(rig.start());
    FrameTap* feeder = rig.bus.attach(QStringLiteral("Feeder1"));
    FrameTap* archive = rig.bus.attach(QStringLiteral("VuduvAvavero1"));
    QVERIFY(feeder && archive);
    QVERIFY(rig.k->object(quint32(id))->actual);
    const qint64 loaded = rig.clock;
    // A tick of 20 ms instead of 15 s lets the watch run several times within the short waits
    // below. The limits follow rig.clock, which moves only when the test sets it.
    rig.k->setWatchInterval(20);

    // Within the limit nothing happens.
    int from = rig.bus.actions.size();
    // The archived record is 125 s old by now and still nothing happens, so after the start the
    // time is counted from the load. Exactly 120 s is also still within the limit; only 121 s is
    // over it.
    rig.clock = loaded + 120;
    QTest::qWait(100);
    QCOMPARE(rig.bus.events(from).size(), 0);

    rig.clock = loaded + 121;
    QVERIFY(waitUntil([&] { return !rig.bus.events(from).isEmpty(); }));
    QTest::qWait(100); // more ticks: the event comes once
    QList<SeenAction> events = rig.bus.events(from);
    QCOMPARE(texts(events), QStringList{QStringLiteral("Потеряна связь с объектом. {1}")});
    MobData ev = readMob(events.first().data);
    QCOMPARE(ev.time_unix, int(loaded + 121));
    // The sensors stand in the order of the card, so index 1 is type 54. The record sent with the
    // event already has it as lost.
    QCOMPARE(ev.sensors.at(1), sens(54, 0, 15));
    QVERIFY(!rig.k->object(quint32(id))->actual);
    const QList<SeenAction> changed = rig.bus.find("ServerMessage", from);
    bool stateChanged = false;
    for (const SeenAction& a : changed) {
        if (a.second != "Connection_state_changed")
            continue;
        // The data holds the record followed by a single bool for the new connection state. Reader
        // and sender must use the same stream version, or the fields are read wrongly.
        QDataStream in(a.data);
        in.setVersion(QDataStream::Qt_4_5);
        MobData m;
        bool now = true;
        in >> m >> now;
        QVERIFY(!now);
        QCOMPARE(m.id, id);
        stateChanged = true;
    }
    QVERIFY(stateChanged);
    QCOMPARE(sensorUpdates(rig.bus, from).size(), 1);
    QCOMPARE(sensorUpdates(rig.bus, from).first().second, sens(54, 0, 15));
    QVERIFY(waitUntil([&] { return !infoMessages(archive).isEmpty(); }));
    QCOMPARE(infoMessages(archive).first().level, quint8(1));

    // Past the work limit: stopped, once.
    from = rig.bus.actions.size();
    // 181 s is just past the work limit of 180 s. The loss of the link was reported before and
    // must not come again, so the list below holds only the stop event.
    rig.clock = loaded + 181;
    QVERIFY(waitUntil([&] { return !rig.bus.events(from).isEmpty(); }));
    QTest::qWait(100);
    QCOMPARE(texts(rig.bus.events(from)), QStringList{QStringLiteral("Объект прекратил работу. {9}")});
    QCOMPARE(sensorUpdates(rig.bus, from).first().second, sens(49, 5.0f, 0));

    // A live record brings it back.
    from = rig.bus.actions.size();
    // The clock is moved first so that the record carries the present time. The watch keeps
    // ticking, and a record from an older moment could count as late straight away.
    rig.clock = loaded + 200;
    feeder->send(BusDataRecord, recordFrame(rig.record(id, rig.clock, {sens(13, 1), sens(54, 3), sens(49, 0)}, 4)));
    QVERIFY(waitUntil([&] { return !rig.bus.events(from).isEmpty(); }));
    events = rig.bus.events(from);
    QCOMPARE(texts(events), QStringList{QStringLiteral("Связь с объектом восстановлена. {2}")});
    ev = readMob(events.first().data);
    QCOMPARE(ev.sens_1, 4); // the state with the new record's values
    QCOMPARE(ev.sensors.at(1), sens(54, 3, 0));
    QVERIFY(rig.k->object(quint32(id))->actual);
    // The total over the whole test: lost, stopped and restored, one message each. The last has
    // level 0 because it is not an alarm.
    QVERIFY(waitUntil([&] { return infoMessages(archive).size() == 3; }));
    QCOMPARE(infoMessages(archive).last().level, quint8(0));
}

void TestWatchserver::stoppedBeforeLost()
{
    WatchRig rig(QStringLiteral("stopped"));
    REQUIRE_RIG(rig);
    ObjectDef def;
    def.sensors = {sensorRow(13), sensorRow(54), sensorRow(49)};
    // The limits are the other way round from the test before: the link is lost after 300 s, but
    // the work limit is already reached after 60 s.
    def.properties = {prop(QStringLiteral("time_connect"), "5"), prop(QStringLiteral("time_work"), "1")};
    const int id = rig.addObject(def);
    QVERIFY(rig.setLastData(rig.record(id, rig.clock - 5, {sens(13, 1), sens(54, 3), sens(49, 0)})));
    QVERIFY(rig.start());
    rig.k->setWatchInterval(20);
    const int from = rig.bus.actions.size();
    // 61 s is over the work limit and well within the link limit, so only the stop event may come.
    rig.clock += 61;
    QVERIFY(waitUntil([&] { return !rig.bus.events(from).isEmpty(); }));
    QTest::qWait(60);
    QCOMPARE(texts(rig.bus.events(from)), QStringList{QStringLiteral("Объект прекратил работу. {9}")});
    const KalmoObj* obj = rig.k->object(quint32(id));
    QVERIFY(obj->actual);
    // The stop also sets 54 in the state to value 0 and status 15, although actual stays true and
    // no loss event is sent. The sensor and the flag therefore do not always agree.
    QCOMPARE(obj->state.sensors.at(1), sens(54, 0, 15));
    QCOMPARE(obj->state.sensors.at(2).value, 5.0f);
}

void TestWatchserver::clockSteppedBack()
{
    WatchRig rig(QStringLiteral("clockback"));
    REQUIRE_RIG(rig);
    ObjectDef def;
    def.sensors = {sensorRow(13), sensorRow(54)};
    const int id = rig.addObject(def);
    QVERIFY(rig.setLastData(rig.record(id, rig.clock - 5, {sens(13, 1), sens(54, 3)})));
    QVERIFY(rig.start());
    rig.k->setWatchInterval(20);
    const int from = rig.bus.actions.size();
    // The time since the load becomes -86400 s. Held in an unsigned 32-bit number it would be
    // 4294880896, far past any limit, and the object would be reported as lost.
    rig.clock -= 86400;
    QTest::qWait(150);
    QCOMPARE(rig.bus.events(from).size(), 0);
    QVERIFY(rig.k->object(quint32(id))->actual);
}

void TestWatchserver::fuelSeriesEndToEnd()
{
    WatchRig rig(QStringLiteral("fuel"));
    REQUIRE_RIG(rig);
    ObjectDef def;
    def.sensors = {sensorRow(13), sensorRow(150)};
    const int id = rig.addObject(def);
    // The series starts 3000 s before the rig's clock, so its early records lie in the past and
    // are not near the limit for times ahead of the clock.
    const qint64 base = rig.clock - 3000;
    // The archived level of 121, one minute before the series starts, is the value the first
    // records are set against.
    QVERIFY(rig.setLastData(rig.record(id, base - 60, {sens(13, 1), sens(150, 121)})));
    QVERIFY(rig.start());
    FrameTap* feeder = rig.bus.attach(QStringLiteral("Feeder1"));
    FrameTap* archive = rig.bus.attach(QStringLiteral("VuduvAvavero1"));
    QVERIFY(feeder && archive);
    const int from = rig.bus.actions.size();

    QFile f(QStringLiteral(TEST_DATA_DIR "/fuel_series.csv"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    int sent = 0;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // The columns are seconds from base, speed, x, fuel level and the status of the level. The
        // count is checked before they are used, since a short line would otherwise be read past
        // its end.
        const QList<QByteArray> c = line.split(',');
        QCOMPARE(c.size(), 5);
        const MobData r = rig.record(id, base + c[0].toInt(), {sens(13, 1), sens(150, c[3].toFloat(), qint8(c[4].toInt()))},
                                     c[2].toInt(), c[1].toInt());
        feeder->send(BusDataRecord, recordFrame(r));
        ++sent;
    }
    QVERIFY(waitUntil([&] { return rig.k->counters().received >= quint32(sent); }));
    rig.bus.settle();
    // A row equal to the one before it, apart from the time, would be dropped as a repeat and
    // leave a gap in the series. A zero here shows that the whole file went in.
    QCOMPARE(rig.k->counters().droppedHash, 0u);
    QList<SeenAction> fuel;
    // The series may raise other events too, so only the two fuel codes are picked out before the
    // texts are compared.
    for (const SeenAction& a : rig.bus.events(from)) {
        if (a.second.contains("{68}") || a.second.contains("{69}"))
            fuel.append(a);
    }
    QCOMPARE(texts(fuel), (QStringList{QStringLiteral("Заправка 60 л.{68}"), QStringLiteral("Слив топлива 40 л.{69}")}));
    QCOMPARE(fuel.at(0).command, QByteArray("Information"));
    QCOMPARE(fuel.at(1).command, QByteArray("Alarm"));
    // The times are those of records within the series, 780 s and 1800 s after base. The rig's
    // clock stands at base + 3000, so an event stamped with the present time would fail here.
    QCOMPARE(readMob(fuel.at(0).data).time_unix, int(base + 780));
    QCOMPARE(readMob(fuel.at(1).data).time_unix, int(base + 1800));
    // A discharge is not sent to the operative check server.
    QCOMPARE(rig.bus.find("MessageToServerPlugin", from).size(), 0);
    // -1 is not a level, so the check at the end also fails when no discharge message was found.
    // The expected 2 differs from the 1 seen for the other alarms.
    int drainLevel = -1;
    for (const InformationMessage& m : infoMessages(archive)) {
        if (m.text.contains("{69}"))
            drainLevel = m.level;
    }
    QCOMPARE(drainLevel, 2);
}

// The main made here has an event loop but needs no display. The class is declared in a .cpp file,
// so the moc output has to be included below it or the program will not link.
QTEST_GUILESS_MAIN(TestWatchserver)
#include "tst_watchserver.moc"
