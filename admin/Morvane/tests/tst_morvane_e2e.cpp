// The admin panel end to end on the real supervisor: Keldrun prepared by
// scripts/lib/start-server-side.sh on a test database with Objectkeep, Watchserver, Archive and
// Gos9601Inlet, the panel logged in as admin with the stand-in admin plug-in.

#include <QAction>
#include <QGraphicsSceneMouseEvent>
#include <QPluginLoader>
#include <QProcess>
#include <QSettings>
#include <QStandardItemModel>
#include <QUndoStack>
#include <QtTest>

#include "admin/Morvane/arrow.h"
#include "admin/Morvane/diagramitem.h"
#include "admin/Morvane/diagramscene.h"
#include "admin/Morvane/testing/morvanerig.h"

class TestMorvaneE2e : public QObject
{
    Q_OBJECT

private:
    TestDatabase* tdb = nullptr;
    MorvaneRig* rig = nullptr;

    QObject* standin() const
    {
        return QPluginLoader(rig->panelDir + QStringLiteral("/plugins/morvane_standin.so")).instance();
    }
    QList<DiagramItem*> items() const
    {
        QList<DiagramItem*> out;
        for (QGraphicsItem* i : rig->panel->schemeScene()->items())
            if (i->type() == DiagramItem::Type)
                out << static_cast<DiagramItem*>(i);
        return out;
    }
    DiagramItem* item(const QString& name) const
    {
        for (DiagramItem* i : items())
            if (i->name == name)
                return i;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_TEST_DB();
        tdb = new TestDatabase;
        QVERIFY2(tdb->isOpen(), qPrintable(tdb->error()));
        rig = new MorvaneRig;
        const QStringList servers{"DOvariro1", "Objectkeep1", "Watchserver1", "Gos9601Inlet1"};
        QVERIFY2(rig->prepare(*tdb, servers), qPrintable(rig->error));
        QVERIFY2(rig->start(), qPrintable(rig->error));
        QVERIFY2(rig->waitServers(servers), qPrintable(rig->error));
        QVERIFY2(rig->openPanel({QStringLiteral(MORVANE_STANDIN)}), qPrintable(rig->error));
    }

    void cleanupTestCase()
    {
        delete rig;
        delete tdb;
    }

    // Logged in as admin: the version check passed, the settings came, the user is listed.
    void loginAsAdmin()
    {
        QVERIFY(rig->panel->isLoggedIn());
        QVERIFY(rig->panel->windowTitle().contains(QStringLiteral("[connected to 127.0.0.1]")));
        QVERIFY(rig->waitFrames("GetSystemSetting", 1));
        QVERIFY(rig->waitFrames("ActiveConnectionList", 1));
        QStandardItemModel* users = rig->panel->activeUsersModel();
        QTRY_VERIFY(users->rowCount() >= 1);
        QCOMPARE(users->item(0, 0)->text(), QStringLiteral("admin"));
    }

    // The default scheme of the four servers: items named by their bus names, numbered by their
    // line in shema.conf (1 to 4, in the order DOvariro1, Objectkeep1, Watchserver1, Gos9601Inlet1),
    // the inlet's two arrows, and all four running once started.
    void schemeLoads()
    {
        QCOMPARE(items().size(), 4);
        const QStringList names{"DOvariro1", "Objectkeep1", "Watchserver1", "Gos9601Inlet1"};
        for (int i = 0; i < names.size(); ++i) {
            DiagramItem* it = item(names[i]);
            QVERIFY2(it, qPrintable(names[i]));
            QCOMPARE(int(it->pluginId), i + 1);
            QCOMPARE(rig->panel->getDiagramitemByPluginid(i + 1), it);
        }
        DiagramItem* inlet = item(QStringLiteral("Gos9601Inlet1"));
        QStringList ends;
        for (Arrow* a : inlet->startArrows)
            ends << a->endItem->name;
        ends.sort();
        QCOMPARE(ends, (QStringList{"DOvariro1", "Watchserver1"}));
        for (const QString& n : names)
            QTRY_VERIFY2_WITH_TIMEOUT(item(n) && item(n)->running, qPrintable(n), 60000);
    }

    // The stand-in plug-in's "Get_users_list" to Objectkeep1 comes back to it as AnswerFromServer,
    // named by the answering server.
    void pluginCommandAnsweredToThePlugin()
    {
        QObject* plugin = standin();
        QVERIFY(plugin);
        QVERIFY(plugin->property("hasKernel").toBool());
        QMetaObject::invokeMethod(plugin, "send", Q_ARG(QByteArray, "Objectkeep1"),
                                  Q_ARG(QByteArray, "Get_users_list"), Q_ARG(QByteArray, QByteArray()));
        QTRY_COMPARE_WITH_TIMEOUT(plugin->property("answers").toStringList().size(), 1, 30000);
        const QString answer = plugin->property("answers").toStringList().first();
        QVERIFY2(answer.startsWith(QStringLiteral("Objectkeep1|Get_users_list|")), qPrintable(answer));
        // The list holds the administrator: its login travels as a QString ("admin" in UTF-16).
        QVERIFY(answer.contains(QStringLiteral("00610064006d0069006e")));
    }

    // A login without the administrator's right: Keldrun accepts it, then closes the link at the
    // panel's first keeper command ("GetSystemSetting"); the panel says why it dropped.
    void nonAdminLoginSaysWhy()
    {
        QProcess add;
        add.start(QStringLiteral(TESSIL_BIN_DIR "/KeldrunUser"),
                  {"-ini", rig->serverDir + "/Settings/keldrun.ini", "-login", "clerk", "-description", "Clerk"});
        QVERIFY(add.waitForStarted());
        add.write("Clerk-pw-5\n");
        add.closeWriteChannel();
        QVERIFY(add.waitForFinished(30000));
        QCOMPARE(add.exitCode(), 0);

        PanelPrompter& prompter = rig->prompter;
        const QString login = prompter.login, password = prompter.password;
        prompter.login = QStringLiteral("clerk");
        prompter.password = QStringLiteral("Clerk-pw-5");
        mwMorvane clerk(nullptr, rig->panelDir);
        clerk.Open();
        QTRY_VERIFY_WITH_TIMEOUT(clerk.framesHandled("Passwd_true") == 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(clerk.windowTitle().endsWith(QStringLiteral("[disconnected]")), 30000);
        prompter.login = login;
        prompter.password = password;
        QVERIFY2(clerk.lastDropReason().contains(QStringLiteral("administrator's right")),
                 qPrintable(clerk.lastDropReason()));
        QCOMPARE(clerk.framesHandled("GetSystemSetting"), 0);
        // The administrator's panel stays logged in.
        QVERIFY(rig->panel->isLoggedIn());
    }

    // -- M2 --
    // Objectkeep1 dragged by (37, 11) and saved: shema.conf keeps its lines and their order, and
    // only Objectkeep1's position changes (275 + 37 = 312, 50 + 11 = 61). The default scheme puts
    // server i on a grid (x = 20 + 180 i, y = 20): its position x + 75, y + 30, its 150 x 60 box
    // centred on it (-75, -30 in its own coordinates).
    void moveAndSave()
    {
        const QString path = rig->serverDir + QStringLiteral("/Settings/shema.conf");
        auto read = [&path] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        QCOMPARE(read(), QByteArray("Archive DOvariro1 -75 -30 150 60 95 50\n"
                                    "Objectkeep Objectkeep1 -75 -30 150 60 275 50\n"
                                    "Watchserver Watchserver1 -75 -30 150 60 455 50\n"
                                    "Gos9601Inlet Gos9601Inlet1 -75 -30 150 60 635 50"));
        DiagramScene* scene = rig->panel->schemeScene();
        scene->setMode(DiagramScene::SelectMove);
        // The box of Objectkeep1 spans (200, 20) to (350, 80) in the scene: pressed at its middle.
        auto mouse = [scene](QEvent::Type type, QPointF at) {
            QGraphicsSceneMouseEvent e(type);
            e.setScenePos(at);
            e.setButton(Qt::LeftButton);
            e.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
            e.setButtonDownScenePos(Qt::LeftButton, QPointF(275, 50));
            e.setLastScenePos(at);
            QApplication::sendEvent(scene, &e);
        };
        mouse(QEvent::GraphicsSceneMousePress, QPointF(275, 50));
        mouse(QEvent::GraphicsSceneMouseMove, QPointF(295, 55));
        mouse(QEvent::GraphicsSceneMouseMove, QPointF(312, 61));
        mouse(QEvent::GraphicsSceneMouseRelease, QPointF(312, 61));
        QCOMPARE(item(QStringLiteral("Objectkeep1"))->pos(), QPointF(312, 61));
        QCOMPARE(scene->undoStack()->count(), 1);
        rig->panel->Save();
        QTRY_COMPARE_WITH_TIMEOUT(read(), QByteArray("Archive DOvariro1 -75 -30 150 60 95 50\n"
                                                     "Objectkeep Objectkeep1 -75 -30 150 60 312 61\n"
                                                     "Watchserver Watchserver1 -75 -30 150 60 455 50\n"
                                                     "Gos9601Inlet Gos9601Inlet1 -75 -30 150 60 635 50"),
                                  30000);
        QCOMPARE(scene->undoStack()->count(), 0);
        // The inlet's connections and the supervisor's name as every server's hub stay.
        QSettings inlet(rig->serverDir + QStringLiteral("/Settings/Gos9601Inlet1.ini"), QSettings::IniFormat);
        QCOMPARE(inlet.value(QStringLiteral("Base/Connections")).toString(), QStringLiteral("DOvariro1 Watchserver1"));
        QCOMPARE(inlet.value(QStringLiteral("Base/AdminServerName")).toString(), QStringLiteral("Admin"));
    }

    // "Stop Programm" in Watchserver1's menu: the supervisor's "Finished_Plugin" clears its running
    // flag and the entry reads "Start Programm"; "Start Programm" brings both back once the
    // supervisor's tick has started it ("Start_Plugin"). The other servers keep running.
    void stopAndStartWatchserver()
    {
        auto watch = [this] { return item(QStringLiteral("Watchserver1")); };
        QTRY_VERIFY_WITH_TIMEOUT(watch() && watch()->running, 60000);
        QCOMPARE(watch()->startStopAction->text(), QStringLiteral("Stop Programm"));
        const int finished = rig->panel->framesHandled("Finished_Plugin");
        watch()->startStopAction->trigger();
        QVERIFY(rig->waitFrames("Finished_Plugin", finished + 1, 30000));
        QVERIFY(!watch()->running);
        QCOMPARE(watch()->startStopAction->text(), QStringLiteral("Start Programm"));
        QVERIFY(item(QStringLiteral("DOvariro1"))->running);
        QVERIFY(item(QStringLiteral("Objectkeep1"))->running);

        const int started = rig->panel->framesHandled("Start_Plugin");
        watch()->startStopAction->trigger();
        QVERIFY(rig->waitFrames("Start_Plugin", started + 1, 60000));
        QVERIFY(watch()->running);
        QCOMPARE(watch()->startStopAction->text(), QStringLiteral("Stop Programm"));
        // Back on the bus (it answers "About") before the next test talks to it.
        const int abouts = rig->panel->framesHandled("About");
        QVERIFY(QTest::qWaitFor(
            [&] {
                rig->panel->sendCommandMessageData("About", QByteArrayLiteral("Watchserver1"), QByteArray());
                return rig->waitFrames("About", abouts + 1, 1000);
            },
            60000));
    }

    // -- M3 --
};

QTEST_MAIN(TestMorvaneE2e)
#include "tst_morvane_e2e.moc"
