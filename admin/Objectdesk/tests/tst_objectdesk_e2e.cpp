// Objectdesk end to end: the supervisor prepared by scripts/lib/start-server-side.sh on a test
// database with Objectkeep1, Archive (DOvariro1) and Gtx0Inlet1, the admin panel offscreen with
// the real Objectdesk plug-in, logged in as the administrator. Through the editors: an object made
// from the GTx0 firm template with modem 4321, example sensor 150 added with a 3-point
// calibration, a user added with a password and given right 201 on the object; Gtx0Inlet1
// stopped and started from the panel; a GTx0 device 4321 on loopback then sends a frequency that
// the archive stores as litres of the table, and the new user finds the object in
// "Get_objects_tree". Pictures of the panel with each editor docked, for review:
//   OBJECTDESK_SHOTS=/tmp/shots BUILD_DIR=build scripts/test --no-build --no-fuzz -R tst_objectdesk_e2e
#include <QtTest>

#include "common/servertexts.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDockWidget>
#include <QGraphicsItem>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>
#include <QtEndian>

#include "admin/Morvane/diagramitem.h"
#include "admin/Morvane/diagramscene.h"
#include "admin/Morvane/testing/morvanerig.h"
#include "admin/framework/adminroles.h"
#include "admin/interfaces/adminplugininterface.h"
#include "common/treeobjcheckable.h"
#include "receivers/Gtx0Inlet/gtx0commands.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "supervisor/tests/keldruntest.h"
#include "testsupport/testdb.h"

namespace {

// The cast keeps the low 16 bits and the low byte goes first: 4321 is 0x10E1 and becomes E1 10.
// The explicit length 2 keeps zero bytes, at which a plain C string would end.
QByteArray le16(int v)
{
    char b[2];
    qToLittleEndian<quint16>(quint16(v), b);
    return QByteArray(b, 2);
}

// Takes 64 bits so that a time in seconds can be passed as it is; the cast keeps the low 32 bits,
// low byte first.
QByteArray le32(qint64 v)
{
    char b[4];
    qToLittleEndian<quint32>(quint32(v), b);
    return QByteArray(b, 4);
}

// A GTx0 packet: header word (length, layout, kind), body, CRC-16.
QByteArray gtx0Packet(int kind, int layout, const QByteArray& body)
{
    // The body size plus 2 sits in bits 0 to 11, the layout in bits 12 and 13, the kind above
    // them. For the 30-byte data body sent below, with layout 0 and kind 1, that is 32 | 0x4000 =
    // 0x4020, sent as 20 40. A body of 4094 bytes or more would run into the layout bits.
    return setCRC16(le16((body.size() + 2) | (layout << 12) | (kind << 14)) + body);
}

// Typed as the modem of the new object and sent again in the device packets. Both uses have to
// carry the same number for the record to land on that object.
const int kDevice = 4321;
const char* const kObjectName = "E2E truck";
const char* const kUserLogin = "nightdriver";
const char* const kUserPassword = "Night-Shift-77";

} // namespace

// Qt Test runs the private slots in the order declared here, and they build on one another: the
// created object's id, the calibration and the user made in earlier slots are used by later ones.
// A slot started alone finds objectId and userId still 0. New slots belong after the ones whose
// results they need.
class TestObjectdeskE2E : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void createObjectFromFirmTemplate();
    void addSensorWithCalibration();
    void addUserAndGrantObservation();
    void restartReceiverFromPanel();
    void deviceFrequencyArrivesAsLitres();
    void newUserFindsTheObject();
    void everyEditorDocked();

private:
    QDockWidget* openEditor(int menuRow, const char* className);
    QAction* toolAction(QWidget* editor, const QString& text);
    void clickRow(QAbstractItemView* view, int role, const QVariant& value, int column = 0);
    QVariant scalar(const QString& sql, const QVariantList& binds = {});

    // tdb and rig are created in initTestCase and deleted in cleanupTestCase. desk is only
    // borrowed: it points at a plug-in found in the panel's list.
    TestDatabase* tdb = nullptr;
    MorvaneRig* rig = nullptr;
    AdminPluginInterface* desk = nullptr;
    int objectId = 0;
    int userId = 0;
};

QVariant TestObjectdeskE2E::scalar(const QString& sql, const QVariantList& binds)
{
    return tdb->scalar(sql, binds);
}

void TestObjectdeskE2E::initTestCase()
{
    // The database comes first, since the rig is prepared on it, and the rig is prepared before it
    // is started. If a check fails here, Qt Test skips the remaining slots.
    tdb = new TestDatabase(QStringLiteral("objectdesk_e2e"));
    REQUIRE_TEST_DB(*tdb);
    // The example the sensor editor offers: fuel level 150, which the administrator calibrates.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"ExampleSensors\" (\"Name\", \"Measure\", \"Quality\", \"Type\", \"Vid\", "
                                     "\"Enum\", \"Calculate\", \"MayEdit\", \"MayDelete\") "
                                     "VALUES ('Fuel level', 'L', 1, 150, 'f', '', '', true, true)")));
    rig = new MorvaneRig;
    rig->demoFleet = false;
    QVERIFY2(rig->prepare(*tdb, {QStringLiteral("Objectkeep1"), QStringLiteral("DOvariro1"), QStringLiteral("Gtx0Inlet1")}),
             qPrintable(rig->error));
    QVERIFY2(rig->start(), qPrintable(rig->error));
    // Pictures for review come with the translation beside the plug-in, as a panel has it: they
    // are in the language of LANG.
    QStringList files{QStringLiteral(OBJECTDESK_PLUGIN)};
    const QString qm = QFileInfo(QStringLiteral(OBJECTDESK_PLUGIN)).path() + QStringLiteral("/Objectdesk.qm");
    // The translation is loaded only when pictures are asked for and the file is there. Otherwise
    // the panel shows the source texts, the ones the toolAction calls compare with.
    if (!qEnvironmentVariableIsEmpty("OBJECTDESK_SHOTS") && QFileInfo::exists(qm))
        files << qm;
    QVERIFY2(rig->openPanel(files), qPrintable(rig->error));
    // The plug-in is recognised by a name list of exactly one entry; one that reports further
    // names would not match.
    for (AdminPluginInterface* p : rig->panel->adminPlugins()) {
        if (p->NamePlugins() == QStringList{QStringLiteral("Objectkeep")})
            desk = p;
    }
    QVERIFY(desk);
    // openEditor addresses the editors by their position in this list, 0 to 8, so an inserted or
    // moved menu entry means changing the row numbers in the slots below.
    QCOMPARE(desk->ListMenuActions()->size(), 9);
    // Gtx0Inlet1 writes its firm template when it starts.
    QTRY_VERIFY_WITH_TIMEOUT(scalar(QStringLiteral("SELECT count(*) FROM \"TemplatesFirm\" WHERE \"Class\" = 't' "
                                                   "AND \"Description\" = 'Naviset GTx0'"))
                                     .toInt()
                                 == 1,
                             60000);
}

// The rig goes before the database it was prepared on. Deleting a null pointer does nothing, so an
// early stop in initTestCase needs no extra check.
void TestObjectdeskE2E::cleanupTestCase()
{
    delete rig;
    delete tdb;
}

// The menu action carries the server name in its data, so the data is set before the trigger. The
// dock is then found by its exact class name, which keeps an editor apart from the template editor
// derived from it: "SetupSensors" does not match a SetupTemplSensors. Hidden docks are passed
// over, and null comes back when no visible one fits.
QDockWidget* TestObjectdeskE2E::openEditor(int menuRow, const char* className)
{
    QAction* action = desk->ListMenuActions()->at(menuRow);
    action->setData(QByteArray("Objectkeep1"));
    action->trigger();
    for (QDockWidget* dock : rig->panel->findChildren<QDockWidget*>()) {
        if (qstrcmp(dock->metaObject()->className(), className) == 0 && dock->isVisible())
            return dock;
    }
    return nullptr;
}

// Compares the whole text, so the dots of "Add sensor..." count. Null when no tool bar of the
// editor has such an action.
QAction* TestObjectdeskE2E::toolAction(QWidget* editor, const QString& text)
{
    for (QToolBar* bar : editor->findChildren<QToolBar*>()) {
        for (QAction* a : bar->actions()) {
            if (a->text() == text)
                return a;
        }
    }
    return nullptr;
}

// Changing the current index from code does not emit clicked, so the signal is emitted by hand
// after it. Only top-level rows are searched. QFAIL records the failure and leaves this helper
// only; the calling slot goes on.
void TestObjectdeskE2E::clickRow(QAbstractItemView* view, int role, const QVariant& value, int column)
{
    QAbstractItemModel* m = view->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        const QModelIndex i = m->index(r, column);
        if (i.data(role) == value) {
            view->setCurrentIndex(i);
            emit view->clicked(i);
            return;
        }
    }
    QFAIL("row not found");
}

void TestObjectdeskE2E::createObjectFromFirmTemplate()
{
    QDockWidget* cards = openEditor(0, "SetupObjCard");
    QVERIFY(cards);
    QVERIFY(rig->waitFrames("Get_template_list_v2", 1));
    // Set before the trigger because the handler stands in for the user while the dialog is open.
    // A dialog of another class is rejected, so an unexpected one leaves no object behind.
    rig->prompter.onDialog = [](QDialog* d) {
        if (qstrcmp(d->metaObject()->className(), "DialogAddObject") != 0)
            return int(QDialog::Rejected);
        QAbstractItemModel* m = d->findChild<QTableView*>()->model();
        // The dialog's table has one field per row in column 0: row 0 takes the name, row 2 the
        // device number and row 3 the template. Row 1 keeps what the dialog put there.
        m->setData(m->index(0, 0), QString::fromLatin1(kObjectName));
        m->setData(m->index(2, 0), QString::number(kDevice));
        m->setData(m->index(3, 0), QStringLiteral("Naviset GTx0"));
        return int(QDialog::Accepted);
    };
    toolAction(cards, QStringLiteral("AddByTemplate..."))->trigger();
    QVERIFY(rig->waitFrames("Create_obj_by_template_v2", 1));
    // Property values are stored as bytes, hence convert_to on the number's text. Without a
    // matching row toInt gives 0, which the next check refuses.
    objectId = scalar(QStringLiteral("SELECT \"Id_objects\" FROM \"Objects_property\" WHERE \"Name\" = 'modem' "
                                     "AND \"Value\" = convert_to(?, 'UTF8')"),
                      {QString::number(kDevice)})
                   .toInt();
    QVERIFY(objectId > 0);
    QCOMPARE(scalar(QStringLiteral("SELECT convert_from(\"Value\", 'UTF8') FROM \"Objects_property\" "
                                   "WHERE \"Id_objects\" = ? AND \"Name\" = 'name'"),
                    {objectId})
                 .toString(),
             QString::fromLatin1(kObjectName));
    // The card editor reloaded its list with the new object.
    QTRY_VERIFY([&] {
        // The lambda is called again on every retry, so views and models are looked up afresh
        // until the reloaded list holds the new id.
        for (QTreeView* v : cards->findChildren<QTreeView*>()) {
            if (v->model() && !v->model()->match(v->model()->index(0, 0), AdminRole::Id, objectId, 1, Qt::MatchExactly).isEmpty())
                return true;
        }
        return false;
    }());
}

void TestObjectdeskE2E::addSensorWithCalibration()
{
    QDockWidget* sensors = openEditor(1, "SetupSensors");
    QVERIFY(sensors);
    QVERIFY(rig->waitFrames("Get_example_sensors_v2", 1));
    const int listsBefore = rig->panel->framesHandled("Get_objects");
    Q_UNUSED(listsBefore)
    QList<QTreeView*> views = sensors->findChildren<QTreeView*>();
    QTreeView* objects = nullptr;
    QTreeView* props = nullptr;
    for (QTreeView* v : views) {
        if (!v->model())
            continue;
        if (!v->model()->match(v->model()->index(0, 0), AdminRole::Id, objectId, 1, Qt::MatchExactly).isEmpty())
            objects = v;
    }
    // The object list may arrive after the editor is shown, so the search through its views is
    // repeated until one of them holds the object.
    QTRY_VERIFY([&] {
        for (QTreeView* v : sensors->findChildren<QTreeView*>()) {
            if (v->model() && !v->model()->match(v->model()->index(0, 0), AdminRole::Id, objectId, 1, Qt::MatchExactly).isEmpty())
                objects = v;
        }
        return objects != nullptr;
    }());
    // The frame counter only grows, so it is read before the click; waiting for one more frame
    // than that cannot be satisfied by an earlier answer.
    const int cardsBefore = rig->panel->framesHandled("Get_sensors_v2");
    clickRow(objects, AdminRole::Id, objectId);
    QVERIFY(rig->waitFrames("Get_sensors_v2", cardsBefore + 1));
    for (QTreeView* v : sensors->findChildren<QTreeView*>()) {
        // The sensor table is told from the other views by its width: the Column enum of
        // SetupSensors gives it eight columns.
        if (v != objects && v->model() && v->model()->columnCount() >= 8)
            props = v;
    }
    QVERIFY(props);
    const int rowsBefore = props->model()->rowCount();
    // The example picker: the row of sensor 150.
    rig->prompter.onDialog = [](QDialog* d) {
        auto* view = d->findChild<QAbstractItemView*>();
        if (!view)
            return int(QDialog::Rejected);
        QAbstractItemModel* m = view->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            for (int c = 0; c < m->columnCount(); ++c) {
                // Each row with a cell reading 150 is selected whole, whatever column the picker
                // shows the number in.
                if (m->index(r, c).data().toString() == QLatin1String("150"))
                    view->selectionModel()->select(m->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
        return int(QDialog::Accepted);
    };
    toolAction(sensors, QStringLiteral("Add sensor..."))->trigger();
    // The picked example is appended at the end, so the old row count is the index of the new row.
    QCOMPARE(props->model()->rowCount(), rowsBefore + 1);
    const int row = rowsBefore;
    // The calibration cell: (100 Hz, 10 L), (200 Hz, 30 L), (300 Hz, 70 L), typed out of order.
    // The dialog is the plug-in's own class: reached through its widgets.
    rig->prompter.onDialog = [](QDialog* d) {
        auto* table = d->findChild<QTreeView*>(QStringLiteral("tvTable"));
        auto* model = table ? qobject_cast<QStandardItemModel*>(table->model()) : nullptr;
        if (!model)
            return int(QDialog::Rejected);
        // The points go in as 300, 100, 200, while the bytes expected from the database are in
        // rising frequency. The test thus also covers the sorting on the way to the store.
        for (const auto& p : QList<QPair<int, int>>{{300, 70}, {100, 10}, {200, 30}})
            model->appendRow({new QStandardItem(QString::number(p.first)), new QStandardItem(QString::number(p.second))});
        d->findChild<QPushButton*>(QStringLiteral("pbOk"))->click();
        return d->result();
    };
    // Column 7 is the calibration column. Its double click opens the dialog answered by the
    // handler above.
    const QModelIndex rateCell = props->model()->index(row, 7);
    emit props->doubleClicked(rateCell);
    toolAction(sensors, QStringLiteral("Save"))->trigger();
    // 100 = 64 00, 10 = 0A 00; 200 = C8 00, 30 = 1E 00; 300 = 2C 01, 70 = 46 00.
    QTRY_COMPARE_WITH_TIMEOUT(scalar(QStringLiteral("SELECT encode(\"Rate\", 'hex') FROM \"Sensors\" WHERE \"Id_objects\" = ? "
                                                    "AND \"Type\" = 150"),
                                     {objectId})
                                  .toString(),
                              QStringLiteral("64000a00c8001e002c014600"), 30000);
}

void TestObjectdeskE2E::addUserAndGrantObservation()
{
    QDockWidget* users = openEditor(8, "ListUsers");
    QVERIFY(users);
    QVERIFY(rig->waitFrames("Get_users_list", 1) || rig->waitFrames("Get_user_list", 1));
    toolAction(users, QStringLiteral("Add user"))->trigger();
    QStandardItemModel* model = nullptr;
    for (QTreeView* v : users->findChildren<QTreeView*>()) {
        auto* proxy = qobject_cast<QSortFilterProxyModel*>(v->model());
        // The view shows a filter proxy, so the model to edit is the source behind it. Visible and
        // non-empty picks the user list out of the editor's views.
        auto* source = proxy ? qobject_cast<QStandardItemModel*>(proxy->sourceModel()) : nullptr;
        if (source && v->isVisible() && source->rowCount() > 0)
            model = source;
    }
    QVERIFY(model);
    // A new user is put in row 0 of the source model, with a placeholder for the login.
    QCOMPARE(model->item(0, 1)->text(), QStringLiteral("[New user]"));
    model->item(0, 1)->setText(QString::fromLatin1(kUserLogin));
    // The password cell as its delegate commits a typed password.
    model->item(0, 2)->setData(QString::fromLatin1(kUserPassword), Qt::UserRole + 1);
    model->item(0, 3)->setText(QStringLiteral("Night shift"));
    toolAction(users, QStringLiteral("Save"))->trigger();
    // The id is assigned inside the retried expression, so userId holds the stored row's id once
    // the check passes.
    QTRY_VERIFY_WITH_TIMEOUT((userId = scalar(QStringLiteral("SELECT \"Id\" FROM \"Connections\" WHERE \"Login\" = ?"),
                                              {QString::fromLatin1(kUserLogin)})
                                           .toInt())
                                 > 0,
                             30000);
    QCOMPARE(scalar(QStringLiteral("SELECT \"Admin\" FROM \"Connections\" WHERE \"Id\" = ?"), {userId}).toBool(), false);

    QDockWidget* personal = openEditor(4, "PersConf4Objects");
    QVERIFY(personal);
    QVERIFY(rig->waitFrames("Get_persprop4objects_desc", 1));
    auto* tree = personal->findChild<TreeObjCheckable*>();
    QVERIFY(tree);
    QTreeView* usersView = nullptr;
    for (QTreeView* v : personal->findChildren<QTreeView*>()) {
        // The personal access editor holds several trees. The user list is the one with at least
        // three columns and "Login" as the header of column 1.
        if (v->model() && v->model()->columnCount() >= 3 && v != tree->getTreeView()
            && v->model()->headerData(1, Qt::Horizontal).toString() == QLatin1String("Login"))
            usersView = v;
    }
    QVERIFY(usersView);
    QTRY_VERIFY(!usersView->model()->match(usersView->model()->index(0, 1), Qt::DisplayRole, QString::fromLatin1(kUserLogin), 1,
                                            Qt::MatchExactly)
                     .isEmpty());
    // Counted before the click, so that the wait below ends on the setup of this user and not on
    // an earlier one.
    const int setups = rig->panel->framesHandled("Get_personalsetup4objects_X");
    clickRow(usersView, Qt::DisplayRole, QString::fromLatin1(kUserLogin), 1);
    QVERIFY(rig->waitFrames("Get_personalsetup4objects_X", setups + 1));
    // Tick the object, then its "Наблюдение" (201) box.
    auto* treeProxy = qobject_cast<QSortFilterProxyModel*>(tree->getTreeView()->model());
    auto* treeModel = qobject_cast<QStandardItemModel*>(treeProxy->sourceModel());
    const QList<QStandardItem*> mine = treeModel->findItems(QString::fromLatin1(kObjectName), Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY(!mine.isEmpty());
    mine.first()->setCheckState(Qt::Checked);
    QTreeView* props = nullptr;
    for (QTreeView* v : personal->findChildren<QTreeView*>()) {
        if (v != usersView && v != tree->getTreeView())
            props = v;
    }
    auto* propModel = qobject_cast<QStandardItemModel*>(props->model());
    QVERIFY(propModel);
    QStandardItem* observe = nullptr;
    // The right's box is usable only when its text has arrived and the pane is enabled, which
    // happens after the object is ticked; hence both are awaited.
    QTRY_VERIFY([&] {
        const QList<QStandardItem*> hits = propModel->findItems(ServerTexts::show(QStringLiteral("Наблюдение")), Qt::MatchExactly | Qt::MatchRecursive);
        observe = hits.isEmpty() ? nullptr : hits.first();
        return observe && props->isEnabled();
    }());
    QTest::qWait(50); // the recount of the tick runs after its signal
    observe->setCheckState(Qt::Checked);
    toolAction(personal, QStringLiteral("Save"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(scalar(QStringLiteral("SELECT count(*) FROM \"Person_Setup\" WHERE \"Type\" = 1 "
                                                    "AND \"Id_connect\" = ? AND \"Id_object\" = ? AND \"Id_PersProp\" = 201"),
                                     {userId, objectId})
                                  .toInt(),
                              1, 30000);
}

void TestObjectdeskE2E::restartReceiverFromPanel()
{
    DiagramItem* inlet = nullptr;
    for (QGraphicsItem* item : rig->panel->schemeScene()->items()) {
        // The scene also returns items of other kinds, so the type is checked before the static
        // cast.
        if (item->type() == DiagramItem::Type) {
            auto* d = static_cast<DiagramItem*>(item);
            if (d->name == QLatin1String("Gtx0Inlet1"))
                inlet = d;
        }
    }
    QVERIFY(inlet);
    QTRY_VERIFY_WITH_TIMEOUT(inlet->running, 60000);
    // Both counters are read before the receiver is stopped. After each trigger the slot waits for
    // the answer frame and then for the running flag, so the second trigger cannot act on the old
    // state.
    const int finished = rig->panel->framesHandled("Finished_Plugin");
    const int started = rig->panel->framesHandled("Start_Plugin");
    inlet->startStopAction->trigger();
    QVERIFY(rig->waitFrames("Finished_Plugin", finished + 1, 60000));
    QTRY_VERIFY(!inlet->running);
    inlet->startStopAction->trigger();
    QVERIFY(rig->waitFrames("Start_Plugin", started + 1, 60000));
    QTRY_VERIFY(inlet->running);
}

void TestObjectdeskE2E::deviceFrequencyArrivesAsLitres()
{
    // The port is read from the receiver's own settings file in the rig's server folder, not fixed
    // in the test.
    QSettings ini(rig->serverDir + QStringLiteral("/Settings/Gtx0Inlet1.ini"), QSettings::IniFormat);
    const quint16 port = quint16(ini.value(QStringLiteral("Main/TCP_Port")).toInt());
    QVERIFY(port > 0);
    DeviceStandIn device;
    QTRY_VERIFY_WITH_TIMEOUT(device.connectTo(port, 1000), 60000);
    // The identification goes first, and its three-byte answer is awaited before any data are
    // sent.
    const QByteArray ident = gtx0Packet(0, 0, le16(kDevice));
    QVERIFY(device.send(ident));
    QCOMPARE(device.readAnswer(3, 10000).size(), 3);
    // A layout-0 record with fuel words 1 and 2 (mask 0x0800): word 1 is 250 Hz, calibrated with
    // table 150: between (200 Hz, 30 L) and (300 Hz, 70 L): 70 - (300 - 250) * 40 / 100 = 50 L.
    const qint64 t = QDateTime::currentSecsSinceEpoch() - 30;
    // The record is 2 + 4 + 1 + 4 + 4 + 2 + 2 + 2 + 1 + 2 + 2 = 26 bytes long. The last two words
    // are the fuel words, 250 and 0. With the device number and the mask in front the body is 30
    // bytes.
    const QByteArray record = le16(0) + le32(t) + QByteArray(1, char(0x09)) + le32(555000000) + le32(373000000) + le16(0)
        + le16(0) + le16(0) + QByteArray(1, '\0') + le16(250) + le16(0);
    const QByteArray data = gtx0Packet(1, 0, le16(kDevice) + le16(0x0800) + record);
    QVERIFY(device.send(data));
    QCOMPARE(device.readAnswer(3, 10000).size(), 3);
    // Object and time together pick out the one record sent here, and the retry allows for its way
    // through receiver and archive.
    QTRY_COMPARE_WITH_TIMEOUT(scalar(QStringLiteral("SELECT sens_150 FROM archive.master_table WHERE id_object = ? "
                                                    "AND time_unix = ?"),
                                     {objectId, int(t)})
                                  .toDouble(),
                              50.0, 60000);
}

void TestObjectdeskE2E::newUserFindsTheObject()
{
    KeldrunTest::GatewayClient client;
    const QString certs = rig->panelDir + QStringLiteral("/Certificates/");
    QFile key(certs + QStringLiteral("client.key"));
    QVERIFY(key.open(QIODevice::ReadOnly));
    const QList<QSslCertificate> own = QSslCertificate::fromPath(certs + QStringLiteral("client.crt"));
    QVERIFY(!own.isEmpty());
    QVERIFY(client.connectTo(rig->port, QSslCertificate::fromPath(certs + QStringLiteral("ca.pem")), own.first(),
                             QSslKey(key.readAll(), QSsl::Rsa)));
    QVERIFY(client.login(QString::fromLatin1(kUserLogin), QString::fromLatin1(kUserPassword)));
    client.send("Get_objects_tree", "Objectkeep1", QByteArray());
    QVERIFY(client.waitFor("Get_objects_tree", 30000));
    QDataStream in(client.last("Get_objects_tree").data);
    // The answer is read with the stream version set first, since the forms of pictures and
    // colours depend on it.
    in.setVersion(QDataStream::Qt_4_5);
    qint32 n = 0;
    in >> n;
    QList<int> ids;
    QStringList names;
    // The loop also ends when the stream runs dry, so a wrong count cannot keep it turning.
    // Picture and colours are read only to reach the next object.
    for (int i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        qint32 id = 0;
        QByteArray name;
        QImage picture;
        QColor font, background;
        in >> id >> name >> picture >> font >> background;
        ids << id;
        names << QString::fromUtf8(name);
    }
    // Right 201 on this one object only.
    QCOMPARE(ids, QList<int>{objectId});
    QCOMPARE(names, QStringList{QString::fromLatin1(kObjectName)});
}

// Each editor alone at the bottom of the panel, on the object made above; with OBJECTDESK_SHOTS
// set to a folder, the panel is written there as objectdesk_<n>_<editor>.png for review.
void TestObjectdeskE2E::everyEditorDocked()
{
    const QString shots = qEnvironmentVariable("OBJECTDESK_SHOTS");
    if (!shots.isEmpty())
        QDir().mkpath(shots);
    // The panel's size on a usual screen; each editor takes the height it gets when docked.
    rig->panel->resize(1200, 800);
    const QList<QPair<int, const char*>> editors = {
        {0, "SetupObjCard"},   {1, "SetupSensors"},      {2, "SetupControls"},
        {3, "SetupGroups"},    {4, "PersConf4Objects"},  {5, "SetupTemplateCard"},
        {6, "SetupTemplSensors"}, {7, "SetupTemplControls"}, {8, "ListUsers"}};
    for (const auto& e : editors) {
        // openEditor accepts only visible docks, so all are hidden first. It also leaves one
        // editor alone in the picture.
        for (QDockWidget* dock : rig->panel->findChildren<QDockWidget*>())
            dock->hide();
        QDockWidget* dock = openEditor(e.first, e.second);
        QVERIFY2(dock, e.second);
        QCOMPARE(rig->panel->dockWidgetArea(dock), Qt::BottomDockWidgetArea);
        QVERIFY(dock->windowTitle().startsWith(QLatin1String("Objectkeep1")));
        // Object-mode editors: the new object's rows; template editors: the firm template.
        const int firm = -scalar(QStringLiteral("SELECT \"Owner\" FROM \"TemplatesFirm\" WHERE \"Class\" = 't' "
                                                "AND \"Description\" = 'Naviset GTx0'"))
                              .toInt();
        // Rows 5 to 7 are the template editors, which list a firm template under its negated owner
        // number; the object editors list the object's own id.
        const int wanted = e.first >= 5 && e.first <= 7 ? firm : objectId;
        // The group, personal access and user list editors (rows 3, 4 and 8) are only opened; no
        // object row is clicked in them.
        if (e.first != 3 && e.first != 4 && e.first != 8) {
            QTreeView* list = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT([&] {
                for (QTreeView* v : dock->findChildren<QTreeView*>()) {
                    if (v->isVisible() && v->model()
                        && !v->model()->match(v->model()->index(0, 0), AdminRole::Id, wanted, 1, Qt::MatchExactly).isEmpty())
                        list = v;
                }
                return list != nullptr;
            }(), 20000);
            clickRow(list, AdminRole::Id, wanted);
        }
        if (!shots.isEmpty()) {
            // The answers to the click fill the rows before the picture is taken.
            QTest::qWait(1500);
            // The number in the file name counts from 1, so menu row 0 gives
            // objectdesk_1_SetupObjCard.png.
            const QString file = QStringLiteral("%1/objectdesk_%2_%3.png").arg(shots).arg(e.first + 1).arg(QLatin1String(e.second));
            QVERIFY(rig->panel->grab().save(file));
        }
    }
}

QTEST_MAIN(TestObjectdeskE2E)
#include "tst_objectdesk_e2e.moc"
