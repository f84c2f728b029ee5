// The admin panel end to end on the real supervisor: Keldrun prepared by
// scripts/lib/start-server-side.sh on a test database with Objectkeep, Watchserver, Archive and
// Gos9601Inlet, the panel logged in as admin with the stand-in admin plug-in.

#include <QAction>
#include <QGraphicsSceneMouseEvent>
#include <QLineEdit>
#include <QPluginLoader>
#include <QProcess>
#include <QSettings>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTcpSocket>
#include <QUndoStack>
#include <QtTest>

#include "admin/Morvane/arrow.h"
#include "admin/Morvane/diagramitem.h"
#include "admin/Morvane/diagramscene.h"
#include "admin/Morvane/pluginsettingsdialog.h"
#include "admin/Morvane/settingstree.h"
#include "admin/Morvane/viewdata.h"
#include "admin/Morvane/viewlogs.h"
#include "admin/Morvane/testing/morvanerig.h"
#include "admin/Morvane/testing/settingswindow.h"
#include "testsupport/testtime.h"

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
            QTRY_VERIFY2_WITH_TIMEOUT(item(n) && item(n)->running, qPrintable(n), TestTime::deadline(60000));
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
        QTRY_COMPARE_WITH_TIMEOUT(plugin->property("answers").toStringList().size(), 1, TestTime::deadline(30000));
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
        QTRY_VERIFY_WITH_TIMEOUT(clerk.framesHandled("Passwd_true") == 1, TestTime::deadline(30000));
        QTRY_VERIFY_WITH_TIMEOUT(clerk.windowTitle().endsWith(QStringLiteral("[disconnected]")), TestTime::deadline(30000));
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
    // only Objectkeep1's position changes (370 + 37 = 407, 50 + 11 = 61). The default scheme puts
    // server i on a grid (x = 20 + 250 i, y = 20): its position x + 100, y + 30, its 200 x 60 box
    // centred on it (-100, -30 in its own coordinates).
    void moveAndSave()
    {
        const QString path = rig->serverDir + QStringLiteral("/Settings/shema.conf");
        auto read = [&path] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        QCOMPARE(read(), QByteArray("Archive DOvariro1 -100 -30 200 60 120 50\n"
                                    "Objectkeep Objectkeep1 -100 -30 200 60 370 50\n"
                                    "Watchserver Watchserver1 -100 -30 200 60 620 50\n"
                                    "Gos9601Inlet Gos9601Inlet1 -100 -30 200 60 870 50"));
        DiagramScene* scene = rig->panel->schemeScene();
        scene->setMode(DiagramScene::SelectMove);
        // The box of Objectkeep1 spans (270, 20) to (470, 80) in the scene: pressed at its middle.
        auto mouse = [scene](QEvent::Type type, QPointF at) {
            QGraphicsSceneMouseEvent e(type);
            e.setScenePos(at);
            e.setButton(Qt::LeftButton);
            e.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
            e.setButtonDownScenePos(Qt::LeftButton, QPointF(370, 50));
            e.setLastScenePos(at);
            QApplication::sendEvent(scene, &e);
        };
        mouse(QEvent::GraphicsSceneMousePress, QPointF(370, 50));
        mouse(QEvent::GraphicsSceneMouseMove, QPointF(390, 55));
        mouse(QEvent::GraphicsSceneMouseMove, QPointF(407, 61));
        mouse(QEvent::GraphicsSceneMouseRelease, QPointF(407, 61));
        QCOMPARE(item(QStringLiteral("Objectkeep1"))->pos(), QPointF(407, 61));
        QCOMPARE(scene->undoStack()->count(), 1);
        rig->panel->Save();
        QTRY_COMPARE_WITH_TIMEOUT(read(), QByteArray("Archive DOvariro1 -100 -30 200 60 120 50\n"
                                                     "Objectkeep Objectkeep1 -100 -30 200 60 407 61\n"
                                                     "Watchserver Watchserver1 -100 -30 200 60 620 50\n"
                                                     "Gos9601Inlet Gos9601Inlet1 -100 -30 200 60 870 50"),
                                  TestTime::deadline(30000));
        // The edits go once the supervisor confirms the save.
        QTRY_COMPARE(scene->undoStack()->count(), 0);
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
        QTRY_VERIFY_WITH_TIMEOUT(watch() && watch()->running, TestTime::deadline(60000));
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
            TestTime::deadline(60000)));
    }

    // -- M3 --
    // A server whose ini holds a list and a rectangle: one key edited in the settings editor, the
    // list sent back a list and the rectangle untouched.
    void serverSettingsKeepTheirTypes()
    {
        const QString ini = rig->serverDir + QStringLiteral("/Settings/Watchserver1.ini");
        {
            QSettings s(ini, QSettings::IniFormat);
            s.setValue(QStringLiteral("Panel/Ids"), QStringList{"5", "6"});
            s.setValue(QStringLiteral("Panel/Area"), QRect(1, 2, 3, 4));
        }
        QVariant areaShown;
        rig->prompter.onDialog = [&](QDialog* dialog) -> int {
            auto* editor = qobject_cast<PluginSettingsDialog*>(dialog);
            if (!editor)
                return int(QDialog::Rejected);
            areaShown = editor->settingsTree->settingsObject()->value(QStringLiteral("Panel/Area"));
            const QList<QTreeWidgetItem*> rows =
                editor->settingsTree->findItems(QStringLiteral("Ids"), Qt::MatchExactly | Qt::MatchRecursive);
            if (rows.size() != 1)
                return int(QDialog::Rejected);
            rows.first()->setData(1, Qt::UserRole, QStringLiteral("5,6,7"));
            return int(QDialog::Accepted);
        };
        const int answers = rig->panel->framesHandled("Set_Plugin_Settings");
        rig->panel->schemeScene()->clearSelection();
        item(QStringLiteral("Watchserver1"))->setSelected(true);
        rig->panel->Plugin_Settings();
        QVERIFY(rig->waitFrames("Set_Plugin_Settings", answers + 1));
        rig->prompter.onDialog = nullptr;
        QCOMPARE(areaShown, QVariant(QRect(1, 2, 3, 4)));
        QSettings s(ini, QSettings::IniFormat);
        QCOMPARE(s.value(QStringLiteral("Panel/Ids")), QVariant(QStringList{"5", "6", "7"}));
        QCOMPARE(s.value(QStringLiteral("Panel/Area")), QVariant(QRect(1, 2, 3, 4)));
        QCOMPARE(s.value(QStringLiteral("Base/ServerName")).toString(), QStringLiteral("Watchserver1"));
    }

    // The settings editor of Watchserver1 is open when another administrator stores a key of its
    // ini. This one's save is refused with the reason and the editor comes back with the edit, on
    // the read it was made on: saved from there, it is refused again. Opened afresh it shows
    // theirs, and its save goes with that read: stored beside theirs.
    void serverSettingsReloadThenSave()
    {
        const QString ini = rig->serverDir + QStringLiteral("/Settings/Watchserver1.ini");
        auto stored = [&] {
            QSettings s(ini, QSettings::IniFormat);
            return s.value(QStringLiteral("Panel/Mine")).toString() + QLatin1Char('/')
                   + s.value(QStringLiteral("Panel/Theirs")).toString();
        };
        {
            QSettings s(ini, QSettings::IniFormat);
            s.setValue(QStringLiteral("Panel/Mine"), QStringLiteral("1"));
            s.setValue(QStringLiteral("Panel/Theirs"), QStringLiteral("1"));
        }
        QStringList shown; // Mine/Theirs each time the editor opens
        rig->prompter.onDialog = [&](QDialog* dialog) -> int {
            auto* editor = qobject_cast<PluginSettingsDialog*>(dialog);
            if (!editor)
                return int(QDialog::Rejected);
            QSettings* store = editor->settingsTree->settingsObject();
            shown << store->value(QStringLiteral("Panel/Mine")).toString() + QLatin1Char('/')
                         + store->value(QStringLiteral("Panel/Theirs")).toString();
            auto type = [&](const QString& value) {
                const QList<QTreeWidgetItem*> rows =
                    editor->settingsTree->findItems(QStringLiteral("Mine"), Qt::MatchExactly | Qt::MatchRecursive);
                if (rows.size() == 1)
                    rows.first()->setData(1, Qt::UserRole, value);
            };
            switch (shown.size()) {
            case 1:
                QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("Panel/Theirs"), QStringLiteral("2"));
                type(QStringLiteral("2"));
                return int(QDialog::Accepted);
            case 2: // back with the edit: saved again as it is
                return int(QDialog::Accepted);
            case 4: // opened afresh
                type(QStringLiteral("3"));
                return int(QDialog::Accepted);
            default:
                return int(QDialog::Rejected);
            }
        };
        const int answers = rig->panel->framesHandled("Set_Plugin_Settings");
        const int boxes = rig->prompter.boxes.size();
        rig->panel->schemeScene()->clearSelection();
        item(QStringLiteral("Watchserver1"))->setSelected(true);
        rig->panel->Plugin_Settings();
        QVERIFY(rig->waitFrames("Set_Plugin_Settings", answers + 1));
        QVERIFY(QTest::qWaitFor([&] { return shown.size() >= 3; }, TestTime::deadline(30000)));
        QCOMPARE(rig->panel->framesHandled("Set_Plugin_Settings"), answers + 2);
        const QString refused = QStringLiteral("Settings of Watchserver1|The settings were not saved: the settings were "
                                               "changed by someone else since they were loaded.");
        QCOMPARE(rig->prompter.boxes.mid(boxes), (QStringList{refused, refused}));
        QCOMPARE(stored(), QStringLiteral("1/2"));
        rig->panel->Plugin_Settings();
        QVERIFY(rig->waitFrames("Set_Plugin_Settings", answers + 3));
        rig->prompter.onDialog = nullptr;
        QCOMPARE(shown, (QStringList{"1/1", "2/1", "2/1", "1/2"}));
        QCOMPARE(stored(), QStringLiteral("3/2"));
        QCOMPARE(rig->prompter.boxes.size(), boxes + 2);
    }

    void systemSettingsReloadThenSave_data()
    {
        QTest::addColumn<QString>("theirKey"); // what another administrator stores meanwhile
        QTest::addColumn<bool>("keptGoes");    // whether the kept edit is stored when saved again
        QTest::newRow("the page's own colour: refused again, Cancel shows theirs") << "Base/PluginColor" << false;
        QTest::newRow("another page's colour: saved again on the fresh read") << "Plugin0/PluginColor" << true;
    }

    // The settings window is open on the Base page when another administrator stores a colour.
    // This one's save is refused with the reason and the edit stays. The read that follows the
    // refusal is what a save goes with where it holds the page as it was filled; where it does not,
    // the edit is refused again, and Cancel shows theirs, which the next save starts from.
    void systemSettingsReloadThenSave()
    {
        QFETCH(QString, theirKey);
        QFETCH(bool, keptGoes);
        const QString ini = rig->serverDir + QStringLiteral("/Settings/keldrun.ini");
        auto stored = [&](const QString& key) { return QSettings(ini, QSettings::IniFormat).value(key).toString(); };
        const QString system = QStringLiteral("System Settings");
        rig->panel->ShowServerOptionWidget();
        QWidget* base = SettingsWindow::page(system, QStringLiteral("Base"));
        QVERIFY(base);
        auto* colour = base->findChild<QLineEdit*>(QStringLiteral("PluginColor"));
        QVERIFY(colour);
        int maps = rig->panel->framesHandled("GetSystemSetting");
        auto save = [&] {
            SettingsWindow::button(system, QStringLiteral("Save"))->click();
            return rig->waitFrames("GetSystemSetting", ++maps);
        };
        // A fresh read fills the page first.
        QVERIFY(rig->panel->sendCommandMessageData("GetSystemSetting", QByteArray(), QByteArray()));
        QVERIFY(rig->waitFrames("GetSystemSetting", ++maps));
        colour->setText(QStringLiteral("#010101"));
        QSettings(ini, QSettings::IniFormat).setValue(theirKey, QStringLiteral("#0a0b0c"));
        const int boxes = rig->prompter.boxes.size();
        QVERIFY(save());
        const QString refused = QStringLiteral("Server settings|The settings were not saved: the settings were changed "
                                               "by someone else since they were loaded.");
        QTRY_COMPARE_WITH_TIMEOUT(rig->prompter.boxes.mid(boxes), QStringList{refused}, TestTime::deadline(5000));
        QCOMPARE(stored(theirKey), QStringLiteral("#0a0b0c"));
        QCOMPARE(colour->text(), QStringLiteral("#010101"));
        QVERIFY(SettingsWindow::button(system, QStringLiteral("Save"))->isEnabled());
        QVERIFY(save());
        if (keptGoes) {
            QCOMPARE(stored(QStringLiteral("Base/PluginColor")), QStringLiteral("#010101"));
            QCOMPARE(stored(theirKey), QStringLiteral("#0a0b0c"));
            QTest::qWait(200);
            QCOMPARE(rig->prompter.boxes.size(), boxes + 1);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(rig->prompter.boxes.mid(boxes), (QStringList{refused, refused}), TestTime::deadline(5000));
            QCOMPARE(stored(theirKey), QStringLiteral("#0a0b0c"));
            QCOMPARE(colour->text(), QStringLiteral("#010101"));
            SettingsWindow::button(system, QStringLiteral("Cancel"))->click();
            QCOMPARE(colour->text(), QStringLiteral("#0a0b0c"));
            colour->setText(QStringLiteral("#020202"));
            QVERIFY(save());
            QCOMPARE(stored(QStringLiteral("Base/PluginColor")), QStringLiteral("#020202"));
            QTest::qWait(200);
            QCOMPARE(rig->prompter.boxes.size(), boxes + 2);
        }
        QCOMPARE(colour->text(), stored(QStringLiteral("Base/PluginColor")));
        QVERIFY(!SettingsWindow::button(system, QStringLiteral("Save"))->isEnabled());
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowTitle() == QLatin1String("Server settings"))
                top->close();
    }

    // "View Data" on Gos9601Inlet1 and on its arrow to Watchserver1, then a report of a demo
    // device: the receiver's notice with the packet's dump, and the record as Watchserver1 got it
    // ("r", then its object's number). Closed, the viewers switch both off.
    void viewDataShowsADevicePacket()
    {
        QSqlQuery q(tdb->db());
        QVERIFY(q.exec(QStringLiteral("SELECT \"Id_objects\" FROM \"Objects_property\" WHERE \"Name\" = 'modem'"
                                      " AND \"Value\" = convert_to('860000000000001', 'UTF8')")));
        QVERIFY(q.next());
        const int object = q.value(0).toInt();
        const int port = QSettings(rig->serverDir + QStringLiteral("/Settings/Gos9601Inlet1.ini"), QSettings::IniFormat)
                             .value(QStringLiteral("Main/TCP_Port"))
                             .toInt();
        DiagramItem* inlet = item(QStringLiteral("Gos9601Inlet1"));
        Arrow* toWatch = nullptr;
        for (Arrow* a : inlet->startArrows)
            if (a->endItem->name == QLatin1String("Watchserver1"))
                toWatch = a;
        QVERIFY(toWatch);
        rig->panel->schemeScene()->clearSelection();
        inlet->setSelected(true);
        toWatch->setSelected(true);
        rig->panel->ViewData_On();
        QPointer<ViewData> input;
        QPointer<ViewData> watch;
        for (ViewData* v : rig->panel->findChildren<ViewData*>())
            (v->kind() == QLatin1String("InData") ? input : watch) = v;
        QVERIFY(input && watch);
        QCOMPARE(input->objectName(), QStringLiteral("Gos9601Inlet1"));
        QCOMPARE(watch->windowTitle(), QStringLiteral("Watchserver1 : Watch Arrow From Gos9601Inlet1"));

        // The switches have no answer, and a server just restarted may not be on the bus yet:
        // switches and reports go again until both viewers show one.
        QTcpSocket device;
        QDateTime t = QDateTime::currentDateTimeUtc().addSecs(-600);
        auto report = [&](const QDateTime& at) {
            return "*HQ,860000000000001,V1," + at.toString(QStringLiteral("HHmmss")).toLatin1()
                 + ",A,5530.0000,N,03730.0000,E,010.00,123," + at.toString(QStringLiteral("ddMMyy")).toLatin1()
                 + ",00002016,460,ab00012345,0#";
        };
        auto bothShown = [&] {
            return input->viewText().contains(QStringLiteral("Received data from 127.0.0.1:"))
                && watch->viewText().contains(QStringLiteral("KeyNumber: %1").arg(object));
        };
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         if (device.state() != QAbstractSocket::ConnectedState) {
                             device.abort();
                             device.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
                             if (!device.waitForConnected(500) || TestPorts::dropSelfConnection(device)) {
                                 device.abort();
                                 return false;
                             }
                         }
                         rig->panel->ViewData_On();
                         t = t.addSecs(1);
                         device.write(report(t));
                         device.flush();
                         return QTest::qWaitFor(bothShown, 1000);
                     },
                     TestTime::deadline(60000)),
                 qPrintable(QStringLiteral("no notice or no record reached the viewers: input \"%1\", watch \"%2\"")
                                .arg(input->viewText().right(300), watch->viewText().right(300))));
        // "*HQ,86" in the dump of the packet.
        QVERIFY(input->viewText().contains(QStringLiteral("2a 48 51 2c 38 36 ")));
        QVERIFY(watch->viewText().contains(QStringLiteral("r\nKeyNumber: %1\n").arg(object)));

        // Closed: neither switch sends any more. The archive's row of a later report says the
        // servers had it; a gateway round trip after it says every event before has arrived.
        input->close();
        watch->close();
        QTRY_VERIFY(input.isNull() && watch.isNull());
        const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(-60);
        // "About" follows each switch-off on the same bus link: its answer says the switch is off.
        const int abouts = rig->panel->framesHandled("About");
        rig->panel->schemeScene()->clearSelection();
        inlet->setSelected(true);
        item(QStringLiteral("Watchserver1"))->setSelected(true);
        rig->panel->About_Plugin();
        QVERIFY(rig->waitFrames("About", abouts + 2));
        // Counted once both switches are off: frames of the reports sent before may come up to
        // the answers (a loaded machine handles them late), none after.
        const int inData = rig->panel->framesHandled("InData");
        const int arrowData = rig->panel->framesHandled("Watch_Arrow");
        device.write(report(later));
        device.flush();
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         QSqlQuery row(tdb->db());
                         row.prepare(QStringLiteral("SELECT 1 FROM archive.master_table WHERE id_object = ? AND time_unix = ?"));
                         row.addBindValue(object);
                         row.addBindValue(later.toSecsSinceEpoch());
                         return row.exec() && row.next();
                     },
                     TestTime::deadline(30000)),
                 "the later report never reached the archive");
        const int rounds = rig->panel->framesHandled("GetServersName");
        rig->panel->getServersName();
        QVERIFY(rig->waitFrames("GetServersName", rounds + 1));
        QCOMPARE(rig->panel->framesHandled("InData"), inData);
        QCOMPARE(rig->panel->framesHandled("Watch_Arrow"), arrowData);
    }

    // Today's logs of Watchserver1 and of the supervisor, read through it.
    void todaysLogs_data()
    {
        QTest::addColumn<QString>("server");
        QTest::newRow("Watchserver1") << QStringLiteral("Watchserver1");
        QTest::newRow("keldrun") << QStringLiteral("keldrun");
    }
    void todaysLogs()
    {
        QFETCH(QString, server);
        rig->panel->schemeScene()->clearSelection();
        if (server != QLatin1String("keldrun"))
            item(server)->setSelected(true);
        rig->panel->ReadLogs();
        ViewLogs* log = rig->panel->findChild<ViewLogs*>(server);
        QVERIFY(log);
        QCOMPARE(log->windowTitle(), server + QStringLiteral(" : Log, ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
        // Every entry carries its time stamp.
        QTRY_VERIFY_WITH_TIMEOUT(log->viewText().contains(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))), TestTime::deadline(30000));
        log->close();
    }
    // -- M3 --

    // The supervisor closes a link that stays without a login after 20 of its ticks (100 ms
    // here, 1 s in service), and one through its handshake after 10 s: a login typed for 15 s
    // (more on a very loaded machine) still logs in, as the panel asks for it before it opens
    // the link.
    void loginAnsweredLateLogsIn()
    {
        const int logins = rig->panel->framesHandled("Passwd_true");
        const int schemes = rig->panel->framesHandled("Shema");
        rig->prompter.onLogin = [] { QTest::qWait(qMax(15000, TestTime::deadline(3000))); };
        rig->panel->Open();
        rig->prompter.onLogin = nullptr;
        QVERIFY(rig->waitFrames("Passwd_true", logins + 1, 60000));
        QVERIFY(rig->waitFrames("Shema", schemes + 1, 60000));
        QVERIFY(rig->panel->isLoggedIn());
        QCOMPARE(rig->panel->statusBar()->currentMessage(), QString());
    }

    // Kept open after a "Reread" for 300 of the supervisor's ticks (five minutes in service), over
    // its pings: still logged in, the status line clear.
    void keptOpenAcrossReread()
    {
        QVERIFY(rig->panel->isLoggedIn());
        const int settings = rig->panel->framesHandled("GetSystemSetting");
        rig->panel->Reread();
        QVERIFY(rig->waitFrames("GetSystemSetting", settings + 1));
        QTest::qWait(30000);
        QVERIFY2(rig->panel->isLoggedIn(), qPrintable(rig->panel->lastDropReason()));
        QCOMPARE(rig->panel->statusBar()->currentMessage(), QString());
        QVERIFY(rig->panel->framesHandled("Ping") >= 1);
    }

    // One session per user: the administrator's login on another panel (or a client) closes
    // this one, and the panel says that, not that its commands lacked the right. A new login
    // clears the message.
    void sameUserElsewhereSaysSo()
    {
        QVERIFY(rig->panel->isLoggedIn());
        {
            mwMorvane other(nullptr, rig->panelDir);
            other.Open();
            QTRY_VERIFY_WITH_TIMEOUT(other.framesHandled("Shema") == 1, TestTime::deadline(60000));
            QTRY_VERIFY_WITH_TIMEOUT(!rig->panel->isLoggedIn(), TestTime::deadline(30000));
            // The notice may be lost with the close: the panel then probes the gateway before it
            // names the reason, so the reason is waited for, not read at the close.
            QTRY_VERIFY2_WITH_TIMEOUT(rig->panel->lastDropReason().contains(QStringLiteral("same user")),
                                      qPrintable(rig->panel->lastDropReason()), TestTime::deadline(30000));
            const QString why = rig->panel->lastDropReason();
            QVERIFY2(!why.contains(QStringLiteral("administrator's right")), qPrintable(why));
            QVERIFY(rig->panel->statusBar()->currentMessage().contains(QStringLiteral("same user")));
        }
        const int schemes = rig->panel->framesHandled("Shema");
        rig->panel->Open();
        QVERIFY(rig->waitFrames("Shema", schemes + 1, 60000));
        QCOMPARE(rig->panel->statusBar()->currentMessage(), QString());
    }

    // The supervisor restarts while the settings window holds an edit of a server's colour: the
    // panel comes back with the same login, the edit is still on its page, and saved (on the read
    // after the restart, which holds the page's group as it was filled) it is stored. (Last: every
    // server starts again.)
    void settingsEditKeptOverARestart()
    {
        QVERIFY(rig->panel->isLoggedIn());
        const QString ini = rig->serverDir + QStringLiteral("/Settings/keldrun.ini");
        const QString servers = QStringLiteral("Plugin Settings");
        rig->panel->ShowServerOptionWidget();
        QWidget* first = SettingsWindow::page(servers, QStringLiteral("Plugin0"));
        QVERIFY(first);
        QPointer<QLineEdit> colour = first->findChild<QLineEdit*>(QStringLiteral("PluginColor"));
        QVERIFY(colour);
        colour->setText(QStringLiteral("#030303"));
        const int logins = rig->panel->framesHandled("Passwd_true");
        int maps = rig->panel->framesHandled("GetSystemSetting");
        const int boxes = rig->prompter.boxes.size();
        rig->panel->setReconnectInterval(500);
        rig->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!rig->panel->isLoggedIn(), TestTime::deadline(30000));
        QVERIFY2(rig->start(), qPrintable(rig->error));
        QVERIFY(rig->waitFrames("Passwd_true", logins + 1, 120000));
        QVERIFY(rig->waitFrames("GetSystemSetting", ++maps));
        QVERIFY(colour);
        QCOMPARE(colour->text(), QStringLiteral("#030303"));
        QPushButton* save = SettingsWindow::button(servers, QStringLiteral("Save"));
        QVERIFY(save && save->isEnabled());
        save->click();
        QVERIFY(rig->waitFrames("GetSystemSetting", ++maps));
        QCOMPARE(QSettings(ini, QSettings::IniFormat).value(QStringLiteral("Plugin0/PluginColor")).toString(),
                 QStringLiteral("#030303"));
        QCOMPARE(rig->prompter.boxes.mid(boxes), QStringList());
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowTitle() == QLatin1String("Server settings"))
                top->close();
    }
};

QTEST_MAIN(TestMorvaneE2e)
#include "tst_morvane_e2e.moc"
