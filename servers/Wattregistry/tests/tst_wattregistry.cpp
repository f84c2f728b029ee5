// The meter registry on the test database and on an SQLite file: replace and list, order, size, odd texts, types,
// requests cut short and who may use it.

#include "servers/Wattserver/tests/wattrig.h"
#include "servers/Wattregistry/wattregistry.h"

#include "bus/dbsession.h"
#include "common/records.h"
#include "servers/metering/testing/meterbackend.h"
#include "testsupport/heldtransaction.h"
#include "testsupport/testdb.h"
#include "testsupport/testtime.h"
#include "testsupport/writerguards.h"

#include <QTemporaryDir>
#include <QtTest>

class TstWattregistry : public QObject
{
    Q_OBJECT

    struct Rig
    {
        BusRig bus{QStringLiteral("reg")};
        QTemporaryDir dir;
        std::unique_ptr<Wattregistry> kernel;
        bool start(const MeterTestDb& mdb)
        {
            const QString ini = dir.filePath("Wattregistry.ini");
            bus.writeIni(ini, "Wattregistry1", QString());
            {
                QSettings s(ini, QSettings::IniFormat);
                mdb.writeBaseKeys(s, "BDType");
            }
            kernel = std::make_unique<Wattregistry>();
            kernel->LoadSettings(ini);
            return WattRig::waitAdmin(kernel->connector);
        }
        // The registry and the version its answer carries after the rows.
        QList<ZRDCCCard> get(int user, QByteArray* version = nullptr)
        {
            const int before = bus.actions.size();
            QByteArray c = "Get_Counters", d;
            kernel->AdminCommand(c, d, user, nullptr);
            // The list's answer, not a notice of an earlier save that comes meanwhile.
            auto answer = [&]() {
                for (int i = bus.actions.size() - 1; i >= before; --i) {
                    if (bus.actions.at(i).command == "Get_Counters")
                        return i;
                }
                return -1;
            };
            QElapsedTimer t;
            t.start();
            while (answer() < 0 && t.elapsed() < TestTime::deadline(3000))
                QTest::qWait(5);
            QList<ZRDCCCard> out;
            if (answer() < 0)
                return out;
            QDataStream s(bus.actions.at(answer()).data);
            s.setVersion(QDataStream::Qt_4_5);
            qint32 n = 0;
            s >> n;
            for (int i = 0; i < n; ++i) {
                ZRDCCCard z;
                s >> z;
                out.append(z);
            }
            if (version) {
                version->clear();
                if (!s.atEnd())
                    s >> *version;
            }
            return out;
        }
        // A save made on the registry as it is now: its version read first.
        void set(const QList<ZRDCCCard>& cards, int user, int chop = 0)
        {
            QByteArray version;
            get(-1, &version);
            QByteArray c = "Set_Counters";
            QByteArray d = frame(cards, &version);
            d.chop(chop);
            kernel->AdminCommand(c, d, user, nullptr);
        }
        // The answers to "Set_Counters" so far: why nothing was stored (empty: stored), then the
        // version stored.
        QList<QPair<QString, QByteArray>> saveAnswers() const
        {
            QList<QPair<QString, QByteArray>> out;
            for (const RigAction& a : bus.actions) {
                if (a.command != "Set_Counters")
                    continue;
                QDataStream s(a.data);
                s.setVersion(QDataStream::Qt_4_5);
                QString why;
                QByteArray version;
                s >> why >> version;
                out.append(qMakePair(s.status() == QDataStream::Ok ? why : QStringLiteral("unreadable answer"), version));
            }
            return out;
        }
        // Sends a save frame and waits for its answer; false when none came.
        bool save(const QByteArray& request, int user = -1)
        {
            const int before = saveAnswers().size();
            QByteArray c = "Set_Counters", d = request;
            kernel->AdminCommand(c, d, user, nullptr);
            QElapsedTimer t;
            t.start();
            while (saveAnswers().size() == before && t.elapsed() < TestTime::deadline(10000))
                QTest::qWait(5);
            return saveAnswers().size() > before;
        }
    };

    // The rows, then the version they were made on (none when version is null).
    static QByteArray frame(const QList<ZRDCCCard>& cards, const QByteArray* version)
    {
        return stream11([&](QDataStream& s) {
            s << qint32(cards.size());
            for (const ZRDCCCard& z : cards)
                s << z;
            if (version)
                s << *version;
        });
    }

    using Writer = WriterGuards::Writer<Rig, QByteArray, int>;
    // The registry's writers, each with saves made on a list someone else changed since it was read.
    static QList<Writer> writers()
    {
        using WriterGuards::Made;
        return {{"Set_Counters", 0, nullptr,
                 {{"the list replaced since it was read", Made::Stale,
                   [](Rig& r) {
                       r.set({card("1")}, -1);
                       QByteArray read;
                       r.get(-1, &read);
                       r.set({card("2"), card("3")}, -1);
                       return frame({card("1"), card("mine")}, &read);
                   }},
                  // The frame has room for the version: a save that names none is made on nothing known.
                  {"no version named", Made::Stale,
                   [](Rig& r) {
                       r.set({card("1")}, -1);
                       return frame({card("mine")}, nullptr);
                   }},
                  {"a meter deleted since it was read", Made::Gone, [](Rig& r) {
                       r.set({card("1"), card("2")}, -1);
                       QByteArray read;
                       r.get(-1, &read);
                       r.set({card("1")}, -1);
                       return frame({card("1"), card("2")}, &read);
                   }}}}};
    }

    static ZRDCCCard card(const QByteArray& number, qint8 type = 1)
    {
        ZRDCCCard z;
        z.Number = number;
        z.Type = type;
        z.Model = "M-1 'quoted' \"x\"; DROP TABLE";
        z.UIN = "u" + number;
        z.Description = QStringLiteral("Счётчик").toUtf8();
        z.global_id = -1;
        z.KI_Number = "k";
        return z;
    }

    static void backends()
    {
        QTest::addColumn<bool>("sqlite");
        QTest::newRow("postgres") << false;
        QTest::newRow("sqlite") << true;
    }

private slots:
    void initTestCase() { setDatabaseRetryInterval(0); }
    void everyCommandIsPlaced();
    void refusedSaveStoresNothing_data();
    void refusedSaveStoresNothing();
    void freshSaveIsStoredAndAnswered_data() { backends(); }
    void freshSaveIsStoredAndAnswered();

    void replaceAndList_data() { backends(); }
    void replaceAndList()
    {
        QFETCH(bool, sqlite);
        MeterTestDb tdb(sqlite);
        REQUIRE_METER_DB(tdb);
        Rig rig;
        QVERIFY(rig.start(tdb));
        QCOMPARE(rig.get(-1).size(), 0);
        rig.set({card("300"), card("100", qint8(200)), card("200")}, -1);
        const QList<ZRDCCCard> back = rig.get(-1);
        QCOMPARE(back.size(), 3);
        QCOMPARE(back[0].Number, QByteArray("100"));
        QCOMPARE(int(back[0].Type), -56); // 200 as a signed byte
        QCOMPARE(tdb.scalar("SELECT \"Type\" FROM \"Counters\" WHERE \"Number\" = '100'").toInt(), 200);
        QCOMPARE(back[0].Model, card("1").Model);
        QCOMPARE(back[0].Description, QStringLiteral("Счётчик").toUtf8());
        QCOMPARE(back[0].global_id, -1);
        QCOMPARE(tdb.scalar("SELECT global_id FROM \"Counters\" LIMIT 1").toLongLong(), 4294967295LL);
        // A request cut short leaves the registry as it was; count 0 empties it.
        rig.set({card("1"), card("2")}, -1, 3);
        QCOMPARE(rig.get(-1).size(), 3);
        rig.set({}, -1);
        QCOMPARE(rig.get(-1).size(), 0);
    }

    // "Number" travels as UTF-8 both ways; a select that fails answers nothing (an empty answer
    // would let the editor wipe the registry on its next "Save").
    void numberTextAndFailedRead_data() { backends(); }
    void numberTextAndFailedRead()
    {
        QFETCH(bool, sqlite);
        MeterTestDb tdb(sqlite);
        REQUIRE_METER_DB(tdb);
        Rig rig;
        QVERIFY(rig.start(tdb));
        const QByteArray number = QStringLiteral("№ 7-Ω").toUtf8();
        rig.set({card(number)}, -1);
        QCOMPARE(tdb.scalar("SELECT \"Number\" FROM \"Counters\"").toString(), QStringLiteral("№ 7-Ω"));
        const QList<ZRDCCCard> back = rig.get(-1);
        QCOMPARE(back.size(), 1);
        QCOMPARE(back[0].Number, number);

        // DDL is not preparable on PostgreSQL: run it directly.
        QVERIFY(QSqlQuery(tdb.db()).exec("ALTER TABLE \"Counters\" RENAME TO \"Counters_away\""));
        const int before = rig.bus.actions.size();
        QByteArray c = "Get_Counters", d;
        rig.kernel->AdminCommand(c, d, -1, nullptr);
        QTest::qWait(200);
        const int after = rig.bus.actions.size();
        QVERIFY(QSqlQuery(tdb.db()).exec("ALTER TABLE \"Counters_away\" RENAME TO \"Counters\""));
        QCOMPARE(after, before);
    }

    void manyMeters_data() { backends(); }
    void manyMeters()
    {
        QFETCH(bool, sqlite);
        MeterTestDb tdb(sqlite);
        REQUIRE_METER_DB(tdb);
        Rig rig;
        QVERIFY(rig.start(tdb));
        QList<ZRDCCCard> cards;
        for (int i = 0; i < 300; ++i)
            cards.append(card(QByteArray::number(10000 + i)));
        rig.set(cards, -1);
        QCOMPARE(rig.get(-1).size(), 300);
    }

    // Another registry server replaces the list at the same moment (committed while this one
    // waits): this list, made on the one before, is refused and not stored beside the other one.
    void replaceBesideAnotherReplace()
    {
        MeterTestDb tdb(false);
        REQUIRE_METER_DB(tdb);
        Rig rig;
        QVERIFY(rig.start(tdb));
        rig.set({card("1")}, -1);
        HeldTransaction other(*tdb.postgres(),
                              {QStringLiteral("DELETE FROM meter.\"Counters\""),
                               QStringLiteral("INSERT INTO meter.\"Counters\" (\"Number\") VALUES ('other 1'), ('other 2')")});
        QVERIFY(other.waitHeld());
        rig.set({card("mine")}, -1);
        QVERIFY(other.finish());
        QStringList numbers;
        for (const ZRDCCCard& c : rig.get(-1))
            numbers << QString::fromUtf8(c.Number);
        QCOMPARE(numbers.join(QLatin1Char(',')), QStringLiteral("other 1,other 2"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.saveAnswers().size(), 2, TestTime::deadline(3000));
        QVERIFY(!rig.saveAnswers().at(1).first.isEmpty());
    }

    void administratorsOnly_data() { backends(); }
    void administratorsOnly()
    {
        QFETCH(bool, sqlite);
        MeterTestDb tdb(sqlite);
        REQUIRE_METER_DB(tdb);
        Rig rig;
        QVERIFY(rig.start(tdb));
        const int clerk = tdb.scalar("INSERT INTO \"Connections\" (\"Login\", \"Admin\") VALUES ('c', false) RETURNING \"Id\"").toInt();
        const int chief = tdb.scalar("INSERT INTO \"Connections\" (\"Login\", \"Admin\") VALUES ('a', true) RETURNING \"Id\"").toInt();
        rig.set({card("1")}, clerk);
        QCOMPARE(tdb.scalar("SELECT count(*) FROM \"Counters\"").toInt(), 0);
        // The clerk's editor is told why.
        QTRY_COMPARE_WITH_TIMEOUT(rig.saveAnswers().size(), 1, TestTime::deadline(3000));
        QVERIFY(!rig.saveAnswers().first().first.isEmpty());
        rig.set({card("1")}, chief);
        QCOMPARE(tdb.scalar("SELECT count(*) FROM \"Counters\"").toInt(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(rig.saveAnswers().size(), 2, TestTime::deadline(3000));
        const int before = rig.bus.actions.size();
        QByteArray c = "Get_Counters", d;
        rig.kernel->AdminCommand(c, d, clerk, nullptr);
        QTest::qWait(100);
        QCOMPARE(rig.bus.actions.size(), before);
    }
};

// Every name the dispatch compares with is placed as a writer or a reader, so a branch added to it
// must be placed.
void TstWattregistry::everyCommandIsPlaced()
{
    const QList<QByteArray> taken = WriterGuards::dispatchedNames(QStringLiteral(TESSIL_SOURCE_DIR "/servers/Wattregistry/wattregistry.cpp"));
    QVERIFY(taken.size() >= 3);
    QCOMPARE(WriterGuards::placementProblem(taken, Wattregistry::writingCommands(), Wattregistry::readingCommands()), QString());
    QCOMPARE(WriterGuards::casesProblem(writers(), Wattregistry::writingCommands()), QString());
}

void TstWattregistry::refusedSaveStoresNothing_data()
{
    QTest::addColumn<bool>("sqlite");
    QTest::addColumn<int>("index");
    WriterGuards::addCaseRows(writers(), [](QTestData& row, bool sqlite, int w, int i) { row << sqlite << w * 100 + i; });
}

// A save made on a list someone else changed since it was read stores nothing and is answered
// with the reason.
void TstWattregistry::refusedSaveStoresNothing()
{
    QFETCH(bool, sqlite);
    QFETCH(int, index);
    MeterTestDb tdb(sqlite);
    REQUIRE_METER_DB(tdb);
    Rig rig;
    QVERIFY(rig.start(tdb));
    const QByteArray request = writers().at(index / 100).cases.at(index % 100).request(rig);
    const QString before = WriterGuards::tablesText(tdb.db(), {QStringLiteral("Counters")});
    QVERIFY2(rig.save(request), "not answered");
    QCOMPARE(WriterGuards::tablesText(tdb.db(), {QStringLiteral("Counters")}), before);
    QVERIFY2(!rig.saveAnswers().last().first.isEmpty(), "answered as stored");
    QVERIFY(rig.saveAnswers().last().second.isEmpty());
    // The frames come in order: a notice of the refused save would follow its answer (an earlier
    // save's, made by the case, comes before it).
    int answered = rig.bus.actions.size() - 1;
    while (answered >= 0 && rig.bus.actions.at(answered).command != "Set_Counters")
        --answered;
    QTest::qWait(100);
    for (int i = answered + 1; i < rig.bus.actions.size(); ++i)
        QVERIFY2(rig.bus.actions.at(i).command != "SavedCounters", "a refused save told the panels");
}

// A save made on the list as stored is stored and answered with the version now stored, the one
// the next list read gives, a restarted server too; the next save made on it is stored.
void TstWattregistry::freshSaveIsStoredAndAnswered()
{
    QFETCH(bool, sqlite);
    MeterTestDb tdb(sqlite);
    REQUIRE_METER_DB(tdb);
    QByteArray stored;
    {
        Rig rig;
        QVERIFY(rig.start(tdb));
        QByteArray read;
        QCOMPARE(rig.get(-1, &read).size(), 0);
        QVERIFY(!read.isEmpty());
        QVERIFY(rig.save(frame({card("1"), card("2")}, &read)));
        QCOMPARE(rig.saveAnswers().last().first, QString());
        stored = rig.saveAnswers().last().second;
        QVERIFY(!stored.isEmpty());
        // Every administrator's panel is told the version now stored.
        auto told = [&rig]() {
            QList<QByteArray> versions;
            for (const RigAction& a : rig.bus.actions) {
                if (a.command != "SavedCounters")
                    continue;
                QDataStream in(a.data);
                in.setVersion(QDataStream::Qt_4_5);
                QByteArray v;
                in >> v;
                versions << (a.id == -1 && a.second == "SavedCounters" ? v : QByteArray("<not to every panel>"));
            }
            return versions;
        };
        QTRY_COMPARE(told(), QList<QByteArray>{stored});
        QVERIFY(stored != read);
        QCOMPARE(tdb.scalar("SELECT count(*) FROM \"Counters\"").toInt(), 2);
    }
    Rig again;
    QVERIFY(again.start(tdb));
    QByteArray read;
    QCOMPARE(again.get(-1, &read).size(), 2);
    QCOMPARE(read, stored);
    QVERIFY(again.save(frame({card("3")}, &stored)));
    QCOMPARE(again.saveAnswers().last().first, QString());
    QCOMPARE(tdb.scalar("SELECT \"Number\" FROM \"Counters\"").toString(), QStringLiteral("3"));
}

QTEST_MAIN(TstWattregistry)
#include "tst_wattregistry.moc"
