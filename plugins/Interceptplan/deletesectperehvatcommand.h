#pragma once

// The current section deleted from its interception plan (see SectionDeleteCommand).

#include "plugins/Interceptplan/interceptplan.h"
#include "plugins/Routeplan/sectiondeletecommand.h"

class DeleteSectPerehvatCommand : public SectionDeleteCommand<Interceptplan>
{
public:
    using SectionDeleteCommand<Interceptplan>::SectionDeleteCommand;
    Interceptplan* viewerPerehvat() const { return static_cast<Interceptplan*>(viewerRule()); }
};
