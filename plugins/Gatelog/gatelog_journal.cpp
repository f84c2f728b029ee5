// Gatelog: the journal table's rows, the server's list and insert answers, and the entry of a
// new row with "Add", and a refused save of the list of responsible persons.

#include "plugins/Gatelog/gatelog.h"

#include "common/clientprompter.h"
#include "common/profilerefusal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateTimeEdit>
#include <QIcon>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableView>

namespace {

QStandardItem* mark(bool value, const QIcon& yes, const QIcon& no)
{
    auto* cell = new QStandardItem(value ? yes : no, QString());
    cell->setData(value, JournalValueRole);
    return cell;
}

QString dateText(quint32 seconds, const QString& format)
{
    return QDateTime::fromSecsSinceEpoch(qint64(seconds)).toString(format);
}

} // namespace

QList<QStandardItem*> Gatelog::rowCells(quint32 date, const QString& object, quint32 objectId, int direction,
                                        quint32 fuel, quint32 mileage, bool nb, bool swe, bool slf,
                                        const QString& person) const
{
    auto* objectCell = new QStandardItem(object);
    objectCell->setData(objectId, JournalObjectIdRole);
    const bool in = direction == 0;
    auto* directionCell = new QStandardItem(in ? tr("In") : tr("Out"));
    directionCell->setData(in ? 0 : 1, JournalValueRole);
    directionCell->setIcon(in ? inIcon : outIcon);
    return {new QStandardItem(dateText(date, QStringLiteral("dd.MM.yyyy hh:mm"))),
            objectCell,
            directionCell,
            new QStandardItem(QString::number(fuel)),
            new QStandardItem(QString::number(mileage)),
            mark(nb, yesIcon, noIcon),
            mark(swe, yesIcon, noIcon),
            mark(slf, yesIcon, noIcon),
            new QStandardItem(person)};
}

QString Gatelog::objectName(quint32 id) const
{
    QStandardItem* item = host && host->GetObjectsMap() ? host->GetObjectsMap()->value(uint(id), nullptr) : nullptr;
    return item ? item->text() : QStringLiteral("#%1").arg(id);
}

void Gatelog::SessionEnded(SessionEnd why)
{
    journal.removeRows(0, journal.rowCount());
    vehicles.clear();
    // The lists asked on the link that ended never come: nothing waits for them, and one that
    // comes unasked is not taken for them.
    pendingLists = 0;
    if (central)
        central->setCursor(Qt::ArrowCursor);
    // The entry being written is the user's own: it stays for him over a lost link.
    if (why != SessionEnd::UserChanged)
        return;
    selectedObject = 0;
    objectField->clear();
}

void Gatelog::AnswerFromServer(QByteArray& command, QByteArray& data)
{
    if (command == "GedOvariro" || command == "ClearArchive") {
        if (pendingLists <= 0)
            return; // another plug-in's, or one we never asked for
        --pendingLists;
        takeList(data);
    } else if (command == "InsertNewRow") {
        takeArrival(data);
    } else if (command == "Save_profile") {
        takeProfileSaved(data);
    }
}

// The list is saved on every change; one the server did not store is lost on the next start.
void Gatelog::takeProfileSaved(const QByteArray& data)
{
    const QString why = ProfileRefusal::whyNotStored(data, {QStringLiteral("Gatelog_users")}, "Gatelog");
    if (why.isEmpty())
        return;
    ClientPrompter::active()->warning(central, tr("Warning"),
                                      tr("The list of responsible persons was not saved: %1. It is kept until the "
                                         "program closes.")
                                          .arg(why));
}

void Gatelog::takeList(const QByteArray& data)
{
    QList<GatelogWire::Record> records;
    if (!GatelogWire::readList(data, &records))
        qWarning("Gatelog: a journal answer ends before its count; the whole rows are shown");
    journal.removeRows(0, journal.rowCount());
    for (const GatelogWire::Record& r : qAsConst(records))
        journal.appendRow(rowCells(r.date, objectName(quint32(r.objectId)), quint32(r.objectId), r.direction,
                                   quint32(r.fuel), quint32(r.mileage), r.nb, r.swe, r.slf, r.responsible));
    ++listGeneration;
    ++listAnswers;
    if (central)
        central->setCursor(Qt::ArrowCursor);
}

void Gatelog::takeArrival(const QByteArray& data)
{
    GatelogWire::Arrival a;
    if (!GatelogWire::readArrival(data, &a))
        return;
    // The mark goes by row number: only while no list answer replaced the rows since the entry,
    // and only on the row that still holds that object.
    int found = -1;
    for (int i = 0; i < pendingInserts.size() && found < 0; ++i)
        if (pendingInserts[i].row == a.row)
            found = i;
    if (found < 0)
        return;
    const PendingInsert p = pendingInserts.takeAt(found);
    if (p.generation != listGeneration)
        return;
    QStandardItem* fuel = journal.item(a.row - 1, 3);
    QStandardItem* object = journal.item(a.row - 1, 1);
    if (!fuel || !object || object->data(JournalObjectIdRole).toUInt() != p.objectId)
        return;
    bool ok = false;
    const quint32 departure = fuel->text().toUInt(&ok);
    if (!GatelogWire::fuelDropped(ok ? departure : 0, quint32(a.fuel)))
        return;
    fuel->setBackground(QBrush(QColor(239, 100, 100, 255)));
    fuel->setToolTip(tr("Date: %1\nFuel: %2\nMileage: %3\nIs NB: %4\nIs SWE: %5\nIs SLF: %6")
                         .arg(dateText(a.date, QStringLiteral("dd-MM-yyyy hh:mm:ss")))
                         .arg(quint32(a.fuel))
                         .arg(quint32(a.mileage))
                         .arg(a.nb ? tr("Yes") : tr("No"), a.swe ? tr("Yes") : tr("No"), a.slf ? tr("Yes") : tr("No")));
}

void Gatelog::AddNewRowSlot()
{
    if (!completer->currentIndex().isValid() || objectField->text().isEmpty() || selectedObject == 0) {
        ClientPrompter::active()->warning(central, tr("Warning"), tr("Not selected object"));
        return;
    }
    if (responsibleField->currentText().isEmpty()) {
        ClientPrompter::active()->warning(central, tr("Warning"), tr("Not selected mechanic"));
        return;
    }
    const QDateTime when = currentTime->isChecked() ? now() : timeField->dateTime();
    GatelogWire::Entry e;
    e.objectId = selectedObject;
    e.direction = directionField->currentIndex();
    e.time = quint32(when.toSecsSinceEpoch());
    e.fuel = fuelField->value();
    e.mileage = mileageField->value();
    e.nb = nbBox->isChecked();
    e.swe = sweBox->isChecked();
    e.slf = slfBox->isChecked();
    e.responsible = responsibleField->currentText();
    const int code = directionField->currentData(JournalValueRole).toInt();
    journal.appendRow(rowCells(e.time, objectField->text(), quint32(e.objectId), code, quint32(e.fuel),
                               quint32(e.mileage), e.nb, e.swe, e.slf, e.responsible));
    e.row = journal.rowCount();
    table->scrollToBottom();
    if (e.direction == 1)
        pendingInserts.append({e.row, quint32(e.objectId), listGeneration});
    send(QByteArrayLiteral("Gatelog_Server1"), QByteArrayLiteral("InsertNewRow"), GatelogWire::insertRequest(e));
    ClearSlot();
}
