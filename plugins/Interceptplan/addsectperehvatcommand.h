#pragma once

// A section appended to the current plan (the current item's, or its parent's for a section). The
// section made by the first do is the one every later do puts back, with its number, so commands
// made after it still find it; while undone the command owns it.

#include "plugins/operative/viewercommand.h"

class Interceptplan;
struct RouteSectionData;

class AddSectPerehvatCommand : public ViewerCommand
{
public:
    explicit AddSectPerehvatCommand(Interceptplan* viewer, QUndoCommand* parent = nullptr);
    ~AddSectPerehvatCommand() override;

    Interceptplan* viewerPerehvat() const { return plan; }
    void undo() override;
    void redo() override;

private:
    Interceptplan* plan;
    RouteSectionData* section = nullptr;
    bool owned = false;
};
