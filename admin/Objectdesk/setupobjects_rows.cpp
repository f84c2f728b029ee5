// SetupObjects: the property rows: the row editors' start, copy and paste, moves, deletion here
// and on other objects, and carrying rows to other objects.
#include "admin/Objectdesk/setupobjects.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QStandardItemModel>

#include "admin/Objectdesk/dialoglistobjects.h"
#include "admin/Objectdesk/rowactions.h"
#include "admin/framework/adminroles.h"
#include "common/clientprompter.h"


QList<int> SetupObjects::selectedPropertyRows() const
{
    QList<int> rows;
    const QModelIndexList cells = viewProperties->selectionModel()->selectedRows(0);
    for (const QModelIndex& cell : cells)
        rows.append(cell.row());
    return rows;
}

QList<QStandardItem*> SetupObjects::rowItems(int row) const
{
    // The row's cells up to its last one: the model may have more columns than a row fills.
    QList<QStandardItem*> items;
    for (int c = 0; c < modelProperties->columnCount(); ++c)
        items.append(modelProperties->item(row, c));
    while (!items.isEmpty() && !items.last())
        items.removeLast();
    return items;
}

void SetupObjects::emptyCopyBuffer()
{
    for (const QList<QStandardItem*>& row : qAsConst(copyBuffer)) {
        prefixBeforeDelProp(row);
        qDeleteAll(row);
    }
    copyBuffer.clear();
}

void SetupObjects::OnCopy()
{
    emptyCopyBuffer();
    for (int r : selectedPropertyRows()) {
        const QList<QStandardItem*> items = rowItems(r);
        QList<QStandardItem*> clone;
        clonePropertyRow(clone, items);
        copyBuffer.append(clone);
    }
}

void SetupObjects::OnPaste()
{
    const QList<int> rows = selectedPropertyRows();
    const int point = rows.isEmpty() ? 0 : rows.first() + 1;
    for (int i = 0; i < copyBuffer.size(); ++i) {
        QList<QStandardItem*> clone;
        clonePropertyRow(clone, copyBuffer.at(i));
        modelProperties->insertRow(point + i, clone);
        const QModelIndex first = modelProperties->index(point + i, 0);
        // The selection grows with each pasted row.
        viewProperties->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        viewProperties->selectionModel()->select(first, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        setProperiesChanged(true);
    }
    setHeaderForProperties();
}

void SetupObjects::moveSelectedRow(int step)
{
    const QList<int> rows = selectedPropertyRows();
    if (rows.isEmpty())
        return;
    const int r = rows.first();
    const int to = qBound(0, r + step, modelProperties->rowCount() - 1);
    const QList<QStandardItem*> items = modelProperties->takeRow(r);
    modelProperties->insertRow(to, items);
    // The order is stored: a real move is an edit to save.
    if (to != r)
        setProperiesChanged(true);
    viewProperties->selectionModel()->clearSelection();
    for (QStandardItem* item : items) {
        if (item) // rows need not fill every column
            viewProperties->selectionModel()->select(item->index(), QItemSelectionModel::Select);
    }
}

void SetupObjects::OnUp()
{
    moveSelectedRow(-1);
}

void SetupObjects::OnDown()
{
    moveSelectedRow(1);
}

QString SetupObjects::objectNames(const QList<int>& ids) const
{
    QStringList names;
    for (int r = 0; r < modelObjects->rowCount(); ++r) {
        if (ids.contains(modelObjects->index(r, 0).data(AdminRole::Id).toInt()))
            names << modelObjects->index(r, 1).data().toString();
    }
    return names.join(QStringLiteral(", "));
}

void SetupObjects::OnDelProperty()
{
    QList<int> rows = selectedPropertyRows();
    if (rows.isEmpty())
        return;
    const int answer = templateMode
        ? ClientPrompter::active()->questionButtons(nullptr, QString(),
                                                    tr("Selected properties will be delete. Are you sure?"),
                                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
        : ClientPrompter::active()->questionButtons(
            nullptr, QString(),
            tr("Selected properties will be delete. Are you sure? Press 'Retry' for repeating this delete on the "
               "some objects."),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Retry, QMessageBox::NoButton);
    if (answer != QMessageBox::Yes && answer != QMessageBox::Retry)
        return;
    QList<int> ids;
    if (answer == QMessageBox::Retry) {
        if (!dialogListObjects->objsViewSelect(SetupBase::modelTreeObjects, &ids) || ids.isEmpty())
            return;
        if (ids.size() == 1 && ids.first() == currentObjectId) {
            ids.clear();
        } else {
            QStringList props;
            for (int r : qAsConst(rows))
                props << QLatin1Char('\'') + modelProperties->index(r, 0).data().toString() + QLatin1Char('\'');
            const QString text = tr("Selected properties:\n%1\nfor object(s) with name:\n%2\nwill be delete. Are you sure?")
                                     .arg(props.join(QStringLiteral(", ")), objectNames(ids));
            if (ClientPrompter::active()->questionButtons(nullptr, QString(), text, QMessageBox::Yes | QMessageBox::No,
                                                          QMessageBox::NoButton)
                != QMessageBox::Yes)
                return;
        }
    }
    int deleted = 0;
    for (rows = selectedPropertyRows(); !rows.isEmpty(); rows = selectedPropertyRows()) {
        const int r = rows.first();
        const QList<QStandardItem*> items = rowItems(r);
        if (!prefixBeforeDelProp(items))
            break;
        if (!ids.isEmpty())
            multiDelOneProp(ids, r);
        modelProperties->removeRow(r);
        ++deleted;
    }
    if (ids.isEmpty() && deleted > 0)
        setProperiesChanged(true);
}

void SetupObjects::multiDelOneProp(const QList<int>& ids, int row)
{
    if (ids.isEmpty() || multiCommand.isEmpty())
        return;
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << false << ids << modelProperties->index(row, 0).data(Qt::EditRole).toString();
    sendCommand(servName, multiCommand, data);
}

void SetupObjects::multiSaveOneProp(const QList<int>& ids, int row)
{
    // No object chosen: nothing to carry the row to.
    if (ids.isEmpty() || multiCommand.isEmpty())
        return;
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << true << ids;
    outputOneProp(out, row);
    sendCommand(servName, multiCommand, data);
}

void SetupObjects::OnMultiSaveProp()
{
    QList<int> ids;
    if (!dialogListObjects->objsViewSelect(SetupBase::modelTreeObjects, &ids) || ids.isEmpty())
        return;
    for (int r : selectedPropertyRows())
        multiSaveOneProp(ids, r);
}

void SetupObjects::buildRowEditor(const RowEditorSpec& spec)
{
    if (viewProperties->model() != modelProperties)
        viewProperties->setModel(modelProperties);
    if (!templateMode)
        addFindPanel();
    const RowActions a = RowActions::build(this, spec.addText, spec.addSlot, spec.delText, spec.duplicateText);
    actSave = a.save;
    actAddProperty = a.add;
    actDelProperty = a.del;
    actDuplicateProperty = a.duplicate;
    actUp = a.up;
    actDown = a.down;
    actCopy = a.copy;
    actPaste = a.paste;
    propertiesCommand = templateMode ? spec.templateRows : spec.objectRows;
    saveCommand = templateMode ? spec.templateSave : spec.objectSave;
    multiCommand = templateMode ? QByteArray() : spec.multi;
    exampleCommand = spec.examples;
}
