#pragma once

// An interception plan: a route record of check time type 4 whose object list holds one number,
// the check time in minutes, with the plan's "Fabula" and "Result" texts.
//
// RouteData has no virtual destructor: a plan is always deleted as a PerehvatData.

#include "common/operative/operativerecords.h"

#include <QCoreApplication>

class PerehvatData : public RouteData
{
    Q_DECLARE_TR_FUNCTIONS(Interceptplan)
public:
    PerehvatData() = default;

    QString fabula;
    QString result;

    // The plan made of a route read from the server or made new; takes and frees the route.
    static PerehvatData* fromRoute(RouteData* route);
    // Check time in minutes.
    int checkTime() const { return objects.isEmpty() ? RouteData::timedefPerehvat : objects.first(); }
    // A new section: the next number, "New section %0", no objects, no schedule.
    RouteSectionData* newSection();
};
