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

// One semantic object of the address chain (template 2 region, 6 settlement, 9 street, 10 house)
// with its name, the object it belongs to (0: none; settlements also belong to the fixed root
// object) and its graphic objects.
struct AddressRow
{
    qint64 semId = 0;
    int templateNo = 0;
    QString name;
    qint64 upper = 0;
    QList<qint64> graphIds;
};

// The Sem_Id of the root of every address chain.
qint64 addressRootId();

// Creates the address tables when missing and writes the rows: data, "Sem_Map" (map 1), links and
// "Sem_Graph". False with a reason on failure.
bool writeAddresses(TestDatabase& tdb, const QList<AddressRow>& rows, QString* error);

// An address chain over the first `maxHouses` houses of a generated town: one region, settlements
// of 2,000 houses, streets of 40 houses numbered 1 to 40. Sem_Ids from 1,000,000,000 up.
QList<AddressRow> townAddresses(MGraphObjects* town, int maxHouses);

// ---- the semantic base of a map directory ("Sem/Semas.*") ----

// The address templates of a file base: names (field 1), links up (field 2; settlements also field
// 4 to the root), Graph_Ids (field 5, "Графические ссылки") and the incoming-link fields
// "Населенные пункты", "Улицы" and "Дома".
MTemplates* addressFileTemplates();
// One address row as a file base object (the caller owns it).
MSemObject* addressFileObject(const AddressRow& r);
// Writes the base's template, content and number-index files under "<mapDir>/Sem".
bool writeSemBase(const QString& mapDir, MTemplates* templates, const QList<MSemObject*>& objects, QString* error,
                  int perPage = 64, int templateVersion = 2);
// The root object and the rows, with the address templates.
bool writeAddressSemBase(const QString& mapDir, const QList<AddressRow>& rows, QString* error);
