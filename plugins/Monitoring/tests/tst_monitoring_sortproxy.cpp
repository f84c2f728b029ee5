// The sorted object table under a stream of records: changes made within one tick land, at the
// tick, in the order and with the rows the proxy's own per-record sorting gives.

#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

#include "common/treesortfilterproxymodel.h"
#include "plugins/Monitoring/monitoringsortproxy.h"

namespace {

// Objects A, B, C... (five unless told) with speeds 10, 20, 30... km/h; column 1 sorts by its
// "%4.4d" text in Qt::UserRole, as the plug-in's speed column does.
template <class Proxy> struct Table
{
    QStandardItemModel model;
    Proxy proxy;

    explicit Table(Qt::SortOrder order, int count = 5)
    {
        for (int i = 0; i < count; ++i) {
            auto* speed = new QStandardItem;
            model.appendRow({new QStandardItem(QString(QChar('A' + i))), speed});
            setSpeed(i, (i + 1) * 10);
        }
        proxy.setSourceModel(&model);
        proxy.setSortRole(Qt::UserRole);
        proxy.sort(1, order);
    }
    void setSpeed(int row, int speed)
    {
        QStandardItem* cell = model.item(row, 1);
        cell->setText(QString::number(speed));
        cell->setData(QString::asprintf("%4.4d", speed), Qt::UserRole);
    }
    // The rows as the view shows them, "name speed".
    QStringList rows() const
    {
        QStringList out;
        for (int r = 0; r < proxy.rowCount(); ++r)
            out << proxy.index(r, 0).data().toString() + " " + proxy.index(r, 1).data().toString();
        return out;
    }
};

// "B=60" sets row B's speed, "B=" leaves it without one.
template <class T> void apply(T& t, const QString& change)
{
    const int row = change.at(0).unicode() - 'A';
    if (change.size() > 2) {
        t.setSpeed(row, change.mid(2).toInt());
        return;
    }
    QStandardItem* cell = t.model.item(row, 1);
    cell->setText(QString());
    cell->setData(QVariant(), Qt::UserRole);
}

} // namespace

class TestMonitoringSortProxy : public QObject
{
    Q_OBJECT

private slots:
    void batchLikeOneByOne_data();
    void batchLikeOneByOne();
    void otherColumnsWaitForNoTick();
    void manyChangesLikeFullSort_data();
    void manyChangesLikeFullSort();
    void selectionFollowsMovedRow();
    void noMoveNoLayoutChange();
    void expandAllKeepsNoRows();
};

void TestMonitoringSortProxy::batchLikeOneByOne_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QStringList>("expected");
    // A 45, B 20, C 5, D 40, E 50.
    QTest::newRow("two rows overtake") << int(Qt::AscendingOrder) << QStringList{"C=5", "A=45"}
                                       << QStringList{"C 5", "B 20", "D 40", "A 45", "E 50"};
    // B ends at 0: the last record of a row counts.
    QTest::newRow("one row twice in a tick") << int(Qt::AscendingOrder) << QStringList{"B=60", "B=0"}
                                             << QStringList{"B 0", "A 10", "C 30", "D 40", "E 50"};
    // E 1, D 2, C 3, B 4, A 5: the whole table turned round.
    QTest::newRow("every row moves") << int(Qt::AscendingOrder) << QStringList{"A=5", "B=4", "C=3", "D=2", "E=1"}
                                     << QStringList{"E 1", "D 2", "C 3", "B 4", "A 5"};
    // Descending: A 70, B 20, C 30, D 15, E 50.
    QTest::newRow("descending") << int(Qt::DescendingOrder) << QStringList{"D=15", "A=70"}
                                << QStringList{"A 70", "E 50", "C 30", "B 20", "D 15"};
    // Speeds changed in place: no row moves.
    QTest::newRow("order kept") << int(Qt::AscendingOrder) << QStringList{"A=11", "C=31"}
                                << QStringList{"A 11", "B 20", "C 31", "D 40", "E 50"};
}

void TestMonitoringSortProxy::batchLikeOneByOne()
{
    QFETCH(int, order);
    QFETCH(QStringList, changes);
    QFETCH(QStringList, expected);
    // One by one: the proxy's own sorting moves the row at each record.
    Table<TreeSortFilterProxyModel> single{Qt::SortOrder(order)};
    single.proxy.setDynamicSortFilter(true);
    for (const QString& c : changes)
        apply(single, c);
    QCOMPARE(single.rows(), expected);

    Table<MonitoringSortProxy> batch{Qt::SortOrder(order)};
    MonitoringSortProxy& live = batch.proxy;
    live.setTickInterval(60 * 60 * 1000); // the tick is the test's flush
    live.setLive(true);
    const QStringList before = batch.rows();
    for (const QString& c : changes)
        apply(batch, c);
    QVERIFY(live.isPending());
    // Until the tick the rows keep their places, with their new values.
    QStringList stillPlaced;
    for (const QString& row : before) {
        const int source = row.at(0).unicode() - 'A';
        stillPlaced << row.left(1) + " " + batch.model.item(source, 1)->text();
    }
    QCOMPARE(batch.rows(), stillPlaced);
    live.flush();
    QVERIFY(!live.isPending());
    QCOMPARE(batch.rows(), expected);
}

void TestMonitoringSortProxy::otherColumnsWaitForNoTick()
{
    Table<MonitoringSortProxy> t(Qt::AscendingOrder);
    MonitoringSortProxy& live = t.proxy;
    live.setLive(true);
    t.model.item(4, 0)->setText(QStringLiteral("Alpha"));
    t.model.item(4, 1)->setData(QColor(Qt::red), Qt::BackgroundRole);
    QVERIFY(!live.isPending());
    // Inactive (tree mode, or a table not kept sorted): nothing is sorted at all.
    live.setLive(false);
    t.setSpeed(0, 99);
    QVERIFY(!live.isPending());
    QCOMPARE(t.rows().first(), QStringLiteral("A 99"));
    // Active again: the tick comes by itself.
    live.setTickInterval(10);
    live.setLive(true);
    t.setSpeed(1, 100);
    QVERIFY(live.isPending());
    QTRY_VERIFY_WITH_TIMEOUT(!live.isPending(), 30000);
    QCOMPARE(t.rows(), (QStringList{"C 30", "D 40", "Alpha 50", "A 99", "B 100"}));
}

void TestMonitoringSortProxy::manyChangesLikeFullSort_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QStringList>("expected");
    const QStringList ties{"H=20", "A=60", "D=20", "F=5", "C=70"};
    // A to H at 10 ... 80, then in one tick H=20 A=60 D=20 F=5 C=70: A 60, B 20, C 70, D 20, E 50,
    // F 5, G 70, H 20, three rows at 20 (B unchanged) and two at 70 (G unchanged).
    // Ascending, shown A..H: equal speeds keep the shown order (B D H; C G).
    QTest::newRow("ascending, ties") << int(Qt::AscendingOrder) << ties
                                     << QStringList{"F 5", "B 20", "D 20", "H 20", "E 50", "A 60", "C 70", "G 70"};
    // Descending, shown H..A: equal speeds in the shown order (G C; H D B).
    QTest::newRow("descending, ties") << int(Qt::DescendingOrder) << ties
                                      << QStringList{"G 70", "C 70", "A 60", "E 50", "H 20", "D 20", "B 20", "F 5"};
    // Rows without a value (an object with no record yet) sort after every value, ascending,
    // and before them descending, among themselves in the shown order: B and G lose theirs,
    // then A 90, C 30, D 40, E 40, F 60, H 80.
    const QStringList cleared{"B=", "E=40", "G=", "A=90"};
    QTest::newRow("ascending, no values") << int(Qt::AscendingOrder) << cleared
                                          << QStringList{"C 30", "D 40", "E 40", "F 60", "H 80", "A 90", "B ", "G "};
    QTest::newRow("descending, no values") << int(Qt::DescendingOrder) << cleared
                                           << QStringList{"G ", "B ", "A 90", "H 80", "F 60", "E 40", "D 40", "C 30"};
}

void TestMonitoringSortProxy::manyChangesLikeFullSort()
{
    QFETCH(int, order);
    QFETCH(QStringList, changes);
    QFETCH(QStringList, expected);
    // The proxy's own full sort of the same table, once after the changes.
    Table<TreeSortFilterProxyModel> full{Qt::SortOrder(order), 8};
    full.proxy.setDynamicSortFilter(false);
    for (const QString& c : changes)
        apply(full, c);
    full.proxy.sort(1, Qt::SortOrder(order));
    QCOMPARE(full.rows(), expected);

    Table<MonitoringSortProxy> batch{Qt::SortOrder(order), 8};
    batch.proxy.setTickInterval(60 * 60 * 1000);
    batch.proxy.setLive(true);
    for (const QString& c : changes)
        apply(batch, c);
    batch.proxy.flush();
    QCOMPARE(batch.rows(), expected);
}

void TestMonitoringSortProxy::selectionFollowsMovedRow()
{
    Table<MonitoringSortProxy> t(Qt::AscendingOrder);
    MonitoringSortProxy& live = t.proxy;
    live.setTickInterval(60 * 60 * 1000);
    live.setLive(true);
    QItemSelectionModel selection(&live);
    // C (30) is the third row; selected and current.
    const QModelIndex c = live.index(2, 0);
    QCOMPARE(c.data().toString(), QStringLiteral("C"));
    selection.setCurrentIndex(c, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // C 99 and A 35: B 20, A 35, D 40, E 50, C 99; C moves from row 2 to row 4.
    apply(t, "C=99");
    apply(t, "A=35");
    live.flush();
    QCOMPARE(t.rows(), (QStringList{"B 20", "A 35", "D 40", "E 50", "C 99"}));
    const QModelIndexList selected = selection.selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().row(), 4);
    QCOMPARE(selected.first().data().toString(), QStringLiteral("C"));
    QCOMPARE(selection.currentIndex().row(), 4);
    QCOMPARE(selection.currentIndex().data().toString(), QStringLiteral("C"));
}

void TestMonitoringSortProxy::noMoveNoLayoutChange()
{
    // Changed values that keep every row in its place leave the view's layout alone.
    Table<MonitoringSortProxy> t(Qt::AscendingOrder);
    MonitoringSortProxy& live = t.proxy;
    live.setTickInterval(60 * 60 * 1000);
    live.setLive(true);
    int layouts = 0;
    connect(&live, &QAbstractItemModel::layoutChanged, this, [&] { ++layouts; });
    // A 15, B 25, C 30, D 45: still A B C D E.
    for (const char* c : {"A=15", "B=25", "D=45"})
        apply(t, QString::fromLatin1(c));
    live.flush();
    QCOMPARE(t.rows(), (QStringList{"A 15", "B 25", "C 30", "D 45", "E 50"}));
    QCOMPARE(layouts, 0);
    // B 60 moves: one layout change for the tick.
    apply(t, "B=60");
    apply(t, "A=70");
    live.flush();
    QCOMPARE(t.rows(), (QStringList{"C 30", "D 45", "E 50", "B 60", "A 70"}));
    QCOMPARE(layouts, 1);
}

void TestMonitoringSortProxy::expandAllKeepsNoRows()
{
    // The dispatcher's "expand all" on the table: object rows have nothing to expand and are not
    // kept as expanded; a group still is.
    Table<MonitoringSortProxy> t(Qt::AscendingOrder);
    t.model.item(4, 0)->appendRow({new QStandardItem(QStringLiteral("E1")), new QStandardItem});
    QTreeView view;
    view.setModel(&t.proxy);
    view.expandAll();
    QCOMPARE(t.proxy.index(0, 0).data().toString(), QStringLiteral("A"));
    QVERIFY(!view.isExpanded(t.proxy.index(0, 0)));
    QCOMPARE(t.proxy.index(4, 0).data().toString(), QStringLiteral("E"));
    QVERIFY(view.isExpanded(t.proxy.index(4, 0)));
}

QTEST_MAIN(TestMonitoringSortProxy)
#include "tst_monitoring_sortproxy.moc"
