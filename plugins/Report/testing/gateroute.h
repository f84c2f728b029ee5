#pragma once

// A route for the route history tests: route 20 of layer 20 checks a gate, a square of 0.01
// degree at (300000000, 500000000) to (300100000, 500100000), for one object.

#include "testsupport/testdb.h"

inline bool addGateRoute(TestDatabase& tdb, int object)
{
    return tdb.exec(QStringLiteral("INSERT INTO \"OpChk_Layers\" (\"Id\", \"Id_parent\", \"Desc\") VALUES (20, 2, 'First'), (30, 1, 'Shapes')"))
        && tdb.exec(QStringLiteral("INSERT INTO \"OpChk_GraphObjs\" (\"Id\", \"Id_layer\", \"Type\", \"Desc\", \"Points\") VALUES "
                                   "(101, 30, 3, 'sq', '[(300000000, 500000000),(300100000, 500000000),(300100000, 500100000),"
                                   "(300000000, 500100000)]')"))
        && tdb.exec(QStringLiteral("INSERT INTO \"OpChk_Routes\" (\"Id_layer\", \"Check_time_type\", \"Objects\") VALUES (20, 0, '{%1}')")
                        .arg(object))
        && tdb.exec(QStringLiteral("INSERT INTO \"OpChk_RouteSects\" (\"Id_route\", \"N_section\", \"Desc\", \"Id_graphobjs\") "
                                   "VALUES (20, 1, 'Gate', '{101}')"));
}
