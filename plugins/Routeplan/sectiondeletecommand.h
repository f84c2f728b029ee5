#pragma once

// The current section deleted from its record in a sectioned editor (a rule, an interception
// plan). The section taken out is the one an undo puts back (as the record's last, with its number
// and settings), so commands made before still find it; the command owns it only while the delete
// is in force.
//
// Viewer gives: static ownerItemOf(item), currentMainItem(), addSect(ownerItem, section),
// takeSect(sectionItem), itemKey, itemByKey, fixModifications.

#include "common/operative/operativerecords.h"
#include "plugins/operative/viewercommand.h"

#include <QCoreApplication>

template <class Viewer>
class SectionDeleteCommand : public ViewerCommand
{
public:
    explicit SectionDeleteCommand(Viewer* v, QUndoCommand* parent = nullptr)
        : ViewerCommand(v, Viewer::ownerItemOf(v->currentMainItem()), parent)
        , owner(v)
    {
        QStandardItem* current = v->currentMainItem();
        if (itemRecord<RouteSectionData>(current, RoleSectionData))
            sectionKey = v->itemKey(current);
    }
    ~SectionDeleteCommand() override { delete kept; }

    void redo() override
    {
        setText(QCoreApplication::translate("QObject", "Del section"));
        if (kept)
            return;
        QStandardItem* sectionItem = owner->itemByKey(sectionKey);
        if (!sectionItem)
            return;
        kept = owner->takeSect(sectionItem);
        prepare();
        owner->fixModifications(ModChanged, item);
    }

    void undo() override
    {
        prepare();
        if (!kept || !Viewer::ownerItemOf(item))
            return;
        owner->fixModifications(prevKind, item);
        owner->addSect(item, kept);
        kept = nullptr;
    }

private:
    Viewer* owner;
    OperativeBase::ItemKey sectionKey;
    RouteSectionData* kept = nullptr;
};
