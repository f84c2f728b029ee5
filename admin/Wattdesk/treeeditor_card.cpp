// TreeEditor: the card pane (rows of the object's properties, saved into the tree item) and the
// meter file of the current object's group.

#include "admin/Wattdesk/treeeditor.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>

#include "admin/Counterdesk/meterfile.h"
#include "admin/framework/adminroles.h"
#include "common/clientprompter.h"

namespace {

QString trCard(const char* text)
{
    return QCoreApplication::translate("TreeEditor", text);
}

QString utf8UpToZero(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

// A plain cell: editable text, never a drop target (rows move between rows only).
QStandardItem* cardCell(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setDropEnabled(false);
    return item;
}

bool textIsTrue(const QString& text)
{
    const QString t = text.trimmed().toLower();
    return !t.isEmpty() && t != QLatin1String("0") && t != QLatin1String("false");
}

} // namespace

void TreeEditor::fillCard(quint32 id, const EnergoObject& object, const QByteArray& version)
{
    fillingCard = true;
    modelCard->removeRows(0, modelCard->rowCount());
    cardCaption->setText(trCard("Card of object '%1'. ID: %2").arg(object.name).arg(id));
    for (const CardsProperty& p : object.card) {
        modelCard->appendRow({cardCell(p.Name), cardCell(p.Description), cardCell(utf8UpToZero(p.Value)),
                              cardCell(QString::number(p.Type)), cardCell(QString::number(p.Visible))});
    }
    cardObject = id;
    cardVersion = version;
    rememberedCardRow = QPersistentModelIndex();
    fillingCard = false;
    setCardChanged(false);
}

void TreeEditor::dropCard()
{
    fillingCard = true;
    modelCard->removeRows(0, modelCard->rowCount());
    fillingCard = false;
    cardCaption->setText(trCard("Object not selected"));
    cardObject = 0;
    cardVersion.clear();
    remembered = 0;
    rememberedCardRow = QPersistentModelIndex();
    setCardChanged(false);
}

// After a read of the tree the pane shows what its item holds, rows and version of one read. A
// pane with unsaved edits keeps them with the version they were made on, so that their save is
// checked against what another administrator stored meanwhile.
void TreeEditor::refreshCardPane()
{
    if (cardObject == 0 || cardChanged)
        return;
    QStandardItem* item = itemOf(cardObject);
    if (!item) {
        dropCard();
        return;
    }
    EnergoObject object;
    object.LoadFromByteArray(item->data(AdminRole::Card).toByteArray());
    fillCard(cardObject, object, item->data(AdminRole::Version).toByteArray());
}

void TreeEditor::onReload_card()
{
    if (cardObject == 0)
        return;
    if (cardChanged) {
        const int answer = ClientPrompter::active()->questionYesNoCancel(
            nullptr, boxTitle(), QObject::tr("There are unstored changes. Do you want to save it?"));
        if (answer == QMessageBox::Yes)
            onSave_card();
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && cardChanged))
            return;
    }
    GetCard(cardObject);
}

void TreeEditor::onSave_card()
{
    if (cardObject == 0 || remembered == 0)
        return;
    QStandardItem* item = itemOf(cardObject);
    if (!item) {
        ClientPrompter::active()->warning(
            nullptr, boxTitle(),
            trCard("The object %1 is no longer in the tree: its card was not saved.").arg(cardObject));
        return;
    }
    // Placement and type stay as the tree item holds them; the server does not take them here.
    EnergoObject previous;
    previous.LoadFromByteArray(item->data(AdminRole::Card).toByteArray());
    EnergoObject object;
    object.id = int(cardObject);
    object.xcor = previous.xcor;
    object.ycor = previous.ycor;
    object.obj_type = previous.obj_type;
    for (int r = 0; r < modelCard->rowCount(); ++r) {
        auto text = [this, r](int c) {
            const QStandardItem* cell = modelCard->item(r, c);
            return cell ? cell->text() : QString();
        };
        CardsProperty p;
        p.Name = text(0);
        p.Description = text(1);
        p.Value = text(2).toUtf8();
        p.Type = text(3).toInt();
        p.Visible = textIsTrue(text(4)) ? 1 : 0;
        if (p.Name == QLatin1String("name")) {
            object.name = text(2);
            item->setText(object.name);
        }
        object.card.append(p);
    }
    item->setData(object.data(), AdminRole::Card);
    // The rows go with the version they were read at, not with a newer one the tree took since.
    item->setData(cardVersion, AdminRole::Version);
    item->setData(QStringLiteral("1"), AdminRole::Mark);
    treeChanged = true;
    setCardChanged(false);
}

void TreeEditor::onAdd_card()
{
    modelCard->appendRow({cardCell(trCard("[name]")), cardCell(trCard("[Description]")), cardCell(trCard("[Value]")),
                          cardCell(trCard("[Type]")), cardCell(trCard("[Visible]"))});
}

void TreeEditor::onDelete_card()
{
    if (!rememberedCardRow.isValid())
        return;
    modelCard->removeRow(rememberedCardRow.row());
    rememberedCardRow = viewCard->currentIndex();
}

void TreeEditor::onClicked_card(QModelIndex index)
{
    rememberedCardRow = index;
}

ZRDCCCard TreeEditor::recordOf(const QStandardItem* item, qint8 type)
{
    EnergoObject object;
    object.LoadFromByteArray(item->data(AdminRole::Card).toByteArray());
    return MeterFile::cardFromObject(item->data(AdminRole::Id).toInt(), type, object);
}

QList<ZRDCCCard> TreeEditor::groupRecords() const
{
    const QStandardItem* current = modelTree->itemFromIndex(viewTree->currentIndex());
    if (!current || !current->hasChildren())
        return {};
    QList<ZRDCCCard> records;
    for (int r = 0; r < current->rowCount(); ++r)
        records.append(recordOf(current->child(r, 0), 0));
    records.append(recordOf(current, 1));
    return records;
}

void TreeEditor::onMakeTableToRDCC_tree()
{
    const QList<ZRDCCCard> records = groupRecords();
    if (records.isEmpty())
        return;
    const QString path = ClientPrompter::active()->getSaveFileName(nullptr, QString(), QString(), QString());
    if (path.isEmpty())
        return;
    QString error;
    if (!MeterFile::save(path, records, &error)) {
        qWarning("Wattdesk: meter file %s not written: %s", qUtf8Printable(path), qUtf8Printable(error));
        ClientPrompter::active()->critical(nullptr, boxTitle(),
                                           trCard("The file %1 was not written: %2").arg(path, error));
    }
}
