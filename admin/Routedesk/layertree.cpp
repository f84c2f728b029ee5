#include "admin/Routedesk/layertree.h"

#include "admin/framework/adminroles.h"

#include <QDataStream>
#include <QStandardItemModel>

namespace {

constexpr int kMaxDepth = 64;

void readLevel(QStandardItemModel* model, QStandardItem* parent, QDataStream& in, int depth)
{
    if (depth > kMaxDepth) {
        in.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    qint32 n = 0;
    in >> n;
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        qint32 id = 0;
        QString name;
        in >> id >> name;
        if (in.status() != QDataStream::Ok)
            return;
        auto* item = new QStandardItem(name);
        item->setData(int(id), AdminRole::Id);
        if (parent)
            parent->appendRow(item);
        else
            model->appendRow(item);
        readLevel(model, item, in, depth + 1);
    }
}

} // namespace

void LayerTree::read(QStandardItemModel* model, QStandardItem* parent, QDataStream& in)
{
    readLevel(model, parent, in, 1);
}
