// The map-click inspector: what lies under a click, in the information window, highlighted.
#include "plugins/Find/find.h"

void Find::OnObjectsClicked(QList<qint64>* ids)
{
    Q_UNUSED(ids);
}
