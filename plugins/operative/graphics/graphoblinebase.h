#pragma once

// The common base of graphic objects made of a list of nodes joined by edges (lines and polygons):
// the edge trace and the preview of nodes being moved or inserted, ranges of nodes, edge hits.

#include "plugins/operative/graphics/graphobject.h"

class GraphObLineBase : public GraphObject
{
    Q_OBJECT
public:
    GraphObLineBase(GraphObData* data, QObject* parent = nullptr);
    ~GraphObLineBase() override;

    // Test seams.
    const MapQt::MapTrace& edges() const { return edgeTrace; }
    const MapQt::MapTrace& moving() const { return moveTrace; }

public slots:
    void returnEditPrimitivies(MapQt::MapObject* mo) override;
    void insNode(int index, const QPoint& point) override;
    void movNode(int from, int to, const QPoint& delta) override;
    void showMovingNodes(int from, int to, const QPoint& point) override;
    bool findCorner(QList<MapPrimitiveRib>* hits, int& a, int& b, int key) override;
    int correctPos(int index) override = 0;

protected:
    QList<MapQt::MapPrimitive*> ownPrimitives() override;
    // The node indexes of the range from..to walked with correctPos, at most n of them; empty when
    // either end lies outside 0..n-1.
    virtual QList<int> walk(int from, int to);
    // Empties the moving preview.
    void clearMoving();

    MapQt::MapTrace edgeTrace;
    MapQt::MapTrace moveTrace;

private:
    int moveCapacity = 0;
};
