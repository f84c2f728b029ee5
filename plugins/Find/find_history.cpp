// Navigation entries and the search history: double clicks in the lists and the windows,
// "LinkUp" and the link entries of the context menu.
#include "plugins/Find/find.h"

void Find::TopClicked(QModelIndex index)
{
    Q_UNUSED(index);
}

void Find::BottomClicked(QModelIndex index)
{
    Q_UNUSED(index);
}

void Find::TopDoubleClicked(QModelIndex index)
{
    Q_UNUSED(index);
}

void Find::BottomDoubleClicked(QModelIndex index)
{
    Q_UNUSED(index);
}

void Find::LinkUpBtnClicked()
{
}

void Find::OnActivateMenu(QList<MSemObject*> objs)
{
    Q_UNUSED(objs);
}

void Find::GraphLinksDoubleClicked(qint64 value)
{
    Q_UNUSED(value);
}

void Find::CopyBottomDoubleClicked(QModelIndex index)
{
    Q_UNUSED(index);
}
