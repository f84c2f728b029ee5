#pragma once

// The card editor of Objectdesk: the ordered, typed properties of one object's card (or of a
// template's card part, SetupTemplateCard), one table row per property: Name, Description, Value
// shown by its Type, Type, Visible. A save writes every row back in table order; a Value cell the
// administrator did not change goes back as the bytes it was read from.

#include "admin/Objectdesk/setupobjects.h"
#include "common/records.h"

#include <memory>

class DialogGetObjProps;

class SetupObjCard : public SetupObjects
{
    Q_OBJECT
public:
    enum Column { ColName, ColDescription, ColValue, ColType, ColVisible, ColumnCount };

    SetupObjCard(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent, bool isTemplate = false);
    ~SetupObjCard() override;

    void makeTitle(QByteArray& name) override;
    void readPropertyModel(QDataStream& in) override;
    void outputOneProp(QDataStream& out, int row) override;
    void setHeaderForProperties() override;
    void fillExample(QDataStream& in) override;
    QList<FindField> getFindFields() override;
    int getFindQuery() override;
    int getFindCondition() override;
    QString saveProblem() const override;

    void appendRow(const CardsProperty& p);
    // The row as the property it stands for.
    CardsProperty rowProperty(int row) const;

    // Test seams.
    QStandardItemModel* propertyModel() const { return modelProperties; }
    QTreeView* propertyView() const { return viewProperties; }
    QTreeView* objectView() const { return viewObjects; }
    DialogGetObjProps* picker() const { return examplesPicker.get(); }
    const QList<CardsProperty>& examples() const { return exampleList; }

public slots:
    void OnAddCard();
    void OnEditProperty(QModelIndex index);

private:
    QList<CardsProperty> exampleList;
    std::unique_ptr<DialogGetObjProps> examplesPicker;
};
