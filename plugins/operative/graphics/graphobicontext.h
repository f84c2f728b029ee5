#pragma once

// An icon-text graphic object (type 1): a pictogram from the icon table with the description as
// caption, at its single point. The same map primitive serves view and edit mode.

#include "plugins/operative/graphics/graphobject.h"

#include <QMap>
#include <QPixmap>

class CmbBoxDelegateOnMapIcon;

class GraphObIconText : public GraphObject
{
    Q_OBJECT
public:
    GraphObIconText(GraphObData* data, QObject* parent = nullptr);
    ~GraphObIconText() override;

    // Fills the icon table (translated names -> pictures) and its combo-box delegate.
    static void init();

    int iconIndex = -1;

    static QMap<QString, QPixmap> mapIcons;
    static CmbBoxDelegateOnMapIcon* comboboxIcons4Delegate;

    const MapQt::MapCar* icon() const { return iconPrimitive; }

public slots:
    void returnEditPrimitivies(MapQt::MapObject* mo) override;
    void showhideViewPrimitivies(MapQt::MapObject* mo, GraphObject::ShowMode mode) override;
    void prepareMainItem(QStandardItem* item) override;
    void preparePropsTable(QTableView* view) override;
    void buildPropsModel(QStandardItemModel* model) override;
    void changeProperty(const QModelIndex& index, const QVariant& value) override;
    void getCoordsMinMax(int& minX, int& minY, int& maxX, int& maxY) override;
    void review() override;

protected:
    QList<MapQt::MapPrimitive*> ownPrimitives() override;

private:
    MapQt::MapCar* iconPrimitive = nullptr;
};
