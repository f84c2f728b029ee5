// Show on map: the graphic objects linked to a semantic object as blue traces in the highlight,
// the links window listing them, and the zoom to one link or to all of them.
#include "plugins/Find/find.h"

#include <QStandardItemModel>

#include <memory>

#include "common/clientprompter.h"
#include "mapstore/filebase.h"
#include "mapstore/mapdb.h"
#include "mapstore/mvcore.h"
#include "mapstore/semlinks.h"
#include "plugins/Find/graphlinksdialog.h"

namespace {

// The graph links of an object: file base values of the field named "Графические ссылки"
// (none without that template or field), database "Sem_Graph" rows.
QList<qint64> graphLinks(MSemObject* obj, int baseType)
{
    QList<qint64> ids;
    if (baseType == 1)
        return get_graph_ids(obj);
    if (baseType != 0)
        return ids;
    MSemBase* base = open_global_sem_base();
    const MTemplate* t = base && base->templates ? base->templates->FindTemplateByNum(obj->templateNo) : nullptr;
    const MTemplateField* f = t ? t->FindTmpltFldByName(QString::fromUtf8("Графические ссылки")) : nullptr;
    const MSem* s = f ? obj->FindSemByNum(f->fieldNo) : nullptr;
    if (!s || s->valueSize() != 8)
        return ids;
    for (int i = 0; i < s->GetQua(); ++i) {
        qint64 id;
        memcpy(&id, s->Get(i), 8);
        ids << id;
    }
    return ids;
}

struct Box
{
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool meets(const Box& o) const { return minX <= o.maxX && maxX >= o.minX && minY <= o.maxY && maxY >= o.minY; }
    Box united(const Box& o) const
    {
        return {qMin(minX, o.minX), qMin(minY, o.minY), qMax(maxX, o.maxX), qMax(maxY, o.maxY)};
    }
    double diagonal() const { return Distance(minX, minY, maxX, maxY); }
    int scale() const { return CalculateScale(minX, minY, maxX, maxY); }
};

// The box of a trace; false for a trace without points (its box would be unwritten values).
bool traceBox(const MapQt::MapPrimitive* p, Box* box)
{
    const auto* t = dynamic_cast<const MapQt::MapTrace*>(p);
    if (!t || t->count <= 0 || !t->points)
        return false;
    QVector<int> xy;
    xy.reserve(t->count * 2);
    for (int i = 0; i < t->count; ++i)
        xy << t->points[i].x() << t->points[i].y();
    GetExtreems(xy.data(), t->count, &box->minX, &box->minY, &box->maxX, &box->maxY);
    return true;
}

} // namespace

void Find::OnShowOnMap(MSemObject* object)
{
    delete mapLinksDialog;
    mapLinksDialog = new GraphLinksDialog(nullptr);
    mapLinksDialog->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
    mapLinksDialog->move(250, 200);
    mapLinksDialog->resize(140, 140);
    mapLinksDialog->setWindowTitle(tr("Links"));
    connect(mapLinksDialog, &GraphLinksDialog::OnClicked, this, &Find::GraphLinksClicked);
    const QList<qint64> ids = object ? graphLinks(object, baseType) : QList<qint64>();
    if (ids.isEmpty()) {
        ClientPrompter::active()->information(nullptr, tr("Find"), tr("There is no graph object linked. Nothing's been found!"));
        return;
    }
    std::unique_ptr<MGraphObjects> gos(baseType == 0 ? GetObjsByGraphId(ids) : get_ObjsByGraphId(ids));
    if (kernelInterface)
        mapInterface = kernelInterface->GetMapInterface();
    if (mapInterface) {
        mapModel = mapInterface->GetMapModel(activeMap);
        notifyer = mapInterface->GetMapNotifyer(activeMap);
    }
    if (highlightObject)
        ClearHighlightTraces();
    MapQt::MapObject* shown = EnsureHighlight();
    if (!gos || gos->isEmpty()) {
        ClientPrompter::active()->information(nullptr, tr("Find"),
                                              tr("There is no object linked though link exists. Nothing's been found!"));
        return;
    }
    gos->DeleteRepetitions();
    QList<MapQt::MapTrace*> traces;
    for (MGraphObject* o : *gos->list) {
        int count = 0;
        int* points = o->getExtern(&count);
        // An object without points gets no trace and no row: link numbers stay trace numbers.
        if (MapQt::MapTrace* t = NewHighlightTrace(points, count))
            traces << t;
    }
    const int n = traces.size();
    if (n > 1) {
        mapLinksDialog->rowModel->clear();
        auto* all = new QStandardItem(tr("showAll"));
        all->setData(-1, LinkRole);
        mapLinksDialog->rowModel->setItem(0, 0, all);
    }
    for (int i = 0; i < n; ++i) {
        if (n > 1) {
            auto* row = new QStandardItem(tr("link%0").replace(QStringLiteral("%0"), QString::number(i)));
            row->setData(i, LinkRole);
            mapLinksDialog->rowModel->setItem(i + 1, 0, row);
        }
        if (shown)
            shown->primitives.append(traces.at(i));
        else
            delete traces.at(i);
    }
    if (n > 1)
        mapLinksDialog->show();
    GraphLinksClicked(-1);
    if (mapInterface)
        mapInterface->FastRepaintMap(activeMap);
    shineTimer.start();
}

void Find::GraphLinksClicked(int index)
{
    if (!highlightObject || !mapInterface)
        return;
    const QList<MapQt::MapPrimitive*>& traces = highlightObject->primitives;
    Box box;
    if (index >= 0) {
        // A row of a link that is gone (Esc, another map) leaves the map as it is.
        if (index >= traces.size() || !traceBox(traces.at(index), &box))
            return;
    } else {
        bool any = false;
        int running = 0;
        for (const MapQt::MapPrimitive* p : traces) {
            Box b;
            if (!traceBox(p, &b))
                continue;
            const int s = b.scale();
            if (!any) {
                box = b;
                running = s;
                any = true;
                continue;
            }
            if (s <= running)
                continue;
            if (b.meets(box) || b.diagonal() <= box.diagonal())
                box = box.united(b);
            else
                box = b;
            running = s;
        }
        if (!any)
            return;
    }
    const int scale = qMax(60, box.scale());
    mapInterface->SetScale(scale, activeMap, mapInterface->GetActiveMap(activeMap));
    mapInterface->SetMapCoordinate(box.minX / 2 + box.maxX / 2, box.minY / 2 + box.maxY / 2, activeMap,
                                   mapInterface->GetActiveMap(activeMap));
    mapInterface->FastRepaintMap(activeMap);
}
