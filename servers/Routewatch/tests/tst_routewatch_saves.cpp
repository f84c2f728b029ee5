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

// How a writer's answer tells that nothing was stored.
enum class Answer {
    Triples, // (kind, id, reason) up to (0, 0, 0): the item named refused, with the reason the case makes
    Why,     // qint32 result, then why it was not stored (empty when stored)
};

using Writer = WriterGuards::Writer<SaveRig, QByteArray, Answer>;

// A rename of layer 30 made on its name as loaded, after someone else renamed or deleted it.
Case layerCase(Made made)
{
    return Case{made == Made::Stale ? "rename made on a name changed since" : "rename of a layer deleted", made, [made](SaveRig& r) {
                    if (made == Made::Stale)
                        r.tdb.exec(QStringLiteral("UPDATE \"OpChk_Layers\" SET \"Desc\" = 'Theirs' WHERE \"Id\" = 30"));
                    else
                        r.send("Fix_layer", body([](QDataStream& s) { s << qint32(-30); }));
                    r.rig.clear();
                    return body([](QDataStream& s) { s << qint32(30) << QStringLiteral("Mine") << false << QStringLiteral("Objects"); });
                }};
}

QList<Writer> writers()
{
    return {
        {"Fix_layer", Answer::Why, nullptr, {layerCase(Made::Stale), layerCase(Made::Gone)}},
        {"Fix_graphobjects", Answer::Triples, nullptr, {graphCase(Made::Stale), graphCase(Made::Gone)}},
    };
}

// Why the answer does not say the case's save was stored; empty when it says it was.
QString refusalIn(const QByteArray& answer, Answer kind, Made made)
{
    QDataStream in(answer);
    in.setVersion(QDataStream::Qt_4_5);
    if (kind == Answer::Why) {
        qint32 result = 0;
        QString why;
        in >> result >> why;
        return in.status() == QDataStream::Ok ? why : QString();
    }
    QList<int> reasons;
    while (!in.atEnd()) {
        qint32 k = 0, id = 0, reason = 0;
        in >> k >> id >> reason;
        if (in.status() != QDataStream::Ok || k == 0)
            break;
        if (k == operative::SaveRefused)
            reasons << reason;
    }
    const int expected = made == Made::Stale ? int(operative::RefusedChanged) : int(operative::RefusedGone);
    return reasons == QList<int>{expected} ? QStringLiteral("refused") : QString();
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
    QVERIFY2(!refusalIn(answers.first().a3, w.answer, c.made).isEmpty(), "answered as stored");
}

ROUTEWATCH_TEST_MAIN(TestRoutewatchSaves)
#include "tst_routewatch_saves.moc"
