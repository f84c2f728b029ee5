#pragma once

// A section appended to the current rule (the current item's, or its parent's for a section).
// The section made by the first do is the one every later do puts back, with its number, so
// commands made after it still find it; while undone the command owns it.

#include "plugins/operative/viewercommand.h"

class Routeplan;
struct RouteSectionData;

class AddSectCommand : public ViewerCommand
{
public:
    explicit AddSectCommand(Routeplan* viewer, QUndoCommand* parent = nullptr);
    ~AddSectCommand() override;

    void undo() override;
    void redo() override;

private:
    Routeplan* plan;
    RouteSectionData* section = nullptr;
    bool owned = false;
};
