// Object templates, objects made from templates, and the example catalogues.

#include "faults.h"
#include "objectkeeptest.h"
#include "common/objectcard.h"
#include "testsupport/heldtransaction.h"

namespace {

// Template rows written the way the template commands store them, so that firm templates (which
// no command writes) can be made.
QByteArray cardData(qint32 type, const QByteArray& value, qint16 visible)
{
    return stream11([&](QDataStream& s) { s << type << value << visible; });
}

QByteArray sensorData(const QString& measure, qint32 quality, qint16 type, qint16 vid, const QStringList& enumTexts,
                      const QString& calculate, const QByteArray& rate)
{
    return stream11([&](QDataStream& s) {
        s << measure << quality << type << vid << qint32(enumTexts.size());
        for (const QString& e : enumTexts)
            s << e;
        s << calculate << rate;
    });
}

QByteArray commandData(qint32 operation, const QByteArray& execBy)
{
    return stream11([&](QDataStream& s) { s << operation << execBy; });
}

QByteArray paramData(const QByteArray& value, qint32 type)
{
    return stream11([&](QDataStream& s) { s << value << type; });
}

int addRow(KernelFixture& fx, const QString& table, int owner, const char* cls, const QString& name, const QString& description,
           const QByteArray& data = QByteArray())
{
    QSqlQuery q(fx.db());
    q.prepare(QStringLiteral("INSERT INTO \"%1\" (\"Owner\", \"Class\", \"Name\", \"Description\", \"SpecificData\") "
                             "VALUES (?, ?, ?, ?, ?) RETURNING \"Id\"")
                  .arg(table));
    q.addBindValue(owner);
    q.addBindValue(QString::fromLatin1(cls));
    q.addBindValue(name);
    q.addBindValue(description);
    q.addBindValue(data);
    if (!q.exec() || !q.next()) {
        qWarning("template row not written");
        return -1;
    }
    return q.value(0).toInt();
}

// A full template in one table: three card rows (one of them "modem", which is never copied),
// two sensors, a command with two parameters and one without.
void addTemplate(KernelFixture& fx, const QString& table, int number, const QString& title)
{
    addRow(fx, table, number, "t", QString(), title);
    addRow(fx, table, number, "p", QStringLiteral("model"), QStringLiteral("Model"), cardData(10, "T-1000", 't'));
    addRow(fx, table, number, "p", QStringLiteral("modem"), QStringLiteral("Modem"), cardData(10, "999", 't'));
    addRow(fx, table, number, "p", QStringLiteral("color"), QStringLiteral("Colour"), cardData(12, QByteArray("\x01\x00", 2), 'f'));
    addRow(fx, table, number, "s", QString(""), QStringLiteral("speed"),
           sensorData(QStringLiteral("km/h"), 2, 3, 'a', {QString()}, QStringLiteral("x"), QByteArray()));
    addRow(fx, table, number, "s", QString(""), QStringLiteral("door"),
           sensorData(QString(), 0, 76, 'b', {QStringLiteral("closed"), QStringLiteral("open")}, QString(), "\x05"));
    const int cmd = addRow(fx, table, number, "c", QStringLiteral("Guard"), QStringLiteral("Guard on"), commandData(3, "Radioinlet1"));
    addRow(fx, table, cmd, "d", QStringLiteral("mode"), QStringLiteral("Mode"), paramData("on", 1));
    addRow(fx, table, cmd, "d", QStringLiteral("delay"), QStringLiteral("Delay"), paramData("5", 2));
    addRow(fx, table, number, "c", QStringLiteral("Reset"), QStringLiteral("Reset it"), commandData(1, "Radioinlet1"));
}

struct Controls
{
    qint32 number = -1;
    QList<CmdDesc> commands;
    QList<QList<ParamDesc>> params;
    bool complete = false;
};

Controls readControls(const QByteArray& bytes)
{
    Controls c;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 n = 0;
    in >> c.number >> n;
    for (int i = 0; i < n; ++i) {
        CmdDesc d;
        in >> d;
        QList<ParamDesc> ps;
        for (int k = 0; k < d.NumParams; ++k) {
            ParamDesc p;
            in >> p;
            ps << p;
        }
        c.commands << d;
        c.params << ps;
    }
    c.complete = in.status() == QDataStream::Ok && in.atEnd();
    return c;
}

QByteArray createRequest(qint32 templateId, const QMap<QString, QString>& props)
{
    return stream11([&](QDataStream& s) { s << templateId << props; });
}

qint32 resultCode(const QByteArray& bytes)
{
    if (bytes.size() != 4)
        return -100;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 v = -1;
    in >> v;
    return v;
}

} // namespace

class TestObjectkeepTemplates : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void listFirmThenOwn();
    void listOfEmptyTables();
    void titlesCreateRenameDelete();
    void hostileTitlesRefused_data();
    void hostileTitlesRefused();
    void storedWritesTellThePanels();
    void newTemplateBesideAnotherWriter();
    void deleteRemovesParametersAndReadsNoTitle();
    void cardOfFirmTemplate();
    void saveAndReadCard();
    void saveAndReadSensors();
    void saveAndReadControls();
    void saveReplacesOnlyItsKind_data();
    void saveReplacesOnlyItsKind();
    void saveIntoFirmTemplateChangesNothing();
    void saveIntoMissingTemplateIsRefused();
    void saveBesideAnotherWriter_data();
    void saveBesideAnotherWriter();
    void saveFailureKeepsOldRows();
    void copyFirmTemplate();
    void copyFailureLeavesNothing();

    void createChecks_data();
    void createChecks();
    void createFromTemplate();
    void createFromFirmTemplate();
    void createWithoutSubdivisionOrTemplate();
    void createFailureLeavesNothing();
    void createMalformedRequest();

    void exampleProperties();
    void exampleSensors();
    void exampleControls();
    void exampleControlsSharedCommand();

private:
    KernelFixture fx;
};

void TestObjectkeepTemplates::initTestCase()
{
    FIXTURE_START(fx);
    QVERIFY(installFaults(fx.tdb));
}

void TestObjectkeepTemplates::init()
{
    fx.reset();
}

void TestObjectkeepTemplates::listFirmThenOwn()
{
    addRow(fx, QStringLiteral("TemplatesFirm"), 1, "t", QString(), QStringLiteral("Firm one"));
    addRow(fx, QStringLiteral("Templates"), 2, "t", QString(), QString::fromUtf8("Второй"));
    addRow(fx, QStringLiteral("Templates"), 1, "t", QString(), QStringLiteral("First"));
    addRow(fx, QStringLiteral("Templates"), 1, "p", QStringLiteral("x"), QStringLiteral("not a header"));
    const QByteArray bytes = fx.ask("Get_template_list_v2", QByteArray(), fx.admin);
    const QByteArray rows = stream11([](QDataStream& s) {
        s << qint32(3) << qint32(-1) << QByteArray("Firm one") << qint32(1) << QByteArray("First") << qint32(2)
          << QString::fromUtf8("Второй").toUtf8();
    });
    // The rows, then the version of the list that a rename names.
    QCOMPARE(bytes, rows + stream11([&](QDataStream& s) { s << ObjectCard::version(rows); }));
    QVERIFY(fx.notices("SavedCard").isEmpty());
}

void TestObjectkeepTemplates::listOfEmptyTables()
{
    const QByteArray none = QByteArray::fromHex("00000000");
    QCOMPARE(fx.ask("Get_template_list_v2", QByteArray(), fx.admin), none + stream11([&](QDataStream& s) { s << ObjectCard::version(none); }));
}

// Each stored template write (rows, a title, a delete) tells every administrator's panel the
// template's number, so that another's open editor of it reads it again or says so; a refused
// one tells nobody.
void TestObjectkeepTemplates::storedWritesTellThePanels()
{
    auto told = [&]() {
        QList<int> numbers;
        for (const SentAction& a : fx.kernel.actions) {
            if (a.a1 != "SavedTemplate")
                continue;
            QDataStream in(a.a3);
            in.setVersion(QDataStream::Qt_4_5);
            qint32 number = 0;
            in >> number;
            numbers << (a.a2 == "SavedTemplate" && a.id == -1 ? int(number) : -1000);
        }
        return numbers;
    };
    addRow(fx, QStringLiteral("Templates"), 3, "t", QString(), QStringLiteral("Three"));
    const QByteArray noRows = stream11([](QDataStream& s) { s << qint32(3) << qint32(0); });
    QCOMPARE(saveRefusal(fx.ask("Save_template_card_v2", noRows, fx.admin), 3), QString());
    QCOMPARE(told(), QList<int>{3});
    const QByteArray stale = stream11([](QDataStream& s) { s << qint32(3) << qint32(0) << QByteArray(32, 'x'); });
    QVERIFY(!saveRefusal(fx.ask("Save_template_sensors_v2", stale, fx.admin), 3).isEmpty());
    QCOMPARE(told(), QList<int>{3});
    QCOMPARE(saveRefusal(fx.ask("Fix_template_desc_v2", stream11([](QDataStream& s) { s << qint32(3) << QByteArray("New"); }),
                                fx.admin),
                         3),
             QString());
    QCOMPARE(told(), (QList<int>{3, 3}));
    const QByteArray deletion = stream11([](QDataStream& s) { s << qint32(-3); });
    QCOMPARE(saveRefusal(fx.ask("Fix_template_desc_v2", deletion, fx.admin), -3), QString());
    QVERIFY(!saveRefusal(fx.ask("Fix_template_desc_v2", deletion, fx.admin), -3).isEmpty());
    QCOMPARE(told(), (QList<int>{3, 3, 3}));
}

void TestObjectkeepTemplates::titlesCreateRenameDelete()
{
    auto fix = [&](qint32 id, const QByteArray& title) {
        return fx.ask("Fix_template_desc_v2", stream11([&](QDataStream& s) {
                          s << id;
                          if (id >= 0)
                              s << title;
                      }),
                      fx.admin);
    };
    QCOMPARE(saveRefusal(fix(0, "First"), 1), QString());
    QCOMPARE(saveRefusal(fix(0, QString::fromUtf8("Второй").toUtf8()), 2), QString());
    QCOMPARE(fx.count(QStringLiteral("SELECT \"Owner\" FROM \"Templates\" WHERE \"Description\" = 'First'")), 1);
    QCOMPARE(fx.count(QStringLiteral("SELECT \"Owner\" FROM \"Templates\" WHERE \"Description\" = ?"), {QString::fromUtf8("Второй")}), 2);
    fix(1, "Renamed");
    QCOMPARE(fx.count(QStringLiteral("SELECT \"Owner\" FROM \"Templates\" WHERE \"Description\" = 'Renamed'")), 1);
    fix(-2, QByteArray());
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Templates\" WHERE \"Owner\" = 2")), 0);
    fix(0, "Third");
    // The number of the deleted highest template is taken again.
    QCOMPARE(fx.count(QStringLiteral("SELECT \"Owner\" FROM \"Templates\" WHERE \"Description\" = 'Third'")), 2);
    QCOMPARE(fx.answers("Fix_template_desc_v2").size(), 5);
}

void TestObjectkeepTemplates::hostileTitlesRefused_data()
{
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QString>("why");
    QTest::newRow("empty") << QByteArray("") << QStringLiteral("the name is empty");
    QTest::newRow("blank") << QByteArray(" \t ") << QStringLiteral("the name is empty");
    QTest::newRow("right-to-left mark only") << QString(QChar(0x200F)).toUtf8() << QStringLiteral("the name is empty");
    QTest::newRow("NUL") << QByteArray("Bus\0 41", 7) << QStringLiteral("the name holds a NUL character");
    QTest::newRow("line break") << QByteArray("Bus\n41") << QStringLiteral("the name holds a line break or a control character");
    QTest::newRow("not UTF-8") << QByteArray("Bus \xff") << QStringLiteral("the name is not UTF-8 text");
    QTest::newRow("10,000 characters") << QByteArray(10000, 'x') << QStringLiteral("the name is longer than 255 characters");
}

// A template's title is its name in every list: created or renamed, it follows the rule of an
// object's name, and a refused one is answered with the reason and stores nothing.
void TestObjectkeepTemplates::hostileTitlesRefused()
{
    QFETCH(QByteArray, title);
    QFETCH(QString, why);
    addRow(fx, QStringLiteral("Templates"), 3, "t", QString(), QStringLiteral("Three"));
    auto fix = [&](qint32 id) {
        return fx.ask("Fix_template_desc_v2", stream11([&](QDataStream& s) { s << id << title; }), fx.admin);
    };
    QCOMPARE(saveRefusal(fix(0), 0), why);
    QCOMPARE(saveRefusal(fix(3), 3), why);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Templates\" WHERE \"Class\" = 't'")), 1);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Templates\" WHERE \"Owner\" = 3 AND \"Description\" = 'Three'")), 1);
}

// Another server creates a template in a transaction not yet committed: the one created here waits
// for it and takes the next number, so that the two do not share one.
void TestObjectkeepTemplates::newTemplateBesideAnotherWriter()
{
    {
        HeldTransaction other(fx.tdb, {QStringLiteral("INSERT INTO \"Templates\" (\"Owner\", \"Class\", \"Description\") "
                                                      "SELECT coalesce(max(\"Owner\"), 0) + 1, 't', 'Other' FROM \"Templates\" "
                                                      "WHERE \"Class\" = 't'")});
        QVERIFY(other.waitHeld());
        QCOMPARE(saveRefusal(fx.ask("Fix_template_desc_v2", stream11([](QDataStream& s) { s << qint32(0) << QByteArray("Mine"); }),
                                    fx.admin),
                             2),
                 QString());
        const bool waited = other.finish();
        QCOMPARE(fx.count(QStringLiteral("SELECT count(DISTINCT \"Owner\") FROM \"Templates\" WHERE \"Class\" = 't'")), 2);
        QVERIFY(waited);
    }
    QCOMPARE(fx.count(QStringLiteral("SELECT \"Owner\" FROM \"Templates\" WHERE \"Description\" = 'Mine'")), 2);
}

void TestObjectkeepTemplates::deleteRemovesParametersAndReadsNoTitle()
{
    addTemplate(fx, QStringLiteral("Templates"), 5, QStringLiteral("Five"));
    addTemplate(fx, QStringLiteral("Templates"), 6, QStringLiteral("Six"));
    addTemplate(fx, QStringLiteral("TemplatesFirm"), 5, QStringLiteral("Firm five"));
    const int six = fx.count(QStringLiteral("SELECT count(*) FROM \"Templates\"")) / 2;
    // Exactly the id: nothing follows it.
    fx.send("Fix_template_desc_v2", stream11([](QDataStream& s) { s << qint32(-5); }), fx.admin);
    QCOMPARE(fx.answers("Fix_template_desc_v2").size(), 1);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Templates\"")), six);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Templates\" WHERE \"Class\" = 'd'")), 2);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Templates\" WHERE \"Owner\" = 5")), 0);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"TemplatesFirm\"")), six);
}

void TestObjectkeepTemplates::cardOfFirmTemplate()
{
    addTemplate(fx, QStringLiteral("TemplatesFirm"), 1, QStringLiteral("Firm"));
    addRow(fx, QStringLiteral("TemplatesFirm"), 1, "p", QStringLiteral("name"), QStringLiteral("Name"), cardData(10, "x", 't'));
    addRow(fx, QStringLiteral("TemplatesFirm"), 1, "p", QStringLiteral("subdivision"), QStringLiteral("S"), cardData(10, "x", 't'));
    addTemplate(fx, QStringLiteral("Templates"), 1, QStringLiteral("Own"));
    const QByteArray bytes = fx.ask("Get_template_card_v2", stream11([](QDataStream& s) { s << qint32(-1); }), fx.admin);
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 number = 0, n = 0;
    in >> number >> n;
    QCOMPARE(number, 1);
    QCOMPARE(n, 2);
    CardsProperty a, b;
    in >> a >> b;
    QVERIFY(in.atEnd());
    QCOMPARE(a.Name, QStringLiteral("model"));
    QCOMPARE(a.Value, QByteArray("T-1000"));
    QCOMPARE(a.Visible, qint16('t'));
    QCOMPARE(b.Name, QStringLiteral("color"));
    QCOMPARE(b.Type, 12);
    QCOMPARE(b.Value, QByteArray("\x01\x00", 2));
    QCOMPARE(b.Visible, qint16('f'));
    QVERIFY(a.Id > 0 && b.Id > a.Id);
    QVERIFY(fx.count(QStringLiteral("SELECT count(*) FROM \"TemplatesFirm\" WHERE \"Id\" = ?"), {a.Id}) == 1);
}

void TestObjectkeepTemplates::saveAndReadCard()
{
    addRow(fx, QStringLiteral("Templates"), 3, "t", QString(), QStringLiteral("Three"));
    addRow(fx, QStringLiteral("Templates"), 3, "p", QStringLiteral("old"), QStringLiteral("Old"), cardData(10, "1", 't'));
    const QList<CardsProperty> cards = {card(QStringLiteral("model"), "M", 10, 't'), card(QStringLiteral("pic"), "\x01", 12, 0),
                                        card(QStringLiteral("modem"), "5", 10, 't')};
    QCOMPARE(saveRefusal(fx.ask("Save_template_card_v2", stream11([&](QDataStream& s) {
                                    s << qint32(3) << qint32(cards.size());
                                    for (const CardsProperty& p : cards)
                                        s << p;
                                }),
                                fx.admin),
                         3),
             QString());
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Templates\" WHERE \"Owner\" = 3 AND \"Class\" = 'p'")), 3);
    const QByteArray bytes = fx.ask("Get_template_card_v2", stream11([](QDataStream& s) { s << qint32(3); }), fx.admin);
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 number = 0, n = 0;
    in >> number >> n;
    QCOMPARE(number, 3);
    QCOMPARE(n, 2); // "modem" is stored but never answered
    CardsProperty a, b;
    in >> a >> b;
    QVERIFY(in.atEnd());
    QVERIFY(a == cards.at(0));
    QVERIFY(b == cards.at(1));
}

void TestObjectkeepTemplates::saveAndReadSensors()
{
    addRow(fx, QStringLiteral("Templates"), 4, "t", QString(), QStringLiteral("Four"));
    SensorInfoX odd = sensor(QString::fromUtf8("Датчик"), -7, {QStringLiteral("a"), QString(), QStringLiteral("c")});
    odd.Vid = qint16(qint8(quint8(0xE0)));
    const QList<SensorInfoX> sensors = {sensor(QStringLiteral("speed"), 3), odd};
    fx.send("Save_template_sensors_v2", stream11([&](QDataStream& s) {
                s << qint32(4) << qint32(sensors.size());
                for (const SensorInfoX& x : sensors)
                    s << x;
            }),
            fx.admin);
    const QByteArray bytes = fx.ask("Get_template_sensors_v2", stream11([](QDataStream& s) { s << qint32(4); }), fx.admin);
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 number = 0, n = 0;
    in >> number >> n;
    QCOMPARE(number, 4);
    QCOMPARE(n, 2);
    for (int i = 0; i < 2; ++i) {
        SensorInfoX s;
        in >> s;
        QVERIFY2(sameSensor(s, sensors.at(i)), qPrintable(sensors.at(i).Name));
    }
    QVERIFY(in.atEnd());
    // Stored as the rows are laid out: the name in "Description", an empty "Name".
    QCOMPARE(fx.tdb.scalar(QStringLiteral("SELECT \"Name\" FROM \"Templates\" WHERE \"Class\" = 's' LIMIT 1")).toString(), QString(""));
}

void TestObjectkeepTemplates::saveAndReadControls()
{
    addTemplate(fx, QStringLiteral("Templates"), 2, QStringLiteral("Two"));
    fx.send("Save_template_controls_v2", stream11([&](QDataStream& s) {
                s << qint32(2) << qint32(3) << command(QStringLiteral("Lamp"), 7, 0) << command(QStringLiteral("Beep"), 8, 2)
                  << param("tone", "A", 1) << param("length", "3", 2) << command(QStringLiteral("Off"), 9, 0);
            }),
            fx.admin);
    const Controls c = readControls(fx.ask("Get_template_controls_v2", stream11([](QDataStream& s) { s << qint32(2); }), fx.admin));
    QVERIFY(c.complete);
    QCOMPARE(c.number, 2);
    QCOMPARE(c.commands.size(), 3);
    QCOMPARE(c.commands.at(0).Name, QStringLiteral("Lamp"));
    QCOMPARE(c.commands.at(0).NumParams, 0);
    QCOMPARE(c.commands.at(1).Name, QStringLiteral("Beep"));
    QCOMPARE(c.commands.at(1).Operation, 8);
    QCOMPARE(c.commands.at(1).ExecBy, QByteArray("Radioinlet1"));
    QCOMPARE(c.params.at(1).size(), 2);
    QCOMPARE(c.params.at(1).at(0).Name, QByteArray("tone"));
    QCOMPARE(c.params.at(1).at(1).Value, QByteArray("3"));
    QCOMPARE(c.params.at(1).at(1).Type, 2);
    QCOMPARE(c.commands.at(2).Name, QStringLiteral("Off"));
    // The old commands and their parameters are gone; each parameter belongs to its own command.
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Templates\" WHERE \"Class\" = 'd'")), 2);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Templates\" d JOIN \"Templates\" c ON c.\"Id\" = d.\"Owner\" "
                                     "WHERE d.\"Class\" = 'd' AND c.\"Name\" = 'Beep'")),
             2);
    // The card and the sensors were not touched.
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Templates\" WHERE \"Class\" IN ('p', 's')")), 5);
}

void TestObjectkeepTemplates::saveReplacesOnlyItsKind_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("records"); // count and records after the template id
    QTest::addColumn<QString>("kind");       // the class the saved records are stored as
    QTest::addColumn<QString>("counts");     // rows of classes p s c d afterwards
    QTest::addColumn<QString>("emptied");    // the same after saving no records

    // The template starts with 3 p, 2 s, 2 c and 2 d.
    QTest::newRow("card") << QByteArray("Save_template_card_v2")
                          << stream11([](QDataStream& s) { s << qint32(1) << card(QStringLiteral("new"), "N"); })
                          << QStringLiteral("p") << QStringLiteral("1 2 2 2") << QStringLiteral("0 2 2 2");
    QTest::newRow("sensors") << QByteArray("Save_template_sensors_v2")
                             << stream11([](QDataStream& s) { s << qint32(1) << sensor(QStringLiteral("new"), 4); })
                             << QStringLiteral("s") << QStringLiteral("3 1 2 2") << QStringLiteral("3 0 2 2");
    QTest::newRow("controls") << QByteArray("Save_template_controls_v2") << stream11([](QDataStream& s) {
        s << qint32(1) << command(QStringLiteral("new"), 5, 1) << param("level", "3", 2);
    }) << QStringLiteral("c") << QStringLiteral("3 2 1 1") << QStringLiteral("3 2 0 0");
}

void TestObjectkeepTemplates::saveReplacesOnlyItsKind()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, records);
    QFETCH(QString, kind);
    QFETCH(QString, counts);
    QFETCH(QString, emptied);
    addTemplate(fx, QStringLiteral("Templates"), 1, QStringLiteral("One"));
    addTemplate(fx, QStringLiteral("Templates"), 2, QStringLiteral("Two"));
    // Rows of one template by class; parameters belong to its commands.
    auto rowsOf = [&](int number, const QString& cls) {
        return fx.count(QStringLiteral("SELECT count(*) FROM \"Templates\" r WHERE r.\"Class\" = ? AND CASE WHEN r.\"Class\" = 'd' "
                                       "THEN r.\"Owner\" IN (SELECT \"Id\" FROM \"Templates\" WHERE \"Owner\" = ? AND \"Class\" = 'c') "
                                       "ELSE r.\"Owner\" = ? END"),
                        {cls, number, number});
    };
    auto countsOf = [&](int number) {
        QStringList n;
        for (const QString& cls : {QStringLiteral("p"), QStringLiteral("s"), QStringLiteral("c"), QStringLiteral("d")})
            n << QString::number(rowsOf(number, cls));
        return n.join(QLatin1Char(' '));
    };

    QCOMPARE(saveRefusal(fx.ask(command, stream11([](QDataStream& s) { s << qint32(1); }) + records, fx.admin), 1), QString());
    QCOMPARE(countsOf(1), counts);
    // The record is stored as its own kind (a sensor's name in "Description").
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Templates\" WHERE \"Owner\" = 1 AND \"Class\" = ? "
                                     "AND 'new' IN (\"Name\", \"Description\")"),
                      {kind}),
             1);
    QCOMPARE(saveRefusal(fx.ask(command, stream11([](QDataStream& s) { s << qint32(1) << qint32(0); }), fx.admin), 1), QString());
    QCOMPARE(countsOf(1), emptied);
    // The other template is not touched.
    QCOMPARE(countsOf(2), QStringLiteral("3 2 2 2"));
    QCOMPARE(rowsOf(1, QStringLiteral("t")), 1);
}

void TestObjectkeepTemplates::saveIntoFirmTemplateChangesNothing()
{
    addTemplate(fx, QStringLiteral("TemplatesFirm"), 2, QStringLiteral("Firm"));
    addTemplate(fx, QStringLiteral("Templates"), 2, QStringLiteral("Own"));
    const int firm = fx.count(QStringLiteral("SELECT count(*) FROM \"TemplatesFirm\""));
    const int own = fx.count(QStringLiteral("SELECT count(*) FROM \"Templates\""));
    const QString firmWhy = QStringLiteral("a built-in template is never changed");
    QCOMPARE(saveRefusal(fx.ask("Save_template_sensors_v2", stream11([](QDataStream& s) { s << qint32(-2) << qint32(0); }), fx.admin), -2),
             firmWhy);
    QCOMPARE(saveRefusal(fx.ask("Save_template_card_v2", stream11([](QDataStream& s) { s << qint32(-2) << qint32(0); }), fx.admin), -2),
             firmWhy);
    QCOMPARE(saveRefusal(fx.ask("Save_template_controls_v2", stream11([](QDataStream& s) { s << qint32(-2); }), fx.admin), -2), firmWhy);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"TemplatesFirm\"")), firm);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Templates\"")), own);
}

void TestObjectkeepTemplates::saveIntoMissingTemplateIsRefused()
{
    QCOMPARE(saveRefusal(fx.ask("Save_template_card_v2",
                                stream11([](QDataStream& s) { s << qint32(9) << qint32(1) << card(QStringLiteral("model"), "M"); }),
                                fx.admin),
                         9),
             QStringLiteral("no such template (deleted?)"));
    fx.send("Save_template_sensors_v2", stream11([](QDataStream& s) { s << qint32(9) << qint32(1) << sensor(QStringLiteral("s"), 1); }),
            fx.admin);
    fx.send("Save_template_controls_v2",
            stream11([](QDataStream& s) { s << qint32(0) << qint32(1) << command(QStringLiteral("c"), 1, 0); }), fx.admin);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Templates\"")), 0);
}

void TestObjectkeepTemplates::saveBesideAnotherWriter_data()
{
    QTest::addColumn<QStringList>("other");
    QTest::addColumn<QString>("why");
    QTest::addColumn<QStringList>("rows"); // the template's card rows afterwards
    const QString header = QStringLiteral("SELECT 1 FROM \"Templates\" WHERE \"Owner\" = 3 AND \"Class\" = 't' FOR UPDATE");
    QTest::newRow("deleted meanwhile")
        << QStringList{QStringLiteral("DELETE FROM \"Templates\" WHERE \"Owner\" = 3")} << QStringLiteral("no such template (deleted?)")
        << QStringList();
    QTest::newRow("saved meanwhile by another keeper")
        << QStringList{header, QStringLiteral("UPDATE \"Templates\" SET \"Name\" = 'theirs' WHERE \"Owner\" = 3 AND \"Class\" = 'p'")}
        << QStringLiteral("the template was changed by someone else since it was loaded") << QStringList{QStringLiteral("theirs")};
}

// A save made on the card as loaded, while another session deletes the template or saves it in
// its own transaction: the save waits for it and is refused, and stores nothing over it.
void TestObjectkeepTemplates::saveBesideAnotherWriter()
{
    QFETCH(QStringList, other);
    QFETCH(QString, why);
    QFETCH(QStringList, rows);
    addRow(fx, QStringLiteral("Templates"), 3, "t", QString(), QStringLiteral("Three"));
    addRow(fx, QStringLiteral("Templates"), 3, "p", QStringLiteral("old"), QStringLiteral("Old"), cardData(10, "1", 't'));
    QDataStream loaded(fx.ask("Get_template_card_v2", stream11([](QDataStream& s) { s << qint32(3); }), fx.admin));
    qint32 number = 0;
    loaded >> number;
    const QByteArray version = ObjectCard::version(loaded.device()->readAll());
    QString answered;
    {
        HeldTransaction held(fx.tdb, other);
        QVERIFY(held.waitHeld());
        answered = saveRefusal(fx.ask("Save_template_card_v2", stream11([&](QDataStream& s) {
                                          s << qint32(3) << qint32(1) << card(QStringLiteral("mine"), "M") << version;
                                      }),
                                      fx.admin),
                               3);
        QVERIFY(held.finish());
    }
    QCOMPARE(answered, why);
    QSqlQuery q(fx.db());
    QVERIFY(q.exec(QStringLiteral("SELECT \"Name\" FROM \"Templates\" WHERE \"Owner\" = 3 AND \"Class\" = 'p' ORDER BY \"Id\"")));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    QCOMPARE(names, rows);
}

void TestObjectkeepTemplates::saveFailureKeepsOldRows()
{
    addTemplate(fx, QStringLiteral("Templates"), 1, QStringLiteral("One"));
    const int rows = fx.count(QStringLiteral("SELECT count(*) FROM \"Templates\""));
    fx.send("Save_template_card_v2", stream11([](QDataStream& s) {
                s << qint32(1) << qint32(2) << card(QStringLiteral("fine"), "1") << card(QStringLiteral("boom"), "2");
            }),
            fx.admin);
    fx.send("Save_template_controls_v2", stream11([](QDataStream& s) {
                s << qint32(1) << qint32(2) << command(QStringLiteral("fine"), 1, 0) << command(QStringLiteral("x"), 2, 1)
                  << param("boom", "1", 0);
            }),
            fx.admin);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Templates\"")), rows);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Templates\" WHERE \"Name\" = 'fine'")), 0);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Templates\" WHERE \"Name\" = 'Guard'")), 1);
}

void TestObjectkeepTemplates::copyFirmTemplate()
{
    addTemplate(fx, QStringLiteral("TemplatesFirm"), 1, QStringLiteral("Firm"));
    addRow(fx, QStringLiteral("Templates"), 4, "t", QString(), QStringLiteral("Four"));
    const QByteArray answer = fx.ask("Copy_template_v2", stream11([](QDataStream& s) { s << qint32(-1) << QStringLiteral("Copy"); }),
                                     fx.admin);
    QCOMPARE(resultCode(answer), 0);
    QVERIFY(fx.notices("SavedCard").isEmpty());
    QCOMPARE(fx.count(QStringLiteral("SELECT \"Owner\" FROM \"Templates\" WHERE \"Class\" = 't' AND \"Description\" = 'Copy'")), 5);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Templates\" WHERE \"Owner\" = 5 AND \"Class\" = 'p'")), 2);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Templates\" WHERE \"Owner\" = 5 AND \"Name\" = 'modem'")), 0);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Templates\" WHERE \"Owner\" = 5 AND \"Class\" = 's'")), 2);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Templates\" WHERE \"Owner\" = 5 AND \"Class\" = 'c'")), 2);
    // The parameters hang under the copied command, not under the firm one.
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Templates\" d JOIN \"Templates\" c ON c.\"Id\" = d.\"Owner\" "
                                     "WHERE d.\"Class\" = 'd' AND c.\"Owner\" = 5 AND c.\"Name\" = 'Guard'")),
             2);
    // Read back through the commands, the copy equals its source.
    QCOMPARE(fx.ask("Get_template_sensors_v2", stream11([](QDataStream& s) { s << qint32(5); }), fx.admin).mid(4),
             fx.ask("Get_template_sensors_v2", stream11([](QDataStream& s) { s << qint32(-1); }), fx.admin).mid(4));
    const Controls copy = readControls(fx.ask("Get_template_controls_v2", stream11([](QDataStream& s) { s << qint32(5); }), fx.admin));
    QCOMPARE(copy.commands.size(), 2);
    QCOMPARE(copy.params.at(0).at(1).Name, QByteArray("delay"));
    QCOMPARE(copy.params.at(0).at(1).Value, QByteArray("5"));
}

void TestObjectkeepTemplates::copyFailureLeavesNothing()
{
    addTemplate(fx, QStringLiteral("Templates"), 1, QStringLiteral("One"));
    // A sensor row that cannot be copied: written past the faults.
    fx.tdb.exec(QStringLiteral("SET session_replication_role = replica"));
    addRow(fx, QStringLiteral("Templates"), 1, "s", QString(""), QStringLiteral("boom"), sensorData(QString(), 0, 1, 0, {}, QString(), {}));
    fx.tdb.exec(QStringLiteral("SET session_replication_role = DEFAULT"));
    const int rows = fx.count(QStringLiteral("SELECT count(*) FROM \"Templates\""));
    QCOMPARE(resultCode(fx.ask("Copy_template_v2", stream11([](QDataStream& s) { s << qint32(1) << QStringLiteral("Copy"); }), fx.admin)),
             2);
    QCOMPARE(resultCode(fx.ask("Copy_template_v2", stream11([](QDataStream& s) { s << qint32(7) << QStringLiteral("boom"); }), fx.admin)),
             2);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Templates\"")), rows);
}

void TestObjectkeepTemplates::createChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("modem");
    QTest::addColumn<QString>("subdivision");  // null: none in the request
    QTest::addColumn<QString>("existingSubdivision"); // of the object that has device number 123
    QTest::addColumn<QString>("existingType");        // its "hard_type"; null: none
    QTest::addColumn<QString>("templateType");        // "hard_type" the template gives the new object
    QTest::addColumn<int>("code");
    const QString A = QStringLiteral("A");
    const QString none;
    QTest::newRow("no name") << QString() << QStringLiteral("555") << A << A << none << none << 1;
    QTest::newRow("no modem") << QStringLiteral("Car") << QString() << A << A << none << none << 1;
    QTest::newRow("same subdivision and modem") << QStringLiteral("Car") << QStringLiteral("123") << A << A << none << none
                                                << 3;
    QTest::newRow("same subdivision, other modem") << QStringLiteral("Car") << QStringLiteral("124") << A << A << none
                                                   << none << 0;
    // One device number, one device of a type, whatever the subdivisions.
    QTest::newRow("same modem, other subdivision") << QStringLiteral("Car") << QStringLiteral("123") << QStringLiteral("B")
                                                   << A << none << none << 3;
    QTest::newRow("no subdivision, the other has no subdivision row")
        << QStringLiteral("Car") << QStringLiteral("123") << QString() << QString() << none << none << 3;
    QTest::newRow("same modem and type from the template") << QStringLiteral("Car") << QStringLiteral("123")
                                                           << QStringLiteral("B") << A << QStringLiteral("GTx0")
                                                           << QStringLiteral("GTx0") << 3;
    QTest::newRow("same modem, other device type") << QStringLiteral("Car") << QStringLiteral("123") << QStringLiteral("B")
                                                   << A << QStringLiteral("GTx0") << QStringLiteral("EGTS") << 0;
    QTest::newRow("same modem, one has a type, the other none")
        << QStringLiteral("Car") << QStringLiteral("123") << QString() << QString() << QStringLiteral("GTx0") << none << 0;
}

void TestObjectkeepTemplates::createChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, modem);
    QFETCH(QString, subdivision);
    QFETCH(QString, existingSubdivision);
    QFETCH(QString, existingType);
    QFETCH(QString, templateType);
    QFETCH(int, code);
    TestBuild::Object o;
    o.name = QStringLiteral("Existing");
    o.modem = QStringLiteral("123");
    o.subdivision = existingSubdivision;
    if (!existingType.isNull())
        o.properties << TestBuild::Property{QStringLiteral("hard_type"), existingType.toUtf8(), 10, QString(), QStringLiteral("t")};
    TestBuild::addObject(fx.db(), o);
    int templateId = 0;
    if (!templateType.isNull()) {
        templateId = 7;
        addRow(fx, QStringLiteral("Templates"), templateId, "t", QString(), QStringLiteral("Typed"));
        addRow(fx, QStringLiteral("Templates"), templateId, "p", QStringLiteral("hard_type"), QStringLiteral("Type"),
               cardData(10, templateType.toUtf8(), 't'));
    }
    const int objects = fx.count(QStringLiteral("SELECT count(*) FROM \"Objects\""));
    const int rows = fx.count(QStringLiteral("SELECT count(*) FROM \"Objects_property\""));
    QMap<QString, QString> props;
    if (!name.isNull())
        props.insert(QStringLiteral("name"), name);
    if (!modem.isNull())
        props.insert(QStringLiteral("modem"), modem);
    if (!subdivision.isNull())
        props.insert(QStringLiteral("subdivision"), subdivision);
    QCOMPARE(resultCode(fx.ask("Create_obj_by_template_v2", createRequest(templateId, props), fx.admin)), code);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Objects\"")), objects + (code == 0 ? 1 : 0));
    if (code != 0)
        QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Objects_property\"")), rows);
    QCOMPARE(fx.notices("SavedCard").size(), code == 0 ? 1 : 0);
}

void TestObjectkeepTemplates::createFromTemplate()
{
    addTemplate(fx, QStringLiteral("Templates"), 3, QStringLiteral("Three"));
    addRow(fx, QStringLiteral("Templates"), 3, "p", QStringLiteral("name"), QStringLiteral("Name"), cardData(10, "template name", 't'));
    QMap<QString, QString> props{{QStringLiteral("name"), QString::fromUtf8("Машина 5")},
                                 {QStringLiteral("modem"), QStringLiteral("777")},
                                 {QStringLiteral("subdivision"), QStringLiteral("North")},
                                 {QStringLiteral("colour"), QStringLiteral("ignored")}};
    fx.send("Create_obj_by_template_v2", createRequest(3, props), fx.admin);
    // The answer first, then the notices with the new object's id (to the servers, to the panels).
    QCOMPARE(fx.kernel.actions.size(), 3);
    QCOMPARE(fx.kernel.actions.at(2).a1, QByteArray("SavedCard"));
    QCOMPARE(fx.kernel.actions.at(0).a1, QByteArray("Create_obj_by_template_v2"));
    QCOMPARE(resultCode(fx.kernel.actions.at(0).a3), 0);
    const int id = fx.count(QStringLiteral("SELECT max(\"Id\") FROM \"Objects\""));
    QCOMPARE(fx.notices("SavedCard"), QList<int>{id});

    QSqlQuery q(fx.db());
    QVERIFY(q.prepare(QStringLiteral("SELECT \"Name\", \"Description\", \"Type\", \"Value\", \"Visible\" FROM \"Objects_property\" "
                                     "WHERE \"Id_objects\" = ? ORDER BY \"Id\"")));
    q.addBindValue(id);
    QVERIFY(q.exec());
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1|%2|%3|%4|%5")
                    .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                         QString::fromLatin1(q.value(3).toByteArray().toHex()), q.value(4).toString());
    auto hex = [](const QString& text) { return QString::fromLatin1(text.toUtf8().toHex()); };
    QCOMPARE(rows, (QStringList{QString::fromUtf8("name|Наименование объекта|10|%1|t").arg(hex(QString::fromUtf8("Машина 5"))),
                                QString::fromUtf8("subdivision|Подразделение|10|%1|t").arg(hex(QStringLiteral("North"))),
                                QString::fromUtf8("modem|Идентификационный номер навигационного блока|10|%1|t").arg(hex(QStringLiteral("777"))),
                                QStringLiteral("model|Model|10|%1|t").arg(hex(QStringLiteral("T-1000"))),
                                QStringLiteral("color|Colour|12|0100|f")}));
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Sensors\" WHERE \"Id_objects\" = ?"), {id}), 2);
    QCOMPARE(fx.tdb.scalar(QStringLiteral("SELECT \"Enum\" FROM \"Sensors\" WHERE \"Id_objects\" = ? AND \"Type\" = 76"), {id}).toString(),
             QStringLiteral("closed;open"));
    QCOMPARE(fx.tdb.scalar(QStringLiteral("SELECT \"Vid\" FROM \"Sensors\" WHERE \"Id_objects\" = ? AND \"Type\" = 3"), {id}).toString(),
             QStringLiteral("a"));
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Commands\" WHERE \"Id_object\" = ?"), {id}), 2);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Params\" p JOIN \"Commands\" c ON c.\"Id\" = p.\"Id_command\" "
                                     "WHERE c.\"Id_object\" = ? AND c.\"Name\" = 'Guard'"),
                      {id}),
             2);
    QCOMPARE(fx.tdb.scalar(QStringLiteral("SELECT \"ExecBy\" FROM \"Commands\" WHERE \"Name\" = 'Guard'")).toByteArray(),
             QByteArray("Radioinlet1"));
}

void TestObjectkeepTemplates::createFromFirmTemplate()
{
    addTemplate(fx, QStringLiteral("TemplatesFirm"), 2, QStringLiteral("Firm"));
    QMap<QString, QString> props{{QStringLiteral("name"), QStringLiteral("A")}, {QStringLiteral("modem"), QStringLiteral("1")}};
    QCOMPARE(resultCode(fx.ask("Create_obj_by_template_v2", createRequest(-2, props), fx.admin)), 0);
    props[QStringLiteral("modem")] = QStringLiteral("2");
    QCOMPARE(resultCode(fx.ask("Create_obj_by_template_v2", createRequest(-2, props), fx.admin)), 0);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Sensors\"")), 4);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Params\"")), 4);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(DISTINCT guid) FROM \"Objects\"")), 2);
    QCOMPARE(fx.notices("SavedCard"), (QList<int>{1, 2}));
}

void TestObjectkeepTemplates::createWithoutSubdivisionOrTemplate()
{
    // An object whose subdivision is empty holds modem 5 already.
    TestBuild::Object o;
    o.name = QStringLiteral("Existing");
    o.modem = QStringLiteral("5");
    o.properties << TestBuild::Property{QStringLiteral("subdivision"), QByteArray(""), 10, QString(), QStringLiteral("t")};
    TestBuild::addObject(fx.db(), o);
    QMap<QString, QString> props{{QStringLiteral("name"), QStringLiteral("A")}, {QStringLiteral("modem"), QStringLiteral("5")}};
    QCOMPARE(resultCode(fx.ask("Create_obj_by_template_v2", createRequest(0, props), fx.admin)), 3);
    props[QStringLiteral("modem")] = QStringLiteral("6");
    QCOMPARE(resultCode(fx.ask("Create_obj_by_template_v2", createRequest(0, props), fx.admin)), 0);
    const int id = fx.count(QStringLiteral("SELECT max(\"Id\") FROM \"Objects\""));
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Objects_property\" WHERE \"Id_objects\" = ?"), {id}), 2);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Objects_property\" WHERE \"Id_objects\" = ? AND \"Name\" = 'subdivision'"),
                      {id}),
             0);
}

void TestObjectkeepTemplates::createFailureLeavesNothing()
{
    addTemplate(fx, QStringLiteral("Templates"), 1, QStringLiteral("One"));
    // A sensor row that cannot be copied: written past the faults.
    fx.tdb.exec(QStringLiteral("SET session_replication_role = replica"));
    addRow(fx, QStringLiteral("Templates"), 1, "s", QString(""), QStringLiteral("boom"), sensorData(QString(), 0, 1, 0, {}, QString(), {}));
    fx.tdb.exec(QStringLiteral("SET session_replication_role = DEFAULT"));
    QMap<QString, QString> props{{QStringLiteral("name"), QStringLiteral("A")}, {QStringLiteral("modem"), QStringLiteral("1")}};
    QCOMPARE(resultCode(fx.ask("Create_obj_by_template_v2", createRequest(1, props), fx.admin)), 2);
    // A built-in property that cannot be written.
    props[QStringLiteral("name")] = QStringLiteral("boom");
    QCOMPARE(resultCode(fx.ask("Create_obj_by_template_v2", createRequest(0, props), fx.admin)), 2);
    for (const char* table : {"Objects", "Objects_property", "Sensors", "Commands", "Params"})
        QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(QLatin1String(table))), 0);
    QVERIFY(fx.notices("SavedCard").isEmpty());
}

void TestObjectkeepTemplates::createMalformedRequest()
{
    // A map count of 2^32 - 1 in a few bytes, and a map cut in the middle of a text.
    fx.send("Create_obj_by_template_v2", stream11([](QDataStream& s) { s << qint32(0) << quint32(0xffffffff) << QStringLiteral("name"); }),
            fx.admin);
    fx.send("Create_obj_by_template_v2", createRequest(0, {{QStringLiteral("name"), QStringLiteral("A")}}).left(20), fx.admin);
    QVERIFY(fx.kernel.actions.isEmpty());
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Objects\"")), 0);
}

void TestObjectkeepTemplates::exampleProperties()
{
    QCOMPARE(fx.ask("Get_example_objprops_v2", QByteArray(), fx.admin), QByteArray::fromHex("00000000"));
    fx.tdb.exec(QStringLiteral("INSERT INTO \"ExampleObjProps\" (\"Name\", \"Description\", \"Type\", \"Value\", \"Visible\") VALUES "
                               "('model', 'Model', 10, 'M', true), ('pic', 'Picture', 12, '\\x0102', false), "
                               "('x', 'X', 2, NULL, NULL)"));
    const QByteArray bytes = fx.ask("Get_example_objprops_v2", QByteArray(), fx.admin);
    CardsProperty model = card(QStringLiteral("model"), "M", 10, 't', QStringLiteral("Model"));
    model.Id = 1;
    CardsProperty pic = card(QStringLiteral("pic"), QByteArray("\x01\x02"), 12, 'f', QStringLiteral("Picture"));
    pic.Id = 2;
    CardsProperty x = card(QStringLiteral("x"), QByteArray(), 2, 0, QStringLiteral("X"));
    x.Id = 3;
    QCOMPARE(bytes.toHex(), stream11([&](QDataStream& s) { s << qint32(3) << model << pic << x; }).toHex());
}

void TestObjectkeepTemplates::exampleSensors()
{
    fx.tdb.exec(QStringLiteral("INSERT INTO \"ExampleSensors\" (\"Name\", \"Measure\", \"Quality\", \"Type\", \"Vid\", \"Enum\", "
                               "\"Calculate\", \"Rate\", \"MayEdit\", \"MayDelete\") VALUES "
                               "('fuel', 'l', 1, 150, 'f', '', 'x', '\\x01', true, false), "
                               "('door', '', 0, 76, '', 'A;;B', '', NULL, false, true)"));
    const QByteArray bytes = fx.ask("Get_example_sensors_v2", QByteArray(), fx.admin);
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 n = 0;
    in >> n;
    QCOMPARE(n, 2);
    SensorInfoX a, b;
    bool edit = false, del = false;
    in >> a >> edit >> del;
    QCOMPARE(a.Name, QStringLiteral("door")); // ascending "Type"
    QCOMPARE(a.Enum, (QStringList{QStringLiteral("A"), QString(), QStringLiteral("B")}));
    QCOMPARE(a.Vid, qint16(0));
    QVERIFY(!edit && del);
    in >> b >> edit >> del;
    QCOMPARE(b.Name, QStringLiteral("fuel"));
    QCOMPARE(b.Enum, QStringList{QString()});
    QCOMPARE(b.Type, qint16(150));
    QCOMPARE(b.Vid, qint16('f'));
    QCOMPARE(b.Rate, QByteArray("\x01"));
    QVERIFY(edit && !del);
    QVERIFY(in.atEnd());
    QCOMPARE(bytes.size(), 4 + 2 * 2 + int(stream11([&](QDataStream& s) { s << a << b; }).size()));
}

void TestObjectkeepTemplates::exampleControls()
{
    // Ids: 1 hardware type, 2 catalogue command with two parameters (4, 5), 3 catalogue command
    // without, 6 and 7 the type's supported commands, 8 a supported name without a catalogue command.
    fx.tdb.exec(QStringLiteral("INSERT INTO \"ExampleControls\" (\"Id\", \"Owner\", \"Name\", \"Description\", \"SpecificInt\") VALUES "
                               "(1, -1, NULL, 'Block MK-1', NULL), (2, -2, 'Guard', 'Guard on', 3), (3, -2, 'Reset', 'Reset it', 1), "
                               "(4, 2, 'mode', 'Mode', 1), (5, 2, 'delay', 'Delay', 2), (6, 1, 'Reset', NULL, NULL), "
                               "(7, 1, 'Guard', NULL, NULL), (8, 1, 'Unknown', NULL, NULL)"));
    const QByteArray bytes = fx.ask("Get_example_controls_v2", QByteArray(), fx.admin);
    CmdDesc guard;
    guard.Name = QStringLiteral("Guard");
    guard.Description = QStringLiteral("Guard on");
    guard.Operation = 3;
    guard.NumParams = 2;
    CmdDesc reset;
    reset.Name = QStringLiteral("Reset");
    reset.Description = QStringLiteral("Reset it");
    reset.Operation = 1;
    ParamDesc mode;
    mode.Name = "mode";
    mode.Description = QStringLiteral("Mode");
    mode.Type = 1;
    ParamDesc delay;
    delay.Name = "delay";
    delay.Description = QStringLiteral("Delay");
    delay.Type = 2;
    const QByteArray expected = stream11([&](QDataStream& s) {
        s << qint32(3) << guard << QList<ParamDesc>{mode, delay} << QStringLiteral("Block MK-1") << reset << QList<ParamDesc>()
          << QStringLiteral("Block MK-1");
    });
    QCOMPARE(bytes.toHex(), expected.toHex());
}

void TestObjectkeepTemplates::exampleControlsSharedCommand()
{
    // One command supported by two hardware types makes one entry for each.
    fx.tdb.exec(QStringLiteral("INSERT INTO \"ExampleControls\" (\"Id\", \"Owner\", \"Name\", \"Description\", \"SpecificInt\") VALUES "
                               "(1, -1, NULL, 'Type A', NULL), (2, -1, NULL, 'Type B', NULL), (3, -2, 'Guard', 'G', 3), "
                               "(4, 3, 'mode', 'Mode', 1), (5, 1, 'Guard', NULL, NULL), (6, 2, 'Guard', NULL, NULL)"));
    const QByteArray bytes = fx.ask("Get_example_controls_v2", QByteArray(), fx.admin);
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 rows = 0;
    in >> rows;
    QCOMPARE(rows, 2);
    QStringList hardware;
    int covered = 0;
    while (covered < rows && !in.atEnd()) {
        CmdDesc c;
        QList<ParamDesc> params;
        QString hw;
        in >> c >> params >> hw;
        QCOMPARE(c.Name, QStringLiteral("Guard"));
        QCOMPARE(params.size(), 1);
        hardware << hw;
        covered += qMax(1, params.size());
    }
    QVERIFY(in.atEnd());
    QCOMPARE(hardware, (QStringList{QStringLiteral("Type A"), QStringLiteral("Type B")}));
}

QTEST_MAIN(TestObjectkeepTemplates)
#include "tst_objectkeep_templates.moc"
