/*
 * Edits one user's settings per object on top of the framework's personal configuration. A reload
 * asks for the property descriptions and the object tree; a separate request fetches the setup of
 * one user. That answer fills three maps from object id to a list of ids, and objects with a
 * non-empty list are marked in the tree. Answers are offered to the base class first.
 */
#include "admin/Objectdesk/persconf4objects.h"

#include "admin/framework/readtreeobjectmodel.h"
#include "common/records.h"
#include "common/treeobjcheckable.h"

#include <QDataStream>
#include <QStandardItemModel>
#include <QTreeView>

PersConf4Objects::PersConf4Objects(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent)
    : PersonalConfigBase(plugin, kernel, parent)
{
    setupKind = 1;
    ownTree = new QStandardItemModel(0, 1, this);
}

void PersConf4Objects::makeTitle(QByteArray& serverName)
{
    setWindowTitle(QString::fromLatin1(serverName.constData()) + QObject::tr("  : Personal config"));
}

void PersConf4Objects::reload()
{
    PersonalConfigBase::reload();
    // clear() drops the columns and titles as well, so the titles are set again when the
    // descriptions arrive.
    modelProperties->clear();
    sendCommand(servName, QByteArrayLiteral("Get_persprop4objects_desc"), QByteArray());
    sendCommand(servName, QByteArrayLiteral("Get_full_objects_tree"), QByteArray());
}

void PersConf4Objects::reloadPersonSetup(int userId)
{
    // Emptied before the request goes out, so that the former user's lists are not taken for the
    // new user's while the answer is awaited.
    clearObjectMaps();
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << qint32(userId);
    sendCommand(servName, QByteArrayLiteral("Get_personalsetup4objects_X"), data);
}

bool PersConf4Objects::workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in)
{
    if (PersonalConfigBase::workingAnswer(server, command, in))
        return true;
    // The base may have read part of the data before declining it, so reading starts again at the
    // first byte.
    if (in.device())
        in.device()->seek(0);
    if (command == "Get_persprop4objects_desc") {
        if (!takeAnswer(server, command))
            return false;
        fillPropModel(nullptr, in);
        const QStringList titles{QObject::tr("Description"), QObject::tr("Send to email"), QObject::tr("Send to phone")};
        // Runs after fillPropModel, when the columns exist; the second bound covers a model with
        // fewer columns than titles.
        for (int c = 0; c < titles.size() && c < modelProperties->columnCount(); ++c)
            modelProperties->setHeaderData(c, Qt::Horizontal, titles.at(c), Qt::EditRole);
        viewProperties->collapseAll();
        return true;
    }
    if (command == "Get_full_objects_tree") {
        if (!takeAnswer(server, command))
            return false;
        readTreeObjectModel::read(ownTree, in, true);
        objectTree->setModelAndCheckedO(ownTree, nullptr);
        objectTree->getTreeView()->collapseAll();
        return true;
    }
    if (command == "Get_personalsetup4objects_X") {
        if (!takeAnswer(server, command))
            return false;
        // An answer to a request for a user no longer chosen is dropped (the current one's is
        // asked for): the setup names no user.
        if (takeSetupAnswer())
            readSetup(in);
        // True for a dropped setup too: the answer was this editor's, even if it came too late to
        // be used.
        return true;
    }
    return false;
}

void PersConf4Objects::readSection(QDataStream& in, QMap<int, QList<int>*>& map, QList<int>& used)
{
    qint32 n = 0;
    in >> n;
    // The count comes from the data, so the stream's status and end limit the loop as well: too
    // large a count stops where the data ends, and a negative one reads nothing.
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok && !in.atEnd(); ++i) {
        qint32 objectId = 0;
        auto* ids = new QList<int>;
        in >> objectId;
        readCheckedList(in, *ids, 4);
        // An entry cut off in the middle is freed and left out; the entries before it stay in the
        // map.
        if (in.status() != QDataStream::Ok) {
            delete ids;
            break;
        }
        // The map owns its lists. If an object id comes twice, the first list is freed and the
        // last one counts; for a new id this deletes null, which does nothing.
        delete map.value(objectId, nullptr);
        map.insert(objectId, ids);
        // An empty list stays in the map but does not mark its object. The list is shared by the
        // three sections, so an object found in several is added once.
        if (!ids->isEmpty() && !used.contains(objectId))
            used.append(objectId);
    }
}

void PersConf4Objects::readSetup(QDataStream& in)
{
    clearObjectMaps();
    QList<int> used;
    // The sections carry no names in the stream; only this order tells them apart.
    readSection(in, objPerms, used);
    readSection(in, objEmail, used);
    readSection(in, objPhone, used);
    for (int r = 0; r < ownTree->rowCount(); ++r) {
        if (QStandardItem* item = ownTree->item(r, 0))
            markUsedObjs(item, &used);
    }
    objectTree->setModelAndCheckedO(ownTree, &checkedObjs);
    // Comes last, so that a setup just read counts as unchanged.
    setProperiesChanged(false);
}

QList<int> PersConf4Objects::setupOf(int kind, int objectId) const
{
    // Kind 3 picks the email lists, 4 the phone lists, and other values objPerms. The result is a
    // copy that outlives a clearing of the maps; an unknown object gives an empty list, just like
    // one with nothing ticked.
    const QMap<int, QList<int>*>& map = kind == 3 ? objEmail : (kind == 4 ? objPhone : objPerms);
    const QList<int>* ids = map.value(objectId, nullptr);
    return ids ? *ids : QList<int>();
}
