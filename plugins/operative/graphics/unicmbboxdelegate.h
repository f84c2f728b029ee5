#pragma once

// A property-cell editor choosing one of a fixed list of entries (name, value, icon) in an editable
// combo box; the typed text picks the first entry starting with it, else the first containing it.

#include <QIcon>
#include <QList>
#include <QStyledItemDelegate>
#include <QVariant>

struct ItemUniCmbBox
{
    QString name;
    QVariant value;
    QIcon icon;
};

class UniCmbBoxDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit UniCmbBoxDelegate(QList<ItemUniCmbBox*>* items = nullptr, QObject* parent = nullptr);

    void fillItems(ItemUniCmbBox* array, int count);
    ItemUniCmbBox* getItemByValue(const QVariant& value) const;
    ItemUniCmbBox* getItemByName(const QString& name) const;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    QList<ItemUniCmbBox*> items; // not owned
};
