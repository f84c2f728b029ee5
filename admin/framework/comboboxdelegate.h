#pragma once

// Edits a cell through a fixed list of texts (the values of a map, in ascending key order). The
// map is the caller's and must outlive the delegate. A cell whose text is not listed opens with
// no choice, and committing without a choice leaves the cell as it was.

#include <QItemDelegate>
#include <QMap>
#include <QString>

class ComboBoxDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    ComboBoxDelegate(QMap<int, QString>* choices, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QMap<int, QString>* choices;
};
