/*
 * Turns a card's binary property records into table rows and the rows back into records, and lets
 * the administrator add rows and choose colours and pictures. SetupObjects drives it through
 * virtual hooks: the base sends the requests and, when an answer arrives, calls readPropertyModel
 * or fillExample with the stream. On a save it asks saveProblem first, then calls outputOneProp
 * once per row. appendRow and rowProperty are the two halves of one row format and must change
 * together. fillExample fills the example list from which OnAddCard copies the chosen entries into
 * the table.
 */
#include "admin/Objectdesk/setupobjcard.h"

#include "admin/Objectdesk/cardvalue.h"
#include "admin/Objectdesk/cardvaluedelegate.h"
#include "admin/Objectdesk/dialoggetobjprops.h"
#include "admin/Objectdesk/rowactions.h"
#include "common/clientprompter.h"
#include "common/objectcard.h"

#include <QColor>
#include <QDataStream>
#include <QImage>
#include <QStandardItemModel>
#include <QTreeView>

SetupObjCard::SetupObjCard(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent, bool isTemplate)
    : SetupObjects(plugin, kernel, parent, isTemplate), examplesPicker(new DialogGetObjProps)
{
    // In template mode the base constructor has already added the add, delete and copy actions.
    if (!isTemplate) {
        addObjectAction(QObject::tr("AddByTemplate..."), SLOT(OnAddByTemplate()));
        addObjectAction(QObject::tr("DelO"), SLOT(OnDelObj()));
    }
    buildRowEditor({QObject::tr("Add property"), SLOT(OnAddCard()), QObject::tr("Del property"),
                    QObject::tr("Duplication property to..."), QByteArrayLiteral("Get_object_card_v2"),
                    QByteArrayLiteral("Get_template_card_v2"), QByteArrayLiteral("Save_object_card_v2"),
                    QByteArrayLiteral("Save_template_card_v2"), QByteArrayLiteral("Fix_property_multi_objs_v2"),
                    QByteArrayLiteral("Get_example_objprops_v2")});
    connect(viewProperties, &QTreeView::doubleClicked, this, &SetupObjCard::OnEditProperty);
    viewProperties->setItemDelegate(new CardValueDelegate(viewProperties));
    // The view sits directly on modelProperties, with no proxy, so sorting moves the model's own
    // rows. A view row number is therefore also a model row number, which OnEditProperty relies
    // on.
    viewProperties->setSortingEnabled(true);
    // With this set, the base appends loadedVersion to each save and holds a further save of the
    // same object while the earlier one is still awaited.
    sendsVersion = true;
}

// A non-empty result makes sendProperties show it and send nothing, so the edits stay in the
// table. Templates pass at once, as they need no name row.
QString SetupObjCard::saveProblem() const
{
    if (templateMode)
        return QString();
    int names = 0;
    for (int r = 0; r < modelProperties->rowCount(); ++r) {
        const CardsProperty p = rowProperty(r);
        if (p.Name != QLatin1String("name"))
            continue;
        ++names;
        if (!ObjectCard::nameProblem(p.Value).isEmpty())
            return tr("the name must be a text of 1 to %1 characters, not blank").arg(ObjectCard::kMaxName);
    }
    // Catches a missing row as well as duplicates: two rows called "name" with valid texts give
    // names == 2 and are refused. The match is case-sensitive, so a row called "Name" does not
    // count.
    if (names != 1)
        return tr("the card needs exactly one row named \"name\"");
    return QString();
}

// Defined here because the header only forward-declares DialogGetObjProps, and unique_ptr needs
// the complete type to delete it.
SetupObjCard::~SetupObjCard() = default;

void SetupObjCard::makeTitle(QByteArray& name)
{
    setWindowTitle(QString::fromLatin1(name.constData()) + QObject::tr("  : Setup object card"));
}

void SetupObjCard::setHeaderForProperties()
{
    // Must precede the labels: QStandardItemModel ignores header data for a column it does not
    // have yet.
    modelProperties->setColumnCount(ColumnCount);
    const QStringList headers{QObject::tr("Name"), QObject::tr("Description"), QObject::tr("Value"),
                              QObject::tr("Type"), QObject::tr("Visible")};
    for (int c = 0; c < headers.size(); ++c)
        modelProperties->setHeaderData(c, Qt::Horizontal, headers.at(c), Qt::EditRole);
}

void SetupObjCard::readPropertyModel(QDataStream& in)
{
    SetupObjects::clearPropertyModel();
    setHeaderForProperties();
    // The id is read only to step past it; answerIsForCurrent has already compared it and rewound
    // the stream.
    qint32 id = 0;
    qint32 n = 0;
    in >> id >> n;
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok && !in.atEnd(); ++i) {
        CardsProperty p;
        in >> p;
        if (in.status() != QDataStream::Ok)
            break;
        appendRow(p);
    }
}

void SetupObjCard::appendRow(const CardsProperty& p)
{
    auto* name = new QStandardItem;
    name->setData(p.Name, Qt::EditRole);
    // The Id has no column of its own; it travels in the name cell's UserRole, where rowProperty
    // picks it up.
    name->setData(p.Id, Qt::UserRole);
    auto* description = new QStandardItem;
    description->setData(p.Description, Qt::EditRole);
    auto* value = new QStandardItem;
    CardValue::fillCell(value, p.Type, p.Value);
    auto* type = new QStandardItem;
    type->setData(p.Type, Qt::EditRole);
    auto* visible = new QStandardItem;
    visible->setData(CardValue::visibleText(p.Visible), Qt::EditRole);
    // The order must match the Column enum, by which rowProperty and OnEditProperty find their
    // cells.
    const QList<QStandardItem*> row{name, description, value, type, visible};
    for (QStandardItem* item : row) {
        item->setDragEnabled(false);
        item->setDropEnabled(false);
    }
    modelProperties->appendRow(row);
}

CardsProperty SetupObjCard::rowProperty(int row) const
{
    CardsProperty p;
    const QStandardItem* name = modelProperties->item(row, ColName);
    const QStandardItem* description = modelProperties->item(row, ColDescription);
    const QStandardItem* value = modelProperties->item(row, ColValue);
    const QStandardItem* type = modelProperties->item(row, ColType);
    const QStandardItem* visible = modelProperties->item(row, ColVisible);
    if (name) {
        p.Name = name->data(Qt::EditRole).toString();
        p.Id = name->data(Qt::UserRole).toInt();
    }
    if (description)
        p.Description = description->data(Qt::EditRole).toString();
    // Type is read before Value because cellBytes needs it to turn the cell back into bytes.
    if (type)
        p.Type = type->data(Qt::EditRole).toInt();
    if (value)
        p.Value = CardValue::cellBytes(value, p.Type);
    if (visible)
        p.Visible = CardValue::visibleCode(visible->text());
    return p;
}

void SetupObjCard::outputOneProp(QDataStream& out, int row)
{
    out << rowProperty(row);
}

void SetupObjCard::fillExample(QDataStream& in)
{
    // Unlike a card answer, this one has no object id before the count.
    qint32 n = 0;
    in >> n;
    exampleList.clear();
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok && !in.atEnd(); ++i) {
        CardsProperty p;
        in >> p;
        if (in.status() != QDataStream::Ok)
            break;
        exampleList.append(p);
    }
    // The picker's result is used as positions in exampleList, so it has to be given the new list
    // whenever that is replaced.
    examplesPicker->prepare(exampleList);
}

void SetupObjCard::OnAddCard()
{
    if (currentObjectId < 1)
        return;
    const QList<int> rows = examplesPicker->open_objects();
    for (int r : rows) {
        if (r >= 0 && r < exampleList.size())
            appendRow(exampleList.at(r));
    }
    // Inserting rows emits no itemChanged, so OnChangedProperty does not run for them and the
    // change is marked here.
    setProperiesChanged(true);
}

void SetupObjCard::OnEditProperty(QModelIndex index)
{
    setProperiesChanged(true);
    if (!index.isValid() || index.column() != ColValue)
        return;
    QStandardItem* cell = modelProperties->item(index.row(), ColValue);
    const QStandardItem* typeCell = modelProperties->item(index.row(), ColType);
    if (!cell || !typeCell)
        return;
    const int type = typeCell->data(Qt::EditRole).toInt();
    ClientPrompter* prompt = ClientPrompter::active();
    // Colours and pictures are kept in the cell's DecorationRole and chosen through a dialog; for
    // other types this slot leaves the cell alone.
    if (type == CardValue::Colour) {
        const QColor current = cell->data(Qt::DecorationRole).value<QColor>();
        const QColor chosen = prompt->getColor(current, nullptr, tr("Color selection"));
        if (chosen.isValid())
            cell->setData(chosen, Qt::DecorationRole);
    } else if (type == CardValue::Picture) {
        const QString file = prompt->getOpenFileName(nullptr, QObject::tr("Open icon"), QStringLiteral("./"),
                                                     QObject::tr("All Files (*);;Icon Files (*.png)"));
        if (file.isEmpty())
            return;
        QImage image;
        if (!image.load(file)) {
            // The old picture stays: an unreadable file must not empty the card's value.
            prompt->warning(nullptr, QString(), QObject::tr("The file %1 is not a picture that can be read.").arg(file));
            return;
        }
        cell->setData(image, Qt::DecorationRole);
    }
}

QList<FindField> SetupObjCard::getFindFields()
{
    static const char* const names[] = {
        "background_color", "callsign", "color", "font_color", "gos_znak", "hard_type", "is_own",
        "model", "modem", "name", "owner", "pic", "reg_number", "sim_number", "SN", "sr_rashod",
        "subdivision", "summer_cons_motion", "summer_cons_parking", "time_connect", "time_work",
        "type", "VIN", "winter_cons_motion", "winter_cons_parking"};
    QList<FindField> fields;
    for (const char* name : names) {
        const QString text = QString::fromLatin1(name);
        // "callsign" becomes {callsign, callsign, -1}; only "modem" carries FindEqualsText.
        fields.append({text, text, text == QLatin1String("modem") ? int(FindEqualsText) : -1});
    }
    return fields;
}

int SetupObjCard::getFindQuery()
{
    return FindCards;
}

int SetupObjCard::getFindCondition()
{
    return FindContains;
}
