#include "admin/Routedesk/persconf4opercheck.h"

#include "admin/Routedesk/layertree.h"

#include <QDataStream>
#include <QStandardItemModel>
#include <QTreeView>

#include "common/records.h"
#include "common/treeobjcheckable.h"

namespace {

// Only the permission column: the flag columns stay off the layer tree.
void keepFirstColumn(QStandardItem* item)
{
    for (int r = 0; r < item->rowCount(); ++r) {
        if (QStandardItem* child = item->child(r, 0))
            keepFirstColumn(child);
    }
    item->setColumnCount(1);
}

} // namespace

PersConf4OperCheck::PersConf4OperCheck(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent)
    : PersonalConfigBase(plugin, kernel, parent)
{
    setupKind = 2;
}

void PersConf4OperCheck::makeTitle(QByteArray& name)
{
    setWindowTitle(QString::fromLatin1(name.constData()) + QObject::tr("  : Personal Access"));
}

void PersConf4OperCheck::reload()
{
    PersonalConfigBase::reload();
    modelProperties->clear();
    sendCommand(servName, QByteArrayLiteral("Get_persprop4opercheck_desc"), QByteArray());
    sendCommand(servName, QByteArrayLiteral("Get_all_layers"), QByteArray());
}

void PersConf4OperCheck::reloadPersonSetup(int user)
{
    clearObjectMaps();
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << qint32(user);
    sendCommand(servName, QByteArrayLiteral("Get_personalsetup4opercheck_X"), data);
}

bool PersConf4OperCheck::workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in)
{
    if (PersonalConfigBase::workingAnswer(server, command, in))
        return true;
    in.device()->seek(0);
    in.resetStatus();
    if (command == "Get_persprop4opercheck_desc") {
        if (!takeAnswer(server, command))
            return false;
        modelProperties->clear();
        fillPropModel(nullptr, in);
        keepFirstColumn(modelProperties->invisibleRootItem());
        modelProperties->setHeaderData(0, Qt::Horizontal, QObject::tr("Description"), Qt::EditRole);
        viewProperties->expandAll();
        return true;
    }
    if (command == "Get_all_layers") {
        if (!takeAnswer(server, command))
            return false;
        modelObjects->clear();
        LayerTree::read(modelObjects, nullptr, in);
        objectTree->setModelAndCheckedO(modelObjects, nullptr);
        return true;
    }
    if (command == "Get_personalsetup4opercheck_X") {
        if (!takeAnswer(server, command))
            return false;
        // A setup answer names no user: one for a user no longer chosen is dropped.
        if (takeSetupAnswer())
            readSetup(in);
        return true;
    }
    return false;
}

void PersConf4OperCheck::readSetup(QDataStream& in)
{
    clearObjectMaps();
    QList<int> used;
    qint32 n = 0;
    in >> n;
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok && !in.atEnd(); ++i) {
        qint32 layer = 0;
        auto* ids = new QList<int>;
        in >> layer;
        readCheckedList(in, *ids, 4);
        if (in.status() != QDataStream::Ok) {
            delete ids;
            break;
        }
        delete objPerms.value(layer, nullptr);
        objPerms.insert(layer, ids);
        if (!ids->isEmpty() && !used.contains(layer))
            used.append(layer);
    }
    for (int r = 0; r < modelObjects->rowCount(); ++r) {
        if (QStandardItem* item = modelObjects->item(r, 0))
            markUsedObjs(item, &used);
    }
    objectTree->setModelAndCheckedO(modelObjects, &checkedObjs);
    setProperiesChanged(false);
}

QList<int> PersConf4OperCheck::permissionsOf(int layer) const
{
    const QList<int>* ids = objPerms.value(layer, nullptr);
    return ids ? *ids : QList<int>();
}
