/*
 * Turns two kinds of server answer into trees of a QStandardItemModel. read() takes four sections
 * in stream order (objects, groups, links between groups, memberships), builds loose items from
 * them and inserts the finished top rows at once. readE() takes owner links and an object list and
 * adds rows recursively from owner 0 down. Both guard against cyclic links and limit the depth,
 * since the tree comes from outside data. Items of the first kind carry a pointer to a live-state
 * record that belongs to the model and outlasts the items.
 */
#include "admin/framework/readtreeobjectmodel.h"

#include "admin/framework/adminroles.h"
#include "common/objectcard.h"

#include <QColor>
#include <QCoreApplication>
#include <QDataStream>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QStandardItemModel>

#include <memory>

namespace {

// The live-state records of one model, one per object id, alive as long as the model.
class RecordStore : public QObject
{
public:
    // Being a child of the model and not an item, the store survives model->clear().
    explicit RecordStore(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("treeRecordStore")); }
    ~RecordStore() override { qDeleteAll(records); }

    MobData* recordFor(int id)
    {
        // operator[] inserts a null pointer for a new id, which is then filled through the
        // reference. A known id gives the same record on each later read, so pointers taken
        // earlier stay valid.
        MobData*& r = records[id];
        if (!r) {
            r = new MobData;
            r->id = id;
        }
        return r;
    }

    static RecordStore* of(QStandardItemModel* model)
    {
        const QList<QObject*> children = model->children();
        for (QObject* c : children) {
            // The class has no Q_OBJECT macro, so qobject_cast cannot find it and dynamic_cast is
            // used.
            if (RecordStore* s = dynamic_cast<RecordStore*>(c))
                return s;
        }
        return new RecordStore(model);
    }

private:
    QHash<int, MobData*> records;
};

Qt::ItemFlags treeFlags()
{
    return QStandardItem().flags() & ~(Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
}

QString utf8UpToZero(const QByteArray& bytes)
{
    // The bytes may carry a terminating zero, which fromUtf8 could otherwise keep as a character
    // of the name.
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

// A count of the stream; 0 when below 1 or when the stream has failed.
qint32 readCount(QDataStream& in)
{
    // Once the stream has failed this gives 0, so the sections after a cut are skipped and not
    // read as garbage.
    qint32 n = 0;
    in >> n;
    return in.status() == QDataStream::Ok && n > 0 ? n : 0;
}

int depthOf(const QStandardItem* item)
{
    // A group with no parent has depth 1, null has 0.
    int d = 0;
    for (; item; item = item->parent())
        ++d;
    return d;
}

// Levels of groups at and below item (objects are added after the links).
int heightOf(const QStandardItem* item)
{
    // A group without subgroups has height 1.
    int h = 0;
    for (int r = 0; r < item->rowCount(); ++r)
        h = qMax(h, heightOf(item->child(r)));
    return h + 1;
}

bool isUnder(const QStandardItem* item, const QStandardItem* ancestor)
{
    // An item counts as under itself, which is how a link from a group to itself is refused.
    for (; item; item = item->parent()) {
        if (item == ancestor)
            return true;
    }
    return false;
}

// The prototype belongs to this row until the end of read(), which either deletes it or hands it
// to the model.
struct ObjectRow
{
    QStandardItem* prototype = nullptr;
    bool placed = false;
};

// Section 1: objects by id; a repeated id keeps the later record.
void readObjects(QDataStream& in, QStandardItemModel* model, QMap<int, ObjectRow>& objects)
{
    const qint32 n = readCount(in);
    RecordStore* store = n > 0 ? RecordStore::of(model) : nullptr;
    for (qint32 i = 0; i < n; ++i) {
        qint32 id = 0;
        // The picture and colours are not put on the item, but must be read to bring the stream to
        // the next record.
        QByteArray name;
        QImage picture;
        QColor font;
        QColor background;
        in >> id >> name >> picture >> font >> background;
        if (in.status() != QDataStream::Ok)
            return;
        auto* item = new QStandardItem(utf8UpToZero(name));
        // The pointer is kept in the item as a plain integer; the item does not own the record.
        item->setData(qulonglong(reinterpret_cast<quintptr>(store->recordFor(id))), AdminRole::Record);
        item->setData(int(id), AdminRole::Id);
        item->setData(int(id), AdminRole::Sort);
        item->setFlags(treeFlags());
        ObjectRow& row = objects[id];
        // For a repeated id the earlier prototype is freed here; for a new one this deletes null,
        // which does nothing.
        delete row.prototype;
        row.prototype = item;
    }
}

void readGroups(QDataStream& in, QList<QStandardItem*>& groups, QHash<int, QStandardItem*>& byId)
{
    const qint32 n = readCount(in);
    for (qint32 i = 0; i < n; ++i) {
        qint32 id = 0;
        QByteArray name;
        in >> id >> name;
        if (in.status() != QDataStream::Ok)
            return;
        auto* item = new QStandardItem(utf8UpToZero(name));
        item->setData(qulonglong(0), AdminRole::Record);
        item->setData(qulonglong(0), AdminRole::Record2);
        item->setData(QColor(Qt::lightGray), Qt::BackgroundRole);
        // Negated so that groups and objects share one role without clashing: group 7 has -7,
        // object 7 has 7.
        item->setData(int(-id), AdminRole::Id);
        item->setFlags(treeFlags());
        groups.append(item);
        // With a repeated id both items stay in the list, but links and memberships reach only the
        // later one.
        byId.insert(id, item);
    }
}

// A link moves a group that still stands at the top level under a parent that is neither the
// group nor inside it, as long as the tree stays within kMaxDepth levels: repeated and cyclic
// links would otherwise make a group its own ancestor.
void readLinks(QDataStream& in, const QHash<int, QStandardItem*>& byId)
{
    const qint32 n = readCount(in);
    for (qint32 i = 0; i < n; ++i) {
        qint32 child = 0;
        qint32 parent = 0;
        in >> child >> parent;
        if (in.status() != QDataStream::Ok)
            return;
        QStandardItem* c = byId.value(child);
        QStandardItem* p = byId.value(parent);
        // Unknown ids are skipped. A group that already has a parent keeps it, so the first usable
        // link wins.
        if (!c || !p || c->parent() || isUnder(p, c))
            continue;
        // The whole branch moves along: a parent at depth 3 and a child of height 2 would reach
        // level 5.
        if (depthOf(p) + heightOf(c) > readTreeObjectModel::kMaxDepth)
            continue;
        p->appendRow(c);
    }
}

void readMemberships(QDataStream& in, const QHash<int, QStandardItem*>& groups, QMap<int, ObjectRow>& objects)
{
    const qint32 n = readCount(in);
    for (qint32 i = 0; i < n; ++i) {
        qint32 group = 0;
        qint32 object = 0;
        in >> group >> object;
        if (in.status() != QDataStream::Ok)
            return;
        QStandardItem* g = groups.value(group);
        auto it = objects.find(object);
        if (!g || it == objects.end())
            continue;
        // A clone, since an item can stand in one place only while an object may be in several
        // groups. The clones share the record pointer.
        g->appendRow(it->prototype->clone());
        it->placed = true;
    }
}

} // namespace

void readTreeObjectModel::read(QStandardItemModel* model, QDataStream& in, bool systemMessagesRow)
{
    QMap<int, ObjectRow> objects;
    // The order of these reads is the order of the stream. Links must also come before
    // memberships, because heightOf() takes each child row for a group.
    readObjects(in, model, objects);
    model->clear();

    // The rows are built apart from the model and go in at once: one insertion, not one per row.
    QList<QStandardItem*> top;
    if (systemMessagesRow) {
        auto* item = new QStandardItem(QIcon(), QCoreApplication::translate("QObject", "Show system messages"));
        item->setData(qulonglong(0), AdminRole::Record);
        item->setData(0, AdminRole::Id);
        item->setFlags(treeFlags());
        top.append(item);
    }
    QList<QStandardItem*> groups;
    QHash<int, QStandardItem*> groupById;
    readGroups(in, groups, groupById);
    readLinks(in, groupById);
    readMemberships(in, groupById, objects);

    // Linked groups already belong to their parents; only the rest go to the top level.
    for (QStandardItem* g : qAsConst(groups)) {
        if (!g->parent())
            top.append(g);
    }
    // Objects in some group are shown by their clones, so the prototype is freed; the others use
    // the prototype itself as a top row, in ascending id.
    for (ObjectRow& row : objects) {
        if (row.placed)
            delete row.prototype;
        else
            top.append(row.prototype);
    }
    if (!top.isEmpty())
        model->invisibleRootItem()->appendRows(top);
}

void readTreeObjectModel::readE(QStandardItemModel* model, QDataStream& in, bool flag)
{
    Q_UNUSED(flag)
    QMap<quint32, quint32> links;
    QList<EnergoObject> objects;
    readAnswerE(in, links, objects);
    // Unlike clear() in read(), this keeps the columns and headers.
    model->removeRows(0, model->rowCount());
    addGroupIntoModelE(model, nullptr, 0, links, objects);
}

bool readTreeObjectModel::readAnswerE(QDataStream& in, QMap<quint32, quint32>& links, QList<EnergoObject>& objects)
{
    quint32 n = 0;
    in >> n;
    // Testing the status in the loop ends it at the first failed read, however large the count
    // claims to be.
    for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        quint32 object = 0;
        quint32 owner = 0;
        in >> object >> owner;
        if (in.status() == QDataStream::Ok)
            links.insert(object, owner);
    }
    if (in.status() == QDataStream::Ok)
        readCheckedList(in, objects, 21);
    return in.status() == QDataStream::Ok;
}

void readTreeObjectModel::addGroupIntoModelE(QStandardItemModel* model, QStandardItem* parent, int parentId,
                                             QMap<quint32, quint32> ownerLinks, QList<EnergoObject> objects)
{
    // Turns object-to-owner into owner-to-objects: 5→0, 7→5, 8→5 becomes 0: [5] and 5: [7, 8]. The
    // map order makes siblings ascend by id.
    QMap<quint32, QList<quint32>> byOwner;
    for (auto it = ownerLinks.cbegin(); it != ownerLinks.cend(); ++it)
        byOwner[it.value()].append(it.key());
    QList<quint32> path;
    addOwnedE(model, parent, quint32(parentId), byOwner, objects, &path);
}

void readTreeObjectModel::addOwnedE(QStandardItemModel* model, QStandardItem* parent, quint32 parentId,
                                    const QMap<quint32, QList<quint32>>& byOwner, const QList<EnergoObject>& objects,
                                    QList<quint32>* path)
{
    // path holds the owners from the starting one down to the current, so its length is the depth
    // reached.
    if (path->size() >= kMaxDepth)
        return;
    path->append(parentId);
    const QList<quint32> children = byOwner.value(parentId);
    for (quint32 id : children) {
        // An object that owns itself or one of its owners would repeat forever.
        if (path->contains(id))
            continue;
        auto* item = new QStandardItem(QString());
        // An id with a link but no object in the list still gets a row, with an empty name and no
        // card, so that its children have a place.
        for (const EnergoObject& o : objects) {
            if (quint32(o.id) == id) {
                item->setText(o.name);
                item->setData(o.data(), AdminRole::Card);
                item->setData(ObjectCard::rowsVersion(o.card), AdminRole::Version);
                break;
            }
        }
        item->setData(uint(id), AdminRole::Id);
        item->setData(QStringLiteral("0"), AdminRole::Mark);
        item->setFlags(treeFlags());
        // Owner 0 stands for the top level, as does a null parent.
        if (parentId != 0 && parent)
            parent->appendRow(item);
        else
            model->appendRow(item);
        addOwnedE(model, item, id, byOwner, objects, path);
    }
    // Takes the owner off again, so path names only the ancestors of the branch being built.
    path->removeLast();
}
