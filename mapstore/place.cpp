/*
 * Ownership runs downwards: a history deletes its steps and a step its two objects, so an appended
 * step must not be deleted elsewhere.
 */
#include "mapstore/place.h"

MSearchHistory* GlobalHistory = nullptr;

MSearchHistoryStep::~MSearchHistoryStep()
{
    delete upper;
    delete lower;
}

MSearchHistory::~MSearchHistory()
{
    if (steps)
        while (!steps->isEmpty())
            delete steps->takeFirst();
    delete steps;
}

void MSearchHistory::append(MSearchHistoryStep* step)
{
    if (!steps)
        steps = new QList<MSearchHistoryStep*>;
    steps->append(step);
}

MSearchHistoryStep* MSearchHistory::last() const
{
    return steps && !steps->isEmpty() ? steps->last() : nullptr;
}
