#include "plugins/operative/dialogselectgraphobj.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTreeView>

#include "common/clientprompter.h"
#include "plugins/operative/graphics/graphobject.h"
#include "plugins/operative/operativeroles.h"

DialogSelectGraphObj::DialogSelectGraphObj(QWidget* parent) : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DialogSelectGraphObj"));
    setWindowTitle(tr("List graphic objects"));
    gridLayout = new QGridLayout(this);
    treeView = new QTreeView(this);
    treeView->setModel(layerModel);
    treeView->setHeaderHidden(true);
    treeView->setAutoExpandDelay(1);
    gridLayout->addWidget(treeView, 0, 0);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    gridLayout->addWidget(buttonBox, 2, 0);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(layerModel, &QStandardItemModel::itemChanged, this, &DialogSelectGraphObj::itemChangedX);
}

DialogSelectGraphObj::~DialogSelectGraphObj()
{
    // The view goes before the model the tree part frees.
    delete treeView;
    treeView = nullptr;
}

void DialogSelectGraphObj::reload(QDataStream& in)
{
    disconnect(layerModel, &QStandardItemModel::itemChanged, this, &DialogSelectGraphObj::itemChangedX);
    releaseTree();
    buildTreeLayers(nullptr, in);
    connect(layerModel, &QStandardItemModel::itemChanged, this, &DialogSelectGraphObj::itemChangedX);
    treeView->expandAll();
    fitNames();
}

void DialogSelectGraphObj::fitNames()
{
    // The dialog opens as wide as the longest name at its depth, up to most of a small screen;
    // past that the tree scrolls sideways.
    treeView->header()->setStretchLastSection(false);
    treeView->resizeColumnToContents(0);
    const int names = treeView->columnWidth(0);
    const int frame = 2 * treeView->frameWidth() + treeView->verticalScrollBar()->sizeHint().width();
    treeView->setMinimumWidth(qMin(names + frame, 900));
    treeView->header()->setStretchLastSection(true);
}

void DialogSelectGraphObj::itemChangedX(QStandardItem* item)
{
    if (!item)
        return;
    const Qt::CheckState state = Qt::CheckState(item->data(Qt::CheckStateRole).toInt());
    for (int r = 0; r < item->rowCount(); ++r)
        if (QStandardItem* child = item->child(r, 0))
            child->setCheckState(state);
}

void DialogSelectGraphObj::setItemCheck(QStandardItem* item, QList<int>* ids)
{
    if (!item)
        return;
    GraphObject* object = itemRecord<GraphObject>(item, RoleGraphObject);
    item->setCheckState(object && ids && ids->contains(object->id) ? Qt::Checked : Qt::Unchecked);
    for (int r = 0; r < item->rowCount(); ++r)
        setItemCheck(item->child(r, 0), ids);
}

void DialogSelectGraphObj::checkIds(QList<int>* ids)
{
    disconnect(layerModel, &QStandardItemModel::itemChanged, this, &DialogSelectGraphObj::itemChangedX);
    for (int r = 0; r < layerModel->rowCount(); ++r)
        setItemCheck(layerModel->item(r, 0), ids);
    connect(layerModel, &QStandardItemModel::itemChanged, this, &DialogSelectGraphObj::itemChangedX);
}

int DialogSelectGraphObj::objsViewSelect(QList<int>* ids, QString* names)
{
    checkIds(ids);
    const int result = ClientPrompter::active()->exec(this);
    if (result == QDialog::Accepted)
        getSelectedGObj(ids, names);
    return result;
}

void DialogSelectGraphObj::showSelectedGObj(QList<int>* ids, QString* names)
{
    Q_UNUSED(names);
    checkIds(ids);
    if (isVisible()) {
        raise();
        activateWindow();
    } else {
        show();
    }
}

void DialogSelectGraphObj::getSelectedGObj(QList<int>* ids, QString* names)
{
    if (!ids)
        return;
    ids->clear();
    for (int r = 0; r < layerModel->rowCount(); ++r)
        getCheckedItem(layerModel->item(r, 0), ids, names);
}

void DialogSelectGraphObj::getCheckedItem(QStandardItem* item, QList<int>* ids, QString* names)
{
    if (!item)
        return;
    GraphObject* object = itemRecord<GraphObject>(item, RoleGraphObject);
    if (object && item->checkState() == Qt::Checked) {
        ids->append(object->id);
        if (names)
            names->append(object->desc + QLatin1Char(' '));
    }
    for (int r = 0; r < item->rowCount(); ++r)
        getCheckedItem(item->child(r, 0), ids, names);
}

void DialogSelectGraphObj::findGObjById(QList<int>* ids, QList<GraphObject*>* found)
{
    for (int r = 0; r < layerModel->rowCount(); ++r)
        getFoundGObj(layerModel->item(r, 0), ids, found);
}

void DialogSelectGraphObj::getFoundGObj(QStandardItem* item, QList<int>* ids, QList<GraphObject*>* found)
{
    if (!item || !ids || !found)
        return;
    GraphObject* object = itemRecord<GraphObject>(item, RoleGraphObject);
    if (object && ids->contains(object->id))
        found->append(object);
    for (int r = 0; r < item->rowCount(); ++r)
        getFoundGObj(item->child(r, 0), ids, found);
}
