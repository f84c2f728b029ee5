// Gatelog: the filter requests, the reset to the current shift, the responsible persons' menu and
// the statement printed from the journal.

#include "plugins/Gatelog/gatelog.h"

#include "common/clientprompter.h"
#include "plugins/Gatelog/printreport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

// The sender decides the request: a quick radio button sends its own mode, "Manual" only opens the
// criteria, and any other sender, such as the Enter button, sends them.
void Gatelog::FilterOnSlot()
{
    QObject* from = sender();
    if (from == manual) {
        manualBox->setEnabled(true);
        return;
    }
    QByteArray data;
    if (from == inGarage || from == inTrip || from == noNb || from == noSlf) {
        manualBox->setEnabled(false);
        // The mode is what the server receives, so the pairs must stay as they are: "Do not work
        // NB", for example, sends 4.
        const qint8 mode = from == inGarage ? 2 : from == inTrip ? 3 : from == noNb ? 4 : 5;
        data = GatelogWire::quickRequest(mode);
    } else {
        GatelogWire::Manual m;
        m.name = nameField->text();
        m.from = quint32(periodStart->dateTime().toSecsSinceEpoch());
        m.to = quint32(periodEnd->dateTime().toSecsSinceEpoch());
        m.onlyOut = onlyOut->isChecked();
        m.onlyIn = onlyIn->isChecked();
        m.nbBad = manualNb->isChecked();
        m.sweBad = manualSwe->isChecked();
        m.slfBad = manualSlf->isChecked();
        data = GatelogWire::manualRequest(m);
    }
    // Counted before sending, so the request is already outstanding whenever its answer is
    // handled.
    ++pendingLists;
    send(QByteArrayLiteral("Gatelog_Server1"), QByteArrayLiteral("GedOvariro"), data);
    if (central)
        central->setCursor(Qt::WaitCursor);
}

void Gatelog::FilterOffSlot()
{
    QDateTime start, end;
    // The bounds are worked out once and used for both the request and the two period fields, so
    // the fields show exactly what was asked for.
    GatelogWire::shiftBounds(now(), &start, &end);
    ++pendingLists;
    send(QByteArrayLiteral("Gatelog_Server1"), QByteArrayLiteral("ClearArchive"),
         GatelogWire::periodRequest(quint32(start.toSecsSinceEpoch()), quint32(end.toSecsSinceEpoch())));
    // Unchecking onlyIn or onlyOut runs OnlyOneSlot, which enables the other one again.
    for (QCheckBox* b : {onlyIn, onlyOut, manualNb, manualSwe, manualSlf})
        b->setChecked(false);
    nameField->clear();
    periodStart->setDateTime(start);
    periodEnd->setDateTime(end);
    manual->setChecked(true);
    if (central)
        central->setCursor(Qt::WaitCursor);
}

void Gatelog::ContextMenuRequestedSlot(const QPoint& pos)
{
    // Before the profile came, the list is not the user's: saving it would replace the stored one.
    for (QAction* a : responsibleMenu->actions())
        a->setEnabled(profileArrived);
    // exec blocks until the menu closes and returns null when it is dismissed, in which case
    // nothing is saved.
    QAction* chosen = responsibleMenu->exec(responsibleField->mapToGlobal(pos));
    if (chosen)
        saveResponsible(chosen->data().toInt());
}

void Gatelog::saveResponsible(int action)
{
    // Repeats the menu's condition because this method can also be invoked without the menu.
    if (!profileArrived) {
        qWarning("Gatelog: the responsible persons are saved only after the user's profile has come");
        return;
    }
    if (action == 1) {
        const QString text = responsibleField->currentText();
        // The comparison is exact, including case. A name already listed ends the call before
        // anything is sent.
        for (int r = 0; r < responsible->rowCount(); ++r)
            if (responsible->item(r)->text() == text)
                return;
        responsible->appendRow(new QStandardItem(text));
    } else {
        // Removal goes by the selected row, not by the typed text; with no selection the index is
        // -1 and no row is removed.
        const int current = responsibleField->currentIndex();
        if (current >= 0 && current < responsible->rowCount())
            responsible->removeRow(current);
    }
    // The message carries the whole list, not just the change.
    QStringList names;
    for (int r = 0; r < responsible->rowCount(); ++r)
        names << responsible->item(r)->text();
    send(QByteArrayLiteral("Profilekeep1"), QByteArrayLiteral("Save_profile"), GatelogWire::usersProfile(names));
}

// The report takes the rows now in the journal, so the active filter also decides what is printed.
// Every row must have its nine cells, as they are read without a null check.
void Gatelog::PrintSlot()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    printreport report(central);
    for (int r = 0; r < journal.rowCount(); ++r) {
        printreport::Events e;
        // Numbers count from 1 in table order: the row with index 0 is printed as 1.
        e.number = quint32(r + 1);
        e.time = journal.item(r, 0)->text();
        e.object = journal.item(r, 1)->text();
        e.isOut = journal.item(r, 2)->data(JournalValueRole).toInt() != 0;
        // Text that is not a whole non-negative number becomes 0 here.
        e.fuel = journal.item(r, 3)->text().toUInt();
        e.mileage = journal.item(r, 4)->text().toUInt();
        e.isNB = journal.item(r, 5)->data(JournalValueRole).toBool();
        e.isSWE = journal.item(r, 6)->data(JournalValueRole).toBool();
        e.isSLF = journal.item(r, 7)->data(JournalValueRole).toBool();
        e.fio = journal.item(r, 8)->text();
        report.addEvent(e);
    }
    if (button->objectName() == QLatin1String("save")) {
        // The time is written with hyphens because a colon is not allowed in Windows file names.
        const QString proposed = QDir::currentPath() + QDir::separator()
            + QStringLiteral("report_%1").arg(now().toString(QStringLiteral("dd-MM-yyyy_hh-mm-ss")));
        const QString file = ClientPrompter::active()->getSaveFileName(central, tr("Save File"), proposed, tr("PDF (*.pdf)"));
        // A cancelled dialog gives an empty name; without this check it would lead to the same
        // call as the Print button.
        if (!file.isEmpty())
            report.print(file);
    } else {
        report.print(QString());
    }
}
