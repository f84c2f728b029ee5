#include "plugins/operative/graphics/cmbboxdelegateonmapicon.h"

#include <QComboBox>

CmbBoxDelegateOnMapIcon::CmbBoxDelegateOnMapIcon(QMap<QString, QPixmap>* icons_, QObject* parent)
    : QItemDelegate(parent), icons(icons_)
{
}

QWidget* CmbBoxDelegateOnMapIcon::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* box = new QComboBox(parent);
    box->setEditable(false);
    if (icons)
        for (auto it = icons->cbegin(); it != icons->cend(); ++it)
            box->addItem(QIcon(it.value()), it.key());
    return box;
}

void CmbBoxDelegateOnMapIcon::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* box = qobject_cast<QComboBox*>(editor))
        box->setCurrentIndex(box->findText(index.data(Qt::EditRole).toString(), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void CmbBoxDelegateOnMapIcon::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* box = qobject_cast<QComboBox*>(editor);
    if (!box)
        return;
    const QString name = box->currentText();
    model->setData(index, name, Qt::EditRole);
    model->setData(index, icons ? icons->value(name) : QPixmap(), Qt::DecorationRole);
}

void CmbBoxDelegateOnMapIcon::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                   const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}
