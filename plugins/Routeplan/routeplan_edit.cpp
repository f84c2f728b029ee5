// Routeplan: rules and sections added and taken out, the check mode, and the two selection
// dialogs, each tied to the record it was opened for.
#include "plugins/Routeplan/routeplan.h"

#include "common/clientprompter.h"
#include "common/records.h"
#include "common/treeobjcheckable.h"
#include "plugins/Routeplan/addroutecommand.h"
#include "plugins/Routeplan/addsectcommand.h"
#include "plugins/Routeplan/deleteroutecommand.h"
#include "plugins/Routeplan/deletesectcommand.h"
#include "plugins/Routeplan/routeplanproperties.h"
#include "plugins/Routeplan/routeplanprotocol.h"
#include "plugins/Routeplan/routeplansections.h"
#include "plugins/Routeplan/routeplantime.h"
#include "plugins/operative/changelistobjscommand.h"
#include "plugins/operative/dialoglistobjects.h"
#include "plugins/operative/dialogselectgraphobj.h"
#include "plugins/operative/panproperties.h"
#include "plugins/operative/selectgraphobjcommand.h"

#include <QAction>
#include <QCoreApplication>
#include <QStandardItemModel>
#include <QTreeView>
#include <QUndoStack>

namespace {

// The pair is always role first, then value; keyOf reads it back in that order when a dialog is
// accepted.
QVariant keyValue(const OperativeBase::ItemKey& key)
{
    return QVariantList{key.role, key.value};
}

// Anything but a two-element list, an unset target for instance, gives a default key, and the
// caller's lookup then decides what happens.
OperativeBase::ItemKey keyOf(const QVariant& value)
{
    const QVariantList list = value.toList();
    return list.size() == 2 ? OperativeBase::ItemKey{list.at(0).toInt(), list.at(1).toLongLong()}
                            : OperativeBase::ItemKey{};
}

} // namespace

// Makes the rule the layer's record; with a null rule a fresh one is created first. A layer that
// already holds a rule, and a section item, are left as they are and only selected. The layer is
// returned in both cases, so the result does not tell whether anything was added.
QStandardItem* Routeplan::addRoute(QStandardItem* layer, RouteData* rule)
{
    if (layer && !itemRecord<RouteData>(layer, RoleRouteData) && !itemRecord<RouteSectionData>(layer, RoleSectionData)) {
        if (!rule) {
            // Until it is saved, the rule goes by the negated id of its layer: layer 7 gives rule
            // -7. This is why setCheckMode saves before it collects ids.
            rule = new RouteData(-layer->data(RoleLayerId).toInt());
            rule->checkTimeType = RouteData::EveryDay;
        }
        blockMainItemChanged(true);
        insertExtData(layer, rule);
        blockMainItemChanged(false);
        // The layer's tick does not change here, so no check event will draw the sections; a rule
        // put back on a ticked layer has to be drawn now.
        if (layer->checkState() == Qt::Checked)
            reviewItem(layer, true);
    }
    select(layer ? layer->index() : QModelIndex());
    return layer;
}

// Detaches the rule from its layer and hands it to the caller, who owns it from then on; null when
// the layer has none. The sections are hidden first, while the record is still attached. The
// layer's item stays in the tree and can take a rule again through addRoute.
RouteData* Routeplan::takeRoute(QStandardItem* layer)
{
    RouteData* rule = itemRecord<RouteData>(layer, RoleRouteData);
    if (!rule)
        return nullptr;
    RepaintHold hold(this);
    for (RouteSectionData* s : qAsConst(rule->sections))
        reviewSection(s, false);
    repaintMap();
    blockMainItemChanged(true);
    // A record address of 0 means no record, so from here on the layer counts as one without a
    // rule.
    layer->setData(0, RoleRouteData);
    setCheckModeCell(layer, nullptr);
    // This deletes the section items only. They hold mere addresses of the records, which live on
    // in the sections list of the returned rule.
    layer->removeRows(0, layer->rowCount());
    blockMainItemChanged(false);
    select(layer->index());
    return rule;
}

// The section gets the next number of the rule's counter: with maxSection at 4 it becomes 5 and
// the counter moves to 5. takeSect does not lower the counter, so the number of a removed section
// is not given out again. The section is not in the rule yet; addSect puts it there.
RouteSectionData* Routeplan::newSection(RouteData* rule)
{
    auto* s = new RouteSectionData();
    s->nSection = ++rule->maxSection;
    s->desc = tr("New section %0").arg(s->nSection, 0, 10, QLatin1Char(' '));
    // Takes over settings only; the number and name set above are not touched.
    RouteplanProperties::shortcopy(s, &templateSection);
    return s;
}

// Puts a section, new or given back, into both the rule's list and the tree, which have to stay in
// step. Without a rule or a section it clears the selection and returns null.
QStandardItem* Routeplan::addSect(QStandardItem* ruleItem, RouteSectionData* section)
{
    RouteData* rule = itemRecord<RouteData>(ruleItem, RoleRouteData);
    if (!rule || !section) {
        select(QModelIndex());
        return nullptr;
    }
    rule->sections.append(section);
    // A section put back brings its old number. The counter may rise to it but must not fall:
    // counter 6 and section 3 leave 6, counter 2 and section 3 give 3.
    rule->maxSection = qMax(rule->maxSection, section->nSection);
    blockMainItemChanged(true);
    QStandardItem* item = makeSectionItem(ruleItem, section);
    blockMainItemChanged(false);
    // Sections follow the tick of their rule, so under an unticked rule the new one stays off the
    // map.
    if (ruleItem->checkState() == Qt::Checked) {
        reviewSection(section, true);
        repaintMap();
    }
    mainView->expand(ruleItem->index());
    select(item->index());
    return item;
}

// The reverse of addSect: the section leaves the map, the list and the tree, and its record passes
// to the caller undeleted. Null, with nothing changed, when the item is no section or its parent
// holds no rule.
RouteSectionData* Routeplan::takeSect(QStandardItem* sectionItem)
{
    RouteSectionData* section = itemRecord<RouteSectionData>(sectionItem, RoleSectionData);
    QStandardItem* ruleItem = sectionItem ? sectionItem->parent() : nullptr;
    RouteData* rule = itemRecord<RouteData>(ruleItem, RoleRouteData);
    if (!section || !rule)
        return nullptr;
    reviewSection(section, false);
    repaintMap();
    rule->sections.removeOne(section);
    blockMainItemChanged(true);
    // The model deletes sectionItem here, so the pointer must not be used below; the parent's item
    // is selected instead.
    ruleItem->removeRow(sectionItem->row());
    blockMainItemChanged(false);
    select(ruleItem->index());
    return section;
}

void Routeplan::onAddRouteClicked()
{
    // A route is kept in a layer of its own: with no layer chosen there is nothing to add it to,
    // and no step to undo; the user is told where layers come from.
    if (!currentMainItem()) {
        ClientPrompter::active()->information(
            currentPage, tr("Add route"),
            tr("Choose the layer the route is for: every route is kept in a layer of its own. An administrator adds "
               "layers under \"Check rules\" with \"Setup layers\" in the admin panel."));
        return;
    }
    undoStack->push(new AddRouteCommand(this));
}

// Without a rule for the current item nothing goes on the undo stack.
void Routeplan::onDelRouteClicked()
{
    if (ruleItemOf(currentMainItem()))
        undoStack->push(new DeleteRouteCommand(this));
}

void Routeplan::onAddSectClicked()
{
    if (ruleItemOf(currentMainItem()))
        undoStack->push(new AddSectCommand(this));
}

void Routeplan::onDelSectClicked()
{
    // The current item must itself be a section; being on its rule is not enough.
    if (itemRecord<RouteSectionData>(currentMainItem(), RoleSectionData))
        undoStack->push(new DeleteSectCommand(this));
}

QString Routeplan::checkMode2str(const RouteData* rule)
{
    return RouteplanTime::checkModeText(rule);
}

// The mode travels in the data of the QAction that sent the signal. Called directly, with no
// sender, this does nothing.
void Routeplan::onSetCheckMode()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (action)
        setCheckMode(action->data().toUInt());
}

// Asks the server to switch checking for every rule at or below the current item. The records are
// not changed here but in readCheckModeAnswer, when the answer arrives.
void Routeplan::setCheckMode(quint32 mode)
{
    QStandardItem* item = currentMainItem();
    if (!item)
        return;
    // The key outlasts the save; the item pointer is not relied on across it and is looked up
    // again afterwards.
    const ItemKey key = itemKey(item);
    // New rules get their final ids by the save, which goes first.
    onSaveClicked();
    item = itemByKey(key);
    QList<int> ids;
    getChildrenRoutesId(item, &ids);
    queryToServer(QByteArrayLiteral("Set_check_mode"), RouteplanProtocol::checkModeRequest(mode, ids));
}

// Appends the item's own rule id, then those of its children, depth first. The list is not
// cleared, and a null item adds nothing.
void Routeplan::getChildrenRoutesId(QStandardItem* item, QList<int>* ids)
{
    if (!item)
        return;
    if (RouteData* rule = itemRecord<RouteData>(item, RoleRouteData))
        ids->append(rule->id);
    for (int r = 0; r < item->rowCount(); ++r)
        getChildrenRoutesId(item->child(r, 0), ids);
}

// Applies the answer to the whole tree, since the selection may have moved after the request. A
// short body changes no rule.
void Routeplan::readCheckModeAnswer(QDataStream& in)
{
    quint32 moment = 0;
    QList<int> ids;
    if (!RouteplanProtocol::readCheckMode(in, &moment, &ids)) {
        qWarning("Routeplan: a short Set_check_mode answer was dropped");
        return;
    }
    blockMainItemChanged(true);
    for (int r = 0; r < layerModel->rowCount(); ++r)
        updateCheckMode(layerModel->item(r, 0), moment, ids);
    blockMainItemChanged(false);
}

void Routeplan::updateCheckMode(QStandardItem* item, unsigned int time, const QList<int>& ids)
{
    if (!item)
        return;
    RouteData* rule = itemRecord<RouteData>(item, RoleRouteData);
    if (rule && ids.contains(rule->id)) {
        // A moment of 0 means switched off and leaves the last start time alone: 1000 sets mode 1
        // and tStart 1000, a later 0 sets mode 0 and keeps 1000.
        rule->modeCheck = time != 0 ? 1 : 0;
        if (time != 0)
            rule->tStart = time;
        setCheckModeCell(item, rule);
    }
    // The request listed the rules of the whole subtree: the layers below are answered too.
    for (int r = 0; r < item->rowCount(); ++r)
        updateCheckMode(item->child(r, 0), time, ids);
}

void Routeplan::readSectionStates(QDataStream& in)
{
    int id = 0;
    QList<QPair<int, int>> states;
    RouteplanProtocol::readSectionStates(in, &id, &states);
    RepaintHold hold(this);
    QStandardItem* item = getItemByRouteId(id, nullptr);
    if (RouteData* rule = itemRecord<RouteData>(item, RoleRouteData)) {
        // States are stored for an unticked rule too; its sections stay hidden, but a later tick
        // draws them in their current state.
        const bool shown = item->checkState() == Qt::Checked;
        // Sections are matched by number, not by position: the pair (3, 1) gives section 3 state
        // 1, which is drawn red. A number the rule does not have is passed over.
        for (const auto& st : qAsConst(states))
            for (RouteSectionData* s : qAsConst(rule->sections))
                if (s->nSection == st.first) {
                    s->state = st.second;
                    reviewSection(s, shown);
                    break;
                }
    }
    repaintMap();
}

void Routeplan::onSelObjsClicked()
{
    QStandardItem* item = ruleItemOf(currentMainItem());
    RouteData* rule = itemRecord<RouteData>(item, RoleRouteData);
    if (!rule || !kernelInterface)
        return;
    // The dialog keeps a key instead of a pointer, because the selection and the tree can change
    // before onSelObjsAccepted runs.
    objsDialog->setTarget(keyValue(itemKey(item)));
    objsDialog->showWithSelectObj(kernelInterface->GetObjectsModel(), &rule->objects);
}

void Routeplan::onSelObjsAccepted()
{
    // The rule the dialog was opened for, wherever it is now; gone: the choice is dropped.
    QStandardItem* item = itemByKey(keyOf(objsDialog->target()));
    if (!itemRecord<RouteData>(item, RoleRouteData))
        return;
    undoStack->push(new ChangeListObjsCommand(this, item, objsDialog->checkedIds()));
}

void Routeplan::onSelGObjClicked()
{
    QStandardItem* item = currentMainItem();
    RouteSectionData* section = itemRecord<RouteSectionData>(item, RoleSectionData);
    if (!section)
        return;
    gobjDialog->setTarget(RouteplanSections::dialogTarget(item));
    gobjDialog->showSelectedGObj(&section->graphObjs, nullptr);
}

void Routeplan::onSelGObjAccepted()
{
    // The very section the dialog was opened for; gone (even if its address is reused): dropped.
    QStandardItem* item = RouteplanSections::dialogSection(this, gobjDialog->target());
    if (!item)
        return;
    QList<int> ids;
    QString text;
    gobjDialog->getSelectedGObj(&ids, &text);
    // The macro joins the choice of objects and the renaming into one undo step. There must be no
    // return before endMacro, or later commands would land in the same step.
    undoStack->beginMacro(QCoreApplication::translate("QObject", "Select graph objects"));
    undoStack->push(new SelectGraphObjCommand(this, item, ids));
    // The section's name becomes the names of its objects: shown on the section's own table.
    text = text.trimmed();
    // Blank text leaves the section's name as it was.
    if (!text.isEmpty()) {
        select(item->index());
        QStandardItem* cell = panProperties->model()->item(RouteplanProperties::RowName, 1);
        if (cell) {
            onPropertyItemClicked(cell->index());
            cell->setText(text);
        }
    }
    undoStack->endMacro();
}

// Names the objects in the order of the tree, not of the ids. The copied list shrinks with each
// hit, so the walk stops once all are found; ids the tree does not have are left out.
QString Routeplan::getObjsDesc(const QList<int>& ids)
{
    QStandardItemModel* objects = kernelInterface ? kernelInterface->GetObjectsModel() : nullptr;
    if (!objects || ids.isEmpty())
        return QString();
    QList<int> remaining = ids;
    QString text;
    for (int r = 0; r < objects->rowCount() && !remaining.isEmpty(); ++r)
        collectObjsDesc(objects->item(r, 0), &remaining, &text);
    // Each name brings its own separator: "A, B, " becomes "A, B". An empty text stays empty.
    text.chop(2);
    return text;
}

void Routeplan::collectObjsDesc(QStandardItem* item, QList<int>* ids, QString* text)
{
    if (!item)
        return;
    // An object of the host's tree carries its record (whose first field is the id) in role 33;
    // a tree that names the id itself carries it in role 42. Groups carry neither.
    const QVariant idValue = item->data(kTreeIdRole);
    // The role holds the record's address as a number; an item without the role reads as 0 and
    // gives null.
    const MobData* live = reinterpret_cast<const MobData*>(static_cast<quintptr>(item->data(kTreeRecordRole).toLongLong()));
    const bool known = idValue.isValid() || live;
    // An id named by the item wins over the record's, and the record is read only when there is no
    // such id. Removing the id means an object that appears twice in the tree is named once.
    if (known && ids->removeOne(idValue.isValid() ? idValue.toInt() : live->id))
        *text += item->text() + QStringLiteral(", ");
    for (int r = 0; r < item->rowCount() && !ids->isEmpty(); ++r)
        collectObjsDesc(item->child(r, 0), ids, text);
}
