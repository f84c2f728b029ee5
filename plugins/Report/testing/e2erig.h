#pragma once

// The report page end to end, shared by the family tests and the picture driver: a test database
// filled by bench/reports/generate.sql (objects 1..n, 10 s records from kT0), the supervisor with
// the report servers over the bus, and the client host offscreen with Linkgate, the real report
// plug-in and, when asked, the map. The plug-in runs with its answer switch on, so the bytes of
// the last answer of each command can be decoded beside what the page shows.
//
//   ReportE2ERig rig;
//   rig.plugins << LINKGATE_PLUGIN << REPORT_PLUGIN;
//   QVERIFY2(rig.start(), qPrintable(rig.error));
//   rig.choose(13);
//   rig.select(rig.ids, ReportE2ERig::kT0, ReportE2ERig::kT0 + 86400);
//   QVERIFY2(rig.refresh("Report_13"), qPrintable(rig.error));
//   QVERIFY2(rig.answerComplete("Report_13"), qPrintable(rig.error));
//   rig.cell(0, 2);   // text of the shown table

#include <QAbstractItemModel>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>
#include <memory>

#include "common/clientprompter.h"
#include "common/dialogs.h"
#include "common/treeobjcheckable.h"
#include "plugins/Linkgate/tests/fakegateway.h"
#include "plugins/Report/answers/reportanswers.h"
#include "shell/mainwindow.h"
#include "testsupport/builders.h"
#include "testsupport/keldrunrig.h"
#include "testsupport/testdb.h"

// Answers every question of the client with "no" and keeps the texts (a refusal shows here);
// a dialog goes to onDialog when set (e.g. the route choice ticked and accepted).
class ReportE2EPrompter : public ClientPrompter
{
public:
    QStringList asked;
    std::function<int(QDialog*)> onDialog;
    int exec(QDialog* dialog) override
    {
        if (onDialog)
            return onDialog(dialog);
        asked << QStringLiteral("dialog");
        return 0;
    }
    void information(QWidget*, const QString&, const QString& text) override { asked << text; }
    void critical(QWidget*, const QString&, const QString& text) override { asked << text; }
    void warning(QWidget*, const QString&, const QString& text) override { asked << text; }
};

class ReportE2ERig
{
public:
    static constexpr int kT0 = 1700006400; // 15 Nov 2023 00:00 UTC, the generator's first record

    // Set before start().
    int objects = 2;                 // generated objects, ids 1..objects
    int days = 2;                    // of 10 s records each
    QStringList plugins;             // client plug-in files (Linkgate first)
    QList<QPair<QString, QString>> servers{{QStringLiteral("Watchserver"), QStringLiteral("Watchserver1")},
                                           {QStringLiteral("Objectkeep"), QStringLiteral("Objectkeep1")},
                                           {QStringLiteral("Archive"), QStringLiteral("DOvariro1")},
                                           {QStringLiteral("ReckonServer"), QStringLiteral("Report_Server1")},
                                           {QStringLiteral("Routewatch"), QStringLiteral("Routewatch1")},
                                           {QStringLiteral("Profilekeep"), QStringLiteral("Profilekeep1")}};
    QString reports = QStringLiteral("1,2,3,4,5,6,7,8,9,12,13,16,17,18,19,20,21,23,24,25,26,27,28,29,30,31,32,33");
    // More statements after the generator (the caller's own rows); :t0 is replaced.
    QStringList extraSql;
    // More keys of the server side's settings, by file under Settings/ without ".ini" ("keldrun"
    // for the supervisor, a bus name for a server), e.g. {"keldrun", {{"Base/ClientSqlLogin", ...}}}.
    QMap<QString, QVariantMap> serverKeys;
    // False: a host without the report plug-in (the other plug-ins' end to end).
    bool reportPage = true;
    // The client's language ("ru") and the folder of the plug-ins' translations for it.
    QString language;
    QString translations;

    // After start().
    QString error;
    QList<int> ids;
    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<MainWindow> host;
    ReportE2EPrompter prompter;
    KeldrunRig rig;
    QString client;

    ~ReportE2ERig() { stop(); }

    bool start()
    {
        qputenv("TESSIL_REPORT_KEEP_ANSWERS", "1");
        if (!certs.make())
            return fail(QStringLiteral("certificates: ") + certs.error);
        tdb.reset(new TestDatabase());
        if (!tdb->isOpen())
            return fail(QStringLiteral("database: ") + tdb->error());
        return fill() && startServers() && prepareClient() && startHost();
    }

    // A new host on the same client folder, logged in again (settings written by the first stay).
    bool restartHost()
    {
        host.reset();
        return startHost();
    }

    void stop()
    {
        host.reset();
        rig.stop();
        if (ClientPrompter::active() == &prompter)
            ClientPrompter::setActive(nullptr);
    }

    // -- the page
    QWidget* page() const
    {
        if (!host)
            return nullptr;
        for (VeltPlugin* p : *host->GetPlugins())
            if (p->plugin->Name() == QLatin1String("VeltReportPlugin"))
                return p->plugin->CentralTab();
        return nullptr;
    }
    template <typename T>
    T* child(const char* name) const
    {
        QWidget* p = page();
        return p ? p->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    bool idle() const
    {
        return child<QToolButton>("pushRefresh")->isVisibleTo(page()) && !child<QToolButton>("pushKillReport")->isVisibleTo(page());
    }
    bool choose(int report)
    {
        auto* combo = child<QComboBox>("comboBox");
        const int row = combo->findData(report, Qt::UserRole);
        combo->setCurrentIndex(row);
        return row >= 0 || fail(QStringLiteral("report %1 is not in the selector").arg(report));
    }
    void select(QList<int> objectIds, uint from, uint to)
    {
        DialogObjsFromTo* panel = host->GetDialogObjsFromTo();
        panel->treeObjs->setModelAndCheckedO(host->GetObjectsModel(), &objectIds);
        panel->dateTimeEditFrom->setDateTime(QDateTime::fromSecsSinceEpoch(from));
        panel->dateTimeEditTo->setDateTime(QDateTime::fromSecsSinceEpoch(to));
    }

    // Before start(): a route rule for car 1, check point "Gate", a square of x 300 090 000 to
    // 300 110 000 and y 523 904 400 to 524 004 400 (556 m either side) around the place of the
    // generator's long stop (y 523 954 400 on day 1).
    void addGateRule()
    {
        extraSql << QStringLiteral("INSERT INTO \"OpChk_Layers\" (\"Id\", \"Id_parent\", \"Desc\") VALUES (20, 2, 'Gate rule')")
                 << QStringLiteral("INSERT INTO \"Person_Setup\" SELECT 2, \"Id\", 20, 201 FROM \"Connections\" WHERE \"Login\" = 'disp'")
                 << QStringLiteral("INSERT INTO \"OpChk_GraphObjs\" (\"Id\", \"Id_layer\", \"Type\", \"Desc\", \"Points\") VALUES (101, 1, 3, "
                                   "'Gate', '[(300090000, 523904400),(300110000, 523904400),(300110000, 524004400),(300090000, 524004400)]')")
                 << QStringLiteral("INSERT INTO \"OpChk_Routes\" (\"Id_layer\", \"Check_time_type\", \"Objects\") VALUES (20, 0, '{1}')")
                 << QStringLiteral("INSERT INTO \"OpChk_RouteSects\" (\"Id_route\", \"N_section\", \"Desc\", \"Id_graphobjs\") "
                                   "VALUES (20, 1, 'Gate', '{101}')");
    }

    // With report 16 chosen: opens the route choice, ticks every rule and takes it.
    bool chooseAllRoutes()
    {
        prompter.onDialog = [](QDialog* dialog) {
            for (QTreeWidget* tree : dialog->findChildren<QTreeWidget*>())
                for (QTreeWidgetItemIterator it(tree); *it; ++it)
                    (*it)->setCheckState(0, Qt::Checked);
            dialog->accept();
            return int(QDialog::Accepted);
        };
        page()->setProperty("answer:Get_tree_rulecheck", QVariant());
        for (QPushButton* b : page()->findChildren<QPushButton*>(QStringLiteral("pushButton")))
            if (b->isVisibleTo(page()))
                b->click();
        const bool got = QTest::qWaitFor([&] { return page()->property("answer:Get_tree_rulecheck").isValid(); }, 60000);
        prompter.onDialog = nullptr;
        return got || fail(QStringLiteral("no route tree came"));
    }

    // Presses refresh and waits until every command of `answers` has answered and the page is
    // idle; a refusal or a silent server is an error.
    bool refresh(const QList<QByteArray>& answers, int timeoutMs = 120000)
    {
        for (const QByteArray& c : answers)
            page()->setProperty(QByteArray("answer:" + c).constData(), QVariant());
        const int asked = prompter.asked.size();
        child<QToolButton>("pushRefresh")->click();
        const bool done = QTest::qWaitFor(
            [&] {
                if (prompter.asked.size() > asked)
                    return true;
                for (const QByteArray& c : answers)
                    if (!page()->property(QByteArray("answer:" + c).constData()).isValid())
                        return false;
                return idle();
            },
            timeoutMs);
        if (prompter.asked.size() > asked)
            return fail(QStringLiteral("refused: ") + prompter.asked.mid(asked).join(QStringLiteral("; ")));
        if (!done)
            return fail(QStringLiteral("no answer (or the page stayed busy) for %1").arg(QString::fromLatin1(answers.value(0))));
        // Events of the last answer's tail (object switch, resize) run before the caller reads.
        QCoreApplication::processEvents();
        return true;
    }
    bool refresh(const QByteArray& command, int timeoutMs = 120000) { return refresh(QList<QByteArray>{command}, timeoutMs); }

    // The last answer of `command` as it came over the bus.
    QByteArray answer(const QByteArray& command) const
    {
        return page()->property(QByteArray("answer:" + command).constData()).toByteArray();
    }
    // The answer decodes complete with no byte left, and its writer twin gives the same bytes.
    bool answerComplete(const QByteArray& command, const QByteArray& layout = QByteArray())
    {
        const QByteArray bytes = answer(command);
        if (bytes.isEmpty())
            return fail(QStringLiteral("%1: no answer kept").arg(QString::fromLatin1(command)));
        AnswerVerdict verdict;
        QByteArray again;
        if (!ReportAnswers::decodeAny(layout.isEmpty() ? command : layout, bytes, &verdict, &again))
            return fail(QStringLiteral("%1: no decoder").arg(QString::fromLatin1(command)));
        if (!verdict.complete)
            return fail(QStringLiteral("%1: broken at object %2: %3").arg(QString::fromLatin1(command)).arg(verdict.brokenAt).arg(verdict.reason));
        if (again != bytes)
            return fail(QStringLiteral("%1: the twin wrote %2 bytes for %3").arg(QString::fromLatin1(command)).arg(again.size()).arg(bytes.size()));
        return true;
    }

    // -- the shown table
    QAbstractItemModel* table() const { return child<QTableView>("reportView")->model(); }
    QString cell(int row, int column) const { return table()->index(row, column).data().toString(); }
    // Shows the table of entry `index` of the object selector.
    void showObject(int index) const { child<QComboBox>("comboObjects")->setCurrentIndex(index); }

private:
    bool fail(const QString& text)
    {
        error = text;
        return false;
    }

    bool fill()
    {
        const QSqlDatabase db = tdb->db();
        disp = TestBuild::addUser(db, QStringLiteral("disp"), QStringLiteral("pw"));
        if (disp <= 0)
            return fail(QStringLiteral("no user"));
        for (int i = 1; i <= objects; ++i) {
            const int id = TestBuild::addObject(db, QStringLiteral("Car %1").arg(i), QStringLiteral("90706050%1").arg(i, 2, 10, QLatin1Char('0')));
            if (id != i || !TestBuild::addRight(db, disp, id, 201, 1))
                return fail(QStringLiteral("object %1 got id %2").arg(i).arg(id));
            ids << id;
        }
        if (!TestBuild::addSensorColumns(db, {13, 145, 150}))
            return fail(QStringLiteral("sensor columns"));
        QFile script(QStringLiteral(TESSIL_SOURCE_DIR "/bench/reports/generate.sql"));
        if (!script.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("generate.sql missing"));
        QString sql = QString::fromUtf8(script.readAll());
        sql.replace(QStringLiteral(":objects"), QString::number(objects))
            .replace(QStringLiteral(":t0"), QString::number(kT0))
            .replace(QStringLiteral(":rows_per_object"), QString::number(days * 8640));
        QStringList statements = sql.split(QStringLiteral(";\n"), Qt::SkipEmptyParts);
        for (QString extra : qAsConst(extraSql))
            statements << extra.replace(QStringLiteral(":t0"), QString::number(kT0));
        for (const QString& st : qAsConst(statements)) {
            QString body;
            for (const QString& line : st.split(QLatin1Char('\n')))
                if (!line.trimmed().startsWith(QStringLiteral("--")))
                    body += line + QLatin1Char('\n');
            if (!body.trimmed().isEmpty() && !tdb->exec(body))
                return fail(QStringLiteral("statement failed: ") + body.left(200));
        }
        return true;
    }

    bool startServers()
    {
        if (!rig.prepare(*tdb, tmp.path(), QStringLiteral(TESSIL_BIN_DIR), servers))
            return fail(QStringLiteral("server folder"));
        for (auto file = serverKeys.cbegin(); file != serverKeys.cend(); ++file) {
            QSettings k(rig.dir + QStringLiteral("/Settings/") + file.key() + QStringLiteral(".ini"), QSettings::IniFormat);
            for (auto it = file.value().cbegin(); it != file.value().cend(); ++it)
                k.setValue(it.key(), it.value());
        }
        for (const char* f : {"ca.pem", "gateway.pem", "gateway-key.pem"}) {
            const QString to = QString::fromLatin1(f).replace(QStringLiteral("gateway"), QStringLiteral("server"));
            if (!QFile::copy(certs.path(QString::fromLatin1(f)), rig.dir + QStringLiteral("/Certificates/") + to))
                return fail(QStringLiteral("certificate copy"));
        }
        if (!rig.start())
            return fail(QStringLiteral("the supervisor's gateway did not open"));
        QStringList buses;
        for (const auto& s : qAsConst(servers))
            buses << s.second;
        if (!rig.waitJoined(buses, 90000))
            return fail(QStringLiteral("the servers did not start"));
        return true;
    }

    bool prepareClient()
    {
        client = tmp.path() + QStringLiteral("/client");
        if (!QDir().mkpath(client + QStringLiteral("/plugins")) || !certs.installClient(client))
            return fail(QStringLiteral("client folder"));
        for (const QString& p : qAsConst(plugins)) {
            if (!QFile::copy(p, client + QStringLiteral("/plugins/") + QFileInfo(p).fileName()))
                return fail(QStringLiteral("plug-in copy: ") + p);
        }
        {
            QSettings s(client + QStringLiteral("/Settings/Linkgate.ini"), QSettings::IniFormat);
            s.setValue(QStringLiteral("Base/Connection"), QStringLiteral("localhost:%1").arg(rig.port));
            s.setValue(QStringLiteral("Base/Login"), QStringLiteral("disp"));
            s.setValue(QStringLiteral("Base/Password"), QStringLiteral("pw"));
            s.setValue(QStringLiteral("Base/AuthorizationAtStartUp"), true);
            s.setValue(QStringLiteral("Base/ReconnectionTime"), 1);
            s.setValue(QStringLiteral("Base/CheckingUpdatesEnabled"), false);
        }
        {
            QSettings s(client + QStringLiteral("/Settings/Report.ini"), QSettings::IniFormat);
            s.setValue(QStringLiteral("ResolveSettings/ResolvedReports"), reports);
            s.setValue(QStringLiteral("ResolveSettings/TimeBeginWork"), QStringLiteral("00:00:00"));
        }
        if (!language.isEmpty()) {
            QSettings(client + QStringLiteral("/Settings/Kalmo.ini"), QSettings::IniFormat)
                .setValue(QStringLiteral("Main/Language"), language);
            for (const QString& name : QDir(translations).entryList({QStringLiteral("*_") + language + QStringLiteral(".qm")}))
                QFile::copy(translations + QLatin1Char('/') + name, client + QStringLiteral("/plugins/") + name);
            // The host's own texts sit beside the program, one folder above the plug-ins'.
            const QString host = QStringLiteral("MainWindow_") + language + QStringLiteral(".qm");
            QFile::copy(translations + QStringLiteral("/../") + host, client + QLatin1Char('/') + host);
        }
        qputenv("TESSIL_CLIENT_DIR", client.toUtf8());
        ClientPrompter::setActive(&prompter);
        return true;
    }

    // Logged in, objects and profile arrived. A profile question sent before Profilekeep's link
    // to the supervisor is up gets no answer: the host logs in again.
    bool startHost()
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (loginOnce())
                return true;
            host.reset();
        }
        return fail(QStringLiteral("the host did not log in: ") + prompter.asked.join(QStringLiteral("; ")));
    }

    bool loginOnce()
    {
        host = std::make_unique<MainWindow>(client);
        host->setFlushInterval(50);
        QSignalSpy profile(host->GetKernelNotifyer(), &KernelNotifyer::OnProfileRecievedSignal);
        const int loaded = host->start();
        if (loaded != plugins.size() || (reportPage && !page())) {
            qWarning("host: %d plug-ins, errors %s", loaded, qPrintable(host->loadErrors().join(QStringLiteral("; "))));
            return false;
        }
        if (reportPage) {
            page()->resize(1200, 800);
            page()->show();
        }
        return QTest::qWaitFor([&] { return host->GetObjectsModel()->rowCount() >= 1 && !profile.isEmpty(); }, 20000);
    }

    fake::Certificates certs;
    QTemporaryDir tmp;
    int disp = 0;
};
