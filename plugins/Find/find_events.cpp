// Map event slots: the time of the last dynamic-object event, the mouse position for hints, the
// highlight (made, blinked, cleared), Esc on the map and the change of the active map window.
#include "plugins/Find/find.h"

#include <QColor>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPen>
#include <QSplitter>
#include <QToolTip>
#include <QWidget>

#include "plugins/Find/graphlinksdialog.h"

void Find::OnMapPrimitivesClicked(QList<MapPrimitiveRib>* lst, int x, int y, QMouseEvent* e)
{
    Q_UNUSED(lst);
    Q_UNUSED(x);
    Q_UNUSED(y);
    Q_UNUSED(e);
    lastMapEventTime = QDateTime::currentDateTime();
}

void Find::OnMapPrimitivesHinted(QList<MapPrimitiveRib>* lst, int x, int y)
{
    Q_UNUSED(lst);
    Q_UNUSED(x);
    Q_UNUSED(y);
    lastMapEventTime = QDateTime::currentDateTime();
}

void Find::OnDynamicObjectsClicked(QList<MapPrimitiveRib>* lst)
{
    Q_UNUSED(lst);
    lastMapEventTime = QDateTime::currentDateTime();
}

void Find::OnDynamicObjectsHinted(QList<MapPrimitiveRib>* lst)
{
    Q_UNUSED(lst);
    lastMapEventTime = QDateTime::currentDateTime();
}

void Find::OnMapMouseMove(int x, int y, QMouseEvent* e)
{
    Q_UNUSED(x);
    Q_UNUSED(y);
    if (e)
        mouseGlobalPos = e->globalPos();
    QToolTip::showText(QPoint(0, 0), QString());
}

void Find::OnShineTimeOut()
{
    if (highlightObject) {
        for (MapQt::MapPrimitive* p : qAsConst(highlightObject->primitives)) {
            if (!p || !p->pen)
                continue;
            p->pen->setColor(p->pen->color() == QColor(Qt::blue) ? QColor(Qt::white) : QColor(Qt::blue));
        }
    }
    if (mapInterface)
        mapInterface->FastRepaintMap(activeMap);
}

void Find::ClearDynamicObjs()
{
    if (!highlightRegion)
        return;
    // The region is taken from the model it was put into, which need not be the active one now.
    if (highlightModel && highlightModel->value(HighlightRegionKey) == highlightRegion)
        highlightModel->remove(HighlightRegionKey);
    delete highlightRegion; // frees its layers, objects and primitives
    highlightRegion = nullptr;
    highlightLayer = nullptr;
    highlightObject = nullptr;
    highlightModel = nullptr;
}

MapQt::MapObject* Find::EnsureHighlight()
{
    if (highlightRegion && highlightModel == mapModel)
        return highlightObject;
    // A highlight left in another window's model goes before one is made here.
    ClearDynamicObjs();
    if (!mapModel)
        return nullptr;
    highlightRegion = new MapQt::MapRegion;
    highlightLayer = new MapQt::MapLayer;
    highlightObject = new MapQt::MapObject;
    highlightObject->visible = true;
    highlightLayer->objects.append(highlightObject);
    highlightRegion->layers.append(highlightLayer);
    // Another region under the key (not ours) is freed by the model's own rule.
    delete mapModel->take(HighlightRegionKey);
    mapModel->insert(HighlightRegionKey, highlightRegion);
    highlightModel = mapModel;
    return highlightObject;
}

void Find::ClearHighlightTraces()
{
    if (!highlightObject)
        return;
    while (!highlightObject->primitives.isEmpty())
        MapQt::deletePrimitive(highlightObject->primitives.takeFirst());
}

MapQt::MapTrace* Find::NewHighlightTrace(const int* points, int count)
{
    if (!points || count < 1)
        return nullptr;
    auto* trace = new MapQt::MapTrace;
    trace->visible = true;
    trace->pen = new QPen(QColor(Qt::blue), 3);
    trace->brush = nullptr;
    trace->points = new QPoint[count];
    trace->count = count;
    for (int i = 0; i < count; ++i)
        trace->points[i] = QPoint(points[2 * i], points[2 * i + 1]);
    return trace;
}

void Find::sEscape()
{
    shineTimer.stop();
    ClearDynamicObjs();
    if (mapInterface)
        mapInterface->FastRepaintMap(activeMap);
    if (infoLinksDialog)
        infoLinksDialog->close();
}

void Find::ChangeActiveMapModel(int index)
{
    if (index >= 0 && index < tabWidgets.size()) {
        ClearDynamicObjs();
        if (kernelInterface && (mapInterface = kernelInterface->GetMapInterface())) {
            mapModel = mapInterface->GetMapModel(index);
            notifyer = mapInterface->GetMapNotifyer(index);
        }
        if (QLayout* layout = tabWidgets.at(index)->layout())
            layout->addWidget(splitter);
    }
    activeMap = index;
}

int Find::AddHighlightTrace(const QList<int>& points)
{
    MapQt::MapObject* object = EnsureHighlight();
    if (!object)
        return -1;
    const QVector<int> xy = points.toVector();
    if (MapQt::MapTrace* trace = NewHighlightTrace(xy.constData(), xy.size() / 2))
        object->primitives.append(trace);
    shineTimer.start();
    return object->primitives.size();
}
