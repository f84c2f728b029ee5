#pragma once

// A rule added to the current layer. The rule made by the first do is the one every later do puts
// back, so commands made after it still find it; while undone the command owns it.

#include "plugins/operative/viewercommand.h"

class Routeplan;
struct RouteData;

class AddRouteCommand : public ViewerCommand
{
public:
    explicit AddRouteCommand(Routeplan* viewer, QUndoCommand* parent = nullptr);
    ~AddRouteCommand() override;

    void undo() override;
    void redo() override;

private:
    Routeplan* plan;
    RouteData* rule = nullptr;
    bool owned = false;
};
