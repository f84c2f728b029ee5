#pragma once

// The current layer's rule deleted: its id waits for the save among the deleted ids. The rule
// taken out is the one an undo puts back (commands made before still find it); the command owns
// it only while the delete is in force.

#include "plugins/operative/viewercommand.h"

class Routeplan;
struct RouteData;

class DeleteRouteCommand : public ViewerCommand
{
public:
    explicit DeleteRouteCommand(Routeplan* viewer, QUndoCommand* parent = nullptr);
    ~DeleteRouteCommand() override;

    void undo() override;
    void redo() override;

private:
    Routeplan* plan;
    RouteData* kept = nullptr;
};
