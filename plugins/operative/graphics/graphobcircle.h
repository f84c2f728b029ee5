#pragma once

// A circle graphic object (type 4): a circle of "Diameter" metres about its single point, drawn as
// a 17-point outline (the same diameter the server's containment test uses).

#include "plugins/operative/graphics/graphobject.h"

#include <QColor>

class ColorDialogDelegate;

class GraphObCircle : public GraphObject
{
    Q_OBJECT
public:
    GraphObCircle(GraphObData* data, QObject* parent = nullptr);
    ~GraphObCircle() override;

    // Writes the 17-point outline about (x, y) into the trace (which must hold 17 points).
    static int prepareOutline(int x, int y, int diameter, MapQt::MapTrace* trace);

    int diameter = 50;
    QColor color;
    QColor brushColor;

    static ColorDialogDelegate* colorDialog4Delegate;
    static ColorDialogDelegate* rgbaDialog4Delegate;

    const MapQt::MapPolygon& view() const { return viewPolygon; }
    const MapQt::MapTrace& outline() const { return outlineTrace; }

public slots:
    void returnEditPrimitivies(MapQt::MapObject* mo) override;
    void showhideViewPrimitivies(MapQt::MapObject* mo, GraphObject::ShowMode mode) override;
    void preparePropsTable(QTableView* view) override;
    void buildPropsModel(QStandardItemModel* model) override;
    void changeProperty(const QModelIndex& index, const QVariant& value) override;
    void getCoordsMinMax(int& minX, int& minY, int& maxX, int& maxY) override;
    void review() override;

protected:
    QList<MapQt::MapPrimitive*> ownPrimitives() override;

private:
    MapQt::MapPolygon viewPolygon;
    MapQt::MapTrace outlineTrace;
};
