// Who may send what, and what a request that does not hold what it announces does.
// The effect of a command is whatever it leaves behind: changed rows, an answer, a notice, the end
// of the program. A refused or malformed command leaves nothing.

#include "objectkeeptest.h"

#include "common/savednotices.h"

#include <limits>

namespace {

// Ids after reset(): users 1 administrator, 2 holder of object 1, 3 holds nothing; object 1 with
// a card, a sensor and a command; object 2 nobody holds.
constexpr int kObject = 1;

// Request body holding one 32-bit id, the form used by commands that name just an object, a user
// or a template. Negative ids go through unchanged.
QByteArray id32(qint32 v)
{
    return stream11([&](QDataStream& s) { s << v; });
}

} // namespace

// Sends commands to the kernel of one shared fixture and judges them from outside: a digest of the
// tables before and after, plus the answers, quits and log entries the fixture recorded. init()
// rebuilds the same small database before every row, so a command that deletes or renames
// something cannot affect the next one, and the ids written into the requests stay right.
class TestObjectkeepSenders : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test calls this before every data row, not just once per test function.
    void init();
    void senders_data();
    void senders();
    void malformed_data();
    void malformed();

private:
    QString digest();
    int senderId(const QString& role) const;

    KernelFixture fx;
};

void TestObjectkeepSenders::initTestCase()
{
    FIXTURE_START(fx);
}

// Lays down the rows that the requests refer to by number. Order matters: the held object has to
// be added first to get id 1.
void TestObjectkeepSenders::init()
{
    fx.reset();
    TestBuild::Object o;
    o.name = QStringLiteral("Held");
    o.modem = QStringLiteral("100");
    o.sensors << TestBuild::SensorRow{5, QStringLiteral("five"), QString(), QString(), 0, QString(), QString(), QByteArray()};
    // The requests carry kObject as a fixed id, so a different id here has to stop the test before
    // it checks the wrong object.
    QCOMPARE(TestBuild::addObject(fx.db(), o), kObject);
    TestBuild::addObject(fx.db(), QStringLiteral("Nobody's"), QStringLiteral("200"));
    TestBuild::addCommand(fx.db(), kObject, QStringLiteral("Open"), 1, QString(), "X",
                          {TestBuild::Param{QStringLiteral("p"), "1", QString(), 0}});
    // The holder is the only user given a right, and only on object 1. This is what separates the
    // h and o senders in the table below.
    TestBuild::addRight(fx.db(), fx.holder, kObject, 201, 1);
    // Gives the template requests, which name id 1, a row to work on.
    fx.tdb.exec(QStringLiteral("INSERT INTO \"Templates\" (\"Owner\", \"Class\", \"Description\") VALUES (1, 't', 'T')"));
    fx.tdb.exec(QStringLiteral("INSERT INTO \"ExampleObjProps\" (\"Name\") VALUES ('model')"));
    // Has to come last: whatever was recorded while the rows were being added would otherwise
    // count as an effect of the command under test.
    fx.kernel.clear();
}

// Condenses the contents of the listed tables into one string, so that two calls give equal
// strings when no row has changed. Whole rows are hashed, ids included, so deleting a row and
// adding a like one with a new id shows as a change.
QString TestObjectkeepSenders::digest()
{
    QStringList parts;
    // Only these tables are watched. A command that writes to another table would pass as having
    // changed nothing, so a newly written table has to be added here.
    for (const char* table : {"Objects", "Objects_property", "Sensors", "Commands", "Params", "Connections", "Person_Setup",
                              "Groups", "Groups_groups", "Groups_objects", "Templates"}) {
        // Sorting the rows by their own text makes the hash independent of the order in which the
        // database returns them. string_agg() gives NULL for an empty table, and coalesce() turns
        // that into an empty string.
        parts << fx.tdb
                     .scalar(QStringLiteral("SELECT coalesce(md5(string_agg(t::text, '|' ORDER BY t::text)), '') FROM \"%1\" t")
                                 .arg(QLatin1String(table)))
                     .toString();
    }
    return parts.join(QLatin1Char(','));
}

// Turns a role name from the table into the sender id passed along with the command. An unknown
// name, a misspelt one included, ends up as the id without an account.
int TestObjectkeepSenders::senderId(const QString& role) const
{
    if (role == QLatin1String("admin"))
        return fx.admin;
    if (role == QLatin1String("holder"))
        return fx.holder;
    if (role == QLatin1String("other"))
        return fx.other;
    if (role == QLatin1String("servers"))
        return 0;
    if (role == QLatin1String("supervisor"))
        return -1;
    return 999; // a user id without an account
}

void TestObjectkeepSenders::senders_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("effect");

    // One request and the set of senders that may make it. Each case becomes six rows, one per
    // sender, so those not listed in allowed are tested for refusal without being written down.
    struct Case
    {
        const char* command;
        QByteArray request;
        // who may: a = administrator, h = user holding the object, o = user holding nothing,
        // s = servers (0), v = supervisor (-1), n = user id without an account
        const char* allowed;
    };
    // Body of Update_object_card_field: a map from number to card entry. Among the requests for
    // object 1 that write, it is the only one its holder may send; saving the whole card is left
    // to a, s and v.
    QMap<qint32, CardsProperty> fields;
    fields.insert(0, card(QStringLiteral("name"), "Renamed"));
    // Requests must be well formed and fit the rows from init(), or an allowed sender would see no
    // effect and the row would fail. A count of 0, as in the Save requests, is a complete request
    // with an empty list.
    const QList<Case> cases = {
        {"About", QByteArray(), "ahosvn"},
        {"Get_persprop4objects_desc", QByteArray(), "ahosvn"},
        {"Get_object_card_v2", id32(kObject), "ahsv"},
        {"Update_object_card_field", stream11([&](QDataStream& s) { s << qint32(kObject) << fields; }), "ahsv"},
        {"Save_object_card_v2", stream11([](QDataStream& s) { s << qint32(kObject) << qint32(0); }), "asv"},
        {"Fix_property_multi_objs_v2",
         stream11([](QDataStream& s) { s << true << QList<qint32>{kObject} << card(QStringLiteral("owner"), "me"); }), "asv"},
        {"Fix_object_v2", id32(-kObject), "asv"},
        {"Fix_object_v2", stream11([](QDataStream& s) { s << qint32(0) << QByteArray("New"); }), "asv"},
        {"Get_sensors_v2", id32(kObject), "asv"},
        {"Save_sensors_v2", stream11([](QDataStream& s) { s << qint32(kObject) << qint32(0); }), "asv"},
        {"Fix_sensor_multi_objs_v2", stream11([](QDataStream& s) { s << false << QList<qint32>{kObject} << QStringLiteral("five"); }),
         "asv"},
        {"Get_command_desc_v2", id32(kObject), "asv"},
        {"Save_command_desc_v2", stream11([](QDataStream& s) { s << qint32(kObject) << qint32(0); }), "asv"},
        {"Fix_cmd_desc_multi_objs_v2", stream11([](QDataStream& s) { s << false << QList<qint32>{kObject} << QStringLiteral("Open"); }),
         "asv"},
        {"Save_objects_tree", stream11([](QDataStream& s) { s << qint32(1) << qint32(9) << qint32(0) << QByteArray("G") << qint32(0); }),
         "asv"},
        // A user making himself administrator, then one deleting an account.
        {"Fix_user",
         stream11([](QDataStream& s) {
             // Id 2 is the holder's own account, so the holder's row checks that being its owner
             // is not enough to change it this way.
             s << qint32(2) << QStringLiteral("driver") << QStringLiteral("new") << QString() << QString() << QString() << true;
         }),
         "asv"},
        {"Fix_user", id32(-1), "asv"},
        {"Get_personalsetup4objects_X", id32(2), "ahsv"},
        {"Get_personalsetup4objects_X", id32(3), "aosv"}, // one's own setup
        {"Fix_personal_setup_changes",
         stream11([](QDataStream& s) { s << qint32(1) << qint32(3) << QList<qint32>{2} << QList<qint32>() << QList<qint32>{201}; }),
         "asv"},
        {"Copy_personal_setup", stream11([](QDataStream& s) { s << qint32(1) << qint32(2) << QList<qint32>{3}; }), "asv"},
        {"Get_example_objprops_v2", QByteArray(), "asv"},
        {"Get_example_sensors_v2", QByteArray(), "asv"},
        {"Get_example_controls_v2", QByteArray(), "asv"},
        {"Get_objs_by_condition_v2", stream11([](QDataStream& s) { s << QStringLiteral("%") << QStringLiteral("name"); }), "asv"},
        {"Get_objs_by_query_v2",
         stream11([](QDataStream& s) { s << qint32(1) << QStringLiteral("name") << qint32(0) << QStringLiteral("e"); }), "asv"},
        {"Get_template_list_v2", QByteArray(), "asv"},
        {"Get_template_card_v2", id32(1), "asv"},
        {"Fix_template_desc_v2", stream11([](QDataStream& s) { s << qint32(0) << QByteArray("Mine"); }), "asv"},
        {"Save_template_card_v2", stream11([](QDataStream& s) { s << qint32(1) << qint32(0); }), "asv"},
        {"Copy_template_v2", stream11([](QDataStream& s) { s << qint32(1) << QStringLiteral("Copy"); }), "asv"},
        {"Create_obj_by_template_v2",
         stream11([](QDataStream& s) {
             s << qint32(1) << QMap<QString, QString>{{QStringLiteral("name"), QStringLiteral("N")}, {QStringLiteral("modem"), QStringLiteral("9")}};
         }),
         "asv"},
        {"QuitSignal", QByteArray(), "v"},
    };
    // The letters are the ones used in allowed; a letter missing from this list would never be
    // tested.
    const QList<QPair<char, QString>> senders = {{'a', QStringLiteral("admin")},   {'h', QStringLiteral("holder")},
                                                 {'o', QStringLiteral("other")},   {'s', QStringLiteral("servers")},
                                                 {'v', QStringLiteral("supervisor")}, {'n', QStringLiteral("nobody")}};
    QMap<QByteArray, int> seen;
    for (const Case& c : cases) {
        // Counts how often a command has come up before, starting from 0. The second Fix_user case
        // gets n = 1 and is named "Fix_user #2 by admin", which keeps row names distinct.
        const int n = seen[c.command]++;
        for (const auto& sender : senders) {
            // strchr() returns a pointer into allowed or null, and bool() turns that into the
            // expected effect: for "asv", 'a' gives true and 'h' false.
            QTest::addRow("%s%s by %s", c.command, n ? qPrintable(QStringLiteral(" #%1").arg(n + 1)) : "", qPrintable(sender.second))
                << QByteArray(c.command) << c.request << sender.second << bool(strchr(c.allowed, sender.first));
        }
    }
}

// Runs one command for one sender and looks for any trace of it. An allowed command must leave at
// least one of the three traces, and a refused one none at all, not even a log entry.
void TestObjectkeepSenders::senders()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, request);
    QFETCH(QString, sender);
    QFETCH(bool, effect);

    // Taken after init() and before sending, so the difference is due to this command alone.
    const QString before = digest();
    fx.send(command, request, senderId(sender));
    const bool changed = digest() != before;
    const bool said = !fx.kernel.actions.isEmpty();
    const bool quit = !fx.kernel.quits.isEmpty();
    if (effect) {
        QVERIFY2(changed || said || quit, "an allowed command did nothing");
        // Answers go to the sender; notices to every server or panel.
        if (said && fx.kernel.actions.first().a1 != "ServerMessage" && !SavedNotices::isSavedNotice(fx.kernel.actions.first().a1))
            QCOMPARE(fx.kernel.actions.first().id, senderId(sender));
    } else {
        // A refusal is silent: the sender is not told that the command was turned down.
        QVERIFY2(!changed, "a refused command changed the database");
        QVERIFY2(!said, "a refused command was answered");
        QVERIFY(!quit);
        QVERIFY(fx.logs().isEmpty());
    }
}

void TestObjectkeepSenders::malformed_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("request");

    // 2147483647, the largest count a signed 32-bit field can announce. Reserving room for it, or
    // multiplying it by a record size, before comparing it with the bytes at hand would fail.
    const qint32 huge = std::numeric_limits<qint32>::max();
    // The twelve bytes of the classic: an id and a count of 2^31 - 1, nothing after them.
    QTest::newRow("card, huge count") << QByteArray("Save_object_card_v2") << stream11([&](QDataStream& s) { s << qint32(kObject) << huge << qint32(0); });
    // The count says two and one complete record follows. The record that can be read must not be
    // saved on its own.
    QTest::newRow("card, one record short") << QByteArray("Save_object_card_v2")
                                            << stream11([](QDataStream& s) { s << qint32(kObject) << qint32(2) << card(QStringLiteral("a"), "1"); });
    // Id and count take 8 of the 20 bytes kept, so the request breaks off 12 bytes into its only
    // record.
    QTest::newRow("card, record cut") << QByteArray("Save_object_card_v2")
                                      << stream11([](QDataStream& s) { s << qint32(kObject) << qint32(1) << card(QStringLiteral("a"), "1"); }).left(20);
    QTest::newRow("card read, empty") << QByteArray("Get_object_card_v2") << QByteArray();
    // The map's count is 4294967295 when read as unsigned and -1 when read as signed, and only
    // four more bytes follow.
    QTest::newRow("card fields, huge map") << QByteArray("Update_object_card_field")
                                           << stream11([](QDataStream& s) { s << qint32(kObject) << quint32(0xffffffff) << qint32(0); });
    QTest::newRow("property on objects, huge list") << QByteArray("Fix_property_multi_objs_v2")
                                                    << stream11([](QDataStream& s) { s << false << quint32(0x7fffffff) << qint32(1); });
    // The list of objects is complete, but the property entry that has to follow it is absent.
    QTest::newRow("property on objects, no name") << QByteArray("Fix_property_multi_objs_v2")
                                                  << stream11([](QDataStream& s) { s << false << QList<qint32>{kObject}; });
    // -2147483648 has no positive counterpart in 32 bits, so changing its sign, as for a negative
    // id like -1, would overflow.
    QTest::newRow("object, smallest id") << QByteArray("Fix_object_v2") << id32(std::numeric_limits<qint32>::min());
    // Id 0 is followed by a name in the request that senders_data() expects to work; without one,
    // nothing may be created.
    QTest::newRow("object, no name") << QByteArray("Fix_object_v2") << id32(0);
    QTest::newRow("sensors, huge count") << QByteArray("Save_sensors_v2") << stream11([&](QDataStream& s) { s << qint32(kObject) << huge; });
    QTest::newRow("sensor, huge enum") << QByteArray("Save_sensors_v2")
                                       << stream11([&](QDataStream& s) { s << qint32(kObject) << qint32(1) << huge << QStringLiteral("x"); });
    // Here the oversized count sits inside a record, one level below the count of commands, which
    // is a correct 1.
    QTest::newRow("commands, huge parameter count")
        << QByteArray("Save_command_desc_v2")
        << stream11([&](QDataStream& s) { s << qint32(kObject) << qint32(1) << command(QStringLiteral("c"), 1, huge) << param("p", "1", 0); });
    QTest::newRow("command on objects, huge parameter count")
        << QByteArray("Fix_cmd_desc_multi_objs_v2")
        << stream11([&](QDataStream& s) { s << true << QList<qint32>{kObject} << command(QStringLiteral("c"), 1, huge); });
    QTest::newRow("tree, huge group count") << QByteArray("Save_objects_tree") << stream11([&](QDataStream& s) { s << huge << qint32(0); });
    // Equal to the working tree request in senders_data() except for the closing count, so the
    // group itself could be read in full before the end is missed.
    QTest::newRow("tree, placements missing") << QByteArray("Save_objects_tree")
                                              << stream11([](QDataStream& s) { s << qint32(1) << qint32(9) << qint32(0) << QByteArray("G"); });
    QTest::newRow("user, fields missing") << QByteArray("Fix_user") << stream11([](QDataStream& s) { s << qint32(0) << QStringLiteral("x"); });
    QTest::newRow("user, smallest id") << QByteArray("Fix_user") << id32(std::numeric_limits<qint32>::min());
    QTest::newRow("template card, huge count") << QByteArray("Save_template_card_v2") << stream11([&](QDataStream& s) { s << qint32(1) << huge; });
    QTest::newRow("template commands, huge count")
        << QByteArray("Save_template_controls_v2") << stream11([&](QDataStream& s) { s << qint32(1) << huge << command(QStringLiteral("c"), 1, 0); });
    QTest::newRow("template title missing") << QByteArray("Fix_template_desc_v2") << id32(1);
    // A read cannot show up in the digest, so for this row the missing answer is what counts.
    QTest::newRow("template, smallest id") << QByteArray("Get_template_card_v2") << id32(std::numeric_limits<qint32>::min());
    QTest::newRow("copy, title missing") << QByteArray("Copy_template_v2") << id32(1);
}

void TestObjectkeepSenders::malformed()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, request);
    const QString before = digest();
    // Sent as the administrator, whom senders_data() allows everything but QuitSignal, so that
    // silence points to the content of the request and not to the sender's rights.
    fx.send(command, request, fx.admin);
    // Compares the whole state, so a request that was carried out up to the point where it breaks
    // off fails here too.
    QCOMPARE(digest(), before);
    QVERIFY(fx.kernel.actions.isEmpty());
    QVERIFY(fx.logs().isEmpty());
}

QTEST_MAIN(TestObjectkeepSenders)
#include "tst_objectkeep_senders.moc"
