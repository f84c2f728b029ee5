// The information window of an object and the field table of the technical templates.
#include "plugins/Find/find.h"

void Find::OnShowInfo(MSemObject* so)
{
    Q_UNUSED(so);
}

void Find::GetData(MSemObject* so, Info_widget* w)
{
    Q_UNUSED(so);
    Q_UNUSED(w);
}
