#pragma once

// A polygon graphic object (type 3): a closed ring of nodes, shown filled with "Brush" and
// outlined with "Color"; red and green tints mark alarm and check states.

#include "plugins/operative/graphics/graphoblinebase.h"

#include <QColor>

class ColorDialogDelegate;

class GraphObPolygone : public GraphObLineBase
{
    Q_OBJECT
public:
    GraphObPolygone(GraphObData* data, QObject* parent = nullptr);
    ~GraphObPolygone() override;

    QColor color;
    QColor brushColor;

    static ColorDialogDelegate* colorDialog4Delegate;
    static ColorDialogDelegate* rgbaDialog4Delegate;

    const MapQt::MapPolygon& view() const { return viewPolygon; }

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

private:
    MapQt::MapPolygon viewPolygon;
};
