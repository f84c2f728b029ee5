// Hover hints: the names and links of the map objects under the resting mouse.
#include "plugins/Find/find.h"

void Find::OnObjectsHinted(QList<qint64>* gol)
{
    Q_UNUSED(gol);
}
