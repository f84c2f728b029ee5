// The editors against the real objects server: Objectkeep's kernel in process on the test
// database answers every request the plug-in sends through the stand-in panel. Loading and saving
// an unedited card, sensor list or command list leaves the stored rows byte for byte as they were
// (only the row ids, which every save renews, differ). The server's notice after one's own save is
// not taken for someone else's change.

#include "admin/Objectdesk/cardvalue.h"
#include "admin/Objectdesk/listusers.h"
#include "admin/Objectdesk/objectdesk.h"
#include "admin/Objectdesk/setupcontrols.h"
#include "admin/Objectdesk/setupobjcard.h"
#include "admin/Objectdesk/setupsensors.h"
#include "admin/framework/testing/standinpanel.h"
#include "common/savednotices.h"
#include "servers/Objectkeep/tests/objectkeeptest.h"

#include <QImage>
#include <QMessageBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

#include <tuple>

namespace {

const QByteArray kServer = "Objectkeep1";

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// The name an object list shows for id; empty when it has no row of it.
QString nameShown(QTreeView* list, int id)
{
    for (int r = 0; r < list->model()->rowCount(); ++r) {
        if (list->model()->index(r, 0).data(Qt::UserRole + 10).toInt() == id)
            return list->model()->index(r, 1).data().toString();
    }
    return QString();
}

// Types a new name into the list's row of id, as the administrator does; false without the row.
bool renameIn(QTreeView* list, int id, const QString& name)
{
    for (int r = 0; r < list->model()->rowCount(); ++r) {
        if (list->model()->index(r, 0).data(Qt::UserRole + 10).toInt() == id)
            return list->model()->setData(list->model()->index(r, 1), name);
    }
    return false;
}

} // namespace

class TestObjectdeskObjectkeep : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void roundTrip_data();
    void roundTrip();
    void templateSaveOnChangedRows_data();
    void templateSaveOnChangedRows();
    void templateRenameOnChangedList_data();
    void templateSavedElsewhere_data();
    void templateSavedElsewhere();
    void reloadThenSave_data();
    void reloadThenSave();
    void templateRenameOnChangedList();
    void ownSaveOverEdits_data();
    void ownSaveOverEdits();
    void userAddition();
    void usersOfTwoAdministrators();
    void objectRenameOfTwoAdministrators_data();
    void objectRenameOfTwoAdministrators();
    void userListReloadThenSave_data();
    void userListReloadThenSave();

private:
    // Runs every request the plug-in sent since the last pump through the kernel and hands its
    // answers back through the panel, until nothing new is sent.
    void pump();
    // The same for another panel, its requests sent as user.
    void pumpPanel(StandinPanel* through, int* done, int user);
    // The stored rows of one object as text, ids left out.
    QStringList rows(const QString& what, int objectId);
    int seedObject();
    // Template 1 with a card, sensors and commands stored through the server's own saves.
    int seedTemplate();
    // Opens an editor and selects the object (or template) id in its list, its rows loaded;
    // null when the editor or the row is not there. props: the editor's property rows.
    SetupObjects* openOn(int editor, int id, QStandardItemModel** props = nullptr);
    // Selects the object (or template) id in an open editor's list, its rows loaded.
    bool select(SetupObjects* e, int id, QStandardItemModel** props = nullptr);

    KernelFixture fx;
    // The "SavedCard" notices of the kernel go to the plug-in, as the panel hands them to every one.
    bool notices = false;
    StandinPanel* panel = nullptr;
    Objectdesk* desk = nullptr;
    AdminPrompter* prompt = nullptr;
    int pumped = 0;
};

void TestObjectdeskObjectkeep::initTestCase()
{
    FIXTURE_START(fx);
}

void TestObjectdeskObjectkeep::init()
{
    fx.reset();
    prompt = new AdminPrompter;
    panel = new StandinPanel;
    panel->MainWindow()->show();
    desk = new Objectdesk;
    desk->SetKernelInterface(panel);
    pumped = 0;
    notices = false;
}

void TestObjectdeskObjectkeep::cleanup()
{
    delete desk;
    desk = nullptr;
    delete panel;
    panel = nullptr;
    delete prompt;
    prompt = nullptr;
}

SetupObjects* TestObjectdeskObjectkeep::openOn(int editor, int id, QStandardItemModel** props)
{
    desk->open(Objectdesk::Editor(editor), kServer);
    auto* e = qobject_cast<SetupObjects*>(desk->editor(Objectdesk::Editor(editor)));
    if (!e)
        return nullptr;
    pump();
    return select(e, id, props) ? e : nullptr;
}

bool TestObjectdeskObjectkeep::select(SetupObjects* e, int id, QStandardItemModel** props)
{
    QTreeView* objects = nullptr;
    QStandardItemModel* model = nullptr;
    if (auto* card = qobject_cast<SetupObjCard*>(e)) {
        objects = card->objectView();
        model = card->propertyModel();
    } else if (auto* sensors = qobject_cast<SetupSensors*>(e)) {
        objects = sensors->objectView();
        model = sensors->propertyModel();
    } else if (auto* controls = qobject_cast<SetupControls*>(e)) {
        objects = controls->objectView();
        model = controls->propertyModel();
    }
    if (!objects)
        return false;
    QModelIndex row;
    for (int r = 0; r < objects->model()->rowCount(); ++r) {
        if (objects->model()->index(r, 0).data(Qt::UserRole + 10).toInt() == id)
            row = objects->model()->index(r, 0);
    }
    if (!row.isValid())
        return false;
    e->OnClickedObj(row);
    pump();
    if (props)
        *props = model;
    return true;
}

void TestObjectdeskObjectkeep::pump()
{
    pumpPanel(panel, &pumped, fx.admin);
}

void TestObjectdeskObjectkeep::pumpPanel(StandinPanel* through, int* done, int user)
{
    while (*done < through->sent.size()) {
        const SentCommand c = through->sent.at((*done)++);
        QCOMPARE(c.receiver, kServer);
        const int before = fx.kernel.actions.size();
        fx.send(c.command, c.data, user);
        for (int i = before; i < fx.kernel.actions.size(); ++i) {
            const SentAction a = fx.kernel.actions.at(i);
            if (a.a1 == c.command && a.a2 == c.command) {
                through->deliver(kServer, a.a1, a.a3);
            } else if (notices && through == panel && SavedNotices::isSavedNotice(a.a1)) {
                QByteArray server = kServer;
                QByteArray command = a.a1;
                QByteArray data = a.a3;
                desk->AnswerFromServer(server, command, data);
            }
        }
    }
}

QStringList TestObjectdeskObjectkeep::rows(const QString& what, int objectId)
{
    QString sql;
    if (what.startsWith(QLatin1String("template"))) {
        // One template is stored: its rows of one class (a parameter row's owner is its command's
        // row, renewed by every save, so it is left out).
        const QString cls = what.endsWith(QLatin1String("card")) ? QStringLiteral("'p'")
            : what.endsWith(QLatin1String("sensors"))             ? QStringLiteral("'s'")
                                                                  : QStringLiteral("'c', 'd'");
        sql = QStringLiteral("SELECT \"Class\", \"Name\", coalesce(\"Description\", '<null>'), encode(\"SpecificData\", 'hex'), "
                             "CASE WHEN \"Class\" = 'd' THEN -1 ELSE \"Owner\" END FROM \"Templates\" "
                             "WHERE \"Class\" IN (%1) AND (\"Class\" = 'd' OR \"Owner\" = ?) ORDER BY \"Id\"")
                  .arg(cls);
    } else if (what == QLatin1String("card"))
        sql = QStringLiteral("SELECT \"Name\", coalesce(\"Description\", '<null>'), \"Type\", encode(\"Value\", 'hex'), "
                             "coalesce(\"Visible\", '<null>') FROM \"Objects_property\" WHERE \"Id_objects\" = ? ORDER BY \"Id\"");
    else if (what == QLatin1String("sensors"))
        sql = QStringLiteral("SELECT \"Name\", \"Measure\", \"Type\", coalesce(\"Calculate\", '<null>'), \"Vid\", \"Quality\", "
                             "\"Enum\", encode(\"Rate\", 'hex') FROM \"Sensors\" WHERE \"Id_objects\" = ? ORDER BY \"Id\"");
    else
        sql = QStringLiteral("SELECT c.\"Name\", c.\"Operation\", c.\"Description\", encode(c.\"ExecBy\", 'hex'), "
                             "coalesce(p.\"Name\", '-'), coalesce(p.\"Description\", '-'), coalesce(encode(p.\"Value\", 'hex'), '-'), "
                             "coalesce(p.\"Type\", -1) FROM \"Commands\" c LEFT JOIN \"Params\" p ON p.\"Id_command\" = c.\"Id\" "
                             "WHERE c.\"Id_object\" = ? ORDER BY c.\"Id\", p.\"Id\"");
    QSqlQuery q(fx.db());
    q.prepare(sql);
    q.addBindValue(objectId);
    if (!q.exec()) {
        qWarning("%s", qPrintable(q.lastError().text()));
        return {QStringLiteral("<query failed>")};
    }
    QStringList out;
    while (q.next()) {
        QStringList fields;
        for (int i = 0; i < q.record().count(); ++i)
            fields.append(q.value(i).toString());
        out.append(fields.join(QLatin1Char('|')));
    }
    return out;
}

// An object whose rows hold what the editors cannot show or would show rounded.
int TestObjectdeskObjectkeep::seedObject()
{
    const int id = TestBuild::addObject(fx.db(), QStringLiteral("Жук"), QStringLiteral("M1"));
    QImage dot(1, 1, QImage::Format_ARGB32);
    dot.fill(Qt::red);
    struct CardSeed
    {
        const char* name;
        QVariant description;
        int type;
        QByteArray value;
        QString visible;
    };
    const QList<CardSeed> cards{
        {"is_own", QStringLiteral("own"), 1, hex("01"), QStringLiteral("r")},
        {"sr_rashod", QStringLiteral("lead zeros"), 2, "0012", QStringLiteral("f")},
        {"odd", QVariant(QVariant::String), 2, "abc", QStringLiteral("")},
        {"winter", QStringLiteral("real"), 6, "1.50", QString(QChar(0xE9))},
        {"since", QStringLiteral("date"), 14, hex("00258a98"), QStringLiteral("t")},
        {"seen", QStringLiteral("moment"), 16, hex("00258a98 00a88888 02"), QStringLiteral("t")},
        {"color", QStringLiteral("colour"), 67, hex("01 ffff ffff 0000 0000 0000"), QStringLiteral("t")},
        {"pic", QStringLiteral("picture"), 70, CardValue::encode(70, dot), QStringLiteral("t")},
        {"blob", QStringLiteral("unknown type"), 99, hex("00ff10"), QStringLiteral("t")},
        {"damaged", QStringLiteral("short colour"), 67, hex("01ff"), QStringLiteral("t")},
        {"empty date", QStringLiteral(""), 14, QByteArray(""), QStringLiteral("t")}};
    for (const CardSeed& c : cards) {
        fx.tdb.exec(QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Description\", \"Type\", "
                                   "\"Value\", \"Visible\") VALUES (?, ?, ?, ?, ?, ?)"),
                    {id, QString::fromLatin1(c.name), c.description, c.type, c.value, c.visible});
    }
    fx.tdb.exec(QStringLiteral("INSERT INTO \"Sensors\" (\"Id_objects\", \"Name\", \"Measure\", \"Type\", \"Calculate\", "
                               "\"Vid\", \"Quality\", \"Enum\", \"Rate\") VALUES "
                               "(?, 'Топливо', 'L', 150, 'x', 'f', 2, 'off;;on', ?), "
                               "(?, 'odd kind', '', 406, NULL, ?, 0, '', NULL), "
                               "(?, 'speed', 'km/h', 12, '', '', 1, ';', '')"),
                {id, hex("32000a00 64001400"), id, QString(QChar(0xE9)), id});
    const QVariant commandId = fx.tdb.scalar(
        QStringLiteral("INSERT INTO \"Commands\" (\"Id_object\", \"Name\", \"Operation\", \"Description\", \"ExecBy\") "
                       "VALUES (?, 'out1_on', 0, 'Выход 1', ?) RETURNING \"Id\""),
        {id, hex("fffe41")});
    fx.tdb.exec(QStringLiteral("INSERT INTO \"Params\" (\"Id_command\", \"Name\", \"Description\", \"Value\", \"Type\") VALUES "
                               "(?, 'word', 'Слово', ?, 10), (?, 'count', '', '250000', 2), (?, 'when', 'When', '', 16), "
                               "(?, 'flag', 'Flag', '1', 1), (?, 'raw', 'Raw', 'x', 3)"),
                {commandId, QStringLiteral("Жук").toUtf8(), commandId, commandId, commandId, commandId});
    fx.tdb.exec(QStringLiteral("INSERT INTO \"Commands\" (\"Id_object\", \"Name\", \"Operation\", \"Description\", \"ExecBy\") "
                               "VALUES (?, 'mode', 3, 'Mode', 'Gtx0Inlet1')"),
                {id});
    return id;
}

int TestObjectdeskObjectkeep::seedTemplate()
{
    fx.send("Fix_template_desc_v2", stream11([](QDataStream& s) { s << qint32(0) << QStringLiteral("ГТх0").toUtf8(); }),
            fx.admin);
    const int id = fx.count(QStringLiteral("SELECT \"Owner\" FROM \"Templates\" WHERE \"Class\" = 't'"));
    QImage dot(1, 1, QImage::Format_ARGB32);
    dot.fill(Qt::red);
    const QList<CardsProperty> cards{card(QStringLiteral("sr_rashod"), "0012", 2, 'f'),
                                     card(QStringLiteral("odd"), "abc", 2, 0),
                                     card(QStringLiteral("winter"), "1.50", 6, -23),
                                     card(QStringLiteral("pic"), CardValue::encode(70, dot), 70),
                                     card(QStringLiteral("blob"), hex("00ff10"), 99),
                                     card(QStringLiteral("empty date"), QByteArray(""), 14)};
    fx.send("Save_template_card_v2", stream11([&](QDataStream& s) {
                s << qint32(id) << qint32(cards.size());
                for (const CardsProperty& p : cards)
                    s << p;
            }),
            fx.admin);
    SensorInfoX odd = sensor(QStringLiteral("odd kind"), 406, {QStringLiteral(""), QStringLiteral("")});
    odd.Vid = -23;
    const QList<SensorInfoX> sensors{sensor(QStringLiteral("Топливо"), 150, {QStringLiteral("off"), QStringLiteral(""), QStringLiteral("on")}),
                                     odd};
    fx.send("Save_template_sensors_v2", stream11([&](QDataStream& s) {
                s << qint32(id) << qint32(sensors.size());
                for (const SensorInfoX& x : sensors)
                    s << x;
            }),
            fx.admin);
    fx.send("Save_template_controls_v2", stream11([&](QDataStream& s) {
                s << qint32(id) << qint32(2);
                s << command(QStringLiteral("out1_on"), 0, 2, hex("fffe41"));
                s << param("word", QStringLiteral("Жук").toUtf8(), 10) << param("when", QByteArray(""), 16);
                s << command(QStringLiteral("mode"), 3, 0);
            }),
            fx.admin);
    return id;
}

void TestObjectdeskObjectkeep::roundTrip_data()
{
    QTest::addColumn<int>("editor");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QByteArray>("save");

    QTest::newRow("card") << int(Objectdesk::CardEditor) << QStringLiteral("card") << QByteArray("Save_object_card_v2");
    QTest::newRow("sensors") << int(Objectdesk::SensorEditor) << QStringLiteral("sensors") << QByteArray("Save_sensors_v2");
    QTest::newRow("commands") << int(Objectdesk::ControlEditor) << QStringLiteral("commands")
                              << QByteArray("Save_command_desc_v2");
    QTest::newRow("template card") << int(Objectdesk::TemplateCardEditor) << QStringLiteral("template card")
                                   << QByteArray("Save_template_card_v2");
    QTest::newRow("template sensors") << int(Objectdesk::TemplateSensorEditor) << QStringLiteral("template sensors")
                                      << QByteArray("Save_template_sensors_v2");
    QTest::newRow("template commands") << int(Objectdesk::TemplateControlEditor) << QStringLiteral("template commands")
                                       << QByteArray("Save_template_controls_v2");
}

void TestObjectdeskObjectkeep::roundTrip()
{
    QFETCH(int, editor);
    QFETCH(QString, what);
    QFETCH(QByteArray, save);

    const bool isTemplate = what.startsWith(QLatin1String("template"));
    const int id = isTemplate ? seedTemplate() : seedObject();
    QVERIFY(id > 0);
    const QStringList before = rows(what, id);
    QVERIFY(before.size() >= 2);

    SetupObjects* e = openOn(editor, id);
    QVERIFY(e);
    QVERIFY(!e->properiesChanged());
    e->saveProperties();
    QCOMPARE(panel->sentOf(save).size(), 1);
    pump();
    if (!isTemplate)
        QVERIFY(fx.notices("SavedCard").contains(id)); // the save went through
    QCOMPARE(rows(what, id), before);
}

void TestObjectdeskObjectkeep::templateSaveOnChangedRows_data()
{
    QTest::addColumn<int>("editor");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("change"); // another administrator's change of the template's rows
    QTest::newRow("card") << int(Objectdesk::TemplateCardEditor) << QStringLiteral("template card")
                          << QStringLiteral("UPDATE \"Templates\" SET \"Description\" = 'theirs' WHERE \"Class\" = 'p'");
    QTest::newRow("sensors") << int(Objectdesk::TemplateSensorEditor) << QStringLiteral("template sensors")
                             << QStringLiteral("UPDATE \"Templates\" SET \"Description\" = 'theirs' WHERE \"Class\" = 's'");
    QTest::newRow("commands") << int(Objectdesk::TemplateControlEditor) << QStringLiteral("template commands")
                              << QStringLiteral("UPDATE \"Templates\" SET \"Name\" = 'theirs' WHERE \"Class\" = 'c'");
}

// A template editor's save carries the version of the rows it loaded: made on rows another
// administrator changed since, it is refused with the reason, their rows stay, the edits too;
// its own stored save is answered with the version its next save carries.
void TestObjectdeskObjectkeep::templateSaveOnChangedRows()
{
    QFETCH(int, editor);
    QFETCH(QString, what);
    QFETCH(QString, change);
    const int id = seedTemplate();
    SetupObjects* e = openOn(editor, id);
    QVERIFY(e);
    // Its own save first: stored, and the next one is made on what it stored.
    e->setProperiesChanged(true);
    e->saveProperties();
    pump();
    QVERIFY(prompt->warned.isEmpty());
    fx.tdb.exec(change);
    const QStringList theirs = rows(what, id);
    e->setProperiesChanged(true);
    e->saveProperties();
    pump();
    QCOMPARE(rows(what, id), theirs);
    QCOMPARE(prompt->warned, QStringList{QStringLiteral("Template %1 was not saved: the template was changed by someone else "
                                                        "since it was loaded").arg(id)});
    QVERIFY(e->properiesChanged());
}

void TestObjectdeskObjectkeep::templateSavedElsewhere_data()
{
    QTest::addColumn<bool>("edited");
    QTest::newRow("rows as read: read again") << false;
    QTest::newRow("rows edited: told before the save is refused") << true;
}

// Another administrator stores the template this editor shows: the server's notice reaches the
// editor, which reads unedited rows again and tells of edits that a save would have refused.
void TestObjectdeskObjectkeep::templateSavedElsewhere()
{
    QFETCH(bool, edited);
    const int id = seedTemplate();
    QStandardItemModel* props = nullptr;
    SetupObjects* e = openOn(Objectdesk::TemplateCardEditor, id, &props);
    QVERIFY(e && props);
    QVERIFY(props->rowCount() > 1);
    if (edited)
        e->setProperiesChanged(true);
    const int before = fx.kernel.actions.size();
    fx.send("Save_template_card_v2",
            stream11([&](QDataStream& s) { s << qint32(id) << qint32(1) << card(QStringLiteral("theirs"), "T", 2, 0); }), fx.admin);
    // The panel hands the notice to every plug-in.
    int told = 0;
    for (int i = before; i < fx.kernel.actions.size(); ++i) {
        const SentAction a = fx.kernel.actions.at(i);
        if (a.a1 != SavedNotices::kTemplate)
            continue;
        ++told;
        QByteArray server = kServer, command = a.a1, data = a.a3;
        desk->AnswerFromServer(server, command, data);
    }
    QCOMPARE(told, 1);
    pump();
    if (!edited) {
        QCOMPARE(props->rowCount(), 1);
        QCOMPARE(prompt->warned, QStringList());
        // Saved now, it is made on their rows and stored.
        e->setProperiesChanged(true);
        e->saveProperties();
        pump();
        QCOMPARE(prompt->warned, QStringList());
    } else {
        QTRY_COMPARE(prompt->warned, QStringList{QStringLiteral("Template %1 was changed by someone else while you edit it: your "
                                                                "save would be refused. Your edits stay; reload to see the "
                                                                "stored rows.")
                                                     .arg(id)});
        QVERIFY(e->properiesChanged());
        QVERIFY(props->rowCount() > 1);
    }
}

void TestObjectdeskObjectkeep::reloadThenSave_data()
{
    QTest::addColumn<int>("editor");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("change"); // another administrator's change of the rows, ? the id
    QTest::addColumn<int>("button");     // the answer to the question on reloading edited rows; 0: not edited
    const QList<std::tuple<const char*, int, QString, QString>> editors{
        {"card", Objectdesk::CardEditor, QStringLiteral("card"),
         QStringLiteral("UPDATE \"Objects_property\" SET \"Description\" = 'theirs' WHERE \"Id_objects\" = ?")},
        {"sensors", Objectdesk::SensorEditor, QStringLiteral("sensors"),
         QStringLiteral("UPDATE \"Sensors\" SET \"Name\" = 'theirs' WHERE \"Id_objects\" = ?")},
        {"commands", Objectdesk::ControlEditor, QStringLiteral("commands"),
         QStringLiteral("UPDATE \"Commands\" SET \"Name\" = 'theirs' WHERE \"Id_object\" = ?")},
        {"template card", Objectdesk::TemplateCardEditor, QStringLiteral("template card"),
         QStringLiteral("UPDATE \"Templates\" SET \"Description\" = 'theirs' WHERE \"Class\" = 'p' AND \"Owner\" = ?")},
        {"template sensors", Objectdesk::TemplateSensorEditor, QStringLiteral("template sensors"),
         QStringLiteral("UPDATE \"Templates\" SET \"Description\" = 'theirs' WHERE \"Class\" = 's' AND \"Owner\" = ?")},
        {"template commands", Objectdesk::TemplateControlEditor, QStringLiteral("template commands"),
         QStringLiteral("UPDATE \"Templates\" SET \"Name\" = 'theirs' WHERE \"Class\" = 'c' AND \"Owner\" = ?")},
    };
    for (const auto& [name, editor, what, change] : editors) {
        QTest::addRow("%s, as read, Reload", name) << editor << what << change << 0;
        QTest::addRow("%s, edited, Reload dropping the edits", name) << editor << what << change << int(QMessageBox::No);
    }
}

// Another administrator stores the rows after this editor read them; the editor reloads and
// saves: the rows sent are the reload's and so is the version, so their change is kept and the
// save is stored, not refused.
void TestObjectdeskObjectkeep::reloadThenSave()
{
    QFETCH(int, editor);
    QFETCH(QString, what);
    QFETCH(QString, change);
    QFETCH(int, button);
    const int id = what.startsWith(QLatin1String("template")) ? seedTemplate() : seedObject();
    SetupObjects* e = openOn(editor, id);
    QVERIFY(e);
    const QStringList mine = rows(what, id);
    if (button) {
        e->setProperiesChanged(true);
        prompt->buttons = {button};
    }
    fx.tdb.exec(change, {id});
    const QStringList theirs = rows(what, id);
    QVERIFY(theirs != mine);
    e->OnReload();
    pump();
    QVERIFY(select(e, id));
    e->setProperiesChanged(true);
    e->saveProperties();
    pump();
    QCOMPARE(prompt->warned, QStringList());
    QCOMPARE(rows(what, id), theirs);
}

void TestObjectdeskObjectkeep::templateRenameOnChangedList_data()
{
    QTest::addColumn<QString>("meanwhile"); // what another administrator did after the list was read
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("stored"); // the template's title afterwards; empty: no template
    QTest::newRow("nothing: stored") << QString() << QString() << QStringLiteral("Mine");
    QTest::newRow("renamed it") << QStringLiteral("UPDATE \"Templates\" SET \"Description\" = 'Theirs' WHERE \"Class\" = 't'")
                                << QStringLiteral("the template list was changed by someone else since it was loaded")
                                << QStringLiteral("Theirs");
    QTest::newRow("deleted it") << QStringLiteral("DELETE FROM \"Templates\"") << QStringLiteral("no such template (deleted?)")
                                << QString();
}

// A template renamed from the list this editor read: another administrator's rename or delete
// since is refused with the reason, never stored over; the list read again is renamed from.
void TestObjectdeskObjectkeep::templateRenameOnChangedList()
{
    QFETCH(QString, meanwhile);
    QFETCH(QString, why);
    QFETCH(QString, stored);
    const int id = seedTemplate();
    SetupObjects* e = openOn(Objectdesk::TemplateCardEditor, id);
    QVERIFY(e);
    QTreeView* list = qobject_cast<SetupObjCard*>(e)->objectView();
    auto rename = [&](const QString& title) { return renameIn(list, id, title); };
    if (!meanwhile.isEmpty())
        fx.tdb.exec(meanwhile);
    QVERIFY(rename(QStringLiteral("Mine")));
    pump();
    const QString title = QStringLiteral("SELECT coalesce(string_agg(\"Description\", ','), '') FROM \"Templates\" WHERE \"Class\" = 't'");
    QCOMPARE(fx.tdb.scalar(title).toString(), stored);
    QTRY_COMPARE(prompt->warned,
                 why.isEmpty() ? QStringList()
                               : QStringList{QStringLiteral("Template %1 was not renamed to \"Mine\": %2. The list shows the stored "
                                                            "names; your name stays in its row: edit it to send it again.")
                                                 .arg(id)
                                                 .arg(why)});
    if (stored == QLatin1String("Theirs")) {
        // The list read again after the refusal keeps the name typed in its row; edited there, the
        // rename is made on that list and stored.
        QCOMPARE(nameShown(list, id), QStringLiteral("Mine"));
        QVERIFY(rename(QStringLiteral("Mine!")));
        pump();
        QCOMPARE(fx.tdb.scalar(title).toString(), QStringLiteral("Mine!"));
    }
}

void TestObjectdeskObjectkeep::ownSaveOverEdits_data()
{
    QTest::addColumn<int>("editor");
    QTest::newRow("card") << int(Objectdesk::CardEditor);
    QTest::newRow("sensors") << int(Objectdesk::SensorEditor);
    QTest::newRow("commands: a notice per command") << int(Objectdesk::ControlEditor);
}

// Objectkeep answers a stored save and then sends "SavedCard"; the administrator edited on
// meanwhile. That notice is his own save's: no warning, and the edits stay.
void TestObjectdeskObjectkeep::ownSaveOverEdits()
{
    QFETCH(int, editor);
    const int id = seedObject();
    QVERIFY(id > 0);
    notices = true;
    QStandardItemModel* props = nullptr;
    SetupObjects* e = openOn(editor, id, &props);
    QVERIFY(e && props);
    QVERIFY(props->rowCount() > 0);
    const QString name = props->item(0, 0)->text();
    e->saveProperties();
    props->item(0, 0)->setText(name + QStringLiteral(" meanwhile"));
    QVERIFY(e->properiesChanged());
    pump();
    QVERIFY(fx.notices("SavedCard").contains(id)); // the save went through
    QCOMPARE(prompt->warned, QStringList());
    QVERIFY(e->properiesChanged());
    QCOMPARE(props->item(0, 0)->text(), name + QStringLiteral(" meanwhile"));
}

// A user added in the list editor is stored with what was typed: no administrator unless ticked,
// the untouched placeholders as empty texts; one without a password is never sent.
void TestObjectdeskObjectkeep::userAddition()
{
    desk->open(Objectdesk::UserListEditor, kServer);
    auto* e = qobject_cast<ListUsers*>(desk->editor(Objectdesk::UserListEditor));
    QVERIFY(e);
    pump();
    QCOMPARE(e->usersModel()->rowCount(), 3); // boss, driver, guest

    e->OnAddUser();
    e->usersModel()->item(0, ListUsers::ColLogin)->setText(QStringLiteral("nopass"));
    e->saveProperties();
    QVERIFY(panel->sentOf("Fix_user").isEmpty());
    QCOMPARE(prompt->warned.size(), 1);

    e->usersModel()->item(0, ListUsers::ColLogin)->setText(QStringLiteral("ivan"));
    e->usersModel()->item(0, ListUsers::ColPassword)->setData(QStringLiteral("secret"), ListUsers::PasswordRole);
    e->saveProperties();
    pump();
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Connections\" WHERE \"Login\" = 'nopass'")), 0);
    QCOMPARE(fx.tdb.scalar(QStringLiteral("SELECT concat_ws('|', \"Admin\", \"Description\", \"Email\", \"Phone\", "
                                          "\"Password\" <> '') FROM \"Connections\" WHERE \"Login\" = 'ivan'"))
                 .toString(),
             QStringLiteral("f||||t")); // concat_ws skips nulls: four bars mean three empty texts

    // The answer reloaded the list: four users, the new one among them, no password shown.
    QCOMPARE(e->usersModel()->rowCount(), 4);
    QVERIFY(!e->properiesChanged());
}

namespace {

int rowOf(ListUsers* list, int id)
{
    for (int r = 0; r < list->usersModel()->rowCount(); ++r) {
        if (list->usersModel()->item(r, ListUsers::ColId)->data(ListUsers::IdRole).toInt() == id)
            return r;
    }
    return -1;
}

void pick(ListUsers* list, int row)
{
    const QModelIndex index =
        qobject_cast<QSortFilterProxyModel*>(list->usersView()->model())->mapFromSource(list->usersModel()->index(row, 1));
    list->usersView()->setCurrentIndex(index);
    list->OnClickedUser(index);
}

} // namespace

// Two administrators on their lists of the same users: the first takes the administrator right
// from the driver; the second, on the list he read before, then changes the driver's description.
// His save is refused and said so, his edit stays on the row, and the right stays withdrawn. The
// first one's next change of the driver goes through on the version his save brought back.
void TestObjectdeskObjectkeep::usersOfTwoAdministrators()
{
    const int deputy = TestBuild::addUserStored(fx.db(), QStringLiteral("deputy"), QStringLiteral("pw"), true);
    fx.tdb.exec(QStringLiteral("UPDATE \"Connections\" SET \"Admin\" = true WHERE \"Id\" = %1").arg(fx.holder));
    StandinPanel otherPanel;
    Objectdesk otherDesk;
    otherDesk.SetKernelInterface(&otherPanel);
    int otherPumped = 0;
    const auto stored = [&] {
        return fx.tdb.scalar(QStringLiteral("SELECT concat_ws('|', \"Admin\", \"Description\") FROM \"Connections\" "
                                            "WHERE \"Id\" = ?"),
                             {fx.holder})
            .toString();
    };

    desk->open(Objectdesk::UserListEditor, kServer);
    auto* mine = qobject_cast<ListUsers*>(desk->editor(Objectdesk::UserListEditor));
    otherDesk.open(Objectdesk::UserListEditor, kServer);
    auto* theirs = qobject_cast<ListUsers*>(otherDesk.editor(Objectdesk::UserListEditor));
    QVERIFY(mine && theirs);
    pump();
    pumpPanel(&otherPanel, &otherPumped, deputy);
    QCOMPARE(theirs->usersModel()->rowCount(), 4);

    pick(mine, rowOf(mine, fx.holder));
    mine->usersModel()->item(rowOf(mine, fx.holder), ListUsers::ColAdmin)->setData(false, Qt::EditRole);
    mine->saveProperties();
    pump();
    QVERIFY(prompt->warned.isEmpty());
    QCOMPARE(stored(), QStringLiteral("f|"));

    const int row = rowOf(theirs, fx.holder);
    pick(theirs, row);
    theirs->usersModel()->item(row, ListUsers::ColDescription)->setText(QStringLiteral("night shift"));
    theirs->saveProperties();
    pumpPanel(&otherPanel, &otherPumped, deputy);
    QCOMPARE(prompt->warned, QStringList{QStringLiteral("The user was not saved: the user was changed by someone else "
                                                        "since the list was loaded")});
    QCOMPARE(stored(), QStringLiteral("f|"));
    QCOMPARE(theirs->usersModel()->item(rowOf(theirs, fx.holder), ListUsers::ColDescription)->text(),
             QStringLiteral("night shift"));
    QVERIFY(theirs->properiesChanged());
    QCOMPARE(theirs->currentRow(), rowOf(theirs, fx.holder));

    // The first administrator's list was read again after his save: his next change goes through.
    pick(mine, rowOf(mine, fx.holder));
    mine->usersModel()->item(rowOf(mine, fx.holder), ListUsers::ColDescription)->setText(QStringLiteral("day shift"));
    mine->saveProperties();
    pump();
    QCOMPARE(prompt->warned.size(), 1);
    QCOMPARE(stored(), QStringLiteral("f|day shift"));
}

void TestObjectdeskObjectkeep::objectRenameOfTwoAdministrators_data()
{
    QTest::addColumn<bool>("told"); // the other panel gets the server's notice of the rename
    QTest::newRow("told: its list read again, renamed from") << true;
    QTest::newRow("not told: refused, the name kept, reloaded and sent again") << false;
}

// Two administrators rename one object from their lists. The second rename, made on a list read
// before the first one, is refused with the reason and not stored over it; the name typed stays in
// its row. A list read again (after the notice, or a reload) is renamed from, and stored.
void TestObjectdeskObjectkeep::objectRenameOfTwoAdministrators()
{
    QFETCH(bool, told);
    const int id = seedObject();
    const int deputy = TestBuild::addUserStored(fx.db(), QStringLiteral("deputy"), QStringLiteral("pw"), true);
    StandinPanel otherPanel;
    Objectdesk otherDesk;
    otherDesk.SetKernelInterface(&otherPanel);
    int otherPumped = 0;
    const auto stored = [&] {
        return fx.tdb.scalar(QStringLiteral("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ? AND \"Name\" = 'name'"),
                             {id})
            .toString();
    };
    desk->open(Objectdesk::CardEditor, kServer);
    otherDesk.open(Objectdesk::CardEditor, kServer);
    auto* mine = qobject_cast<SetupObjCard*>(desk->editor(Objectdesk::CardEditor));
    auto* theirs = qobject_cast<SetupObjCard*>(otherDesk.editor(Objectdesk::CardEditor));
    QVERIFY(mine && theirs);
    pump();
    pumpPanel(&otherPanel, &otherPumped, deputy);
    QVERIFY(!nameShown(theirs->objectView(), id).isEmpty());

    const int from = fx.kernel.actions.size();
    QVERIFY(renameIn(mine->objectView(), id, QStringLiteral("Mine")));
    pump();
    QCOMPARE(stored(), QStringLiteral("Mine"));
    QCOMPARE(nameShown(mine->objectView(), id), QStringLiteral("Mine"));
    QCOMPARE(prompt->warned, QStringList());
    // The panels hand the server's notices to every plug-in.
    int notices = 0;
    for (int i = from; told && i < fx.kernel.actions.size(); ++i) {
        const SentAction a = fx.kernel.actions.at(i);
        if (!SavedNotices::isSavedNotice(a.a1))
            continue;
        ++notices;
        QByteArray server = kServer, command = a.a1, data = a.a3;
        otherDesk.AnswerFromServer(server, command, data);
    }
    pumpPanel(&otherPanel, &otherPumped, deputy);
    if (told) {
        QVERIFY(notices > 0);
        QCOMPARE(nameShown(theirs->objectView(), id), QStringLiteral("Mine"));
        QVERIFY(renameIn(theirs->objectView(), id, QStringLiteral("Theirs")));
        pumpPanel(&otherPanel, &otherPumped, deputy);
        QCOMPARE(stored(), QStringLiteral("Theirs"));
        QCOMPARE(prompt->warned, QStringList());
        return;
    }
    QVERIFY(renameIn(theirs->objectView(), id, QStringLiteral("Theirs")));
    pumpPanel(&otherPanel, &otherPumped, deputy);
    QCOMPARE(stored(), QStringLiteral("Mine"));
    QTRY_COMPARE(prompt->warned, QStringList{QStringLiteral("Object %1 was not renamed to \"Theirs\": the object list was changed "
                                                            "by someone else since it was loaded. The list shows the stored names; "
                                                            "your name stays in its row: edit it to send it again.")
                                                 .arg(id)});
    QCOMPARE(nameShown(theirs->objectView(), id), QStringLiteral("Theirs"));
    // Reloaded, the name typed stays; edited again, it is made on the list now read and stored.
    theirs->OnReload();
    pumpPanel(&otherPanel, &otherPumped, deputy);
    QCOMPARE(nameShown(theirs->objectView(), id), QStringLiteral("Theirs"));
    QVERIFY(renameIn(theirs->objectView(), id, QStringLiteral("Theirs too")));
    pumpPanel(&otherPanel, &otherPumped, deputy);
    QCOMPARE(stored(), QStringLiteral("Theirs too"));
    QCOMPARE(prompt->warned.size(), 1);
}

void TestObjectdeskObjectkeep::userListReloadThenSave_data()
{
    QTest::addColumn<QString>("how"); // how the list is read again after the other administrator's change
    QTest::addColumn<bool>("stores"); // whether the driver's row saved then is stored
    QTest::newRow("as read, Reload") << "reload" << true;
    QTest::newRow("edited, Reload dropping the edits") << "drop" << true;
    QTest::newRow("refused, edits kept, the list read after another user's addition") << "addition" << false;
}

// Another administrator takes the administrator right from the driver and describes him after
// this list was read; the list is read again and the driver's row saved. A row read afresh goes
// with its fresh version and is stored over nothing; a row that kept its edits over the read goes
// with the version they were made on and is refused again, so the right stays withdrawn.
void TestObjectdeskObjectkeep::userListReloadThenSave()
{
    QFETCH(QString, how);
    QFETCH(bool, stores);
    fx.tdb.exec(QStringLiteral("UPDATE \"Connections\" SET \"Admin\" = true WHERE \"Id\" = %1").arg(fx.holder));
    const auto stored = [&] {
        return fx.tdb.scalar(QStringLiteral("SELECT concat_ws('|', \"Admin\", \"Description\") FROM \"Connections\" "
                                            "WHERE \"Id\" = ?"),
                             {fx.holder})
            .toString();
    };
    const QString refused = QStringLiteral("The user was not saved: the user was changed by someone else since the "
                                           "list was loaded");
    desk->open(Objectdesk::UserListEditor, kServer);
    auto* list = qobject_cast<ListUsers*>(desk->editor(Objectdesk::UserListEditor));
    QVERIFY(list);
    pump();
    auto describe = [&](const QString& text) {
        list->usersModel()->item(rowOf(list, fx.holder), ListUsers::ColDescription)->setText(text);
    };
    pick(list, rowOf(list, fx.holder));
    if (how != QLatin1String("reload"))
        describe(QStringLiteral("mine, first read"));
    fx.tdb.exec(QStringLiteral("UPDATE \"Connections\" SET \"Admin\" = false, \"Description\" = 'theirs' WHERE \"Id\" = ?"),
                {fx.holder});
    QStringList warned;
    if (how == QLatin1String("addition")) {
        list->saveProperties();
        pump();
        warned << refused;
        QCOMPARE(prompt->warned, warned);
        list->OnAddUser();
        list->usersModel()->item(0, ListUsers::ColLogin)->setText(QStringLiteral("ivan"));
        list->usersModel()->item(0, ListUsers::ColPassword)->setData(QStringLiteral("secret"), ListUsers::PasswordRole);
        list->saveProperties();
        pump();
        QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Connections\" WHERE \"Login\" = 'ivan'")), 1);
        // Back on the driver's row, "Yes" to the question on its edits (no other row is current).
        prompt->buttons = {QMessageBox::Yes};
        pick(list, rowOf(list, fx.holder));
        QCOMPARE(list->usersModel()->item(rowOf(list, fx.holder), ListUsers::ColDescription)->text(),
                 QStringLiteral("mine, first read"));
    } else {
        prompt->buttons = {QMessageBox::No};
        list->OnReload();
        pump();
        QCOMPARE(list->usersModel()->item(rowOf(list, fx.holder), ListUsers::ColDescription)->text(), QStringLiteral("theirs"));
        pick(list, rowOf(list, fx.holder));
        describe(QStringLiteral("mine"));
    }
    list->saveProperties();
    pump();
    if (stores) {
        QCOMPARE(prompt->warned, warned);
        QCOMPARE(stored(), QStringLiteral("f|mine"));
    } else {
        warned << refused;
        QCOMPARE(stored(), QStringLiteral("f|theirs"));
        QCOMPARE(prompt->warned, warned);
        QCOMPARE(list->usersModel()->item(rowOf(list, fx.holder), ListUsers::ColDescription)->text(),
                 QStringLiteral("mine, first read"));
    }
}

QTEST_MAIN(TestObjectdeskObjectkeep)
#include "tst_objectdesk_objectkeep.moc"
