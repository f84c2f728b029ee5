#pragma once

// The current section deleted from its plan. The section taken out is the one an undo puts back
// (as the plan's last, with its number and name), so commands made before still find it; the
// command owns it only while the delete is in force.

#include "plugins/operative/viewercommand.h"

class Interceptplan;
struct RouteSectionData;

class DeleteSectPerehvatCommand : public ViewerCommand
{
public:
    explicit DeleteSectPerehvatCommand(Interceptplan* viewer, QUndoCommand* parent = nullptr);
    ~DeleteSectPerehvatCommand() override;

    Interceptplan* viewerPerehvat() const { return plan; }
    void undo() override;
    void redo() override;

private:
    Interceptplan* plan;
    OperativeBase::ItemKey sectionKey;
    RouteSectionData* kept = nullptr;
};
