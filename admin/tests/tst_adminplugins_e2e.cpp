// The admin plug-ins end to end: the supervisor prepared by scripts/lib/start-server-side.sh on a
// test database with Wattserver1, Wattregistry1, Retranslator1, Routewatch1, Replayserver_Server1,
// Archive (DOvariro1) and Objectkeep1, the bus test server standing in for the site controller
// (ZController1), the database utility server (Utils_Server1) and a tap on the replayer
// (ReplayTap1), and the admin panel offscreen with the plug-ins, logged in as the administrator.
// An operator logged in on a gateway link of its own sends the same commands, which change
// nothing. Each helper's scenarios sit in its block.
#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSslKey>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QToolBar>
#include <QTranslator>
#include <QTreeView>

#include "admin/Morvane/testing/morvanerig.h"
#include "admin/framework/adminroles.h"
#include "admin/interfaces/adminplugininterface.h"
#include "supervisor/tests/keldruntest.h"
#include "testsupport/testdb.h"

namespace {

const char* const kOperatorLogin = "nightoperator";
const char* const kOperatorPassword = "Oper-Night-31";

// A server that the bus test server plays: its kind (program name), bus name and "Main" keys.
struct Standin
{
    QString program;
    QString bus;
    QString links;
    QStringList mainKeys;
};

// The plug-in modules built.
QStringList pluginFiles()
{
    return QStringLiteral(ADMIN_PLUGIN_FILES).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

// The modules and their translations beside them, as the panel's plugins folder holds them.
QStringList installedFiles()
{
    QStringList files;
    for (const QString& f : pluginFiles()) {
        files.append(f);
        const QFileInfo module(f);
        QString name = module.completeBaseName();
        if (name.startsWith(QLatin1String("lib")))
            name = name.mid(3);
        for (const QFileInfo& qm : module.dir().entryInfoList({QStringLiteral("*.qm")}, QDir::Files)) {
            if (qm.completeBaseName().compare(name, Qt::CaseInsensitive) == 0)
                files.append(qm.filePath());
        }
    }
    return files;
}

} // namespace

class TestAdminPluginsE2E : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pluginsLoaded();

    // -- W1 -- (scenario slots)
    // A metering branch added, multiplied, carded, partly deleted and saved in Wattdesk is what
    // Wattserver holds; a user added there and granted 300 on one object logs in at the supervisor
    // and gets that object alone in Wattserver's "Get_objects_tree".
    void wattdeskBranchAndUser();
    // -- W1 end --

    // -- W2 -- (scenario slots)
    // A meter file (non-ASCII texts) loaded into Counterdesk beside a stored row and saved is what
    // Wattregistry's "Counters" holds, and reloads as it was shown.
    void meterFileIntoCounters();
    // A target added in Relaydesk and saved reads back from Retranslator and stands in its ini.
    void relaySchemeReadsBack();
    // -- W2 end --

    // -- W3 -- (scenario slots)
    void routedeskLayerLifecycle();
    void routedeskComments();
    void meshdeskCommands();
    void utildeskReport();
    void replaydeskHour();
    void operatorChangesNothing();
    void windowPictures();
    // -- W3 end --

private:
    bool addStandins(const QList<Standin>& standins);
    // The loaded plug-in serving this server kind, or null.
    AdminPluginInterface* plugin(const QString& kind) const;
    // The plug-in's menu action with this text, its data set to the server as the panel does.
    QAction* menuAction(const QString& kind, const QString& text, const QByteArray& server) const;
    // Everything the server has logged so far (its log files of the run).
    QString serverLog(const QString& bus) const;
    // A gateway link logged in as the operator.
    bool operatorLogin(KeldrunTest::GatewayClient& client);
    // The visible dock of this editor class, or null.
    QDockWidget* dock(const char* className) const;
    // The tool-bar action of an editor with this text.
    static QAction* toolAction(QWidget* editor, const QString& text);
    // The tree view of an editor whose model shows this header text over column 0.
    static QTreeView* viewWithHeader(QWidget* editor, const QString& header, int column = 0);
    QVariant scalar(const QString& sql, const QVariantList& binds = {}) { return tdb->scalar(sql, binds); }

    int operatorId = 0;
    int layerId = 0;

    TestDatabase* tdb = nullptr;
    MorvaneRig* rig = nullptr;
};

bool TestAdminPluginsE2E::addStandins(const QList<Standin>& standins)
{
    const QString settings = rig->serverDir + QStringLiteral("/Settings");
    QSettings keldrun(settings + QStringLiteral("/keldrun.ini"), QSettings::IniFormat);
    int count = keldrun.value(QStringLiteral("Base/CountPlugins")).toInt();
    QFile scheme(settings + QStringLiteral("/shema.conf"));
    if (!scheme.open(QIODevice::Append))
        return false;
    QSettings archiveIni(settings + QStringLiteral("/DOvariro1.ini"), QSettings::IniFormat);
    QStringList programs;
    int n = 0;
    for (const Standin& s : standins) {
        if (!programs.contains(s.program)) {
            programs.append(s.program);
            const QString link = rig->serverDir + QLatin1Char('/') + s.program;
            QFile::remove(link);
            if (!QFile::link(QStringLiteral(TESSIL_BIN_DIR "/bus_testserver"), link))
                return false;
            keldrun.beginGroup(QStringLiteral("Plugin%1").arg(count++));
            keldrun.setValue(QStringLiteral("PluginName"), s.program);
            keldrun.setValue(QStringLiteral("PluginPath"), QStringLiteral("./") + s.program);
            keldrun.setValue(QStringLiteral("PluginColor"), QStringLiteral("#808080"));
            keldrun.setValue(QStringLiteral("PluginType"), QStringLiteral("Rect"));
            keldrun.setValue(QStringLiteral("MaxID"), 0);
            keldrun.endGroup();
        }
        // Below the default scheme's boxes.
        scheme.write(QStringLiteral("\n%1 %2 -75 -30 150 60 %3 700").arg(s.program, s.bus).arg(95 + 180 * n++).toUtf8());
        QSettings ini(settings + QLatin1Char('/') + s.bus + QStringLiteral(".ini"), QSettings::IniFormat);
        for (const QString& key : archiveIni.allKeys()) {
            if (key.startsWith(QLatin1String("Base/")))
                ini.setValue(key, archiveIni.value(key));
        }
        ini.setValue(QStringLiteral("Base/ServerName"), s.bus);
        ini.setValue(QStringLiteral("Base/Connections"), s.links);
        ini.setValue(QStringLiteral("Base/LogName"), rig->logsFolder() + QStringLiteral("/Log_") + s.bus);
        ini.setValue(QStringLiteral("Keldrun/Enabled"), QStringLiteral("True"));
        ini.setValue(QStringLiteral("Main/ReportData"), false);
        for (const QString& kv : s.mainKeys)
            ini.setValue(QStringLiteral("Main/") + kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    }
    keldrun.setValue(QStringLiteral("Base/CountPlugins"), count);
    return true;
}

AdminPluginInterface* TestAdminPluginsE2E::plugin(const QString& kind) const
{
    for (AdminPluginInterface* p : rig->panel->adminPlugins()) {
        if (p->NamePlugins().contains(kind))
            return p;
    }
    return nullptr;
}

QAction* TestAdminPluginsE2E::menuAction(const QString& kind, const QString& text, const QByteArray& server) const
{
    AdminPluginInterface* p = plugin(kind);
    if (!p || !p->ListMenuActions())
        return nullptr;
    for (QAction* a : *p->ListMenuActions()) {
        if (a->text() == text) {
            a->setData(server);
            return a;
        }
    }
    return nullptr;
}

QString TestAdminPluginsE2E::serverLog(const QString& bus) const
{
    // One file a day in the server's log folder.
    QString text;
    const QDir folder(rig->logsFolder() + QStringLiteral("/Log_") + bus);
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
        QFile f(folder.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(f.readAll());
    }
    return text;
}

bool TestAdminPluginsE2E::operatorLogin(KeldrunTest::GatewayClient& client)
{
    const QString certs = rig->panelDir + QStringLiteral("/Certificates/");
    QFile key(certs + QStringLiteral("client.key"));
    const QList<QSslCertificate> own = QSslCertificate::fromPath(certs + QStringLiteral("client.crt"));
    if (!key.open(QIODevice::ReadOnly) || own.isEmpty())
        return false;
    if (!client.connectTo(rig->port, QSslCertificate::fromPath(certs + QStringLiteral("ca.pem")), own.first(),
                          QSslKey(key.readAll(), QSsl::Rsa)))
        return false;
    return client.login(QString::fromLatin1(kOperatorLogin), QString::fromLatin1(kOperatorPassword));
}

QDockWidget* TestAdminPluginsE2E::dock(const char* className) const
{
    for (QDockWidget* d : rig->panel->findChildren<QDockWidget*>()) {
        if (qstrcmp(d->metaObject()->className(), className) == 0 && d->isVisible())
            return d;
    }
    return nullptr;
}

QAction* TestAdminPluginsE2E::toolAction(QWidget* editor, const QString& text)
{
    for (QToolBar* bar : editor->findChildren<QToolBar*>()) {
        for (QAction* a : bar->actions()) {
            if (a->text() == text)
                return a;
        }
    }
    return nullptr;
}

QTreeView* TestAdminPluginsE2E::viewWithHeader(QWidget* editor, const QString& header, int column)
{
    for (QTreeView* v : editor->findChildren<QTreeView*>()) {
        if (v->model() && v->model()->headerData(column, Qt::Horizontal).toString() == header)
            return v;
    }
    return nullptr;
}

void TestAdminPluginsE2E::initTestCase()
{
    tdb = new TestDatabase(QStringLiteral("adminplugins_e2e"));
    REQUIRE_TEST_DB(*tdb);
    rig = new MorvaneRig;
    rig->demoFleet = false;
    const QStringList buses = {QStringLiteral("DOvariro1"),     QStringLiteral("Objectkeep1"),
                               QStringLiteral("Wattserver1"),   QStringLiteral("Wattregistry1"),
                               QStringLiteral("Retranslator1"), QStringLiteral("Routewatch1"),
                               QStringLiteral("Replayserver_Server1")};
    QVERIFY2(rig->prepare(*tdb, buses), qPrintable(rig->error));
    QVERIFY(addStandins({{QStringLiteral("ZController"), QStringLiteral("ZController1"), QString(),
                          {QStringLiteral("UINs=00A1 00B2 00C3")}},
                         {QStringLiteral("Utils_Server"), QStringLiteral("Utils_Server1"), QString(),
                          {QStringLiteral("CheckSequences=true")}},
                         {QStringLiteral("bus_testserver"), QStringLiteral("ReplayTap1"),
                          QStringLiteral("Replayserver_Server1"), {QStringLiteral("LogData=true")}}}));
    {
        // A slow replay, so that a pause falls inside it.
        QSettings replay(rig->serverDir + QStringLiteral("/Settings/Replayserver_Server1.ini"), QSettings::IniFormat);
        replay.setValue(QStringLiteral("Main/ReplayRate"), 10);
    }
    // The operator: a user without the administrator's flag.
    QProcess user;
    user.start(QStringLiteral(TESSIL_BIN_DIR "/KeldrunUser"),
               {QStringLiteral("-ini"), rig->serverDir + QStringLiteral("/Settings/keldrun.ini"), QStringLiteral("-login"),
                QString::fromLatin1(kOperatorLogin), QStringLiteral("-description"), QStringLiteral("Operator")});
    QVERIFY(user.waitForStarted());
    user.write(QByteArray(kOperatorPassword) + '\n');
    user.closeWriteChannel();
    QVERIFY(user.waitForFinished(30000));
    QCOMPARE(user.exitCode(), 0);
    operatorId = scalar(QStringLiteral("SELECT \"Id\" FROM \"Connections\" WHERE \"Login\" = ?"),
                        {QString::fromLatin1(kOperatorLogin)})
                     .toInt();
    QVERIFY(operatorId > 0);

    QVERIFY2(rig->start(), qPrintable(rig->error));
    QVERIFY2(rig->waitServers(buses + QStringList{QStringLiteral("ZController1"), QStringLiteral("Utils_Server1"),
                                                  QStringLiteral("ReplayTap1")}),
             qPrintable(rig->error));
    QVERIFY2(rig->openPanel(installedFiles()), qPrintable(rig->error));
}

void TestAdminPluginsE2E::cleanupTestCase()
{
    delete rig;
    delete tdb;
}

void TestAdminPluginsE2E::pluginsLoaded()
{
    const QStringList files = pluginFiles();
    QCOMPARE(rig->panel->adminPlugins().size(), files.size());
    // Each module's translation stands beside it in the panel's plugins folder and loads.
    const QDir plugins(rig->panelDir + QStringLiteral("/plugins"));
    const QStringList qms = plugins.entryList({QStringLiteral("*.qm")}, QDir::Files);
    for (const QString& f : files) {
        QString name = QFileInfo(f).completeBaseName();
        if (name.startsWith(QLatin1String("lib")))
            name = name.mid(3);
        QStringList own;
        for (const QString& qm : qms) {
            if (QFileInfo(qm).completeBaseName().compare(name, Qt::CaseInsensitive) == 0)
                own.append(qm);
        }
        QVERIFY2(own.size() == 1, qPrintable(name));
        QTranslator translator;
        QVERIFY2(translator.load(plugins.filePath(own.first())) && !translator.isEmpty(), qPrintable(name));
    }
}

// -- W1 -- (scenario bodies)
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>

namespace {

QDockWidget* wattDock(MorvaneRig* rig, const QString& title)
{
    const QList<QDockWidget*> docks = rig->panel->findChildren<QDockWidget*>();
    for (QDockWidget* d : docks) {
        if (d->windowTitle() == title)
            return d;
    }
    return nullptr;
}

// The action with this text of the tree editor's tree tool bar (0) or card tool bar (1).
QAction* wattBarAction(QWidget* window, int bar, const QString& text)
{
    auto* tools = window->findChild<QToolBar*>(bar == 0 ? QStringLiteral("treeToolBar") : QStringLiteral("cardToolBar"));
    if (!tools)
        return nullptr;
    for (QAction* a : tools->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

QStandardItem* wattItemById(QStandardItemModel* m, quint32 id)
{
    const QModelIndexList hits = m->match(m->index(0, 0), Qt::UserRole + 10, QVariant(uint(id)), 1,
                                          Qt::MatchExactly | Qt::MatchRecursive);
    return hits.isEmpty() ? nullptr : m->itemFromIndex(hits.first());
}

quint32 wattIdOf(const QStandardItem* item)
{
    return item ? item->data(Qt::UserRole + 10).toUInt() : 0;
}

// Every id of the tree with its name, depth first.
void wattTreeNames(const QStandardItem* item, QMap<quint32, QString>& out)
{
    for (int r = 0; r < item->rowCount(); ++r) {
        out.insert(wattIdOf(item->child(r, 0)), item->child(r, 0)->text());
        wattTreeNames(item->child(r, 0), out);
    }
}

} // namespace

void TestAdminPluginsE2E::wattdeskBranchAndUser()
{
    QSqlQuery q(tdb->db());
    auto scalar = [&q](const QString& sql) {
        q.exec(sql);
        return q.next() ? q.value(0) : QVariant();
    };
    const int objectsBefore = scalar(QStringLiteral("SELECT count(*) FROM meter.\"Objects\" WHERE \"Id_owner\" = 0")).toInt();

    // The tree editor on Wattserver1.
    QAction* open = menuAction(QStringLiteral("Wattserver"), QStringLiteral("Objects tree setup"), "Wattserver1");
    QVERIFY(open);
    open->trigger();
    QDockWidget* tree = wattDock(rig, QStringLiteral("Wattserver1: Objects tree setup"));
    QVERIFY(tree);
    auto* view = tree->findChild<QTreeView*>();
    auto* table = tree->findChild<QTableView*>();
    QVERIFY(view && table);
    auto* model = qobject_cast<QStandardItemModel*>(view->model());
    auto* card = qobject_cast<QStandardItemModel*>(table->model());
    QVERIFY(model && card);
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), objectsBefore, 20000);

    // "Add" at the top, "Add" under it, "Multiply" the child by 2.
    view->setCurrentIndex(QModelIndex());
    wattBarAction(tree, 0, QStringLiteral("Add"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), objectsBefore + 1, 20000);
    const quint32 topId = wattIdOf(model->item(model->rowCount() - 1, 0));
    view->setCurrentIndex(wattItemById(model, topId)->index());
    wattBarAction(tree, 0, QStringLiteral("Add"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(wattItemById(model, topId)->rowCount(), 1, 20000);
    const quint32 childId = wattIdOf(wattItemById(model, topId)->child(0, 0));
    rig->prompter.onDialog = [](QDialog* d) {
        if (auto* count = d->findChild<QLineEdit*>(QStringLiteral("lineEdit")))
            count->setText(QStringLiteral("2"));
        return int(QDialog::Accepted);
    };
    view->setCurrentIndex(wattItemById(model, childId)->index());
    wattBarAction(tree, 0, QStringLiteral("Multiply"))->trigger();
    rig->prompter.onDialog = nullptr;
    QTRY_COMPARE_WITH_TIMEOUT(wattItemById(model, topId)->rowCount(), 3, 20000);

    // The child's card: a non-ASCII name and a modem row; saved into the tree, then the tree saved.
    QVERIFY(QMetaObject::invokeMethod(tree, "onClicked_tree", Q_ARG(QModelIndex, wattItemById(model, childId)->index())));
    QCOMPARE(card->rowCount(), 1);
    card->item(0, 2)->setText(QStringLiteral("Счётчик №1"));
    wattBarAction(tree, 1, QStringLiteral("Add"))->trigger();
    card->item(1, 0)->setText(QStringLiteral("modem"));
    card->item(1, 2)->setText(QStringLiteral("0A1"));
    wattBarAction(tree, 1, QStringLiteral("Save"))->trigger();
    wattBarAction(tree, 0, QStringLiteral("Save"))->trigger();
    const QString nameSql = QStringLiteral("SELECT convert_from(\"Value\", 'UTF8') FROM meter.\"Objects_property\" "
                                           "WHERE \"Id_objects\" = %1 AND \"Name\" = 'name'");
    QTRY_COMPARE_WITH_TIMEOUT(scalar(nameSql.arg(childId)).toString(), QStringLiteral("Счётчик №1"), 20000);

    // A grandchild under the first copy, then the copy's branch deleted and saved.
    const quint32 copyId = wattIdOf(wattItemById(model, topId)->child(1, 0));
    view->setCurrentIndex(wattItemById(model, copyId)->index());
    wattBarAction(tree, 0, QStringLiteral("Add"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(wattItemById(model, copyId) ? wattItemById(model, copyId)->rowCount() : -1, 1, 20000);
    const quint32 grandchildId = wattIdOf(wattItemById(model, copyId)->child(0, 0));
    QVERIFY(QMetaObject::invokeMethod(tree, "onClicked_tree", Q_ARG(QModelIndex, wattItemById(model, copyId)->index())));
    wattBarAction(tree, 0, QStringLiteral("Delete"))->trigger();
    wattBarAction(tree, 0, QStringLiteral("Save"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(scalar(QStringLiteral("SELECT count(*) FROM meter.\"Objects\" WHERE \"Id\" IN (%1, %2)")
                                         .arg(copyId)
                                         .arg(grandchildId))
                                  .toInt(),
                              0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(wattItemById(model, topId) && wattItemById(model, topId)->rowCount() == 2 && !wattItemById(model, copyId), 20000);

    // What the tree shows is what Wattserver holds: the same ids and names.
    QMap<quint32, QString> shown;
    wattTreeNames(model->invisibleRootItem(), shown);
    QMap<quint32, QString> held;
    q.exec(QStringLiteral("SELECT o.\"Id\", coalesce((SELECT convert_from(p.\"Value\", 'UTF8') FROM meter.\"Objects_property\" p "
                          "WHERE p.\"Id_objects\" = o.\"Id\" AND p.\"Name\" = 'name' ORDER BY p.\"Id\" LIMIT 1), '') "
                          "FROM meter.\"Objects\" o"));
    while (q.next())
        held.insert(q.value(0).toUInt(), q.value(1).toString());
    QCOMPARE(shown, held);
    QCOMPARE(scalar(QStringLiteral("SELECT convert_from(\"Value\", 'UTF8') FROM meter.\"Objects_property\" WHERE "
                                   "\"Id_objects\" = %1 AND \"Name\" = 'modem'").arg(childId)).toString(),
             QStringLiteral("0A1"));

    // A user added in the users list: no administrator, stored with the password typed.
    QAction* usersAction = menuAction(QStringLiteral("Wattserver"), QStringLiteral("List users"), "Wattserver1");
    usersAction->trigger();
    QDockWidget* users = wattDock(rig, QStringLiteral("Wattserver1  : List users"));
    QVERIFY(users);
    QSortFilterProxyModel* usersProxy = nullptr;
    for (QTreeView* v : users->findChildren<QTreeView*>()) {
        if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(v->model()))
            usersProxy = proxy;
    }
    QVERIFY(usersProxy);
    auto* usersModel = qobject_cast<QStandardItemModel*>(usersProxy->sourceModel());
    QTRY_VERIFY_WITH_TIMEOUT(usersModel->rowCount() > 0, 20000);
    const int rowsBefore = usersModel->rowCount();
    QVERIFY(QMetaObject::invokeMethod(users, "OnAddUser"));
    QVERIFY(QMetaObject::invokeMethod(users, "OnClickedUser", Q_ARG(QModelIndex, usersProxy->index(rowsBefore, 0))));
    usersModel->item(rowsBefore, 1)->setText(QStringLiteral("meterman"));
    usersModel->item(rowsBefore, 2)->setData(QStringLiteral("Meter-Man-7"), Qt::UserRole + 1);
    QVERIFY(QMetaObject::invokeMethod(users, "saveProperties"));
    QTRY_COMPARE_WITH_TIMEOUT(usersModel->rowCount(), rowsBefore + 1, 20000);
    const int userId = scalar(QStringLiteral("SELECT \"Id\" FROM \"Connections\" WHERE \"Login\" = 'meterman'")).toInt();
    QVERIFY(userId > 0);
    QCOMPARE(scalar(QStringLiteral("SELECT \"Admin\" FROM \"Connections\" WHERE \"Id\" = %1").arg(userId)).toBool(), false);

    // Granted 300 on the child in the rights window.
    menuAction(QStringLiteral("Wattserver"), QStringLiteral("Personal config"), "Wattserver1")->trigger();
    QDockWidget* rights = wattDock(rig, QStringLiteral("Wattserver1  : Personal config"));
    QVERIFY(rights);
    QWidget* objectsPane = rights->findChild<QWidget*>(QStringLiteral("treeView"));
    QVERIFY(objectsPane);
    QTreeView* objectsView = objectsPane->findChild<QTreeView*>();
    QTreeView* rightsUsers = nullptr;
    QTreeView* perms = nullptr;
    for (QTreeView* v : rights->findChildren<QTreeView*>()) {
        if (qobject_cast<QSortFilterProxyModel*>(v->model()))
            rightsUsers = v;
        else if (v != objectsView)
            perms = v;
    }
    QVERIFY(rightsUsers && perms && objectsView);
    auto* objects = qobject_cast<QStandardItemModel*>(objectsView->model());
    QTRY_VERIFY_WITH_TIMEOUT(wattItemById(objects, childId) != nullptr, 20000);
    int userRow = -1;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (int r = 0; r < rightsUsers->model()->rowCount(); ++r) {
                if (rightsUsers->model()->index(r, 1).data().toString() == QLatin1String("meterman"))
                    userRow = r;
            }
            return userRow >= 0;
        }(),
        20000);
    QVERIFY(QMetaObject::invokeMethod(rights, "onClickedUser", Q_ARG(QModelIndex, rightsUsers->model()->index(userRow, 0))));
    QTRY_VERIFY_WITH_TIMEOUT(perms->isEnabled(), 20000);
    wattItemById(objects, childId)->setCheckState(Qt::Checked);
    auto* permModel = qobject_cast<QStandardItemModel*>(perms->model());
    QStandardItem* data300 = nullptr;
    for (int r = 0; r < permModel->item(0, 0)->rowCount(); ++r) {
        if (permModel->item(0, 0)->child(r, 0)->data(Qt::UserRole + 1).toInt() == 300)
            data300 = permModel->item(0, 0)->child(r, 0);
    }
    QVERIFY(data300);
    data300->setCheckState(Qt::Checked);
    QVERIFY(QMetaObject::invokeMethod(rights, "saveProperties"));
    QTRY_COMPARE_WITH_TIMEOUT(scalar(QStringLiteral("SELECT count(*) FROM \"Person_Setup\" WHERE \"Type\" = 1 AND \"Id_connect\" = %1 "
                                                    "AND \"Id_object\" = %2 AND \"Id_PersProp\" = 300")
                                         .arg(userId)
                                         .arg(childId))
                                  .toInt(),
                              1, 20000);

    // The user logs in at the supervisor and gets the object in Wattserver's own tree.
    const QString certs = rig->panelDir + QStringLiteral("/Certificates/");
    QFile key(certs + QStringLiteral("client.key"));
    QVERIFY(key.open(QIODevice::ReadOnly));
    const QList<QSslCertificate> own = QSslCertificate::fromPath(certs + QStringLiteral("client.crt"));
    QVERIFY(!own.isEmpty());
    KeldrunTest::GatewayClient client;
    QVERIFY(client.connectTo(rig->port, QSslCertificate::fromPath(certs + QStringLiteral("ca.pem")), own.first(),
                             QSslKey(key.readAll(), QSsl::Rsa)));
    QVERIFY(client.login(QStringLiteral("meterman"), QStringLiteral("Meter-Man-7")));
    client.send("Get_objects_tree", "Wattserver1", QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(client.indexOf("Get_objects_tree") >= 0, 20000);
    QDataStream in(client.events.at(client.indexOf("Get_objects_tree")).data);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 links = 0;
    quint32 id = 0, owner = 0;
    in >> links >> id >> owner;
    QCOMPARE(links, 1);
    QCOMPARE(id, childId);
    QCOMPARE(owner, topId);
}
// -- W1 end --

// -- W2 -- (scenario bodies)
#include <QMainWindow>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include "common/records.h"

namespace {

// The panel's prompter with the file choice answered.
class MeterFilePrompter : public PanelPrompter
{
public:
    QString file;
    QString getOpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return file; }
};

QDockWidget* dockTitled(QMainWindow* window, const QString& title)
{
    for (QDockWidget* d : window->findChildren<QDockWidget*>()) {
        if (d->windowTitle() == title)
            return d;
    }
    return nullptr;
}

bool triggerDockAction(QDockWidget* dock, const QString& text)
{
    for (QAction* a : dock->findChildren<QAction*>()) {
        if (a->text() == text) {
            a->trigger();
            return true;
        }
    }
    return false;
}

QStringList sortedRows(const QAbstractItemModel* m)
{
    QStringList rows;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(r, c).data().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    rows.sort();
    return rows;
}

} // namespace

void TestAdminPluginsE2E::meterFileIntoCounters()
{
    QVERIFY(tdb->exec(QStringLiteral("DELETE FROM meter.\"Counters\"")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO meter.\"Counters\" (\"Number\", \"Type\", \"Model\", \"UIN\", "
                                     "\"Description\", global_id, \"KI_Number\") VALUES ('000', 2, 'M', 'U', 'D', 3, 'K')")));
    // The file as the tree editor writes it: a child and the current object, texts in UTF-8.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.rdcc"));
    {
        ZRDCCCard child;
        child.global_id = 5;
        child.Number = QStringLiteral("№ 101").toUtf8();
        child.Model = QStringLiteral("Меркурий 230").toUtf8();
        child.UIN = "00A1";
        child.Description = QStringLiteral("Подстанция «Юг»").toUtf8();
        ZRDCCCard top;
        top.global_id = 7;
        top.Type = 1;
        top.Number = "102";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QDataStream out(&f);
        out.setVersion(QDataStream::Qt_4_5);
        out << qint32(2) << child << top;
    }
    MeterFilePrompter prompter;
    prompter.file = path;
    ClientPrompter::setActive(&prompter);
    auto restore = qScopeGuard([this] { ClientPrompter::setActive(&rig->prompter); });

    QAction* open = menuAction(QStringLiteral("Wattregistry"), QStringLiteral("Table of counters editor"), "Wattregistry1");
    QVERIFY(open);
    open->trigger();
    QDockWidget* dock = dockTitled(rig->panel, QStringLiteral("Wattregistry1: Table of counters editor"));
    QVERIFY(dock);
    QTableView* table = dock->findChild<QTableView*>();
    QVERIFY(table);
    QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 1, 30000);
    QVERIFY(triggerDockAction(dock, QStringLiteral("Load from file")));
    QCOMPARE(table->model()->rowCount(), 3);
    const QStringList shown = sortedRows(table->model());
    QCOMPARE(shown, (QStringList{QStringLiteral("000|2|M|U|D|3|K"), QStringLiteral("102|1||||7|"),
                                 QStringLiteral("№ 101|0|Меркурий 230|00A1|Подстанция «Юг»|5|")}));
    QVERIFY(triggerDockAction(dock, QStringLiteral("Save")));
    auto stored = [this] {
        QStringList rows;
        QSqlQuery q(tdb->db());
        q.exec(QStringLiteral("SELECT \"Number\", \"Type\", \"Model\", \"UIN\", \"Description\", global_id, "
                              "COALESCE(\"KI_Number\", '') FROM meter.\"Counters\""));
        while (q.next()) {
            QStringList cells;
            for (int c = 0; c < 7; ++c)
                cells << q.value(c).toString();
            rows << cells.join(QLatin1Char('|'));
        }
        rows.sort();
        return rows;
    };
    QTRY_COMPARE_WITH_TIMEOUT(stored(), shown, 30000);
    // Reloaded from the server: the same rows.
    const int answers = rig->panel->framesHandled("Get_Counters");
    QVERIFY(triggerDockAction(dock, QStringLiteral("Reload")));
    QVERIFY(rig->waitFrames("Get_Counters", answers + 1));
    QCOMPARE(sortedRows(table->model()), shown);
    QVERIFY(prompter.boxes.isEmpty());
}

void TestAdminPluginsE2E::relaySchemeReadsBack()
{
    const QString target = QStringLiteral("Юг-1");
    const int schemes = rig->panel->framesHandled("Get_schema_retrans");
    QAction* open = menuAction(QStringLiteral("Retranslator"), QStringLiteral("Setup navdata retranslation"), "Retranslator1");
    QVERIFY(open);
    open->trigger();
    QDockWidget* dock = dockTitled(rig->panel, QStringLiteral("Retranslator1: Setup navdata retranslation"));
    QVERIFY(dock);
    QVERIFY(rig->waitFrames("Get_schema_retrans", schemes + 1));
    QTableView* table = dock->findChild<QTableView*>();
    QVERIFY(table);
    auto* model = qobject_cast<QStandardItemModel*>(table->model());
    QVERIFY(model);
    const int before = model->rowCount();
    QVERIFY(triggerDockAction(dock, QStringLiteral("Add new")));
    QCOMPARE(model->rowCount(), before + 1);
    model->item(before, 0)->setText(target);
    model->item(before, 1)->setText(QStringLiteral("127.0.0.1"));
    model->item(before, 2)->setText(QStringLiteral("5050"));
    QVERIFY(triggerDockAction(dock, QStringLiteral("Save")));
    // Read back: the scheme of the retranslator's settings file holds the target.
    auto readBack = [&] {
        const int n = rig->panel->framesHandled("Get_schema_retrans");
        if (!triggerDockAction(dock, QStringLiteral("Reload")) || !rig->waitFrames("Get_schema_retrans", n + 1))
            return QStringList();
        return sortedRows(model);
    };
    QTRY_VERIFY_WITH_TIMEOUT(readBack().contains(target + QStringLiteral("|127.0.0.1|5050|")), 30000);
    QSettings ini(rig->serverDir + QStringLiteral("/Settings/Retranslator1.ini"), QSettings::IniFormat);
    QCOMPARE(ini.value(target + QStringLiteral("/Host")).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(ini.value(target + QStringLiteral("/Port")).toInt(), 5050);
}
// -- W2 end --

// -- W3 -- (scenario bodies)

// A sub-layer of "Check rules" created, renamed (non-ASCII), granted to the operator (kind 2 rows
// only: layers carry no e-mail or phone flags) and deleted with its rights, all through the
// editors; each step checked in Routewatch's tables.
void TestAdminPluginsE2E::routedeskLayerLifecycle()
{
    QAction* open = menuAction(QStringLiteral("Routewatch"), QStringLiteral("Setup layers"), "Routewatch1");
    QVERIFY(open);
    int loads = rig->panel->framesHandled("Get_all_layers");
    open->trigger();
    QVERIFY(rig->waitFrames("Get_all_layers", ++loads));
    QDockWidget* layers = dock("SetupLayers");
    QVERIFY(layers);
    QCOMPARE(layers->windowTitle(), QStringLiteral("Routewatch1  : Setup Layers"));
    QTreeView* view = viewWithHeader(layers, QStringLiteral("Name"));
    QVERIFY(view);
    auto* model = qobject_cast<QStandardItemModel*>(view->model());
    QCOMPARE(model->rowCount(), 4);
    QStandardItem* rules = model->item(1);
    QCOMPARE(rules->data(AdminRole::Id).toInt(), 2);
    view->setCurrentIndex(rules->index());
    toolAction(layers, QStringLiteral("Add_sub_layer"))->trigger();
    QStandardItem* fresh = rules->child(rules->rowCount() - 1);
    QCOMPARE(fresh->text(), QStringLiteral("[New layer]"));
    fresh->setText(QStringLiteral("Night shift"));
    QTRY_VERIFY_WITH_TIMEOUT(fresh->data(AdminRole::Id).toInt() > 0, 30000);
    layerId = fresh->data(AdminRole::Id).toInt();
    QCOMPARE(scalar(QStringLiteral("SELECT \"Desc\" FROM \"OpChk_Layers\" WHERE \"Id\" = ? AND \"Id_parent\" = 2"), {layerId})
                 .toString(),
             QStringLiteral("Night shift"));
    fresh->setText(QStringLiteral("Ночная смена"));
    QTRY_COMPARE_WITH_TIMEOUT(scalar(QStringLiteral("SELECT \"Desc\" FROM \"OpChk_Layers\" WHERE \"Id\" = ?"), {layerId}).toString(),
                              QStringLiteral("Ночная смена"), 30000);

    // Personal access: the operator gets right 201 on the new layer.
    QAction* access = menuAction(QStringLiteral("Routewatch"), QStringLiteral("Personal access "), "Routewatch1");
    int users = rig->panel->framesHandled("Get_user_list");
    access->trigger();
    QVERIFY(rig->waitFrames("Get_user_list", ++users));
    QDockWidget* rights = dock("PersConf4OperCheck");
    QVERIFY(rights);
    QTreeView* usersView = viewWithHeader(rights, QStringLiteral("Login"), 1);
    QTreeView* perms = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((perms = viewWithHeader(rights, QStringLiteral("Description"))) != nullptr, 30000);
    QVERIFY(usersView);
    QTreeView* layerTree = nullptr;
    for (QWidget* w : rights->findChildren<QWidget*>()) {
        if (qstrcmp(w->metaObject()->className(), "TreeObjCheckable") == 0)
            layerTree = w->findChild<QTreeView*>();
    }
    QVERIFY(layerTree);
    QTRY_VERIFY_WITH_TIMEOUT(!layerTree->model()->match(layerTree->model()->index(0, 0), AdminRole::Id, layerId, 1,
                                                        Qt::MatchExactly | Qt::MatchRecursive)
                                  .isEmpty(),
                             30000);
    const QModelIndexList userRow = usersView->model()->match(usersView->model()->index(0, 1), Qt::DisplayRole,
                                                              QString::fromLatin1(kOperatorLogin), 1, Qt::MatchExactly);
    QCOMPARE(userRow.size(), 1);
    int setups = rig->panel->framesHandled("Get_personalsetup4opercheck_X");
    usersView->setCurrentIndex(userRow.first());
    emit usersView->clicked(userRow.first());
    QVERIFY(rig->waitFrames("Get_personalsetup4opercheck_X", ++setups));
    QTest::qWait(50); // the boxes are counted on the next turn of the event loop
    const QModelIndex layerRow = layerTree->model()->match(layerTree->model()->index(0, 0), AdminRole::Id, layerId, 1,
                                                           Qt::MatchExactly | Qt::MatchRecursive)
                                     .first();
    layerTree->model()->setData(layerRow, Qt::Checked, Qt::CheckStateRole);
    emit layerTree->clicked(layerRow);
    auto* permModel = qobject_cast<QStandardItemModel*>(perms->model());
    QVERIFY(permModel);
    // The layer's rights boxes come on a later turn of the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(permModel->rowCount() > 0 && permModel->item(0)->rowCount() > 0, 30000);
    QCOMPARE(permModel->columnCount(), 1);
    QStandardItem* observe = permModel->item(0)->child(0);
    QCOMPARE(observe->data(AdminRole::Record).toInt(), 201);
    QTRY_VERIFY(perms->isEnabled());
    observe->setCheckState(Qt::Checked);
    toolAction(rights, QStringLiteral("Save"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(scalar(QStringLiteral("SELECT count(*) FROM \"Person_Setup\" WHERE \"Type\" = 2 AND \"Id_connect\" = ? "
                                                    "AND \"Id_object\" = ? AND \"Id_PersProp\" = 201"),
                                     {operatorId, layerId})
                                  .toInt(),
                              1, 30000);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM \"Person_Setup\" WHERE \"Id_connect\" = ? AND \"Type\" <> 2"), {operatorId})
                 .toInt(),
             0);

    // Deleted from the layer editor: the layer and its rights go.
    QStandardItem* named = nullptr;
    const QModelIndexList hit = model->match(model->index(0, 0), AdminRole::Id, layerId, 1, Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(hit.size(), 1);
    named = model->itemFromIndex(hit.first());
    view->setCurrentIndex(named->index());
    toolAction(layers, QStringLiteral("Del"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(scalar(QStringLiteral("SELECT count(*) FROM \"OpChk_Layers\" WHERE \"Id\" = ?"), {layerId}).toInt(), 0,
                              30000);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM \"Person_Setup\" WHERE \"Type\" = 2 AND \"Id_object\" = ?"), {layerId})
                 .toInt(),
             0);
    // The tree comes back from the server without it.
    QTRY_VERIFY_WITH_TIMEOUT(model->match(model->index(0, 0), AdminRole::Id, layerId, 1, Qt::MatchExactly | Qt::MatchRecursive)
                                 .isEmpty()
                                 && model->rowCount() == 4,
                             30000);
}

// A typical comment added under "Alarm" and edited in place: the server's catalogue holds the
// edited text only, and the list shows it.
void TestAdminPluginsE2E::routedeskComments()
{
    QAction* open = menuAction(QStringLiteral("Routewatch"), QStringLiteral("Alarms comments "), "Routewatch1");
    int loads = rig->panel->framesHandled("Alarms_load_comments");
    open->trigger();
    QVERIFY(rig->waitFrames("Alarms_load_comments", ++loads));
    QDockWidget* comments = dock("SetupAlarmsText");
    QVERIFY(comments);
    QTreeView* list = viewWithHeader(comments, QStringLiteral("Comment text"));
    QVERIFY(list);
    auto* model = qobject_cast<QStandardItemModel*>(list->model());
    // As the administrator types: into the row's editor when one is open, then Return.
    const auto type = [&](int row, const QString& text) {
        const QModelIndex index = model->index(row, 0);
        if (auto* editor = qobject_cast<QLineEdit*>(list->indexWidget(index))) {
            editor->setText(text);
            QTest::keyClick(editor, Qt::Key_Return);
        } else {
            model->setData(index, text);
        }
    };
    toolAction(comments, QStringLiteral("Add comment"))->trigger();
    type(model->rowCount() - 1, QStringLiteral("Водитель не отвечает"));
    const QString count = QStringLiteral("SELECT count(*) FROM \"AlarmComments\" WHERE \"Status\" = 1 AND \"Text\" = ?");
    QTRY_COMPARE_WITH_TIMEOUT(scalar(count, {QStringLiteral("Водитель не отвечает")}).toInt(), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(model->rowCount() == 1 && model->item(0)->text() == QStringLiteral("Водитель не отвечает")
                                 && !model->item(0)->data(Qt::UserRole + 2).isNull(),
                             30000);
    // The add is answered twice (the change, then the load).
    QVERIFY(rig->waitFrames("Alarms_load_comments", loads + 2));
    type(0, QStringLiteral("Водитель перезвонит"));
    QTRY_COMPARE_WITH_TIMEOUT(scalar(count, {QStringLiteral("Водитель перезвонит")}).toInt(), 1, 30000);
    QCOMPARE(scalar(count, {QStringLiteral("Водитель не отвечает")}).toInt(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(model->rowCount() == 1 && model->item(0)->text() == QStringLiteral("Водитель перезвонит"), 30000);

    // Quick changes, none waiting for an answer: add A1, change it to A2, add B1. The list ends
    // as Routewatch holds it.
    toolAction(comments, QStringLiteral("Add comment"))->trigger();
    type(1, QStringLiteral("A1"));
    type(1, QStringLiteral("A2"));
    toolAction(comments, QStringLiteral("Add comment"))->trigger();
    type(2, QStringLiteral("B1"));
    const auto shown = [&] {
        QStringList texts;
        for (int r = 0; r < model->rowCount(); ++r)
            texts << model->item(r)->text();
        return texts;
    };
    const QStringList held{QStringLiteral("Водитель перезвонит"), QStringLiteral("A2"), QStringLiteral("B1")};
    QTRY_COMPARE_WITH_TIMEOUT(scalar(QStringLiteral("SELECT string_agg(\"Text\", '|' ORDER BY \"Id\") FROM \"AlarmComments\""
                                                    " WHERE \"Status\" = 1"))
                                  .toString(),
                              held.join(QLatin1Char('|')), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(shown(), held, 30000);
}

// "Reset KS" on the site controller: its UINs offered, the first listed sent back as its bytes;
// an AT command line written with CR LF. The stand-in logs what it got.
void TestAdminPluginsE2E::meshdeskCommands()
{
    QStringList offered;
    const QString shots = qEnvironmentVariable("ADMINPLUGINS_SHOTS");
    rig->prompter.onDialog = [&](QDialog* d) {
        // The dialogs for review (see windowPictures).
        if (!shots.isEmpty() && QDir().mkpath(shots))
            d->grab().save(QStringLiteral("%1/adminplugins_Meshdesk_%2.png").arg(shots, d->objectName()));
        if (auto* box = d->findChild<QComboBox*>(QStringLiteral("cbUINS"))) {
            for (int i = 0; i < box->count(); ++i)
                offered << box->itemText(i);
            return int(QDialog::Accepted);
        }
        if (auto* line = d->findChild<QLineEdit*>(QStringLiteral("AT_line"))) {
            line->setText(QStringLiteral("AT+CSQ"));
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    };
    menuAction(QStringLiteral("ZController"), QStringLiteral("Reset KS"), "ZController1")->trigger();
    // QByteArray "00A1": length 4, then 30 30 41 31.
    QTRY_VERIFY_WITH_TIMEOUT(serverLog(QStringLiteral("ZController1")).contains(QStringLiteral("Site command Reset_KS from user ")),
                             30000);
    QCOMPARE(offered, (QStringList{"00C3", "00B2", "00A1"}));
    QVERIFY(serverLog(QStringLiteral("ZController1")).contains(QRegularExpression(QStringLiteral("Reset_KS from user \\d+: 0000000430304131"))));
    menuAction(QStringLiteral("ZController"), QStringLiteral("Send AT-command"), "ZController1")->trigger();
    // "AT+CSQ" CR LF: 8 bytes 41 54 2b 43 53 51 0d 0a.
    QTRY_VERIFY_WITH_TIMEOUT(serverLog(QStringLiteral("ZController1"))
                                 .contains(QRegularExpression(QStringLiteral("Write_direct_in_port from user \\d+: 0000000841542b4353510d0a"))),
                             30000);
    rig->prompter.onDialog = nullptr;
}

// The sequence check of the utility server: its report lines in the docked window, first line
// in view.
void TestAdminPluginsE2E::utildeskReport()
{
    const int before = rig->panel->framesHandled("Start_Check_Seq");
    menuAction(QStringLiteral("Utils_Server"), QStringLiteral("Check Sequences in DB"), "Utils_Server1")->trigger();
    QVERIFY(rig->waitFrames("Start_Check_Seq", before + 1));
    QDockWidget* window = dock("CheckSeq");
    QVERIFY(window);
    auto* report = window->findChild<QTextEdit*>();
    QTRY_VERIFY(!report->toPlainText().isEmpty());
    const QStringList lines = report->toPlainText().split(QLatin1Char('\n'));
    QVERIFY2(lines.first().startsWith(QStringLiteral("Проверено последовательностей: ")), qPrintable(lines.first()));
    QCOMPARE(lines.first().section(QLatin1String(": "), 1).toInt(), lines.size() - 1);
    QVERIFY(lines.size() > 1);
    QCOMPARE(report->textCursor().position(), 0);
}

// One object's hour in the archive (one record a minute from 2024-03-01 10:00 UTC, 1709287200,
// plus one record before and one after the hour) replayed through the request window to the tap
// on the replayer: in time order, within the hour; a pause holds it, "Pause/Go" lets it go on,
// "Stop" ends it before the 60th record.
void TestAdminPluginsE2E::replaydeskHour()
{
    const qint64 t0 = 1709287200;
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Objects\" (\"Id_owner\", \"Id_shema_sensors\", \"guid\") VALUES (0, 1, 'replay-e2e')")));
    const int object = scalar(QStringLiteral("SELECT \"Id\" FROM \"Objects\" WHERE \"guid\" = 'replay-e2e'")).toInt();
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Description\", \"Type\", \"Value\", "
                                     "\"Visible\") VALUES (?, 'name', 'Name', 10, convert_to('Replay truck', 'UTF8'), 't')"),
                      {object}));
    QList<qint64> times{t0 - 600, t0 + 3600 + 600};
    for (int i = 0; i < 60; ++i)
        times.append(t0 + 60 * i);
    for (qint64 t : times) {
        QVERIFY(tdb->exec(QStringLiteral("INSERT INTO archive.master_table (time_unix, type, id_object, sens_1, sens_2, sens_3, sens_4) "
                                         "VALUES (?, 'r', ?, 375000000, 551000000, 40, 90)"),
                          {t, object}));
    }
    int trees = rig->panel->framesHandled("Get_full_objects_tree");
    menuAction(QStringLiteral("Replayserver"), QStringLiteral("Get archive"), "Replayserver_Server1")->trigger();
    QVERIFY(rig->waitFrames("Get_full_objects_tree", ++trees));
    QWidget* request = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("ReplayRequest"))
            request = w;
    }
    QVERIFY(request);
    QTRY_VERIFY(request->isVisible());
    QTreeView* tree = request->findChild<QTreeView*>();
    QTRY_VERIFY(!tree->model()->match(tree->model()->index(0, 0), AdminRole::Id, object, 1, Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
    tree->model()->setData(
        tree->model()->match(tree->model()->index(0, 0), AdminRole::Id, object, 1, Qt::MatchExactly | Qt::MatchRecursive).first(),
        Qt::Checked, Qt::CheckStateRole);
    const QList<QDateTimeEdit*> period = request->findChildren<QDateTimeEdit*>();
    QCOMPARE(period.size(), 2);
    period.at(0)->setDateTime(QDateTime::fromSecsSinceEpoch(t0));
    period.at(1)->setDateTime(QDateTime::fromSecsSinceEpoch(t0 + 3599));
    for (QPushButton* b : request->findChildren<QPushButton*>()) {
        if (b->text() == QLatin1String("Send"))
            b->click();
    }
    QVERIFY(!request->isVisible());
    const QRegularExpression line(QStringLiteral("Data 0: object (\\d+) time (\\d+)"));
    const auto replayed = [&] {
        QList<qint64> got;
        QRegularExpressionMatchIterator it = line.globalMatch(serverLog(QStringLiteral("ReplayTap1")));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            if (m.captured(1).toInt() == object)
                got.append(m.captured(2).toLongLong());
        }
        return got;
    };
    QTRY_VERIFY_WITH_TIMEOUT(replayed().size() >= 3, 60000);
    menuAction(QStringLiteral("Replayserver"), QStringLiteral("Pause/Go"), "Replayserver_Server1")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(serverLog(QStringLiteral("Replayserver_Server1")).contains(QStringLiteral("Replay paused")), 30000);
    // What was on its way before the pause lands (on a loaded machine it may take a while: the
    // count is taken once it held still for a window); then nothing more while paused.
    const auto settled = [&] {
        int last = -1;
        for (int round = 0; round < 20; ++round) {
            const int now = replayed().size();
            if (now == last)
                return now;
            last = now;
            QTest::qWait(1500);
        }
        return -1;
    };
    const int paused = settled();
    QVERIFY(paused >= 0);
    QTest::qWait(1500);
    QCOMPARE(replayed().size(), paused);
    QVERIFY(paused < 60);
    menuAction(QStringLiteral("Replayserver"), QStringLiteral("Pause/Go"), "Replayserver_Server1")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(replayed().size() > paused, 30000);
    menuAction(QStringLiteral("Replayserver"), QStringLiteral("Stop"), "Replayserver_Server1")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(serverLog(QStringLiteral("Replayserver_Server1")).contains(QStringLiteral("Replay stopped")), 30000);
    QVERIFY(settled() >= 0);
    const QList<qint64> got = replayed();
    QVERIFY2(got.size() < 60, qPrintable(QString::number(got.size())));
    for (int i = 0; i < got.size(); ++i)
        QCOMPARE(got.at(i), t0 + 60 * i); // in time order, from the first minute of the hour
}

// The same commands from an operator's link change nothing: no layer, nothing at the site
// controller or the utility server (Keldrun logs each dropped one), no replay.
void TestAdminPluginsE2E::operatorChangesNothing()
{
    KeldrunTest::GatewayClient client;
    QVERIFY(operatorLogin(client));
    const auto bytes = [](const std::function<void(QDataStream&)>& write) {
        QByteArray data;
        QDataStream out(&data, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_5);
        write(out);
        return data;
    };
    const int layers = scalar(QStringLiteral("SELECT count(*) FROM \"OpChk_Layers\"")).toInt();
    const QString siteLog = serverLog(QStringLiteral("ZController1"));
    const QString utilLog = serverLog(QStringLiteral("Utils_Server1"));
    const int replays = serverLog(QStringLiteral("Replayserver_Server1")).count(QStringLiteral("Replay of "));
    // (Typical comments stay open to operators: the alarm journal adds them.)
    client.send("Fix_layer", "Routewatch1", bytes([](QDataStream& s) { s << qint32(0) << qint32(2) << QStringLiteral("Rogue") << true; }));
    client.send("Write_direct_in_port", "ZController1", bytes([](QDataStream& s) { s << QByteArray("ATZ\r\n"); }));
    client.send("Reset_KS", "ZController1", bytes([](QDataStream& s) { s << QByteArray("00A1"); }));
    client.send("Get_ZDevices_for_reset", "ZController1", QByteArray());
    client.send("Start_Check_Seq", "Utils_Server1", QByteArray());
    client.send("GedOvariro", "Replayserver_Server1",
                bytes([](QDataStream& s) { s << qint32(1) << qint32(1) << qint32(1709287200) << qint32(1709290800); }));
    // Routewatch answers the operator's create with -1; Keldrun logs what it dropped.
    QVERIFY(client.waitFor("Fix_layer", 30000));
    QDataStream answer(client.last("Fix_layer").data);
    answer.setVersion(QDataStream::Qt_4_5);
    qint32 created = 0;
    answer >> created;
    QCOMPARE(created, -1);
    QTRY_VERIFY_WITH_TIMEOUT(rig->keldrunOutput.count("dropped: administrators only") >= 4, 30000);
    for (const char* c : {"Write_direct_in_port", "Reset_KS", "Get_ZDevices_for_reset", "Start_Check_Seq"})
        QVERIFY2(rig->keldrunOutput.contains(QByteArray("Command ") + c + " for "), c);
    QTRY_VERIFY_WITH_TIMEOUT(serverLog(QStringLiteral("Replayserver_Server1")).contains(QStringLiteral("GedOvariro from user")), 30000);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM \"OpChk_Layers\"")).toInt(), layers);
    QCOMPARE(serverLog(QStringLiteral("ZController1")), siteLog);
    QCOMPARE(serverLog(QStringLiteral("Utils_Server1")), utilLog);
    QCOMPARE(serverLog(QStringLiteral("Replayserver_Server1")).count(QStringLiteral("Replay of ")), replays);
    QVERIFY(client.socket.state() == QAbstractSocket::ConnectedState);
}

// The windows of the plug-ins, each alone at the bottom of the panel; with ADMINPLUGINS_SHOTS set
// to a folder, written there as adminplugins_<window>.png for review:
//   ADMINPLUGINS_SHOTS=/tmp/shots BUILD_DIR=build scripts/test --no-build --no-fuzz -R tst_adminplugins_e2e
void TestAdminPluginsE2E::windowPictures()
{
    const QString shots = qEnvironmentVariable("ADMINPLUGINS_SHOTS");
    if (!shots.isEmpty())
        QDir().mkpath(shots);
    QList<QDockWidget*> docks;
    for (QDockWidget* d : rig->panel->findChildren<QDockWidget*>()) {
        const QString cls = QString::fromLatin1(d->metaObject()->className());
        // The panel's own docks stay out.
        if (d->parentWidget() == rig->panel && d->widget() && cls != QLatin1String("QDockWidget")
            && !cls.startsWith(QLatin1String("View")))
            docks.append(d);
    }
    QVERIFY(!docks.isEmpty());
    rig->panel->resize(1280, 860);
    for (QDockWidget* d : docks) {
        for (QDockWidget* other : docks)
            other->setVisible(other == d);
        QCoreApplication::processEvents();
        if (!shots.isEmpty())
            QVERIFY(rig->panel->grab().save(QStringLiteral("%1/adminplugins_%2.png")
                                                 .arg(shots, QString::fromLatin1(d->metaObject()->className())
                                                                 .replace(QLatin1String("::"), QLatin1String("_")))));
    }
    // Meshdesk's choice and the replay request have no dock: their dialogs and window.
    if (!shots.isEmpty()) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("ReplayRequest")) {
                w->resize(420, 560);
                QVERIFY(w->grab().save(shots + QStringLiteral("/adminplugins_ReplayRequest.png")));
            }
        }
    }
}
// -- W3 end --

QTEST_MAIN(TestAdminPluginsE2E)
#include "tst_adminplugins_e2e.moc"
