#include "plugins/Lumo/mapview.h"

#include <QtGlobal>

// The plug-in's pictures live in a static library: their registration must be asked for.
void initLumoResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(lumo);
        return true;
    }();
    Q_UNUSED(done);
}
