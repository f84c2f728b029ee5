// Every administrator command of the metering server that changes what is stored is sent a save
// made on a card someone else changed since it was read, and one for a meter or account deleted
// meanwhile, on both back ends: neither may change anything stored, nor be answered as stored.
// One made on what is stored is stored and tells every administrator's panel.

#include "servers/Wattserver/tests/wattrig.h"

#include "common/objectcard.h"
#include "common/records.h"
#include "common/savednotices.h"
#include "testsupport/accountversions.h"
#include "testsupport/writerguards.h"

#include <QtTest>

namespace {

using WriterGuards::Made;

// How a writer's answer tells that nothing was stored.
enum class Answer {
    Cards,  // quint32 count, the cards stored, then why nothing was stored (empty when stored)
    Why,    // why first (empty when stored)
    Tree,   // the tree as stored now: it claims nothing
    NoRoom, // never answered, or with an empty payload: the frame has no room for a reason
};

// One kernel on its own database, the sender an administrator.
struct SaveRig
{
    explicit SaveRig(bool sqlite)
        : tdb(sqlite)
        , rig(QStringLiteral("saves"))
    {
    }
    bool start()
    {
        if (!tdb.isOpen() || !rig.start(tdb))
            return false;
        admin = tdb.scalar(QStringLiteral("INSERT INTO \"Connections\" (\"Login\", \"Password\", \"Admin\") "
                                          "VALUES ('chief', 'x', true) RETURNING \"Id\""))
                    .toInt();
        return admin > 0;
    }
    // Sends command as the administrator, then waits until every answer it gave has arrived: the
    // bus keeps the order, so an "About" sent after it answers last.
    void send(const QByteArray& command, const QByteArray& data, int sender = 0)
    {
        const int abouts = rig.actionsNamed("About").size();
        QByteArray c = command;
        QByteArray d = data;
        rig.kernel->AdminCommand(c, d, sender > 0 ? sender : admin, nullptr);
        QByteArray about = "About";
        QByteArray none;
        rig.kernel->AdminCommand(about, none, admin, nullptr);
        QVERIFY(rig.waitAction("About", abouts + 1));
    }
    QByteArray ask(const QByteArray& command, const QByteArray& data)
    {
        send(command, data);
        const QList<RigAction> a = rig.actionsNamed(command);
        return a.isEmpty() ? QByteArray() : a.last().data;
    }
    int meter(const QString& name)
    {
        const int id = tdb.scalar(QStringLiteral("INSERT INTO \"Objects\" (\"Id_owner\") VALUES (0) RETURNING \"Id\"")).toInt();
        tdb.exec(QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Type\", \"Value\", \"Description\") "
                                "VALUES (?, 'name', 10, ?, 'Name of object')"),
                 {id, name.toUtf8()});
        return id;
    }
    int clerk()
    {
        return tdb.scalar(QStringLiteral("INSERT INTO \"Connections\" (\"Login\", \"Password\", \"Admin\") "
                                         "VALUES ('clerk', 'x', false) RETURNING \"Id\""))
            .toInt();
    }
    void deleteMeter(int id) { send("Delete_objects", stream11([&](QDataStream& s) { s << QList<quint32>{quint32(id)}; })); }
    void deleteUser(int id) { send("Fix_user", stream11([&](QDataStream& s) { s << qint32(-id); })); }

    MeterTestDb tdb;
    WattRig rig;
    int admin = 0;
};

using Case = WriterGuards::Case<SaveRig, QByteArray>;
using Writer = WriterGuards::Writer<SaveRig, QByteArray, Answer>;

EnergoObject renamed(int id)
{
    EnergoObject o;
    o.id = id;
    CardsProperty p;
    p.Name = QStringLiteral("name");
    p.Type = 10;
    p.Value = "Mine";
    p.Description = QStringLiteral("Name of object");
    o.card = {p};
    return o;
}

// The version of the card of meter id as a "Get_card" read gives it.
QByteArray loadedVersion(SaveRig& r, int id)
{
    QDataStream card(r.ask("Get_card", stream11([&](QDataStream& s) { s << qint32(id); })));
    card.setVersion(QDataStream::Qt_4_5);
    qint32 cardId = 0;
    EnergoObject read;
    card >> cardId >> read;
    return ObjectCard::rowsVersion(read.card);
}

// A card save made on the version of the card a "Get_card" read gave, after someone else renamed the meter
// or deleted it.
Case cardCase(Made made)
{
    const char* name = made == Made::Stale ? "made on a card changed since" : made == Made::Gone ? "meter deleted" : "made on the card as stored";
    return Case{name, made, [made](SaveRig& r) {
                    const int id = r.meter(QStringLiteral("Feeder"));
                    const QByteArray loaded = loadedVersion(r, id);
                    if (made == Made::Stale)
                        r.tdb.exec(QStringLiteral("UPDATE \"Objects_property\" SET \"Value\" = ? WHERE \"Id_objects\" = ?"),
                                   {QByteArray("Theirs"), id});
                    else if (made == Made::Gone)
                        r.deleteMeter(id);
                    return stream11([&](QDataStream& s) { s << QList<EnergoObject>{renamed(id)} << QMap<qint32, QByteArray>{{id, loaded}}; });
                }};
}

// A save that names versions but not the true one of each card: one forged on a card nobody
// changed, or one card of two named while the other was changed meanwhile.
Case forgedCase(bool unnamed)
{
    return Case{unnamed ? "one card of two named, the other changed since" : "a forged version", Made::Stale,
                [unnamed](SaveRig& r) {
                    const int named = r.meter(QStringLiteral("Feeder"));
                    const QByteArray loaded = loadedVersion(r, named);
                    if (!unnamed)
                        return stream11([&](QDataStream& s) {
                            s << QList<EnergoObject>{renamed(named)} << QMap<qint32, QByteArray>{{named, QByteArray("forged")}};
                        });
                    const int other = r.meter(QStringLiteral("Main"));
                    r.tdb.exec(QStringLiteral("UPDATE \"Objects_property\" SET \"Value\" = ? WHERE \"Id_objects\" = ?"),
                               {QByteArray("Theirs"), other});
                    return stream11([&](QDataStream& s) {
                        s << QList<EnergoObject>{renamed(named), renamed(other)}
                          << QMap<qint32, QByteArray>{{named, loaded}};
                    });
                }};
}

QByteArray userChange(int id, const QByteArray* version)
{
    return stream11([&](QDataStream& s) {
        s << qint32(id) << QStringLiteral("clerk") << QString() << QStringLiteral("changed") << false;
        if (version)
            s << *version;
    });
}

QByteArray rightsChange(int user, int meter)
{
    return stream11([&](QDataStream& s) { s << qint32(1) << qint32(user) << QList<qint32>{meter} << QList<qint32>{} << QList<qint32>{300}; });
}

QList<Writer> writers()
{
    return {
        {"Add_new_objects", Answer::NoRoom, "a new meter is made on its owner only, and a refusal is not answered",
         {{"owner deleted", Made::Gone, [](SaveRig& r) {
               const int owner = r.meter(QStringLiteral("Feeder"));
               r.deleteMeter(owner);
               return stream11([&](QDataStream& s) { s << qint32(owner) << QList<EnergoObject>{}; });
           }},
          {"owner living", Made::Stored, [](SaveRig& r) {
               const int owner = r.meter(QStringLiteral("Feeder"));
               return stream11([&](QDataStream& s) { s << qint32(owner) << QList<EnergoObject>{}; });
           }}}},
        {"Delete_objects", Answer::Tree, "a delete names the meters only",
         {{"deleted twice", Made::Gone, [](SaveRig& r) {
               const int id = r.meter(QStringLiteral("Feeder"));
               r.deleteMeter(id);
               return stream11([&](QDataStream& s) { s << QList<quint32>{quint32(id)}; });
           }},
          {"meter living", Made::Stored, [](SaveRig& r) {
               const int id = r.meter(QStringLiteral("Feeder"));
               return stream11([&](QDataStream& s) { s << QList<quint32>{quint32(id)}; });
           }}}},
        {"Update_objects", Answer::Cards, nullptr,
         {cardCase(Made::Stale), cardCase(Made::Gone), forgedCase(false), forgedCase(true), cardCase(Made::Stored)}},
        {"TestData", Answer::NoRoom, "a placement names the meter only, and is never answered",
         {{"meter deleted", Made::Gone, [](SaveRig& r) {
               const int id = r.meter(QStringLiteral("Feeder"));
               r.deleteMeter(id);
               MobData m;
               m.id = id;
               m.sens_1 = 5;
               return stream11([&](QDataStream& s) { s << m; });
           }},
          {"meter living", Made::Stored, [](SaveRig& r) {
               MobData m;
               m.id = r.meter(QStringLiteral("Feeder"));
               m.sens_1 = 5;
               return stream11([&](QDataStream& s) { s << m; });
           }}}},
        {"Fix_user", Answer::Why, nullptr,
         {{"made on an account changed since", Made::Stale, [](SaveRig& r) {
               const int id = r.clerk();
               const QByteArray loaded = AccountVersions::listed(r.ask("Get_user_list", QByteArray()), id, false);
               r.tdb.exec(QStringLiteral("UPDATE \"Connections\" SET \"Description\" = 'theirs' WHERE \"Id\" = ?"), {id});
               return userChange(id, &loaded);
           }},
          {"older panel, account deleted", Made::Gone, [](SaveRig& r) {
               const int id = r.clerk();
               r.deleteUser(id);
               return userChange(id, nullptr);
           }},
          {"deleted twice", Made::Gone, [](SaveRig& r) {
               const int id = r.clerk();
               r.deleteUser(id);
               return stream11([&](QDataStream& s) { s << qint32(-id); });
           }},
          {"made on the account as stored", Made::Stored, [](SaveRig& r) {
               const int id = r.clerk();
               const QByteArray loaded = AccountVersions::listed(r.ask("Get_user_list", QByteArray()), id, false);
               return userChange(id, &loaded);
           }}}},
        {"Fix_personal_setup_changes", Answer::NoRoom, "a change of rights names the rights only, and its answer is empty",
         {{"user deleted", Made::Gone, [](SaveRig& r) {
               const int id = r.clerk();
               const int meter = r.meter(QStringLiteral("Feeder"));
               r.deleteUser(id);
               return rightsChange(id, meter);
           }},
          {"meter deleted", Made::Gone, [](SaveRig& r) {
               const int id = r.clerk();
               const int meter = r.meter(QStringLiteral("Feeder"));
               r.deleteMeter(meter);
               return rightsChange(id, meter);
           }},
          {"user and meter living", Made::Stored, [](SaveRig& r) { return rightsChange(r.clerk(), r.meter(QStringLiteral("Feeder"))); }}}},
        {"Copy_personal_setup", Answer::NoRoom, "a copy names the users only, and its answer is empty",
         {{"target deleted", Made::Gone, [](SaveRig& r) {
               const int id = r.clerk();
               const int meter = r.meter(QStringLiteral("Feeder"));
               r.tdb.exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (1, ?, ?, 300)"), {r.admin, meter});
               r.deleteUser(id);
               return stream11([&](QDataStream& s) { s << qint32(1) << qint32(r.admin) << QList<qint32>{id}; });
           }},
          {"target living", Made::Stored, [](SaveRig& r) {
               const int id = r.clerk();
               const int meter = r.meter(QStringLiteral("Feeder"));
               r.tdb.exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (1, ?, ?, 300)"), {r.admin, meter});
               return stream11([&](QDataStream& s) { s << qint32(1) << qint32(r.admin) << QList<qint32>{id}; });
           }}}},
    };
}

// Why the answers to command do not say that it was stored; empty when one does.
QString refusalIn(SaveRig& r, const QByteArray& command, Answer kind, int before)
{
    const QList<RigAction> answers = r.rig.actionsNamed(command).mid(before);
    if (kind == Answer::Tree)
        return QStringLiteral("shows what is stored");
    if (kind == Answer::NoRoom) {
        for (const RigAction& a : answers) {
            if (!a.data.isEmpty())
                return QString();
        }
        return QStringLiteral("no room");
    }
    if (answers.size() != 1)
        return QString();
    QDataStream in(answers.first().data);
    in.setVersion(QDataStream::Qt_4_5);
    if (kind == Answer::Cards) {
        QList<EnergoObject> stored;
        readCheckedList(in, stored, 21);
    }
    QString why;
    in >> why;
    return in.status() == QDataStream::Ok ? why : QString();
}

// Every table the writers store in.
const QStringList kTables{QStringLiteral("Objects"), QStringLiteral("Objects_property"), QStringLiteral("Objects_cor"),
                          QStringLiteral("Connections"), QStringLiteral("Person_Setup")};

// The saved notices to every administrator's panel sent since the first actions, as "<kind> <payload
// in hex>".
QStringList panelNotices(SaveRig& r, int from)
{
    QStringList told;
    for (const RigAction& a : r.rig.bus.actions.mid(from)) {
        if (SavedNotices::isSavedNotice(a.command) && a.second == a.command && a.id == -1)
            told << QString::fromLatin1(a.command + ' ' + a.data.toHex());
    }
    return told;
}

// What a case's send changed: the tables before and after, and where the answers and the actions
// of the send begin.
struct CaseRun
{
    QString before;
    QString after;
    int answered = 0;
    int told = 0;
};

// Builds case index (writer * 100 + case) of the writers on r and sends it as the administrator.
CaseRun runCase(SaveRig& r, const QByteArray& command, int index)
{
    const QByteArray request = writers().at(index / 100).cases.at(index % 100).request(r);
    CaseRun run;
    run.before = WriterGuards::tablesText(r.tdb.db(), kTables);
    run.answered = r.rig.actionsNamed(command).size();
    run.told = r.rig.bus.actions.size();
    r.send(command, request);
    run.after = WriterGuards::tablesText(r.tdb.db(), kTables);
    return run;
}

} // namespace

class TestWattserverSaves : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { setDatabaseRetryInterval(0); }
    void everyWriterHasItsCases();
    void refusedSaveStoresNothing_data();
    void refusedSaveStoresNothing();
    void storedWriteTellsThePanels_data();
    void storedWriteTellsThePanels();
    void writerRefusedToClerkIsAnswered_data();
    void writerRefusedToClerkIsAnswered();
    void cardSaveTheDatabaseRefusesIsAnswered_data();
    void cardSaveTheDatabaseRefusesIsAnswered();

private:
    static void addCaseRows(bool stores);
};

void TestWattserverSaves::everyWriterHasItsCases()
{
    // Every name the dispatch compares with, so a branch added to it must be placed.
    const QList<QByteArray> taken = WriterGuards::dispatchedNames(QStringLiteral(SOURCE_DIR "/servers/Wattserver/wattcommands.cpp"));
    QVERIFY(taken.size() > 15);
    QCOMPARE(WriterGuards::placementProblem(taken, Wattserver::writingCommands(), Wattserver::readingCommands()), QString());
    QCOMPARE(WriterGuards::casesProblem(writers(), Wattserver::writingCommands()), QString());
}

void TestWattserverSaves::refusedSaveStoresNothing_data()
{
    addCaseRows(false);
}

void TestWattserverSaves::refusedSaveStoresNothing()
{
    QFETCH(bool, sqlite);
    QFETCH(QByteArray, command);
    QFETCH(int, kind);
    QFETCH(int, index);
    SaveRig r(sqlite);
    REQUIRE_METER_DB(r.tdb);
    QVERIFY(r.start());
    const CaseRun run = runCase(r, command, index);
    QCOMPARE(run.after, run.before);
    QVERIFY2(!refusalIn(r, command, Answer(kind), run.answered).isEmpty(), "answered as stored");
    QCOMPARE(panelNotices(r, run.told), QStringList());
}

void TestWattserverSaves::storedWriteTellsThePanels_data()
{
    addCaseRows(true);
}

// Every writer of the server's own list, made on what is stored: it is stored, its answer (where it
// has room) says so, and every administrator's panel is told with a saved notice.
void TestWattserverSaves::storedWriteTellsThePanels()
{
    QFETCH(bool, sqlite);
    QFETCH(QByteArray, command);
    QFETCH(int, kind);
    QFETCH(int, index);
    QCOMPARE(WriterGuards::storedCasesProblem(writers(), Wattserver::writingCommands()), QString());
    SaveRig r(sqlite);
    REQUIRE_METER_DB(r.tdb);
    QVERIFY(r.start());
    const CaseRun run = runCase(r, command, index);
    QVERIFY2(run.after != run.before, "nothing stored");
    if (Answer(kind) == Answer::Cards || Answer(kind) == Answer::Why)
        QCOMPARE(refusalIn(r, command, Answer(kind), run.answered), QString());
    QVERIFY2(!panelNotices(r, run.told).isEmpty(), "no administrator's panel told");
}

// One row per case of every writer on each back end, the refused cases or those that store.
void TestWattserverSaves::addCaseRows(bool stores)
{
    QTest::addColumn<bool>("sqlite");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("index");
    const QList<Writer> all = writers();
    WriterGuards::addCaseRows(
        all,
        [&all](QTestData& row, bool sqlite, int w, int i) {
            row << sqlite << QByteArray(all.at(w).command) << int(all.at(w).answer) << w * 100 + i;
        },
        stores);
}

void TestWattserverSaves::writerRefusedToClerkIsAnswered_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("kind");
    QTest::newRow("Update_objects") << QByteArray("Update_objects") << int(Answer::Cards);
    QTest::newRow("Fix_user") << QByteArray("Fix_user") << int(Answer::Why);
    QTest::newRow("Fix_personal_setup_changes") << QByteArray("Fix_personal_setup_changes") << int(Answer::NoRoom);
    QTest::newRow("Copy_personal_setup") << QByteArray("Copy_personal_setup") << int(Answer::NoRoom);
}

// A user who is no administrator sends a writer's save: nothing is stored, and the editor waiting
// for the answer gets one, with the reason where the answer has room for it.
void TestWattserverSaves::writerRefusedToClerkIsAnswered()
{
    QFETCH(QByteArray, command);
    QFETCH(int, kind);
    SaveRig r(false);
    REQUIRE_METER_DB(r.tdb);
    QVERIFY(r.start());
    const int clerk = r.clerk();
    const int meter = r.meter(QStringLiteral("Feeder"));
    QByteArray request;
    if (command == "Update_objects")
        request = stream11([&](QDataStream& s) { s << QList<EnergoObject>{renamed(meter)} << QMap<qint32, QByteArray>{}; });
    else if (command == "Fix_user")
        request = userChange(clerk, nullptr);
    else if (command == "Fix_personal_setup_changes")
        request = rightsChange(clerk, meter);
    else
        request = stream11([&](QDataStream& s) { s << qint32(1) << qint32(r.admin) << QList<qint32>{clerk}; });
    const QStringList tables{QStringLiteral("Objects_property"), QStringLiteral("Connections"), QStringLiteral("Person_Setup")};
    const QString before = WriterGuards::tablesText(r.tdb.db(), tables);
    r.send(command, request, clerk);
    QCOMPARE(WriterGuards::tablesText(r.tdb.db(), tables), before);
    const QList<RigAction> answers = r.rig.actionsNamed(command);
    QCOMPARE(answers.size(), 1);
    if (Answer(kind) != Answer::NoRoom)
        QCOMPARE(refusalIn(r, command, Answer(kind), 0), QStringLiteral("administrators only"));
}

void TestWattserverSaves::cardSaveTheDatabaseRefusesIsAnswered_data()
{
    QTest::addColumn<bool>("sqlite");
    QTest::newRow("postgres") << false;
    QTest::newRow("sqlite") << true;
}

// A card save made on the card as stored that the database refuses half-way stores nothing, and
// the editor waiting for the answer is told so rather than left waiting.
void TestWattserverSaves::cardSaveTheDatabaseRefusesIsAnswered()
{
    QFETCH(bool, sqlite);
    SaveRig r(sqlite);
    REQUIRE_METER_DB(r.tdb);
    QVERIFY(r.start());
    const int id = r.meter(QStringLiteral("Feeder"));
    const QByteArray loaded = loadedVersion(r, id);
    // The second row of the new card is refused by the database, after the first was written.
    if (sqlite) {
        QVERIFY(r.tdb.exec(QStringLiteral("CREATE TRIGGER refuse_row BEFORE INSERT ON \"Objects_property\" "
                                          "WHEN NEW.\"Name\" = 'refused' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    } else {
        // DDL is not prepared.
        QSqlQuery ddl(r.tdb.db());
        QVERIFY(ddl.exec(QStringLiteral("CREATE FUNCTION refuse_row() RETURNS trigger LANGUAGE plpgsql AS "
                                        "$$BEGIN IF NEW.\"Name\" = 'refused' THEN RAISE EXCEPTION 'refused'; END IF; "
                                        "RETURN NEW; END$$")));
        QVERIFY(ddl.exec(QStringLiteral("CREATE TRIGGER refuse_row BEFORE INSERT ON \"Objects_property\" "
                                        "FOR EACH ROW EXECUTE FUNCTION refuse_row()")));
    }
    EnergoObject card = renamed(id);
    CardsProperty extra = card.card.first();
    extra.Name = QStringLiteral("refused");
    card.card.append(extra);
    const QStringList tables{QStringLiteral("Objects"), QStringLiteral("Objects_property")};
    const QString before = WriterGuards::tablesText(r.tdb.db(), tables);
    r.send("Update_objects", stream11([&](QDataStream& s) { s << QList<EnergoObject>{card} << QMap<qint32, QByteArray>{{id, loaded}}; }));
    QCOMPARE(WriterGuards::tablesText(r.tdb.db(), tables), before);
    QCOMPARE(refusalIn(r, "Update_objects", Answer::Cards, 0), QStringLiteral("the database did not store it"));
}

QTEST_GUILESS_MAIN(TestWattserverSaves)
#include "tst_wattserver_saves.moc"
