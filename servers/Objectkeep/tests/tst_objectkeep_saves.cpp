// Every command the objects server takes is placed as a reader or a writer, and every writer is
// sent a save made on rows someone else changed since they were read, and one for a target
// deleted meanwhile: neither may change anything stored, nor be answered or announced as stored.
// A save made on what is stored is stored and tells every administrator's panel.

#include "objectkeeptest.h"

#include "common/objectcard.h"
#include "common/savednotices.h"
#include "testsupport/accountversions.h"
#include "testsupport/writerguards.h"

namespace {

using WriterGuards::Made;

// How a writer's answer tells that nothing was stored.
enum class Answer {
    Rows,   // id, then why (empty when stored), then the version stored
    Why,    // why first (empty when stored)
    Code,   // one qint32, 0 when stored
    NoRoom, // never answered, or with an empty payload: the frame has no room for a reason
};

struct Request
{
    QByteArray data;
    int id = 0; // the id a rows answer names
};

using Case = WriterGuards::Case<KernelFixture, Request>;
using Writer = WriterGuards::Writer<KernelFixture, Request, Answer>;

QByteArray idOnly(qint32 id)
{
    return stream11([&](QDataStream& s) { s << id; });
}

QByteArray versionOf(KernelFixture& fx, const QByteArray& reading, qint32 id)
{
    return ObjectCard::version(fx.ask(reading, idOnly(id), fx.admin));
}

int truck(KernelFixture& fx)
{
    const int id = TestBuild::addObject(fx.db(), QStringLiteral("Truck"), QStringLiteral("123"), {1});
    TestBuild::addCommand(fx.db(), id, QStringLiteral("Guard"), 3, QStringLiteral("Guard on"), "Radioinlet1",
                          {TestBuild::Param{QStringLiteral("mode"), "on", QStringLiteral("Mode"), 1}});
    return id;
}

void deleteObject(KernelFixture& fx, int id)
{
    fx.send("Fix_object_v2", idOnly(-id), fx.admin);
}

// A template of the administrator's with one card row, one sensor and one command with a parameter.
int ownTemplate(KernelFixture& fx)
{
    fx.send("Fix_template_desc_v2", stream11([](QDataStream& s) { s << qint32(0) << QByteArray("Own"); }), fx.admin);
    const int number = fx.count(QStringLiteral("SELECT max(\"Owner\") FROM \"Templates\" WHERE \"Class\" = 't'"));
    fx.send("Save_template_card_v2",
            stream11([&](QDataStream& s) { s << qint32(number) << qint32(1) << card(QStringLiteral("model"), "M"); }), fx.admin);
    fx.send("Save_template_sensors_v2",
            stream11([&](QDataStream& s) { s << qint32(number) << qint32(1) << sensor(QStringLiteral("speed"), 1); }), fx.admin);
    fx.send("Save_template_controls_v2", stream11([&](QDataStream& s) {
                s << qint32(number) << qint32(1) << command(QStringLiteral("Guard"), 3, 1) << param("mode", "on", 1);
            }),
            fx.admin);
    return number;
}

// The version an administrator's answer to reading ends with (a 32-byte digest after its length).
QByteArray endVersion(KernelFixture& fx, const QByteArray& reading)
{
    const QByteArray full = fx.ask(reading, QByteArray(), fx.admin);
    QDataStream in(full.right(4 + 32));
    in.setVersion(QDataStream::Qt_4_5);
    QByteArray version;
    in >> version;
    return version;
}

QByteArray templateListVersion(KernelFixture& fx)
{
    return endVersion(fx, "Get_template_list_v2");
}

void deleteTemplate(KernelFixture& fx, int number)
{
    fx.send("Fix_template_desc_v2", idOnly(-number), fx.admin);
}

// A rows save (object or template) made on the version read before someone else's change, or
// for a target deleted meanwhile.
Case rowsCase(Made made, const char* reading, const QString& change, const std::function<int(KernelFixture&)>& target,
              const std::function<void(KernelFixture&, int)>& remove, const std::function<void(QDataStream&)>& rows)
{
    const char* name = made == Made::Stale ? "made on rows changed since" : made == Made::Gone ? "target deleted" : "made on the rows as stored";
    return Case{name, made, [=](KernelFixture& fx) {
                    const int id = target(fx);
                    const QByteArray loaded = versionOf(fx, reading, id);
                    if (made == Made::Stale)
                        fx.tdb.exec(change, {id});
                    else if (made == Made::Gone)
                        remove(fx, id);
                    return Request{stream11([&](QDataStream& s) {
                                       s << qint32(id);
                                       rows(s);
                                       s << loaded;
                                   }),
                                   id};
                }};
}

QList<Case> rowsCases(const char* reading, const QString& change, const std::function<int(KernelFixture&)>& target,
                      const std::function<void(KernelFixture&, int)>& remove, const std::function<void(QDataStream&)>& rows)
{
    return {rowsCase(Made::Stale, reading, change, target, remove, rows), rowsCase(Made::Gone, reading, change, target, remove, rows),
            rowsCase(Made::Stored, reading, change, target, remove, rows)};
}

QList<Case> objectRows(const char* reading, const char* change, const std::function<void(QDataStream&)>& rows)
{
    return rowsCases(reading, QLatin1String(change), truck, deleteObject, rows);
}

QList<Case> templateRows(const char* reading, const char* change, const std::function<void(QDataStream&)>& rows)
{
    return rowsCases(reading, QLatin1String(change), ownTemplate, deleteTemplate, rows);
}

// A "_multi" request carrying one row to a living object and one deleted meanwhile.
Case multiCase(const std::function<void(QDataStream&)>& row)
{
    return Case{"one of the objects deleted", Made::Gone, [=](KernelFixture& fx) {
                    const int alive = truck(fx);
                    const int gone = TestBuild::addObject(fx.db(), QStringLiteral("Bus"), QStringLiteral("456"));
                    deleteObject(fx, gone);
                    return Request{stream11([&](QDataStream& s) {
                        s << true << QList<int>{alive, gone};
                        row(s);
                    })};
                }};
}

// The same row carried to two living objects.
Case multiStored(const std::function<void(QDataStream&)>& row)
{
    return Case{"every object living", Made::Stored, [=](KernelFixture& fx) {
                    const int one = truck(fx);
                    const int two = TestBuild::addObject(fx.db(), QStringLiteral("Bus"), QStringLiteral("456"));
                    return Request{stream11([&](QDataStream& s) {
                        s << true << QList<int>{one, two};
                        row(s);
                    })};
                }};
}

QByteArray objectListVersion(KernelFixture& fx)
{
    return endVersion(fx, "Get_objects");
}

QByteArray treeVersion(KernelFixture& fx)
{
    return endVersion(fx, "Get_full_objects_tree");
}

int deputy(KernelFixture& fx)
{
    return TestBuild::addUserStored(fx.db(), QStringLiteral("deputy"), QStringLiteral("pw"), false);
}

void deleteUser(KernelFixture& fx, int id)
{
    fx.send("Fix_user", idOnly(-id), fx.admin);
}

QByteArray userChange(int id, const QByteArray* version)
{
    return stream11([&](QDataStream& s) {
        s << qint32(id) << QStringLiteral("deputy") << QString() << QStringLiteral("changed") << QString() << QString() << false;
        if (version)
            s << *version;
    });
}

QList<Writer> writers()
{
    return {
        {"Save_params", Answer::NoRoom, "a value is set by its name, and the frame is never answered",
         {{"command's object deleted", Made::Gone, [](KernelFixture& fx) {
               const int id = truck(fx);
               const int commandId = fx.count(QStringLiteral("SELECT \"Id\" FROM \"Commands\" WHERE \"Id_object\" = ?"), {id});
               deleteObject(fx, id);
               return Request{stream11([&](QDataStream& s) { s << qint32(id) << qint32(commandId) << qint32(1) << QByteArray("mode") << QByteArray("off"); })};
           }},
          {"command's object living", Made::Stored, [](KernelFixture& fx) {
               const int id = truck(fx);
               const int commandId = fx.count(QStringLiteral("SELECT \"Id\" FROM \"Commands\" WHERE \"Id_object\" = ?"), {id});
               return Request{stream11([&](QDataStream& s) { s << qint32(id) << qint32(commandId) << qint32(1) << QByteArray("mode") << QByteArray("off"); })};
           }}}},
        {"Save_object_card_v2", Answer::Rows, nullptr,
         objectRows("Get_object_card_v2", "UPDATE \"Objects_property\" SET \"Value\" = 'Other' WHERE \"Id_objects\" = ? AND \"Name\" = 'name'",
                    [](QDataStream& s) { s << qint32(2) << card(QStringLiteral("name"), "Mine") << card(QStringLiteral("modem"), "123"); })},
        {"Update_object_card_field", Answer::Rows, nullptr,
         objectRows("Get_object_card_v2", "UPDATE \"Objects_property\" SET \"Value\" = 'Other' WHERE \"Id_objects\" = ? AND \"Name\" = 'name'",
                    [](QDataStream& s) { s << QMap<qint32, CardsProperty>{{0, card(QStringLiteral("name"), "Mine")}}; })},
        {"Fix_property_multi_objs_v2", Answer::NoRoom, "it carries one row to many objects and is never answered",
         {multiCase([](QDataStream& s) { s << card(QStringLiteral("colour"), "red"); }),
          multiStored([](QDataStream& s) { s << card(QStringLiteral("colour"), "red"); })}},
        {"Fix_object_v2", Answer::Rows, nullptr,
         {{"renamed on a list changed since", Made::Stale, [](KernelFixture& fx) {
               const int id = truck(fx);
               const QByteArray loaded = objectListVersion(fx);
               fx.tdb.exec(QStringLiteral("UPDATE \"Objects_property\" SET \"Value\" = 'Theirs' WHERE \"Id_objects\" = ? AND \"Name\" = 'name'"), {id});
               return Request{stream11([&](QDataStream& s) { s << qint32(id) << QByteArray("Mine") << loaded; }), id};
           }},
          {"renamed after it was deleted", Made::Gone, [](KernelFixture& fx) {
               const int id = truck(fx);
               const QByteArray loaded = objectListVersion(fx);
               deleteObject(fx, id);
               return Request{stream11([&](QDataStream& s) { s << qint32(id) << QByteArray("Mine") << loaded; }), id};
           }},
          {"renamed by an editor without versions after it was deleted", Made::Gone, [](KernelFixture& fx) {
               const int id = truck(fx);
               deleteObject(fx, id);
               return Request{stream11([&](QDataStream& s) { s << qint32(id) << QByteArray("Mine"); }), id};
           }},
          {"deleted twice", Made::Gone, [](KernelFixture& fx) {
               const int id = truck(fx);
               deleteObject(fx, id);
               fx.kernel.clear();
               return Request{idOnly(-id), -id};
           }},
          {"renamed on the list as stored", Made::Stored, [](KernelFixture& fx) {
               const int id = truck(fx);
               const QByteArray loaded = objectListVersion(fx);
               return Request{stream11([&](QDataStream& s) { s << qint32(id) << QByteArray("Mine") << loaded; }), id};
           }},
          {"created", Made::Stored, [](KernelFixture&) {
               return Request{stream11([&](QDataStream& s) { s << qint32(0) << QByteArray("New"); })};
           }},
          {"deleted", Made::Stored, [](KernelFixture& fx) {
               const int id = truck(fx);
               return Request{idOnly(-id), -id};
           }}}},
        {"Save_sensors_v2", Answer::Rows, nullptr,
         objectRows("Get_sensors_v2", "UPDATE \"Sensors\" SET \"Name\" = 'other' WHERE \"Id_objects\" = ?",
                    [](QDataStream& s) { s << qint32(1) << sensor(QStringLiteral("mine"), 1); })},
        {"Fix_sensor_multi_objs_v2", Answer::NoRoom, "it carries one sensor to many objects and is never answered",
         {multiCase([](QDataStream& s) { s << sensor(QStringLiteral("fuel"), 7); }),
          multiStored([](QDataStream& s) { s << sensor(QStringLiteral("fuel"), 7); })}},
        {"Save_command_desc_v2", Answer::Rows, nullptr,
         objectRows("Get_command_desc_v2", "UPDATE \"Commands\" SET \"Name\" = 'Other' WHERE \"Id_object\" = ?",
                    [](QDataStream& s) { s << qint32(1) << command(QStringLiteral("Mine"), 4, 0); })},
        {"Fix_cmd_desc_multi_objs_v2", Answer::NoRoom, "it carries one command to many objects and is never answered",
         {multiCase([](QDataStream& s) { s << command(QStringLiteral("Lamp"), 7, 0); }),
          multiStored([](QDataStream& s) { s << command(QStringLiteral("Lamp"), 7, 0); })}},
        {"Save_objects_tree", Answer::Why, nullptr,
         {{"made on a tree changed since", Made::Stale, [](KernelFixture& fx) {
               const int id = truck(fx);
               const QByteArray loaded = treeVersion(fx);
               fx.tdb.exec(QStringLiteral("INSERT INTO \"Groups\" (\"Id\", \"Name\", \"IsRoot\") VALUES (5, 'Theirs', true)"));
               return Request{stream11([&](QDataStream& s) { s << qint32(1) << qint32(1) << qint32(0) << QByteArray("Mine") << qint32(1) << qint32(1) << qint32(id) << loaded; })};
           }},
          {"a member deleted since it was read", Made::Gone, [](KernelFixture& fx) {
               const int id = truck(fx);
               fx.tdb.exec(QStringLiteral("INSERT INTO \"Groups\" (\"Id\", \"Name\", \"IsRoot\") VALUES (1, 'Fleet', true)"));
               fx.tdb.exec(QStringLiteral("INSERT INTO \"Groups_objects\" (\"Id_group\", \"Id_object\") VALUES (1, ?)"), {id});
               const QByteArray loaded = treeVersion(fx);
               deleteObject(fx, id);
               return Request{stream11([&](QDataStream& s) { s << qint32(1) << qint32(1) << qint32(0) << QByteArray("Mine") << qint32(1) << qint32(1) << qint32(id) << loaded; })};
           }},
          {"made on the tree as stored", Made::Stored, [](KernelFixture& fx) {
               const int id = truck(fx);
               const QByteArray loaded = treeVersion(fx);
               return Request{stream11([&](QDataStream& s) { s << qint32(1) << qint32(1) << qint32(0) << QByteArray("Mine") << qint32(1) << qint32(1) << qint32(id) << loaded; })};
           }}}},
        {"Fix_user", Answer::Why, nullptr,
         {{"made on an account changed since", Made::Stale, [](KernelFixture& fx) {
               const int id = deputy(fx);
               const QByteArray loaded = AccountVersions::listed(fx.ask("Get_user_list", QByteArray(), fx.admin), id, true);
               fx.tdb.exec(QStringLiteral("UPDATE \"Connections\" SET \"Description\" = 'theirs' WHERE \"Id\" = ?"), {id});
               return Request{userChange(id, &loaded)};
           }},
          {"older panel, account deleted", Made::Gone, [](KernelFixture& fx) {
               const int id = deputy(fx);
               deleteUser(fx, id);
               return Request{userChange(id, nullptr)};
           }},
          {"deleted twice", Made::Gone, [](KernelFixture& fx) {
               const int id = deputy(fx);
               deleteUser(fx, id);
               fx.kernel.clear();
               return Request{idOnly(-id)};
           }},
          {"made on the account as stored", Made::Stored, [](KernelFixture& fx) {
               const int id = deputy(fx);
               const QByteArray loaded = AccountVersions::listed(fx.ask("Get_user_list", QByteArray(), fx.admin), id, true);
               return Request{userChange(id, &loaded)};
           }}}},
        {"Fix_personal_setup_changes", Answer::NoRoom, "a change of rights names the rights only, and its answer is empty",
         {{"user deleted", Made::Gone, [](KernelFixture& fx) {
               const int id = deputy(fx);
               const int object = truck(fx);
               deleteUser(fx, id);
               return Request{stream11([&](QDataStream& s) { s << qint32(1) << qint32(id) << QList<int>{object} << QList<int>{} << QList<int>{201}; })};
           }},
          {"object deleted", Made::Gone, [](KernelFixture& fx) {
               const int id = deputy(fx);
               const int object = truck(fx);
               deleteObject(fx, object);
               return Request{stream11([&](QDataStream& s) { s << qint32(1) << qint32(id) << QList<int>{object} << QList<int>{} << QList<int>{201}; })};
           }},
          {"user and object living", Made::Stored, [](KernelFixture& fx) {
               const int id = deputy(fx);
               const int object = truck(fx);
               return Request{stream11([&](QDataStream& s) { s << qint32(1) << qint32(id) << QList<int>{object} << QList<int>{} << QList<int>{201}; })};
           }}}},
        {"Copy_personal_setup", Answer::NoRoom, "a copy names the users only, and its answer is empty",
         {{"target deleted", Made::Gone, [](KernelFixture& fx) {
               const int id = deputy(fx);
               const int object = truck(fx);
               TestBuild::addRight(fx.db(), fx.holder, object, 201);
               deleteUser(fx, id);
               return Request{stream11([&](QDataStream& s) { s << qint32(1) << qint32(fx.holder) << QList<int>{id}; })};
           }},
          {"target living", Made::Stored, [](KernelFixture& fx) {
               const int id = deputy(fx);
               const int object = truck(fx);
               TestBuild::addRight(fx.db(), fx.holder, object, 201);
               return Request{stream11([&](QDataStream& s) { s << qint32(1) << qint32(fx.holder) << QList<int>{id}; })};
           }}}},
        {"Fix_template_desc_v2", Answer::Rows, nullptr,
         {{"renamed on a list changed since", Made::Stale, [](KernelFixture& fx) {
               const int number = ownTemplate(fx);
               const QByteArray loaded = templateListVersion(fx);
               fx.tdb.exec("UPDATE \"Templates\" SET \"Description\" = 'Theirs' WHERE \"Owner\" = ? AND \"Class\" = 't'", {number});
               return Request{stream11([&](QDataStream& s) { s << qint32(number) << QByteArray("Mine") << loaded; }), number};
           }},
          {"renamed after it was deleted", Made::Gone, [](KernelFixture& fx) {
               const int number = ownTemplate(fx);
               const QByteArray loaded = templateListVersion(fx);
               deleteTemplate(fx, number);
               return Request{stream11([&](QDataStream& s) { s << qint32(number) << QByteArray("Mine") << loaded; }), number};
           }},
          {"renamed by an editor without versions after it was deleted", Made::Gone, [](KernelFixture& fx) {
               const int number = ownTemplate(fx);
               deleteTemplate(fx, number);
               return Request{stream11([&](QDataStream& s) { s << qint32(number) << QByteArray("Mine"); }), number};
           }},
          {"deleted twice", Made::Gone, [](KernelFixture& fx) {
               const int number = ownTemplate(fx);
               deleteTemplate(fx, number);
               return Request{idOnly(-number), -number};
           }},
          {"renamed on the list as stored", Made::Stored, [](KernelFixture& fx) {
               const int number = ownTemplate(fx);
               const QByteArray loaded = templateListVersion(fx);
               return Request{stream11([&](QDataStream& s) { s << qint32(number) << QByteArray("Mine") << loaded; }), number};
           }}}},
        {"Save_template_card_v2", Answer::Rows, nullptr,
         templateRows("Get_template_card_v2", "UPDATE \"Templates\" SET \"Description\" = 'Other' WHERE \"Owner\" = ? AND \"Class\" = 'p'",
                      [](QDataStream& s) { s << qint32(1) << card(QStringLiteral("model"), "Mine"); })},
        {"Save_template_sensors_v2", Answer::Rows, nullptr,
         templateRows("Get_template_sensors_v2", "UPDATE \"Templates\" SET \"Description\" = 'other' WHERE \"Owner\" = ? AND \"Class\" = 's'",
                      [](QDataStream& s) { s << qint32(1) << sensor(QStringLiteral("mine"), 2); })},
        {"Save_template_controls_v2", Answer::Rows, nullptr,
         templateRows("Get_template_controls_v2", "UPDATE \"Templates\" SET \"Name\" = 'Other' WHERE \"Owner\" = ? AND \"Class\" = 'c'",
                      [](QDataStream& s) { s << qint32(1) << command(QStringLiteral("Mine"), 4, 0); })},
        {"Create_obj_by_template_v2", Answer::Code, "it is made on the template as stored when it comes",
         {{"template deleted", Made::Gone, [](KernelFixture& fx) {
               const int number = ownTemplate(fx);
               deleteTemplate(fx, number);
               const QMap<QString, QString> props{{QStringLiteral("name"), QStringLiteral("New")}, {QStringLiteral("modem"), QStringLiteral("77")}};
               return Request{stream11([&](QDataStream& s) { s << qint32(number) << props; })};
           }},
          {"template living", Made::Stored, [](KernelFixture& fx) {
               const int number = ownTemplate(fx);
               const QMap<QString, QString> props{{QStringLiteral("name"), QStringLiteral("New")}, {QStringLiteral("modem"), QStringLiteral("77")}};
               return Request{stream11([&](QDataStream& s) { s << qint32(number) << props; })};
           }}}},
        {"Copy_template_v2", Answer::Code, "it is made on the template as stored when it comes",
         {{"source deleted", Made::Gone, [](KernelFixture& fx) {
               const int number = ownTemplate(fx);
               deleteTemplate(fx, number);
               return Request{stream11([&](QDataStream& s) { s << qint32(number) << QStringLiteral("Copy"); })};
           }},
          {"source living", Made::Stored, [](KernelFixture& fx) {
               const int number = ownTemplate(fx);
               return Request{stream11([&](QDataStream& s) { s << qint32(number) << QStringLiteral("Copy"); })};
           }}}},
    };
}

// Every table the commands write, as text: equal before and after when nothing was stored.
QString stored(KernelFixture& fx)
{
    return WriterGuards::tablesText(fx.db(), {QStringLiteral("Objects"), QStringLiteral("Objects_property"), QStringLiteral("Sensors"),
                                              QStringLiteral("Commands"), QStringLiteral("Params"), QStringLiteral("Connections"),
                                              QStringLiteral("Person_Setup"), QStringLiteral("Objects_permission"),
                                              QStringLiteral("Groups"), QStringLiteral("Groups_groups"), QStringLiteral("Groups_objects"),
                                              QStringLiteral("Templates")});
}

// Why the answers to command do not say that it was stored; empty when one does.
QString refusalIn(KernelFixture& fx, const QByteArray& command, Answer kind, int id)
{
    const QList<SentAction> answers = fx.answers(command);
    if (kind == Answer::NoRoom) {
        for (const SentAction& a : answers) {
            if (!a.a3.isEmpty())
                return QString();
        }
        return QStringLiteral("no room");
    }
    if (answers.size() != 1)
        return QString();
    const QByteArray bytes = answers.first().a3;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_5);
    if (kind == Answer::Rows) {
        const QString why = saveRefusal(bytes, id);
        return why == QLatin1String("<unreadable answer>") ? QString() : why;
    }
    if (kind == Answer::Code) {
        qint32 code = 0;
        in >> code;
        return in.status() == QDataStream::Ok && code != 0 ? QStringLiteral("code %1").arg(code) : QString();
    }
    QString why;
    in >> why;
    return in.status() == QDataStream::Ok ? why : QString();
}

// The saved notices sent to every administrator's panel, as "<kind> <payload in hex>".
QStringList panelNotices(KernelFixture& fx)
{
    QStringList told;
    for (const SentAction& a : fx.kernel.actions) {
        if (SavedNotices::isSavedNotice(a.a1) && a.a2 == a.a1 && a.id == -1)
            told << QString::fromLatin1(a.a1 + ' ' + a.a3.toHex());
    }
    return told;
}

} // namespace

class TestObjectkeepSaves : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void everyCommandIsPlaced();
    void everyWriterHasItsCases();
    void refusedSaveStoresNothing_data();
    void refusedSaveStoresNothing();
    void storedWriteTellsThePanels_data();
    void storedWriteTellsThePanels();

private:
    static void addCaseRows(bool stores);
    KernelFixture fx;
};

// One row per case of every writer, the refused cases or those that store.
void TestObjectkeepSaves::addCaseRows(bool stores)
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("index");
    const QList<Writer> all = writers();
    for (int w = 0; w < all.size(); ++w) {
        for (int i = 0; i < all.at(w).cases.size(); ++i) {
            if ((all.at(w).cases.at(i).made == Made::Stored) == stores)
                QTest::addRow("%s, %s", all.at(w).command, all.at(w).cases.at(i).name)
                    << QByteArray(all.at(w).command) << int(all.at(w).answer) << w * 100 + i;
        }
    }
}

void TestObjectkeepSaves::initTestCase()
{
    QVERIFY(fx.start());
}

void TestObjectkeepSaves::init()
{
    fx.reset();
}

void TestObjectkeepSaves::everyCommandIsPlaced()
{
    QVERIFY(TKernelObjectkeep::commandNames().size() > 30);
    QCOMPARE(WriterGuards::placementProblem(TKernelObjectkeep::commandNames(), TKernelObjectkeep::writingCommands(),
                                            TKernelObjectkeep::readingCommands()),
             QString());
}

void TestObjectkeepSaves::everyWriterHasItsCases()
{
    QCOMPARE(WriterGuards::casesProblem(writers(), TKernelObjectkeep::writingCommands()), QString());
}

void TestObjectkeepSaves::refusedSaveStoresNothing_data()
{
    addCaseRows(false);
}

void TestObjectkeepSaves::refusedSaveStoresNothing()
{
    QFETCH(QByteArray, command);
    QFETCH(int, kind);
    QFETCH(int, index);
    const Case c = writers().at(index / 100).cases.at(index % 100);
    const Request r = c.request(fx);
    const QString before = stored(fx);
    fx.kernel.clear();
    fx.send(command, r.data, fx.admin);
    QCOMPARE(stored(fx), before);
    QVERIFY2(!refusalIn(fx, command, Answer(kind), r.id).isEmpty(), "answered as stored");
    QCOMPARE(fx.notices("SavedCard"), QList<int>());
    QCOMPARE(fx.notices("SavedUser"), QList<int>());
    QCOMPARE(panelNotices(fx), QStringList());
}

void TestObjectkeepSaves::storedWriteTellsThePanels_data()
{
    addCaseRows(true);
}

// Every writer of the server's own lists, made on what is stored: it is stored, answered so where
// its answer has room, and every administrator's panel is told with a saved notice.
void TestObjectkeepSaves::storedWriteTellsThePanels()
{
    QFETCH(QByteArray, command);
    QFETCH(int, kind);
    QFETCH(int, index);
    QCOMPARE(WriterGuards::storedCasesProblem(writers(), TKernelObjectkeep::writingCommands()), QString());
    const Case c = writers().at(index / 100).cases.at(index % 100);
    const Request r = c.request(fx);
    const QString before = stored(fx);
    fx.kernel.clear();
    fx.send(command, r.data, fx.admin);
    QVERIFY2(stored(fx) != before, "nothing stored");
    if (Answer(kind) == Answer::Rows)
        QCOMPARE(refusalIn(fx, command, Answer(kind), r.id), QString());
    QVERIFY2(!panelNotices(fx).isEmpty(), "no administrator's panel told");
}

QTEST_GUILESS_MAIN(TestObjectkeepSaves)
#include "tst_objectkeep_saves.moc"
