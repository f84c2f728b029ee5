#pragma once

// A cell editor offering a combo box whose entries depend on a key held in the edited cell (the
// journal's Status column: the statuses that may follow; its Text column: the typical comments of
// the status, free text allowed). The chosen entry's value goes back under the key role.

#include "plugins/operative/graphics/unicmbboxdelegate.h"

#include <QHash>
#include <QList>
#include <QStyledItemDelegate>
#include <QVariant>

class DynCmbBoxDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit DynCmbBoxDelegate(QList<ItemUniCmbBox*>* entries = nullptr, QObject* parent = nullptr);

    void fillItems(QList<ItemUniCmbBox*>* entries);
    void fillItems(ItemUniCmbBox* array, int n);
    // Key value (an int: a status) to the indexes into the entries offered for it, in offer
    // order; indexes outside the entries are skipped.
    void setOffers(const QHash<int, QList<int>>& offers) { this->offers = offers; }
    void setKeyRole(int role) { keyRole = role; }
    void setEditable(bool on) { editable = on; }
    int entryCount() const { return items.size(); }

    ItemUniCmbBox* getItemByValue(const QVariant& v) const;
    ItemUniCmbBox* getItemByName(const QString& text) const;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    QList<ItemUniCmbBox*> items; // not owned
    QHash<int, QList<int>> offers;
    int keyRole = Qt::UserRole;
    bool editable = false;
};
