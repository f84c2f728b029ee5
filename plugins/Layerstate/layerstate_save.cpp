// Layerstate: the save body of "Fix_graphobjects" and its answer. The answer confirms each item:
// (1, old, new) a new object stored under a server id, (2, id, 0) an update, (3, 0, 0) the
// deletes, (4, id, reason) an item the server refused, (0, 0, 0) the end (objects stored again under their own id get no triple of their own:
// the end confirms them). Only what is confirmed counts as saved.
#include "plugins/Layerstate/layerstate.h"

#include <QAction>
#include <QDataStream>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QUndoStack>
#include <QtDebug>

#include "common/clientprompter.h"
#include "plugins/operative/graphics/graphobject.h"
#include "plugins/operative/panproperties.h"

namespace {
struct SaveAnswer
{
    QMap<int, int> newIds; // provisional -> server id
    QSet<int> updated;
    QMap<int, int> refused; // id -> operative::SaveRefusal
    bool deleted = false;
    bool closed = false;
};

SaveAnswer readSaveAnswer(QDataStream& in)
{
    SaveAnswer a;
    while (!in.atEnd()) {
        qint32 kind = 0, oldId = 0, newId = 0;
        in >> kind >> oldId >> newId;
        if (in.status() != QDataStream::Ok)
            break;
        if (kind == 0) {
            a.closed = true;
            break;
        }
        if (kind == 1 && oldId < 0 && newId > 0)
            a.newIds.insert(oldId, newId);
        else if (kind == 2 && oldId > 0)
            a.updated.insert(oldId);
        else if (kind == 3)
            a.deleted = true;
        else if (kind == operative::SaveRefused)
            a.refused.insert(oldId, newId);
    }
    return a;
}
} // namespace

bool Layerstate::sendChanges(QStandardItem* item, QDataStream& out)
{
    if (!item)
        return false;
    // The base writes the top-level rows in order: the first one starts a new body.
    if (!item->parent() && item->row() == 0) {
        sentCopies.clear();
        sentDeletes = deletedIds.values();
    }
    bool wrote = false;
    if (GraphObject* object = itemRecord<GraphObject>(item, RoleGraphObject)) {
        const int kind = item->data(RoleModKind).toInt();
        if (kind == ModAdded || object->id < 0) {
            out << qint32(item->data(RoleLayerId).toInt()) << static_cast<const GraphObData*>(object);
            wrote = true;
        } else if (kind == ModChanged) {
            out << qint32(0) << static_cast<const GraphObData*>(object);
            wrote = true;
        }
        if (wrote)
            sentCopies.insert(object->id, GraphObData(*object));
    }
    for (int r = 0; r < item->rowCount(); ++r)
        wrote = sendChanges(item->child(r, 0), out) || wrote;
    return wrote;
}

void Layerstate::sendLoaded(QDataStream& out)
{
    // Each edited or deleted object as the server last gave it; the server refuses an edit or a
    // delete of one changed since.
    QList<int> ids = sentCopies.keys();
    for (int id : qAsConst(sentDeletes))
        if (!sentCopies.contains(id))
            ids.append(id);
    QList<GraphObData*> loaded;
    for (int id : qAsConst(ids)) {
        const auto copy = serverCopies.find(id);
        if (id > 0 && copy != serverCopies.end())
            loaded.append(&copy.value());
    }
    if (!loaded.isEmpty())
        out << loaded;
}

void Layerstate::changeIdOnLayer(QStandardItem* item, const QMap<int, int>* ids)
{
    if (!item)
        return;
    GraphObject* object = itemRecord<GraphObject>(item, RoleGraphObject);
    if (object && object->id < 0 && ids->value(object->id) > 0)
        object->id = ids->value(object->id);
    for (int r = 0; r < item->rowCount(); ++r)
        changeIdOnLayer(item->child(r, 0), ids);
}

void Layerstate::saved(QDataStream& data)
{
    const SaveAnswer answer = readSaveAnswer(data);
    // What the server now holds is what the body carried, under the ids it gave.
    for (auto it = sentCopies.constBegin(); it != sentCopies.constEnd(); ++it) {
        const int sentId = it.key();
        GraphObData copy = it.value();
        if (sentId < 0) {
            if (!answer.newIds.contains(sentId))
                continue;
            copy.id = answer.newIds.value(sentId);
        } else if (answer.refused.contains(sentId)
                   || (!answer.updated.contains(sentId) && !(answer.closed && !serverCopies.contains(sentId)))) {
            continue;
        }
        serverCopies.insert(copy.id, copy);
    }
    if (answer.deleted) {
        for (int id : qAsConst(sentDeletes)) {
            if (answer.refused.contains(id))
                continue;
            serverCopies.remove(id);
            deletedIds.remove(id);
        }
    }
    sentCopies.clear();
    sentDeletes.clear();
    blockMainItemChanged(true);
    int unsaved = 0;
    for (int r = 0; r < layerModel->rowCount(); ++r) {
        changeIdOnLayer(layerModel->item(r, 0), &answer.newIds);
        unsaved += remark(layerModel->item(r, 0));
    }
    blockMainItemChanged(false);
    unsaved += deletedIds.size();
    panProperties->saveAction()->setEnabled(unsaved > 0);
    if (unsaved == 0) {
        undoStack->setClean();
        return;
    }
    qWarning().noquote() << QStringLiteral("Layerstate: the server did not confirm %1 change(s); they stay unsaved").arg(unsaved);
    ClientPrompter::active()->warning(currentPage, tr("Save"), refusalText(unsaved, answer.refused.values()));
}


int Layerstate::remark(QStandardItem* item)
{
    if (!item)
        return 0;
    int unsaved = 0;
    if (GraphObject* object = itemRecord<GraphObject>(item, RoleGraphObject)) {
        const int kind = kindOf(object);
        item->setData(kind, RoleModKind);
        unsaved += kind != ModNone;
    }
    for (int r = 0; r < item->rowCount(); ++r)
        unsaved += remark(item->child(r, 0));
    return unsaved;
}
