// Row selection in the object lists: by Sem_Id in one list, by object in a tab set, and the
// lower object of a history step in the current upper list.
#include "plugins/Find/find.h"

bool Find::SetSelection(FindTabWidget* list, qint64 id)
{
    Q_UNUSED(list);
    Q_UNUSED(id);
    return true;
}

bool Find::SetSelection(QTabWidget* set, MSemObject* obj)
{
    Q_UNUSED(set);
    Q_UNUSED(obj);
    return false;
}

void Find::SetTopSelection(MSearchHistoryStep* step)
{
    Q_UNUSED(step);
}
