/*
 * Appends a section to the rule current at construction and takes it out again on undo. The
 * section made by the first do is put back by later ones, and the owned flag tells whether the
 * command or the tree must free it.
 */
#include "plugins/Routeplan/addsectcommand.h"

#include "plugins/Routeplan/routeplan.h"

#include <QCoreApplication>

AddSectCommand::AddSectCommand(Routeplan* viewer, QUndoCommand* parent)
    : ViewerCommand(viewer, Routeplan::ruleItemOf(viewer->currentMainItem()), parent)
    , plan(viewer)
{
}

AddSectCommand::~AddSectCommand()
{
    if (owned)
        delete section;
}

void AddSectCommand::redo()
{
    setText(QCoreApplication::translate("QObject", "Add section"));
    prepare();
    RouteData* rule = itemRecord<RouteData>(item, RoleRouteData);
    if (!rule || (section && !owned))
        return;
    plan->fixModifications(ModChanged, item);
    if (!section)
        section = plan->newSection(rule);
    plan->addSect(item, section);
    owned = false;
}

void AddSectCommand::undo()
{
    if (!section || owned)
        return;
    // The row is looked up by the section's address, which stays the same across undo and redo.
    QStandardItem* sectionItem = plan->itemByKey({RoleSectionData, qint64(reinterpret_cast<quintptr>(section))});
    if (!sectionItem)
        return;
    plan->takeSect(sectionItem);
    owned = true;
    prepare();
    plan->fixModifications(prevKind, item);
}
