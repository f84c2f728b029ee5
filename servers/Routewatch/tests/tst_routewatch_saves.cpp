// Every command of Routewatch is placed as a writer or a reader; the writers with a guard are sent
// a save made on rows another user changed since they were read, and one for a target deleted
// meanwhile: neither may change anything stored, nor be answered as stored.

#include "servers/Routewatch/tests/rwrig.h"

#include "bus/workingadmcommands.h"

#include "testsupport/testdb.h"
#include "testsupport/writerguards.h"

#include <QSqlQuery>

namespace {

using WriterGuards::Made;

// User 1 is an administrator; graphic object 101 on objects layer 30.
struct SaveRig
{
    bool start()
    {
        rig.k->useDatabase(tdb.db());
        return tdb.exec(QStringLiteral("INSERT INTO \"Connections\" (\"Id\", \"Login\", \"Admin\") VALUES (1, 'a', true)"))
            && tdb.exec(QStringLiteral("INSERT INTO \"OpChk_Layers\" (\"Id\", \"Id_parent\", \"Desc\") VALUES (30, 1, 'Objects')"))
            && tdb.exec(QStringLiteral("INSERT INTO \"OpChk_GraphObjs\" (\"Id\", \"Id_layer\", \"Type\", \"Desc\", \"Points\")"
                                       " VALUES (101, 30, 3, 'sq', '[(0, 0),(1000, 0),(1000, 1000),(0, 1000)]')"))
            && rig.k->loadMapGObjs();
    }
    void send(const QByteArray& command, const QByteArray& data)
    {
        QByteArray c = command;
        QByteArray d = data;
        rig.k->AdminCommand(c, d, 1, nullptr);
    }

    TestDatabase tdb{QStringLiteral("rwsaves")};
    RwRig rig;
};

using Case = WriterGuards::Case<SaveRig, QByteArray>;

// An edit of object 101 made on it as loaded, after someone else changed or deleted it.
Case graphCase(Made made)
{
    return Case{made == Made::Stale ? "made on an object changed since" : "object deleted", made, [made](SaveRig& r) {
                    const GraphObData loaded = *r.rig.k->mapGObjs.value(101);
                    if (made == Made::Stale)
                        r.tdb.exec(QStringLiteral("UPDATE \"OpChk_GraphObjs\" SET \"Desc\" = 'theirs' WHERE \"Id\" = 101"));
                    else
                        r.tdb.exec(QStringLiteral("DELETE FROM \"OpChk_GraphObjs\" WHERE \"Id\" = 101"));
                    GraphObData mine = loaded;
                    mine.desc = QStringLiteral("mine");
                    return body([&](QDataStream& s) {
                        s << qint32(0) << static_cast<const GraphObData*>(&mine) << qint32(-1) << QList<int>{}
                          << QList<GraphObData*>{const_cast<GraphObData*>(&loaded)};
                    });
                }};
}

// The answer of each writer here is the save answer's triples.
using Writer = WriterGuards::Writer<SaveRig, QByteArray, int>;

QList<Writer> writers()
{
    return {{"Fix_graphobjects", 0, nullptr, {graphCase(Made::Stale), graphCase(Made::Gone)}}};
}

// The refusals (kind 4) a save answer names, before its closing (0, 0, 0).
QList<int> refusals(const QByteArray& answer)
{
    QDataStream in(answer);
    in.setVersion(QDataStream::Qt_4_5);
    QList<int> reasons;
    while (!in.atEnd()) {
        qint32 kind = 0, id = 0, reason = 0;
        in >> kind >> id >> reason;
        if (in.status() != QDataStream::Ok || kind == 0)
            break;
        if (kind == operative::SaveRefused)
            reasons << reason;
    }
    return reasons;
}

} // namespace

class TestRoutewatchSaves : public QObject
{
    Q_OBJECT
private slots:
    void everyCommandIsPlaced();
    void refusedSaveStoresNothing_data();
    void refusedSaveStoresNothing();
};

void TestRoutewatchSaves::everyCommandIsPlaced()
{
    QCOMPARE(WriterGuards::placementProblem({}, Routewatch::writingCommands(), Routewatch::readingCommands()), QString());
    // The shared administrator commands are placed too.
    const QList<QByteArray> placed = Routewatch::writingCommands() + Routewatch::readingCommands();
    for (const QByteArray& name : WorkingAdmCommands::commandNames())
        QVERIFY2(placed.contains(name), name.constData());
}

void TestRoutewatchSaves::refusedSaveStoresNothing_data()
{
    QTest::addColumn<int>("index");
    const QList<Writer> all = writers();
    for (int w = 0; w < all.size(); ++w)
        for (int i = 0; i < all.at(w).cases.size(); ++i)
            QTest::addRow("%s, %s", all.at(w).command, all.at(w).cases.at(i).name) << w * 100 + i;
}

void TestRoutewatchSaves::refusedSaveStoresNothing()
{
    QFETCH(int, index);
    SaveRig r;
    REQUIRE_TEST_DB(r.tdb);
    QVERIFY(r.start());
    const Writer w = writers().at(index / 100);
    const Case c = w.cases.at(index % 100);
    const QByteArray request = c.request(r);
    const QStringList tables{QStringLiteral("OpChk_Layers"), QStringLiteral("OpChk_GraphObjs"), QStringLiteral("OpChk_Routes"),
                             QStringLiteral("OpChk_RouteSects"), QStringLiteral("OpChk_Perehvat")};
    const QString before = WriterGuards::tablesText(r.tdb.db(), tables);
    r.send(w.command, request);
    QCOMPARE(WriterGuards::tablesText(r.tdb.db(), tables), before);
    const QList<SentAction> answers = r.rig.named(w.command);
    QCOMPARE(answers.size(), 1);
    QCOMPARE(refusals(answers.first().a3),
             QList<int>{c.made == Made::Stale ? int(operative::RefusedChanged) : int(operative::RefusedGone)});
}

ROUTEWATCH_TEST_MAIN(TestRoutewatchSaves)
#include "tst_routewatch_saves.moc"
