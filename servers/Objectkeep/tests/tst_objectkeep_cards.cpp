// Object cards, object creation, renaming and deletion, sensors and device commands, on the
// database, as an administrator sends them.

#include "faults.h"
#include "objectkeeptest.h"

#include "common/objectcard.h"
#include "testsupport/heldtransaction.h"

#include <QRegularExpression>

// Sends commands to the server under test as serialized requests and checks what comes back and
// what the database then holds. Requests go out through fx.send, after which the recorded answers,
// notices and log entries are inspected, or through fx.ask, which hands back the answer's bytes
// for the read helpers to decode. Tables are queried directly as well, so that a wrong write and a
// matching wrong read cannot hide each other. The tests share one fixture, which is reset before
// each run, and the failure tests need the faults installed at the start. Declaring the list as a
// metatype lets it serve as a test data column.
Q_DECLARE_METATYPE(QList<CardsProperty>)

namespace {

// Lays out a card save as object id, row count, then the rows in list order. No version follows
// the last row, so a card built here is stored without the check for changes made since loading;
// the stale tests build their requests themselves in order to append one.
QByteArray saveCardRequest(int objectId, const QList<CardsProperty>& cards)
{
    // Both numbers are cast to qint32 because QDataStream writes as many bytes as the argument's
    // type has, and the width of size() depends on the Qt in use.
    return stream11([&](QDataStream& s) {
        s << qint32(objectId) << qint32(cards.size());
        for (const CardsProperty& p : cards)
            s << p;
    });
}

// A decoded card. The other fields may be trusted only when complete is true: after a short
// payload the list can hold default rows.
struct CardAnswer
{
    qint32 objectId = -1;
    QList<CardsProperty> cards;
    bool complete = false;
};

// Decodes id, count and that many rows. It does not fail by itself on bad bytes; the outcome is
// put into complete, which the caller has to check.
CardAnswer readCard(const QByteArray& bytes)
{
    CardAnswer a;
    QDataStream in(bytes);
    // Set before the first read, as the version decides how Qt types are laid out. Without it the
    // stream would assume the newest format of the Qt in use.
    in.setVersion(QDataStream::Qt_4_5);
    // A count that cannot be read ends up as 0, so an empty payload skips the loop and is told
    // from a card without rows by complete alone.
    qint32 n = 0;
    in >> a.objectId >> n;
    // The loop does not stop at a read error. QDataStream keeps its first error status, so the
    // rows after it come out as defaults and the check below still sees the failure.
    for (int i = 0; i < n; ++i) {
        CardsProperty p;
        in >> p;
        a.cards.append(p);
    }
    // Both halves are needed: the status catches a payload that is too short, atEnd one that is
    // too long. With a count of 2 and three rows in the bytes, the status is Ok but data is left
    // over, so complete stays false.
    a.complete = in.status() == QDataStream::Ok && in.atEnd();
    return a;
}

// Sensor counterpart of CardAnswer, with the same rule: check complete before relying on the list.
struct SensorAnswer
{
    qint32 objectId = -1;
    QList<SensorInfoX> sensors;
    bool complete = false;
};

// Same frame as a card, id, count and rows, so the same reasoning on short, long and empty
// payloads holds.
SensorAnswer readSensors(const QByteArray& bytes)
{
    SensorAnswer a;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 n = 0;
    in >> a.objectId >> n;
    for (int i = 0; i < n; ++i) {
        SensorInfoX s;
        in >> s;
        a.sensors.append(s);
    }
    a.complete = in.status() == QDataStream::Ok && in.atEnd();
    return a;
}

// The two lists run in parallel: params.at(i) holds the parameters of commands.at(i), and is an
// empty list for a command that has none.
struct CommandAnswer
{
    qint32 objectId = -1;
    QList<CmdDesc> commands;
    QList<QList<ParamDesc>> params;
    bool complete = false;
};

// Unlike cards and sensors, the records have no fixed shape: each command is followed directly by
// its own parameters, whose number stands in the command itself.
CommandAnswer readCommands(const QByteArray& bytes)
{
    CommandAnswer a;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 n = 0;
    in >> a.objectId >> n;
    for (int i = 0; i < n; ++i) {
        CmdDesc c;
        in >> c;
        QList<ParamDesc> ps;
        // No separate count precedes the parameters, so NumParams decides where the next command
        // begins. If it were one too high, the next command's bytes would be read as a parameter
        // and everything after would be shifted.
        for (int k = 0; k < c.NumParams; ++k) {
            ParamDesc p;
            in >> p;
            ps.append(p);
        }
        a.commands.append(c);
        // Appended even when ps is empty; leaving it out would break the pairing by index with
        // commands.
        a.params.append(ps);
    }
    a.complete = in.status() == QDataStream::Ok && in.atEnd();
    return a;
}

// Writes id, command count, then each command with its parameters behind it. The length of a
// parameter list is not written, so the NumParams given to the command must equal it:
// command("Guard", 5, 2) needs exactly two parameters. Nothing here checks that.
QByteArray commandsRequest(int objectId, const QList<QPair<CmdDesc, QList<ParamDesc>>>& commands)
{
    return stream11([&](QDataStream& s) {
        s << qint32(objectId) << qint32(commands.size());
        for (const auto& c : commands) {
            s << c.first;
            for (const ParamDesc& p : c.second)
                s << p;
        }
    });
}

} // namespace

// Qt Test calls the private slots in the order of declaration, and a slot ending in _data fills
// the table for the slot of the same name without the ending. A new slot here is therefore a test
// at once, with no other registration.
class TestObjectkeepCards : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    // cards
    void getCardOfObjectWithoutProperties();
    void saveCardThenGetKeepsOrderAndCodes();
    void visibleTextToCode_data();
    void visibleTextToCode();
    void unsuitableCardsAreRefused_data();
    void unsuitableCardsAreRefused();
    void staleCardSaveIsRefused();
    void staleFieldUpdateIsRefused_data();
    void staleFieldUpdateIsRefused();
    void staleRowsSaveIsRefused_data();
    void staleRowsSaveIsRefused();
    void saveCardFailureKeepsOldCard();
    void updateFieldsChangesValuesOnly();
    void updateFieldsFailureChangesNothing();
    void holdersChangeOnlyEditableRows();
    void deviceNumbersStayUnique_data();
    void deviceNumbersStayUnique();
    void deviceNumberBesideAnotherWriter();
    void propertyOnManyObjects();
    void propertyOnManyObjectsWithEmptyListDoesNothing();
    void propertyOnManyObjectsFailureKeepsRows();
    void rowsOfAnotherWriterMeanwhile_data();
    void rowsOfAnotherWriterMeanwhile();

    // objects
    void createObject();
    void createObjectFailureLeavesNothing();
    void renameObject();
    void oddNamesAreNotStored_data();
    void oddNamesAreNotStored();
    void renameObjectWithoutNameProperty();
    void deleteObjectRemovesEverythingKeptForIt();
    void deleteObjectFailureDeletesNothing();
    void deleteMissingObjectChangesNothing();

    // sensors
    void getSensorsOfObjectWithoutSensors();
    void saveSensorsThenGet();
    void enumTexts_data();
    void enumTexts();
    void saveNoSensorsRemovesAll();
    void saveSensorsFailureKeepsOldSensors();
    void sensorOnManyObjects();
    void sensorOffManyObjectsByName();
    void sensorOnManyObjectsFailureKeepsRows();

    // commands
    void getCommandsOfObjectWithoutCommands();
    void saveCommandsThenGetInOperationOrder();
    void saveNoCommandsRemovesAll();
    void saveCommandsFailureKeepsOldCommands();
    void commandOnManyObjects();
    void commandOffManyObjects();

private:
    // One fixture for the whole run. It carries the test database, the recorded traffic of the
    // kernel and the ids of the three users the tests send as: admin, holder and other.
    KernelFixture fx;
};

// Runs once, before the first test. If a check fails here, Qt Test skips the tests, so none of
// them runs against a half-started fixture.
void TestObjectkeepCards::initTestCase()
{
    FIXTURE_START(fx);
    // Needs the database started just above. The failure tests count on these faults: writing
    // "boom" as a name or value is refused, and so is deleting the sensor named "undeletable".
    QVERIFY(installFaults(fx.tdb));
}

// Runs before each test and again before each data row. Object ids start at 1 again after the
// reset, and several tests rely on that by naming ids such as 5, 7 and 9 outright.
void TestObjectkeepCards::init()
{
    fx.reset();
}

// --- cards -----------------------------------------------------------------------------------------

void TestObjectkeepCards::getCardOfObjectWithoutProperties()
{
    // No object 42 exists after the reset. The request is still answered, with the asked id and a
    // count of 0, so a caller can't tell a missing object from one without rows by this answer.
    const CardAnswer a = readCard(fx.ask("Get_object_card_v2", stream11([](QDataStream& s) { s << qint32(42); }), fx.admin));
    QVERIFY(a.complete);
    QCOMPARE(a.objectId, 42);
    QCOMPARE(a.cards.size(), 0);
}

void TestObjectkeepCards::saveCardThenGetKeepsOrderAndCodes()
{
    const int id = TestBuild::addObject(fx.db(), QStringLiteral("Old name"));
    // Taken after the object and its first name row exist. Rows with a higher id later on can only
    // have been inserted by the save, which shows that a card save replaces rows instead of
    // editing them.
    const int before = fx.count(QStringLiteral("SELECT max(\"Id\") FROM \"Objects_property\""));
    // Each row covers one hazard: text outside ASCII, an apostrophe in a property name, a value
    // with a NUL and a byte above 127, and a visible code above 127. The explicit length 3 keeps
    // the value from ending at its first NUL. The last code is 0xC8 read as a signed byte, 200 -
    // 256 = -56.
    const QList<CardsProperty> cards = {
        card(QStringLiteral("name"), QString::fromUtf8("Грузовик 7").toUtf8()),
        card(QStringLiteral("driver's phone"), "+7 900", 2, 'f'),
        card(QStringLiteral("pic"), QByteArray("\x00\x01\xff", 3), 12, 0),
        card(QStringLiteral("latin1"), "x", 10, qint16(qint8(quint8(0xC8)))),
    };
    fx.send("Save_object_card_v2", saveCardRequest(id, cards), fx.admin);

    QCOMPARE(fx.answers("Save_object_card_v2").size(), 1);
    // saveRefusal turns the answer into the reason for a refusal; an empty string means the save
    // was stored.
    QCOMPARE(saveRefusal(fx.answers("Save_object_card_v2").first().a3, id), QString());
    QCOMPARE(fx.notices("SavedCard"), QList<int>{id});
    QCOMPARE(fx.logs(), QStringList{QStringLiteral("User 'boss' save card with id=%1").arg(id)});
    QCOMPARE(fx.kernel.logLevels, QList<quint8>{1});
    // The log record's own id is 0 here; the object's id appears in the message text.
    QCOMPARE(fx.kernel.logRecords.first().id, 0);

    // Stored as the editors read the table: one character, an empty text for code 0.
    QCOMPARE(fx.tdb.scalar(QStringLiteral("SELECT \"Visible\" FROM \"Objects_property\" WHERE \"Name\" = 'pic'")).toString(),
             QString(""));
    // The code -56 is stored as the single character U+00C8, so the sign is dropped on the way
    // into the table and put back when the card is read below.
    QCOMPARE(fx.tdb.scalar(QStringLiteral("SELECT \"Visible\" FROM \"Objects_property\" WHERE \"Name\" = 'latin1'")).toString(),
             QString(QChar(0xC8)));

    const CardAnswer a = readCard(fx.ask("Get_object_card_v2", stream11([&](QDataStream& s) { s << qint32(id); }), fx.admin));
    QVERIFY(a.complete);
    QCOMPARE(a.objectId, id);
    // Sizes are compared first, because the loop below indexes the answer by the positions of the
    // sent list.
    QCOMPARE(a.cards.size(), cards.size());
    // Comparing position by position also proves the order: the rows must come back as they were
    // sent, not sorted by name.
    for (int i = 0; i < cards.size(); ++i) {
        QCOMPARE(a.cards.at(i).Name, cards.at(i).Name);
        QCOMPARE(a.cards.at(i).Value, cards.at(i).Value);
        QCOMPARE(a.cards.at(i).Visible, cards.at(i).Visible);
        QCOMPARE(a.cards.at(i).Type, cards.at(i).Type);
        QCOMPARE(a.cards.at(i).Description, cards.at(i).Description);
        QVERIFY(a.cards.at(i).Id > before); // new rows
    }
}

// The expected codes are those of a signed byte, the way a card carries them to the client.
void TestObjectkeepCards::visibleTextToCode_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("code");
    QTest::newRow("t") << QStringLiteral("t") << 116;
    QTest::newRow("f") << QStringLiteral("f") << 102;
    QTest::newRow("empty") << QString("") << 0;
    // 0xE9 is 233, which as a signed byte is 233 - 256 = -23.
    QTest::newRow("latin-1 above 127") << QString(QChar(0xE9)) << int(qint8(quint8(0xE9)));
    // This letter is U+0416, or 1046, which does not fit one byte. The answer is 0, not the low
    // byte 0x16 that plain truncation would give.
    QTest::newRow("above 255") << QString::fromUtf8("Ж") << 0;
    QTest::newRow("longer text: first character") << QStringLiteral("true") << 116;
}

// Covers the reading direction by itself: the text is put into the table directly, so texts that a
// card save would not write, such as "true", can be tried too.
void TestObjectkeepCards::visibleTextToCode()
{
    QFETCH(QString, stored);
    QFETCH(int, code);
    TestBuild::Object o;
    o.name = QStringLiteral("x");
    TestBuild::Property p;
    p.name = QStringLiteral("flag");
    p.value = "1";
    p.visible = stored;
    o.properties << p;
    const int id = TestBuild::addObject(fx.db(), o);
    const CardAnswer a = readCard(fx.ask("Get_object_card_v2", stream11([&](QDataStream& s) { s << qint32(id); }), fx.admin));
    // The object's own name makes the first row and the flag the second, hence index 1 below.
    QCOMPARE(a.cards.size(), 2);
    QCOMPARE(int(a.cards.at(1).Visible), code);
}

// An empty refusal marks a card that has to be stored. With known set to false the card is sent
// for an id that has no object.
void TestObjectkeepCards::unsuitableCardsAreRefused_data()
{
    QTest::addColumn<QList<CardsProperty>>("cards");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("refusal");
    const CardsProperty modem = card(QStringLiteral("modem"), "123");
    // One message covers no name row as well as several, since the rule is exactly one.
    const QString noName = QStringLiteral("a card needs exactly one \"name\" row");
    QTest::newRow("empty card") << QList<CardsProperty>{} << true << noName;
    QTest::newRow("no name row") << QList<CardsProperty>{modem} << true << noName;
    // Two rows differing in value: the card is refused as a whole, and neither name is picked.
    QTest::newRow("two name rows") << QList<CardsProperty>{card(QStringLiteral("name"), "A"), card(QStringLiteral("name"), "B")}
                                   << true << noName;
    QTest::newRow("empty name") << QList<CardsProperty>{card(QStringLiteral("name"), ""), modem} << true
                                << QStringLiteral("the name is empty");
    // Blanks and tabs alone count as empty, so a length check on the raw value would not be
    // enough.
    QTest::newRow("blank name") << QList<CardsProperty>{card(QStringLiteral("name"), " \t "), modem} << true
                                << QStringLiteral("the name is empty");
    // The length 7 covers B, u, s, NUL, space, 4 and 1; without it the array would stop at "Bus".
    // The space after \0 also keeps the 4 and 1 from being read as part of the octal escape.
    QTest::newRow("name holding NUL") << QList<CardsProperty>{card(QStringLiteral("name"), QByteArray("Bus\0 41", 7))}
                                      << true << QStringLiteral("the name holds a NUL character");
    QTest::newRow("name of 10,000 characters") << QList<CardsProperty>{card(QStringLiteral("name"), QByteArray(10000, 'x'))}
                                               << true << QStringLiteral("the name is longer than 255 characters");
    // The card itself is fine here, so the refusal can come only from the missing object.
    QTest::newRow("card of a deleted object") << QList<CardsProperty>{card(QStringLiteral("name"), "Ghost")} << false
                                              << QStringLiteral("no such object (deleted?)");
    // 255 characters of two bytes each: the limit counts characters.
    QTest::newRow("name of 255 characters") << QList<CardsProperty>{card(QStringLiteral("name"), QString(255, QChar(0x416)).toUtf8())}
                                            << true << QString();
}

// A card that cannot name its object, or whose object is gone, leaves the stored rows alone and
// the answer says why.
void TestObjectkeepCards::unsuitableCardsAreRefused()
{
    QFETCH(QList<CardsProperty>, cards);
    QFETCH(bool, known);
    QFETCH(QString, refusal);
    const int id = TestBuild::addObject(fx.db(), QStringLiteral("Truck"), QStringLiteral("123"));
    // Just one object exists after the reset, so id + 50 belongs to none.
    const int target = known ? id : id + 50;
    fx.send("Save_object_card_v2", saveCardRequest(target, cards), fx.admin);
    QCOMPARE(fx.answers("Save_object_card_v2").size(), 1);
    QCOMPARE(saveRefusal(fx.answers("Save_object_card_v2").first().a3, target), refusal);
    if (!refusal.isEmpty()) {
        // The object was made with a name and a device number, so two rows must be left whichever
        // id the refused card was sent for.
        QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Objects_property\" WHERE \"Id_objects\" = ?"), {id}), 2);
        // For a missing object the count must be 0: a refused card must not leave rows behind that
        // belong to no object.
        QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Objects_property\" WHERE \"Id_objects\" = ?"), {target}),
                 known ? 2 : 0);
        QVERIFY(fx.notices("SavedCard").isEmpty());
        QVERIFY(fx.logs().isEmpty());
    } else {
        // The one accepted case, announced once like any stored card.
        QCOMPARE(fx.notices("SavedCard"), QList<int>{id});
    }
}

// Two editors loaded one card; the later save, made on the version both loaded, is refused
// instead of wiping the earlier one's edit.
void TestObjectkeepCards::staleCardSaveIsRefused()
{
    const int id = TestBuild::addObject(fx.db(), QStringLiteral("Truck"), QStringLiteral("123"));
    const QByteArray loaded = fx.ask("Get_object_card_v2", stream11([&](QDataStream& s) { s << qint32(id); }), fx.admin);
    // The version is worked out from the bytes of the loaded answer. Anyone who loaded the same
    // rows gets the same version, which is why one value can stand for both editors here.
    const QByteArray version = ObjectCard::version(loaded);
    // Sends a two-row card with the version behind the last row. The recorded traffic is cleared
    // first, so the answer read back, and any notices checked afterwards, belong to this save
    // alone.
    const auto save = [&](const QByteArray& name, const QByteArray& ver) {
        fx.kernel.clear();
        fx.send("Save_object_card_v2", stream11([&](QDataStream& s) {
                    s << qint32(id) << qint32(2) << card(QStringLiteral("name"), name) << card(QStringLiteral("modem"), "123")
                      << ver;
                }),
                fx.admin);
        // value(0) gives a default record when no answer came, where first() on an empty list
        // would be undefined.
        return saveRefusal(fx.answers("Save_object_card_v2").value(0).a3, id);
    };
    QCOMPARE(save("First", version), QString());
    // The same version again: the first save changed the stored rows, so it no longer matches.
    QCOMPARE(save("Second", version), QStringLiteral("the card was changed by someone else since it was loaded"));
    QCOMPARE(fx.tdb.scalar(QStringLiteral("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Name\" = 'name'")).toByteArray(),
             QByteArray("First"));
    // The helper cleared the record before the second save, so this speaks of the refused save
    // only, not of the first one's notice.
    QVERIFY(fx.notices("SavedCard").isEmpty());
    // Loaded again, the second editor's save goes through.
    const QByteArray reloaded = fx.ask("Get_object_card_v2", stream11([&](QDataStream& s) { s << qint32(id); }), fx.admin);
    QCOMPARE(save("Second", ObjectCard::version(reloaded)), QString());
    QCOMPARE(fx.tdb.scalar(QStringLiteral("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Name\" = 'name'")).toByteArray(),
             QByteArray("Second"));
}

// Both kinds of user run through the same steps, since holders are limited in which rows they may
// change and the version check has to work for them too.
void TestObjectkeepCards::staleFieldUpdateIsRefused_data()
{
    QTest::addColumn<bool>("admin");
    QTest::newRow("administrators") << true;
    QTest::newRow("holders") << false;
}

// Two operators loaded one card in the monitoring card form and change its note: the second
// one's change, made on the card both loaded, is refused and told, not stored over the first.
// A form that sends no version is stored and not answered, as before.
void TestObjectkeepCards::staleFieldUpdateIsRefused()
{
    QFETCH(bool, admin);
    TestBuild::Object o;
    o.name = QStringLiteral("Truck");
    o.modem = QStringLiteral("100");
    // The "r" in the visible column is what lets a holder change this row, so the same results can
    // be expected for both users.
    o.properties << TestBuild::Property{QStringLiteral("note"), "old", 10, QStringLiteral("Note"), QStringLiteral("r")};
    const int id = TestBuild::addObject(fx.db(), o);
    // Given in the administrator's run too, where it makes no difference. Without it the holder's
    // changes would be ignored for lack of the object.
    QVERIFY(TestBuild::addRight(fx.db(), fx.holder, id, 201));
    const int user = admin ? fx.admin : fx.holder;
    const QByteArray version =
        ObjectCard::version(fx.ask("Get_object_card_v2", stream11([&](QDataStream& s) { s << qint32(id); }), user));
    // Sends the name unchanged and the note as given. A null ver leaves the version out of the
    // request altogether; stored, when not null, receives the version carried by the answer.
    const auto update = [&](const QByteArray& note, const QByteArray* ver, QByteArray* stored) {
        fx.kernel.clear();
        // The key is just a position in the request. The row to change is found by the property
        // name, not by this number.
        QMap<qint32, CardsProperty> fields;
        fields.insert(0, card(QStringLiteral("name"), "Truck"));
        fields.insert(1, card(QStringLiteral("note"), note, 10, 'r'));
        fx.send("Update_object_card_field", stream11([&](QDataStream& s) {
                    s << qint32(id) << fields;
                    if (ver)
                        s << *ver;
                }),
                user);
        const QList<SentAction> a = fx.answers("Update_object_card_field");
        // No answer needs its own text: an empty string already means "stored", and the two must
        // be told apart for the request without a version.
        return a.isEmpty() ? QStringLiteral("<no answer>") : saveRefusal(a.first().a3, id, stored);
    };
    const auto note = [&] {
        return fx.tdb.scalar(QStringLiteral("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Name\" = 'note'")).toByteArray();
    };
    QByteArray next;
    // The answer brings the version of the card as now stored, which saves the editor from loading
    // it again before the next change.
    QCOMPARE(update("first", &version, &next), QString());
    QCOMPARE(update("second", &version, nullptr), QStringLiteral("the card was changed by someone else since it was loaded"));
    QCOMPARE(note(), QByteArray("first"));
    // Each update clears the record first, so the notice of the stored change is gone and only one
    // from the refused change could show up.
    QVERIFY(fx.notices("SavedCard").isEmpty());
    // The version the first one was answered carries its next change.
    QCOMPARE(update("third", &next, nullptr), QString());
    QCOMPARE(note(), QByteArray("third"));
    // Nothing to compare with, so the change is stored although the card was changed twice since
    // the form was loaded.
    QCOMPARE(update("fourth", nullptr, nullptr), QStringLiteral("<no answer>"));
    QCOMPARE(note(), QByteArray("fourth"));
}

// The same steps for three kinds of rows; only the pair of commands and the wording of the refusal
// differ.
void TestObjectkeepCards::staleRowsSaveIsRefused_data()
{
    QTest::addColumn<QByteArray>("get");
    QTest::addColumn<QByteArray>("save");
    QTest::addColumn<QString>("stale");
    // The plain literal is converted by Qt Test, which accepts a C string for a QString column.
    QTest::newRow("card") << QByteArray("Get_object_card_v2") << QByteArray("Save_object_card_v2")
                          << "the card was changed by someone else since it was loaded";
    QTest::newRow("sensors") << QByteArray("Get_sensors_v2") << QByteArray("Save_sensors_v2")
                             << "the sensors were changed by someone else since they were loaded";
    QTest::newRow("commands") << QByteArray("Get_command_desc_v2") << QByteArray("Save_command_desc_v2")
                              << "the commands were changed by someone else since they were loaded";
}

// Two editors load an object's rows; the first one's save is stored and answered with the version
// now stored, which its next save carries; the second one's, made on the old rows, is refused
// with the reason. A deleted object's rows are refused, never stored.
void TestObjectkeepCards::staleRowsSaveIsRefused()
{
    QFETCH(QByteArray, get);
    QFETCH(QByteArray, save);
    QFETCH(QString, stale);
    const int id = TestBuild::addObject(fx.db(), QStringLiteral("Truck"), QStringLiteral("123"));
    // Builds a request with two rows of the kind the save command takes, the first carrying the
    // given name and the second always the same. All three kinds share the frame: id, count, rows,
    // optional version.
    const auto rows = [&](int object, const QString& name, const QByteArray* version) {
        return stream11([&](QDataStream& s) {
            s << qint32(object) << qint32(2);
            if (save == "Save_object_card_v2") {
                s << card(QStringLiteral("name"), name.toUtf8()) << card(QStringLiteral("modem"), "123");
            } else if (save == "Save_sensors_v2") {
                s << sensor(name, 1) << sensor(QStringLiteral("fuel"), 2);
            } else {
                // The last argument, 0, says that no parameters follow, so the second command can
                // come right behind the first.
                s << command(name, 1, 0) << command(QStringLiteral("Reset"), 2, 0);
            }
            if (version)
                s << *version;
        });
    };
    // Sends with a cleared record and returns the refusal, empty when stored; version, if given,
    // receives the one in the answer.
    const auto sent = [&](const QByteArray& request, QByteArray* version = nullptr) {
        fx.kernel.clear();
        fx.send(save, request, fx.admin);
        return saveRefusal(fx.answers(save).value(0).a3, id, version);
    };
    const QByteArray loaded = ObjectCard::version(fx.ask(get, stream11([&](QDataStream& s) { s << qint32(id); }), fx.admin));
    QByteArray first;
    QCOMPARE(sent(rows(id, QStringLiteral("First"), &loaded), &first), QString());
    // The version in the answer must equal the one worked out from a fresh load. If they differed,
    // an editor's second save in a row would be refused although nobody else had touched the rows.
    QCOMPARE(first, ObjectCard::version(fx.ask(get, stream11([&](QDataStream& s) { s << qint32(id); }), fx.admin)));
    QCOMPARE(sent(rows(id, QStringLiteral("Second"), &loaded)), stale);
    // Still about the refused save alone, as sent() clears the record each time.
    QVERIFY(fx.notices("SavedCard").isEmpty());
    // The stored version of the answer is the one to save on.
    QCOMPARE(sent(rows(id, QStringLiteral("Third"), &first)), QString());
    // The first row's name lands in different places: in the value of the "name" row for a card,
    // in the Name column for sensors and commands.
    const QString rowsOf = save == "Save_object_card_v2" ? QStringLiteral("SELECT count(*) FROM \"Objects_property\" WHERE \"Value\" = ?")
                         : save == "Save_sensors_v2"     ? QStringLiteral("SELECT count(*) FROM \"Sensors\" WHERE \"Name\" = ?")
                                                         : QStringLiteral("SELECT count(*) FROM \"Commands\" WHERE \"Name\" = ?");
    // Property values are stored as bytes and the other names as text, so the bound value has to
    // have the matching type.
    const QVariant second = save == "Save_object_card_v2" ? QVariant(QByteArray("Second")) : QVariant(QStringLiteral("Second"));
    const QVariant third = save == "Save_object_card_v2" ? QVariant(QByteArray("Third")) : QVariant(QStringLiteral("Third"));
    // The refused name must be nowhere in the table, while the accepted one is there exactly once,
    // so the save did not add rows beside the old ones.
    QCOMPARE(fx.count(rowsOf, {second}), 0);
    QCOMPARE(fx.count(rowsOf, {third}), 1);

    // Deleted meanwhile: refused with and without a version, and nothing stored for it.
    fx.send("Fix_object_v2", stream11([&](QDataStream& s) { s << qint32(-id); }), fx.admin);
    // This runs after the delete, which is asked for with the negated id. The missing object is
    // the reason given even when a version comes along, not a conflict of versions.
    QCOMPARE(sent(rows(id, QStringLiteral("Ghost"), nullptr)), QStringLiteral("no such object (deleted?)"));
    QCOMPARE(sent(rows(id, QStringLiteral("Ghost"), &first)), QStringLiteral("no such object (deleted?)"));
    const QVariant ghost = save == "Save_object_card_v2" ? QVariant(QByteArray("Ghost")) : QVariant(QStringLiteral("Ghost"));
    // Looks across the table instead of at one object, so a row written under any id would be
    // found.
    QCOMPARE(fx.count(rowsOf, {ghost}), 0);
}

void TestObjectkeepCards::saveCardFailureKeepsOldCard()
{
    // Gives two rows, the name and the device number, both of which must outlive the failed save.
    const int id = TestBuild::addObject(fx.db(), QStringLiteral("Truck"), QStringLiteral("123"));
    fx.send("Save_object_card_v2",
            saveCardRequest(id, {card(QStringLiteral("name"), "New"), card(QStringLiteral("boom"), "x")}), fx.admin);
    // The reason stays general and does not carry the database's own error text.
    QCOMPARE(saveRefusal(fx.answers("Save_object_card_v2").value(0).a3, id), QStringLiteral("the database did not store it"));
    // Replacing a card means removing the old rows first. Finding both again shows that removal
    // and insertion form one transaction, undone together when the "boom" row is refused.
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Objects_property\" WHERE \"Id_objects\" = ?"), {id}), 2);
    QCOMPARE(fx.tdb.scalar(QStringLiteral("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Name\" = 'name'")).toByteArray(),
             QByteArray("Truck"));
    QVERIFY(fx.notices("SavedCard").isEmpty());
    QVERIFY(fx.logs().isEmpty());
}

void TestObjectkeepCards::updateFieldsChangesValuesOnly()
{
    TestBuild::Object o;
    o.name = QStringLiteral("Truck");
    o.modem = QStringLiteral("100");
    o.properties << TestBuild::Property{QStringLiteral("model"), "Old", 10, QStringLiteral("Model"), QStringLiteral("t")};
    const int id = TestBuild::addObject(fx.db(), o);
    // A second object with a row of the same property name shows that the update is limited to the
    // object asked for.
    const int otherId = TestBuild::addObject(fx.db(), QStringLiteral("Bus"), QStringLiteral("200"));

    QMap<qint32, CardsProperty> fields;
    // Type, visible flag and description deliberately differ from the stored row, so that writing
    // any of them would show below.
    fields.insert(0, card(QStringLiteral("name"), "Truck 2", 99, 'f', QStringLiteral("ignored")));
    fields.insert(1, card(QStringLiteral("model"), "New"));
    // The object has no such property. The field is passed over, and no row is made for it.
    fields.insert(2, card(QStringLiteral("absent"), "nothing"));
    fx.send("Update_object_card_field", stream11([&](QDataStream& s) { s << qint32(id) << fields; }), fx.admin);

    // The request carries no version, and such an update gets no answer.
    QVERIFY(fx.answers("Update_object_card_field").isEmpty());
    // One notice for each field sent, the one without a row included, so the same id comes three
    // times; the log has just one entry.
    QCOMPARE(fx.notices("SavedCard"), (QList<int>{id, id, id}));
    QCOMPARE(fx.logs(), QStringList{QStringLiteral("User 'boss' update card with id=%1").arg(id)});
    QCOMPARE(fx.tdb.scalar(QStringLiteral("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ? AND \"Name\" = 'name'"),
                           {id}).toByteArray(),
             QByteArray("Truck 2"));
    // Only the value changes.
    QCOMPARE(fx.tdb.scalar(QStringLiteral("SELECT \"Type\" || \"Visible\" FROM \"Objects_property\" WHERE \"Id_objects\" = ? "
                                          "AND \"Name\" = 'name'"),
                           {id}).toString(),
             QStringLiteral("10t"));
    QCOMPARE(fx.tdb.scalar(QStringLiteral("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ? AND \"Name\" = 'model'"),
                           {id}).toByteArray(),
             QByteArray("New"));
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Objects_property\" WHERE \"Name\" = 'absent'")), 0);
    QCOMPARE(fx.tdb.scalar(QStringLiteral("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ? AND \"Name\" = 'name'"),
                           {otherId}).toByteArray(),
             QByteArray("Bus"));
}

// The name could be stored and the device number can't, so the test shows that the fields of one
// request are kept or dropped together.
void TestObjectkeepCards::updateFieldsFailureChangesNothing()
{
    const int id = TestBuild::addObject(fx.db(), QStringLiteral("Truck"), QStringLiteral("100"));
    QMap<qint32, CardsProperty> fields;
    fields.insert(0, card(QStringLiteral("name"), "Truck 2"));
    // The message of the fault comes from the value here, not from the property name as in the
    // card save.
    fields.insert(1, card(QStringLiteral("modem"), "boom")); // this update fails
    fx.send("Update_object_card_field", stream11([&](QDataStream& s) { s << qint32(id) << fields; }), fx.admin);
    QCOMPARE(fx.tdb.scalar(QStringLiteral("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Name\" = 'name'")).toByteArray(),
             QByteArray("Truck"));
    QVERIFY(fx.notices("SavedCard").isEmpty());
    QVERIFY(fx.logs().isEmpty());
}

void TestObjectkeepCards::holdersChangeOnlyEditableRows()
{
    TestBuild::Object o;
    o.name = QStringLiteral("Truck");
    o.modem = QStringLiteral("100");
    // Two rows differing in the visible column: "r" is open to holders, "f" is not.
    o.properties << TestBuild::Property{QStringLiteral("note"), "old note", 10, QStringLiteral("Note"), QStringLiteral("r")}
                 << TestBuild::Property{QStringLiteral("secret"), "hidden", 10, QStringLiteral("Secret"), QStringLiteral("f")};
    const int id = TestBuild::addObject(fx.db(), o);
    // The right is what makes fx.holder a holder of this object; fx.other gets none, and the end
    // of the test depends on that.
    QVERIFY(TestBuild::addRight(fx.db(), fx.holder, id, 201));
    // Reads the stored value straight from the table, so the checks do not depend on what a user
    // is shown of the card.
    auto value = [&](const char* name) {
        return fx.tdb.scalar(QStringLiteral("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ? AND \"Name\" = ?"),
                             {id, QString::fromLatin1(name)})
            .toByteArray();
    };

    // The card form sends the whole card back: the name and the device number changed too.
    QMap<qint32, CardsProperty> fields;
    fields.insert(0, card(QStringLiteral("name"), "Stolen"));
    fields.insert(1, card(QStringLiteral("modem"), "666"));
    fields.insert(2, card(QStringLiteral("note"), "new note", 10, 'r'));
    fields.insert(3, card(QStringLiteral("secret"), "hidden", 10, 'f')); // unchanged
    // No error comes back for the rows a holder may not change: they are skipped, and the
    // permitted note in the same request is stored.
    fx.send("Update_object_card_field", stream11([&](QDataStream& s) { s << qint32(id) << fields; }), fx.holder);
    QCOMPARE(value("name"), QByteArray("Truck"));
    QCOMPARE(value("modem"), QByteArray("100"));
    QCOMPARE(value("note"), QByteArray("new note"));
    QCOMPARE(value("secret"), QByteArray("hidden"));
    // One notice per field sent, although just one of the four rows was changed.
    QCOMPARE(fx.notices("SavedCard").size(), 4);

    // An administrator changes any row.
    fx.kernel.clear();
    // The very same request, so the different result comes from the sender alone.
    fx.send("Update_object_card_field", stream11([&](QDataStream& s) { s << qint32(id) << fields; }), fx.admin);
    QCOMPARE(value("name"), QByteArray("Stolen"));
    QCOMPARE(value("modem"), QByteArray("666"));

    // A user who does not hold the object changes nothing at all.
    fx.kernel.clear();
    // Inserting under the existing key 2 replaces the note. Without a new value, an ignored
    // request and a stored one would look the same.
    fields.insert(2, card(QStringLiteral("note"), "other note", 10, 'r'));
    fx.send("Update_object_card_field", stream11([&](QDataStream& s) { s << qint32(id) << fields; }), fx.other);
    QCOMPARE(value("note"), QByteArray("new note"));
    QVERIFY(fx.notices("SavedCard").isEmpty());
}

void TestObjectkeepCards::deviceNumbersStayUnique_data()
{
    // Objects before each row: 1 "Truck" modem 100, 2 "Bus" modem 200, 3 "Van" modem 100 of
    // hard_type "GTx0", 4 "Tram" without a device number.
    QTest::addColumn<QByteArray>("command");
    // Qt Test runs a data function once, before init() and before the objects exist. The requests
    // therefore carry ids fixed in advance, and the test checks that its objects receive them.
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("done");
    // Builds an update of one field without a version.
    auto update = [](int id, const QString& name, const QByteArray& value) {
        QMap<qint32, CardsProperty> fields;
        fields.insert(0, card(name, value));
        return stream11([&](QDataStream& s) { s << qint32(id) << fields; });
    };
    auto save = [](int id, const QList<CardsProperty>& cards) { return saveCardRequest(id, cards); };
    // What follows the id list depends on the flag: a whole property row to set it, just its name
    // to remove it. Mixing the two up would make the receiver misread the rest.
    auto many = [](bool set, const QList<qint32>& ids, const CardsProperty& p) {
        return stream11([&](QDataStream& s) {
            s << set << ids;
            if (set)
                s << p;
            else
                s << p.Name;
        });
    };
    const CardsProperty name = card(QStringLiteral("name"), "X");
    // Bus has no type, so 100 collides with Truck, which has none either. Van's 100 does not
    // matter, since its type differs.
    QTest::newRow("card saved with a taken number") << QByteArray("Save_object_card_v2")
                                                    << save(2, {name, card(QStringLiteral("modem"), "100")}) << false;
    QTest::newRow("card saved with a free number") << QByteArray("Save_object_card_v2")
                                                   << save(2, {name, card(QStringLiteral("modem"), "201")}) << true;
    // The number 100 is used twice already, but without a type and as "GTx0"; as "EGTS" it is new,
    // because a number has to be unique only within its type.
    QTest::newRow("card saved with the number of another type")
        << QByteArray("Save_object_card_v2")
        << save(2, {name, card(QStringLiteral("modem"), "100"), card(QStringLiteral("hard_type"), "EGTS")}) << true;
    QTest::newRow("number given in a field update") << QByteArray("Update_object_card_field")
                                                    << update(2, QStringLiteral("modem"), "100") << false;
    // The number isn't touched at all. Van loses its type and so joins the objects without one,
    // where Truck already has 100.
    QTest::newRow("type taken away in a field update") << QByteArray("Update_object_card_field")
                                                       << update(3, QStringLiteral("hard_type"), "") << false;
    // Nobody has 300 yet, so a check against the stored rows before the change would pass; the
    // clash arises between the two objects of the request.
    QTest::newRow("one number set on two objects")
        << QByteArray("Fix_property_multi_objs_v2") << many(true, {2, 4}, card(QStringLiteral("modem"), "300")) << false;
    QTest::newRow("a taken number set on one object")
        << QByteArray("Fix_property_multi_objs_v2") << many(true, {4}, card(QStringLiteral("modem"), "200")) << false;
    QTest::newRow("a free number set on one object")
        << QByteArray("Fix_property_multi_objs_v2") << many(true, {4}, card(QStringLiteral("modem"), "400")) << true;
    // The same clash as with the emptied type above, reached by removing the row instead. A
    // missing type and an empty one count as equal.
    QTest::newRow("type removed from an object")
        << QByteArray("Fix_property_multi_objs_v2") << many(false, {3}, card(QStringLiteral("hard_type"), "")) << false;
    QTest::newRow("another field of an object that shares nothing")
        << QByteArray("Update_object_card_field") << update(1, QStringLiteral("name"), "Truck 2") << true;
}

void TestObjectkeepCards::deviceNumbersStayUnique()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, data);
    QFETCH(bool, done);
    // The requests were built for ids 1 to 4, so the test stops at once if an object gets another
    // id.
    QVERIFY(TestBuild::addObject(fx.db(), QStringLiteral("Truck"), QStringLiteral("100")) == 1);
    QVERIFY(TestBuild::addObject(fx.db(), QStringLiteral("Bus"), QStringLiteral("200")) == 2);
    TestBuild::Object van;
    van.name = QStringLiteral("Van");
    van.modem = QStringLiteral("100");
    van.properties << TestBuild::Property{QStringLiteral("hard_type"), "GTx0", 10, QString(), QStringLiteral("t")};
    QVERIFY(TestBuild::addObject(fx.db(), van) == 3);
    QVERIFY(TestBuild::addObject(fx.db(), QStringLiteral("Tram")) == 4);
    // Puts owner, name and value of all rows into one string in a fixed order, so that one
    // comparison shows any change. The encoding turns the byte values into text, which string_agg
    // needs here.
    const QString rows = QStringLiteral("SELECT string_agg(\"Id_objects\" || \"Name\" || encode(\"Value\", 'escape'), ',' "
                                        "ORDER BY \"Id_objects\", \"Name\") FROM \"Objects_property\"");
    const QString before = fx.tdb.scalar(rows).toString();

    fx.send(command, data, fx.admin);
    // Done must agree with three signs: changed rows, a notice and one log entry. A refused
    // request therefore has to stay silent as well as leave the rows alone.
    QCOMPARE(fx.tdb.scalar(rows).toString() != before, done);
    QCOMPARE(!fx.notices("SavedCard").isEmpty(), done);
    QCOMPARE(fx.logs().size(), done ? 1 : 0);
    // No two objects of one type share a device number afterwards.
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM (SELECT m.\"Value\", coalesce(h.\"Value\", '') FROM \"Objects_property\" m "
                                     "LEFT JOIN \"Objects_property\" h ON h.\"Id_objects\" = m.\"Id_objects\" AND h.\"Name\" = 'hard_type' "
                                     "WHERE m.\"Name\" = 'modem' AND length(m.\"Value\") > 0 GROUP BY 1, 2 HAVING count(*) > 1) d")),
             0);
}

// Another server gives object 1 the device number 300 in a transaction not yet committed while
// object 2 is given the same number here: this one waits for that writer and is refused, so that
// the two do not share the number.
void TestObjectkeepCards::deviceNumberBesideAnotherWriter()
{
    QVERIFY(TestBuild::addObject(fx.db(), QStringLiteral("Truck"), QStringLiteral("100")) == 1);
    QVERIFY(TestBuild::addObject(fx.db(), QStringLiteral("Bus"), QStringLiteral("200")) == 2);
    QMap<qint32, CardsProperty> fields;
    fields.insert(0, card(QStringLiteral("modem"), "300"));
    // Declared outside the block because it is checked after the other transaction is over.
    bool waited = false;
    {
        // The command waits only if it takes this same advisory lock before looking for the
        // number. The lock lasts until the transaction ends, so the waiting command goes on when
        // 300 is already visible to it.
        HeldTransaction other(fx.tdb, {QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('public.Objects_property'), hashtext('modem'))"),
                                       QStringLiteral("UPDATE \"Objects_property\" SET \"Value\" = '300' "
                                                      "WHERE \"Id_objects\" = 1 AND \"Name\" = 'modem'")});
        // Has to come before the request is sent. Otherwise the command might run first, find 300
        // free and take it, and the test would prove nothing.
        QVERIFY(other.waitHeld());
        fx.send("Update_object_card_field", stream11([&](QDataStream& s) { s << qint32(2) << fields; }), fx.admin);
        waited = other.finish();
    }
    // Bus keeps 200. A command that looked before waiting would have seen 300 unused, as the other
    // change was not committed then, and stored it a second time.
    QCOMPARE(fx.tdb.scalar(QStringLiteral("SELECT encode(\"Value\", 'escape') FROM \"Objects_property\" "
                                          "WHERE \"Id_objects\" = 2 AND \"Name\" = 'modem'"))
                 .toString(),
             QStringLiteral("200"));
    QVERIFY(fx.notices("SavedCard").isEmpty());
    // The right result alone is not proof, since it could come from lucky timing; the command must
    // really have waited.
    QVERIFY(waited);
}

void TestObjectkeepCards::propertyOnManyObjects()
{
    QList<int> ids;
    // Nine objects get the ids 1 to 9, so that the ids named below exist.
    for (int i = 0; i < 9; ++i)
        ids << TestBuild::addObject(fx.db(), QStringLiteral("Object %1").arg(i));
    // Holds both kinds of quote, which would break a statement that had the name pasted into it.
    const QString quoted = QStringLiteral("owner's \"name\"");
    // Object 2 gets the property too but is named in no request, so it shows that the commands
    // stay within their list.
    for (int id : {5, 7, 9, 2})
        TestBuild::addProperty(fx.db(), id, TestBuild::Property{quoted, "old", 10, QStringLiteral("d"), QStringLiteral("t")});

    // Remove from 5, 7 and 9.
    fx.send("Fix_property_multi_objs_v2",
            stream11([&](QDataStream& s) { s << false << QList<qint32>{5, 7, 9} << quoted; }), fx.admin);
    QVERIFY(fx.answers("Fix_property_multi_objs_v2").isEmpty());
    // A removal is not announced to the other servers; setting the property, further down, is.
    QVERIFY(fx.notices("SavedCard").isEmpty());
    QCOMPARE(fx.logs(), QStringList{QStringLiteral("User 'boss' save cards with id=5,7,9")});
    // The one row left is that of object 2.
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Objects_property\" WHERE \"Name\" = ?"), {quoted}), 1);

    // Set on 5, 7, 9 (7 named twice): one row each, notices in list order.
    fx.kernel.clear();
    const CardsProperty p = card(quoted, "new", 2, 'f');
    fx.send("Fix_property_multi_objs_v2", stream11([&](QDataStream& s) { s << true << QList<qint32>{5, 7, 9, 7} << p; }),
            fx.admin);
    // The second 7 is dropped, in the notices as well as in the log entry below. Without that the
    // object would get two rows of the property.
    QCOMPARE(fx.notices("SavedCard"), (QList<int>{5, 7, 9}));
    QCOMPARE(fx.logs(), QStringList{QStringLiteral("User 'boss' save cards with id=5,7,9")});
    // Matching on value, type and visible flag shows that the whole row was stored, unlike the
    // field update, which changes the value only.
    for (int id : {5, 7, 9}) {
        QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Objects_property\" WHERE \"Id_objects\" = ? AND \"Name\" = ? "
                                         "AND \"Value\" = 'new' AND \"Type\" = 2 AND \"Visible\" = 'f'"),
                          {id, quoted}),
                 1);
    }
    // Object 2 keeps its own row untouched.
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Objects_property\" WHERE \"Id_objects\" = 2 AND \"Value\" = 'old'")),
             1);
}

void TestObjectkeepCards::propertyOnManyObjectsWithEmptyListDoesNothing()
{
    // Gives the table a "name" row, which a request not limited by its empty list would change or
    // remove.
    TestBuild::addObject(fx.db(), QStringLiteral("A"));
    const int rows = fx.count(QStringLiteral("SELECT count(*) FROM \"Objects_property\""));
    fx.send("Fix_property_multi_objs_v2",
            stream11([&](QDataStream& s) { s << true << QList<qint32>() << card(QStringLiteral("name"), "x"); }), fx.admin);
    fx.send("Fix_property_multi_objs_v2",
            stream11([&](QDataStream& s) { s << false << QList<qint32>() << QStringLiteral("name"); }), fx.admin);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Objects_property\"")), rows);
    // No action whatever was recorded, so the empty requests caused neither an answer nor a
    // notice.
    QVERIFY(fx.kernel.actions.isEmpty());
    QVERIFY(fx.logs().isEmpty());
}

void TestObjectkeepCards::propertyOnManyObjectsFailureKeepsRows()
{
    const int a = TestBuild::addObject(fx.db(), QStringLiteral("A"));
    const int b = TestBuild::addObject(fx.db(), QStringLiteral("B"));
    // Only the first object has the property beforehand. A row for the second one, or none for the
    // first, would betray a half-done change.
    TestBuild::addProperty(fx.db(), a, TestBuild::Property{QStringLiteral("flag"), "old", 10, QString(""), QStringLiteral("t")});
    // The new value cannot be written: the removal is undone too.
    fx.send("Fix_property_multi_objs_v2",
            stream11([&](QDataStream& s) { s << true << QList<qint32>{a, b} << card(QStringLiteral("flag"), "boom"); }),
            fx.admin);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Objects_property\" WHERE \"Name\" = 'flag'")), 1);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Objects_property\" WHERE \"Name\" = 'flag' AND \"Value\" = 'old'")),
             1);
    QVERIFY(fx.notices("SavedCard").isEmpty());
    QVERIFY(fx.logs().isEmpty());
}

// --- objects ---------------------------------------------------------------------------------------

void TestObjectkeepCards::rowsOfAnotherWriterMeanwhile_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("rows");
    QTest::newRow("property on many objects") << QByteArray("Fix_property_multi_objs_v2")
                                              << QStringLiteral("SELECT convert_from(\"Value\", 'UTF8') FROM \"Objects_property\" "
                                                                "WHERE \"Id_objects\" = ? AND \"Name\" = 'model' ORDER BY \"Id\"");
    QTest::newRow("field update") << QByteArray("Update_object_card_field")
                                  << QStringLiteral("SELECT convert_from(\"Value\", 'UTF8') FROM \"Objects_property\" "
                                                    "WHERE \"Id_objects\" = ? AND \"Name\" = 'model' ORDER BY \"Id\"");
    QTest::newRow("sensor on many objects") << QByteArray("Fix_sensor_multi_objs_v2")
                                            << QStringLiteral("SELECT \"Name\" FROM \"Sensors\" WHERE \"Id_objects\" = ? AND \"Type\" = 5 "
                                                              "ORDER BY \"Id\"");
}

// Another server (a retranslator storing a peer's card) rewrites the object's rows on its own
// connection, its object row locked, its transaction committed while this command waits: the
// command then works on the rows that writer left, so no row is doubled and no change is lost.
void TestObjectkeepCards::rowsOfAnotherWriterMeanwhile()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, rows);
    TestBuild::Object o;
    o.name = QStringLiteral("Car");
    o.properties << TestBuild::Property{QStringLiteral("model"), "Old", 10, QStringLiteral("Model"), QStringLiteral("t")};
    const int id = TestBuild::addObject(fx.db(), o);
    // Written by hand to give the object a sensor of type 5, the type the sensor command replaces.
    QVERIFY(fx.tdb.exec(QStringLiteral("INSERT INTO \"Sensors\" (\"Id_objects\", \"Name\", \"Type\") VALUES (?, 'Old sensor', 5)"), {id}));

    // Locking the object's row comes first, as that is what the command has to wait for. In each
    // statement arg() fills every %1, so the two-row insert needs the id only once.
    HeldTransaction peer(fx.tdb,
                         {QStringLiteral("SELECT 1 FROM \"Objects\" WHERE \"Id\" = %1 FOR UPDATE").arg(id),
                          QStringLiteral("DELETE FROM \"Objects_property\" WHERE \"Id_objects\" = %1").arg(id),
                          QStringLiteral("DELETE FROM \"Sensors\" WHERE \"Id_objects\" = %1").arg(id),
                          QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Type\", \"Value\", \"Visible\") "
                                         "VALUES (%1, 'name', 10, 'Car', 't'), (%1, 'model', 10, 'Peer', 't')")
                              .arg(id),
                          QStringLiteral("INSERT INTO \"Sensors\" (\"Id_objects\", \"Name\", \"Type\") VALUES (%1, 'Peer sensor', 5)").arg(id)});
    // The command may be sent only when the lock is held; sent earlier, it could finish before the
    // peer begins.
    QVERIFY(peer.waitHeld());
    QByteArray request;
    if (command == "Fix_property_multi_objs_v2") {
        request = stream11([&](QDataStream& s) { s << true << QList<qint32>{id} << card(QStringLiteral("model"), "Edited"); });
    } else if (command == "Update_object_card_field") {
        QMap<qint32, CardsProperty> fields;
        fields.insert(0, card(QStringLiteral("model"), "Edited"));
        request = stream11([&](QDataStream& s) { s << qint32(id) << fields; });
    } else {
        // Same type as the peer's sensor, so this one has to take its place and not stand beside
        // it.
        request = stream11([&](QDataStream& s) { s << true << QList<qint32>{id} << sensor(QStringLiteral("Edited"), 5); });
    }
    fx.send(command, request, fx.admin);
    // Has to come out true as well, or the rows below would say nothing about a command that had
    // to wait.
    QVERIFY(peer.finish());

    QStringList found;
    QSqlQuery q(fx.db());
    q.prepare(rows);
    q.addBindValue(id);
    QVERIFY(q.exec());
    while (q.next())
        found << q.value(0).toString();
    // Exactly one row, holding the command's value. "Peer Edited" would mean that the peer's row
    // was not seen and a second one was added; "Peer" alone would mean that the change went to the
    // old, already deleted row and was lost.
    QCOMPARE(found.join(QLatin1Char(' ')), QStringLiteral("Edited"));
}

void TestObjectkeepCards::createObject()
{
    // Id 0 asks for a new object. The name travels as UTF-8 bytes, not as a QString.
    fx.send("Fix_object_v2", stream11([](QDataStream& s) { s << qint32(0) << QByteArray("Truck 7"); }), fx.admin);
    fx.send("Fix_object_v2", stream11([](QDataStream& s) { s << qint32(0) << QString::fromUtf8("Автобус").toUtf8(); }),
            fx.admin);
    // Answered with the new ids; the panels are told, the other servers not.
    QCOMPARE(fx.answers("Fix_object_v2").size(), 2);
    // A client learns the number of its new object from the answer, so the answer is checked
    // against the ids 1 and 2 and not against the 0 that was sent.
    QCOMPARE(saveRefusal(fx.answers("Fix_object_v2").at(0).a3, 1), QString());
    QCOMPARE(saveRefusal(fx.answers("Fix_object_v2").at(1).a3, 2), QString());
    QCOMPARE(fx.notices("SavedCard"), QList<int>());
    // The flag selects the notices sent to the panels; without it the list holds those for the
    // other servers.
    QCOMPARE(fx.notices("SavedCard", true), (QList<int>{1, 2}));
    QCOMPARE(fx.logs(), (QStringList{QStringLiteral("User 'boss' create card with id=1, name=Truck 7"),
                                     QString::fromUtf8("User 'boss' create card with id=2, name=Автобус")}));

    QSqlQuery q(fx.db());
    QVERIFY(q.exec(QStringLiteral("SELECT \"Id\", \"Id_owner\", \"Id_shema_sensors\", \"guid\" FROM \"Objects\" ORDER BY \"Id\"")));
    QStringList guids;
    // Eight, four, four, four and twelve lower-case hexadecimal digits in braces; an upper-case or
    // unbraced form would not match.
    const QRegularExpression braced(QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"));
    while (q.next()) {
        // Defaults of a new object: owner 0 and sensor schema 1.
        QCOMPARE(q.value(1).toInt(), 0);
        QCOMPARE(q.value(2).toInt(), 1);
        QVERIFY2(braced.match(q.value(3).toString()).hasMatch(), qPrintable(q.value(3).toString()));
        guids << q.value(3).toString();
    }
    // Also makes sure that the loop above ran for both objects, since its checks would pass
    // unnoticed on an empty result.
    QCOMPARE(guids.size(), 2);
    QVERIFY(guids.at(0) != guids.at(1));

    QVERIFY(q.exec(QStringLiteral("SELECT \"Name\", \"Description\", \"Type\", \"Value\", \"Visible\" FROM \"Objects_property\" "
                                  "WHERE \"Id_objects\" = 1")));
    // A new object has exactly one property row, the name; the final check that no second row
    // follows completes this.
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("name"));
    QCOMPARE(q.value(1).toString(), QString::fromUtf8("Имя"));
    QCOMPARE(q.value(2).toInt(), 10);
    QCOMPARE(q.value(3).toByteArray(), QByteArray("Truck 7"));
    QCOMPARE(q.value(4).toString(), QStringLiteral("t"));
    QVERIFY(!q.next());
}

void TestObjectkeepCards::createObjectFailureLeavesNothing()
{
    // The name row cannot be written: the object row goes too, and the entry says id 0.
    fx.send("Fix_object_v2", stream11([](QDataStream& s) { s << qint32(0) << QByteArray("boom"); }), fx.admin);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Objects\"")), 0);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Objects_property\"")), 0);
    // The attempt is logged even though it failed, and the 0 in place of a new id tells the two
    // apart.
    QCOMPARE(fx.logs(), QStringList{QStringLiteral("User 'boss' create card with id=0, name=boom")});
}

void TestObjectkeepCards::renameObject()
{
    // A second object shows that renaming is limited to the id that was sent.
    const int id = TestBuild::addObject(fx.db(), QStringLiteral("Old"));
    const int other = TestBuild::addObject(fx.db(), QStringLiteral("Other"));
    fx.send("Fix_object_v2", stream11([&](QDataStream& s) { s << qint32(id) << QString::fromUtf8("Новое").toUtf8(); }),
            fx.admin);
    QCOMPARE(fx.answers("Fix_object_v2").size(), 1);
    QCOMPARE(saveRefusal(fx.answers("Fix_object_v2").first().a3, id), QString());
    QCOMPARE(fx.notices("SavedCard"), QList<int>{id});
    // A rename reaches the other servers and the panels, while a creation is told to the panels
    // only.
    QCOMPARE(fx.notices("SavedCard", true), QList<int>{id});
    QCOMPARE(fx.logs(), QStringList{QString::fromUtf8("User 'boss' update card with id=%1, name=Новое").arg(id)});
    // The object has the name as its single property, so the query can do without a condition on
    // the property name.
    QCOMPARE(fx.tdb.scalar(QStringLiteral("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ?"), {id}).toByteArray(),
             QString::fromUtf8("Новое").toUtf8());
    QCOMPARE(fx.tdb.scalar(QStringLiteral("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ?"), {other})
                 .toByteArray(),
             QByteArray("Other"));
}

void TestObjectkeepCards::oddNamesAreNotStored_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("blank") << QByteArray("   ");
    // The explicit length keeps the part after the NUL; otherwise the plain and acceptable name
    // "Bus" would be tried.
    QTest::newRow("holding NUL") << QByteArray("Bus\0 41", 7);
    QTest::newRow("10,000 characters") << QByteArray(10000, 'x');
    // The three bytes are U+200B in UTF-8. It isn't a blank in the usual sense, so trimming alone
    // would let this name through.
    QTest::newRow("only a zero-width space") << QByteArray("\xe2\x80\x8b");
    // Blanks around U+200B and U+FEFF: neither trimming nor a test for one single character is
    // enough to find it empty.
    QTest::newRow("a zero-width space among blanks") << QByteArray(" \xe2\x80\x8b \xef\xbb\xbf");
    // Here and in the next row the visible text is fine; a control character inside it is reason
    // enough to refuse.
    QTest::newRow("holding a line break") << QByteArray("Bus\n41");
    QTest::newRow("holding a tab") << QByteArray("Bus\t41");
}

// Neither a new object nor a renamed one gets a name that no list could show, through any command
// that writes the "name" row: the card's field update, the many-object property set, and its
// removal of the row.
void TestObjectkeepCards::oddNamesAreNotStored()
{
    QFETCH(QByteArray, name);
    const int id = TestBuild::addObject(fx.db(), QStringLiteral("Old"));
    // Counted before the requests, so that an object made by the first one would show as a
    // difference.
    const int objects = fx.count(QStringLiteral("SELECT count(*) FROM \"Objects\""));
    // Five requests follow: create, rename, update the field, set the property, remove it. The
    // last does not use the odd name but would leave the object with no name at all.
    fx.send("Fix_object_v2", stream11([&](QDataStream& s) { s << qint32(0) << name; }), fx.admin);
    fx.send("Fix_object_v2", stream11([&](QDataStream& s) { s << qint32(id) << name; }), fx.admin);
    QMap<qint32, CardsProperty> fields;
    fields.insert(0, card(QStringLiteral("name"), name));
    fx.send("Update_object_card_field", stream11([&](QDataStream& s) { s << qint32(id) << fields; }), fx.admin);
    fx.send("Fix_property_multi_objs_v2",
            stream11([&](QDataStream& s) { s << true << QList<qint32>{id} << card(QStringLiteral("name"), name); }), fx.admin);
    fx.send("Fix_property_multi_objs_v2",
            stream11([&](QDataStream& s) { s << false << QList<qint32>{id} << QStringLiteral("name"); }), fx.admin);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Objects\"")), objects);
    // The record is not cleared in between, so this value and the empty lists below speak for all
    // five requests together.
    QCOMPARE(fx.tdb.scalar(QStringLiteral("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ?"), {id}).toByteArray(),
             QByteArray("Old"));
    QVERIFY(fx.notices("SavedCard").isEmpty());
    QVERIFY(fx.logs().isEmpty());
}

void TestObjectkeepCards::renameObjectWithoutNameProperty()
{
    // No such object: nothing renamed, announced or logged as done.
    fx.send("Fix_object_v2", stream11([&](QDataStream& s) { s << qint32(77) << QByteArray("Ghost"); }), fx.admin);
    // Renaming must not fall back on inserting: a name row for id 77 would belong to no object.
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Objects_property\"")), 0);
    QCOMPARE(fx.notices("SavedCard"), QList<int>());
    QCOMPARE(fx.logs(), QStringList());
}

void TestObjectkeepCards::deleteObjectRemovesEverythingKeptForIt()
{
    TestBuild::Object o;
    o.name = QStringLiteral("Doomed");
    o.modem = QStringLiteral("12");
    o.sensors << TestBuild::SensorRow{5, QString(), QString(), QString(), 0, QString(), QString(), QByteArray()};
    const int id = TestBuild::addObject(fx.db(), o);
    // The twin of the doomed object. It gets a row in each table too, so that a delete without the
    // right condition is noticed.
    const int keep = TestBuild::addObject(fx.db(), QStringLiteral("Kept"), QStringLiteral("13"), {5});
    const int cmd = TestBuild::addCommand(fx.db(), id, QStringLiteral("Open"), 1, QString(), "X",
                                          {TestBuild::Param{QStringLiteral("p1"), "1", QString(), 0},
                                           TestBuild::Param{QStringLiteral("p2"), "2", QString(), 0}});
    const int keptCmd = TestBuild::addCommand(fx.db(), keep, QStringLiteral("Open"), 1, QString(), "X",
                                              {TestBuild::Param{QStringLiteral("p1"), "1", QString(), 0}});
    // Both ids are used below to find parameters; an id of 0 from a failed insert would make the
    // count of 0 pass for the wrong reason.
    QVERIFY(cmd > 0 && keptCmd > 0);
    // One setup row of each of the four types for both objects, because the delete treats type 2
    // differently from the rest.
    for (int type : {1, 2, 3, 4}) {
        TestBuild::addRight(fx.db(), fx.holder, id, 201, type);
        TestBuild::addRight(fx.db(), fx.holder, keep, 201, type);
    }
    // A row for object 0, which must survive although its type is one of those that are removed.
    TestBuild::addRight(fx.db(), fx.holder, 0, 17, 1);
    fx.tdb.exec(QStringLiteral("INSERT INTO \"Groups\" VALUES (1, 'G', true)"));
    fx.tdb.exec(QStringLiteral("INSERT INTO \"Groups_objects\" VALUES (1, ?), (1, ?)"), {id, keep});
    fx.tdb.exec(QStringLiteral("INSERT INTO \"Objects_permission\" (\"Id_connection\", \"Id_object\") VALUES (?, ?), (?, ?)"),
                {fx.holder, id, fx.holder, keep});
    fx.tdb.exec(QStringLiteral("INSERT INTO archive.lastdata (id_object, time_unix) VALUES (?, 1), (?, 1)"), {id, keep});

    fx.send("Fix_object_v2", stream11([&](QDataStream& s) { s << qint32(-id); }), fx.admin);

    // Table and owner column in pairs, as the column isn't named alike everywhere: "Id_object" in
    // some tables, "Id_objects" in others.
    const QList<QPair<QString, QString>> tables = {
        {QStringLiteral("\"Objects\""), QStringLiteral("\"Id\"")},
        {QStringLiteral("\"Objects_property\""), QStringLiteral("\"Id_objects\"")},
        {QStringLiteral("\"Groups_objects\""), QStringLiteral("\"Id_object\"")},
        {QStringLiteral("\"Commands\""), QStringLiteral("\"Id_object\"")},
        {QStringLiteral("\"Sensors\""), QStringLiteral("\"Id_objects\"")},
        {QStringLiteral("\"Objects_permission\""), QStringLiteral("\"Id_object\"")},
        {QStringLiteral("archive.lastdata"), QStringLiteral("id_object")},
    };
    for (const auto& t : tables) {
        // Table and column names cannot be bound as parameters, so they are put into the text, and
        // just the id is bound.
        QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(t.first, t.second), {id}), 0);
        // Also proves that the table was filled to begin with; an empty one would pass the check
        // above without any deleting.
        QVERIFY2(fx.count(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(t.first, t.second), {keep}) > 0,
                 qPrintable(t.first));
    }
    // Parameters hang on a command and not on an object, so they are looked up by the command's
    // id, which was saved before the delete.
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Params\" WHERE \"Id_command\" = ?"), {cmd}), 0);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Params\" WHERE \"Id_command\" = ?"), {keptCmd}), 1);
    // Types 1, 3 and 4 go; type 2 names a layer, and object 0 is no object.
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Person_Setup\" WHERE \"Id_object\" = ?"), {id}), 1);
    // count() is used here to fetch a number: the type of the one row left, which has to be 2.
    QCOMPARE(fx.count(QStringLiteral("SELECT \"Type\" FROM \"Person_Setup\" WHERE \"Id_object\" = ?"), {id}), 2);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Person_Setup\" WHERE \"Id_object\" = ?"), {keep}), 4);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Person_Setup\" WHERE \"Id_object\" = 0")), 1);

    // The answer is looked up under the negated id, as it was sent.
    QCOMPARE(saveRefusal(fx.answers("Fix_object_v2").value(0).a3, -id), QString());
    QCOMPARE(fx.notices("SavedCard"), QList<int>());
    // A delete goes to the panels only, like a creation.
    QCOMPARE(fx.notices("SavedCard", true), QList<int>{id});
    QCOMPARE(fx.logs(), QStringList{QStringLiteral("User 'boss' delete card with id=%1").arg(id)});
}

void TestObjectkeepCards::deleteObjectFailureDeletesNothing()
{
    TestBuild::Object o;
    o.name = QStringLiteral("Stubborn");
    // This sensor can't be deleted, so the delete fails partway, at a point that may lie after
    // other tables were cleaned.
    o.sensors << TestBuild::SensorRow{5, QStringLiteral("undeletable"), QString(), QString(), 0, QString(), QString(),
                                      QByteArray()};
    const int id = TestBuild::addObject(fx.db(), o);
    TestBuild::addCommand(fx.db(), id, QStringLiteral("Open"), 1, QString(), "X",
                          {TestBuild::Param{QStringLiteral("p1"), "1", QString(), 0}});
    TestBuild::addRight(fx.db(), fx.holder, id, 201, 1);
    fx.send("Fix_object_v2", stream11([&](QDataStream& s) { s << qint32(-id); }), fx.admin);
    // Each table must still have its row. The delete is one transaction, or the object would be
    // left without some of its data.
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Objects\" WHERE \"Id\" = ?"), {id}), 1);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Objects_property\" WHERE \"Id_objects\" = ?"), {id}), 1);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Commands\"")), 1);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Params\"")), 1);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Person_Setup\"")), 1);
    QVERIFY(fx.logs().isEmpty());
}

void TestObjectkeepCards::deleteMissingObjectChangesNothing()
{
    const int id = TestBuild::addObject(fx.db(), QStringLiteral("Kept"));
    // Points at an id ten above the only object, so there is nothing to delete, and the object
    // that exists must not suffer.
    fx.send("Fix_object_v2", stream11([&](QDataStream& s) { s << qint32(-(id + 10)); }), fx.admin);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Objects_property\"")), 1);
    // Not logged as a delete: there was nothing to delete.
    QCOMPARE(fx.logs(), QStringList());
}

// --- sensors ---------------------------------------------------------------------------------------

void TestObjectkeepCards::getSensorsOfObjectWithoutSensors()
{
    // As with cards, an id without an object is answered with an empty list.
    const SensorAnswer a = readSensors(fx.ask("Get_sensors_v2", stream11([](QDataStream& s) { s << qint32(8); }), fx.admin));
    QVERIFY(a.complete);
    QCOMPARE(a.objectId, 8);
    QCOMPARE(a.sensors.size(), 0);
}

void TestObjectkeepCards::saveSensorsThenGet()
{
    // Starts with sensors of types 1, 2 and 3, which the save has to replace.
    const int id = TestBuild::addObject(fx.db(), QStringLiteral("Car"), QString(), {1, 2, 3});
    SensorInfoX zeroVid = sensor(QStringLiteral("no kind"), 200);
    // A kind of 0 is a case of its own: it is stored as an empty text, as the check on the Vid
    // column shows.
    zeroVid.Vid = 0;
    // Covers a negative type, a name outside ASCII and a list of texts in one sensor.
    SensorInfoX negative = sensor(QString::fromUtf8("Топливо"), -3, {QStringLiteral("off"), QStringLiteral("on")});
    // 0xF0 is 240, as a signed byte 240 - 256 = -16. The value must come back with its sign.
    negative.Vid = qint16(qint8(quint8(0xF0)));
    const QList<SensorInfoX> sensors = {sensor(QStringLiteral("speed"), 7), zeroVid, negative};
    fx.send("Save_sensors_v2", stream11([&](QDataStream& s) {
                s << qint32(id) << qint32(sensors.size());
                for (const SensorInfoX& x : sensors)
                    s << x;
            }),
            fx.admin);
    QCOMPARE(saveRefusal(fx.answers("Save_sensors_v2").value(0).a3, id), QString());
    QCOMPARE(fx.notices("SavedCard"), QList<int>{id});
    QVERIFY(fx.logs().isEmpty()); // the sensor commands write no log entries
    QCOMPARE(fx.tdb.scalar(QStringLiteral("SELECT \"Vid\" FROM \"Sensors\" WHERE \"Type\" = 200")).toString(), QString(""));

    const SensorAnswer a = readSensors(fx.ask("Get_sensors_v2", stream11([&](QDataStream& s) { s << qint32(id); }), fx.admin));
    QVERIFY(a.complete);
    // Three and not six: the old sensors are gone and the new ones have taken their place.
    QCOMPARE(a.sensors.size(), 3);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(sameSensor(a.sensors.at(i), sensors.at(i)), qPrintable(sensors.at(i).Name));
}

// The texts are kept as one string with semicolons between them. Empty parts count, as the
// position of a text matters.
void TestObjectkeepCards::enumTexts_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("a;b;;c") << QStringLiteral("a;b;;c")
                            << QStringList{QStringLiteral("a"), QStringLiteral("b"), QString(), QStringLiteral("c")};
    // An empty string gives one empty text and not an empty list, as splitting it does.
    QTest::newRow("empty") << QString("") << QStringList{QString()};
    QTest::newRow("trailing ;") << QStringLiteral("x;") << QStringList{QStringLiteral("x"), QString()};
}

void TestObjectkeepCards::enumTexts()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, texts);
    TestBuild::Object o;
    o.name = QStringLiteral("E");
    // The stored string is put into the table directly, so reading is tested without relying on
    // the save.
    o.sensors << TestBuild::SensorRow{9, QStringLiteral("state"), QString(), QString(), 0, stored, QString(), QByteArray()};
    const int id = TestBuild::addObject(fx.db(), o);
    const SensorAnswer a = readSensors(fx.ask("Get_sensors_v2", stream11([&](QDataStream& s) { s << qint32(id); }), fx.admin));
    QCOMPARE(a.sensors.size(), 1);
    // The number is compared first, as the loop below indexes the answer by the expected list. A
    // dropped empty part would show here.
    QCOMPARE(a.sensors.first().Enum.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i)
        QCOMPARE(a.sensors.first().Enum.at(i), texts.at(i));

    // Saved back, the same text is stored.
    fx.send("Save_sensors_v2", stream11([&](QDataStream& s) { s << qint32(id) << qint32(1) << a.sensors.first(); }), fx.admin);
    // Joining has to undo the splitting exactly; for "a;b;;c" the empty third text must come back
    // as two semicolons in a row.
    QCOMPARE(fx.tdb.scalar(QStringLiteral("SELECT \"Enum\" FROM \"Sensors\" WHERE \"Id_objects\" = ?"), {id}).toString(), stored);
}

void TestObjectkeepCards::saveNoSensorsRemovesAll()
{
    const int id = TestBuild::addObject(fx.db(), QStringLiteral("Car"), QString(), {1, 2, 3});
    const int other = TestBuild::addObject(fx.db(), QStringLiteral("Van"), QString(), {1});
    // A count of 0 is a valid request meaning "no sensors", not an error.
    fx.send("Save_sensors_v2", stream11([&](QDataStream& s) { s << qint32(id) << qint32(0); }), fx.admin);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Sensors\" WHERE \"Id_objects\" = ?"), {id}), 0);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Sensors\" WHERE \"Id_objects\" = ?"), {other}), 1);
    // One notice per save, even with no sensor in it. Saving commands differs: it sends one per
    // command and so none for an empty list.
    QCOMPARE(fx.notices("SavedCard"), QList<int>{id});
}

// The first sensor can be stored and the second cannot, so the test sees whether the good one
// stays behind.
void TestObjectkeepCards::saveSensorsFailureKeepsOldSensors()
{
    const int id = TestBuild::addObject(fx.db(), QStringLiteral("Car"), QString(), {1, 2, 3});
    fx.send("Save_sensors_v2", stream11([&](QDataStream& s) {
                s << qint32(id) << qint32(2) << sensor(QStringLiteral("fine"), 4) << sensor(QStringLiteral("boom"), 5);
            }),
            fx.admin);
    // The three old sensors, removed by the save before it failed, must be back.
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Sensors\" WHERE \"Id_objects\" = ?"), {id}), 3);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Sensors\" WHERE \"Name\" = 'fine'")), 0);
    QVERIFY(fx.notices("SavedCard").isEmpty());
}

void TestObjectkeepCards::sensorOnManyObjects()
{
    const int a = TestBuild::addObject(fx.db(), QStringLiteral("A"));
    const int b = TestBuild::addObject(fx.db(), QStringLiteral("B"));
    const int c = TestBuild::addObject(fx.db(), QStringLiteral("C"));
    // The old names differ by object, so that leftovers can be told apart from the new sensor.
    for (int id : {a, b, c})
        TestBuild::addSensor(fx.db(), id, TestBuild::SensorRow{5, QStringLiteral("old five %1").arg(id), QString(), QString(),
                                                               0, QString(), QString(), QByteArray()});
    TestBuild::addSensor(fx.db(), a, TestBuild::SensorRow{6, QStringLiteral("six"), QString(), QString(), 0, QString(),
                                                          QString(), QByteArray()});
    const SensorInfoX s = sensor(QStringLiteral("new five"), 5);
    // A sensor with the type of an existing one takes its place, whatever the names are. The
    // removal in the next test goes by name instead.
    fx.send("Fix_sensor_multi_objs_v2", stream11([&](QDataStream& st) { st << true << QList<qint32>{a, b} << s; }), fx.admin);
    QCOMPARE(fx.notices("SavedCard"), (QList<int>{a, b}));
    for (int id : {a, b}) {
        // The two counts together say that the single type 5 sensor is the new one, not an old one
        // that stayed.
        QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Sensors\" WHERE \"Id_objects\" = ? AND \"Type\" = 5"), {id}), 1);
        QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Sensors\" WHERE \"Id_objects\" = ? AND \"Name\" = 'new five'"),
                          {id}),
                 1);
    }
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Sensors\" WHERE \"Id_objects\" = ? AND \"Type\" = 6"), {a}), 1);
    // The third object is not in the list and keeps its old sensor.
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Sensors\" WHERE \"Id_objects\" = ? AND \"Name\" LIKE 'old%'"), {c}),
             1);
}

void TestObjectkeepCards::sensorOffManyObjectsByName()
{
    // The apostrophe checks that the name reaches the database as a value and not as part of the
    // statement.
    const QString name = QStringLiteral("fuel's level");
    const int a = TestBuild::addObject(fx.db(), QStringLiteral("A"));
    const int b = TestBuild::addObject(fx.db(), QStringLiteral("B"));
    TestBuild::addSensor(fx.db(), a, TestBuild::SensorRow{150, name, QString(), QString(), 0, QString(), QString(), QByteArray()});
    TestBuild::addSensor(fx.db(), b, TestBuild::SensorRow{150, name, QString(), QString(), 0, QString(), QString(), QByteArray()});
    // A sensor of another name on a listed object; it has to survive the removal.
    TestBuild::addSensor(fx.db(), b, TestBuild::SensorRow{151, QStringLiteral("other"), QString(), QString(), 0, QString(),
                                                          QString(), QByteArray()});
    fx.send("Fix_sensor_multi_objs_v2", stream11([&](QDataStream& st) { st << false << QList<qint32>{a, b} << name; }), fx.admin);
    // The cards' editors are told; the other servers learn of additions only.
    QCOMPARE(fx.notices("SavedCard"), QList<int>());
    QCOMPARE(fx.notices("SavedCard", true), (QList<int>{a, b}));
    // Cleared so that the last check covers just the requests with an empty list.
    fx.kernel.clear();
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Sensors\"")), 1);
    // An empty list touches nothing.
    fx.send("Fix_sensor_multi_objs_v2",
            stream11([&](QDataStream& st) { st << false << QList<qint32>() << QStringLiteral("other"); }), fx.admin);
    fx.send("Fix_sensor_multi_objs_v2",
            stream11([&](QDataStream& st) { st << true << QList<qint32>() << sensor(QStringLiteral("x"), 151); }), fx.admin);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Sensors\"")), 1);
    QVERIFY(fx.kernel.actions.isEmpty());
}

void TestObjectkeepCards::sensorOnManyObjectsFailureKeepsRows()
{
    const int a = TestBuild::addObject(fx.db(), QStringLiteral("A"), QString(), {5});
    const int b = TestBuild::addObject(fx.db(), QStringLiteral("B"), QString(), {5});
    fx.send("Fix_sensor_multi_objs_v2",
            stream11([&](QDataStream& st) { st << true << QList<qint32>{a, b} << sensor(QStringLiteral("boom"), 5); }), fx.admin);
    // "Sensor 5" is the name the objects' sensors were created with. Both must be there, since the
    // removal by type is undone along with the failed insert.
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Sensors\" WHERE \"Type\" = 5 AND \"Name\" = 'Sensor 5'")), 2);
    QVERIFY(fx.notices("SavedCard").isEmpty());
}

// --- commands --------------------------------------------------------------------------------------

void TestObjectkeepCards::getCommandsOfObjectWithoutCommands()
{
    const QByteArray bytes = fx.ask("Get_command_desc_v2", stream11([](QDataStream& s) { s << qint32(4); }), fx.admin);
    // Compares the raw bytes: the id, a count of 0 and nothing behind it.
    QCOMPARE(bytes, stream11([](QDataStream& s) { s << qint32(4) << qint32(0); }));
}

void TestObjectkeepCards::saveCommandsThenGetInOperationOrder()
{
    const int id = TestBuild::addObject(fx.db(), QStringLiteral("Car"));
    TestBuild::addCommand(fx.db(), id, QStringLiteral("Old"), 1);
    // The highest id before the save; the commands stored by it must all lie above.
    const int oldMax = fx.count(QStringLiteral("SELECT max(\"Id\") FROM \"Commands\""));
    // Deliberately out of operation order, 5, 1, 5, so that neither the saved order nor a sort by
    // name gives the expected result. The second parameter has a name outside ASCII and the last a
    // value with a NUL in it.
    const QList<QPair<CmdDesc, QList<ParamDesc>>> commands = {
        {command(QStringLiteral("Guard"), 5, 2), {param("mode", "on", 1), param(QString::fromUtf8("время").toUtf8(), "10", 2)}},
        {command(QStringLiteral("Reset"), 1, 0), {}},
        {command(QStringLiteral("Photo"), 5, 1, "Camsrv1"), {param("size", QByteArray("\x00\x01", 2), 3)}},
    };
    fx.send("Save_command_desc_v2", commandsRequest(id, commands), fx.admin);
    QCOMPARE(saveRefusal(fx.answers("Save_command_desc_v2").value(0).a3, id), QString());
    // One notice per saved command, all for the same object.
    QCOMPARE(fx.notices("SavedCard"), (QList<int>{id, id, id}));
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Commands\" WHERE \"Name\" = 'Old'")), 0);

    const CommandAnswer a = readCommands(fx.ask("Get_command_desc_v2", stream11([&](QDataStream& s) { s << qint32(id); }), fx.admin));
    QVERIFY(a.complete);
    QCOMPARE(a.objectId, id);
    QCOMPARE(a.commands.size(), 3);
    // Operation order, then command id: Reset (1), Guard (5, saved first), Photo (5).
    QCOMPARE(a.commands.at(0).Name, QStringLiteral("Reset"));
    // Guard and Photo share operation 5, so their order rests on the id, meaning the order in
    // which they were saved.
    QCOMPARE(a.commands.at(1).Name, QStringLiteral("Guard"));
    QCOMPARE(a.commands.at(2).Name, QStringLiteral("Photo"));
    for (const CmdDesc& c : a.commands)
        QVERIFY(c.Id > oldMax && c.Id != 999);
    QCOMPARE(a.commands.at(2).ExecBy, QByteArray("Camsrv1"));
    QCOMPARE(a.commands.at(1).Description, QStringLiteral("Guard text"));
    QCOMPARE(a.commands.at(1).Operation, 5);
    QCOMPARE(a.commands.at(0).NumParams, 0);
    QCOMPARE(a.params.at(1).size(), 2);
    QCOMPARE(a.params.at(1).at(0).Name, QByteArray("mode"));
    QCOMPARE(a.params.at(1).at(1).Name, QString::fromUtf8("время").toUtf8());
    QCOMPARE(a.params.at(1).at(1).Value, QByteArray("10"));
    QCOMPARE(a.params.at(1).at(1).Type, 2);
    // Parameters get rising ids in the order sent, which keeps them in place when they are read
    // back.
    QVERIFY(a.params.at(1).at(0).Id < a.params.at(1).at(1).Id);
    QCOMPARE(a.params.at(2).at(0).Value, QByteArray("\x00\x01", 2));
    // Stored as text, not as a byte literal.
    QCOMPARE(fx.tdb.scalar(QStringLiteral("SELECT \"Name\" FROM \"Params\" WHERE \"Type\" = 2")).toString(),
             QString::fromUtf8("время"));
}

void TestObjectkeepCards::saveNoCommandsRemovesAll()
{
    const int id = TestBuild::addObject(fx.db(), QStringLiteral("Car"));
    const int other = TestBuild::addObject(fx.db(), QStringLiteral("Van"));
    // Both objects have a command of the same name with a parameter, so a removal that forgets the
    // object would empty the tables.
    TestBuild::addCommand(fx.db(), id, QStringLiteral("A"), 1, QString(), "X", {TestBuild::Param{QStringLiteral("p"), "1", QString(), 0}});
    TestBuild::addCommand(fx.db(), other, QStringLiteral("A"), 1, QString(), "X", {TestBuild::Param{QStringLiteral("p"), "1", QString(), 0}});
    fx.send("Save_command_desc_v2", commandsRequest(id, {}), fx.admin);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Commands\"")), 1);
    // The parameters of the removed command go with it; the row left belongs to the other object.
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Params\"")), 1);
    // Notices are sent per command, so a list without commands sends none, even though rows were
    // removed.
    QVERIFY(fx.notices("SavedCard").isEmpty());
}

void TestObjectkeepCards::saveCommandsFailureKeepsOldCommands()
{
    const int id = TestBuild::addObject(fx.db(), QStringLiteral("Car"));
    // This command and its parameter must both be there after the failed save.
    TestBuild::addCommand(fx.db(), id, QStringLiteral("Kept"), 1, QString(), "X", {TestBuild::Param{QStringLiteral("p"), "1", QString(), 0}});
    // The second command's parameter cannot be written.
    fx.send("Save_command_desc_v2",
            commandsRequest(id, {{command(QStringLiteral("New"), 1, 0), {}},
                                 {command(QStringLiteral("Newer"), 2, 1), {param("boom", "1", 0)}}}),
            fx.admin);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Commands\" WHERE \"Name\" = 'Kept'")), 1);
    // Leaves no room for "New", which could be stored by itself and was written before the
    // failure.
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Commands\"")), 1);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Params\"")), 1);
    QVERIFY(fx.notices("SavedCard").isEmpty());
}

void TestObjectkeepCards::commandOnManyObjects()
{
    const int a = TestBuild::addObject(fx.db(), QStringLiteral("A"));
    const int b = TestBuild::addObject(fx.db(), QStringLiteral("B"));
    TestBuild::addCommand(fx.db(), a, QStringLiteral("Guard"), 3, QString(), "X", {TestBuild::Param{QStringLiteral("old"), "1", QString(), 0}});
    // Same operation as the old Guard but another name. It stays, as the check at the end shows,
    // so commands are replaced by name.
    TestBuild::addCommand(fx.db(), a, QStringLiteral("Other"), 3);
    const CmdDesc c = command(QStringLiteral("Guard"), 5, 2);
    // The parameters follow the command without a count of their own; the 2 in the command
    // announces them.
    fx.send("Fix_cmd_desc_multi_objs_v2", stream11([&](QDataStream& s) {
                s << true << QList<qint32>{a, b} << c << param("mode", "on", 1) << param("delay", "5", 2);
            }),
            fx.admin);
    QCOMPARE(fx.notices("SavedCard"), (QList<int>{a, b}));
    for (int id : {a, b}) {
        QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Commands\" WHERE \"Id_object\" = ? AND \"Name\" = 'Guard'"), {id}),
                 1);
        // Goes through the command to its parameters, because they carry no object id. Two for
        // each object means that each got its own copies.
        QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Params\" p JOIN \"Commands\" c ON c.\"Id\" = p.\"Id_command\" "
                                         "WHERE c.\"Id_object\" = ? AND c.\"Name\" = 'Guard'"),
                          {id}),
                 2);
    }
    // The parameter of the replaced command must go too, or it would stay behind pointing at a
    // command that no longer exists.
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Params\" WHERE \"Name\" = 'old'")), 0);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Commands\" WHERE \"Name\" = 'Other'")), 1);
}

void TestObjectkeepCards::commandOffManyObjects()
{
    const int a = TestBuild::addObject(fx.db(), QStringLiteral("A"));
    const int b = TestBuild::addObject(fx.db(), QStringLiteral("B"));
    const int c = TestBuild::addObject(fx.db(), QStringLiteral("C"));
    // The third object gets the same command and is left out of the list. The apostrophe in the
    // name checks that it is passed as a value.
    for (int id : {a, b, c})
        TestBuild::addCommand(fx.db(), id, QStringLiteral("It's on"), 3, QString(), "X",
                              {TestBuild::Param{QStringLiteral("p"), "1", QString(), 0}});
    fx.send("Fix_cmd_desc_multi_objs_v2",
            stream11([&](QDataStream& s) { s << false << QList<qint32>{a, b} << QStringLiteral("It's on"); }), fx.admin);
    // As with sensors, a removal is told to the panels and not to the other servers.
    QCOMPARE(fx.notices("SavedCard"), QList<int>());
    QCOMPARE(fx.notices("SavedCard", true), (QList<int>{a, b}));
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Commands\"")), 1);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Params\"")), 1);
    // count() returns the column's value here: the owner of the one remaining command, which must
    // be the object not listed.
    QCOMPARE(fx.count(QStringLiteral("SELECT \"Id_object\" FROM \"Commands\"")), c);
}

// Supplies main() and runs the class. The generated moc code is included below it because the
// Q_OBJECT class is defined in this source file and not in a header, and so has to be visible to
// that code.
QTEST_MAIN(TestObjectkeepCards)
#include "tst_objectkeep_cards.moc"
