// Relaydesk and its retranslation scheme editor on the stand-in panel.

#include "admin/Relaydesk/dialog.h"
#include "admin/Relaydesk/relaydesk.h"
#include "admin/Relaydesk/schemaretrans.h"
#include "admin/Relaydesk/schemegrouping.h"
#include "admin/framework/testing/standinpanel.h"
#include "common/records.h"
#include "common/savednotices.h"
#include "common/treeobjcheckable.h"

#include <QAction>
#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <QtTest>

Q_DECLARE_METATYPE(Setting)

namespace {

// The shared "Get_full_objects_tree" form: objects (id, name, picture, two colours), then no
// groups, no nesting, no memberships: every object at the top level.
QByteArray treeAnswer(const QList<int>& ids)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << qint32(ids.size());
    for (int id : ids)
        s << qint32(id) << QByteArray("obj ") + QByteArray::number(id) << QImage() << QColor() << QColor();
    s << qint32(0) << qint32(0) << qint32(0);
    return bytes;
}

// version: the stored scheme's, after the list as newer servers add it.
QByteArray schemeAnswer(const QList<Setting>& entries, const QByteArray& version = QByteArray())
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << entries;
    if (!version.isEmpty())
        s << version;
    return bytes;
}

QList<Setting> readScheme(const QByteArray& bytes)
{
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_4_5);
    QList<Setting> out;
    s >> out;
    return out;
}

// What follows the list in a save: the version it was made on (empty when none was sent).
QByteArray versionOf(const QByteArray& bytes)
{
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_4_5);
    QList<Setting> list;
    QByteArray version;
    s >> list;
    if (!s.atEnd())
        s >> version;
    return version;
}

// The answer to a save: why it was not stored (empty when it was), the version now stored. Byte
// arrays stream alike in every stream version.
QByteArray saveAnswer(const QByteArray& why, const QByteArray& version)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << why << version;
    return bytes;
}

QStringList settingLines(const QList<Setting>& entries)
{
    QStringList lines;
    for (const Setting& e : entries)
        lines << e.key + "=" + e.value;
    return lines;
}

QStringList rowsOf(SchemaRetrans* ed)
{
    QStringList rows;
    QStandardItemModel* m = ed->serverModel();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList ids;
        for (int id : ed->rowIds(r))
            ids << QString::number(id);
        rows << QStringList{m->item(r, 0)->text(), m->item(r, 1)->text(), m->item(r, 2)->text(),
                            "[" + ids.join(',') + "]", m->item(r, 3)->text()}
                    .join('|');
    }
    return rows;
}

// Sets the check state of the tree item with this object id.
bool tick(SchemaRetrans* ed, int id, bool on)
{
    QAbstractItemModel* m = ed->checkTree()->getTreeView()->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        const QModelIndex i = m->index(r, 0);
        if (i.data(kTreeIdRole).toInt() == id)
            return m->setData(i, on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
    return false;
}

} // namespace

class TestRelaydesk : public QObject
{
    Q_OBJECT

    struct Rig
    {
        StandinPanel panel;
        AdminPrompter prompter;
        Relaydesk plugin;
        Rig() { plugin.SetKernelInterface(&panel); }
        QAction* action(int i, const QByteArray& server = "Retranslator1")
        {
            QAction* a = plugin.ListMenuActions()->at(i);
            a->setData(server);
            return a;
        }
        SchemaRetrans* open(int i = 0, const QList<int>& tree = {12, 15, 7}, const QList<Setting>& scheme = {})
        {
            action(i)->trigger();
            if (!tree.isEmpty())
                panel.deliver("Retranslator1", "Get_full_objects_tree", treeAnswer(tree));
            panel.deliver("Retranslator1", "Get_schema_retrans", schemeAnswer(scheme));
            return plugin.editorWindow();
        }
        QList<Setting> saved() { return readScheme(panel.sentOf("Set_schema_retrans").last().data); }
    };

    static QList<Setting> alpha()
    {
        return {{"Alpha//Host", "10.1.1.1"}, {"Alpha//Port", "5050"}, {"Alpha//Objects", "12 15 "}, {"Alpha//Cards", "7 "}};
    }

private slots:
    void shell()
    {
        Rig rig;
        QCOMPARE(rig.plugin.NamePlugins(), QStringList{"Retranslator"});
        QStringList texts;
        for (QAction* a : *rig.plugin.ListMenuActions()) {
            texts << a->text();
            QCOMPARE(a->whatsThis(), QString("Retranslator"));
        }
        QCOMPARE(texts, (QStringList{"Setup navdata retranslation", "Setup cards retranslation", "Force send card",
                                     "Force send all new cards"}));
        rig.action(0)->trigger();
        SchemaRetrans* ed = rig.plugin.editorWindow();
        QCOMPARE(ed->windowTitle(), QString("Retranslator1: Setup navdata retranslation"));
        QCOMPARE(rig.panel.sentNames(),
                 (QStringList{"Retranslator1/Get_full_objects_tree", "Retranslator1/Get_schema_retrans"}));
        QCOMPARE(rig.panel.MainWindow()->dockWidgetArea(ed), Qt::BottomDockWidgetArea);
        // An answer from another server, or one not asked for, is not taken.
        QByteArray other = "Retranslator2", cmd = "Get_schema_retrans", data = schemeAnswer(alpha());
        QDataStream in(data);
        QVERIFY(!ed->workingAnswer(other, cmd, in));
        rig.plugin.ListMenuActions()->at(3)->setData(QByteArray("Retranslator1"));
        rig.plugin.ListMenuActions()->at(3)->trigger();
        QCOMPARE(rig.panel.sentNames().last(), QString("Retranslator1/Force_Send_All_New_Cards"));
        QVERIFY(rig.panel.sent.last().data.isEmpty());
    }

    // The scheme answer grouped into rows (name|host|port|[ids]|column 3).
    void grouping_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QList<Setting>>("scheme");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("Alpha, navdata") << "Objects" << alpha() << QStringList{"Alpha|10.1.1.1|5050|[12,15]|12 15 "};
        QTest::newRow("Alpha, cards") << "Cards" << alpha() << QStringList{"Alpha|10.1.1.1|5050|[7]|7 "};
        QTest::newRow("defaults") << "Objects" << QList<Setting>{{"B//Port", "1"}} << QStringList{"B|127.0.0.1|1|[]|"};
        QTest::newRow("double blanks, leading blank")
            << "Objects" << QList<Setting>{{"C//Objects", "12  15 7"}, {"D//Objects", " 7"}}
            << QStringList{"C|127.0.0.1||[12,15,7]|12  15 7", "D|127.0.0.1||[7]| 7"};
        QTest::newRow("not numbers are 0")
            << "Objects" << QList<Setting>{{"E//Objects", "12,15"}, {"F//Objects", "abc 3"}}
            << QStringList{"E|127.0.0.1||[0]|12,15", "F|127.0.0.1||[0,3]|abc 3"};
        QTest::newRow("order by UTF-16")
            << "Objects" << QList<Setting>{{"b//Host", "h"}, {"A//Host", "h"}, {"[New server]//Host", "h"}}
            << QStringList{"A|h||[]|", "[New server]|h||[]|", "b|h||[]|"};
        QTest::newRow("slash runs, no slash, later wins")
            << "Objects" << QList<Setting>{{"///G///Host//", "x"}, {"Lonely", "y"}, {"G/Host", "z"}}
            << QStringList{"G|z||[]|"};
    }
    void grouping()
    {
        QFETCH(QString, key);
        QFETCH(QList<Setting>, scheme);
        QFETCH(QStringList, rows);
        Rig rig;
        SchemaRetrans* ed = rig.open(key == "Objects" ? 0 : 1, {12, 15, 7}, scheme);
        QCOMPARE(ed->currentListKey(), key);
        QCOMPARE(rowsOf(ed), rows);
        QVERIFY(!ed->isChanged());
    }

    // Leaving a row replaces only the ids the tree shows; ids of objects it lacks stay (all of them
    // when the tree never came). Keyboard moves act as clicks.
    void ticksPerRow_data()
    {
        QTest::addColumn<QList<int>>("tree");
        QTest::addColumn<QString>("expected"); // row 0 after unticking 12 and ticking 7
        // The tree lists objects by id: 7, 12, 15.
        QTest::newRow("tree shown") << QList<int>{12, 15, 7} << "[99,7,15]";
        QTest::newRow("tree answer lost") << QList<int>{} << "[12,15,99]";
    }
    void ticksPerRow()
    {
        QFETCH(QList<int>, tree);
        QFETCH(QString, expected);
        Rig rig;
        SchemaRetrans* ed = rig.open(0, tree, {{"A//Objects", "12 15 99 "}, {"B//Objects", "7 "}});
        QCOMPARE(ed->currentRowNumber(), 0); // the first row is current, its ticks shown
        tick(ed, 12, false);
        tick(ed, 7, true);
        QTest::keyClick(ed->serverTable(), Qt::Key_Down);
        QCOMPARE(ed->currentRowNumber(), 1);
        QCOMPARE(rowsOf(ed).first().section('|', 3, 3), expected);
        // Back on row 0: its ticks as made.
        ed->serverTable()->setCurrentIndex(ed->serverModel()->index(0, 0));
        QList<int> checked;
        ed->checkTree()->getCheckedObjs(&checked, QModelIndex());
        QCOMPARE(checked, tree.isEmpty() ? QList<int>{} : (QList<int>{7, 15}));
        QCOMPARE(ed->isChanged(), !tree.isEmpty());
    }

    void saveRefusesNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("Main") << "Main";
        QTest::newRow("Base") << "Base";
        QTest::newRow("Keldrun") << "Keldrun";
        QTest::newRow("repeated") << "Alpha";
    }
    void saveRefusesNames()
    {
        QFETCH(QString, name);
        Rig rig;
        SchemaRetrans* ed = rig.open(0, {12, 15, 7}, alpha());
        ed->onAdd();
        ed->serverModel()->item(1, 0)->setText(name);
        ed->onSave();
        QVERIFY(rig.panel.sentOf("Set_schema_retrans").isEmpty());
        QCOMPARE(rig.prompter.warned.size(), 1);
        QVERIFY(rig.prompter.warned.first().startsWith("Row 2:"));
        QVERIFY(ed->isChanged());
    }

    // Before the retranslator's scheme is shown (just opened, or reloaded and not yet answered) a
    // save sends nothing: the rows would replace every target it has.
    void saveBeforeTheSchemeSendsNothing_data()
    {
        QTest::addColumn<bool>("loadedBefore");
        QTest::newRow("just opened") << false;
        QTest::newRow("reloaded, not yet answered") << true;
    }
    void saveBeforeTheSchemeSendsNothing()
    {
        QFETCH(bool, loadedBefore);
        Rig rig;
        SchemaRetrans* ed = nullptr;
        if (loadedBefore) {
            ed = rig.open(0, {12, 15, 7}, alpha());
            ed->onReload();
        } else {
            rig.action(0)->trigger();
            ed = rig.plugin.editorWindow();
        }
        QVERIFY(ed);
        rig.panel.clear();
        ed->onAdd();
        ed->onSave();
        QVERIFY(rig.panel.sentOf("Set_schema_retrans").isEmpty());
        QCOMPARE(rig.prompter.warned,
                 QStringList{"The scheme has not come from the retranslator yet. Nothing was saved."});
        // Once it has come, a save goes as usual.
        QVERIFY(rig.panel.deliver("Retranslator1", "Get_schema_retrans", schemeAnswer(alpha())));
        ed->onAdd();
        ed->onSave();
        QCOMPARE(rig.panel.sentOf("Set_schema_retrans").size(), 1);
    }

    // Opened while the retranslator was not running (the supervisor says its reads were not
    // delivered), then read again once it runs: its scheme has come, and a save goes.
    void readsNotDeliveredWaitNoMore()
    {
        Rig rig;
        rig.action(0)->trigger();
        SchemaRetrans* ed = rig.plugin.editorWindow();
        QVERIFY(ed);
        QVERIFY(rig.panel.notDelivered("Retranslator1", "Get_full_objects_tree"));
        QVERIFY(rig.panel.notDelivered("Retranslator1", "Get_schema_retrans"));
        // No scheme came: rows saved now would remove every target the retranslator has.
        ed->onAdd();
        ed->onSave();
        QVERIFY(rig.panel.sentOf("Set_schema_retrans").isEmpty());
        QCOMPARE(rig.prompter.warned, QStringList{"The scheme has not come from the retranslator yet. Nothing was saved."});
        rig.prompter.warned.clear();
        rig.prompter.buttons = {QMessageBox::No};
        ed->onReload();
        QVERIFY(rig.panel.deliver("Retranslator1", "Get_full_objects_tree", treeAnswer({12, 15, 7})));
        QVERIFY(rig.panel.deliver("Retranslator1", "Get_schema_retrans", schemeAnswer(alpha())));
        rig.panel.clear();
        ed->onAdd();
        ed->onSave();
        QCOMPARE(rig.panel.sentOf("Set_schema_retrans").size(), 1);
        QCOMPARE(rig.prompter.warned, QStringList());
    }

    // The server reloads the scheme it has just written, so records go to the new targets at once.
    void saveReloadsTheServer()
    {
        Rig rig;
        SchemaRetrans* ed = rig.open(0, {12, 15, 7}, alpha());
        rig.panel.clear();
        ed->onAdd();
        ed->onSave();
        QCOMPARE(rig.panel.sentNames(),
                 (QStringList{"Retranslator1/Set_schema_retrans", "Retranslator1/ReloadConfig"}));
        QVERIFY(rig.panel.sentOf("ReloadConfig").first().data.isEmpty());
    }

    // The request: three entries per row, keys ascending; only the list being edited.
    void saveBytes()
    {
        Rig rig;
        SchemaRetrans* ed = rig.open(1, {12, 15, 7}, alpha());
        ed->onAdd();
        ed->onSave();
        QCOMPARE(settingLines(rig.saved()),
                 (QStringList{"Alpha/Cards=7 ", "Alpha/Host=10.1.1.1", "Alpha/Port=5050", "[New server]/Cards=",
                              "[New server]/Host=[Host]", "[New server]/Port=[Port]"}));
        // The edits count as saved once the server says it stored them; a reload meanwhile does
        // not ask about them again.
        QVERIFY(ed->isChanged());
        QCOMPARE(ed->wasChange(), int(QMessageBox::No));
        QVERIFY(rig.prompter.asked.isEmpty());
        QVERIFY(rig.panel.deliver("Retranslator1", "Set_schema_retrans", saveAnswer(QByteArray(), "v1")));
        QVERIFY(!ed->isChanged());
        // Deleting the current row and saving drops the target.
        ed->serverTable()->setCurrentIndex(ed->serverModel()->index(0, 0));
        ed->onDelete();
        QCOMPARE(ed->serverModel()->rowCount(), 1);
        ed->onSave();
        QCOMPARE(settingLines(rig.saved()),
                 (QStringList{"[New server]/Cards=", "[New server]/Host=[Host]", "[New server]/Port=[Port]"}));
    }

    // A save carries the version the scheme was loaded with; a refusal is shown and keeps the
    // edits, a stored save gives the version the next one carries.
    void saveAnswered_data()
    {
        QTest::addColumn<QByteArray>("why");
        QTest::addColumn<QStringList>("warned");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QByteArray>("nextVersion");
        QTest::newRow("stored") << QByteArray() << QStringList() << false << QByteArray("v2");
        QTest::newRow("changed since it was loaded: refused")
            << QByteArray("the scheme was changed by someone else since it was loaded")
            << QStringList{"The retranslator did not save the scheme: the scheme was changed by someone else since "
                           "it was loaded. The edits stay; reload the scheme to see the stored one."}
            << true << QByteArray("v1");
    }
    void saveAnswered()
    {
        QFETCH(QByteArray, why);
        QFETCH(QStringList, warned);
        QFETCH(bool, changed);
        QFETCH(QByteArray, nextVersion);
        Rig rig;
        rig.action(0)->trigger();
        rig.panel.deliver("Retranslator1", "Get_full_objects_tree", treeAnswer({12, 15, 7}));
        rig.panel.deliver("Retranslator1", "Get_schema_retrans", schemeAnswer(alpha(), "v1"));
        SchemaRetrans* ed = rig.plugin.editorWindow();
        QCOMPARE(ed->serverModel()->rowCount(), 1);
        ed->onAdd();
        ed->onSave();
        QCOMPARE(versionOf(rig.panel.sentOf("Set_schema_retrans").last().data), QByteArray("v1"));
        QVERIFY(rig.panel.deliver("Retranslator1", "Set_schema_retrans", saveAnswer(why, "v2")));
        QCOMPARE(ed->isChanged(), changed);
        QTRY_COMPARE(rig.prompter.warned, warned);
        QCOMPARE(ed->serverModel()->rowCount(), 2);
        ed->onSave();
        QCOMPARE(versionOf(rig.panel.sentOf("Set_schema_retrans").last().data), nextVersion);
    }

    // A second save before the first is answered (a double click, an edit saved at once) waits for
    // that answer and goes with the version it stored, so it is not refused as changed by someone
    // else; after a refusal it is not sent, the edits stay.
    void quickSecondSave_data()
    {
        QTest::addColumn<QByteArray>("firstWhy");
        QTest::addColumn<int>("sends");
        QTest::addColumn<QStringList>("warned");
        QTest::addColumn<bool>("changed");
        QTest::newRow("first stored: the second goes with its version") << QByteArray() << 2 << QStringList() << false;
        QTest::newRow("first refused: the second stays unsent")
            << QByteArray("the settings file cannot be written") << 1
            << QStringList{"The retranslator did not save the scheme: the settings file cannot be written. The edits "
                           "stay; reload the scheme to see the stored one."}
            << true;
    }
    void quickSecondSave()
    {
        QFETCH(QByteArray, firstWhy);
        QFETCH(int, sends);
        QFETCH(QStringList, warned);
        QFETCH(bool, changed);
        Rig rig;
        rig.action(0)->trigger();
        rig.panel.deliver("Retranslator1", "Get_full_objects_tree", treeAnswer({12, 15, 7}));
        rig.panel.deliver("Retranslator1", "Get_schema_retrans", schemeAnswer(alpha(), "v1"));
        SchemaRetrans* ed = rig.plugin.editorWindow();
        rig.panel.clear();
        ed->onAdd();
        ed->onSave();
        ed->serverModel()->item(1, 1)->setText("10.2.2.2");
        ed->onSave();
        QCOMPARE(rig.panel.sentOf("Set_schema_retrans").size(), 1);
        // The held save has not left: a reload asks about it, and Cancel keeps it.
        rig.prompter.buttons = {QMessageBox::Cancel};
        ed->onReload();
        QCOMPARE(rig.prompter.asked.size(), 1);
        QVERIFY(rig.panel.sentOf("Get_schema_retrans").isEmpty());
        QVERIFY(rig.panel.deliver("Retranslator1", "Set_schema_retrans", saveAnswer(firstWhy, "v2")));
        QCOMPARE(rig.panel.sentOf("Set_schema_retrans").size(), sends);
        if (sends == 2) {
            const QByteArray second = rig.panel.sentOf("Set_schema_retrans").last().data;
            QCOMPARE(versionOf(second), QByteArray("v2"));
            QVERIFY(settingLines(readScheme(second)).contains("[New server]/Host=10.2.2.2"));
            QCOMPARE(rig.panel.sentNames().last(), QString("Retranslator1/ReloadConfig"));
            QVERIFY(ed->isChanged()); // until the second is answered
            QVERIFY(rig.panel.deliver("Retranslator1", "Set_schema_retrans", saveAnswer(QByteArray(), "v3")));
        }
        QTRY_COMPARE(rig.prompter.warned, warned);
        QCOMPARE(ed->isChanged(), changed);
        QCOMPARE(ed->serverModel()->rowCount(), 2);
        // The next save carries the version stored last (refused: still the loaded one).
        ed->onSave();
        QCOMPARE(versionOf(rig.panel.sentOf("Set_schema_retrans").last().data), QByteArray(sends == 2 ? "v3" : "v1"));
    }

    // A save that cannot be done (no link to the panel's supervisor, the retranslator not running)
    // is said so, and the edits stay marked: leaving them asks again. A closed editor comes back.
    void saveNotDoneKeepsTheEdits_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("warning");
        QTest::newRow("no link") << "nolink" << "Not sent: there is no link to the server. The changes are kept.";
        QTest::newRow("retranslator not running")
            << "stopped" << "Not saved: the server Retranslator1 is not running. The changes are kept.";
        QTest::newRow("retranslator not running, the editor closed")
            << "closed" << "Not saved: the server Retranslator1 is not running. The changes are kept.";
        QTest::newRow("retranslator not running, a second save waiting")
            << "held" << "Not saved: the server Retranslator1 is not running. The changes are kept.";
    }
    void saveNotDoneKeepsTheEdits()
    {
        QFETCH(QString, how);
        QFETCH(QString, warning);
        Rig rig;
        SchemaRetrans* ed = rig.open(0, {12, 15, 7}, alpha());
        rig.panel.clear();
        ed->onAdd();
        rig.panel.linkUp = how != "nolink";
        ed->onSave();
        if (how == "held") {
            ed->serverModel()->item(1, 1)->setText("10.2.2.2");
            ed->onSave();
        }
        if (how == "closed")
            ed->close();
        if (how != "nolink")
            QVERIFY(rig.panel.notDelivered("Retranslator1", "Set_schema_retrans"));
        QCOMPARE(rig.panel.sentOf("Set_schema_retrans").size(), how == "nolink" ? 0 : 1);
        QTRY_COMPARE(rig.prompter.warned, QStringList{warning});
        QVERIFY(ed->isVisible());
        QVERIFY(ed->isChanged());
        QCOMPARE(ed->serverModel()->rowCount(), 2);
        // Nothing waits for an answer: a reload asks about the edits, and Cancel keeps them.
        rig.prompter.buttons = {QMessageBox::Cancel};
        ed->onReload();
        QCOMPARE(rig.prompter.asked.size(), 1);
        QCOMPARE(ed->serverModel()->rowCount(), 2);
        // Yes on closing the panel, the save still unable to leave: the panel stays.
        rig.prompter.buttons = {QMessageBox::Yes};
        QCOMPARE(rig.plugin.mayClose(), how != "nolink");
        rig.panel.linkUp = true;
        ed->onSave();
        // (Where the Yes sent one, this one waits for its answer.)
        QCOMPARE(rig.panel.sentOf("Set_schema_retrans").size(), how == "nolink" ? 1 : 2);
    }

    void savedElsewhere_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<int>("reads");      // "Get_schema_retrans" sent in all
        QTest::addColumn<int>("warnings");
        QTest::newRow("unedited: read again") << false << QByteArray("Retranslator1") << QByteArray("v2") << 2 << 0;
        QTest::newRow("edited: warned once, edits kept") << true << QByteArray("Retranslator1") << QByteArray("v2") << 1 << 1;
        QTest::newRow("the version shown: nothing") << false << QByteArray("Retranslator1") << QByteArray("v1") << 1 << 0;
        QTest::newRow("another retranslator's: nothing") << false << QByteArray("Retranslator2") << QByteArray("v2") << 1 << 0;
    }
    // Another administrator's stored scheme is announced to every panel (twice here): an open
    // editor of that retranslator reads it again, or, holding edits, says once that a save of them
    // would be refused and keeps them.
    void savedElsewhere()
    {
        QFETCH(bool, edited);
        QFETCH(QByteArray, server);
        QFETCH(QByteArray, version);
        QFETCH(int, reads);
        QFETCH(int, warnings);
        Rig rig;
        rig.action(0)->trigger();
        rig.panel.deliver("Retranslator1", "Get_full_objects_tree", treeAnswer({12, 15, 7}));
        rig.panel.deliver("Retranslator1", "Get_schema_retrans", schemeAnswer(alpha(), "v1"));
        SchemaRetrans* ed = rig.plugin.editorWindow();
        if (edited)
            ed->onAdd();
        const int rows = ed->serverModel()->rowCount();
        QByteArray notice;
        QDataStream out(&notice, QIODevice::WriteOnly);
        out << version;
        for (int i = 0; i < 2; ++i) {
            QByteArray from = server, cmd = SavedNotices::kRetransScheme, data = notice;
            QDataStream in(data);
            QVERIFY(!ed->workingAnswer(from, cmd, in));
            QCoreApplication::processEvents();
        }
        QCOMPARE(rig.panel.sentOf("Get_schema_retrans").size(), reads);
        QCOMPARE(rig.prompter.warned.size(), warnings);
        if (warnings)
            QCOMPARE(rig.prompter.warned.first(),
                     QString("The retranslation scheme was changed by someone else while you edit it: your save would "
                             "be refused. Your edits stay; reload the scheme to see what is stored."));
        if (edited) {
            QVERIFY(ed->isChanged());
            QCOMPARE(ed->serverModel()->rowCount(), rows);
        }
    }

    void reloadThenSave_data()
    {
        QTest::addColumn<int>("button"); // the answer to the question on reloading edits; 0: not edited
        QTest::newRow("scheme as read, Reload") << 0;
        QTest::newRow("edited, No drops the edits") << int(QMessageBox::No);
        QTest::newRow("edited, Yes saves them first") << int(QMessageBox::Yes);
    }

    // Another administrator stores the scheme after this editor read it; the scheme is read again
    // and saved: the rows sent are the reload's and so is the version, never one read's version
    // with another read's rows.
    void reloadThenSave()
    {
        QFETCH(int, button);
        Rig rig;
        rig.action(0)->trigger();
        rig.panel.deliver("Retranslator1", "Get_full_objects_tree", treeAnswer({12, 15, 7}));
        rig.panel.deliver("Retranslator1", "Get_schema_retrans", schemeAnswer(alpha(), "v1"));
        SchemaRetrans* ed = rig.plugin.editorWindow();
        if (button) {
            ed->onAdd();
            rig.prompter.buttons = {button};
        }
        ed->onReload();
        QCOMPARE(rig.panel.sentOf("Get_schema_retrans").size(), 2);
        if (button == QMessageBox::Yes) {
            QCOMPARE(versionOf(rig.panel.sentOf("Set_schema_retrans").last().data), QByteArray("v1"));
            QVERIFY(rig.panel.deliver("Retranslator1", "Set_schema_retrans",
                                      saveAnswer("the scheme was changed by someone else since it was loaded", QByteArray())));
        }
        QList<Setting> theirs = alpha();
        theirs << Setting{"Beta//Host", "10.3.3.3"} << Setting{"Beta//Port", "6060"} << Setting{"Beta//Objects", "7 "};
        if (!rig.panel.sentOf("Get_full_objects_tree").isEmpty())
            rig.panel.deliver("Retranslator1", "Get_full_objects_tree", treeAnswer({12, 15, 7}));
        QVERIFY(rig.panel.deliver("Retranslator1", "Get_schema_retrans", schemeAnswer(theirs, "v2")));
        QCOMPARE(ed->serverModel()->rowCount(), 2);
        ed->serverModel()->item(1, 1)->setText("10.4.4.4");
        ed->onSave();
        const QByteArray sent = rig.panel.sentOf("Set_schema_retrans").last().data;
        QCOMPARE(versionOf(sent), QByteArray("v2"));
        QCOMPARE(settingLines(readScheme(sent)),
                 (QStringList{"Alpha/Host=10.1.1.1", "Alpha/Objects=12 15 ", "Alpha/Port=5050", "Beta/Host=10.4.4.4",
                              "Beta/Objects=7 ", "Beta/Port=6060"}));
    }

    // Reopening reloads: edits are asked about first; Cancel keeps them, No drops them.
    void questionBeforeReload()
    {
        Rig rig;
        SchemaRetrans* ed = rig.open(0, {12, 15, 7}, alpha());
        ed->onAdd();
        rig.prompter.buttons = {QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::No};
        QVERIFY(!rig.plugin.mayClose());
        rig.action(1)->trigger();
        QCOMPARE(rig.panel.sentOf("Get_schema_retrans").size(), 1);
        QCOMPARE(ed->serverModel()->rowCount(), 2);
        rig.action(1)->trigger();
        QCOMPARE(rig.panel.sentOf("Get_schema_retrans").size(), 2);
        QCOMPARE(ed->serverModel()->rowCount(), 0);
        QCOMPARE(ed->currentListKey(), QString("Cards"));
        QCOMPARE(rig.prompter.asked.size(), 3);
    }

    void keyNumber_data()
    {
        QTest::addColumn<QStringList>("typed"); // one per showing of the dialog; then rejected
        QTest::addColumn<QByteArray>("sent");   // empty: nothing sent
        QTest::newRow("-5") << QStringList{"-5"} << QByteArray::fromHex("FFFFFFFB");
        QTest::newRow("blanks around 42") << QStringList{" 42 "} << QByteArray::fromHex("0000002A");
        QTest::newRow("bad texts, then 7") << QStringList{"2147483648", "0x10", "12a", "", "7"}
                                           << QByteArray::fromHex("00000007");
        QTest::newRow("bad text, then closed") << QStringList{"x"} << QByteArray();
    }
    void keyNumber()
    {
        QFETCH(QStringList, typed);
        QFETCH(QByteArray, sent);
        Rig rig;
        int shown = 0;
        rig.prompter.onExec = [&](QDialog* d) {
            if (shown >= typed.size())
                return int(QDialog::Rejected);
            d->findChild<QLineEdit*>("lineEdit")->setText(typed.at(shown++));
            return int(QDialog::Accepted);
        };
        rig.action(2)->trigger();
        const QList<SentCommand> cards = rig.panel.sentOf("Force_Send_Card");
        if (sent.isEmpty()) {
            QVERIFY(cards.isEmpty());
            QCOMPARE(shown, typed.size());
            return;
        }
        QCOMPARE(cards.size(), 1);
        QCOMPARE(cards.first().receiver, QByteArray("Retranslator1"));
        QCOMPARE(cards.first().data, sent);
        QCOMPARE(shown, typed.size());
    }
};

QTEST_MAIN(TestRelaydesk)
#include "tst_relaydesk.moc"
