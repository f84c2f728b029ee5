// The admin plug-ins end to end: the supervisor prepared by scripts/lib/start-server-side.sh on a
// test database with Wattserver1, Wattregistry1, Retranslator1, Routewatch1, Replayserver_Server1,
// Archive (DOvariro1) and Objectkeep1, the bus test server standing in for the site controller
// (ZController1), the database utility server (Utils_Server1) and a tap on the replayer
// (ReplayTap1), and the admin panel offscreen with the plug-ins, logged in as the administrator.
// An operator logged in on a gateway link of its own sends the same commands, which change
// nothing. Each helper's scenarios sit in its block.
#include <QtTest>

#include <QAction>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QSqlQuery>
#include <QSslKey>

#include "admin/Morvane/testing/morvanerig.h"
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
    // -- W1 end --

    // -- W2 -- (scenario slots)
    // A meter file (non-ASCII texts) loaded into Counterdesk beside a stored row and saved is what
    // Wattregistry's "Counters" holds, and reloads as it was shown.
    void meterFileIntoCounters();
    // A target added in Relaydesk and saved reads back from Retranslator and stands in its ini.
    void relaySchemeReadsBack();
    // -- W2 end --

    // -- W3 -- (scenario slots)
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
    QString text;
    QDirIterator it(rig->logsFolder(), {QStringLiteral("Log_") + bus + QLatin1Char('*')}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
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
}

// -- W1 -- (scenario bodies)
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
    model->item(before, 1)->setText(QStringLiteral("10.1.1.1"));
    model->item(before, 2)->setText(QStringLiteral("5050"));
    QVERIFY(triggerDockAction(dock, QStringLiteral("Save")));
    // Read back: the scheme of the retranslator's settings file holds the target.
    auto readBack = [&] {
        const int n = rig->panel->framesHandled("Get_schema_retrans");
        if (!triggerDockAction(dock, QStringLiteral("Reload")) || !rig->waitFrames("Get_schema_retrans", n + 1))
            return QStringList();
        return sortedRows(model);
    };
    QTRY_VERIFY_WITH_TIMEOUT(readBack().contains(target + QStringLiteral("|10.1.1.1|5050|")), 30000);
    QSettings ini(rig->serverDir + QStringLiteral("/Settings/Retranslator1.ini"), QSettings::IniFormat);
    QCOMPARE(ini.value(target + QStringLiteral("/Host")).toString(), QStringLiteral("10.1.1.1"));
    QCOMPARE(ini.value(target + QStringLiteral("/Port")).toInt(), 5050);
}
// -- W2 end --

// -- W3 -- (scenario bodies)
// -- W3 end --

QTEST_MAIN(TestAdminPluginsE2E)
#include "tst_adminplugins_e2e.moc"
