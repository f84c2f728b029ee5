// The map-click inspector: what lies under a click, in the information window, highlighted.
#include "plugins/Find/find.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QScreen>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTextCodec>

#include <algorithm>
#include <memory>

#include "mapstore/filebase.h"
#include "mapstore/mapdb.h"
#include "mapstore/whereabouts.h"
#include "plugins/Find/findlinks.h"
#include "plugins/Find/findtabwidget.h"
#include "plugins/Find/findviews.h"
#include "plugins/Find/graphlinksdialog.h"
#include "common/servertexts.h"

namespace {

// For these templates InspectorPlaceWindow tries to show the search tabs inside the information
// window.
bool isSpecialTemplate(int t)
{
    return t == 32002 || t == 32006 || t == 10;
}

// Field-1 texts of a link result joined by "," ("None" for an object without one).
QString joinedNames(MSemObjs* r)
{
    // The caller has checked that r and its list exist. An unnamed object still adds an entry, so
    // there are as many entries as objects.
    QStringList names;
    for (MSemObject* o : *r->list) {
        MSem* name = o->FindSemByNum(1);
        names << (name ? name->get_string(FindViews::codec())
                       : names.isEmpty() ? QCoreApplication::translate("Find", "None") : QStringLiteral("None"));
    }
    return names.join(QLatin1Char(','));
}

// The item stores the address only; the object must be held by FindViews::keep for as long as the
// row can be clicked.
QStandardItem* linkItem(const QString& text, MSemObject* object)
{
    auto* item = new QStandardItem(text);
    item->setData(qint64(quintptr(object)), LinkRole);
    return item;
}

// The outline of a graphic object: a 10 m band around a line, the outer contour of anything else.
QVector<int> outlineOf(MGraphObject* g)
{
    // The result is flat, x then y for each point, and stays empty when no outline can be made.
    QVector<int> xy;
    // Without loaded layers a line would be treated as an area, so InspectorHighlight calls
    // LoadLayers first.
    const MLayer* layer = Layers ? Layers->GetLayerByNL(g->layer) : nullptr;
    if (layer && (layer->type == 1 || layer->type == 4)) {
        QList<QPoint> line, band;
        for (int i = 0; i < g->pointCount; ++i)
            line << QPoint(g->points[2 * i], g->points[2 * i + 1]);
        if (LineAsPolygon(line, &band, 10))
            for (const QPoint& p : band)
                xy << p.x() << p.y();
        return xy;
    }
    int count = 0;
    const int* points = g->getExtern(&count);
    for (int i = 0; points && i < count; ++i)
        xy << points[2 * i] << points[2 * i + 1];
    return xy;
}

// An address text of the map store ends in its template's name in brackets, shown in the
// client's language; a text without one, or with a name no translation knows, stays as it is.
QString shownAddress(const QString& text)
{
    // The last bracket counts, so earlier brackets remain part of the address. In "Main 5 (House)"
    // open is 7 and the size 14, so mid takes 14 - 7 - 2 = 5 characters from position 8: "House".
    const int open = text.lastIndexOf(QLatin1Char('('));
    if (open < 0 || !text.endsWith(QLatin1Char(')')))
        return text;
    return text.left(open + 1) + ServerTexts::mapName(text.mid(open + 1, text.size() - open - 2)) + QLatin1Char(')');
}

} // namespace

// Creates the window on first use, so its start position and size are set once. With clear, the
// rows are removed before renew lets go of their objects, so that no row is left pointing at a
// freed one.
GraphLinksDialog* Find::InfoWindow(bool clear)
{
    if (!infoLinksDialog) {
        infoLinksDialog = new GraphLinksDialog;
        infoLinksDialog->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
        infoLinksDialog->move(750, 600);
        infoLinksDialog->resize(200, 70);
        FindViews::of(this)->own(infoLinksDialog);
    } else if (clear) {
        infoLinksDialog->rowModel->clear();
    }
    // One double click, one GraphLinksDoubleClicked: the connection is made once.
    connect(infoLinksDialog, &GraphLinksDialog::OnDoubleClicked, this, &Find::GraphLinksDoubleClicked,
            Qt::UniqueConnection);
    // The rows are gone: so are the objects they stood for, but for the one still chosen.
    if (clear)
        FindViews::of(this)->renew(graphLinksObject);
    return infoLinksDialog;
}

// Loads the layer table once; later calls return at the check. The check is made under the lock,
// so two callers cannot both find the table absent and load it twice.
void Find::LoadLayers()
{
    QMutexLocker lock(&mapstore_lock());
    if (Layers)
        return;
    Layers = new MLayers;
    if (baseType == 0)
        Layers->Read();
    else
        read_layers_postgres(Layers);
}

// The last id is the object that gets inspected and highlighted. In the file back end its values
// and links are listed; in the database back end, the addresses of the objects under the mouse.
void Find::OnObjectsClicked(QList<qint64>* ids)
{
    if (!allowMouse->isChecked() || !ids || ids->isEmpty())
        return;
    const qint64 clicked = ids->last();
    QList<MGraphObject*>* cache = graphObjects->list;
    // Entries no longer under the mouse are dropped. The loop runs backwards because takeAt shifts
    // only the entries behind i, which have been visited already.
    for (int i = cache->size() - 1; i >= 0; --i)
        if (!ids->contains(cache->at(i)->Graph_Id))
            delete cache->takeAt(i);
    QList<qint64> missing;
    // An id that occurs twice is asked for once.
    for (qint64 id : *ids)
        if (!graphObjects->find_go_by_id(id) && !missing.contains(id))
            missing << id;

    MSemObject* object = nullptr;
    QStringList addresses;
    if (baseType == 0) {
        if (!GlobalSemBase)
            open_global_sem_base();
        object = GetObjByGraphId(clicked);
    } else {
        // Excluded objects are not looked up, so they get no cache entry and no address row.
        for (qint64 id : excludedGraphIds)
            missing.removeOne(id);
        // Cached texts go in first, and each new entry below is appended to both lists. This keeps
        // addresses[k] the text of cache->at(k), which the row loop depends on.
        for (MGraphObject* entry : *cache)
            addresses << entry->text;
        if (!missing.isEmpty()) {
            QList<qint64> g, e, p;
            const QStringList texts = get_whereabouts_by_go_ids(missing, &g, &e, &p);
            // The four lists run in parallel; the shortest one sets the limit.
            for (int i = 0; i < texts.size() && i < g.size() && i < e.size() && i < p.size(); ++i) {
                auto* entry = new MGraphObject;
                entry->Graph_Id = g[i];
                entry->text = texts[i];
                entry->linkedSemIds << e[i];
                entry->linkedTemplates << int(p[i]);
                cache->append(entry);
                addresses << texts[i];
            }
        }
    }

    GraphLinksDialog* window = InfoWindow(true);
    window->setWindowTitle(tr("Information on"));
    // The rows will hold this object's address, so it is handed to keep before they are made.
    if (object)
        InspectorObjectRows(FindViews::of(this)->keep(object));
    if (!addresses.isEmpty()) {
        int row = 0;
        for (int k = 0; k < addresses.size() && k < cache->size(); ++k) {
            // For addresses A, B, A the first A is skipped and the rows read B, A. That is why row
            // is counted apart from k.
            if (addresses.indexOf(addresses[k], k + 1) >= 0)
                continue; // listed where it occurs last
            // A light object with just id and template number, enough to identify what the row
            // stands for. An entry without linked ids gives 0.
            auto* so = new MSemObject;
            so->Sem_Id = cache->at(k)->linkedSemIds.value(0);
            so->templateNo = quint16(cache->at(k)->linkedTemplates.value(0));
            window->rowModel->setItem(row++, 0, linkItem(shownAddress(addresses[k]), FindViews::of(this)->keep(so)));
        }
        window->show();
    }
    InspectorHighlight(clicked);
    shineTimer.start();
}

// Lists field 1 first, then the links, then the remaining fields. Rows for the object's own values
// lead back to it; a link row leads to the first linked object.
void Find::InspectorObjectRows(MSemObject* object)
{
    GraphLinksDialog* window = infoLinksDialog;
    MTemplate* tmplt = GlobalSemBase && GlobalSemBase->templates
        ? GlobalSemBase->templates->FindTemplateByNum(object->templateNo)
        : nullptr;
    if (tmplt)
        window->setWindowTitle(tr("Information on") + QLatin1Char(' ') + ServerTexts::mapName(tmplt->name));
    int row = 0;
    // Gives the field only if it may be shown: visible and of kind 1. Without a template it gives
    // null, so no own values are listed.
    auto field = [&](int number) -> MTemplateField* {
        MTemplateField* f = tmplt ? tmplt->FindTmpltFldByNum(number) : nullptr;
        return f && f->visible && f->kind == 1 ? f : nullptr;
    };
    if (object->sems)
        for (MSem* v : *object->sems)
            if (v->field == 1)
                if (MTemplateField* f = field(1))
                    window->rowModel->setItem(row++, 0, linkItem(ServerTexts::mapName(f->name) + QStringLiteral(": ") + v->get_string(FindViews::codec()), object));
    // Every link field of the template: an empty one does not hide those after it.
    const int links = FindLinks::FileFieldCount(object->templateNo, 2);
    for (int n = 0; n < links; ++n) {
        MTemplateField l;
        std::unique_ptr<MSemObjs> r(FindAllOutcomingObjs(object, n, &l));
        if (!r || !r->list || r->list->isEmpty())
            continue;
        // Joined while the list is complete, since the next line takes the first object out of it.
        const QString names = joinedNames(r.get());
        MSemObject* first = FindViews::of(this)->keep(r->list->takeFirst());
        window->rowModel->setItem(row++, 0, linkItem(ServerTexts::mapName(l.name) + QStringLiteral(": ") + names, first));
    }
    if (object->sems)
        for (MSem* v : *object->sems)
            if (v->field != 1)
                if (MTemplateField* f = field(v->field))
                    window->rowModel->setItem(row++, 0, linkItem(ServerTexts::mapName(f->name) + QStringLiteral(": ") + v->get_string(FindViews::codec()), object));
    // Comes last because the placing reads the first row.
    InspectorPlaceWindow(object->templateNo);
}

void Find::InspectorPlaceWindow(int templateNo)
{
    GraphLinksDialog* window = infoLinksDialog;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const int w = area.width();
    const int h = area.height();
    bool placed = false;
    if (isSpecialTemplate(templateNo)) {
        if (QStandardItem* first = window->rowModel->item(0, 0)) {
            // Acts as if the first row had been double-clicked; the current page of copyBottomTabs
            // is looked at only afterwards.
            GraphLinksDoubleClicked(first->data(LinkRole).toLongLong());
            auto* page = qobject_cast<FindTabWidget*>(copyBottomTabs ? copyBottomTabs->currentWidget() : nullptr);
            if (!page) {
                window->HideAllWidget();
            } else {
                copyBottomTabs->setTabPosition(QTabWidget::West);
                window->SetInfoWidget(copyBottomTabs);
                // Half the width and 60 % of the height: a free area of 1920 by 1040 gives 960 by
                // 624.
                window->resize(int(w * 0.5), int(h * 0.6));
                const QModelIndex x = page->itemModel->index(0, 0);
                if (x.isValid()) {
                    window->ShowAllWidget();
                    CopyBottomDoubleClicked(x);
                }
            }
            // Set even when there was no page, so the smaller default size below is not applied.
            placed = true;
        }
    }
    if (!placed) {
        window->resize(int(w * 0.3), int(h * 0.4));
        window->HideAllWidget();
    }
    // Only a hidden window is centred; one already open stays where the user put it. The resizing
    // comes before, so width() and height() are the new ones.
    if (!window->isVisible())
        window->move((area.left() + area.right()) / 2 - window->width() / 2,
                     (area.top() + area.bottom()) / 2 - window->height() / 2);
    window->show();
}

// Replaces the highlight with the outline of the clicked object, taken from the cache if possible
// and otherwise read and computed.
void Find::InspectorHighlight(qint64 clicked)
{
    // An object still under the mouse keeps its outline in its address-cache entry: a repeated
    // click reads no page.
    MGraphObject* entry = graphObjects->find_go_by_id(clicked);
    QVector<int> xy;
    bool known = entry && entry->pointCount > 0;
    if (known) {
        // Two numbers per point: an outline of 4 points takes 8.
        xy.resize(2 * entry->pointCount);
        std::copy(entry->points, entry->points + xy.size(), xy.begin());
    } else {
        std::unique_ptr<MGraphObjects> found(baseType == 0 ? GetObjsByGraphId({clicked}) : get_ObjsByGraphId({clicked}));
        if (found)
            found->DeleteRepetitions();
        if (found && !found->isEmpty()) {
            // outlineOf needs the layer type to tell lines from areas.
            LoadLayers();
            xy = outlineOf(found->list->first());
            known = true;
            // An empty outline is not stored, so the next click tries again.
            if (entry && !xy.isEmpty())
                entry->setPoints(xy.constData(), xy.size() / 2);
        }
    }
    // The old highlight goes even if nothing was found for the new click, so the map does not go
    // on marking an earlier object.
    if (highlightObject) {
        delete mapLinksDialog;
        mapLinksDialog = nullptr;
        ClearHighlightTraces();
    }
    MapQt::MapObject* target = EnsureHighlight();
    if (!target || !known)
        return;
    if (MapQt::MapTrace* trace = NewHighlightTrace(xy.constData(), xy.size() / 2))
        target->primitives.append(trace);
}
