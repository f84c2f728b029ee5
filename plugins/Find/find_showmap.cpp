// Show on map: the graphic objects of an object's graph links as blinking traces, the links
// window, and the zoom to one link or to all.
#include "plugins/Find/find.h"

void Find::OnShowOnMap(MSemObject* object)
{
    Q_UNUSED(object);
}

void Find::GraphLinksClicked(int index)
{
    Q_UNUSED(index);
}
