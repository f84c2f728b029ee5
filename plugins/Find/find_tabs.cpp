// The search tab pair: filling a list, emptying a tab set, the object form, the lazy fill of
// unfilled tabs, the step form and showing an object with all its links.
#include "plugins/Find/find.h"

void Find::TabFill(MSemObjs* objs, FindTabWidget* tab)
{
    Q_UNUSED(objs);
    Q_UNUSED(tab);
}

void Find::TabsClear(QTabWidget* tabs)
{
    Q_UNUSED(tabs);
}

bool Find::FillTabs(MSemObject* topObj, bool fillTop, MSemObject* bottomObj, bool fillBottom)
{
    Q_UNUSED(topObj);
    Q_UNUSED(fillTop);
    Q_UNUSED(bottomObj);
    Q_UNUSED(fillBottom);
    return true;
}

bool Find::FillTabs(MSearchHistoryStep* prevStep, MSearchHistoryStep* nextStep)
{
    Q_UNUSED(prevStep);
    Q_UNUSED(nextStep);
    return false;
}

void Find::FillTabsAnyway(MSemObject* upper, MSemObject* lower)
{
    Q_UNUSED(upper);
    Q_UNUSED(lower);
}

void Find::on_change_BottomTab(int index)
{
    Q_UNUSED(index);
}

void Find::on_change_TopTab(int index)
{
    Q_UNUSED(index);
}
