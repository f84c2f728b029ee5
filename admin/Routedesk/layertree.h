#pragma once

// The layer tree of an operative check server ("Get_all_layers"): per level a qint32 count, then
// per layer its qint32 id, its QString name and directly behind it its own children in the same
// form. Read into items with the name as text and the id under AdminRole::Id.

class QDataStream;
class QStandardItem;
class QStandardItemModel;

namespace LayerTree {

// Appends the tree to parent (the model's top level when null). Stops at the stream's end or a
// read error, and past 64 levels (the deeper entries are dropped and the stream marked corrupt).
void read(QStandardItemModel* model, QStandardItem* parent, QDataStream& in);

} // namespace LayerTree
