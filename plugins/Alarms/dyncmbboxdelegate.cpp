/*
 * Edits a cell through a combo box filled from a list of entries. createEditor makes the box,
 * setEditorData narrows it to the entries offered for the cell's current key, and setModelData
 * turns the chosen text back into an entry and stores its value and name. Entries are held as
 * pointers, so they must outlive their use here.
 */
#include "plugins/Alarms/dyncmbboxdelegate.h"

#include <QComboBox>
#include <QLineEdit>

DynCmbBoxDelegate::DynCmbBoxDelegate(QList<ItemUniCmbBox*>* entries, QObject* parent) : QStyledItemDelegate(parent)
{
    fillItems(entries);
}

void DynCmbBoxDelegate::fillItems(QList<ItemUniCmbBox*>* entries)
{
    items = entries ? *entries : QList<ItemUniCmbBox*>();
}

void DynCmbBoxDelegate::fillItems(ItemUniCmbBox* array, int n)
{
    items.clear();
    if (!array || n < 1)
        return;
    // Stores addresses inside the caller's array, which must therefore neither move nor be freed
    // while they are in use.
    for (int i = 0; i < n; ++i)
        items.append(&array[i]);
}

ItemUniCmbBox* DynCmbBoxDelegate::getItemByValue(const QVariant& v) const
{
    for (ItemUniCmbBox* e : items)
        if (e->value == v)
            return e;
    return nullptr;
}

ItemUniCmbBox* DynCmbBoxDelegate::getItemByName(const QString& text) const
{
    // A whole name wins over an earlier partial match: with "Closed" before "Close", the text
    // "close" gives "Close".
    for (ItemUniCmbBox* e : items)
        if (e->name.compare(text, Qt::CaseInsensitive) == 0)
            return e;
    // Each name contains the empty string, so a blank text would otherwise pick the first entry.
    if (text.isEmpty())
        return nullptr;
    for (ItemUniCmbBox* e : items)
        if (e->name.contains(text, Qt::CaseInsensitive))
            return e;
    return nullptr;
}

QWidget* DynCmbBoxDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    Q_UNUSED(option);
    Q_UNUSED(index);
    auto* combo = new QComboBox(parent);
    combo->clear();
    QSize biggest(-1, -1);
    for (const ItemUniCmbBox* e : items) {
        // Width and height grow separately: icons of 16x32 and 24x16 give 24x32.
        for (const QSize& s : e->icon.availableSizes(QIcon::Normal, QIcon::Off))
            biggest = biggest.expandedTo(s);
        combo->addItem(e->icon, e->name);
    }
    if (biggest.isValid())
        combo->setIconSize(biggest);
    combo->setEditable(editable);
    return combo;
}

void DynCmbBoxDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo)
        return;
    const QString text = index.model() ? index.data(Qt::EditRole).toString() : QString();
    const QVariant key = index.model() ? index.data(keyRole) : QVariant();
    combo->clear();
    int found = -1;
    bool numeric = false;
    const int k = key.toInt(&numeric);
    const QList<int> offer = key.isValid() && numeric ? offers.value(k) : QList<int>();
    // Offers index the entries, while found is a row of the box: with five entries and offers 4,
    // 9, 2, the 9 is skipped and entry 2 lands in row 1.
    for (int i : offer) {
        if (i < 0 || i >= items.size())
            continue;
        combo->addItem(items[i]->icon, items[i]->name);
        if (found < 0 && !text.isEmpty() && items[i]->name.contains(text, Qt::CaseInsensitive))
            found = combo->count() - 1;
    }
    // Without a match, an editable box shows the cell's own text instead of the first offer.
    if (found >= 0)
        combo->setCurrentIndex(found);
    else if (combo->isEditable())
        combo->setEditText(text);
}

void DynCmbBoxDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo || !model)
        return;
    const QString current = combo->currentText();
    if (const ItemUniCmbBox* e = getItemByName(current.trimmed())) {
        // The key is written silently, so listeners hear of the change only with the name, when
        // the new key is already in place.
        const bool was = model->blockSignals(true);
        model->setData(index, e->value, keyRole);
        model->blockSignals(was);
        model->setData(index, e->name, Qt::EditRole);
    } else if (editable) {
        // Free text leaves the value under keyRole as it was.
        model->setData(index, current, Qt::EditRole);
    }
}

void DynCmbBoxDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const
{
    Q_UNUSED(index);
    editor->setGeometry(option.rect);
}
