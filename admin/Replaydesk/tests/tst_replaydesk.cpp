// Replaydesk headless: the plug-in object on the stand-in panel; object trees built by hand in the
// objects server's form.
#include <QtTest>

#include <QAction>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>

#include "admin/Replaydesk/replaydesk.h"
#include "admin/framework/adminroles.h"
#include "admin/framework/testing/standinpanel.h"
#include "common/treeobjcheckable.h"

namespace {

struct Tree
{
    QList<QPair<int, QByteArray>> objects;
    QList<QPair<int, QByteArray>> groups;
    QList<QPair<int, int>> nesting;     // group, its owner group
    QList<QPair<int, int>> memberships; // group, object

    QByteArray bytes() const
    {
        QByteArray data;
        QDataStream out(&data, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_5);
        out << qint32(objects.size());
        for (const auto& o : objects)
            out << qint32(o.first) << o.second << QImage() << QColor() << QColor();
        out << qint32(groups.size());
        for (const auto& g : groups)
            out << qint32(g.first) << g.second;
        out << qint32(nesting.size());
        for (const auto& p : nesting)
            out << qint32(p.first) << qint32(p.second);
        out << qint32(memberships.size());
        for (const auto& p : memberships)
            out << qint32(p.first) << qint32(p.second);
        return data;
    }
};

// The tree as text: "name(child,child)" per top-level row, rows joined by blanks.
QString shape(const QStandardItem* item)
{
    QString s = item->text();
    if (item->rowCount()) {
        QStringList children;
        for (int r = 0; r < item->rowCount(); ++r)
            children << shape(item->child(r));
        s += QLatin1Char('(') + children.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return s;
}

QString shape(QStandardItemModel* m)
{
    QStringList rows;
    for (int r = 0; r < m->rowCount(); ++r)
        rows << shape(m->item(r));
    return rows.join(QLatin1Char(' '));
}

} // namespace

class TestReplaydesk : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void menu();
    void treeFromAnswer_data();
    void treeFromAnswer();
    void windowOpensOnAnswer();
    void sendRequest();
    void defaultsAndLimits();
    void searchFilters();
    void pauseAndStop_data();
    void pauseAndStop();

private:
    QAction* action(int row) const { return plugin->ListMenuActions()->at(row); }
    void openWith(const Tree& tree);

    StandinPanel* panel = nullptr;
    Replaydesk* plugin = nullptr;
};

void TestReplaydesk::init()
{
    panel = new StandinPanel;
    plugin = new Replaydesk;
    plugin->SetKernelInterface(panel);
}

void TestReplaydesk::cleanup()
{
    delete plugin;
    delete panel;
}

void TestReplaydesk::openWith(const Tree& tree)
{
    action(0)->setData(QByteArray("Replayserver_Server1"));
    action(0)->trigger();
    QVERIFY(panel->deliver("Objectkeep1", "Get_full_objects_tree", tree.bytes()));
}

void TestReplaydesk::menu()
{
    QCOMPARE(plugin->NamePlugins(), QStringList{QStringLiteral("Replayserver")});
    QStringList texts;
    for (QAction* a : *plugin->ListMenuActions()) {
        texts << a->text();
        QCOMPARE(a->whatsThis(), QStringLiteral("Replayserver"));
    }
    QCOMPARE(texts, (QStringList{"Get archive", "Pause/Go", "Stop"}));
}

void TestReplaydesk::treeFromAnswer_data()
{
    QTest::addColumn<QString>("nesting");     // "g>h" pairs: g goes under h
    QTest::addColumn<QString>("memberships"); // "g:o" pairs
    QTest::addColumn<QString>("expected");
    // Objects 1 "o1", 2 "o2", 3 "o3"; groups 10 "A", 20 "B", 30 "C".
    QTest::newRow("B under A") << "20>10" << "" << "A(B) C o1 o2 o3";
    QTest::newRow("an object in two groups, one ungrouped after the groups")
        << "" << "10:1,20:1,20:2" << "A(o1) B(o1,o2) C o3";
    QTest::newRow("a group nested twice keeps the first") << "20>10,20>30" << "" << "A(B) C o1 o2 o3";
    QTest::newRow("a group in itself is skipped") << "10>10" << "" << "A B C o1 o2 o3";
    QTest::newRow("a cycle is skipped") << "20>10,10>20" << "" << "A(B) C o1 o2 o3";
    QTest::newRow("a cycle through three") << "20>10,30>20,10>30" << "" << "A(B(C)) o1 o2 o3";
    QTest::newRow("unknown group or object skipped") << "99>10,20>99" << "10:7,99:1" << "A B C o1 o2 o3";
}

void TestReplaydesk::treeFromAnswer()
{
    QFETCH(QString, nesting);
    QFETCH(QString, memberships);
    QFETCH(QString, expected);
    Tree t;
    t.objects = {{1, "o1"}, {2, "o2"}, {3, "o3"}};
    t.groups = {{10, "A"}, {20, "B"}, {30, "C"}};
    for (const QString& p : nesting.split(QLatin1Char(','), Qt::SkipEmptyParts))
        t.nesting.append({p.section(QLatin1Char('>'), 0, 0).toInt(), p.section(QLatin1Char('>'), 1).toInt()});
    for (const QString& p : memberships.split(QLatin1Char(','), Qt::SkipEmptyParts))
        t.memberships.append({p.section(QLatin1Char(':'), 0, 0).toInt(), p.section(QLatin1Char(':'), 1).toInt()});
    openWith(t);
    QCOMPARE(shape(plugin->objects()), expected);
    const QModelIndexList groupA =
        plugin->objects()->match(plugin->objects()->index(0, 0), AdminRole::Id, -10, 1, Qt::MatchExactly);
    QCOMPARE(groupA.size(), 1);
}

void TestReplaydesk::windowOpensOnAnswer()
{
    QVERIFY(!plugin->window()->isVisible());
    action(0)->setData(QByteArray("Replayserver_Server7"));
    action(0)->trigger();
    // The tree comes from the objects server, whatever the menu's server.
    QCOMPARE(panel->sentNames(), QStringList{QStringLiteral("Objectkeep1/Get_full_objects_tree")});
    QVERIFY(!plugin->window()->isVisible());
    QVERIFY(panel->deliver("Objectkeep1", "Get_full_objects_tree", Tree{{{1, "o1"}}, {}, {}, {}}.bytes()));
    QVERIFY(plugin->window()->isVisible());
    QCOMPARE(plugin->window()->windowModality(), Qt::WindowModal);
}

void TestReplaydesk::sendRequest()
{
    Tree t;
    t.objects = {{1, "o1"}, {2, "o2"}, {3, "o3"}};
    t.groups = {{10, "A"}, {20, "B"}};
    t.memberships = {{10, 2}, {20, 2}};
    openWith(t);
    // Both copies of o2 and o3 ticked: each id once.
    QAbstractItemModel* m = plugin->tree()->getTreeView()->model();
    for (const QModelIndex& i : m->match(m->index(0, 0), AdminRole::Id, 2, -1, Qt::MatchExactly | Qt::MatchRecursive))
        m->setData(i, Qt::Checked, Qt::CheckStateRole);
    for (const QModelIndex& i : m->match(m->index(0, 0), AdminRole::Id, 3, -1, Qt::MatchExactly | Qt::MatchRecursive))
        m->setData(i, Qt::Checked, Qt::CheckStateRole);
    // 2024-03-01 10:00 UTC: 2024-01-01 is 1704067200; + 60 days (31 + 29) * 86400 = 1709251200;
    // + 10 h = 1709287200. One hour later: 1709290800.
    plugin->fromEdit()->setDateTime(QDateTime::fromSecsSinceEpoch(1709287200));
    plugin->toEdit()->setDateTime(QDateTime::fromSecsSinceEpoch(1709290800));
    panel->clear();
    plugin->window()->findChildren<QPushButton*>().first()->click();
    QCOMPARE(panel->sentNames(), QStringList{QStringLiteral("Replayserver_Server1/GedOvariro")});
    QDataStream in(panel->sent.first().data);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 n = 0, a = 0, b = 0, start = 0, end = 0;
    in >> n >> a >> b >> start >> end;
    QCOMPARE(n, 2);
    QCOMPARE((QSet<qint32>{a, b}), (QSet<qint32>{2, 3}));
    QCOMPARE(start, 1709287200);
    QCOMPARE(end, 1709290800);
    QVERIFY(in.atEnd());
    QVERIFY(!plugin->window()->isVisible());
}

void TestReplaydesk::defaultsAndLimits()
{
    const QDateTime from = plugin->fromEdit()->dateTime();
    QCOMPARE(from.date(), QDate::currentDate());
    QCOMPARE(from.time().hour() * 3600 + from.time().minute() * 60 + from.time().second(), 0);
    QCOMPARE(plugin->toEdit()->dateTime(), from.addDays(1));
    // qint32 seconds: 0 (1970-01-01 00:00 UTC) to 2147483647 (2038-01-19 03:14:07 UTC).
    for (QDateTimeEdit* e : {plugin->fromEdit(), plugin->toEdit()}) {
        QCOMPARE(e->minimumDateTime().toSecsSinceEpoch(), 0);
        QCOMPARE(e->maximumDateTime().toSecsSinceEpoch(), 2147483647);
        e->setDateTime(QDateTime::fromSecsSinceEpoch(4102444800)); // 2100-01-01
        QCOMPARE(e->dateTime().toSecsSinceEpoch(), 2147483647);
    }
}

void TestReplaydesk::searchFilters()
{
    Tree t;
    t.objects = {{1, "truck"}, {2, "bus"}};
    t.groups = {{10, "Fleet"}};
    t.memberships = {{10, 1}, {10, 2}};
    openWith(t);
    QTreeView* view = plugin->tree()->getTreeView();
    plugin->search()->setText(QStringLiteral("truck"));
    QAbstractItemModel* m = view->model();
    QCOMPARE(m->rowCount(), 1);
    QCOMPARE(m->rowCount(m->index(0, 0)), 1);
    QVERIFY(view->isExpanded(m->index(0, 0)));
    plugin->search()->clear();
    QCOMPARE(m->rowCount(m->index(0, 0)), 2);
    QVERIFY(!view->isExpanded(m->index(0, 0)));
}

void TestReplaydesk::pauseAndStop_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("command");
    QTest::newRow("Pause/Go") << 1 << "Pause_go";
    QTest::newRow("Stop") << 2 << "Stop";
}

void TestReplaydesk::pauseAndStop()
{
    QFETCH(int, row);
    QFETCH(QString, command);
    action(row)->setData(QByteArray("Replayserver_Server2"));
    action(row)->trigger();
    QCOMPARE(panel->sentNames(), QStringList{QStringLiteral("Replayserver_Server2/") + command});
    QVERIFY(panel->sent.first().data.isEmpty());
}

QTEST_MAIN(TestReplaydesk)
#include "tst_replaydesk.moc"
