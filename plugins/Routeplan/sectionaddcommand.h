#pragma once

// A section appended to the current record of a sectioned editor (a rule, an interception plan):
// the current item's, or its parent's for a section. The section made by the first do is the one
// every later do puts back, with its number, so commands made after it still find it; while
// undone the command owns it. The record's kind from before is the one of the record's own item.
//
// Viewer gives: static ownerItemOf(item), currentMainItem(), newSectionFor(ownerItem),
// addSect(ownerItem, section), takeSect(sectionItem), itemByKey, fixModifications.

#include "common/operative/operativerecords.h"
#include "plugins/operative/viewercommand.h"

#include <QCoreApplication>

template <class Viewer>
class SectionAddCommand : public ViewerCommand
{
public:
    explicit SectionAddCommand(Viewer* v, QUndoCommand* parent = nullptr)
        : ViewerCommand(v, Viewer::ownerItemOf(v->currentMainItem()), parent)
        , owner(v)
    {
    }
    ~SectionAddCommand() override
    {
        if (owned)
            delete section;
    }

    void redo() override
    {
        setText(QCoreApplication::translate("QObject", "Add section"));
        prepare();
        if (!Viewer::ownerItemOf(item) || (section && !owned))
            return;
        owner->fixModifications(ModChanged, item);
        if (!section)
            section = owner->newSectionFor(item);
        owner->addSect(item, section);
        owned = false;
    }

    void undo() override
    {
        if (!section || owned)
            return;
        QStandardItem* sectionItem =
            owner->itemByKey({RoleSectionData, qint64(reinterpret_cast<quintptr>(section))});
        if (!sectionItem)
            return;
        owner->takeSect(sectionItem);
        owned = true;
        prepare();
        owner->fixModifications(prevKind, item);
    }

private:
    Viewer* owner;
    RouteSectionData* section = nullptr;
    bool owned = false;
};
