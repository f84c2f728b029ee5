/*
 * Offers the entries in an editable combo box and turns the typed text back into an entry's name.
 * The view drives it through createEditor(), setEditorData() and setModelData(), which share the
 * item list. Box rows and list positions correspond, because the box is filled in list order.
 */
#include "plugins/operative/graphics/unicmbboxdelegate.h"

#include <QComboBox>

UniCmbBoxDelegate::UniCmbBoxDelegate(QList<ItemUniCmbBox*>* list, QObject* parent) : QStyledItemDelegate(parent)
{
    if (list)
        items = *list;
}

// Replaces the list with pointers into the caller's array, which must outlive the delegate; a null
// array leaves it empty.
void UniCmbBoxDelegate::fillItems(ItemUniCmbBox* array, int count)
{
    items.clear();
    if (!array)
        return;
    for (int i = 0; i < count; ++i)
        items.append(array + i);
}

ItemUniCmbBox* UniCmbBoxDelegate::getItemByValue(const QVariant& value) const
{
    for (ItemUniCmbBox* item : items)
        if (item->value == value)
            return item;
    return nullptr;
}

ItemUniCmbBox* UniCmbBoxDelegate::getItemByName(const QString& name) const
{
    for (ItemUniCmbBox* item : items)
        if (item->name == name)
            return item;
    return nullptr;
}

QWidget* UniCmbBoxDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    QSize iconSize(0, 0);
    for (ItemUniCmbBox* item : items) {
        box->addItem(item->icon, item->name);
        for (const QSize& s : item->icon.availableSizes(QIcon::Normal, QIcon::Off))
            iconSize = iconSize.expandedTo(s);
    }
    // The size is the largest any icon offers; without icons it stays empty and the box keeps its
    // default.
    if (!iconSize.isEmpty())
        box->setIconSize(iconSize);
    return box;
}

void UniCmbBoxDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* box = qobject_cast<QComboBox*>(editor);
    if (!box)
        return;
    // Without a match findText() gives -1, which leaves no entry selected.
    box->setCurrentIndex(box->findText(index.data(Qt::EditRole).toString(), Qt::MatchStartsWith));
}

void UniCmbBoxDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* box = qobject_cast<QComboBox*>(editor);
    if (!box)
        return;
    const QString text = box->currentText();
    // Qt's matching is case-insensitive for both flags below.
    int pos = box->findText(text, Qt::MatchStartsWith);
    if (pos < 0)
        pos = box->findText(text, Qt::MatchContains);
    // An editable box can gain rows the user entered, so a position past the list is ignored.
    if (pos >= 0 && pos < items.size())
        model->setData(index, items[pos]->name, Qt::EditRole);
}

void UniCmbBoxDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}
