// The alarm-zone editor over a map of the test's own: which zones draw (only checked zones
// without sub-layers, each object once), one repaint for a cascade of check changes, "Select all"
// against single unchecks, the selection action following the current item, the drawn objects
// taken off the map before the dialog's tree is rebuilt, and short tree answers.

#include "plugins/Alarms/alarmzoneeditor.h"
#include "plugins/Alarms/supportalarmzones.h"
#include "plugins/operative/bindtomapmodel.h"
#include "plugins/operative/dialogselectgraphobj.h"
#include "plugins/operative/graphics/graphobject.h"
#include "plugins/operative/tests/operativerig.h"

#include <QAction>
#include <QCheckBox>
#include <QTreeView>
#include <QtTest>

namespace {

GraphObData* square(int id, int x, int y)
{
    auto* o = new GraphObData(GraphObData::Polygone, id);
    o->desc = QStringLiteral("sq%1").arg(id);
    o->points = {{x, y}, {x + 1000, y}, {x + 1000, y + 1000}, {x, y + 1000}};
    return o;
}

// Objects layer 30 with squares 101, 102 and 103.
QByteArray graphTree()
{
    QList<GraphObData*> objs{square(101, 0, 0), square(102, 5000, 0), square(103, 0, 5000)};
    const QByteArray b = oprig::v11([&](QDataStream& s) {
        s << qint32(1) << qint32(30) << QStringLiteral("Objects") << qint32(3) << qint32(0) << qint32(objs.size());
        for (const GraphObData* o : qAsConst(objs))
            s << o;
        s << qint32(0);
    });
    qDeleteAll(objs);
    return b;
}

// "Top" (its own list {103}) with sub-zones "A" {101} and "B" {102, 101}; "C" {} beside it.
QByteArray zoneTree()
{
    return oprig::v11([](QDataStream& s) {
        s << qint32(2);
        s << qint32(40) << QStringLiteral("Top") << qint32(3);
        s << qint32(2) << qint32(41) << QStringLiteral("A") << qint32(3) << qint32(0) << QList<int>{101};
        s << qint32(42) << QStringLiteral("B") << qint32(3) << qint32(0) << QList<int>{102, 101};
        s << QList<int>{103};
        s << qint32(43) << QStringLiteral("C") << qint32(3) << qint32(0) << QList<int>();
        s << QList<int>();
    });
}

} // namespace

class TestAlarmsZones : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cascadeDrawsOnceAndOnlyLeaves_data();
    void cascadeDrawsOnceAndOnlyLeaves();
    void uncheckKeepsOtherZones();
    void selectActionFollowsCurrent();
    void reloadTakesObjectsOffFirst();
    void shortTreeAnswers_data();
    void shortTreeAnswers();

private:
    QStandardItem* zone(const QString& name) const
    {
        const QModelIndexList f = editor->model()->match(editor->model()->index(0, 0), Qt::DisplayRole, name, 1,
                                                         Qt::MatchExactly | Qt::MatchRecursive);
        return f.isEmpty() ? nullptr : editor->model()->itemFromIndex(f.first());
    }
    int repaints() const { return map->repaints[0]; }
    // The primitives the operative drawing object lists (the old objects' would be freed ones).
    int drawnPrimitives() const { return binding->mapObject1()->primitives.size(); }

    std::unique_ptr<oprig::Map> map;
    std::unique_ptr<oprig::Kernel> kernel;
    std::unique_ptr<BindToMapModel> binding;
    std::unique_ptr<AlarmZoneEditor> editor;
};

void TestAlarmsZones::init()
{
    map.reset(new oprig::Map(1));
    kernel.reset(new oprig::Kernel);
    kernel->map = map.get();
    binding.reset(new BindToMapModel);
    binding->setupMap(kernel.get(), 0);
    QVERIFY(binding->isBound());
    editor.reset(new AlarmZoneEditor(binding.get()));
    QVERIFY(editor->loadZoneTree(zoneTree()));
    editor->loadGraphObjects(graphTree());
    QCOMPARE(editor->model()->rowCount(), 2);
}

void TestAlarmsZones::cleanup()
{
    editor.reset();
    binding.reset();
    kernel.reset();
    map.reset();
}

void TestAlarmsZones::cascadeDrawsOnceAndOnlyLeaves_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QList<int>>("shown");
    QTest::newRow("Top checked: its sub-zones, not its own list; 101 once") << "Top" << QList<int>{101, 102};
    QTest::newRow("Select all") << "all" << QList<int>{101, 102};
    QTest::newRow("B alone: in its order") << "B" << QList<int>{102, 101};
    QTest::newRow("C: an empty zone") << "C" << QList<int>();
}

void TestAlarmsZones::cascadeDrawsOnceAndOnlyLeaves()
{
    QFETCH(QString, gesture);
    const int before = repaints();
    if (gesture == QLatin1String("all"))
        editor->selectAll()->setChecked(true);
    else
        zone(gesture)->setCheckState(Qt::Checked);
    QCOMPARE(repaints(), before + 1);
    QTEST(editor->shownObjects(), "shown");
    QFETCH(QList<int>, shown);
    QList<GraphObject*> found;
    editor->dialog()->findGObjById(&shown, &found);
    for (GraphObject* o : qAsConst(found))
        QVERIFY(o->isOn(binding->mapObject1()));
    QList<int> top{103};
    found.clear();
    editor->dialog()->findGObjById(&top, &found);
    QCOMPARE(found.size(), 1);
    QVERIFY(!found.first()->isOn(binding->mapObject1()));
}

void TestAlarmsZones::uncheckKeepsOtherZones()
{
    editor->selectAll()->setChecked(true);
    QVERIFY(zone("C")->checkState() == Qt::Checked);
    zone("A")->setCheckState(Qt::Unchecked);
    QVERIFY(!editor->selectAll()->isChecked());
    QCOMPARE(zone("C")->checkState(), Qt::Checked);
    QCOMPARE(zone("B")->checkState(), Qt::Checked);
    QCOMPARE(editor->shownObjects(), (QList<int>{102, 101}));
    editor->selectAll()->setChecked(false); // already off: nothing changes
    QCOMPARE(zone("B")->checkState(), Qt::Checked);
}

void TestAlarmsZones::selectActionFollowsCurrent()
{
    editor->view()->setCurrentIndex(zone("Top")->index());
    QVERIFY(!editor->selectAction()->isEnabled());
    editor->view()->setCurrentIndex(zone("A")->index());
    QVERIFY(editor->selectAction()->isEnabled());
}

// The dialog's tree is rebuilt while zone B is drawn: the old objects leave the map before they
// go, and the new ones of the checked zone are drawn.
void TestAlarmsZones::reloadTakesObjectsOffFirst()
{
    zone("B")->setCheckState(Qt::Checked);
    const QList<MapQt::MapPrimitive*> old = binding->mapObject1()->primitives;
    QVERIFY(!old.isEmpty());
    editor->loadGraphObjects(graphTree());
    QCOMPARE(drawnPrimitives(), old.size());
    QList<int> ids{101, 102};
    QList<GraphObject*> found;
    editor->dialog()->findGObjById(&ids, &found);
    for (GraphObject* o : qAsConst(found))
        QVERIFY(o->isOn(binding->mapObject1()));
    zone("B")->setCheckState(Qt::Unchecked);
    QCOMPARE(drawnPrimitives(), 0);
    // A zone tree without any layer for the operator hides everything drawn.
    zone("A")->setCheckState(Qt::Checked);
    QVERIFY(!editor->loadZoneTree(oprig::v11([](QDataStream& s) { s << qint32(0); })));
    QCOMPARE(drawnPrimitives(), 0);
    QVERIFY(editor->shownObjects().isEmpty());
}

void TestAlarmsZones::shortTreeAnswers_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("rows");
    const QByteArray full = zoneTree();
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("a million layers announced, none present")
        << oprig::v11([](QDataStream& s) { s << qint32(1000000); }) << 0;
    QTest::newRow("id list cut short") << full.left(full.size() - 12) << 2;
    QTest::newRow("whole") << full << 2;
}

void TestAlarmsZones::shortTreeAnswers()
{
    QFETCH(QByteArray, data);
    editor->loadZoneTree(data);
    QTEST(editor->model()->rowCount(), "rows");
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    GraphObject::init();
    TestAlarmsZones t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_alarms_zones.moc"
