#pragma once

// A property-cell editor choosing a pictogram of the icon table by name (the cell shows the icon).

#include <QItemDelegate>
#include <QMap>
#include <QPixmap>

class CmbBoxDelegateOnMapIcon : public QItemDelegate
{
    Q_OBJECT
public:
    explicit CmbBoxDelegateOnMapIcon(QMap<QString, QPixmap>* icons, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    QMap<QString, QPixmap>* icons; // not owned
};
