// Checkable object trees: summaries, propagation, pre-checks, collection, search and the
// select-all box, for both variants.

#include <QCheckBox>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

#include "common/records.h"
#include "common/treeobjcheckable.h"

namespace {

// A leaf of the tree; its id under kTreeIdRole is what the widget matches against the pre-check
// list and hands back.
QStandardItem* object(const QString& name, int id)
{
    auto* i = new QStandardItem(name);
    i->setData(id, kTreeIdRole);
    return i;
}

// The children become the group's property through appendRow(). A group made without an id gets
// -1, as "Deep" does.
QStandardItem* group(const QString& name, const QList<QStandardItem*>& children, int id = -1)
{
    auto* g = new QStandardItem(name);
    g->setData(id, kTreeIdRole);
    for (QStandardItem* c : children)
        g->appendRow(c);
    return g;
}

// Trucks{Volvo 1, Kamaz 2, Deep{Scania 3}}, Buses{Volvo bus 4, Kamaz 2}, Lada 5
void fill(QStandardItemModel& m)
{
    // Id 2 is used again under "Buses", so tests can see how one object in two groups is treated.
    m.appendRow(group(QStringLiteral("Trucks"),
                      {object(QStringLiteral("Volvo"), 1), object(QStringLiteral("Kamaz"), 2),
                       group(QStringLiteral("Deep"), {object(QStringLiteral("Scania"), 3)})},
                      10));
    m.appendRow(group(QStringLiteral("Buses"), {object(QStringLiteral("Volvo bus"), 4), object(QStringLiteral("Kamaz"), 2)},
                      20));
    m.appendRow(object(QStringLiteral("Lada"), 5));
}

// This variant shows its copy through a sort and filter proxy, so the items are one step behind
// the view's model. The overload for TreeObjCheckableE finds them directly in the view.
QStandardItemModel* own(TreeObjCheckable& t)
{
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(t.getTreeView()->model());
    return qobject_cast<QStandardItemModel*>(proxy->sourceModel());
}

QStandardItemModel* own(TreeObjCheckableE& t)
{
    return qobject_cast<QStandardItemModel*>(t.getTreeView()->model());
}

// An item of the widget's copy by its path of display texts.
QStandardItem* at(QStandardItemModel* m, const QStringList& path)
{
    // Goes down one level per name and takes the first child with that text, so siblings need
    // different names. Returns null as soon as a name isn't found.
    QStandardItem* cur = m->invisibleRootItem();
    for (const QString& name : path) {
        QStandardItem* next = nullptr;
        for (int r = 0; r < cur->rowCount() && !next; ++r)
            if (cur->child(r)->text() == name)
                next = cur->child(r);
        if (!next)
            return nullptr;
        cur = next;
    }
    return cur;
}

Qt::CheckState stateOf(QStandardItemModel* m, const QString& path)
{
    QStandardItem* i = at(m, path.split(QLatin1Char('/')));
    // -1 equals none of the real check states, so a mistyped path fails the comparison instead of
    // passing for unchecked.
    return i ? i->checkState() : Qt::CheckState(-1);
}

template <typename T>
QCheckBox* box(T& t)
{
    // The word "template" is required because T is a parameter; without it the compiler would read
    // "<" as less-than.
    return t.template findChild<QCheckBox*>(QStringLiteral("checkBox"));
}

QList<int> checkedOf(TreeObjCheckable& t)
{
    QList<int> l;
    // An invalid index asks for the whole tree.
    t.getCheckedObjs(&l, QModelIndex());
    return l;
}

} // namespace

class TestTreeObjCheckable : public QObject
{
    Q_OBJECT

private slots:
    void summaries_data();
    void summaries();
    void groupCheckGoesDeep();
    void preCheckAndCollect();
    void collectWithGroups();
    void idFromRecordAddress();
    void selectAllBox();
    void search_data();
    void search();
    void navigation();
    void filter();
    void variantE_propagation_data();
    void variantE_propagation();
    void variantE_selectAll();
};

void TestTreeObjCheckable::summaries_data()
{
    // The numbers in the next two columns are Qt::CheckState values: 0 unchecked, 1 partly
    // checked, 2 checked.
    QTest::addColumn<QStringList>("check");
    QTest::addColumn<int>("trucks");
    QTest::addColumn<int>("selectAll");
    QTest::newRow("nothing") << QStringList() << 0 << 0;
    QTest::newRow("one of three") << QStringList{QStringLiteral("Trucks/Volvo")} << 1 << 1;
    // Two levels have to follow: "Deep" has its only member checked, and that leaves "Trucks"
    // partly checked.
    QTest::newRow("deep member only") << QStringList{QStringLiteral("Trucks/Deep/Scania")} << 1 << 1;
    // The group is complete, but Buses and Lada are still unchecked, so the select-all box stays
    // at 1.
    QTest::newRow("all members")
        << QStringList{QStringLiteral("Trucks/Volvo"), QStringLiteral("Trucks/Kamaz"), QStringLiteral("Trucks/Deep/Scania")}
        << 2 << 1;
    QTest::newRow("everything")
        << QStringList{QStringLiteral("Trucks/Volvo"), QStringLiteral("Trucks/Kamaz"), QStringLiteral("Trucks/Deep/Scania"),
                       QStringLiteral("Buses/Volvo bus"), QStringLiteral("Buses/Kamaz"), QStringLiteral("Lada")}
        << 2 << 2;
}

void TestTreeObjCheckable::summaries()
{
    QFETCH(QStringList, check);
    QFETCH(int, trucks);
    QFETCH(int, selectAll);
    QStandardItemModel src;
    fill(src);
    TreeObjCheckable t;
    t.setModelAndCheckedO(&src, nullptr);
    QStandardItemModel* m = own(t);
    // Set on the model's item rather than by a click, so the summaries have to follow changes in
    // the model itself.
    for (const QString& p : check)
        at(m, p.split(QLatin1Char('/')))->setCheckState(Qt::Checked);
    QCOMPARE(int(stateOf(m, QStringLiteral("Trucks"))), trucks);
    QCOMPARE(int(box(t)->checkState()), selectAll);
}

void TestTreeObjCheckable::groupCheckGoesDeep()
{
    QStandardItemModel src;
    fill(src);
    TreeObjCheckable t;
    t.setModelAndCheckedO(&src, nullptr);
    QStandardItemModel* m = own(t);
    at(m, {QStringLiteral("Trucks")})->setCheckState(Qt::Checked);
    QCOMPARE(stateOf(m, QStringLiteral("Trucks/Deep/Scania")), Qt::Checked);
    QCOMPARE(stateOf(m, QStringLiteral("Trucks/Deep")), Qt::Checked);
    // Only objects are collected, in tree order: the group's own id 10 is missing although Trucks
    // is checked.
    QCOMPARE(checkedOf(t), (QList<int>{1, 2, 3}));
    at(m, {QStringLiteral("Trucks")})->setCheckState(Qt::Unchecked);
    // Unchecking travels as deep as checking did, through "Deep" to its member.
    QCOMPARE(stateOf(m, QStringLiteral("Trucks/Deep/Scania")), Qt::Unchecked);
    QVERIFY(checkedOf(t).isEmpty());
    // The caller's tree is never touched.
    QCOMPARE(src.item(0)->checkState(), Qt::Unchecked);
}

void TestTreeObjCheckable::preCheckAndCollect()
{
    QStandardItemModel src;
    fill(src);
    TreeObjCheckable t;
    QList<int> pre = {2, 5};
    t.setModelAndCheckedO(&src, &pre);
    QStandardItemModel* m = own(t);
    // Id 2 stands under both groups: both occurrences are checked, the id comes back once.
    QCOMPARE(stateOf(m, QStringLiteral("Trucks/Kamaz")), Qt::Checked);
    QCOMPARE(stateOf(m, QStringLiteral("Buses/Kamaz")), Qt::Checked);
    // One member of three is checked, so the pre-check has updated the group's summary as well.
    QCOMPARE(stateOf(m, QStringLiteral("Trucks")), Qt::PartiallyChecked);
    QCOMPARE(box(t)->checkState(), Qt::PartiallyChecked);
    QCOMPARE(checkedOf(t), (QList<int>{2, 5}));
    // A second load replaces the whole copy.
    t.setModelAndCheckedO(&src, nullptr);
    // A null list means nothing is pre-checked; the checks of the first load don't survive.
    QVERIFY(checkedOf(t).isEmpty());
    QCOMPARE(box(t)->checkState(), Qt::Unchecked);
    // Changing the caller's tree afterwards does not reach the copy.
    src.item(2)->setText(QStringLiteral("Changed"));
    QVERIFY(at(own(t), {QStringLiteral("Lada")}));
}

void TestTreeObjCheckable::collectWithGroups()
{
    QStandardItemModel src;
    fill(src);
    TreeObjCheckable t;
    QList<int> pre = {1, 5};
    t.setModelAndCheckedO(&src, &pre);
    // Maps each checked id to the name of its group.
    QMap<int, QString> byGroup;
    t.getCheckedObjs(&byGroup, QModelIndex());
    // Lada stands at the top level and has no group, so its text is empty.
    QCOMPARE(byGroup, (QMap<int, QString>{{1, QStringLiteral("Trucks")}, {5, QString()}}));
    // Under one group only; an index of another model gives nothing.
    QList<int> l;
    // The index has to belong to the widget's own item model, not to the view's proxy.
    t.getCheckedObjs(&l, own(t)->indexFromItem(at(own(t), {QStringLiteral("Trucks")})));
    QCOMPARE(l, QList<int>{1});
    // The list still holds 1 from the call above and comes back empty, so it is cleared even when
    // the index is refused.
    t.getCheckedObjs(&l, src.index(0, 0));
    QVERIFY(l.isEmpty());
}

void TestTreeObjCheckable::idFromRecordAddress()
{
    // The item stores only the address of this record, so the record is declared first and
    // outlives both the model and the widget.
    MobData record;
    record.id = 77;
    QStandardItemModel src;
    auto* item = new QStandardItem(QStringLiteral("Tracked"));
    item->setData(qint64(reinterpret_cast<quintptr>(&record)), kTreeRecordRole);
    // A decoy: with a record address present, the record's id 77 wins over this 3.
    item->setData(3, kTreeIdRole);
    src.appendRow(item);
    // A negative id is stored as -1 in the copy, whatever its value was.
    src.appendRow(object(QStringLiteral("No object"), -8));
    TreeObjCheckable t;
    QList<int> pre = {77};
    t.setModelAndCheckedO(&src, &pre);
    QCOMPARE(stateOf(own(t), QStringLiteral("Tracked")), Qt::Checked);
    QCOMPARE(at(own(t), {QStringLiteral("No object")})->data(kTreeIdRole).toInt(), -1);
    t.setCheckedSelectAll(2);
    // Both items were told to check, but the one with id -1 isn't reported.
    QCOMPARE(checkedOf(t), QList<int>{77});
}

void TestTreeObjCheckable::selectAllBox()
{
    QStandardItemModel src;
    fill(src);
    TreeObjCheckable t;
    QList<int> pre = {1};
    t.setModelAndCheckedO(&src, &pre);
    // Created after the load, so it counts only what the clicks and calls below emit.
    QSignalSpy spy(&t, &TreeObjCheckable::checkedSelectAll);
    // A partly checked box, clicked, checks everything.
    QCOMPARE(box(t)->checkState(), Qt::PartiallyChecked);
    box(t)->click();
    // Five ids for six objects, because Kamaz's id 2 is reported once.
    QCOMPARE(checkedOf(t), (QList<int>{1, 2, 3, 4, 5}));
    QCOMPARE(box(t)->checkState(), Qt::Checked);
    QCOMPARE(spy.size(), 1);
    // The signal carries the new state as a number: 2 for checked here, 0 after the next click.
    QCOMPARE(spy.at(0).at(0).toInt(), 2);
    box(t)->click();
    QVERIFY(checkedOf(t).isEmpty());
    QCOMPARE(spy.last().at(0).toInt(), 0);
    // Re-applied even when the box already shows checked.
    t.setCheckedSelectAll(2);
    t.setCheckedSelectAll(2);
    // Two clicks and two calls make four signals; the second call emits although the state didn't
    // change.
    QCOMPARE(spy.size(), 4);
    QCOMPARE(checkedOf(t).size(), 5);
}

void TestTreeObjCheckable::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("hits");
    QTest::addColumn<QString>("current");
    // Case is ignored, and both "Volvo" and "Volvo bus" begin with the text. The first hit in tree
    // order becomes current.
    QTest::newRow("prefix at every depth") << QStringLiteral("volvo") << 2 << QStringLiteral("Volvo");
    QTest::newRow("deep") << QStringLiteral("SCA") << 1 << QStringLiteral("Scania");
    QTest::newRow("group name") << QStringLiteral("Bus") << 1 << QStringLiteral("Buses");
    // "Volvo bus" contains the text but doesn't begin with it, so only "Buses" counts.
    QTest::newRow("inside a word is no hit") << QStringLiteral("bus") << 1 << QStringLiteral("Buses");
    QTest::newRow("nothing") << QStringLiteral("Zil") << 0 << QString();
    QTest::newRow("empty") << QString() << 0 << QString();
}

void TestTreeObjCheckable::search()
{
    QFETCH(QString, text);
    QFETCH(int, hits);
    QFETCH(QString, current);
    QStandardItemModel src;
    fill(src);
    TreeObjCheckable t;
    t.setModelAndCheckedO(&src, nullptr);
    // This first search makes Lada current. The rows without hits then prove that a new search
    // clears the old current item instead of leaving it.
    t.OnSearchTree(QStringLiteral("Lada"));
    t.OnSearchTree(text);
    QCOMPARE(t.Get_index_size(), hits);
    QCOMPARE(t.getTreeView()->currentIndex().data().toString(), current);
}

void TestTreeObjCheckable::navigation()
{
    QStandardItemModel src;
    fill(src);
    TreeObjCheckable t;
    t.setModelAndCheckedO(&src, nullptr);
    // Finds the two Kamaz items and nothing else, which gives the shortest list that can be walked
    // and wrapped around.
    t.OnSearchTree(QStringLiteral("k"));
    QCOMPARE(t.Get_index_size(), 2);
    // Both hits have the same text, so the parent's name is needed to tell them apart.
    auto currentPath = [&] {
        const QModelIndex i = t.getTreeView()->currentIndex();
        return i.parent().data().toString() + QLatin1Char('/') + i.data().toString();
    };
    QCOMPARE(currentPath(), QStringLiteral("Trucks/Kamaz"));
    t.go_right();
    QCOMPARE(currentPath(), QStringLiteral("Buses/Kamaz"));
    t.go_right(); // past the last: the first
    QCOMPARE(currentPath(), QStringLiteral("Trucks/Kamaz"));
    t.go_left(); // before the first: the last
    QCOMPARE(currentPath(), QStringLiteral("Buses/Kamaz"));
    // Not on a hit: nothing moves.
    t.getTreeView()->setCurrentIndex(t.getTreeView()->model()->index(2, 0));
    t.go_right();
    QCOMPARE(t.getTreeView()->currentIndex().data().toString(), QStringLiteral("Lada"));
}

void TestTreeObjCheckable::filter()
{
    QStandardItemModel src;
    fill(src);
    TreeObjCheckable t;
    t.setModelAndCheckedO(&src, nullptr);
    // The only match lies two levels down, so Trucks and Deep have to be kept for its sake.
    t.setFilterStr(QStringLiteral("scania"));
    QAbstractItemModel* v = t.getTreeView()->model();
    QCOMPARE(v->rowCount(), 1);
    QCOMPARE(v->index(0, 0).data().toString(), QStringLiteral("Trucks"));
    // Filtering also opens the groups that are left, so that the match can be seen; clearing the
    // text closes them again.
    QVERIFY(t.getTreeView()->isExpanded(v->index(0, 0)));
    t.setFilterStr(QString());
    QCOMPARE(v->rowCount(), 3);
    QVERIFY(!t.getTreeView()->isExpanded(v->index(0, 0)));
}

void TestTreeObjCheckable::variantE_propagation_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("checked");
    // Unlike the other variant, this one reports the ids of checked groups too. In the first row
    // Trucks gives 10 and Scania 3, while "Deep" has id -1 and is left out. In the last row Buses
    // checks its Kamaz, the same id is then checked under Trucks, and so Trucks is checked as
    // well, but not Volvo.
    QTest::addColumn<QList<int>>("ids");
    // Checking an object checks every ancestor, and never its siblings.
    QTest::newRow("deep object")
        << QStringLiteral("Trucks/Deep/Scania") << 2
        << QStringList{QStringLiteral("Trucks"), QStringLiteral("Trucks/Deep"), QStringLiteral("Trucks/Deep/Scania")}
        << QList<int>{10, 3};
    // Every occurrence of an id follows, with its ancestors.
    QTest::newRow("object in two groups")
        << QStringLiteral("Buses/Kamaz") << 2
        << QStringList{QStringLiteral("Trucks"), QStringLiteral("Trucks/Kamaz"), QStringLiteral("Buses"),
                       QStringLiteral("Buses/Kamaz")}
        << QList<int>{10, 2, 20};
    // A group pushes its state down.
    QTest::newRow("group")
        << QStringLiteral("Buses") << 2
        << QStringList{QStringLiteral("Trucks"), QStringLiteral("Trucks/Kamaz"), QStringLiteral("Buses"),
                       QStringLiteral("Buses/Volvo bus"), QStringLiteral("Buses/Kamaz")}
        << QList<int>{10, 2, 20, 4};
}

void TestTreeObjCheckable::variantE_propagation()
{
    QFETCH(QString, path);
    QFETCH(int, state);
    QFETCH(QStringList, checked);
    QFETCH(QList<int>, ids);
    QStandardItemModel src;
    fill(src);
    TreeObjCheckableE t;
    t.setModelAndCheckedO(&src, nullptr);
    QStandardItemModel* m = own(t);
    // One change on one item; everything else compared below has to come from the widget's own
    // propagation.
    at(m, path.split(QLatin1Char('/')))->setCheckState(Qt::CheckState(state));
    const QStringList all = {QStringLiteral("Trucks"), QStringLiteral("Trucks/Volvo"), QStringLiteral("Trucks/Kamaz"),
                             QStringLiteral("Trucks/Deep"), QStringLiteral("Trucks/Deep/Scania"), QStringLiteral("Buses"),
                             QStringLiteral("Buses/Volvo bus"), QStringLiteral("Buses/Kamaz"), QStringLiteral("Lada")};
    // Goes over all nine nodes, so a node checked by mistake fails just like one that was missed.
    // Partly checked counts as not checked.
    for (const QString& p : all)
        QCOMPARE(stateOf(m, p) == Qt::Checked, checked.contains(p));
    QList<int> got;
    t.getCheckedObjs(&got);
    QCOMPARE(got, ids);
    // Unchecking the object again leaves its ancestors checked.
    if (!at(m, path.split(QLatin1Char('/')))->hasChildren()) {
        // Only for objects: the "Buses" row has children and skips this part.
        at(m, path.split(QLatin1Char('/')))->setCheckState(Qt::Unchecked);
        // section() cuts the path to its first name, for example "Trucks" from
        // "Trucks/Deep/Scania".
        QCOMPARE(stateOf(m, path.section(QLatin1Char('/'), 0, 0)), Qt::Checked);
    }
}

void TestTreeObjCheckable::variantE_selectAll()
{
    QStandardItemModel src;
    fill(src);
    TreeObjCheckableE t;
    QList<int> pre = {4};
    t.setModelAndCheckedO(&src, &pre);
    QCOMPARE(stateOf(own(t), QStringLiteral("Buses/Volvo bus")), Qt::Checked);
    // In this variant the box doesn't sum up the tree: with one object checked it stays unchecked
    // rather than partly checked.
    QCOMPARE(box(t)->checkState(), Qt::Unchecked);
    QSignalSpy spy(&t, &TreeObjCheckableE::checkedSelectAll);
    t.setCheckedSelectAll(2);
    QCOMPARE(spy.size(), 1);
    QList<int> got;
    t.getCheckedObjs(&got);
    // Groups and objects in tree order: 10 for Trucks, then its members, 20 for Buses, then 4 and
    // 5. Id 2 comes once and the -1 of "Deep" not at all.
    QCOMPARE(got, (QList<int>{10, 1, 2, 3, 20, 4, 5}));
    // The box already checked: nothing happens.
    t.setCheckedSelectAll(2);
    // The other variant emits again in this case; here a call that doesn't change the box is
    // silent.
    QCOMPARE(spy.size(), 1);
    // Any later check change clears the box without touching the tree.
    at(own(t), {QStringLiteral("Lada")})->setCheckState(Qt::Unchecked);
    // The box goes straight to unchecked, not to partly checked, although most of the tree is
    // still checked.
    QCOMPARE(box(t)->checkState(), Qt::Unchecked);
    t.getCheckedObjs(&got);
    // Seven ids less Lada's. The list held seven before the call, so it is refilled and not added
    // to.
    QCOMPARE(got.size(), 6);
}

// The trees and boxes are widgets, so the test needs a QApplication.
QTEST_MAIN(TestTreeObjCheckable)
#include "tst_treeobjcheckable.moc"
