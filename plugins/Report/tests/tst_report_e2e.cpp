// The report page end to end: the real supervisor with Watchserver, Objectkeep, the archive,
// ReckonServer and Profilekeep on the test database with archived rows; the client host offscreen
// with Linkgate and the report plug-in (stand-in body of report 13). Report 13 shows progress and
// its table; a run whose statement waits on a lock the test holds is cancelled ("Canceled user",
// the page idle, the statement gone); report 13's table goes to a text document and a spreadsheet
// in a private office and is read back; report 23's profile entries survive a re-login; the find
// plug-in's "Allow mouse", unchecked at close, is still unchecked at the next login.

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QProcess>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTcpServer>
#include <QToolButton>
#include <QtTest>

#include "common/clientprompter.h"
#include "common/dialogs.h"
#include "common/treeobjcheckable.h"
#include "plugins/Linkgate/tests/fakegateway.h"
#include "plugins/Report/export/exporttable.h"
#include "plugins/Report/export/testing/officerig.h"
#include "shell/mainwindow.h"
#include "testsupport/builders.h"
#include "testsupport/keldrunrig.h"
#include "testsupport/tablelock.h"
#include "testsupport/testdb.h"

namespace {

constexpr int D0 = 1699920000; // 14 Nov 2023 00:00 UTC

class NoDialogs : public ClientPrompter
{
public:
    QStringList asked;
    int exec(QDialog*) override
    {
        asked << QStringLiteral("login");
        return 0;
    }
    void information(QWidget*, const QString&, const QString& text) override { asked << text; }
    void critical(QWidget*, const QString&, const QString& text) override { asked << text; }
    void warning(QWidget*, const QString&, const QString& text) override { asked << text; }
};

} // namespace

class TestReportE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void parkingReportWithProgress();
    void exportsOfTheShownTableReadBack_data();
    void exportsOfTheShownTableReadBack();
    void cancelWhileTheStatementWaits();
    void profileOfReport23SurvivesRelogin();
    void findAllowMouseSurvivesRelogin();

private:
    bool startHost();
    bool loginOnce();
    QWidget* page() const;
    template <typename T> T* child(const char* name) const { return page()->findChild<T*>(QString::fromLatin1(name)); }
    bool idle() const
    {
        return child<QToolButton>("pushRefresh")->isVisibleTo(page()) && !child<QToolButton>("pushKillReport")->isVisibleTo(page());
    }
    void choose(int report);
    void checkCarA();

    std::unique_ptr<TestDatabase> tdb;
    fake::Certificates certs;
    QTemporaryDir tmp;
    KeldrunRig rig;
    QString client;
    int carA = 0;
    std::unique_ptr<MainWindow> host;
    NoDialogs prompter;
    std::unique_ptr<OfficeRig> office;
};

void TestReportE2E::initTestCase()
{
    QVERIFY2(certs.make(), qPrintable(certs.error));
    tdb.reset(new TestDatabase());
    REQUIRE_TEST_DB(*tdb);
    const QSqlDatabase db = tdb->db();
    const int disp = TestBuild::addUser(db, "disp", "pw");
    carA = TestBuild::addObject(db, "Car A", "9070605040", {13});
    QVERIFY(disp > 0 && carA > 0);
    QVERIFY(TestBuild::addRight(db, disp, carA, 201, 1));
    QVERIFY(TestBuild::addSensorColumns(db, {13}));
    // Three times: 60 s driving north at 20 km/h, then 20 minutes standing; rows every 10 s,
    // from D0 + 3600. Each standing is longer than the 15 minutes of a parking: three stops.
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO archive.master_table (time_unix, type, id_object, sens_1, sens_2, sens_3, sens_4, "
                             "sens_13) VALUES (?, 'r', ?, ?, ?, ?, 0, 1)"));
    int y = 500000000, t = D0 + 3600;
    for (int leg = 0; leg < 3; ++leg) {
        for (int k = 0; k < 6; ++k, t += 10) {
            y += 5000;
            for (const QVariant& v : QVariantList{t, carA, 300000000, y, 20})
                q.addBindValue(v);
            QVERIFY(q.exec());
        }
        for (int k = 0; k < 120; ++k, t += 10) {
            for (const QVariant& v : QVariantList{t, carA, 300000000, y, 0})
                q.addBindValue(v);
            QVERIFY(q.exec());
        }
    }

    QVERIFY(rig.prepare(*tdb, tmp.path(), QStringLiteral(TESSIL_BIN_DIR),
                        {{"Watchserver", "Watchserver1"}, {"Objectkeep", "Objectkeep1"}, {"Archive", "DOvariro1"},
                         {"ReckonServer", "Report_Server1"}, {"Profilekeep", "Profilekeep1"}}));
    QVERIFY(QFile::copy(certs.path("ca.pem"), rig.dir + "/Certificates/ca.pem"));
    QVERIFY(QFile::copy(certs.path("gateway.pem"), rig.dir + "/Certificates/server.pem"));
    QVERIFY(QFile::copy(certs.path("gateway-key.pem"), rig.dir + "/Certificates/server-key.pem"));
    QVERIFY(rig.start());
    QVERIFY2(rig.waitJoined({"Profilekeep1", "Report_Server1"}), "Profilekeep and ReckonServer did not start");

    client = tmp.path() + "/client";
    QVERIFY(QDir().mkpath(client + "/plugins"));
    QVERIFY(QFile::copy(QStringLiteral(LINKGATE_PLUGIN), client + "/plugins/libLinkgate.so"));
    QVERIFY(QFile::copy(QStringLiteral(REPORT_PLUGIN), client + "/plugins/libReport.so"));
    QVERIFY(certs.installClient(client));
    {
        QSettings s(client + "/Settings/Linkgate.ini", QSettings::IniFormat);
        s.setValue("Base/Connection", QStringLiteral("localhost:%1").arg(rig.port));
        s.setValue("Base/Login", "disp");
        s.setValue("Base/Password", "pw");
        s.setValue("Base/AuthorizationAtStartUp", true);
        s.setValue("Base/ReconnectionTime", 1);
        s.setValue("Base/CheckingUpdatesEnabled", false);
    }
    {
        QSettings s(client + "/Settings/Report.ini", QSettings::IniFormat);
        s.setValue("ResolveSettings/ResolvedReports", "13,23");
        s.setValue("ResolveSettings/TimeBeginWork", "00:00:00");
    }
    qputenv("TESSIL_CLIENT_DIR", client.toUtf8());
    ClientPrompter::setActive(&prompter);
    QVERIFY(startHost());
}

void TestReportE2E::cleanupTestCase()
{
    office.reset();
    host.reset();
    rig.stop();
    ClientPrompter::setActive(nullptr);
}

// The host logged in, its objects and the profile arrived. A profile question sent before
// Profilekeep's link to the supervisor is up gets no answer: the host logs in again.
bool TestReportE2E::startHost()
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (loginOnce())
            return true;
        host.reset();
    }
    return false;
}

bool TestReportE2E::loginOnce()
{
    host = std::make_unique<MainWindow>(client);
    host->setFlushInterval(50);
    QSignalSpy profile(host->GetKernelNotifyer(), &KernelNotifyer::OnProfileRecievedSignal);
    const int plugins = host->start();
    if (plugins != 2 || !page()) {
        qWarning("host: %d plug-ins, errors %s", plugins, qPrintable(host->loadErrors().join("; ")));
        return false;
    }
    page()->resize(1000, 700);
    page()->show();
    const bool ok = fake::waitFor([&] { return host->GetObjectsModel()->rowCount() >= 1 && !profile.isEmpty(); }, 15000);
    if (!ok)
        qWarning("host: %d object rows, profile signals %d, asked %s", host->GetObjectsModel()->rowCount(),
                 int(profile.size()), qPrintable(prompter.asked.join("; ")));
    return ok;
}

QWidget* TestReportE2E::page() const
{
    for (VeltPlugin* p : *host->GetPlugins())
        if (p->plugin->Name() == QLatin1String("VeltReportPlugin"))
            return p->plugin->CentralTab();
    return nullptr;
}

void TestReportE2E::choose(int report)
{
    auto* combo = child<QComboBox>("comboBox");
    combo->setCurrentIndex(combo->findData(report, Qt::UserRole));
}

void TestReportE2E::checkCarA()
{
    DialogObjsFromTo* panel = host->GetDialogObjsFromTo();
    QList<int> ids{carA};
    panel->treeObjs->setModelAndCheckedO(host->GetObjectsModel(), &ids);
    panel->dateTimeEditFrom->setDateTime(QDateTime::fromSecsSinceEpoch(D0));
    panel->dateTimeEditTo->setDateTime(QDateTime::fromSecsSinceEpoch(D0 + 86400));
}

void TestReportE2E::parkingReportWithProgress()
{
    choose(13);
    checkCarA();
    auto* bar = child<QProgressBar>("progressBar");
    QSignalSpy progress(bar, &QProgressBar::valueChanged);
    child<QToolButton>("pushRefresh")->click();
    QVERIFY(!idle());
    QVERIFY2(fake::waitFor([&] { return idle(); }, 60000), "no answer of report 13");
    QVERIFY(prompter.asked.isEmpty());
    // The server's "Progress" answers moved the bar before the result came.
    QVERIFY(!progress.isEmpty());
    auto* view = child<QTableView>("reportView");
    // Each of the three standings makes one stop: three rows.
    QCOMPARE(view->model()->rowCount(), 3);
    QCOMPARE(child<QComboBox>("comboObjects")->count(), 1);
    QVERIFY(child<QWidget>("wdtDownToolBar")->isVisibleTo(page()));
}

void TestReportE2E::exportsOfTheShownTableReadBack_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("bodyRow");
    QTest::addColumn<QStringList>("header");
    // Report 13's header: "Period" over "Begin" and "End", then "Duration", "Distance, km" and
    // "Address" over both header rows. A text document has the title as its paragraph and the
    // header in rows 0 and 1; a spreadsheet has the title in row 0 across the five columns.
    QTest::newRow("text document") << int(OfficeExportRunner::Kind::TextDocument) << 2
                                   << QStringList{"  0,0 string  'Period' span 1x2", "  1,0 string  'Begin'",
                                                  "  1,1 string  'End'", "  0,2 string  'Duration' span 2x1",
                                                  "  0,3 string  'Distance, km' span 2x1",
                                                  "  0,4 string  'Address' span 2x1", "page Mpm1 landscape wide"};
    QTest::newRow("spreadsheet") << int(OfficeExportRunner::Kind::Spreadsheet) << 3
                                 << QStringList{"  1,0 string  'Period' span 1x2", "  2,0 string  'Begin'",
                                                "  2,1 string  'End'", "  1,2 string  'Duration' span 2x1",
                                                "  1,3 string  'Distance, km' span 2x1",
                                                "  1,4 string  'Address' span 2x1"};
}

// The table the page shows, copied as the page's export copies it, written by the export runner
// into an office document, saved by a test-only step and read back: captions, spans, the title
// and every shown cell in its place.
void TestReportE2E::exportsOfTheShownTableReadBack()
{
    QFETCH(int, kind);
    QFETCH(int, bodyRow);
    QFETCH(QStringList, header);
    auto* view = child<QTableView>("reportView");
    auto* body = qobject_cast<QStandardItemModel*>(view->model());
    QVERIFY(body);
    QCOMPARE(body->rowCount(), 3);
    auto* captions = qobject_cast<QStandardItemModel*>(body->data(QModelIndex(), Qt::UserRole).value<QObject*>());
    QVERIFY(captions);
    OfficeExportRunner::Job job;
    job.kind = OfficeExportRunner::Kind(kind);
    job.tables.append(ExportTable::fromModels(*body, captions));
    const QString title = job.tables.first().title;
    QVERIFY(!title.isEmpty());
    QString error;
    if (!office) {
        office = std::make_unique<OfficeRig>();
        QVERIFY2(office->start(&error), qPrintable(error));
    }
    const QString document = office->filePath(kind == int(OfficeExportRunner::Kind::Spreadsheet) ? QStringLiteral("r13.ods")
                                                                                               : QStringLiteral("r13.odt"));
    QVERIFY2(office->firstExportAndSave(job, document, 240000, &error), qPrintable(error));
    const QString dump = OfficeRig::dump(document);
    const QStringList lines = dump.split(QLatin1Char('\n'));
    QStringList expected = header;
    expected << (kind == int(OfficeExportRunner::Kind::Spreadsheet) ? QStringLiteral("  0,0 string  '%1' span 1x5").arg(title)
                                                                     : QStringLiteral("para '%1'").arg(title));
    for (const QString& line : qAsConst(expected))
        QVERIFY2(lines.contains(line), qPrintable(QStringLiteral("missing \"%1\" in:\n%2").arg(line, dump)));
    // Every non-empty shown cell in its place, below the header. Each stop stands 20 minutes
    // (120 rows 10 s apart, from the first standing row to the next leg's first row) and moves
    // 0 km: the distance goes as the number 0, the rest as the texts shown.
    for (int r = 0; r < body->rowCount(); ++r)
        for (int c = 0; c < body->columnCount(); ++c) {
            const QString text = body->index(r, c).data().toString();
            const QString place = QStringLiteral("  %1,%2 ").arg(r + bodyRow).arg(c);
            if (c == 2)
                QCOMPARE(text, QStringLiteral("00:20:00"));
            if (c == 3) {
                QVERIFY2(lines.contains(place + QStringLiteral("float 0 '0'")), qPrintable(dump));
                continue;
            }
            if (text.isEmpty())
                continue;
            bool found = false;
            for (const QString& line : lines)
                found = found || (line.startsWith(place) && line.contains(QStringLiteral(" '%1'").arg(text)));
            QVERIFY2(found, qPrintable(QStringLiteral("cell %1,%2 \"%3\" missing in:\n%4").arg(r).arg(c).arg(text, dump)));
        }
}

void TestReportE2E::cancelWhileTheStatementWaits()
{
    TableLock lock(*tdb, QStringLiteral("archive.master_table"));
    QVERIFY(lock.isLocked());
    const int before = lock.waiting();
    choose(13);
    checkCarA();
    child<QToolButton>("pushRefresh")->click();
    QVERIFY2(fake::waitFor([&] { return lock.waiting() > before; }, 30000), "the report's statement never waited");
    child<QToolButton>("pushKillReport")->click();
    QVERIFY2(fake::waitFor([&] { return idle(); }, 30000), "no answer to the cancel");
    auto* view = child<QTableView>("reportView");
    QCOMPARE(view->model()->rowCount(), 1);
    QCOMPARE(view->model()->index(0, 0).data().toString(), QStringLiteral("Canceled user"));
    // The statement is gone while the lock is still held.
    QVERIFY2(fake::waitFor([&] { return lock.waiting() == before; }, 10000), "the statement still waits");
    lock.release();
}

void TestReportE2E::profileOfReport23SurvivesRelogin()
{
    choose(23);
    auto* density = child<QDoubleSpinBox>("spDensity");
    auto* step = child<QDoubleSpinBox>("spTimeStep");
    QVERIFY(density && step);
    density->setValue(0.912);
    step->setValue(12.5);
    // Starting report 23 saves its entries whatever becomes of the request.
    child<QToolButton>("pushRefresh")->click();
    QVERIFY2(fake::waitFor(
                 [&] {
                     return tdb->scalar(QStringLiteral("SELECT count(*) FROM \"Profile_data\" WHERE var_name IN "
                                                       "('consolidated_report_fuel_density', 'consolidated_report_time_step')"))
                                .toInt()
                         == 2;
                 },
                 20000),
             "the profile entries were not stored");
    host.reset();
    QVERIFY(startHost());
    QVERIFY2(fake::waitFor([&] { return qAbs(child<QDoubleSpinBox>("spDensity")->value() - 0.912) < 1e-9; }, 20000),
             "the density did not come back with the profile");
    QCOMPARE(child<QDoubleSpinBox>("spTimeStep")->value(), 12.5);
}

// A host of its own with Linkgate and the find plug-in, logged in as the same user: the report
// host goes first (one connection per user).
void TestReportE2E::findAllowMouseSurvivesRelogin()
{
    host.reset();
    const QString findClient = tmp.path() + "/findclient";
    QVERIFY(QDir().mkpath(findClient + "/plugins") && QDir().mkpath(findClient + "/Settings"));
    QVERIFY(QFile::copy(QStringLiteral(LINKGATE_PLUGIN), findClient + "/plugins/libLinkgate.so"));
    QVERIFY(QFile::copy(QStringLiteral(FIND_PLUGIN), findClient + "/plugins/libFind.so"));
    QVERIFY(QFile::copy(client + "/Settings/Linkgate.ini", findClient + "/Settings/Linkgate.ini"));
    QVERIFY(certs.installClient(findClient));
    qputenv("TESSIL_CLIENT_DIR", findClient.toUtf8());
    auto allowMouse = [&]() -> QCheckBox* {
        QCheckBox* box = nullptr;
        for (VeltPlugin* p : *host->GetPlugins())
            if (p->plugin->Name() == QLatin1String("FindPlugin"))
                QMetaObject::invokeMethod(p->object, "AllowMouse", Q_RETURN_ARG(QCheckBox*, box));
        return box;
    };
    auto login = [&]() {
        for (int attempt = 0; attempt < 4; ++attempt) {
            host = std::make_unique<MainWindow>(findClient);
            // Long enough for the profile frame sent at close to leave.
            host->setFlushInterval(500);
            QSignalSpy profile(host->GetKernelNotifyer(), &KernelNotifyer::OnProfileRecievedSignal);
            if (host->start() == 2 && fake::waitFor([&] { return !profile.isEmpty(); }, 15000))
                return true;
            host.reset();
        }
        return false;
    };
    const QString stored = QStringLiteral("SELECT count(*) FROM \"Profile_data\" WHERE var_name = 'FindPlugin/AllowMouse' "
                                          "AND encode(var_data::bytea, 'escape') = '%1'");

    QVERIFY(login());
    QCheckBox* allow = allowMouse();
    QVERIFY(allow);
    // No entry yet: the box keeps its start state.
    QVERIFY(allow->isChecked());
    allow->setChecked(false);
    host.reset();
    QVERIFY2(fake::waitFor([&] { return tdb->scalar(stored.arg(0)).toInt() == 1; }, 20000), "the entry was not stored");

    QVERIFY(login());
    allow = allowMouse();
    QVERIFY(allow);
    QVERIFY2(fake::waitFor([&] { return !allow->isChecked(); }, 10000), "\"Allow mouse\" came back checked");
    // And back on: the next login shows it checked.
    allow->setChecked(true);
    host.reset();
    QVERIFY2(fake::waitFor([&] { return tdb->scalar(stored.arg(1)).toInt() == 1; }, 20000), "the entry was not updated");
    QVERIFY(login());
    QVERIFY(allowMouse() && allowMouse()->isChecked());
    host.reset();
    qputenv("TESSIL_CLIENT_DIR", client.toUtf8());
}

QTEST_MAIN(TestReportE2E)
#include "tst_report_e2e.moc"
