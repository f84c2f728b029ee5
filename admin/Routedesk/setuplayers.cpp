#include "admin/Routedesk/setuplayers.h"

#include "admin/Routedesk/layertree.h"
#include "admin/framework/adminroles.h"

#include <QAction>
#include <functional>
#include <QDataStream>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QScopedValueRollback>
#include <QTimer>
#include <QTreeView>

#include "common/clientprompter.h"
#include "common/servertexts.h"

namespace {

// The name the server holds for the layer (or was sent in its create).
constexpr int kStoredName = Qt::UserRole + 3;
// A new layer named while another create was out.
constexpr int kWaiting = Qt::UserRole + 4;
// The name the server last gave or confirmed: a rename is made on it, and refused when the server
// holds another one by then.
constexpr int kLoadedName = Qt::UserRole + 5;

void keepLoadedNames(QStandardItemModel* model, QStandardItem* parent)
{
    const int rows = parent ? parent->rowCount() : model->rowCount();
    for (int r = 0; r < rows; ++r) {
        QStandardItem* item = parent ? parent->child(r) : model->item(r);
        if (!item)
            continue;
        item->setData(item->text(), kLoadedName);
        keepLoadedNames(model, item);
    }
}

QByteArray stream11(const std::function<void(QDataStream&)>& write)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    write(out);
    return data;
}

} // namespace

SetupLayers::SetupLayers(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent)
    : SetupBase(plugin, kernel, parent)
{
    setVisibleUsers(false);
    setVisibleProps(false);
    viewObjects->setSelectionMode(QAbstractItemView::SingleSelection);
    viewObjects->setRootIsDecorated(true);
    // A dragged layer would move only here, never on the server.
    viewObjects->setDragDropMode(QAbstractItemView::NoDragDrop);
    connect(modelObjects, &QStandardItemModel::itemChanged, this, &SetupLayers::onItemChanged);
    actReload = addObjectAction(QObject::tr("Reload"));
    connect(actReload, &QAction::triggered, this, &SetupLayers::onReload);
    actAddChild = addObjectAction(QObject::tr("Add_sub_layer"));
    connect(actAddChild, &QAction::triggered, this, &SetupLayers::onAddChild);
    actDelete = addObjectAction(QObject::tr("Del"));
    connect(actDelete, &QAction::triggered, this, &SetupLayers::onDelete);
}

void SetupLayers::makeTitle(QByteArray& name)
{
    setWindowTitle(QString::fromLatin1(name.constData()) + QObject::tr("  : Setup Layers"));
}

void SetupLayers::clearTree()
{
    modelObjects->clear();
    pendingNew = nullptr;
    // The request out keeps its place (its answer still comes) but names no item any more.
    if (fixOut && !queue.isEmpty()) {
        FixRequest out = queue.first();
        out.created = nullptr;
        out.renamed = nullptr;
        out.reloadAfter = false;
        queue = {out};
    } else {
        queue.clear();
    }
}

void SetupLayers::reload()
{
    // With no link no tree comes: the one on show and the edits waiting their turn stay.
    if (!sendCommand(servName, QByteArrayLiteral("Get_all_layers"), QByteArray())) {
        tell(QObject::tr("Not sent: there is no link to the server. The changes are kept."));
        return;
    }
    clearTree();
}

void SetupLayers::onReload()
{
    reload();
}

bool SetupLayers::workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in)
{
    if (command == "Get_all_layers") {
        if (!takeAnswer(server, command))
            return false;
        clearTree();
        filling = true;
        LayerTree::read(modelObjects, nullptr, in);
        keepLoadedNames(modelObjects, nullptr);
        filling = false;
        modelObjects->setHeaderData(0, Qt::Horizontal, QObject::tr("Name"), Qt::EditRole);
        viewObjects->expandAll();
        return true;
    }
    if (command == "Fix_layer") {
        if (!takeAnswer(server, command))
            return false;
        qint32 v = 0;
        in >> v;
        // A rename is answered, after the result, why it was not stored (older servers stop here).
        QString why;
        if (in.status() == QDataStream::Ok && !in.atEnd())
            in >> why;
        fixAnswered(in.status() == QDataStream::Ok ? v : -1, why);
        return false;
    }
    return false;
}

void SetupLayers::fixAnswered(qint32 value, const QString& why)
{
    if (!fixOut || queue.isEmpty())
        return;
    fixOut = false;
    const FixRequest done = queue.takeFirst();
    if (done.renamed) {
        const QScopedValueRollback<bool> quiet(filling, true);
        if (why.isEmpty()) {
            done.renamed->setData(done.name, kLoadedName);
        } else {
            // The name stays on show, not stored; the server's name is seen after a reload.
            tell(QObject::tr("The layer \"%1\" was not renamed: %2. Reload the layers to see the name stored now.")
                     .arg(done.name, ServerTexts::show(why)));
        }
    }
    if (done.reloadAfter)
        sendCommand(servName, QByteArrayLiteral("Get_all_layers"), QByteArray());
    if (done.created && done.created == pendingNew) {
        QStandardItem* item = pendingNew;
        pendingNew = nullptr;
        if (value <= 0) {
            tell(QObject::tr("The layer \"%1\" was not created.").arg(item->text()));
            reload();
            return;
        }
        {
            const QScopedValueRollback<bool> quiet(filling, true);
            item->setData(int(value), AdminRole::Id);
            item->setData(item->data(kStoredName), kLoadedName);
        }
        if (item->text() != item->data(kStoredName).toString())
            sendRename(item);
        if (QStandardItem* next = firstWaiting(nullptr))
            sendCreate(next);
    }
    sendNext();
}

QStandardItem* SetupLayers::firstWaiting(QStandardItem* parent) const
{
    const int rows = parent ? parent->rowCount() : modelObjects->rowCount();
    for (int r = 0; r < rows; ++r) {
        QStandardItem* item = parent ? parent->child(r) : modelObjects->item(r);
        if (!item)
            continue;
        if (item->data(AdminRole::Id).toInt() == 0 && item->data(kWaiting).toBool())
            return item;
        if (QStandardItem* found = firstWaiting(item))
            return found;
    }
    return nullptr;
}

void SetupLayers::enqueue(const FixRequest& request)
{
    queue.append(request);
    sendNext();
}

void SetupLayers::sendNext()
{
    while (!fixOut && !queue.isEmpty()) {
        fixOut = true;
        if (!sendCommand(servName, QByteArrayLiteral("Fix_layer"), queue.first().payload))
            fixNotSent(QObject::tr("Not sent: there is no link to the server. The changes are kept."));
    }
}

void SetupLayers::requestNotDelivered(const QByteArray& command)
{
    if (command != "Fix_layer")
        return;
    fixNotSent(notSavedText(QObject::tr("Not saved: the server %1 is not running. The changes are kept.")
                   .arg(QString::fromUtf8(servName))));
    sendNext();
}

void SetupLayers::fixNotSent(const QString& text)
{
    if (!fixOut || queue.isEmpty())
        return;
    fixOut = false;
    const FixRequest lost = queue.takeFirst();
    {
        // No stored name: the next edit of the layer sends it again.
        const QScopedValueRollback<bool> quiet(filling, true);
        if (lost.renamed)
            lost.renamed->setData(QVariant(), kStoredName);
        if (lost.created && lost.created == pendingNew) {
            pendingNew->setData(QVariant(), kStoredName);
            pendingNew = nullptr;
        }
    }
    tell(text);
}

void SetupLayers::sendCreate(QStandardItem* item)
{
    QStandardItem* parent = item->parent();
    const int parentId = parent ? parent->data(AdminRole::Id).toInt() : 0;
    pendingNew = item;
    {
        const QScopedValueRollback<bool> quiet(filling, true);
        item->setData(item->text(), kStoredName);
        item->setData(QVariant(), kWaiting);
    }
    FixRequest r;
    r.payload = stream11([&](QDataStream& s) { s << qint32(0) << qint32(parentId) << item->text() << true; });
    r.created = item;
    enqueue(r);
}

void SetupLayers::sendRename(QStandardItem* item)
{
    {
        const QScopedValueRollback<bool> quiet(filling, true);
        item->setData(item->text(), kStoredName);
    }
    FixRequest r;
    const QVariant loaded = item->data(kLoadedName);
    r.payload = stream11([&](QDataStream& s) {
        s << qint32(item->data(AdminRole::Id).toInt()) << item->text() << true;
        if (loaded.isValid())
            s << loaded.toString();
    });
    r.renamed = item;
    r.name = item->text();
    enqueue(r);
}

void SetupLayers::onItemChanged(QStandardItem* item)
{
    if (filling || !item)
        return;
    const int id = item->data(AdminRole::Id).toInt();
    if (id > 0) {
        if (item->text() != item->data(kStoredName).toString() || !item->data(kStoredName).isValid())
            sendRename(item);
        return;
    }
    if (id < 0 || item == pendingNew)
        return; // a layer whose create is out is renamed once its id is known
    if (pendingNew) {
        const QScopedValueRollback<bool> quiet(filling, true);
        item->setData(true, kWaiting);
        return;
    }
    sendCreate(item);
}

void SetupLayers::onAddChild()
{
    const QModelIndex current = viewObjects->selectionModel()->currentIndex();
    QStandardItem* parent = modelObjects->itemFromIndex(current);
    if (!current.isValid() || !parent) {
        tell(QObject::tr("Select parent element."));
        return;
    }
    if (parent->data(AdminRole::Id).toInt() <= 0) {
        tell(QObject::tr("The parent layer has no id yet: name it and wait for the server first."));
        return;
    }
    auto* item = new QStandardItem(QStringLiteral("[New layer]"));
    item->setData(0, AdminRole::Id);
    parent->appendRow(item);
    viewObjects->expand(parent->index());
    viewObjects->setCurrentIndex(item->index());
}

void SetupLayers::onDelete()
{
    const QModelIndex current = viewObjects->selectionModel()->currentIndex();
    QStandardItem* item = modelObjects->itemFromIndex(current);
    if (!current.isValid() || !item)
        return;
    if (!current.parent().isValid()) {
        tell(QObject::tr("You can not delete root layer."));
        return;
    }
    if (item->hasChildren()) {
        tell(QObject::tr("You can delete only last element in branch."));
        return;
    }
    const int id = item->data(AdminRole::Id).toInt();
    if (id <= 0) {
        if (item == pendingNew) {
            tell(QObject::tr("The layer is being created: delete it once the server has given its id."));
            return;
        }
        // Never sent: it goes here only.
        item->parent()->removeRow(item->row());
        return;
    }
    FixRequest r;
    r.payload = stream11([&](QDataStream& s) { s << qint32(-id); });
    r.reloadAfter = true;
    enqueue(r);
}

void SetupLayers::tell(const QString& text)
{
    // Never from inside an answer: the panel reads on while the message is open.
    QTimer::singleShot(0, this, [text] { ClientPrompter::active()->information(nullptr, QString(), text); });
}
