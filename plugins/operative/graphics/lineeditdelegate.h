/*
 * Declares a delegate that overrides the whole editing cycle of a cell, from making the editor to
 * storing its text.
 */
#pragma once

// A property-cell editor: a line edit with an input mask (times, dates).

#include <QItemDelegate>
#include <QString>

class LineEditDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    LineEditDelegate(const QString& inputMask, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    // Set once by the constructor and put on each new editor, so cells with different masks need
    // delegates of their own.
    QString inputMask;
};
