/*
 * Takes the rule off the current layer and puts the same object back on undo; kept is set only
 * while the rule is out, which makes a repeated do or undo harmless.
 */
#include "plugins/Routeplan/deleteroutecommand.h"

#include "plugins/Routeplan/routeplan.h"

#include <QCoreApplication>

DeleteRouteCommand::DeleteRouteCommand(Routeplan* viewer, QUndoCommand* parent)
    : ViewerCommand(viewer, Routeplan::ruleItemOf(viewer->currentMainItem()), parent)
    , plan(viewer)
{
}

DeleteRouteCommand::~DeleteRouteCommand()
{
    delete kept;
}

void DeleteRouteCommand::redo()
{
    setText(QCoreApplication::translate("QObject", "Del Route"));
    prepare();
    if (kept || !item || !itemRecord<RouteData>(item, RoleRouteData))
        return;
    // Recorded before the rule leaves, because fixModifications finds the rule's id through the
    // item.
    plan->fixModifications(ModDeleted, item);
    kept = plan->takeRoute(item);
}

void DeleteRouteCommand::undo()
{
    prepare();
    if (!kept || !item || itemRecord<RouteData>(item, RoleRouteData))
        return;
    plan->addRoute(item, kept);
    kept = nullptr;
    prepare();
    plan->fixModifications(ModAdded, item);
}
