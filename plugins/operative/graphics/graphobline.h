/*
 * Declares the line type, whose inherited traces serve editing while viewTrace serves viewing;
 * width and color are working copies of entries in props.
 */
#pragma once

// A line graphic object (type 2): nodes joined by edges, shown as the outline of its corridor of
// "Width" metres.

#include "plugins/operative/graphics/graphoblinebase.h"

#include <QColor>

class ColorDialogDelegate;

class GraphObLine : public GraphObLineBase
{
    Q_OBJECT
public:
    GraphObLine(GraphObData* data, QObject* parent = nullptr);
    ~GraphObLine() override;

    // The constructor replaces this with the stored "Width", or with GeoCalcTools::kDefaultWidth
    // when there is none.
    int width = 50;
    QColor color;

    static ColorDialogDelegate* colorDialog4Delegate;

    const MapQt::MapTrace& view() const { return viewTrace; }

public slots:
    void showhideViewPrimitivies(MapQt::MapObject* mo, GraphObject::ShowMode mode) override;
    void preparePropsTable(QTableView* view) override;
    void buildPropsModel(QStandardItemModel* model) override;
    void changeProperty(const QModelIndex& index, const QVariant& value) override;
    void getCoordsMinMax(int& minX, int& minY, int& maxX, int& maxY) override;
    void review() override;
    int correctPos(int index) override;

protected:
    QList<MapQt::MapPrimitive*> ownPrimitives() override;
    QList<int> walk(int from, int to) override;

private:
    // Only lent to map objects, so the destructor must take it off them before it is destroyed.
    MapQt::MapTrace viewTrace;
};
