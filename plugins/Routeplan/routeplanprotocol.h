#pragma once

// Request bodies the route editor sends to Routewatch and the answers it reads, in the operative
// protocol's form (QDataStream version 11, big-endian). Readers stop at the body's end.

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QPair>

class RouteplanProtocol
{
public:
    // "Set_check_mode": mode (1 on, 0 off), count, rule ids.
    static QByteArray checkModeRequest(quint32 mode, const QList<int>& ids);
    // "Set_check_mode" answer: moment switched on (0: off) and the rule ids switched. False on a
    // short body.
    static bool readCheckMode(QDataStream& in, quint32* moment, QList<int>* ids);
    // "Every_sections_state": the rule id, then (section number, state) pairs up to a number of 0
    // or less. False when the body ends before that end mark.
    static bool readSectionStates(QDataStream& in, int* ruleId, QList<QPair<int, int>>* states);
};
