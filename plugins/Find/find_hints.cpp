// Hover hints: the names and links of the map objects under the resting mouse.
#include "plugins/Find/find.h"

#include <QCheckBox>
#include <QTextCodec>
#include <QTextDocument>
#include <QToolTip>

#include <memory>

#include "mapstore/filebase.h"
#include "mapstore/mapdb.h"
#include "mapstore/mapsearch.h"
#include "plugins/Find/findlinks.h"
#include "plugins/Find/findviews.h"
#include "common/servertexts.h"

namespace {

// Builds the tool tip for the ids under the mouse: OnObjectsHinted takes the first id whose object
// has a name, HintText adds the names of the objects it links to, and ShowHint puts the text at
// the last recorded mouse position. An id without a named object falls back to its layer's name.
// Each lookup has a file base form (baseType 0) and a database form, and the objects read for a
// hint are freed when it is done.
bool named(const MSemObject* o, QString* name)
{
    const MSem* s = o ? o->FindSemByNum(1) : nullptr;
    // Only a missing field 1 counts as unnamed; an empty name still answers true.
    if (!s)
        return false;
    *name = s->get_string(FindViews::codec());
    return true;
}

} // namespace

QString Find::HintText(MSemObject* obj, const QString& name)
{
    if (baseType == 0) {
        MTemplate* t = GlobalSemBase && GlobalSemBase->templates ? GlobalSemBase->templates->FindTemplateByNum(obj->templateNo)
                                                                 : nullptr;
        QString text = (t ? ServerTexts::mapName(t->name) : QString()) + QStringLiteral(": ") + name;
        // Every link field of the template: an empty one does not end the walk.
        const int links = FindLinks::FileFieldCount(obj->templateNo, 2);
        for (int n = 0; n < links; ++n) {
            MTemplateField field;
            std::unique_ptr<MSemObjs> r(FindAllOutcomingObjs(obj, n, &field));
            QString linked;
            // Only the first object of each link field is shown, labelled by the field's name; the
            // database branch below lists every named linked object under its template's name.
            if (r && r->list && !r->list->isEmpty() && named(r->list->first(), &linked))
                text += QStringLiteral("; ") + ServerTexts::mapName(field.name) + QStringLiteral(": ") + linked;
        }
        return text;
    }
    QString text = ServerTexts::mapName(get_Template_name(obj->templateNo)) + QStringLiteral(": ") + name;
    QList<long long> visited;
    std::unique_ptr<MSemObjs> r(FindAllOutcomingObjs(obj, &visited));
    if (r && r->list)
        for (MSemObject* o : *r->list) {
            QString linked;
            if (named(o, &linked))
                text += QStringLiteral("; ") + ServerTexts::mapName(get_Template_name(o->templateNo)) + QStringLiteral(": ") + linked;
        }
    return text;
}

void Find::OnObjectsHinted(QList<qint64>* gol)
{
    if (!allowMouse->isChecked())
        return;
    // Fills Layers, which the layer fallback in the loop needs.
    LoadLayers();
    // No hint within 2 seconds of a map event of the plug-in's own.
    if (lastMapEventTime.isValid() && qAbs(lastMapEventTime.secsTo(QDateTime::currentDateTime())) <= 2)
        return;
    if (!gol || gol->isEmpty())
        return;
    if (baseType == 0 && !GlobalSemBase)
        open_global_sem_base();
    // Walks from the end of the list: with ids {5, 9}, 9 is tried first, and 5 is reached only if
    // 9 has no name and lies on a layer of type 12.
    for (int i = gol->size() - 1; i >= 0; --i) {
        const qint64 id = gol->at(i);
        std::unique_ptr<MSemObject> obj(baseType == 0 ? GetObjByGraphId(id) : get_SObjByGraphId(id));
        QString name;
        if (named(obj.get(), &name)) {
            ShowHint(HintText(obj.get(), name));
            return;
        }
        if (baseType == 0 && !GlobalSemBase)
            return;
        std::unique_ptr<MGraphObjects> g(baseType == 0 ? GetObjsByGraphId({id}) : get_ObjsByGraphId({id}));
        const MLayer* layer = g && !g->isEmpty() && Layers ? Layers->GetLayerByNL(g->list->first()->layer) : nullptr;
        if (!layer)
            return;
        // A layer of this type gives no hint of its own, so the next id gets its turn; an unknown
        // layer, by contrast, ends the search.
        if (layer->type == 12)
            continue;
        ShowHint(layer->name);
        return;
    }
}

void Find::ShowHint(const QString& text)
{
    // Names come from the map data: shown as the text they are, never as markup.
    QToolTip::showText(mouseGlobalPos, Qt::mightBeRichText(text) ? QStringLiteral("<p style='white-space:pre'>")
                                                                      + text.toHtmlEscaped() + QStringLiteral("</p>")
                                                                : text);
}
