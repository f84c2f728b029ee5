/*
 * Converts route records into interception plans and numbers their new sections, both through the
 * highest section number used so far.
 */
#include "plugins/Interceptplan/perehvatdata.h"

// A null route gives a new plan with default values. The caller must not use the route afterwards.
PerehvatData* PerehvatData::fromRoute(RouteData* route)
{
    auto* plan = new PerehvatData;
    if (!route)
        route = new RouteData;
    plan->id = route->id;
    plan->modeCheck = route->modeCheck;
    plan->checkTimeType = route->checkTimeType;
    plan->tStart = route->tStart;
    plan->tStop = route->tStop;
    plan->objects = route->objects;
    plan->maxSection = route->maxSection;
    // Sections are copied, as the route is deleted below. Numbers 1, 2 and 4 raise the maximum to
    // at least 4, so the next section is not 3.
    for (const RouteSectionData* s : qAsConst(route->sections)) {
        plan->sections.append(new RouteSectionData(*s));
        plan->maxSection = qMax(plan->maxSection, s->nSection);
    }
    if (plan->objects.isEmpty())
        plan->objects.append(RouteData::timedefPerehvat);
    plan->checkTimeType = RouteData::PlanPerehvat;
    delete route;
    return plan;
}

// The section is not added to the plan here; that is left to the caller.
RouteSectionData* PerehvatData::newSection()
{
    auto* s = new RouteSectionData;
    s->nSection = ++maxSection;
    s->desc = tr("New section %0").arg(s->nSection, 0, 10, QLatin1Char(' '));
    s->tIn = s->tOut = -1;
    s->delay = 0;
    s->messOnIn = s->messOnOut = false;
    s->checkSchedule = false;
    s->state = 0;
    return s;
}
