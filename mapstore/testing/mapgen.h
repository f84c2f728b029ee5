// A seeded generator of a town for tests and benches: houses (5-point rings with a number),
// streets (lines), areas (large rings) on several layers and scale levels around a centre, and a
// loader that puts it into a test database with psql COPY (pages, their index, the layers).

#pragma once

#include "mapstore/msem.h"

class TestDatabase;

struct TownOptions
{
    int objects = 1000;
    quint32 seed = 17;
    int centreX = 375912345;
    int centreY = 557512345;
    int spread = 2000000; // half-side of the town in 1e-7 degree
};

// Layers: 10 houses (type 2), 20 streets (type 1), 30 areas (type 2), 40 signs (type 3).
MGraphObjects* generateTown(const TownOptions& options);

// Writes the town's pages into "GraphPage" and one "Obj_Page" row per object with psql \copy,
// and the four layers into "Layer". False with a reason on failure.
bool copyTownToBase(TestDatabase& tdb, MGraphObjects* town, QString* error);

// Writes the objects as a map directory: "Layers.vsp" with the four town layers, and per scale
// level its page index (sparse, one entry per grid cell), records file 1 and points file 1.
bool writeMapDirectory(const QString& dir, MGraphObjects* town, QString* error);
