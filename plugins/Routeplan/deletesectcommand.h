#pragma once

// The current section deleted from its rule. The section taken out is the one an undo puts back
// (as the rule's last, with its number and settings), so commands made before still find it; the
// command owns it only while the delete is in force.

#include "plugins/operative/viewercommand.h"

class Routeplan;
struct RouteSectionData;

class DeleteSectCommand : public ViewerCommand
{
public:
    explicit DeleteSectCommand(Routeplan* viewer, QUndoCommand* parent = nullptr);
    ~DeleteSectCommand() override;

    void undo() override;
    void redo() override;

private:
    Routeplan* plan;
    OperativeBase::ItemKey sectionKey;
    RouteSectionData* kept = nullptr;
};
