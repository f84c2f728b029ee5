// The WialonInlet program when every device comes back at once after a restart: 5,000 devices,
// each logging in and then sending a backlog of 100 records, over loopback TCP; a supervisor and
// a bus peer played by this test, the devices on a test database.

#include "receivers/skeleton/receiverkernel.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/reconnectstorm.h"
#include "testsupport/testdb.h"

#include <QDateTime>
#include <QSet>
#include <QSqlQuery>
#include <QtTest>

#include <sys/resource.h>

namespace {

constexpr int Devices = 5000;
constexpr int Backlog = 100;
constexpr qint64 FirstModem = 361000000000000LL;

// Record k of a backlog: an hour old, its speed k so that each record of a device is told apart.
QByteArray backlogRecord(int k)
{
    static const QByteArray when =
        QDateTime::currentDateTimeUtc().addSecs(-3600).toString(QStringLiteral("ddMMyy;hhmmss")).toLatin1();
    return "#D#" + when + ";5530.0000;N;03730.0000;E;" + QByteArray::number(k) + ";90;150;8;1;0;0;;NA;\r\n";
}

} // namespace

class TestWialonStorm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyDeviceTakenBackAtOnce();

private:
    TestDatabase* tdb = nullptr;
};

void TestWialonStorm::init()
{
    tdb = new TestDatabase(QStringLiteral("wialon_storm"));
}

void TestWialonStorm::cleanup()
{
    delete tdb;
    tdb = nullptr;
}

// Every login is answered and every record stored once; the logins are answered before the
// backlogs are read (when the last login had its answer, at most half of the backlogs had
// theirs), and a supervisor's command sent in the middle of the storm is answered while the
// storm goes on. How long all that takes is the benchmark's business (bench_receivers).
void TestWialonStorm::everyDeviceTakenBackAtOnce()
{
    REQUIRE_TEST_DB(*tdb);
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < rlim_t(2 * Devices + 500))
        QSKIP("too few file descriptors for both ends of the connections");
    QSqlQuery q(tdb->db());
    QVERIFY(q.exec(QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Value\")"
                                  " SELECT 200000 + g, 'modem', convert_to((%1 + g)::text, 'UTF8')"
                                  " FROM generate_series(0, %2) g")
                       .arg(FirstModem)
                       .arg(Devices - 1)));

    ReceiverHarness h(*tdb, QStringLiteral("WialonInlet"), QStringLiteral("storm"));
    h.main.insert(QStringLiteral("LogLevel"), QStringLiteral("0"));
    h.bus.keepRecords = false;
    QSet<qint64> stored; // object id and speed of each record
    int doubled = 0;
    h.bus.recordSink = [&](const QByteArray& payload) {
        RecordMessage m;
        if (!RecordMessage::decode(payload, m))
            return;
        const qint64 key = qint64(m.record.id) * 1000 + m.record.sens_3;
        if (stored.contains(key))
            ++doubled;
        else
            stored.insert(key);
    };
    QVERIFY(h.start());

    StormDevices d;
    d.login = [](int i) { return "#L#" + QByteArray::number(FirstModem + i) + ";x\r\n"; };
    d.loginAnswerBytes = 7; // #AL#1
    d.backlog = [](int) {
        QByteArray all;
        for (int k = 0; k < Backlog; ++k)
            all += backlogRecord(k);
        return all;
    };
    d.backlogAnswerBytes = 7 * Backlog; // #AD#1 each
    bool asked = false;
    int backlogsWhenAnswered = -1;
    const StormResult r = runReconnectStorm(h.port(), d, Devices, 600000, [&](const StormResult& now) {
        if (!asked && now.loginsAnswered >= Devices / 5)
            asked = h.bus.sendCommand("About", QByteArray(), 7);
        if (asked && backlogsWhenAnswered < 0) {
            for (const CollectedAction& a : qAsConst(h.bus.actions)) {
                if (a.command == "About")
                    backlogsWhenAnswered = now.backlogsAnswered;
            }
        }
    });
    QCOMPARE(r.opened, Devices);
    QVERIFY2(r.loginsAnswered == Devices, qPrintable(QStringLiteral("%1 logins answered; the receiver's log ends: %2")
                                                        .arg(r.loginsAnswered)
                                                        .arg(QString::fromUtf8(h.errorText().right(1500)))));
    QCOMPARE(r.backlogsAnswered, Devices);
    QVERIFY2(r.backlogsAtLastLogin <= Devices / 2,
             qPrintable(QStringLiteral("%1 backlogs were answered before the last login").arg(r.backlogsAtLastLogin)));
    QVERIFY(asked);
    QVERIFY2(backlogsWhenAnswered >= 0 && backlogsWhenAnswered < Devices,
             qPrintable(QStringLiteral("the command was answered after %1 backlogs").arg(backlogsWhenAnswered)));

    // Every answered record has left the receiver: all of them arrive.
    QVERIFY(waitForCondition([&] { return h.bus.recordFrames >= qint64(Devices) * Backlog; }, 120000));
    QTest::qWait(500);
    QCOMPARE(doubled, 0);
    QCOMPARE(stored.size(), Devices * Backlog);
    QCOMPARE(h.bus.recordFrames, qint64(Devices) * Backlog);
}

QTEST_GUILESS_MAIN(TestWialonStorm)
#include "tst_wialonstorm.moc"
