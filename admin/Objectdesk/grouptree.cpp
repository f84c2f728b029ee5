/*
 * Copies group branches from one item model to another and flattens a tree into the bytes of a
 * save request. Copying builds detached items first and inserts them together. Saving walks the
 * rows depth first, collects groups and memberships in two lists, then writes one after the other.
 * Both look at column 0 and stop at the same depth.
 */
#include "admin/Objectdesk/grouptree.h"

#include <QDataStream>
#include <QList>
#include <QSet>
#include <QStandardItemModel>

namespace {

// The group's own number is its place in the list plus one, so only the parent's number is stored;
// 0 stands for the top level.
struct GroupChild
{
    qint32 parent;
    QString name;
};

struct ObjectChild
{
    qint32 group;
    qint32 object;
};

// A detached copy of source's branch: built off the model, so filling it signals nothing.
QStandardItem* cloneBranch(const QStandardItem* source, int depth)
{
    // clone() copies the item without its children, which the recursion below adds.
    QStandardItem* clone = source->clone();
    clone->setEditable(true);
    if (depth >= GroupTree::MaxDepth)
        return clone;
    QList<QStandardItem*> children;
    children.reserve(source->rowCount());
    for (int r = 0; r < source->rowCount(); ++r) {
        if (const QStandardItem* child = source->child(r, 0))
            children.append(cloneBranch(child, depth + 1));
    }
    if (!children.isEmpty())
        clone->appendRows(children);
    return clone;
}

class GroupWalk
{
public:
    QList<GroupChild> groups;
    QList<ObjectChild> objects;

    // Group A holding object 7 and subgroup B, which holds object 9, gives the groups (0, A), (1,
    // B) and the objects (1, 7), (2, 9).
    void row(const QStandardItem* item, qint32 parentNumber, int depth)
    {
        const int id = item->data(GroupTree::IdRole).toInt();
        if (id >= 0) {
            // Group number in the upper half, object id in the lower: object 7 in group 1 is
            // 0x100000007. The same object in another group has another key and is written there
            // too.
            const quint64 key = (quint64(quint32(parentNumber)) << 32) | quint32(id);
            if (!seen.contains(key)) {
                seen.insert(key);
                objects.append({parentNumber, id});
            }
            return;
        }
        groups.append({parentNumber, item->data(Qt::EditRole).toString()});
        // Taken before the children are visited, as subgroups make the list longer.
        const qint32 number = groups.size();
        if (depth >= GroupTree::MaxDepth)
            return;
        for (int r = 0; r < item->rowCount(); ++r) {
            if (const QStandardItem* child = item->child(r, 0))
                row(child, number, depth + 1);
        }
    }

private:
    QSet<quint64> seen;
};

} // namespace

bool GroupTree::isGroup(const QStandardItem* item)
{
    return item && item->data(IdRole).toInt() < 0;
}

void GroupTree::copyGroups(const QStandardItemModel* from, QStandardItemModel* to)
{
    // The old rows go first, so a null source leaves an empty tree, and from and to must be
    // different models.
    to->removeRows(0, to->rowCount());
    if (!from)
        return;
    QList<QStandardItem*> groups;
    for (int r = 0; r < from->rowCount(); ++r) {
        const QStandardItem* top = from->item(r, 0);
        if (isGroup(top))
            groups.append(cloneBranch(top, 1));
    }
    // One insertion for the whole tree: views and proxies see a single change.
    if (!groups.isEmpty())
        to->invisibleRootItem()->appendRows(groups);
}

QByteArray GroupTree::saveRequest(const QStandardItemModel* model)
{
    GroupWalk walk;
    for (int r = 0; model && r < model->rowCount(); ++r) {
        if (const QStandardItem* top = model->item(r, 0))
            walk.row(top, 0, 1);
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Pins the stream format, so that the bytes do not depend on the Qt version in use.
    out.setVersion(QDataStream::Qt_4_5);
    out << qint32(walk.groups.size());
    for (int i = 0; i < walk.groups.size(); ++i)
        out << qint32(i + 1) << walk.groups.at(i).parent << walk.groups.at(i).name.toUtf8();
    out << qint32(walk.objects.size());
    for (const ObjectChild& o : walk.objects)
        out << o.group << o.object;
    return bytes;
}
