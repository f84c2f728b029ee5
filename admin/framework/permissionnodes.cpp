/*
 * Walks a nested list depth-first and has the callback place each row before that row's children
 * are read.
 */
#include "admin/framework/permissionnodes.h"

#include <QDataStream>

namespace {

void readLevel(QDataStream& in, QStandardItem* parent, const PermissionNodes::MakeRow& make, int depth)
{
    if (depth > PermissionNodes::kMaxDepth) {
        in.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    qint32 n = 0;
    in >> n;
    // A negative count reads nothing, and a count larger than the data ends at the first failed
    // read.
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        qint32 id = 0;
        QByteArray name;
        in >> id >> name;
        if (in.status() != QDataStream::Ok)
            return;
        readLevel(in, make(parent, id, name), make, depth + 1);
    }
}

} // namespace

void PermissionNodes::read(QDataStream& in, QStandardItem* parent, const MakeRow& make)
{
    readLevel(in, parent, make, 1);
}
