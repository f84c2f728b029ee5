#pragma once

// Deletes the current graphic object: its row is taken out of the tree and kept with the object
// while the delete is in force (the command's then; the tree's again after an undo). Undo puts
// the same object back as the last of its layer, marked against the server's copy: unchanged or
// changed while the delete was unsaved, new once the delete was saved.

#include "plugins/operative/keptrow.h"
#include "plugins/operative/viewercommand.h"

class Layerstate;

class DeleteGObjCommand : public ViewerCommand
{
public:
    explicit DeleteGObjCommand(Layerstate* owner, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;

    Layerstate* viewerGObj() const;

private:
    OperativeBase::ItemKey layerKey;
    KeptRow kept;
};
