// Ruler: the distance texts, and the real plug-in in the client host beside the real map plug-in,
// driven through the map window's notifier as the map sends its mouse events.

#include "plugins/Ruler/ruler.h"
#include "shell/testing/hostfixture.h"

#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QtTest>

namespace {
// The host's sphere: radius 6378.14 km; along the equator or a meridian d = R * angle.
// A (0, 0) to B (0.01 deg east): 6378.14 * 0.01 * pi / 180 = 1.1131954 km -> "1.1132 km".
// B to C (0.0027 deg north): 6378.14 * 0.0027 * pi / 180 = 0.3005628 km -> "300.563 m.".
// A-B-C: 1.1131954 + 0.3005628 = 1.4137582 km -> "1.41376 km".
const QPoint A(0, 0), B(100000, 0), C(100000, 27000);

// Sends a click through the notifier. Ruler reads the map coordinates from the signal's arguments
// and only the button from the event, so the fixed position (10, 10) has no effect.
void press(Notifyer* n, QPoint p, Qt::MouseButton button = Qt::RightButton)
{
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(10, 10), button, button, Qt::NoModifier);
    emit n->OnMapMouseDownSignal(p.x(), p.y(), &e);
}

// The event carries no button, as in a plain hover; the loose end follows the signal's
// coordinates.
void moveTo(Notifyer* n, QPoint p)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(10, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    emit n->OnMapMouseMoveSignal(p.x(), p.y(), &e);
}

// Copies the vertices of the ruler's trace on map 0. If the region isn't exactly one layer with
// one object and one primitive, the result is the single point (-1, -1), which a comparison can
// tell from an empty trace.
QVector<QPoint> tracePoints(MapInterface* map)
{
    MapQt::MapRegion* r = map->GetMapModel(0)->region(MapQt::RegionRuler);
    if (!r || r->layers.size() != 1 || r->layers[0]->objects.size() != 1
        || r->layers[0]->objects[0]->primitives.size() != 1)
        return {QPoint(-1, -1)};
    auto* t = static_cast<MapQt::MapTrace*>(r->layers[0]->objects[0]->primitives[0]);
    return QVector<QPoint>(t->points, t->points + t->count);
}
} // namespace

class TestRuler : public QObject
{
    Q_OBJECT
private slots:
    void distanceText_data();
    void distanceText();
    void lineInHost();
    void switching();
    void noMap();

private:
    QObject* start(HostFixture& f, bool withMap);
};

void TestRuler::distanceText_data()
{
    QTest::addColumn<double>("km");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero in metres") << 0.0 << "0 m.";
    // The limit itself belongs to the metre form, since the test in DistanceText is a strict
    // "greater than".
    QTest::newRow("exactly 1 km in metres") << 1.0 << "1000 m.";
    QTest::newRow("300 m") << 0.3 << "300 m.";
    QTest::newRow("above 1 km") << 1.5 << "1.5 km";
    // Six digits are counted over the whole number, not after the point: 123.4567891 keeps three
    // decimals.
    QTest::newRow("six significant digits") << 123.4567891 << "123.457 km";
    QTest::newRow("metres, six digits") << 0.30056276 << "300.563 m.";
}

void TestRuler::distanceText()
{
    QFETCH(double, km);
    QFETCH(QString, text);
    QCOMPARE(Ruler::DistanceText(km), text);
}

// Starts the host with the ruler, and with the map plug-in if asked, then finds the ruler by its
// Name(). Returns null when the host doesn't start or the plug-in isn't in its list, so callers
// check the result first.
QObject* TestRuler::start(HostFixture& f, bool withMap)
{
    QList<QPair<QString, QString>> plugins{{QStringLiteral(RULER_PLUGIN), QStringLiteral("libRuler.so")}};
    if (withMap)
        plugins.append({QStringLiteral(LUMO_PLUGIN), QStringLiteral("libLumo.so")});
    if (!f.start(plugins))
        return nullptr;
    for (VeltPlugin* p : qAsConst(*f.host->GetPlugins()))
        if (p->plugin->Name() == QLatin1String("RulerPlugin"))
            return p->object;
    return nullptr;
}

void TestRuler::lineInHost()
{
    HostFixture f;
    QObject* ruler = start(f, true);
    QVERIFY(ruler);
    auto* pi = qobject_cast<PluginInterface*>(ruler);
    QAction* action = pi->ListActions()->value(0);
    QVERIFY(action && action->isCheckable());
    QCOMPARE(action->whatsThis(), QStringLiteral("Ruler"));
    QVERIFY(!action->icon().isNull());
    MapInterface* map = f.host->GetMapInterface();
    QVERIFY(map);
    Notifyer* n = map->GetMapNotifyer(0);
    QWidget* box = nullptr;
    // Called by name through the meta-object, because the ruler is held here as a plain QObject
    // from the loaded library.
    QMetaObject::invokeMethod(ruler, "MessageBox", Q_RETURN_ARG(QWidget*, box));
    auto* total = box->findChild<QLabel*>(QStringLiteral("totalValue"));
    auto* segment = box->findChild<QLabel*>(QStringLiteral("segmentValue"));

    // Stored under 250: whatever held the key is replaced.
    map->GetMapModel(0)->insert(MapQt::RegionRuler, new MapQt::MapRegion);
    action->setChecked(true);
    QCOMPARE(tracePoints(map), QVector<QPoint>());
    // Uses the number 250 instead of the constant, so a change of the key's value would show up
    // here.
    auto* t = static_cast<MapQt::MapTrace*>(map->GetMapModel(0)->region(250)->layers[0]->objects[0]->primitives[0]);
    QCOMPARE(t->pen->color(), QColor(Qt::blue));
    QCOMPARE(t->pen->width(), 3);
    QVERIFY(!t->brush);
    QCOMPARE(total->text(), QStringLiteral(" "));

    press(n, A, Qt::LeftButton); // other buttons add nothing
    QCOMPARE(tracePoints(map), QVector<QPoint>());
    press(n, A);
    QCOMPARE(tracePoints(map), (QVector<QPoint>{A, A}));
    QVERIFY(!box->isVisible());
    QCOMPARE(total->text(), QStringLiteral("0 m."));
    QCOMPARE(segment->text(), QStringLiteral("0 m."));
    // A move replaces the loose copy of A and leaves the fixed A alone.
    moveTo(n, QPoint(5, 6));
    QCOMPARE(tracePoints(map), (QVector<QPoint>{A, QPoint(5, 6)}));
    // The loose end is at (5, 6) now, yet the click is still ignored, because the comparison is
    // with the last fixed point.
    press(n, A); // repeated click on the last point
    QCOMPARE(tracePoints(map).size(), 2);

    press(n, B);
    QVERIFY(box->isVisible());
    QCOMPARE(total->text(), QStringLiteral("1.1132 km"));
    QCOMPARE(segment->text(), QStringLiteral("1.1132 km"));
    // Only the last segment drops below 1 km, so the two labels show different units at the same
    // time.
    press(n, C);
    QCOMPARE(tracePoints(map), (QVector<QPoint>{A, B, C, C}));
    QCOMPARE(total->text(), QStringLiteral("1.41376 km"));
    QCOMPARE(segment->text(), QStringLiteral("300.563 m."));

    auto* cancel = box->findChild<QPushButton*>();
    // Parks the loose end away from C, to show that Cancel removes C and keeps the loose end where
    // the mouse left it.
    moveTo(n, QPoint(7, 8));
    cancel->click();
    QCOMPARE(tracePoints(map), (QVector<QPoint>{A, B, QPoint(7, 8)}));
    QCOMPARE(total->text(), QStringLiteral("1.1132 km"));
    QCOMPARE(segment->text(), QStringLiteral("1.1132 km"));
    // Two more cancels take B and then A. The loose end alone remains, and the total returns to
    // zero.
    cancel->click();
    cancel->click();
    QCOMPARE(tracePoints(map), (QVector<QPoint>{QPoint(7, 8)}));
    QCOMPARE(total->text(), QStringLiteral("0 m."));
    // With no fixed point left, a further cancel removes the loose end too and must cope with
    // empty lists.
    cancel->click(); // no point left
    QCOMPARE(tracePoints(map), QVector<QPoint>());
    QCOMPARE(total->text(), QStringLiteral("0 m."));
    QCOMPARE(segment->text(), QStringLiteral("0 m."));
    // Cancelling doesn't close the box; switching the action off does.
    QVERIFY(box->isVisible());

    action->setChecked(false);
    QVERIFY(!map->GetMapModel(0)->contains(MapQt::RegionRuler));
    QVERIFY(!box->isVisible());
    // The notifier may still be connected at this point, but without a trace the click must not
    // bring the region back.
    press(n, A); // off: nothing
    QVERIFY(!map->GetMapModel(0)->contains(MapQt::RegionRuler));
}

void TestRuler::switching()
{
    HostFixture f;
    QObject* ruler = start(f, true);
    QVERIFY(ruler);
    QAction* action = qobject_cast<PluginInterface*>(ruler)->ListActions()->value(0);
    MapInterface* map = f.host->GetMapInterface();
    Notifyer* n = map->GetMapNotifyer(0);
    // Three full on and off rounds before the final switch on. Repeated connections would make the
    // clicks below count more than once.
    for (int i = 0; i < 3; ++i) {
        action->setChecked(true);
        action->setChecked(false);
    }
    action->setChecked(true);
    // Connected once however often switched: one click, one point.
    press(n, A);
    press(n, B);
    QCOMPARE(tracePoints(map), (QVector<QPoint>{A, B, B}));
    // Switching off and on again must start with an empty line, without A and B from the round
    // before.
    action->setChecked(false);
    action->setChecked(true);
    QCOMPARE(tracePoints(map), QVector<QPoint>());
}

void TestRuler::noMap()
{
    // A host without the map plug-in: switching on finds no model and the action goes back off.
    HostFixture f;
    QObject* ruler = start(f, false);
    QVERIFY(ruler);
    QAction* action = qobject_cast<PluginInterface*>(ruler)->ListActions()->value(0);
    action->setChecked(true);
    QVERIFY(!action->isChecked());
    // Tried twice: the first refusal must leave the action unchecked, so that a second switch on
    // is a real change and is refused again.
    action->setChecked(true);
    QVERIFY(!action->isChecked());
}

QTEST_MAIN(TestRuler)
#include "tst_ruler.moc"
