#include "plugins/Routeplan/addroutecommand.h"

#include "plugins/Routeplan/routeplan.h"

#include <QCoreApplication>

AddRouteCommand::AddRouteCommand(Routeplan* viewer, QUndoCommand* parent)
    : ViewerCommand(viewer, parent)
    , plan(viewer)
{
}

AddRouteCommand::~AddRouteCommand()
{
    if (owned)
        delete rule;
}

void AddRouteCommand::redo()
{
    setText(QCoreApplication::translate("QObject", "Add Route"));
    prepare();
    if (!item)
        return;
    // A layer with a rule of its own is only selected again.
    if (itemRecord<RouteData>(item, RoleRouteData) && !owned) {
        plan->addRoute(item, nullptr);
        return;
    }
    plan->addRoute(item, owned ? rule : nullptr);
    rule = itemRecord<RouteData>(item, RoleRouteData);
    owned = false;
    prepare();
    plan->fixModifications(ModAdded, item);
}

void AddRouteCommand::undo()
{
    prepare();
    if (!item || owned || !rule || itemRecord<RouteData>(item, RoleRouteData) != rule)
        return;
    plan->takeRoute(item);
    owned = true;
    // The layer carries no rule now: nothing is recorded, the rule never reached the server.
    prepare();
    plan->fixModifications(ModDeleted, item);
}
