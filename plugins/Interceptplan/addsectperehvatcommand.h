#pragma once

// A section appended to the current interception plan (see SectionAddCommand).

#include "plugins/Interceptplan/interceptplan.h"
#include "plugins/Routeplan/sectionaddcommand.h"

class AddSectPerehvatCommand : public SectionAddCommand<Interceptplan>
{
public:
    using SectionAddCommand<Interceptplan>::SectionAddCommand;
    Interceptplan* viewerPerehvat() const { return static_cast<Interceptplan*>(viewerRule()); }
};
