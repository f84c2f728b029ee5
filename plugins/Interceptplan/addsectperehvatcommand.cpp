/*
 * Puts a new section into the plan on redo and takes it out on undo; ownership moves with it, so
 * the command frees the section only while it is out of the tree.
 */
#include "plugins/Interceptplan/addsectperehvatcommand.h"

#include "plugins/Interceptplan/interceptplan.h"

#include <QCoreApplication>

AddSectPerehvatCommand::AddSectPerehvatCommand(Interceptplan* viewer, QUndoCommand* parent)
    : ViewerCommand(viewer, Interceptplan::planItemOf(viewer->currentMainItem()), parent)
    , plan(viewer)
{
}

AddSectPerehvatCommand::~AddSectPerehvatCommand()
{
    if (owned)
        delete section;
}

void AddSectPerehvatCommand::redo()
{
    setText(QCoreApplication::translate("QObject", "Add section"));
    prepare();
    PerehvatData* target = Interceptplan::planOf(item);
    if (!target || (section && !owned))
        return;
    plan->fixModifications(ModChanged, item);
    // The section is made once and put back on later redos, so its address, which undo uses as the
    // key, stays the same.
    if (!section)
        section = target->newSection();
    plan->addSect(item, section);
    owned = false;
}

void AddSectPerehvatCommand::undo()
{
    if (!section || owned)
        return;
    QStandardItem* sectionItem = plan->itemByKey({RoleSectionData, qint64(reinterpret_cast<quintptr>(section))});
    if (!sectionItem)
        return;
    plan->takeSect(sectionItem);
    owned = true;
    prepare();
    plan->fixModifications(prevKind, item);
}
