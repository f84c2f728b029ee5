#pragma once

// A property-cell editor choosing one text of a fixed string list.

#include <QItemDelegate>
#include <QStringList>

class CmbBoxDelegateOnStrList : public QItemDelegate
{
    Q_OBJECT
public:
    explicit CmbBoxDelegateOnStrList(QStringList* strings, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    QStringList* strings; // not owned
};
