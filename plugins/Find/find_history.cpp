// Navigation over the tab pair and the search history: double clicks in the upper, lower and copy
// lists, "LinkUp", the link entries of a list's context menu and double clicks in a links window.
// Every walk appends a step holding its own copies of the upper and the lower object.
#include "plugins/Find/find.h"

#include <QTabWidget>

#include <memory>

#include "mapstore/filebase.h"
#include "mapstore/mapsearch.h"
#include "mapstore/semlinks.h"
#include "plugins/Find/findlinks.h"
#include "plugins/Find/findtabwidget.h"
#include "plugins/Find/graphlinksdialog.h"

namespace {

// Turns a clicked row or link into a pair of upper and lower object, refills the tab sets from it
// and records the pair in GlobalHistory, whose last step is the starting point of the next walk.
// From a pair (A, B), a double click on lower row C gives (B, C), one on upper row D gives (A, D),
// and "LinkUp" gives (the object A links to, A). Rows carry bare object addresses that a refill
// can free, so the step with its copies is made before the tabs change.
MSemObject* rowObject(const QModelIndex& index)
{
    // Through the index's own model (a list's filter model maps to its items): also right when no
    // list view sent the index.
    return index.isValid() ? reinterpret_cast<MSemObject*>(quintptr(index.data(ObjectRole).toULongLong())) : nullptr;
}

// Either side may be null, meaning no object there. The caller owns the step until appendStep
// takes it.
MSearchHistoryStep* newStep(MSemObject* upper, MSemObject* lower)
{
    auto* s = new MSearchHistoryStep;
    s->upper = FindLinks::Copy(upper);
    s->lower = FindLinks::Copy(lower);
    return s;
}

MSearchHistoryStep* lastStep()
{
    return GlobalHistory ? GlobalHistory->last() : nullptr;
}

// The history keeps the pointer itself, so a step must not be deleted after this call; "LinkUp"
// goes on reading its step afterwards.
void appendStep(MSearchHistoryStep* s)
{
    if (!GlobalHistory)
        GlobalHistory = new MSearchHistory;
    GlobalHistory->append(s);
}

} // namespace

// Stops at the first hit, so the order of objs is the order of preference. With two objects and
// from = 2 nothing is tried and the answer is false.
bool Find::SelectFirstOf(QTabWidget* set, const QList<MSemObject*>& objs, int from)
{
    for (int i = from; i < objs.size(); ++i)
        if (SetSelection(set, objs.at(i)))
            return true;
    return false;
}

void Find::TopClicked(QModelIndex index)
{
    TopDoubleClicked(index);
}

void Find::BottomClicked(QModelIndex index)
{
    BottomDoubleClicked(index);
}

void Find::TopDoubleClicked(QModelIndex index)
{
    MSemObject* row = rowObject(index);
    if (!row)
        return;
    MSearchHistoryStep* prev = lastStep();
    // The row is not touched after this line; the fills work on the step's copy.
    MSearchHistoryStep* s = newStep(prev ? prev->upper : nullptr, row);
    TabsClear(bottomTabs);
    TabsClear(copyBottomTabs);
    if (baseType == 0)
        FillTabs(prev, s);
    else
        FillTabs(s->upper, true, s->lower, true);
    appendStep(s);
}

void Find::BottomDoubleClicked(QModelIndex index)
{
    MSemObject* row = rowObject(index);
    if (!row)
        return;
    MSearchHistoryStep* prev = lastStep();
    // Copied before the fill: the fill frees the row.
    std::unique_ptr<MSearchHistoryStep> s(newStep(prev ? prev->lower : nullptr, row));
    const bool ok = baseType == 0 ? FillTabs(prev, s.get()) : FillTabs(s->upper, true, s->lower, true);
    // A failed fill leaves the history as it was, and the unique_ptr frees the unused step.
    if (!ok)
        return;
    // s->upper is null when there was no previous step or it had no lower object; then there is
    // nothing to select above.
    if (baseType == 0 && s->upper && !(prev && FindLinks::Same(prev->upper, prev->lower)))
        SetTopSelection(s.get());
    appendStep(s.release());
}

void Find::CopyBottomDoubleClicked(QModelIndex index)
{
    MSemObject* obj = rowObject(index);
    if (!obj)
        return;
    bool linked = false;
    if (baseType == 0) {
        // The file base answers for itself: asking the database would always find nothing here.
        for (const auto& g : IncomingGroups(obj)) {
            linked = true;
            // The containers belong to the caller, so they are freed even though only their
            // presence counts.
            delete g.second;
        }
    } else {
        std::unique_ptr<MSemObjs> r(FindAllIncomingObjs(obj));
        linked = r && r->count() > 0;
    }
    // An object that nothing links to has no level below it: its fields are shown instead and no
    // step is added.
    if (!linked) {
        GetData(obj, infoWidget);
        return;
    }
    BottomDoubleClicked(index);
}

void Find::LinkUpBtnClicked()
{
    MSearchHistoryStep* prev = lastStep();
    if (!prev)
        return;
    // This object belongs to a history step, not to a list row, so it outlives the refills below.
    MSemObject* up = prev->upper;
    // Already at the top: the upper set is refilled, but the history does not grow.
    if (!up) {
        FillTabs(nullptr, true, nullptr, false);
        if (baseType == 0)
            LinkUpSelection(prev);
        return;
    }
    if (baseType == 0) {
        bool any = false;
        const int links = FindLinks::FileFieldCount(up->templateNo, 2);
        // Each link field with a target adds a step and refills the tabs. If fields 0 and 2 have
        // targets, two steps are added and the one of field 2 stays on show.
        for (int i = 0; i < links; ++i) {
            MTemplateField field;
            std::unique_ptr<MSemObjs> r(FindAllOutcomingObjs(up, i, &field));
            if (!r || r->count() == 0)
                continue;
            any = true;
            MSearchHistoryStep* s = newStep(r->list->first(), up);
            appendStep(s);
            FillTabsAnyway(s->upper, s->lower);
            SetSelection(topTabs, up);
            if (infoLinksDialog)
                SetSelection(bottomTabs, graphLinksObject);
            else
                graphLinksObject = nullptr;
        }
        // An object of template 1 without links can still move down to the lower side, with no
        // upper object above it.
        if (!any && up->templateNo == 1) {
            MSearchHistoryStep* s = newStep(nullptr, up);
            appendStep(s);
            if (FillTabs(prev, s))
                SetTopSelection(s);
        }
        LinkUpSelection(prev);
        return;
    }
    QList<long long> visited;
    std::unique_ptr<MSemObjs> r(FindAllOutcomingObjs(up, &visited));
    // The database form adds one step at most, using only the first linked object.
    if (r && r->count() > 0) {
        MSearchHistoryStep* s = newStep(r->list->first(), up);
        appendStep(s);
        FillTabs(s->upper, true, s->lower, true);
    } else if (up->templateNo == 1) {
        MSearchHistoryStep* s = newStep(nullptr, up);
        appendStep(s);
        FillTabs(nullptr, true, s->lower, true);
    }
}

void Find::LinkUpSelection(MSearchHistoryStep* prev)
{
    // `prev` stays in the history (steps are only appended), so its objects are still there.
    SetSelection(topTabs, prev->upper);
    if (!SetSelection(bottomTabs, prev->lower) && infoLinksDialog)
        SetSelection(bottomTabs, graphLinksObject);
}

// The first entry is the object the link starts from and the second its target; later entries
// serve only as candidates for the selection.
void Find::OnActivateMenu(QList<MSemObject*> objs)
{
    if (objs.size() < 2 || !objs.at(0) || !objs.at(1))
        return;
    MSemObject* from = objs.at(0);
    MSemObject* target = objs.at(1);
    MSearchHistoryStep* prev = lastStep();
    MSemObject* prevUpper = prev ? prev->upper : nullptr;
    MSemObject* prevLower = prev ? prev->lower : nullptr;
    MSearchHistoryStep* s = nullptr;
    if (baseType == 0) {
        if (FindLinks::Same(target, prevUpper) || FindLinks::Same(target, prevLower))
            return;
        // The template numbers give the direction. From template 3 to 2 the target becomes the
        // upper object over the previous lower one; from 2 to 3 it becomes the lower object under
        // it.
        if (from->templateNo > target->templateNo) {
            s = newStep(target, prevLower);
            FillTabsAnyway(s->upper, s->lower);
            if (!SetSelection(topTabs, s->lower))
                SelectFirstOf(topTabs, objs, 0);
            if (!SetSelection(bottomTabs, from))
                SelectFirstOf(bottomTabs, objs, 0);
        } else {
            s = newStep(prevLower, target);
            FillTabsAnyway(s->upper, s->lower);
            if (!SetSelection(topTabs, from))
                SelectFirstOf(topTabs, objs, 2);
            if (!SetSelection(bottomTabs, s->upper))
                SelectFirstOf(bottomTabs, objs, 2);
        }
        appendStep(s);
        return;
    }
    // sender() is null when the slot is called directly, which then takes the else branch. Only
    // the side that receives the target is refilled.
    auto* origin = qobject_cast<FindTabWidget*>(sender());
    if (origin && bottomTabs->indexOf(origin) >= 0) {
        s = newStep(target, prevLower);
        FillTabs(s->upper, true, s->lower, false);
    } else {
        s = newStep(prevUpper, target);
        FillTabs(s->upper, false, s->lower, true);
    }
    appendStep(s);
}

void Find::GraphLinksDoubleClicked(qint64 value)
{
    if (infoLinksDialog)
        infoLinksDialog->HideInfoViewWidget();
    if (value == 0)
        return;
    // The value is an object's address, not its Sem_Id, so the object must still be alive when the
    // click arrives.
    auto* obj = reinterpret_cast<MSemObject*>(quintptr(value));
    // Remembered even if no walk follows, because "LinkUp" may select it later.
    graphLinksObject = obj;
    MSearchHistoryStep* prev = lastStep();
    if (!prev || (prev->lower && FindLinks::Same(prev->lower, obj)))
        return;
    if (baseType == 0) {
        // The first link that names an object, not only link 0: an empty first link field would
        // hide the others.
        std::unique_ptr<MSemObject> up(FindLinks::FirstFileLinkTarget(obj));
        if (!up)
            return;
        MSearchHistoryStep* s = newStep(up.get(), prev->lower);
        FillTabsAnyway(s->upper, s->lower);
        SetSelection(topTabs, obj);
        appendStep(s);
        return;
    }
    QList<long long> visited;
    std::unique_ptr<MSemObjs> r(FindAllOutcomingObjs(obj, &visited));
    MSearchHistoryStep* s = nullptr;
    // Tested before the links, so an object of template 1 gets no upper object even when it has
    // links.
    if (obj->templateNo == 1) {
        s = newStep(nullptr, obj);
        FillTabs(nullptr, true, s->lower, true);
    } else if (r && r->count() > 0) {
        // The clicked object becomes the lower one only if the previous step had a lower object;
        // otherwise that side stays empty.
        s = newStep(r->list->first(), prev->lower ? obj : nullptr);
        FillTabs(s->upper, true, s->lower, true);
    }
    if (s)
        appendStep(s);
}
