#include "plugins/operative/graphics/cmbboxdelegateonstrlist.h"

#include <QComboBox>

CmbBoxDelegateOnStrList::CmbBoxDelegateOnStrList(QStringList* strings_, QObject* parent)
    : QItemDelegate(parent), strings(strings_)
{
}

QWidget* CmbBoxDelegateOnStrList::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* box = new QComboBox(parent);
    box->setEditable(false);
    if (strings)
        box->addItems(*strings);
    return box;
}

void CmbBoxDelegateOnStrList::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* box = qobject_cast<QComboBox*>(editor))
        box->setCurrentIndex(box->findText(index.data(Qt::EditRole).toString(), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void CmbBoxDelegateOnStrList::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* box = qobject_cast<QComboBox*>(editor))
        model->setData(index, box->currentText(), Qt::EditRole);
}

void CmbBoxDelegateOnStrList::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                   const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}
