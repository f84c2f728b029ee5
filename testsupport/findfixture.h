// The map of the find plug-in's tests, on both back ends: a small town of the map store's generator
// with its address chain (region, settlement, streets, houses), and beside it the objects of the
// templates 32002 to 32008: named and unnamed objects, a link field left empty before one that
// holds objects, check and list fields, documents with their content as large objects, a text
// layer and a road without a semantic object. The same objects go into the test database and into
// a map directory with its semantic base.

#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <memory>

#include "mapstore/testing/mapgen.h"

class TestDatabase;

namespace findfix {

// Templates beside the address chain.
constexpr int kNodeTemplate = 32002;     // "Узел": name, list of scheme documents, note
constexpr int kSensorTemplate = 32003;   // "Датчик": name, two check fields, model
constexpr int kFacilityTemplate = 32004; // "Сооружение": name, kind, hidden field, links, documents
constexpr int kSchemeTemplate = 32005;   // "Схема": name, list of documents
constexpr int kPlotTemplate = 32006;     // "Участок": name, list of documents
constexpr int kTreeTemplate = 32007;     // "Дерево": name only
constexpr int kArchiveTemplate = 32008;  // "Архив": name, list of documents

// Semantic objects.
constexpr qint64 kFacility = 2000000001; // "Насосная станция"; trees Oak, unnamed, Elm
constexpr qint64 kOak = 2000000002;      // "Дуб"
constexpr qint64 kUnnamedTree = 2000000003; // no field 1
constexpr qint64 kElm = 2000000004;      // "Вяз"
constexpr qint64 kBlankTree = 2000000005; // field 1 empty
constexpr qint64 kNode = 2000000006;     // list "501,,9999,abc,502"
constexpr qint64 kSensor = 2000000007;   // checks 1 and 0
constexpr qint64 kScheme = 2000000008;
constexpr qint64 kPlot = 2000000009;
constexpr qint64 kArchive = 2000000010;
constexpr qint64 kBareFacility = 2000000011; // "Пустырь": no links, no visible field but its name

// Documents ("LargeTables"."HugeData" ids); contents are "content of <file name>".
constexpr qint64 kDocPdf = 501;    // "plan.pdf"
constexpr qint64 kDoc3ds = 502;    // "model.3ds"
constexpr qint64 kDocExe = 503;    // "..\\x.exe"
constexpr qint64 kDocStream = 504; // "a.pdf:evil"
constexpr qint64 kDocBat = 505;    // "run.bat"

// Layers beside the town's four (10 houses, 20 streets, 30 areas, 40 signs).
constexpr int kFacilityLayer = 50; // areas, "Сооружения"
constexpr int kTextLayer = 60;     // two-point texts, "Надписи"

// Graphic objects, east of the town (its centre + 0.3 degree).
constexpr qint64 kFacilityGraph = 900001;  // area 100 x 100 m around kSpot, linked to kFacility
constexpr qint64 kTextGraph = 900002;      // text over the same spot, no semantic object
constexpr qint64 kRoadGraph = 900003;      // a street-layer line through the spot, no semantic object
constexpr qint64 kUnnamedGraph = 900004;   // area linked to the unnamed tree
constexpr qint64 kNodeGraph = 900005;      // area linked to kNode
constexpr qint64 kBareGraph = 900006;      // area linked to kBareFacility
constexpr int kSpotX = 378912345;
constexpr int kSpotY = 557512345;

// The layers' names as each back end has them.
QString layerName(int layer, bool database);

struct Fixture
{
    // The generated town (objects: 400, seed 17) with the extra graphic objects appended, and the
    // address chain of its first 80 houses: one settlement "Город 1", streets "улица Садовая 1"
    // and "улица Садовая 2" of 40 houses each.
    std::unique_ptr<MGraphObjects> town;
    QList<AddressRow> addresses;

    explicit Fixture(int objects = 400, int houses = 80);
    ~Fixture();

    // Town, addresses, extra templates, objects, links, documents and layers into the database.
    bool writeDatabase(TestDatabase& tdb, QString* error);
    // The same as a map directory with its semantic base.
    bool writeMapDirectory(const QString& mapDir, QString* error);

    // The first house of the address chain, its street and settlement names and its graphic
    // object.
    const AddressRow& firstHouse() const;
    QString streetOf(const AddressRow& house) const;
    QString settlementOf(const AddressRow& house) const;
    MGraphObject* graphic(qint64 graphId) const;
    // Centre of an object's bounding box, in 1e-7 degree.
    QPair<int, int> boxCentre(qint64 graphId) const;
};

} // namespace findfix
