#pragma once

// Adds a graphic object of one type under the current layer (or the current object's layer),
// made from the template (the properties last edited or copied). Undo takes the object's row out
// and keeps it, redo puts the same object back: later commands find it by identity.

#include "common/operative/operativerecords.h"
#include "plugins/operative/keptrow.h"
#include "plugins/operative/viewercommand.h"

class Layerstate;

class AddGObjCommand : public ViewerCommand
{
public:
    AddGObjCommand(Layerstate* owner, GraphObData::GraphObTypes type, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;

    Layerstate* viewerGObj() const;
    // The template new objects are made from (type 0, id 0; props follow the last edited object).
    static GraphObData gobjData;

private:
    GraphObData::GraphObTypes type;
    OperativeBase::ItemKey layerKey;
    KeptRow kept;
    bool made = false;
};
