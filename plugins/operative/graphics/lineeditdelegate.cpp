/*
 * Lets a view edit a cell as masked text: createEditor() makes the line edit, setEditorData()
 * loads the cell into it and setModelData() writes its text back.
 */
#include "plugins/operative/graphics/lineeditdelegate.h"

#include <QLineEdit>

LineEditDelegate::LineEditDelegate(const QString& mask, QObject* parent) : QItemDelegate(parent), inputMask(mask) {}

QWidget* LineEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* edit = new QLineEdit(parent);
    edit->setInputMask(inputMask);
    return edit;
}

void LineEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // An editor of another class casts to null and is left alone; insert() enters the text at the
    // cursor, subject to the mask.
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        edit->insert(index.data(Qt::EditRole).toString());
}

void LineEditDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        model->setData(index, edit->text(), Qt::EditRole);
}

void LineEditDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}
