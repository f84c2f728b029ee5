/*
 * Takes a section out of its plan on redo and keeps the pointer, which undo hands back to the
 * plan; a section still kept when the command dies is deleted with it.
 */
#include "plugins/Interceptplan/deletesectperehvatcommand.h"

#include "plugins/Interceptplan/interceptplan.h"

#include <QCoreApplication>

DeleteSectPerehvatCommand::DeleteSectPerehvatCommand(Interceptplan* viewer, QUndoCommand* parent)
    : ViewerCommand(viewer, Interceptplan::planItemOf(viewer->currentMainItem()), parent)
    , plan(viewer)
{
    QStandardItem* current = viewer->currentMainItem();
    if (itemRecord<RouteSectionData>(current, RoleSectionData))
        sectionKey = viewer->itemKey(current);
}

DeleteSectPerehvatCommand::~DeleteSectPerehvatCommand()
{
    delete kept;
}

void DeleteSectPerehvatCommand::redo()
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

void DeleteSectPerehvatCommand::undo()
{
    prepare();
    if (!kept || !Interceptplan::planOf(item))
        return;
    plan->fixModifications(prevKind, item);
    plan->addSect(item, kept);
    // The plan owns the section again; clearing the pointer keeps the destructor from freeing it
    // and lets the next redo run.
    kept = nullptr;
}
