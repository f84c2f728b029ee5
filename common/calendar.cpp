/*
 * Lays out the month view, the today row and OK/Cancel once in the constructor; showWithDate then
 * refreshes the label and the selection at each use. The today button only moves the selection, so
 * the dialog still ends through OK or Cancel.
 */
#include "common/calendar.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

Calendar::Calendar(QWidget* parent) : QDialog(parent), todayPixmap(32, 32)
{
    setWindowTitle(tr("Input day"));
    layout = new QVBoxLayout(this);
    calendarWidget = new QCalendarWidget(this);
    layout->addWidget(calendarWidget);

    // A pixmap made from a size alone has undefined contents, so it is filled before the icon
    // takes it.
    todayPixmap.fill(Qt::blue);
    todayIcon.addPixmap(todayPixmap, QIcon::Normal, QIcon::Off);
    buttonToday = new QPushButton(this);
    buttonToday->setIcon(todayIcon);
    buttonToday->setFixedSize(32, 32);
    connect(buttonToday, &QPushButton::clicked, this, &Calendar::onToday);

    labelToday = new QLabel(this);
    QFont f = font();
    f.setWeight(75);
    labelToday->setFont(f);

    auto* row = new QHBoxLayout;
    row->addWidget(buttonToday);
    row->addWidget(labelToday);
    layout->addLayout(row);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void Calendar::showWithDate(QDate date)
{
    // Read again at each call, so a reused dialog names the right day after midnight.
    labelToday->setText(tr("Today is ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    calendarWidget->setSelectedDate(date);
    if (isVisible()) {
        raise();
        activateWindow();
    } else {
        show();
    }
}

void Calendar::onToday(bool)
{
    calendarWidget->setSelectedDate(QDate::currentDate());
    // Takes the focus from the button, so the arrow keys move on from today.
    calendarWidget->setFocus(Qt::OtherFocusReason);
}
