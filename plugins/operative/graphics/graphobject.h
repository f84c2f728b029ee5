#pragma once

// A graphic object of an operative layer shown and edited on the host's map: a copy of its record
// that owns the map primitives drawing it. Subclasses per record type (lines, polygons, circles,
// icon texts) add their own primitives, properties and node rules.
//
// The primitives are held by value and only lent to the map's objects. Because a map object frees
// whatever it still lists, every map object an object was put on is remembered: the destructor
// takes the primitives off them, and whoever frees a map object calls releaseMapObject first.

#include "common/dinamicmapmodel.h"
#include "common/operative/operativerecords.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QSet>
#include <QVariant>

class QModelIndex;
class QStandardItem;
class QStandardItemModel;
class QTableView;

class GraphObject : public QObject, public GraphObData
{
    Q_OBJECT
public:
    enum ShowMode { ShowHidden = 0, ShowNormal = 1, ShowRed = 2, ShowGreen = 3 };
    Q_ENUM(ShowMode)

    // "[New <type> <number>]": the name the editor gives the number-th new object of a type.
    static QString numberedName(int type, int number);

    GraphObject(GraphObData* data, QObject* parent = nullptr);
    ~GraphObject() override;

    // A new object of the record's type (null for types without a class); the caller owns it.
    static GraphObject* create(GraphObData* data);
    // Fills the icon table and the translated type names; called once by each plug-in at start.
    static void init();
    // The translated display names of the six record types.
    static QString typeNames[6];
    static QString typeName(int type);

    // Rebuilds the node array (nodes and a final (0, 0)); returns n + 1.
    unsigned rebuildNodes();
    int nodeCount() const { return points.size(); }

    // Takes this object's primitives off every map object that lists them.
    void takeOffMaps();
    // Takes the primitives of every graphic object off `mo` and forgets it; call before `mo` (or
    // its layer or region) is freed, since a map object frees the primitives it still lists.
    static void releaseMapObject(MapQt::MapObject* mo);
    // Whether `mo` lists one of this object's primitives.
    bool isOn(const MapQt::MapObject* mo) const;

    // Test seams: the editing and view primitives.
    const MapQt::MapTrace& nodes() const { return nodeTrace; }
    QList<MapQt::MapPrimitive*>* editPrimitives() const { return editList; }

public slots:
    virtual void returnEditPrimitivies(MapQt::MapObject* mo);
    virtual void showhideViewPrimitivies(MapQt::MapObject* mo, GraphObject::ShowMode mode) = 0;
    virtual void delNode(int index);
    virtual void insNode(int index, const QPoint& point);
    virtual void movNode(int from, int to, const QPoint& delta);
    virtual void showMovingNodes(int from, int to, const QPoint& point);
    virtual void prepareMainItem(QStandardItem* item);
    virtual void preparePropsTable(QTableView* view) = 0;
    virtual void buildPropsModel(QStandardItemModel* model);
    virtual void changeProperty(const QModelIndex& index, const QVariant& value) = 0;
    virtual void getCoordsMinMax(int& minX, int& minY, int& maxX, int& maxY) = 0;
    virtual bool findCorner(QList<MapPrimitiveRib>* hits, int& a, int& b, int key);
    virtual void review() = 0;
    virtual int correctPos(int index);

protected:
    // Every primitive this object owns (edit and view), for taking them off map objects.
    virtual QList<MapQt::MapPrimitive*> ownPrimitives();
    // Puts `p` on `mo` (appended, or at the front) and remembers `mo`.
    void attach(MapQt::MapObject* mo, MapQt::MapPrimitive* p, bool front = false);
    // Takes `p` off `mo`; forgets `mo` when it lists none of this object's primitives any more.
    void detach(MapQt::MapObject* mo, MapQt::MapPrimitive* p);
    // The index of `p` in `points`, -1 when absent.
    int pointIndex(const QPoint& p) const;
    // The position of `p` in the edit list, -1 without one.
    int editPosition(const MapQt::MapPrimitive* p) const;
    // The new-object name when the description is empty: "[New <type> <id>]", "[New <type>]" while
    // the id is provisional.
    void nameIfEmpty();
    // "Name" row and the two headed columns.
    void buildNameRow(QStandardItemModel* model);
    static QColor tinted(const QColor& fill, ShowMode mode);

    QList<MapQt::MapPrimitive*>* editList = nullptr;
    MapQt::MapTrace nodeTrace;

private:
    MapQt::MapObject* editObject = nullptr;
    QSet<MapQt::MapObject*> hosts;
};

Q_DECLARE_METATYPE(GraphObject*)
