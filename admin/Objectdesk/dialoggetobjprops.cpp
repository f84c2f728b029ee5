/*
 * Fills the picker's table with one row per example property, in list order, so a selected row
 * number is an index into the same list. The type code decides which item role receives the
 * decoded value: numbers and text go to the edit role, colours and pictures to the decoration
 * role.
 */
#include "admin/Objectdesk/dialoggetobjprops.h"

#include "admin/Objectdesk/cardvalue.h"

#include <QStandardItem>

DialogGetObjProps::DialogGetObjProps(QWidget* parent) : ExamplePicker(parent)
{
    setWindowTitle(tr("Example of object property"));
}

void DialogGetObjProps::prepare(const QList<CardsProperty>& list)
{
    startTable({QObject::tr("Name"), QObject::tr("Description"), QObject::tr("Type"), QObject::tr("Value"),
                QObject::tr("Visible")});
    for (const CardsProperty& p : list) {
        QList<QStandardItem*> row{new QStandardItem(p.Name), new QStandardItem(p.Description),
                                  new QStandardItem(QString::number(p.Type)), new QStandardItem,
                                  new QStandardItem(CardValue::visibleText(p.Visible))};
        // Truth values and dates show once added to a card.
        switch (p.Type) {
        case CardValue::Int:
        case CardValue::Real:
        case CardValue::Text:
            row[3]->setData(CardValue::decode(p.Type, p.Value), Qt::EditRole);
            break;
        case CardValue::Colour:
        case CardValue::Picture:
            row[3]->setData(CardValue::decode(p.Type, p.Value), Qt::DecorationRole);
            break;
        default:
            break;
        }
        // Runs for types without a shown value too; skipping one would shift the numbers of the
        // rows after it.
        appendExample(row);
    }
    finishTable();
}
