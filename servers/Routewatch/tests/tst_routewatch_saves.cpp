// Every command of Routewatch is placed as a writer or a reader; the writers with a guard are sent
// a save made on rows another user changed since they were read, and one for a target deleted
// meanwhile: neither may change anything stored, nor be answered as stored. Each writer is also sent
// a save made on what is stored: the others who show it learn of it.

#include "servers/Routewatch/tests/rwrig.h"

#include "bus/workingadmcommands.h"
#include "common/savednotices.h"

#include "testsupport/testdb.h"
#include "testsupport/writerguards.h"

#include <QSqlQuery>

namespace {

using WriterGuards::Made;

// The case's name for each way it was made.
const char* caseName(Made made, const char* stale, const char* gone, const char* stored)
{
    return made == Made::Stale ? stale : made == Made::Gone ? gone : stored;
}

// User 1 is an administrator, user 2 a clerk, user 3 another administrator; graphic object 101 on objects layer 30, a rule on
// layer 40 (one section on 101), an interception plan on layer 50 (its reason "first"), alarm
// zone 60 holding 101, alarm 7 of user 1 at status 1, a comment "Called" of status 1.
struct SaveRig
{
    bool start()
    {
        rig.k->useDatabase(tdb.db());
        const QStringList rows{
            QStringLiteral("INSERT INTO \"Connections\" (\"Id\", \"Login\", \"Admin\") VALUES (1, 'a', true), (2, 'clerk', false), (3, 'b', true)"),
            QStringLiteral("INSERT INTO \"OpChk_Layers\" (\"Id\", \"Id_parent\", \"Desc\") VALUES (30, 1, 'Objects'),"
                           " (40, 2, 'Rule'), (50, 3, 'Plan'), (60, 4, 'Zone')"),
            QStringLiteral("INSERT INTO \"OpChk_GraphObjs\" (\"Id\", \"Id_layer\", \"Type\", \"Desc\", \"Points\")"
                           " VALUES (101, 30, 3, 'sq', '[(0, 0),(1000, 0),(1000, 1000),(0, 1000)]')"),
            QStringLiteral("INSERT INTO \"OpChk_Routes\" (\"Id_layer\", \"Check_time_type\", \"Objects\") VALUES (40, 1, '{5}'),"
                           " (50, 4, '{30}')"),
            QStringLiteral("INSERT INTO \"OpChk_RouteSects\" (\"Id_route\", \"N_section\", \"Desc\", \"Id_graphobjs\") VALUES"
                           " (40, 1, 'gate', '{101}'), (50, 0, 'post', '{101}'), (60, 0, '', '{101}')"),
            QStringLiteral("INSERT INTO \"OpChk_Perehvat\" (\"Patrol\", \"Closed_T\", \"Id_route\", \"N_section\") VALUES"
                           " ('first', 0, 50, -1), ('first', 1000, 50, 0)"),
            QStringLiteral("INSERT INTO archive.\"Alarms\" (\"Alarm\", \"Time_unix\", \"Id_object\", \"Status\", \"Id_connection\","
                           " \"Text\", \"X\", \"Y\") VALUES (7, 1000, 5, 1, 1, 'new', 0, 0)"),
            QStringLiteral("INSERT INTO \"AlarmComments\" (\"Status\", \"Text\") VALUES (1, 'Called')"),
        };
        for (const QString& sql : rows)
            if (!tdb.exec(sql))
                return false;
        return rig.k->loadMapGObjs() && rig.k->loadMapRoutes(rig.k->mapRoutes, 2, {})
            && rig.k->loadMapRoutes(rig.k->mapPerehvat, 3, {}) && rig.k->loadAlarmZones();
    }
    // What another instance's deletion of a layer leaves.
    void deleteLayer(int id)
    {
        for (const char* sql : {"DELETE FROM \"OpChk_Layers\" WHERE \"Id\" = ?", "DELETE FROM \"OpChk_Routes\" WHERE \"Id_layer\" = ?",
                                "DELETE FROM \"OpChk_RouteSects\" WHERE \"Id_route\" = ?",
                                "DELETE FROM \"OpChk_Perehvat\" WHERE \"Id_route\" = ?",
                                "DELETE FROM \"OpChk_GraphObjs\" WHERE \"Id_layer\" = ?",
                                "DELETE FROM \"Person_Setup\" WHERE \"Type\" = 2 AND \"Id_object\" = ?"})
            tdb.exec(QString::fromLatin1(sql), {id});
    }
    // What the writers store, as text lines.
    QString storedText()
    {
        const QStringList tables{QStringLiteral("OpChk_Layers"),     QStringLiteral("OpChk_GraphObjs"), QStringLiteral("OpChk_Routes"),
                                 QStringLiteral("OpChk_RouteSects"), QStringLiteral("OpChk_Perehvat"),  QStringLiteral("Person_Setup"),
                                 QStringLiteral("Params"),           QStringLiteral("AlarmComments")};
        return WriterGuards::tablesText(tdb.db(), tables) + QStringLiteral("\nAlarms: ")
            + tdb.scalar(QStringLiteral("SELECT string_agg(concat_ws(',', \"Alarm\", \"Status\", \"Text\"), ' | ' ORDER BY \"Id\")"
                                        " FROM archive.\"Alarms\"")).toString();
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
    return Case{caseName(made, "made on an object changed since", "object deleted", "made on the object as stored"), made, [made](SaveRig& r) {
                    const GraphObData loaded = *r.rig.k->mapGObjs.value(101);
                    if (made == Made::Stale)
                        r.tdb.exec(QStringLiteral("UPDATE \"OpChk_GraphObjs\" SET \"Desc\" = 'theirs' WHERE \"Id\" = 101"));
                    else if (made == Made::Gone)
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
    Triples,  // (kind, id, reason) up to (0, 0, 0): the item named refused, with the reason the case makes
    Why,      // qint32 result, then why it was not stored (empty when stored); a new layer: its id, or < 0
    Code,     // qint32 result, 0 when stored
    Switched, // "Set_check_mode": the time, then the rules switched
    Records,  // closings shown up to false, then why (empty when stored)
    Zones,    // the count of zones refused, then each with why and what it holds
    Alarm,    // the alarm or result, then why (empty when stored)
    Comments, // the comments as stored, then why
    NoRoom,   // empty or never answered: the frame has no room for a reason
};

using Writer = WriterGuards::Writer<SaveRig, QByteArray, Answer>;

// A rename of layer 30 made on its name as loaded, after someone else renamed or deleted it.
Case layerCase(Made made)
{
    return Case{caseName(made, "rename made on a name changed since", "rename of a layer deleted", "rename made on the name as stored"),
                made, [made](SaveRig& r) {
                    if (made == Made::Stale)
                        r.tdb.exec(QStringLiteral("UPDATE \"OpChk_Layers\" SET \"Desc\" = 'Theirs' WHERE \"Id\" = 30"));
                    else if (made == Made::Gone)
                        r.send("Fix_layer", body([](QDataStream& s) { s << qint32(-30); }));
                    r.rig.clear();
                    return body([](QDataStream& s) { s << qint32(30) << QStringLiteral("Mine") << false << QStringLiteral("Objects"); });
                }};
}

// An edit of the rule of layer 40 made on it as loaded, after someone else changed or deleted it.
Case ruleCase(Made made)
{
    return Case{caseName(made, "made on a rule changed since", "rule's layer deleted", "made on the rule as stored"), made, [made](SaveRig& r) {
                    const RouteData loaded = *r.rig.k->mapRoutes.value(40);
                    if (made == Made::Stale)
                        r.tdb.exec(QStringLiteral("UPDATE \"OpChk_Routes\" SET \"Objects\" = '{6}' WHERE \"Id_layer\" = 40"));
                    else if (made == Made::Gone)
                        r.deleteLayer(40);
                    RouteData mine = loaded;
                    mine.objects = {5, 8};
                    return body([&](QDataStream& s) {
                        s << qint32(0) << static_cast<const RouteData*>(&mine) << qint32(-1) << QList<int>{} << quint32(1)
                          << static_cast<const RouteData*>(&loaded);
                    });
                }};
}

// A change of plan 50's reason made on "first", after someone else changed it or deleted the plan.
Case planTextCase(Made made)
{
    return Case{caseName(made, "text made on one changed since", "text of a plan deleted", "text made on the one stored"), made, [made](SaveRig& r) {
                    if (made == Made::Stale)
                        r.tdb.exec(QStringLiteral("UPDATE \"OpChk_Perehvat\" SET \"Patrol\" = 'theirs' WHERE \"N_section\" = -1"));
                    else if (made == Made::Gone)
                        r.deleteLayer(50);
                    return body([](QDataStream& s) { s << qint32(50) << qint32(-1) << QStringLiteral("mine") << qint32(0) << QStringLiteral("first"); });
                }};
}

QByteArray rightsChange(int user, int layer)
{
    return body([&](QDataStream& s) { s << qint32(2) << qint32(user) << QList<int>{layer} << QList<int>{} << QList<int>{201}; });
}

QByteArray newRule(int parent, int objectsLayer)
{
    RouteData rule;
    rule.sections.append(RwRig::section(1, QStringLiteral("gate"), {}, -1, -1));
    GraphObData o(GraphObData::Polygone, 0);
    o.points = {QPoint(0, 0), QPoint(10, 0), QPoint(10, 10)};
    return body([&](QDataStream& s) {
        s << qint32(parent) << QStringLiteral("New") << static_cast<const RouteData*>(&rule) << qint32(objectsLayer)
          << QList<GraphObData*>{&o};
    });
}

QList<Writer> writers()
{
    return {
        {"Save_params", Answer::NoRoom, "a value is set by its name, and the frame is never answered",
         {{"command's object deleted", Made::Gone, [](SaveRig& r) {
               // As the object keeper deletes an object: its commands and their values go with it.
               r.tdb.exec(QStringLiteral("INSERT INTO \"Objects\" (\"Id\") VALUES (5)"));
               r.tdb.exec(QStringLiteral("INSERT INTO \"Commands\" (\"Id\", \"Id_object\", \"Name\") VALUES (9, 5, 'stop')"));
               r.tdb.exec(QStringLiteral("INSERT INTO \"Params\" (\"Id_command\", \"Name\", \"Value\") VALUES (9, 'mode', 'on')"));
               for (const char* sql : {"DELETE FROM \"Params\" WHERE \"Id_command\" = 9", "DELETE FROM \"Commands\" WHERE \"Id\" = 9",
                                       "DELETE FROM \"Objects\" WHERE \"Id\" = 5"})
                   r.tdb.exec(QString::fromLatin1(sql));
               return body([](QDataStream& s) { s << qint32(5) << qint32(9) << qint32(1) << QByteArray("mode") << QByteArray("off"); });
           }},
          {"command's object living", Made::Stored, [](SaveRig& r) {
               r.tdb.exec(QStringLiteral("INSERT INTO \"Objects\" (\"Id\") VALUES (5)"));
               r.tdb.exec(QStringLiteral("INSERT INTO \"Commands\" (\"Id\", \"Id_object\", \"Name\") VALUES (9, 5, 'stop')"));
               r.tdb.exec(QStringLiteral("INSERT INTO \"Params\" (\"Id_command\", \"Name\", \"Value\") VALUES (9, 'mode', 'on')"));
               return body([](QDataStream& s) { s << qint32(5) << qint32(9) << qint32(1) << QByteArray("mode") << QByteArray("off"); });
           }}}},
        {"Fix_personal_setup_changes", Answer::NoRoom, "a change of rights names the rights only, and its answer is empty",
         {{"user deleted", Made::Gone, [](SaveRig& r) {
               r.tdb.exec(QStringLiteral("DELETE FROM \"Connections\" WHERE \"Id\" = 2"));
               return rightsChange(2, 40);
           }},
          {"layer deleted", Made::Gone, [](SaveRig& r) {
               r.deleteLayer(40);
               return rightsChange(2, 40);
           }},
          {"user and layer living", Made::Stored, [](SaveRig&) { return rightsChange(2, 40); }}}},
        {"Copy_personal_setup", Answer::NoRoom, "a copy names the users only, and its answer is empty",
         {{"target deleted", Made::Gone, [](SaveRig& r) {
               r.tdb.exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (2, 1, 40, 201)"));
               r.tdb.exec(QStringLiteral("DELETE FROM \"Connections\" WHERE \"Id\" = 2"));
               return body([](QDataStream& s) { s << qint32(2) << qint32(1) << QList<int>{2}; });
           }},
          {"target living", Made::Stored, [](SaveRig& r) {
               r.tdb.exec(QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (2, 1, 40, 201)"));
               return body([](QDataStream& s) { s << qint32(2) << qint32(1) << QList<int>{2}; });
           }}}},
        {"Fix_layer", Answer::Why, nullptr,
         {layerCase(Made::Stale), layerCase(Made::Gone), layerCase(Made::Stored),
          {"new layer under a parent deleted", Made::Gone, [](SaveRig& r) {
               r.deleteLayer(30);
               return body([](QDataStream& s) { s << qint32(0) << qint32(30) << QStringLiteral("Child") << false; });
           }}}},
        {"Fix_graphobjects", Answer::Triples, nullptr,
         {graphCase(Made::Stale), graphCase(Made::Gone), graphCase(Made::Stored),
          {"deleted as loaded, changed since", Made::Stale, [](SaveRig& r) {
               const GraphObData loaded = *r.rig.k->mapGObjs.value(101);
               r.tdb.exec(QStringLiteral("UPDATE \"OpChk_GraphObjs\" SET \"Desc\" = 'theirs' WHERE \"Id\" = 101"));
               return body([&](QDataStream& s) {
                   s << qint32(-1) << QList<int>{101} << QList<GraphObData*>{const_cast<GraphObData*>(&loaded)};
               });
           }}}},
        {"Fix_routes", Answer::Triples, nullptr,
         {ruleCase(Made::Stale), ruleCase(Made::Gone), ruleCase(Made::Stored),
          {"deleted as loaded, changed since", Made::Stale, [](SaveRig& r) {
               const RouteData loaded = *r.rig.k->mapRoutes.value(40);
               r.tdb.exec(QStringLiteral("UPDATE \"OpChk_Routes\" SET \"Objects\" = '{6}' WHERE \"Id_layer\" = 40"));
               return body([&](QDataStream& s) { s << qint32(-1) << QList<int>{40} << quint32(1) << static_cast<const RouteData*>(&loaded); });
           }}}},
        {"Create_layers_route_gobjs", Answer::Code, "a new layer is made on its parent only",
         {{"parent deleted", Made::Gone, [](SaveRig& r) {
               r.tdb.exec(QStringLiteral("INSERT INTO \"OpChk_Layers\" (\"Id\", \"Id_parent\", \"Desc\") VALUES (41, 2, 'Rules')"));
               r.deleteLayer(41);
               return newRule(41, 30);
           }},
          {"objects' layer deleted", Made::Gone, [](SaveRig& r) {
               r.deleteLayer(30);
               return newRule(2, 30);
           }},
          {"parent and objects' layer living", Made::Stored, [](SaveRig&) { return newRule(2, 30); }}}},
        {"Set_check_mode", Answer::Switched, "a switch names the mode wanted only",
         {{"rule's layer deleted", Made::Gone, [](SaveRig& r) {
               r.deleteLayer(40);
               return body([](QDataStream& s) { s << qint32(1) << QList<int>{40}; });
           }},
          {"rule living", Made::Stored, [](SaveRig& r) {
               r.rig.clock = 2000; // a rule is in force from a moment after the epoch
               return body([](QDataStream& s) { s << qint32(1) << QList<int>{40}; });
           }}}},
        {"Set_perehvat_onoff", Answer::Switched, "a switch names the mode wanted only",
         {{"plan deleted", Made::Gone, [](SaveRig& r) {
               r.deleteLayer(50);
               return body([](QDataStream& s) { s << qint32(1) << QList<int>{50} << qint32(50); });
           }},
          {"plan living", Made::Stored, [](SaveRig& r) {
               r.rig.clock = 2000;
               return body([](QDataStream& s) { s << qint32(1) << QList<int>{50} << qint32(50); });
           }}}},
        {"Update_sects_perehvat", Answer::Records, nullptr,
         {planTextCase(Made::Stale), planTextCase(Made::Gone), planTextCase(Made::Stored),
          {"patrol made on one changed since", Made::Stale, [](SaveRig& r) {
               r.tdb.exec(QStringLiteral("UPDATE \"OpChk_Perehvat\" SET \"Patrol\" = 'theirs' WHERE \"N_section\" = 0"));
               return body([](QDataStream& s) { s << qint32(50) << qint32(0) << QStringLiteral("mine") << qint32(1000) << QStringLiteral("first"); });
           }}}},
        {"Fix_alarmzones", Answer::Zones, nullptr,
         {{"made on a zone changed since", Made::Stale, [](SaveRig& r) {
               r.tdb.exec(QStringLiteral("UPDATE \"OpChk_RouteSects\" SET \"Id_graphobjs\" = '{102}' WHERE \"Id_route\" = 60"));
               return body([](QDataStream& s) { s << true << qint32(2) << qint32(60) << QList<int>{103} << false << QList<int>{101}; });
           }},
          {"zone deleted", Made::Gone, [](SaveRig& r) {
               r.deleteLayer(60);
               return body([](QDataStream& s) { s << true << qint32(2) << qint32(60) << QList<int>{103} << false << QList<int>{101}; });
           }},
          {"made on the zone as stored", Made::Stored, [](SaveRig&) {
               return body([](QDataStream& s) { s << true << qint32(2) << qint32(60) << QList<int>{103} << false << QList<int>{101}; });
           }}}},
        {"Alarms_fix", Answer::Alarm, nullptr,
         {{"made on a status changed since", Made::Stale, [](SaveRig& r) {
               r.tdb.exec(QStringLiteral("INSERT INTO archive.\"Alarms\" (\"Alarm\", \"Time_unix\", \"Id_object\", \"Status\","
                                         " \"Id_connection\", \"Text\", \"X\", \"Y\") VALUES (7, 1001, 5, 2, 1, 'taken', 0, 0)"));
               return body([](QDataStream& s) {
                   s << qint32(7) << quint32(1002) << qint32(5) << qint32(3) << QStringLiteral("done") << quint32(0) << quint32(0) << qint32(1);
               });
           }},
          {"alarm deleted", Made::Gone, [](SaveRig& r) {
               r.tdb.exec(QStringLiteral("DELETE FROM archive.\"Alarms\" WHERE \"Alarm\" = 7"));
               return body([](QDataStream& s) {
                   s << qint32(7) << quint32(1002) << qint32(5) << qint32(3) << QStringLiteral("done") << quint32(0) << quint32(0) << qint32(1);
               });
           }},
          {"made on the status as stored", Made::Stored, [](SaveRig&) {
               return body([](QDataStream& s) {
                   s << qint32(7) << quint32(1002) << qint32(5) << qint32(3) << QStringLiteral("done") << quint32(0) << quint32(0) << qint32(1);
               });
           }}}},
        {"Alarms_fix_comment", Answer::Comments, nullptr,
         {{"edit made on a text changed since", Made::Stale, [](SaveRig& r) {
               r.tdb.exec(QStringLiteral("UPDATE \"AlarmComments\" SET \"Text\" = 'Phoned' WHERE \"Text\" = 'Called'"));
               return body([](QDataStream& s) { s << qint32(3) << qint32(1) << QStringLiteral("Rang") << QStringLiteral("Called"); });
           }},
          {"edit of a comment deleted", Made::Gone, [](SaveRig& r) {
               r.tdb.exec(QStringLiteral("DELETE FROM \"AlarmComments\""));
               return body([](QDataStream& s) { s << qint32(3) << qint32(1) << QStringLiteral("Rang") << QStringLiteral("Called"); });
           }},
          {"edit made on the text as stored", Made::Stored, [](SaveRig&) {
               return body([](QDataStream& s) { s << qint32(3) << qint32(1) << QStringLiteral("Rang") << QStringLiteral("Called"); });
           }}}},
    };
}

// How another desk learns what a writer stored when its store is shown by the operators' plug-ins:
// the request the plug-in sends again on its "Get" and on every made connection, and who sends it
// (an alarm and its journal are its user's; the rest another administrator's). A writer without one
// is shown by the administrators' panels, which are told with a saved notice.
struct Reload
{
    QByteArray request;
    int user = 0;
};

Reload reloadOf(const QByteArray& writer)
{
    static const QHash<QByteArray, Reload> reloads{
        {"Fix_layer", {"Get_tree_graphobj", 3}},        {"Fix_graphobjects", {"Get_tree_graphobj", 3}},
        {"Fix_routes", {"Get_tree_rulecheck", 3}},      {"Create_layers_route_gobjs", {"Get_tree_rulecheck", 3}},
        {"Set_check_mode", {"Get_tree_rulecheck", 3}},  {"Set_perehvat_onoff", {"Get_perehvat", 3}},
        {"Update_sects_perehvat", {"Get_perehvat", 3}}, {"Fix_alarmzones", {"Get_tree_alarmzones", 3}},
        {"Alarms_fix", {"Alarms_get", 1}},              {"Alarms_fix_comment", {"Alarms_load_comments", 3}},
    };
    return reloads.value(writer);
}

// The name a command is answered with.
QByteArray answerName(const QByteArray& command)
{
    if (command == "Set_perehvat_onoff")
        return QByteArrayLiteral("Set_check_mode");
    if (command == "Alarms_fix_comment")
        return QByteArrayLiteral("Alarms_load_comments");
    return command;
}

// Why the answer does not say the case's save was stored; empty when it says it was. target: the
// rule or plan a switch names.
QString refusalIn(const QByteArray& answer, Answer kind, Made made, int target)
{
    QDataStream in(answer);
    in.setVersion(QDataStream::Qt_4_5);
    const QString refused = QStringLiteral("refused");
    QString why;
    switch (kind) {
    case Answer::Triples:
        break;
    case Answer::Why: {
        qint32 result = 0;
        in >> result;
        if (in.status() != QDataStream::Ok)
            return QString();
        if (in.atEnd()) // a new layer: its id when stored
            return result < 0 ? refused : QString();
        in >> why;
        return in.status() == QDataStream::Ok ? why : QString();
    }
    case Answer::Code: {
        qint32 result = 0;
        in >> result;
        return in.status() == QDataStream::Ok && result != 0 ? refused : QString();
    }
    case Answer::Switched: {
        qint32 t = 0;
        QList<int> switched;
        in >> t;
        operative::readIntList(in, switched);
        return in.status() == QDataStream::Ok && !switched.contains(target) ? refused : QString();
    }
    case Answer::Records: {
        bool more = false;
        for (in >> more; more && in.status() == QDataStream::Ok; in >> more) {
            qint32 plan = 0, section = 0, closed = 0, late = 0;
            QString patrol;
            in >> plan >> section >> patrol >> closed >> late;
        }
        in >> why;
        return in.status() == QDataStream::Ok ? why : QString();
    }
    case Answer::Zones: {
        qint32 n = 0, zone = 0;
        in >> n >> zone >> why;
        return in.status() == QDataStream::Ok && n == 1 ? why : QString();
    }
    case Answer::Alarm: {
        qint32 result = 0;
        in >> result >> why;
        return in.status() == QDataStream::Ok ? why : QString();
    }
    case Answer::Comments: {
        qint32 n = 0;
        in >> n;
        for (qint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
            qint32 status = 0;
            QString text;
            in >> status >> text;
        }
        in >> why;
        return in.status() == QDataStream::Ok ? why : QString();
    }
    case Answer::NoRoom:
        return answer.isEmpty() ? QStringLiteral("no room") : QString();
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
    void storedWriteIsShownToOthers_data();
    void storedWriteIsShownToOthers();
};

void TestRoutewatchSaves::everyCommandIsPlaced()
{
    // Every name its dispatch and the shared one compare with, so a branch added to either must be
    // placed.
    const QList<QByteArray> taken = WriterGuards::dispatchedNames(QStringLiteral(SOURCE_DIR "/servers/Routewatch/commands.cpp"))
        + WriterGuards::dispatchedNames(QStringLiteral(SOURCE_DIR "/bus/workingadmcommands.cpp"));
    QVERIFY(taken.size() > 30);
    QCOMPARE(WriterGuards::placementProblem(taken, Routewatch::writingCommands(), Routewatch::readingCommands()), QString());
    QCOMPARE(WriterGuards::casesProblem(writers(), Routewatch::writingCommands()), QString());
    // The shared administrator commands are placed too.
    const QList<QByteArray> placed = Routewatch::writingCommands() + Routewatch::readingCommands();
    for (const QByteArray& name : WorkingAdmCommands::commandNames())
        QVERIFY2(placed.contains(name), name.constData());
}

void TestRoutewatchSaves::refusedSaveStoresNothing_data()
{
    WriterGuards::addIndexRows(writers(), false);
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
    const QString before = r.storedText();
    r.send(w.command, request);
    QCOMPARE(r.storedText(), before);
    const QList<SentAction> answers = r.rig.named(answerName(w.command));
    if (w.answer == Answer::NoRoom) {
        for (const SentAction& a : answers)
            QVERIFY2(a.a3.isEmpty(), "answered as stored");
        return;
    }
    QCOMPARE(answers.size(), 1);
    const int target = w.command == QByteArrayLiteral("Set_check_mode") ? 40 : 50;
    QVERIFY2(!refusalIn(answers.first().a3, w.answer, c.made, target).isEmpty(), "answered as stored");
}

void TestRoutewatchSaves::storedWriteIsShownToOthers_data()
{
    WriterGuards::addIndexRows(writers(), true);
}

// Every writer of the server's lists, made on what is stored: it is stored and answered so where
// its answer has room; then the administrators' panels are told with a saved notice, or, where the
// store is the operators' plug-ins', another desk's reload shows what was stored.
void TestRoutewatchSaves::storedWriteIsShownToOthers()
{
    QFETCH(int, index);
    QCOMPARE(WriterGuards::storedCasesProblem(writers(), Routewatch::writingCommands()), QString());
    SaveRig r;
    REQUIRE_TEST_DB(r.tdb);
    QVERIFY(r.start());
    const Writer w = writers().at(index / 100);
    const QByteArray request = w.cases.at(index % 100).request(r);
    const Reload reload = reloadOf(w.command);
    auto shown = [&] {
        r.rig.clear();
        QByteArray c = reload.request;
        QByteArray d;
        r.rig.k->AdminCommand(c, d, reload.user, nullptr);
        const QList<SentAction> answers = r.rig.named(reload.request);
        return answers.isEmpty() ? QByteArray() : answers.last().a3;
    };
    const QByteArray shownBefore = reload.request.isEmpty() ? QByteArray() : shown();
    const QString before = r.storedText();
    r.rig.clear();
    r.send(w.command, request);
    QVERIFY2(r.storedText() != before, "nothing stored");
    if (w.answer != Answer::NoRoom) {
        const QList<SentAction> answers = r.rig.named(answerName(w.command));
        QCOMPARE(answers.size(), 1);
        const int target = w.command == QByteArrayLiteral("Set_check_mode") ? 40 : 50;
        QCOMPARE(refusalIn(answers.first().a3, w.answer, Made::Stored, target), QString());
    }
    if (reload.request.isEmpty()) {
        QStringList told;
        for (const SentAction& a : r.rig.actions)
            if (SavedNotices::isSavedNotice(a.a1) && a.a2 == a.a1 && a.id == -1)
                told << QString::fromLatin1(a.a1);
        QVERIFY2(!told.isEmpty(), "no administrator's panel told");
        return;
    }
    QVERIFY2(shown() != shownBefore, "another desk's reload does not show what was stored");
}

ROUTEWATCH_TEST_MAIN(TestRoutewatchSaves)
#include "tst_routewatch_saves.moc"
