// Wattdesk's windows on the Wattserver program (test database, real bus links): every command the
// stand-in panel records goes to the program as from the administrator, and its answer is handed
// back as the panel would.

#include <QDialog>
#include <QLineEdit>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

#include "admin/Wattdesk/listusers.h"
#include "admin/Wattdesk/multiplytreeitemdialog.h"
#include "admin/Wattdesk/persconf4objects.h"
#include "admin/Wattdesk/treeeditor.h"
#include "admin/Wattdesk/meterobjectscheckable.h"
#include "admin/Wattdesk/wattdesk.h"
#include "admin/framework/adminroles.h"
#include "admin/framework/testing/standinpanel.h"
#include "common/savednotices.h"
#include "servers/Profilekeep/tests/programrig.h"
#include "servers/metering/testing/meterbackend.h"

namespace {

const QSet<QByteArray> kAnswered = {"Get_full_objects_tree", "Get_objects_tree", "Get_objects_branch", "Add_new_objects", "Delete_objects",
                                    "Update_objects", "Get_card", "Get_user_list", "Fix_user", "Get_persprop4objects_desc",
                                    "Get_personalsetup4objects_X", "Fix_personal_setup_changes", "Copy_personal_setup"};

// A tree as "id(child,child),id" text, children in id order.
QString shapeOf(const QMap<quint32, QList<quint32>>& byOwner, quint32 owner)
{
    QStringList parts;
    for (quint32 id : byOwner.value(owner)) {
        const QString below = shapeOf(byOwner, id);
        parts << QString::number(id) + (below.isEmpty() ? QString() : QLatin1Char('(') + below + QLatin1Char(')'));
    }
    return parts.join(QLatin1Char(','));
}

QString serverShape(MeterTestDb& tdb)
{
    QMap<quint32, QList<quint32>> byOwner;
    QSqlQuery q(tdb.db());
    if (q.exec(QStringLiteral("SELECT \"Id\", COALESCE(\"Id_owner\", 0) FROM \"Objects\" ORDER BY \"Id\"")))
        while (q.next())
            byOwner[q.value(1).toUInt()].append(q.value(0).toUInt());
    return shapeOf(byOwner, 0);
}

QString shownShape(const QStandardItem* parent)
{
    QStringList parts;
    for (int r = 0; r < parent->rowCount(); ++r) {
        const QStandardItem* c = parent->child(r, 0);
        const QString below = shownShape(c);
        parts << QString::number(c->data(AdminRole::Id).toUInt())
                + (below.isEmpty() ? QString() : QLatin1Char('(') + below + QLatin1Char(')'));
    }
    return parts.join(QLatin1Char(','));
}

// The plug-in on a stand-in panel, its questions answered by the prompter.
struct Desk
{
    Desk() { plugin.SetKernelInterface(&panel); }
    StandinPanel panel;
    AdminPrompter ask;
    Wattdesk plugin;
    int user = 0;  // the administrator at the desk, when not the rig's
    int done = 0;  // commands of the panel already run
};

} // namespace

class TstWattdeskWattserver : public QObject
{
    Q_OBJECT

    StandinPanel* panel = nullptr;
    AdminPrompter* prompter = nullptr;
    Wattdesk* plugin = nullptr;
    ProgramRig* rig = nullptr;
    int adminId = 0;
    int done = 0; // commands of the panel already run

    // Runs every command the panel sent since the last call, answers included, until none is left.
    bool pump()
    {
        while (done < panel->sent.size()) {
            const SentCommand c = panel->sent.at(done++);
            const int from = rig->rig.actions.size();
            rig->send(c.command, c.data, adminId);
            if (!kAnswered.contains(c.command))
                continue;
            const int at = rig->waitAction(c.command, from, 30000);
            if (at < 0)
                return false;
            panel->deliver(rig->serverName().toUtf8(), c.command, rig->rig.actions.at(at).data);
        }
        return true;
    }

    // Runs the commands of every desk, each desk's answers to it, and hands every saved notice
    // the server sent to every desk's plug-in, as the panels do, until nothing is left.
    bool pumpAll(const QList<Desk*>& desks)
    {
        const QByteArray server = rig->serverName().toUtf8();
        int noticed = rig->rig.actions.size();
        auto hand = [&]() {
            for (; noticed < rig->rig.actions.size(); ++noticed) {
                const RigAction a = rig->rig.actions.at(noticed);
                if (!SavedNotices::isSavedNotice(a.command) || a.id != -1)
                    continue;
                for (Desk* d : desks) {
                    QByteArray s = server, c = a.command, data = a.data;
                    d->plugin.AnswerFromServer(s, c, data);
                }
            }
        };
        for (int round = 0; round < 20; ++round) {
            bool ran = false;
            for (Desk* d : desks) {
                while (d->done < d->panel.sent.size()) {
                    ran = true;
                    const SentCommand c = d->panel.sent.at(d->done++);
                    const int from = rig->rig.actions.size();
                    rig->send(c.command, c.data, d->user > 0 ? d->user : adminId);
                    if (!kAnswered.contains(c.command))
                        continue;
                    const int at = rig->waitAction(c.command, from, 30000);
                    if (at < 0)
                        return false;
                    d->panel.deliver(server, c.command, rig->rig.actions.at(at).data);
                    hand();
                }
            }
            // The bus keeps the order: what the server sent before its "About" answer is in.
            const int from = rig->rig.actions.size();
            rig->send("About", QByteArray(), adminId);
            if (rig->waitAction("About", from, 30000) < 0)
                return false;
            hand();
            QCoreApplication::processEvents();
            bool left = false;
            for (Desk* d : desks)
                left = left || d->done < d->panel.sent.size();
            if (!ran && !left)
                return true;
        }
        return false;
    }

    void use(Desk& d)
    {
        panel = &d.panel;
        prompter = &d.ask;
        plugin = &d.plugin;
    }

    // The program on tdb, linked to the rig's bus; the administrator made.
    bool start(ProgramRig& r, MeterTestDb& tdb, QTemporaryDir& work)
    {
        rig = &r;
        done = 0;
        r.rig.writeIni(r.iniPath(), QStringLiteral("Wattserver1"), QString(),
                       {{QStringLiteral("Main/TCP_Port"), 0},
                        {QStringLiteral("Main/UDP_Port"), 0},
                        {QStringLiteral("Main/ReceiveDir"), work.filePath(QStringLiteral("mail/tmp"))},
                        {QStringLiteral("Main/SpoolDir"), work.filePath(QStringLiteral("spool"))}},
                       r.logDir());
        {
            QSettings s(r.iniPath(), QSettings::IniFormat);
            tdb.writeBaseKeys(s);
        }
        r.process.setProgram(QStringLiteral(TESSIL_BIN_DIR "/Wattserver"));
        r.process.setArguments({QStringLiteral("-settings"), r.iniPath()});
        r.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        r.process.start();
        if (!r.process.waitForStarted(5000) || !BusRig::waitLinked(r.rig.admin, r.serverName(), 30000))
            return false;
        adminId = tdb.scalar("INSERT INTO \"Connections\" (\"Login\", \"Password\", \"Admin\") VALUES ('chief', 'x', true) "
                             "RETURNING \"Id\"").toInt();
        return adminId > 0;
    }

    // A top-level meter named "Feeder", its id.
    static int feeder(MeterTestDb& tdb)
    {
        const int id = tdb.scalar("INSERT INTO \"Objects\" (\"Id_owner\") VALUES (0) RETURNING \"Id\"").toInt();
        tdb.exec("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Type\", \"Value\", \"Description\") "
                 "VALUES (?, 'name', 10, 'Feeder', 'Name of object')",
                 {id});
        return id;
    }

    // Another administrator's account, its id.
    static int administrator(MeterTestDb& tdb, const QString& login)
    {
        return tdb.scalar("INSERT INTO \"Connections\" (\"Login\", \"Password\", \"Admin\") VALUES (?, 'x', true) "
                          "RETURNING \"Id\"",
                          {login})
            .toInt();
    }

    // "<name>/<its description>" as stored for meter id.
    static QString nameAndDescription(MeterTestDb& tdb, int id)
    {
        return tdb.scalar("SELECT \"Value\" || '/' || \"Description\" FROM \"Objects_property\" WHERE \"Id_objects\" = ?", {id})
            .toString();
    }

    QStandardItem* named(TreeEditor* t, const QString& name)
    {
        const QModelIndexList hits = t->treeModel()->match(t->treeModel()->index(0, 0), Qt::DisplayRole, name, 1,
                                                           Qt::MatchExactly | Qt::MatchRecursive);
        return hits.isEmpty() ? nullptr : t->treeModel()->itemFromIndex(hits.first());
    }

private slots:
    void branchAndRights()
    {
        MeterTestDb tdb(false);
        REQUIRE_METER_DB(tdb);
        ProgramRig r("wattdesk", QStringLiteral("Wattserver"));
        QTemporaryDir work;
        QVERIFY(start(r, tdb, work));
        const QByteArray server = r.serverName().toUtf8();
        Desk desk;
        use(desk);
        AdminPrompter& ask = desk.ask;
        Wattdesk& w = desk.plugin;

        // A top object, a child under it, three copies of the child, a grandchild under the first copy.
        w.open(Wattdesk::TreeWindow, server);
        TreeEditor* t = w.treeEditor();
        QVERIFY(pump());
        QCOMPARE(t->treeModel()->rowCount(), 0);
        t->onAdd_tree();
        QVERIFY(pump());
        QCOMPARE(t->treeModel()->rowCount(), 1);
        QStandardItem* top = t->treeModel()->item(0, 0);
        const quint32 topId = top->data(AdminRole::Id).toUInt();
        t->treeView()->setCurrentIndex(top->index());
        t->onAdd_tree();
        QVERIFY(pump());
        top = t->itemOf(topId);
        QCOMPARE(top->rowCount(), 1);
        const quint32 childId = top->child(0, 0)->data(AdminRole::Id).toUInt();
        // The child's card: a non-ASCII name and a modem number, saved into the tree first.
        t->treeView()->setCurrentIndex(t->itemOf(childId)->index());
        t->onClicked_tree(t->itemOf(childId)->index());
        t->cardModel()->item(0, 2)->setText(QStringLiteral("Щит №1"));
        t->onAdd_card();
        t->cardModel()->item(1, 0)->setText(QStringLiteral("modem"));
        t->cardModel()->item(1, 2)->setText(QStringLiteral("77"));
        t->onSave_card();
        QVERIFY(t->hasChanges());
        ask.buttons = {QMessageBox::Yes}; // "Multiply" asks first: the card is saved before the copies
        ask.onExec = [](QDialog* d) {
            static_cast<MultiplyTreeItemDialog*>(d)->countEdit()->setText(QStringLiteral("3"));
            return int(QDialog::Accepted);
        };
        t->treeView()->setCurrentIndex(t->itemOf(childId)->index());
        t->onMultiply_tree();
        QVERIFY(pump());
        top = t->itemOf(topId);
        QCOMPARE(top->rowCount(), 4);
        const quint32 copyId = top->child(1, 0)->data(AdminRole::Id).toUInt();
        QCOMPARE(top->child(1, 0)->text(), QStringLiteral("Щит №1"));
        t->treeView()->setCurrentIndex(t->itemOf(copyId)->index());
        t->onAdd_tree();
        QVERIFY(pump());
        QCOMPARE(t->itemOf(copyId)->rowCount(), 1);
        const quint32 grandchildId = t->itemOf(copyId)->child(0, 0)->data(AdminRole::Id).toUInt();
        // Each addition asked for its branch only (the full tree came at the start and with the save
        // before "Multiply"), and the tree shown is the one the server holds.
        QCOMPARE(panel->sentOf("Get_objects_branch").size(), 4);
        QCOMPARE(panel->sentOf("Get_full_objects_tree").size(), 2);
        QCOMPARE(shownShape(t->treeModel()->invisibleRootItem()), serverShape(tdb));

        // The first copy's branch deleted, the last copy renamed; then "Save".
        t->onClicked_tree(t->itemOf(copyId)->index());
        t->onDelete_tree();
        const quint32 lastId = t->itemOf(topId)->child(2, 0)->data(AdminRole::Id).toUInt();
        t->onClicked_tree(t->itemOf(lastId)->index());
        t->cardModel()->item(0, 2)->setText(QStringLiteral("Last"));
        t->onSave_card();
        t->onSave_tree();
        QVERIFY(pump());

        // What the server holds: top, child, two copies; the deleted copy and its grandchild gone.
        QCOMPARE(tdb.scalar("SELECT count(*) FROM \"Objects\"").toInt(), 4);
        QCOMPARE(tdb.scalar("SELECT count(*) FROM \"Objects\" WHERE \"Id\" IN (?, ?)", {copyId, grandchildId}).toInt(), 0);
        QCOMPARE(QString::fromUtf8(tdb.scalar("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ? AND "
                                              "\"Name\" = 'name'", {childId}).toByteArray()),
                 QStringLiteral("Щит №1"));
        QCOMPARE(tdb.scalar("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ? AND \"Name\" = 'modem'",
                            {childId}).toByteArray(),
                 QByteArray("77"));
        QCOMPARE(QString::fromUtf8(tdb.scalar("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ? AND "
                                              "\"Name\" = 'name'", {lastId}).toByteArray()),
                 QStringLiteral("Last"));
        QCOMPARE(t->itemOf(topId)->rowCount(), 3);
        QVERIFY(!t->hasChanges());

        // A user added with a password, granted 300 on the child.
        w.open(Wattdesk::UsersWindow, server);
        wattdesk::ListUsers* users = w.usersWindow();
        QVERIFY(pump());
        users->OnAddUser();
        QStandardItemModel* um = users->usersModel();
        const int newRow = um->rowCount() - 1;
        users->OnClickedUser(users->usersView()->model()->index(newRow, 0));
        um->item(newRow, 1)->setText(QStringLiteral("meterman"));
        um->item(newRow, 2)->setData(QStringLiteral("pw-77"), wattdesk::ListUsers::PasswordRole);
        users->saveProperties();
        QVERIFY(pump());
        const int userId = tdb.scalar("SELECT \"Id\" FROM \"Connections\" WHERE \"Login\" = 'meterman'").toInt();
        QVERIFY(userId > 0);
        QCOMPARE(tdb.scalar("SELECT \"Admin\" FROM \"Connections\" WHERE \"Id\" = ?", {userId}).toBool(), false);
        QCOMPARE(um->rowCount(), 2);

        w.open(Wattdesk::RightsWindow, server);
        wattdesk::PersConf4Objects* rights = w.rightsWindow();
        QVERIFY(pump());
        int row = -1;
        for (int i = 0; i < rights->usersModel()->rowCount(); ++i) {
            if (rights->usersModel()->item(i, 1)->text() == QLatin1String("meterman"))
                row = i;
        }
        QVERIFY(row >= 0);
        rights->onClickedUser(rights->usersView()->model()->index(row, 0));
        QVERIFY(pump());
        QStandardItemModel* objects = rights->objectsTree()->model();
        const QModelIndexList hit = objects->match(objects->index(0, 0), AdminRole::Id, QVariant(uint(childId)), 1,
                                                   Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(hit.size(), 1);
        objects->itemFromIndex(hit.first())->setCheckState(Qt::Checked);
        QCOMPARE(rights->countedObjects(), QList<int>{int(childId)});
        QStandardItem* group = rights->permissionsModel()->item(0, 0);
        QCOMPARE(group->child(1, 0)->data(AdminRole::Record).toInt(), 300);
        group->child(1, 0)->setCheckState(Qt::Checked);
        rights->saveProperties();
        QVERIFY(pump());
        QCOMPARE(tdb.scalar("SELECT count(*) FROM \"Person_Setup\" WHERE \"Type\" = 1 AND \"Id_connect\" = ? AND "
                            "\"Id_object\" = ? AND \"Id_PersProp\" = 300", {userId, childId}).toInt(), 1);
        QCOMPARE(int(group->child(1, 0)->checkState()), int(Qt::Checked)); // recounted from the stored setup

        // The user's own tree from the server: exactly the granted object.
        const int from = r.rig.actions.size();
        r.send("Get_objects_tree", QByteArray(), userId);
        const int at = r.waitAction("Get_objects_tree", from, 30000);
        QVERIFY(at >= 0);
        QDataStream in(r.rig.actions.at(at).data);
        in.setVersion(QDataStream::Qt_4_5);
        qint32 n = 0;
        quint32 id = 0, owner = 0;
        in >> n >> id >> owner;
        QCOMPARE(n, 1);
        QCOMPARE(id, childId);
        rig = nullptr;
        panel = nullptr;
        prompter = nullptr;
        plugin = nullptr;
    }

    void cardSaveOnChangedMeter_data()
    {
        QTest::addColumn<QString>("meanwhile"); // another administrator's change, after the tree was read
        QTest::addColumn<QString>("why");
        QTest::newRow("renamed") << QStringLiteral("UPDATE \"Objects_property\" SET \"Value\" = 'Theirs' WHERE \"Id_objects\" = ?")
                                 << QStringLiteral("the card was changed by someone else since it was loaded");
        QTest::newRow("deleted") << QStringLiteral("DELETE FROM \"Objects\" WHERE \"Id\" = ?")
                                 << QStringLiteral("no such object (deleted?)");
    }

    // A card edited on the tree read before another administrator renamed or deleted the meter is
    // not stored over theirs, nor for the deleted meter, and the editor is told why.
    void cardSaveOnChangedMeter()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, why);
        MeterTestDb tdb(false);
        REQUIRE_METER_DB(tdb);
        ProgramRig r("wattdesk", QStringLiteral("Wattserver"));
        QTemporaryDir work;
        QVERIFY(start(r, tdb, work));
        const int id = feeder(tdb);
        Desk desk;
        use(desk);
        AdminPrompter& ask = desk.ask;
        Wattdesk& w = desk.plugin;
        w.open(Wattdesk::TreeWindow, r.serverName().toUtf8());
        TreeEditor* t = w.treeEditor();
        QVERIFY(pump());
        QVERIFY(t->itemOf(quint32(id)));
        t->onClicked_tree(t->itemOf(quint32(id))->index());
        t->cardModel()->item(0, 2)->setText(QStringLiteral("Mine"));
        t->onSave_card();
        tdb.exec(meanwhile, {id});
        const QString before = tdb.scalar("SELECT string_agg(\"Value\", ',') FROM \"Objects_property\" WHERE \"Id_objects\" = ?",
                                          {id}).toString();
        t->onSave_tree();
        QVERIFY(pump());
        QCOMPARE(tdb.scalar("SELECT string_agg(\"Value\", ',') FROM \"Objects_property\" WHERE \"Id_objects\" = ?", {id}).toString(),
                 before);
        QCOMPARE(ask.warned, QStringList{QStringLiteral("The cards were not saved: %1. The tree shows what is stored; make the "
                                                        "changes again.").arg(why)});
        rig = nullptr;
        panel = nullptr;
        prompter = nullptr;
        plugin = nullptr;
    }

    void reloadThenSave_data()
    {
        QTest::addColumn<bool>("paneEdited"); // the pane holds unsaved edits when the tree is read again
        QTest::newRow("pane as read, Reload") << false;
        QTest::newRow("pane edited, the read after a refused save") << true;
    }

    // Another administrator stores the meter's name after this editor read the tree, the tree is
    // read again and the card saved: the rows sent are those read with the version sent, so
    // theirs is neither stored over nor lost from the pane.
    void reloadThenSave()
    {
        QFETCH(bool, paneEdited);
        MeterTestDb tdb(false);
        REQUIRE_METER_DB(tdb);
        ProgramRig r("wattdesk", QStringLiteral("Wattserver"));
        QTemporaryDir work;
        QVERIFY(start(r, tdb, work));
        const int id = feeder(tdb);
        Desk desk;
        use(desk);
        AdminPrompter& ask = desk.ask;
        Wattdesk& w = desk.plugin;
        w.open(Wattdesk::TreeWindow, r.serverName().toUtf8());
        TreeEditor* t = w.treeEditor();
        QVERIFY(pump());
        QVERIFY(t->itemOf(quint32(id)));
        t->onClicked_tree(t->itemOf(quint32(id))->index());
        QCOMPARE(t->cardModel()->item(0, 2)->text(), QStringLiteral("Feeder"));
        const QString theirs = QStringLiteral("UPDATE \"Objects_property\" SET \"Value\" = 'Theirs' WHERE \"Id_objects\" = ?");
        auto stored = [&tdb, id] { return nameAndDescription(tdb, id); };
        const QString refused = QStringLiteral("The cards were not saved: the card was changed by someone else since it "
                                               "was loaded. The tree shows what is stored; make the changes again.");
        if (!paneEdited) {
            tdb.exec(theirs, {id});
            t->onReload_tree();
            QVERIFY(pump());
            // The pane shows the stored rows the tree item now holds with their version.
            QCOMPARE(t->cardModel()->item(0, 2)->text(), QStringLiteral("Theirs"));
            t->cardModel()->item(0, 1)->setText(QStringLiteral("Feeder name"));
            t->onSave_card();
            t->onSave_tree();
            QVERIFY(pump());
            QCOMPARE(stored(), QStringLiteral("Theirs/Feeder name"));
            QCOMPARE(ask.warned, QStringList());
        } else {
            t->cardModel()->item(0, 2)->setText(QStringLiteral("Mine"));
            t->onSave_card();
            t->cardModel()->item(0, 1)->setText(QStringLiteral("Mine too"));
            tdb.exec(theirs, {id});
            t->onSave_tree();
            QVERIFY(pump());
            QCOMPARE(ask.warned, QStringList{refused});
            // The pane's edits stay, made on the first read: saved again they are refused again.
            QCOMPARE(t->cardModel()->item(0, 1)->text(), QStringLiteral("Mine too"));
            t->onSave_card();
            t->onSave_tree();
            QVERIFY(pump());
            QCOMPARE(stored(), QStringLiteral("Theirs/Name of object"));
            QCOMPARE(ask.warned, (QStringList{refused, refused}));
        }
        rig = nullptr;
        panel = nullptr;
        prompter = nullptr;
        plugin = nullptr;
    }

    void twoAdministrators_data()
    {
        QTest::addColumn<bool>("otherEdited"); // the other desk holds unsaved edits of the card
        QTest::newRow("other desk as read: reads it again") << false;
        QTest::newRow("other desk edited the card: told, edits kept") << true;
    }

    // Two administrators' desks on one meter: one renames it and saves. The other, told by the
    // server's notice, reads the tree again when it holds no edits (its next save is made on the
    // new name), or says that its save would be refused and keeps its edits (and the save is).
    // The desk that saved is not told of its own save.
    void twoAdministrators()
    {
        QFETCH(bool, otherEdited);
        MeterTestDb tdb(false);
        REQUIRE_METER_DB(tdb);
        ProgramRig r("wattdesk", QStringLiteral("Wattserver"));
        QTemporaryDir work;
        QVERIFY(start(r, tdb, work));
        const int id = feeder(tdb);
        Desk mine, theirs;
        theirs.user = administrator(tdb, QStringLiteral("deputy"));
        // One prompter answers for the client at a time: the last made hears both desks.
        AdminPrompter& ask = theirs.ask;
        const QByteArray server = r.serverName().toUtf8();
        for (Desk* d : {&mine, &theirs})
            d->plugin.open(Wattdesk::TreeWindow, server);
        QVERIFY(pumpAll({&mine, &theirs}));
        TreeEditor* a = mine.plugin.treeEditor();
        TreeEditor* b = theirs.plugin.treeEditor();
        for (TreeEditor* t : {a, b}) {
            QVERIFY(t->itemOf(quint32(id)));
            t->onClicked_tree(t->itemOf(quint32(id))->index());
        }
        if (otherEdited)
            b->cardModel()->item(0, 1)->setText(QStringLiteral("Their description"));
        const int treesRead = mine.panel.sentOf("Get_full_objects_tree").size();
        a->cardModel()->item(0, 2)->setText(QStringLiteral("Renamed"));
        a->onSave_card();
        a->onSave_tree();
        QVERIFY(pumpAll({&mine, &theirs}));
        auto stored = [&tdb, id] { return nameAndDescription(tdb, id); };
        QCOMPARE(stored(), QStringLiteral("Renamed/Name of object"));
        // The desk that saved read the tree once after its save, and nobody told it of its own.
        QCOMPARE(mine.panel.sentOf("Get_full_objects_tree").size(), treesRead + 1);
        QTest::qWait(50);
        if (!otherEdited) {
            QTRY_COMPARE(b->itemOf(quint32(id))->text(), QStringLiteral("Renamed"));
            QCOMPARE(b->cardModel()->item(0, 2)->text(), QStringLiteral("Renamed"));
            QCOMPARE(ask.warned, QStringList());
            // Their next save is made on the name now stored, and stored.
            b->cardModel()->item(0, 1)->setText(QStringLiteral("Their description"));
            b->onSave_card();
            b->onSave_tree();
            QVERIFY(pumpAll({&mine, &theirs}));
            QCOMPARE(stored(), QStringLiteral("Renamed/Their description"));
            QCOMPARE(ask.warned, QStringList());
        } else {
            const QString told = QStringLiteral("Object %1 was changed by someone else while you edit it: your save would be "
                                                "refused. Your edits stay; reload the tree to see what is stored.")
                                     .arg(id);
            QTRY_COMPARE(ask.warned, QStringList{told});
            QCOMPARE(b->cardModel()->item(0, 1)->text(), QStringLiteral("Their description"));
            QCOMPARE(b->cardModel()->item(0, 2)->text(), QStringLiteral("Feeder"));
            // Saved anyway, the edits are refused, not stored over the rename.
            b->onSave_card();
            b->onSave_tree();
            QVERIFY(pumpAll({&mine, &theirs}));
            QCOMPARE(stored(), QStringLiteral("Renamed/Name of object"));
            QCOMPARE(ask.warned.size(), 2);
            QVERIFY(ask.warned.last().startsWith(QStringLiteral("The cards were not saved: the card was changed")));
        }
        rig = nullptr;
    }

    // Three administrators on one meter: this desk stores a name, the second desk another, the third
    // desk this desk's name again (a revert: the same card, so the same version as this desk's own
    // save). The third's notice is another's, not this desk's own: the tree is read again and its
    // next save is made on what is stored.
    void ownSaveVersionStoredAgainByAnother()
    {
        MeterTestDb tdb(false);
        REQUIRE_METER_DB(tdb);
        ProgramRig r("wattdesk", QStringLiteral("Wattserver"));
        QTemporaryDir work;
        QVERIFY(start(r, tdb, work));
        const int id = feeder(tdb);
        Desk mine, second, third;
        second.user = administrator(tdb, QStringLiteral("deputy"));
        third.user = administrator(tdb, QStringLiteral("clerk"));
        AdminPrompter& ask = third.ask;
        const QList<Desk*> desks = {&mine, &second, &third};
        const QByteArray server = r.serverName().toUtf8();
        for (Desk* d : desks)
            d->plugin.open(Wattdesk::TreeWindow, server);
        QVERIFY(pumpAll(desks));
        auto rename = [&](Desk& d, const QString& name) {
            TreeEditor* t = d.plugin.treeEditor();
            t->onClicked_tree(t->itemOf(quint32(id))->index());
            t->cardModel()->item(0, 2)->setText(name);
            t->onSave_card();
            t->onSave_tree();
            return pumpAll(desks);
        };
        QVERIFY(rename(mine, QStringLiteral("Renamed")));
        QVERIFY(rename(second, QStringLiteral("Other")));
        QTRY_COMPARE(mine.plugin.treeEditor()->itemOf(quint32(id))->text(), QStringLiteral("Other"));
        QVERIFY(rename(third, QStringLiteral("Renamed")));
        QCOMPARE(nameAndDescription(tdb, id), QStringLiteral("Renamed/Name of object"));
        TreeEditor* t = mine.plugin.treeEditor();
        QTRY_COMPARE(t->itemOf(quint32(id))->text(), QStringLiteral("Renamed"));
        // The pane (still on the meter since this desk's save) shows it too.
        QCOMPARE(t->cardModel()->item(0, 2)->text(), QStringLiteral("Renamed"));
        t->cardModel()->item(0, 1)->setText(QStringLiteral("My description"));
        t->onSave_card();
        t->onSave_tree();
        QVERIFY(pumpAll(desks));
        QCOMPARE(nameAndDescription(tdb, id), QStringLiteral("Renamed/My description"));
        QCOMPARE(ask.warned, QStringList());
        rig = nullptr;
    }

    // The tree's read never reaches the server (it was down: the supervisor says so); the server
    // runs again and the tree is read: another administrator's later rename still reaches this
    // desk's tree, to which no answer is on its way.
    void noticeAfterRequestsNotDelivered()
    {
        MeterTestDb tdb(false);
        REQUIRE_METER_DB(tdb);
        ProgramRig r("wattdesk", QStringLiteral("Wattserver"));
        QTemporaryDir work;
        QVERIFY(start(r, tdb, work));
        const int id = feeder(tdb);
        Desk mine, theirs;
        theirs.user = administrator(tdb, QStringLiteral("deputy"));
        const QList<Desk*> desks = {&mine, &theirs};
        const QByteArray server = r.serverName().toUtf8();
        for (Desk* d : desks)
            d->plugin.open(Wattdesk::TreeWindow, server);
        QVERIFY(pumpAll(desks));
        TreeEditor* t = mine.plugin.treeEditor();
        auto undelivered = [&]() {
            for (; mine.done < mine.panel.sent.size(); ++mine.done)
                QVERIFY(mine.panel.notDelivered(server, mine.panel.sent.at(mine.done).command));
        };
        t->onReload_tree();
        undelivered();
        // The server runs again: read once more.
        t->onReload_tree();
        QVERIFY(pumpAll(desks));
        QCOMPARE(t->itemOf(quint32(id))->text(), QStringLiteral("Feeder"));
        TreeEditor* b = theirs.plugin.treeEditor();
        b->onClicked_tree(b->itemOf(quint32(id))->index());
        b->cardModel()->item(0, 2)->setText(QStringLiteral("Theirs"));
        b->onSave_card();
        b->onSave_tree();
        QVERIFY(pumpAll(desks));
        QCOMPARE(nameAndDescription(tdb, id), QStringLiteral("Theirs/Name of object"));
        QTRY_COMPARE(t->itemOf(quint32(id))->text(), QStringLiteral("Theirs"));
        rig = nullptr;
    }

    // Another administrator takes the administrator right from the driver and describes him after
    // this list was read. This list's change of the driver is refused and kept; while it is kept, a
    // user added reads the list again. The kept row goes with the version its edits were made on:
    // saved again it is refused again, and the right stays withdrawn.
    void userListReloadThenSave()
    {
        MeterTestDb tdb(false);
        REQUIRE_METER_DB(tdb);
        ProgramRig r("wattdesk", QStringLiteral("Wattserver"));
        QTemporaryDir work;
        QVERIFY(start(r, tdb, work));
        const int driver = tdb.scalar("INSERT INTO \"Connections\" (\"Login\", \"Password\", \"Description\", \"Admin\") "
                                      "VALUES ('driver', 'x', 'first', true) RETURNING \"Id\"")
                               .toInt();
        auto stored = [&] {
            return tdb.scalar("SELECT concat_ws('|', \"Admin\", \"Description\") FROM \"Connections\" WHERE \"Id\" = ?", {driver})
                .toString();
        };
        Desk desk;
        use(desk);
        Wattdesk& w = desk.plugin;
        w.open(Wattdesk::UsersWindow, r.serverName().toUtf8());
        wattdesk::ListUsers* users = w.usersWindow();
        QVERIFY(pump());
        QStandardItemModel* um = users->usersModel();
        auto rowOf = [um](int id) {
            for (int i = 0; i < um->rowCount(); ++i)
                if (um->item(i, 0)->data(wattdesk::ListUsers::IdRole).toInt() == id)
                    return i;
            return -1;
        };
        auto click = [users](int row) { users->OnClickedUser(users->usersView()->model()->index(row, 0)); };
        QVERIFY(rowOf(driver) >= 0);
        click(rowOf(driver));
        um->item(rowOf(driver), 3)->setText(QStringLiteral("mine"));
        tdb.exec("UPDATE \"Connections\" SET \"Admin\" = false, \"Description\" = 'theirs' WHERE \"Id\" = ?", {driver});
        // Sent and taken as saved; a new user typed before the refusal comes.
        users->saveProperties();
        users->OnAddUser();
        const int fresh = um->rowCount() - 1;
        click(fresh);
        um->item(fresh, 1)->setText(QStringLiteral("meterman"));
        um->item(fresh, 2)->setData(QStringLiteral("pw-77"), wattdesk::ListUsers::PasswordRole);
        QVERIFY(pump());
        const QString refused = QStringLiteral("The user was not saved: the user was changed by someone else since the "
                                               "list was loaded");
        QCOMPARE(desk.ask.warned, QStringList{refused});
        users->saveProperties(); // the new user: its answer reads the list again
        QVERIFY(pump());
        QVERIFY(tdb.scalar("SELECT count(*) FROM \"Connections\" WHERE \"Login\" = 'meterman'").toInt() == 1);
        QCOMPARE(um->item(rowOf(driver), 3)->text(), QStringLiteral("mine"));
        // Back on the driver's row, "Yes" to the question on its edits (no other row is current).
        desk.ask.buttons = {QMessageBox::Yes};
        click(rowOf(driver));
        users->saveProperties();
        QVERIFY(pump());
        QCOMPARE(stored(), QStringLiteral("f|theirs"));
        QCOMPARE(desk.ask.warned, (QStringList{refused, refused}));
        QCOMPARE(um->item(rowOf(driver), 3)->text(), QStringLiteral("mine"));
        rig = nullptr;
        panel = nullptr;
        prompter = nullptr;
        plugin = nullptr;
    }
};

QTEST_MAIN(TstWattdeskWattserver)
#include "tst_wattdesk_wattserver.moc"
