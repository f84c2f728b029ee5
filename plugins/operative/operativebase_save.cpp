// OperativeBase: the record of unsaved changes, the question before they are dropped, the save
// body and the property table's edits.
#include "plugins/operative/operativebase.h"

#include <QAction>
#include <QDataStream>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QUndoStack>

#include "common/clientprompter.h"
#include "common/operative/operativerecords.h"
#include "plugins/operative/changepropertycommand.h"
#include "plugins/operative/panproperties.h"

#include <algorithm>

void OperativeBase::appendModifications(int kind, int id, QStandardItem* item)
{
    if (item && kind != ModDeleted) {
        deletedIds.remove(id);
        const bool connected = mainItemConnected;
        blockMainItemChanged(true);
        item->setData(kind, RoleModKind);
        blockMainItemChanged(!connected);
    } else {
        deletedIds.insert(id);
    }
    panProperties->saveAction()->setEnabled(true);
}

namespace {
void resetKinds(QStandardItem* item)
{
    const int kind = item->data(RoleModKind).toInt();
    if (kind == ModAdded || kind == ModChanged)
        item->setData(int(ModNone), RoleModKind);
    for (int r = 0; r < item->rowCount(); ++r)
        if (QStandardItem* child = item->child(r, 0))
            resetKinds(child);
}
} // namespace

void OperativeBase::resetModifications(QStandardItem* item)
{
    if (item) {
        resetKinds(item);
        return;
    }
    deletedIds.clear();
    panProperties->saveAction()->setEnabled(false);
    undoStack->clear();
    const bool connected = mainItemConnected;
    blockMainItemChanged(true);
    for (int r = 0; r < layerModel->rowCount(); ++r)
        if (QStandardItem* top = layerModel->item(r, 0))
            resetKinds(top);
    blockMainItemChanged(!connected);
}

QString OperativeBase::unsavedQuestion()
{
    return tr("There are unsaved changes. They will be lost. Do you want to save them?");
}

bool OperativeBase::checkWasChange()
{
    return askAboutChanges(tr("Reset data"));
}

bool OperativeBase::mayQuit()
{
    return askAboutChanges(tr("Quit"));
}

bool OperativeBase::askAboutChanges(const QString& title)
{
    // The open question's answer settles the edits and reloads; a second question would only race it.
    if (questionOpen)
        return false;
    if (changesSettled || undoStack->isClean())
        return true;
    return settleChanges(ClientPrompter::active()->questionYesNoCancel(currentPage, title, unsavedQuestion()));
}

bool OperativeBase::settleChanges(int answer)
{
    // Saved meanwhile: nothing is left to lose.
    if (undoStack->isClean())
        return true;
    if (answer == QMessageBox::Cancel)
        return false;
    // A save that could not go out (no link) keeps the edits, so the caller must not drop them.
    if (answer == QMessageBox::Yes)
        return sendSave();
    // No: back to the saved state, each change undone with its record.
    undoStack->setIndex(qMax(0, undoStack->cleanIndex()));
    return true;
}

void OperativeBase::reloadAfterLink()
{
    if (questionOpen)
        return;
    if (changesSettled || undoStack->isClean()) {
        onGetClicked();
        return;
    }
    // Asked beside the live view, which keeps updating; the tree is reloaded once he answers.
    questionOpen = true;
    const int askedIn = session;
    ClientPrompter::active()->askYesNoCancel(currentPage, tr("Reset data"), unsavedQuestion(), this, [this, askedIn](int answer) {
        // Asked of the last user: his edits went with his session.
        if (askedIn != session)
            return;
        questionOpen = false;
        if (!settleChanges(answer))
            return;
        QScopedValueRollback<bool> settled(changesSettled, true);
        reload();
    });
}

void OperativeBase::SessionEnded(SessionEnd why)
{
    ledger.clear();
    if (why != SessionEnd::UserChanged)
        return;
    ++session;
    if (questionOpen && currentPage) {
        // The question about the last user's edits is not the next one's to answer.
        for (QMessageBox* box : currentPage->findChildren<QMessageBox*>())
            if (box->text() == unsavedQuestion())
                box->close();
    }
    questionOpen = false;
    changesSettled = false;
    RepaintHold hold(this);
    reviewCheckedItems(nullptr, false);
    const bool connected = mainItemConnected;
    blockMainItemChanged(true);
    reset();
    forgetEdits();
    noRightsNote->hide();
    blockMainItemChanged(!connected);
}

void OperativeBase::forgetEdits()
{
    undoStack->clear();
    deletedIds.clear();
    loadedRules.clear();
    sentRules.clear();
    panProperties->saveAction()->setEnabled(false);
}

bool OperativeBase::treeWouldDropEdits() const
{
    // A reload the operator asked for settles the edits first (checkWasChange), and the server
    // answers a save before a tree asked after it; what is left is a tree asked before the edits,
    // such as the reload on a link's return.
    if (undoStack->isClean() && !ledger.outstanding(RequestLedger::answerName(QString::fromLatin1(saveCommand))))
        return false;
    qInfo("%s: a tree from the server was set aside: edits of this operator are not saved yet", metaObject()->className());
    return true;
}

QByteArray OperativeBase::ruleBytes(const RouteData* rule)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    operative::setProtocolVersion(out);
    out << rule;
    return bytes;
}

void OperativeBase::keepLoadedRule(const RouteData* rule)
{
    if (rule && rule->id > 0)
        loadedRules.insert(rule->id, ruleBytes(rule));
}

void OperativeBase::keepSentRule(const RouteData* rule)
{
    if (rule && rule->id > 0)
        sentRules.insert(rule->id, ruleBytes(rule));
}

void OperativeBase::sendLoaded(QDataStream& out)
{
    // The edited rules and the deleted ones: a delete is made on the rule as loaded too.
    QList<int> ids;
    for (auto it = sentRules.cbegin(); it != sentRules.cend(); ++it)
        if (loadedRules.contains(it.key()))
            ids << it.key();
    for (int id : qAsConst(deletedIds))
        if (loadedRules.contains(id) && !sentRules.contains(id))
            ids << id;
    if (sentRules.isEmpty() && ids.isEmpty())
        return;
    std::sort(ids.begin(), ids.end());
    out << quint32(ids.size());
    for (int id : qAsConst(ids)) {
        const QByteArray& bytes = loadedRules[id];
        out.writeRawData(bytes.constData(), bytes.size());
    }
}

bool OperativeBase::buildSaveBody(QByteArray* body)
{
    body->clear();
    sentRules.clear();
    QDataStream out(body, QIODevice::WriteOnly);
    operative::setProtocolVersion(out);
    bool changed = false;
    for (int r = 0; r < layerModel->rowCount(); ++r)
        if (QStandardItem* top = layerModel->item(r, 0))
            changed = sendChanges(top, out) || changed;
    out << qint32(-1) << qint32(deletedIds.size());
    // Ascending, so one set of changes always makes the same body.
    QList<int> ids = deletedIds.values();
    std::sort(ids.begin(), ids.end());
    for (int id : qAsConst(ids))
        out << qint32(id);
    sendLoaded(out);
    return changed || !deletedIds.isEmpty();
}

void OperativeBase::onSaveClicked()
{
    sendSave();
}

bool OperativeBase::sendSave()
{
    QByteArray body;
    if (!buildSaveBody(&body))
        return true;
    ConnectionInterface* connection = kernelInterface ? kernelInterface->GetConnectionInterface() : nullptr;
    // A command given while the link is down goes nowhere: the edits stay unsaved, and the
    // operator hears so now rather than waiting for an answer that never comes.
    if (!connection || !connection->IsLinkUp()) {
        qWarning("%s: not saved, no link to the server", metaObject()->className());
        ClientPrompter::active()->warning(currentPage, tr("Save"),
                                          tr("Not saved: there is no link to the server. The changes are kept "
                                             "unsaved; save again once the link is back."));
        return false;
    }
    queryToServer(QByteArray(saveCommand), body);
    return true;
}

bool OperativeBase::testPropValue(const QModelIndex& mainIndex, const QModelIndex& propIndex, const QVariant& value)
{
    Q_UNUSED(mainIndex);
    Q_UNUSED(propIndex);
    Q_UNUSED(value);
    return true;
}

void OperativeBase::applyPropValue(const QModelIndex& mainIndex, const QModelIndex& propIndex, const QVariant& value)
{
    // Writing the table back is no operator's edit.
    QScopedValueRollback<bool> quiet(applyingProp, true);
    changePropValue(mainIndex, propIndex, value);
}

void OperativeBase::onPropertyItemClicked(const QModelIndex& index)
{
    if (index.isValid())
        savedPropValue = index.data(Qt::EditRole);
    else
        savedPropValue.clear();
}

void OperativeBase::onPropertyItemChanged(QStandardItem* cell)
{
    if (applyingProp || !cell)
        return;
    const QModelIndex cellIndex = cell->index();
    if (!cellIndex.isValid())
        return;
    QVariant newValue;
    if (cell->isCheckable()) {
        newValue = int(cell->checkState());
        savedPropValue = newValue.toInt() == Qt::Checked ? int(Qt::Unchecked) : int(Qt::Checked);
    } else {
        newValue = cell->data(Qt::EditRole);
    }
    QStandardItem* target = layerModel->itemFromIndex(lastClickedIndex);
    if (target && testPropValue(lastClickedIndex, cellIndex, newValue)) {
        undoStack->push(new ChangePropertyCommand(this, target, cellIndex, savedPropValue, newValue));
        savedPropValue = newValue;
        return;
    }
    QScopedValueRollback<bool> quiet(applyingProp, true);
    if (cell->isCheckable())
        cell->setCheckState(Qt::CheckState(savedPropValue.toInt()));
    else
        cell->setData(savedPropValue.toString(), Qt::DisplayRole);
}

QString OperativeBase::refusalText(int unsaved, const QList<int>& reasons)
{
    QStringList lines{tr("%n change(s) were not saved by the server. They are kept unsaved.", nullptr, unsaved)};
    const int gone = reasons.count(operative::RefusedGone);
    const int noRight = reasons.count(operative::RefusedNoRight);
    const int failed = reasons.count(operative::RefusedNotStored);
    const int changedSince = reasons.count(operative::RefusedChanged);
    if (gone > 0)
        lines << tr("%n item(s) were deleted on the server by another user meanwhile; reload the tree to see "
                    "what is there now.", nullptr, gone);
    if (changedSince > 0)
        lines << tr("%n item(s) were changed on the server by another user since you loaded them; reload the tree "
                    "to see what is there now.", nullptr, changedSince);
    if (noRight > 0)
        lines << tr("%n change(s) concern a layer you may not edit.", nullptr, noRight);
    if (failed > 0)
        lines << tr("%n change(s) could not be written by the server; save again later.", nullptr, failed);
    if (gone + noRight + failed + changedSince < unsaved)
        lines << tr("Save again or check your rights on the layer.");
    return lines.join(QLatin1Char('\n'));
}

void OperativeBase::settleRuleSave(QDataStream& in)
{
    // (4, layer, reason) for each rule the server did not store or delete, then (0, 0, 0); an
    // older server answers nothing and everything counts as saved.
    QMap<int, int> refused;
    while (!in.atEnd()) {
        qint32 kind = 0, layer = 0, reason = 0;
        in >> kind >> layer >> reason;
        if (in.status() != QDataStream::Ok || kind == 0)
            break;
        if (kind == operative::SaveRefused)
            refused.insert(layer, reason);
    }
    // What it stored is what the next save is made on; a refused rule keeps what it was loaded as.
    for (auto it = sentRules.cbegin(); it != sentRules.cend(); ++it)
        if (!refused.contains(it.key()))
            loadedRules.insert(it.key(), it.value());
    for (int id : qAsConst(deletedIds))
        if (!refused.contains(id))
            loadedRules.remove(id);
    sentRules.clear();
    // What the server refused stays unsaved, with the kind it had.
    QList<QPair<QStandardItem*, int>> kept;
    QList<int> keptDeletes;
    for (auto it = refused.cbegin(); it != refused.cend(); ++it) {
        if (deletedIds.contains(it.key()))
            keptDeletes << it.key();
        else if (QStandardItem* item = getItemByRouteId(it.key(), nullptr))
            kept << qMakePair(item, item->data(RoleModKind).toInt());
    }
    resetModifications(nullptr);
    for (const auto& k : qAsConst(kept))
        appendModifications(k.second == ModNone ? int(ModChanged) : k.second,
                            itemRecord<RouteData>(k.first, RoleRouteData)->id, k.first);
    for (int id : qAsConst(keptDeletes))
        appendModifications(ModDeleted, id, nullptr);
    if (refused.isEmpty())
        return;
    qWarning("%s: the server refused %d rule(s); they stay unsaved", metaObject()->className(), int(refused.size()));
    ClientPrompter::active()->warning(currentPage, tr("Save"), refusalText(refused.size(), refused.values()));
}
