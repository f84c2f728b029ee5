#pragma once

// The sensor editor of Objectdesk: the sensors of one object (or of a template, SetupTemplSensors),
// one table row per sensor: Name, Measure, N sensor, Calculate, Type (kind letter), Quality, Enum
// and the fuel calibration table of the sensor numbers that take one. The example sensors protect
// required sensors: a row's editability comes from the first example numbered like it.

#include "admin/Objectdesk/sensexample.h"
#include "admin/Objectdesk/setupobjects.h"

#include <memory>

class DialogGetSensors;

class SetupSensors : public SetupObjects
{
    Q_OBJECT
public:
    enum Column { ColName, ColMeasure, ColNumber, ColCalculate, ColKind, ColQuality, ColEnum, ColRate, ColumnCount };
    // Role of the number cell holding the last accepted sensor number.
    static constexpr int AcceptedRole = Qt::UserRole + 1;

    SetupSensors(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent, bool isTemplate = false);
    ~SetupSensors() override;

    void makeTitle(QByteArray& server) override;
    void readPropertyModel(QDataStream& in) override;
    void outputOneProp(QDataStream& out, int row) override;
    void setHeaderForProperties() override;
    bool prefixBeforeDelProp(const QList<QStandardItem*>& rowItems) override;
    void fillExample(QDataStream& in) override;
    QList<FindField> getFindFields() override;
    int getFindQuery() override;

    void appendRow(const SensorInfoX& s);
    SensorInfoX rowSensor(int row) const;
    int fixable(int number) const { return SensExample::fixLevel(exampleList, number); }

    // Test seams.
    QStandardItemModel* propertyModel() const { return modelProperties; }
    QTreeView* propertyView() const { return viewProperties; }
    QTreeView* objectView() const { return viewObjects; }
    DialogGetSensors* picker() const { return examplesPicker.get(); }

public slots:
    void OnAddSensor();
    void onChangedPropItem(QStandardItem* item);
    void OnEditProperty(QModelIndex index);

private:
    QList<SensExample> exampleList;
    std::unique_ptr<DialogGetSensors> examplesPicker;
    bool restoringNumber = false;
};
