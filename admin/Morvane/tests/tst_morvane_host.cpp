// The admin panel's window shell and plug-in host: the start-up state, loading plug-ins by the
// interface named in their metadata (a client plug-in in the same folder is never loaded),
// answers routed per command and answering server in request order, the close veto in load
// order, the panel's own settings and options window, and the plug-ins' veto before an update.

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPluginLoader>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include "admin/Morvane/diagramitem.h"
#include "admin/Morvane/mwmorvane.h"
#include "admin/Morvane/qmylabel.h"
#include "admin/Morvane/testing/fakegatewaypanel.h"
#include "plugins/Linkgate/tests/fakegateway.h"
#include "renewal/renewal.h"

using fake::eventFrame;
using fake::v11;

namespace {

// Two kinds and two servers: Objectkeep1 (record 1, running) and Watchserver1 (record 2).
QByteArray kindsFrame()
{
    return eventFrame("PluginsInfo", "", v11([](QDataStream& s) {
        s << qint16(2);
        for (const char* name : {"Objectkeep", "Watchserver"})
            s << QByteArray(name) << qint8(0) << qint16(1) << qint8(0) << qint8(100) << qint8(-1) << qint8(-1);
    }));
}

QByteArray schemeFrame()
{
    return eventFrame("Shema", "", v11([](QDataStream& s) {
        s << qint16(2);
        s << qint16(1) << QByteArray("Objectkeep") << QByteArray("Objectkeep1") << QRect(-50, -20, 100, 40)
          << QPoint(100, 100) << true << qint16(0);
        s << qint16(2) << QByteArray("Watchserver") << QByteArray("Watchserver1") << QRect(-50, -20, 100, 40)
          << QPoint(300, 100) << false << qint16(0);
    }));
}

class UpdatePrompter : public RenewalPrompter
{
public:
    int questions = 0;
    Answer question(const QString&, const QString&) override
    {
        ++questions;
        return No;
    }
    void warning(const QString&, const QString&) override {}
    void information(const QString&) override {}
};

} // namespace

class TestMorvaneHost : public QObject
{
    Q_OBJECT

private:
    fake::Certificates certs;
    // The system's temporary folder of this test: a panel's start sweeps the one of the panels.
    QTemporaryDir tmp;
    FakeGatewayPanel* fx = nullptr;

    QString pluginPath(const QString& name) const { return fx->app.filePath(QStringLiteral("plugins/") + name); }
    QObject* standin(const QString& name) const { return QPluginLoader(pluginPath(name)).instance(); }

    // A folder with two stand-ins (loaded "a" then "B"), a client plug-in and a file that is none.
    void makePluginsFolder()
    {
        QVERIFY(QDir().mkpath(fx->app.filePath("plugins")));
        QVERIFY(QFile::copy(QStringLiteral(MORVANE_STANDIN), pluginPath("B_standin.so")));
        QVERIFY(QFile::copy(QStringLiteral(MORVANE_STANDIN), pluginPath("a_standin.so")));
        QVERIFY(QFile::copy(QStringLiteral(CLIENT_PLUGIN), pluginPath("client_alpha.so")));
        QFile junk(pluginPath("Morvane_ru.qm"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a library");
    }

    void newWindow() { fx->newWindow(); }

    // Logged in through the fake gateway, with the two servers on the scheme.
    void withScheme()
    {
        QVERIFY(fx->openLink());
        fx->gateway.send(eventFrame("Passwd_true", "", "") + kindsFrame() + schemeFrame());
        QTRY_COMPARE(fx->window->framesHandled("Shema"), 1);
        QVERIFY(fx->window->getDiagramitemByPluginid(1));
    }

    void send(const QString& plugin, const QByteArray& receiver, const QByteArray& command)
    {
        QMetaObject::invokeMethod(standin(plugin), "send", Q_ARG(QByteArray, receiver), Q_ARG(QByteArray, command),
                                  Q_ARG(QByteArray, QByteArray("q")));
    }
    QStringList answers(const QString& plugin) const { return standin(plugin)->property("answers").toStringList(); }

private slots:
    void initTestCase()
    {
        QVERIFY2(certs.make(), qPrintable(certs.error));
        QVERIFY(tmp.isValid());
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    }

    void init()
    {
        fx = new FakeGatewayPanel(certs);
        QVERIFY2(fx->setUp(), qPrintable(fx->error));
    }

    void cleanup()
    {
        delete fx;
        fx = nullptr;
    }

    void startsDisconnected_data()
    {
        QTest::addColumn<QByteArray>("versionIni");
        QTest::addColumn<QString>("title");
        QTest::newRow("no version.ini") << QByteArray() << QStringLiteral("Morvane [disconnected]");
        QTest::newRow("revision 7:abc") << QByteArray("[Base]\nrevision=7:abc\n")
                                        << QStringLiteral("Morvane [7:abc] [disconnected]");
    }

    void startsDisconnected()
    {
        QFETCH(QByteArray, versionIni);
        QFETCH(QString, title);
        if (!versionIni.isEmpty()) {
            QFile f(fx->app.filePath("version.ini"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(versionIni);
        }
        newWindow();
        QCOMPARE(fx->window->windowTitle(), title);
        for (const char* name : {"action_Save", "action_AddNewPlugin", "action_Reread"})
            QVERIFY2(!fx->window->findChild<QAction*>(QLatin1String(name))->isEnabled(), name);
        QVERIFY(fx->window->findChild<QAction*>(QStringLiteral("action_Open"))->isEnabled());
        QStringList toolBar;
        for (QAction* a : fx->window->findChild<QToolBar*>(QStringLiteral("mainToolBar"))->actions())
            toolBar << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
        QCOMPARE(toolBar.mid(0, 13).join(' '),
                 QStringLiteral("action_Open action_Close action_Restart | action_Add action_Remove | action_Save "
                                "action_Arrow action_Select | action_AddNewPlugin action_Reread"));
        QStandardItemModel* users = fx->window->activeUsersModel();
        QCOMPARE(users->rowCount(), 0);
        QCOMPARE(users->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Host"));
        QVERIFY(fx->window->adminPlugins().isEmpty());
    }

    // Only files whose metadata names the admin interface are loaded, in name order regardless of case.
    void loadsByInterface()
    {
        makePluginsFolder();
        newWindow();
        QCOMPARE(fx->window->adminPlugins().size(), 2);
        QObject* a = standin("a_standin.so");
        QObject* b = standin("B_standin.so");
        QVERIFY(a && b && a != b);
        QCOMPARE(qobject_cast<AdminPluginInterface*>(a), fx->window->adminPlugins().at(0));
        QVERIFY(a->property("hasKernel").toBool());
        QVERIFY(b->property("hasKernel").toBool());
        QVERIFY2(!QPluginLoader(pluginPath("client_alpha.so")).isLoaded(), "a client plug-in was loaded");
    }

    // Answers go to the oldest request of that command to that server; one that came from a
    // server not on the scheme, or that nobody asked for, reaches no one.
    void routesAnswers_data()
    {
        QTest::addColumn<QStringList>("requests"); // plug-in file:receiver:command
        QTest::addColumn<QStringList>("replies");  // record:command
        QTest::addColumn<QStringList>("toA");
        QTest::addColumn<QStringList>("toB");
        QTest::newRow("one request, one answer")
            << QStringList{"a:Objectkeep1:Get_users_list"} << QStringList{"1:Get_users_list"}
            << QStringList{"Objectkeep1|Get_users_list|01"} << QStringList{};
        QTest::newRow("same command from both: answers in request order")
            << QStringList{"a:Objectkeep1:Get_users_list", "B:Objectkeep1:Get_users_list"}
            << QStringList{"1:Get_users_list", "1:Get_users_list"}
            << QStringList{"Objectkeep1|Get_users_list|01"} << QStringList{"Objectkeep1|Get_users_list|02"};
        QTest::newRow("same command to two servers: each to its asker")
            << QStringList{"a:Objectkeep1:About_me", "B:Watchserver1:About_me"}
            << QStringList{"2:About_me", "1:About_me"} << QStringList{"Objectkeep1|About_me|02"}
            << QStringList{"Watchserver1|About_me|01"};
        QTest::newRow("a server not on the scheme, then the right one")
            << QStringList{"a:Objectkeep1:Get_users_list"} << QStringList{"9:Get_users_list", "1:Get_users_list"}
            << QStringList{"Objectkeep1|Get_users_list|02"} << QStringList{};
        QTest::newRow("nobody asked") << QStringList{} << QStringList{"1:Get_users_list"} << QStringList{}
                                      << QStringList{};
        QTest::newRow("the panel's own answer name") << QStringList{"a:Objectkeep1:Ping"} << QStringList{"1:Ping"}
                                                     << QStringList{} << QStringList{};
        // A notice of stored rows is nobody's answer: every plug-in sees it.
        QTest::newRow("rows stored: to every plug-in") << QStringList{} << QStringList{"1:SavedCard"}
                                                       << QStringList{"Objectkeep1|SavedCard|01"}
                                                       << QStringList{"Objectkeep1|SavedCard|01"};
        // A server started again: every plug-in's editors of it may drop their stale-lists line.
        QTest::newRow("server started: to every plug-in") << QStringList{} << QStringList{"2:Start_Plugin"}
                                                          << QStringList{"Watchserver1|Start_Plugin|01"}
                                                          << QStringList{"Watchserver1|Start_Plugin|01"};
    }

    void routesAnswers()
    {
        QFETCH(QStringList, requests);
        QFETCH(QStringList, replies);
        QFETCH(QStringList, toA);
        QFETCH(QStringList, toB);
        makePluginsFolder();
        newWindow();
        withScheme();
        for (const QString& r : requests) {
            const QStringList f = r.split(':');
            send(f[0] + QStringLiteral("_standin.so"), f[1].toUtf8(), f[2].toUtf8());
        }
        for (const QString& r : requests) {
            const QByteArray command = r.section(':', 2).toUtf8();
            QTRY_COMPARE(fx->gateway.commands(command).size(), requests.filter(':' + command).size());
        }
        int n = 0;
        for (const QString& r : replies) {
            const QStringList f = r.split(':');
            fx->gateway.send(eventFrame(f[1].toUtf8(), "", QByteArray(1, char(++n)), qint16(f[0].toInt())));
        }
        fx->gateway.send(eventFrame("Ping", "", ""));
        QTRY_COMPARE(fx->gateway.commands("Pong").size(), 1 + replies.count(QStringLiteral("1:Ping")));
        QCOMPARE(answers("a_standin.so"), toA);
        QCOMPARE(answers("B_standin.so"), toB);
    }

    // A plug-in that asks again from inside its answer keeps that request.
    void resendInsideAnswerIsKept()
    {
        makePluginsFolder();
        newWindow();
        withScheme();
        standin("a_standin.so")->setProperty("resendOnAnswer", 1);
        send("a_standin.so", "Objectkeep1", "Get_users_list");
        QTRY_COMPARE(fx->gateway.commands("Get_users_list").size(), 1);
        fx->gateway.send(eventFrame("Get_users_list", "", "\x01", 1));
        QTRY_COMPARE(fx->gateway.commands("Get_users_list").size(), 2);
        fx->gateway.send(eventFrame("Get_users_list", "", "\x02", 1));
        QTRY_COMPARE(answers("a_standin.so").size(), 2);
    }

    // The supervisor reports a request's server not running: its oldest asker is told, and a later
    // answer goes to the next one.
    void notDeliveredGoesToTheAsker()
    {
        makePluginsFolder();
        newWindow();
        withScheme();
        send("a_standin.so", "Objectkeep1", "Save_object_card_v2");
        send("B_standin.so", "Objectkeep1", "Save_object_card_v2");
        QTRY_COMPARE(fx->count("Save_object_card_v2"), 2);
        // Only the supervisor may say so: from a server's record it is ignored.
        fx->gateway.send(eventFrame("Not_delivered", "Save_object_card_v2", "Objectkeep1", 1));
        fx->gateway.send(eventFrame("Not_delivered", "Save_object_card_v2", "Objectkeep1"));
        QTRY_COMPARE(answers("a_standin.so"), QStringList{"Objectkeep1|Save_object_card_v2|not delivered"});
        fx->gateway.send(eventFrame("Save_object_card_v2", "", "\x07", 1));
        QTRY_COMPARE(answers("B_standin.so"), QStringList{"Objectkeep1|Save_object_card_v2|07"});
        QCOMPARE(answers("a_standin.so").size(), 1);
    }

    // Requests of a link that closed are forgotten: a later request's answer goes to its own asker.
    void requestsDieWithTheirLink()
    {
        makePluginsFolder();
        newWindow();
        withScheme();
        send("a_standin.so", "Objectkeep1", "Get_users_list");
        QTRY_COMPARE(fx->count("Get_users_list"), 1);
        fx->window->CloseAdminSocket();
        QVERIFY(fx->openLink());
        fx->gateway.send(eventFrame("Passwd_true", "", "") + kindsFrame() + schemeFrame());
        QTRY_COMPARE(fx->window->framesHandled("Shema"), 2);
        send("B_standin.so", "Objectkeep1", "Get_users_list");
        QTRY_COMPARE(fx->count("Get_users_list"), 2);
        fx->gateway.send(eventFrame("Get_users_list", "", "\x07", 1));
        QTRY_COMPARE(answers("B_standin.so"), QStringList{"Objectkeep1|Get_users_list|07"});
        QCOMPARE(answers("a_standin.so"), QStringList{});
    }

    // Every loaded plug-in is told when its administrator's session ends: a lost link (the same
    // login back tells nothing more), and another administrator's login at the panel.
    void sessionEndsReachEveryPlugin()
    {
        makePluginsFolder();
        newWindow();
        const auto ends = [this](const QString& plugin) {
            return standin(plugin)->property("sessionEnds").toStringList();
        };
        withScheme();
        const QStringList first = ends("a_standin.so");
        fx->window->CloseAdminSocket();
        QVERIFY(fx->openLink());
        fx->gateway.send(eventFrame("Passwd_true", "", "") + kindsFrame() + schemeFrame());
        QTRY_COMPARE(fx->window->framesHandled("Shema"), 2);
        for (const QString& plugin : {QStringLiteral("a_standin.so"), QStringLiteral("B_standin.so")}) {
            const QStringList told{"LinkEnded"};
            QCOMPARE(ends(plugin), first + told);
        }
        fx->window->CloseAdminSocket();
        fx->prompter.login = QStringLiteral("night");
        QVERIFY(fx->openLink());
        fx->gateway.send(eventFrame("Passwd_true", "", "") + kindsFrame() + schemeFrame());
        QTRY_COMPARE(fx->window->framesHandled("Shema"), 3);
        for (const QString& plugin : {QStringLiteral("a_standin.so"), QStringLiteral("B_standin.so")})
        {
            const QStringList told{"LinkEnded", "LinkEnded", "UserChanged"};
            QCOMPARE(ends(plugin), first + told);
        }
    }

    // A plug-in whose answer handler runs a dialog's loop: the reader goes on meanwhile, so the
    // supervisor's ping is answered before the dialog closes.
    void readingGoesOnInsideAPluginDialog()
    {
        makePluginsFolder();
        newWindow();
        withScheme();
        QObject* a = standin("a_standin.so");
        a->setProperty("nestedLoopMs", 3000);
        send("a_standin.so", "Objectkeep1", "Get_users_list");
        QTRY_COMPARE(fx->count("Get_users_list"), 1);
        const int pongs = fx->count("Pong");
        // Timers run inside the plug-in's loop too: this one watches for the pong meanwhile.
        bool pongWhileOpen = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            if (a->property("inNestedLoop").toBool() && fx->count("Pong") > pongs)
                pongWhileOpen = true;
        });
        watch.start(10);
        // The ping stands right behind the answer in the same read.
        fx->gateway.send(eventFrame("Get_users_list", "", "\x01", 1) + eventFrame("Ping", "", ""));
        QTRY_COMPARE_WITH_TIMEOUT(answers("a_standin.so").size(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!a->property("inNestedLoop").toBool(), 10000);
        QVERIFY(pongWhileOpen);
        QCOMPARE(fx->count("Pong"), pongs + 1);
        a->setProperty("nestedLoopMs", 0);
    }

    // The supervisor says a running server left its bus hello unanswered, and later that it
    // answers again: the diagram shows it, by the record or, for a server the supervisor has no
    // record of, by its name; a stop or a start of the server ends it.
    void notAnsweringServerIsShown()
    {
        makePluginsFolder();
        newWindow();
        withScheme();
        DiagramItem* keeper = fx->window->getDiagramitemByPluginid(1);
        DiagramItem* watch = fx->window->getDiagramitemByPluginid(2);
        QVERIFY(keeper && watch);
        QVERIFY(keeper->answering && watch->answering);
        fx->gateway.send(eventFrame("NotAnswering_Plugin", "Objectkeep1", "", 1));
        QTRY_VERIFY(!keeper->answering);
        QVERIFY(watch->answering);
        QCOMPARE(keeper->toolTip(), QStringLiteral("Objectkeep1 is not answering on the bus"));
        fx->gateway.send(eventFrame("Answering_Plugin", "Objectkeep1", "", 1));
        QTRY_VERIFY(keeper->answering);
        QCOMPARE(keeper->toolTip(), QString());
        fx->gateway.send(eventFrame("NotAnswering_Plugin", "Watchserver1", ""));
        QTRY_VERIFY(!watch->answering);
        QVERIFY(keeper->answering);
        fx->gateway.send(eventFrame("Finished_Plugin", "", "", 2));
        QTRY_VERIFY(watch->answering);
        fx->gateway.send(eventFrame("NotAnswering_Plugin", "Objectkeep1", "", 1));
        QTRY_VERIFY(!keeper->answering);
        fx->gateway.send(eventFrame("Start_Plugin", "", "", 1));
        QTRY_VERIFY(keeper->answering);
        // A name on no server of the diagram changes nothing.
        fx->gateway.send(eventFrame("NotAnswering_Plugin", "Nobody1", "") + eventFrame("Ping", "", ""));
        QTRY_COMPARE(fx->window->framesHandled("NotAnswering_Plugin"), 4);
        QVERIFY(keeper->answering && watch->answering);
    }

    // A plug-in action goes into the menu of each server of its program, and of no other.
    void pluginActionsInServerMenus()
    {
        makePluginsFolder();
        newWindow();
        withScheme();
        QStringList keeper, watch;
        for (QAction* a : fx->window->getDiagramitemByPluginid(1)->contextMenu->actions())
            keeper << a->text();
        for (QAction* a : fx->window->getDiagramitemByPluginid(2)->contextMenu->actions())
            watch << a->text();
        QCOMPARE(keeper.count(QStringLiteral("Stand-in users")), 2); // one action of each stand-in
        QVERIFY(!keeper.contains(QStringLiteral("Stand-in nowhere")));
        QVERIFY(!watch.contains(QStringLiteral("Stand-in users")));
    }

    // Asked in load order; the first refusal keeps the window and stops the asking.
    void closeVeto_data()
    {
        QTest::addColumn<bool>("allowA");
        QTest::addColumn<bool>("allowB");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("askedB");
        QTest::newRow("false, true: stays, B not asked") << false << true << false << 0;
        QTest::newRow("true, false: stays, both asked") << true << false << false << 1;
        QTest::newRow("true, true: closes") << true << true << true << 1;
    }

    void closeVeto()
    {
        QFETCH(bool, allowA);
        QFETCH(bool, allowB);
        QFETCH(bool, closes);
        QFETCH(int, askedB);
        makePluginsFolder();
        newWindow();
        fx->window->show();
        QObject* a = standin("a_standin.so");
        QObject* b = standin("B_standin.so");
        a->setProperty("allowClose", allowA);
        b->setProperty("allowClose", allowB);
        const int aBefore = a->property("closeAsked").toInt();
        const int bBefore = b->property("closeAsked").toInt();
        QAction* exit = nullptr;
        for (QAction* act : fx->window->findChildren<QAction*>())
            if (act->shortcut() == QKeySequence(QStringLiteral("Ctrl+W")))
                exit = act;
        QVERIFY(exit);
        exit->trigger();
        QCOMPARE(fx->window->isVisible(), !closes);
        QCOMPARE(a->property("closeAsked").toInt() - aBefore, 1);
        QCOMPARE(b->property("closeAsked").toInt() - bBefore, askedB);
    }

    void closeWaitsForAnswers_data()
    {
        QTest::addColumn<QByteArray>("reply"); // none, late (after the wait), stored or not delivered
        QTest::addColumn<bool>("keepWaiting");   // the answer when no answer came in time
        QTest::newRow("the server not running: the plug-in told, then asked again") << QByteArray("not delivered") << false;
        QTest::newRow("stored: closes after the answer") << QByteArray("stored") << false;
        QTest::newRow("no answer: told, closes on No") << QByteArray("none") << false;
        QTest::newRow("no answer: told, Yes waits for the late answer") << QByteArray("late") << true;
    }

    // A change a plug-in sent on closing (Yes to its question) is stored or not only by its answer:
    // the panel stays until the answer is in, so a save a stopped server never got is told and
    // asked about again, not lost with the panel.
    void closeWaitsForAnswers()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, keepWaiting);
        const bool timesOut = reply == "none" || reply == "late";
        const QString told = QStringLiteral("have not answered the changes sent");
        makePluginsFolder();
        newWindow();
        withScheme();
        fx->prompter.yes = keepWaiting;
        fx->window->setCloseAnswerWait(timesOut ? 1500 : 60000);
        fx->window->show();
        QObject* a = standin("a_standin.so");
        const int asked = a->property("closeAsked").toInt();
        send("a_standin.so", "Objectkeep1", "Save_object_card_v2");
        QTRY_COMPARE(fx->count("Save_object_card_v2"), 1);
        fx->window->close();
        QCOMPARE(a->property("closeAsked").toInt() - asked, 1);
        QVERIFY(fx->window->isVisible());
        QTest::qWait(300);
        QVERIFY(fx->window->isVisible());
        if (reply == "not delivered")
            fx->gateway.send(eventFrame("Not_delivered", "Save_object_card_v2", "Objectkeep1"));
        else if (reply == "stored")
            fx->gateway.send(eventFrame("Save_object_card_v2", "", "\x07", 1));
        if (timesOut)
            QTRY_VERIFY_WITH_TIMEOUT(fx->prompter.boxes.join('\n').contains(told), 15000);
        if (reply == "late") {
            // Told, and still waiting (no second question meanwhile): the answer then closes the panel.
            fx->window->setCloseAnswerWait(60000);
            QTest::qWait(300);
            QVERIFY(fx->window->isVisible());
            fx->prompter.boxes.clear();
            fx->gateway.send(eventFrame("Save_object_card_v2", "", "\x07", 1));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!fx->window->isVisible(), 15000);
        QVERIFY(!fx->prompter.boxes.join('\n').contains(told) || reply == "none");
        if (reply == "not delivered")
            QCOMPARE(answers("a_standin.so"), QStringList{"Objectkeep1|Save_object_card_v2|not delivered"});
        else if (reply == "stored" || reply == "late")
            QCOMPARE(answers("a_standin.so"), QStringList{"Objectkeep1|Save_object_card_v2|07"});
        QCOMPARE(a->property("closeAsked").toInt() - asked, reply == "late" ? 3 : 2);
    }

    // The updater replaces the panel's files: a plug-in holding edits is asked before the update
    // question, and its refusal leaves the question for later.
    void updateWaitsForThePlugins_data()
    {
        QTest::addColumn<bool>("allow");
        QTest::addColumn<int>("questions");
        QTest::newRow("a plug-in refuses") << false << 0;
        QTest::newRow("all agree") << true << 1;
    }

    void updateWaitsForThePlugins()
    {
        QFETCH(bool, allow);
        QFETCH(int, questions);
        makePluginsFolder();
        newWindow();
        UpdatePrompter updates;
        fx->window->updateClient()->setPrompter(&updates);
        standin("a_standin.so")->setProperty("allowClose", allow);
        fx->window->OnQuestionStartUpdate();
        QCOMPARE(updates.questions, questions);
        // Refused or answered No: the question comes back later.
        QVERIFY(fx->window->updateClient()->timerQuestionUpdate->isActive());
        fx->window->updateClient()->setPrompter(nullptr);
    }

    // Each scheme that arrives asks the supervisor for an update once and starts the 30-minute
    // check, unless the panel's settings switch checks off.
    void updateCheckAfterScheme_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("questions");
        QTest::newRow("checks on") << QByteArray() << 1;
        QTest::newRow("checks off") << QByteArray("[Base]\nCheckingUpdatesEnabled=false\n") << 0;
    }

    void updateCheckAfterScheme()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, questions);
        if (!ini.isEmpty()) {
            QDir().mkpath(fx->app.filePath("Settings"));
            QFile f(fx->app.filePath("Settings/Morvane.ini"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(ini);
        }
        newWindow();
        withScheme();
        fx->gateway.send(eventFrame("Ping", "", ""));
        QTRY_COMPARE(fx->count("Pong"), 1);
        QCOMPARE(fx->count("ExamineUpdateVersion"), questions);
        QVERIFY(fx->window->updateClient()->timerUpdate->isActive());
        QCOMPARE(fx->window->updateClient()->timerUpdate->interval(), 1800000);
    }

    // The colour swatch reports a double click of the left button only, once.
    void swatchDoubleClick_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("emitted");
        QTest::newRow("left") << int(Qt::LeftButton) << 1;
        QTest::newRow("right") << int(Qt::RightButton) << 0;
        QTest::newRow("middle") << int(Qt::MiddleButton) << 0;
    }

    void swatchDoubleClick()
    {
        QFETCH(int, button);
        QFETCH(int, emitted);
        QMyLabel label;
        QSignalSpy spy(&label, &QMyLabel::pressDblKlick);
        QTest::mouseDClick(&label, Qt::MouseButton(button));
        QCOMPARE(spy.count(), emitted);
    }

    void panelSettings_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("connection");
        QTest::addColumn<bool>("checkUpdates");
        QTest::addColumn<bool>("compression");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("no file") << QByteArray() << "127.0.0.1:8810" << true << true << "127.0.0.1" << 8810;
        QTest::newRow("False with a capital") << QByteArray("[Base]\nCheckingUpdatesEnabled=False\nEnableSslCompression=0\n")
                                              << "127.0.0.1:8810" << false << false << "127.0.0.1" << 8810;
        QTest::newRow("port 99999") << QByteArray("[Base]\nConnection=gw.local:99999\n") << "gw.local:99999" << true
                                    << true << "gw.local" << 65535;
        QTest::newRow("port no number") << QByteArray("[Base]\nConnection=gw.local:abc\n") << "gw.local:abc" << true
                                        << true << "gw.local" << 1;
        QTest::newRow("no port part") << QByteArray("[Base]\nConnection=gw.local\n") << "gw.local" << true << true
                                      << "gw.local" << 1;
    }

    void panelSettings()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, connection);
        QFETCH(bool, checkUpdates);
        QFETCH(bool, compression);
        QFETCH(QString, host);
        QFETCH(int, port);
        if (!ini.isEmpty()) {
            QDir().mkpath(fx->app.filePath("Settings"));
            QFile f(fx->app.filePath("Settings/Morvane.ini"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(ini);
        }
        newWindow();
        QCOMPARE(fx->window->connectionString(), connection);
        QCOMPARE(fx->window->checkingUpdatesEnabled(), checkUpdates);
        QCOMPARE(fx->window->sslCompressionEnabled(), compression);
        fx->window->ShowMorvaneOptionWidget();
        QWidget* options = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("mainOptionWidget") && w->isVisible())
                options = w;
        QVERIFY(options);
        QCOMPARE(options->findChild<QLineEdit*>(QStringLiteral("Host"))->text(), host);
        QCOMPARE(options->findChild<QSpinBox*>(QStringLiteral("Port"))->value(), port);
        options->close();
    }

    // Any edit enables Cancel and Save; Cancel restores the file's values; Save writes them and
    // the next "&Open" offers them; OK saves and closes.
    void optionsWindowEdits()
    {
        newWindow();
        fx->window->ShowMorvaneOptionWidget();
        QPointer<QWidget> options;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("mainOptionWidget") && w->isVisible())
                options = w;
        QVERIFY(options);
        auto button = [&](const char* text) {
            for (QPushButton* b : options->findChildren<QPushButton*>())
                if (b->text() == QLatin1String(text))
                    return b;
            return static_cast<QPushButton*>(nullptr);
        };
        auto* hostEdit = options->findChild<QLineEdit*>(QStringLiteral("Host"));
        QVERIFY(!button("Cancel")->isEnabled() && !button("Save")->isEnabled());
        hostEdit->setText(QStringLiteral("10.1.1.5"));
        QVERIFY(button("Cancel")->isEnabled() && button("Save")->isEnabled());
        button("Cancel")->click();
        QCOMPARE(hostEdit->text(), QStringLiteral("127.0.0.1"));
        QVERIFY(!button("Save")->isEnabled());
        hostEdit->setText(QStringLiteral("10.1.1.5"));
        options->findChild<QCheckBox*>(QStringLiteral("CheckingUpdatesEnabled"))->setChecked(false);
        button("Save")->click();
        QVERIFY(!button("Save")->isEnabled());
        QCOMPARE(QSettings(fx->app.filePath("Settings/Morvane.ini"), QSettings::IniFormat)
                     .value(QStringLiteral("Base/Connection"))
                     .toString(),
                 QStringLiteral("10.1.1.5:8810"));
        QCOMPARE(fx->window->connectionString(), QStringLiteral("10.1.1.5:8810"));
        QVERIFY(!fx->window->checkingUpdatesEnabled());
        hostEdit->setText(QStringLiteral("10.1.1.6"));
        button("OK")->click();
        QTRY_VERIFY(!options || !options->isVisible());
        QCOMPARE(fx->window->connectionString(), QStringLiteral("10.1.1.6:8810"));
    }
};

QTEST_MAIN(TestMorvaneHost)
#include "tst_morvane_host.moc"
