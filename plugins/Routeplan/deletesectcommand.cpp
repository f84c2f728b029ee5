/*
 * Takes the section current at construction out of its rule and puts the same object back on undo.
 * While kept is set the section is out of the tree and belongs to the command, and a second do
 * returns early.
 */
#include "plugins/Routeplan/deletesectcommand.h"

#include "plugins/Routeplan/routeplan.h"

#include <QCoreApplication>

DeleteSectCommand::DeleteSectCommand(Routeplan* viewer, QUndoCommand* parent)
    : ViewerCommand(viewer, Routeplan::ruleItemOf(viewer->currentMainItem()), parent)
    , plan(viewer)
{
    QStandardItem* current = viewer->currentMainItem();
    // The section is remembered by key and not by item, since takeSect removes its row from the
    // tree.
    if (itemRecord<RouteSectionData>(current, RoleSectionData))
        sectionKey = viewer->itemKey(current);
}

DeleteSectCommand::~DeleteSectCommand()
{
    delete kept;
}

void DeleteSectCommand::redo()
{
    setText(QCoreApplication::translate("QObject", "Del section"));
    if (kept)
        return;
    QStandardItem* sectionItem = plan->itemByKey(sectionKey);
    if (!sectionItem)
        return;
    kept = plan->takeSect(sectionItem);
    prepare();
    plan->fixModifications(ModChanged, item);
}

void DeleteSectCommand::undo()
{
    prepare();
    if (!kept || !itemRecord<RouteData>(item, RoleRouteData))
        return;
    plan->fixModifications(prevKind, item);
    plan->addSect(item, kept);
    kept = nullptr;
}
