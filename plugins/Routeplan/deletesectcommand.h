#pragma once

// The current section deleted from its rule (see SectionDeleteCommand).

#include "plugins/Routeplan/routeplan.h"
#include "plugins/Routeplan/sectiondeletecommand.h"

class DeleteSectCommand : public SectionDeleteCommand<Routeplan>
{
public:
    using SectionDeleteCommand<Routeplan>::SectionDeleteCommand;
};
