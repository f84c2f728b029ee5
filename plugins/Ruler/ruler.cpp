/*
 * Measures distances along a line drawn on the map. OnActivate looks up the model and notifier of
 * the active map, connects the mouse signals and puts an empty trace into the model. A right click
 * then fixes a point, a mouse move drags the loose end, and Cancel runs DeleteLast. points, totals
 * and segments grow and shrink together, one entry per fixed point, while the trace holds one
 * vertex more for the loose end. A null trace means there is no line, and the mouse handlers then
 * do nothing.
 */
#include "plugins/Ruler/ruler.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTranslator>

#include "common/clientlanguage.h"
#include "common/clientprompter.h"
#include "plugins/Ruler/rulermessagebox.h"

// Outside any namespace: the macro declares the resource's initialiser.
static void initRulerResources()
{
    Q_INIT_RESOURCE(ruler);
}

Ruler::Ruler()
{
    // Registers the resource first, because the icon below is read from it.
    initRulerResources();
    const QString dir = clientApplicationDir();
    translator = new QTranslator(this);
    // Installed before the first tr() below, so the action and the box get translated texts.
    if (loadClientTranslation(translator, dir, dir + QStringLiteral("/plugins"), QStringLiteral("Ruler")))
        QCoreApplication::installTranslator(translator);

    const QIcon icon(QStringLiteral(":/Pic/resources/ruler.png"));
    rulerAction = new QAction(icon, tr("Ruler"), nullptr);
    rulerAction->setObjectName(QStringLiteral("rulerAction"));
    rulerAction->setCheckable(true);
    rulerAction->setWhatsThis(QStringLiteral("Ruler"));
    connect(rulerAction, &QAction::toggled, this, &Ruler::OnActivate);
    actions.append(rulerAction);

    box = new RulerMessageBox;
    box->totalCaption->setText(tr("All distance: "));
    box->segmentCaption->setText(tr("Last segment: "));
    box->setWindowTitle(tr("Ruler"));
    box->cancelButton->setText(tr("Cancel"));
    box->setWindowIcon(icon);
    box->hide();
    connect(box->cancelButton, &QPushButton::clicked, this, &Ruler::DeleteLast);
}

Ruler::~Ruler()
{
    // Takes the line out of the map's model before the rest goes. The box and the action have no
    // parent, so they are freed here.
    ClearTrace();
    delete box;
    delete rulerAction;
}

QWidget* Ruler::MessageBox() const
{
    return box;
}

QString Ruler::DistanceText(double km)
{
    // Exactly 1 km still counts as metres: 1.0 gives "1000 m.", 1.5 gives "1.5 km". Both forms
    // keep six significant digits, so 0.30056276 gives "300.563 m.".
    if (km > 1)
        return tr("%1 km").arg(km, 0, 'g', 6);
    return tr("%2 m.").arg(km * 1000, 0, 'g', 6);
}

void Ruler::OnActivate(bool on)
{
    // Must run before the lookups below: it needs the old model and notifier to remove the
    // previous line.
    ClearTrace();
    map = host ? host->GetMapInterface() : nullptr;
    model = map ? map->GetMapModel(activeMap) : nullptr;
    if (notifier) {
        disconnect(notifier, &Notifyer::OnMapMouseDownSignal, this, &Ruler::OnMapMouseDown);
        disconnect(notifier, &Notifyer::OnMapMouseMoveSignal, this, &Ruler::OnMapMouseMove);
    }
    notifier = map ? map->GetMapNotifyer(activeMap) : nullptr;
    if (on && (!model || !notifier)) {
        // No map window to draw on: the action goes back off without running this again.
        const QSignalBlocker block(rulerAction);
        rulerAction->setChecked(false);
        on = false;
    }
    if (notifier) {
        // Also connected when switching off, where the null trace makes the handlers return at
        // once.
        connect(notifier, &Notifyer::OnMapMouseDownSignal, this, &Ruler::OnMapMouseDown, Qt::UniqueConnection);
        connect(notifier, &Notifyer::OnMapMouseMoveSignal, this, &Ruler::OnMapMouseMove, Qt::UniqueConnection);
    }
    points.clear();
    totals.clear();
    segments.clear();
    if (on) {
        AddPrimitives();
        box->totalValue->setText(QStringLiteral(" "));
        return;
    }
    model = nullptr;
    box->hide();
}

void Ruler::AddPrimitives()
{
    if (region || !model)
        return;
    trace = new MapQt::MapTrace;
    trace->pen = new QPen(QBrush(Qt::blue), 3, Qt::SolidLine);
    trace->visible = true;
    trace->flag2 = false;
    trace->traceFlag = false;
    object = new MapQt::MapObject;
    object->visible = true;
    object->flag2 = false;
    object->primitives.append(trace);
    layer = new MapQt::MapLayer;
    layer->objects.append(object);
    region = new MapQt::MapRegion;
    region->layers.append(layer);
    // Takes out a region already stored under the key before the new one goes in.
    model->removeRegion(MapQt::RegionRuler);
    model->insert(MapQt::RegionRuler, region);
}

void Ruler::ClearTrace()
{
    total = 0;
    points.clear();
    if (!region)
        return;
    if (!notifier) {
        // The map window is gone, and its model freed the drawing with it.
        model = nullptr;
        region = nullptr;
        layer = nullptr;
        object = nullptr;
        trace = nullptr;
        return;
    }
    // The key may hold another region by now, so only the ruler's own is removed from the model.
    if (model && model->value(MapQt::RegionRuler) == region)
        model->remove(MapQt::RegionRuler);
    delete region;
    region = nullptr;
    layer = nullptr;
    object = nullptr;
    trace = nullptr;
}

void Ruler::setTracePoints(const QVector<QPoint>& pts)
{
    trace->setPoints(pts);
}

void Ruler::showTexts(double segment)
{
    box->totalValue->setText(DistanceText(total));
    box->segmentValue->setText(DistanceText(segment));
}

void Ruler::OnMapMouseDown(int x, int y, QMouseEvent* event)
{
    if (!trace || !event || event->button() != Qt::RightButton)
        return;
    const QPoint p(x, y);
    if (!points.isEmpty() && points.last() == p)
        return;
    points.append(p);
    QVector<QPoint> pts = points.toVector();
    // The new point is entered twice: the second copy is the loose end that later mouse moves
    // overwrite.
    pts.append(p);
    setTracePoints(pts);
    double segment = 0;
    if (points.size() > 1) {
        box->show();
        const QPoint& a = points.at(points.size() - 2);
        segment = host->GetDistance(a.x(), a.y(), x, y);
    }
    total += segment;
    totals.append(total);
    segments.append(segment);
    showTexts(segment);
}

void Ruler::OnMapMouseMove(int x, int y, QMouseEvent*)
{
    if (!trace || trace->count == 0)
        return;
    // Moves the last vertex only. points stays as it is, so the distances don't change until the
    // next click.
    trace->points[trace->count - 1] = QPoint(x, y);
    if (map)
        map->FastRepaintMap(activeMap);
}

void Ruler::DeleteLast()
{
    if (!notifier)
        ClearTrace(); // its map window is gone
    if (!trace)
        return;
    if (trace->count > 0) {
        // Read before setTracePoints replaces the vertices, so the loose end stays under the
        // mouse. A, B, C, loose becomes A, B, loose; with no fixed point left, the trace is
        // emptied.
        const QPoint loose = trace->points[trace->count - 1];
        const int n = points.size();
        if (n > 0)
            points.removeLast();
        QVector<QPoint> pts = points.toVector();
        if (n > 0)
            pts.append(loose);
        setTracePoints(pts);
        if (n > 0 && map)
            map->FastRepaintMap(activeMap);
    }
    double segment = 0;
    if (!totals.isEmpty()) {
        totals.removeLast();
        segments.removeLast();
    }
    if (!totals.isEmpty()) {
        // The stored sums are reused instead of subtracting: totals 0, 1.1132, 1.41376 fall back
        // to 1.1132.
        total = totals.last();
        segment = segments.last();
    } else {
        total = 0;
    }
    showTexts(segment);
}
