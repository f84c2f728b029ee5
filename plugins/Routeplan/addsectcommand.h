#pragma once

// A section appended to the current rule (see SectionAddCommand).

#include "plugins/Routeplan/routeplan.h"
#include "plugins/Routeplan/sectionaddcommand.h"

class AddSectCommand : public SectionAddCommand<Routeplan>
{
public:
    using SectionAddCommand<Routeplan>::SectionAddCommand;
};
