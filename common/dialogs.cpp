/*
 * Builds the widgets of a login dialog and of an object-and-period dialog by hand, and answers the
 * events of the second one. Its two calendar buttons share one calendar: the pressed button notes
 * in calendarTarget which date field is meant, and the calendar's finished signal brings the date
 * back and clears that note. A change of the search text goes to the tree, whose match count then
 * appears in the label beside the field. Results leave through the usual accept and reject.
 */
#include "common/dialogs.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/calendar.h"
#include "common/clientlanguage.h"
#include "common/treeobjcheckable.h"

// Ok accepts whatever the fields hold, empty ones too, so the caller has to test them. There is no
// Cancel button; Esc or closing the window rejects.
fdPassword::fdPassword() : QDialog()
{
    setFixedSize(238, 135);
    setWindowTitle(tr("Login"));
    auto* grid = new QGridLayout(this);

    // A hidden label takes no height in the grid. The window size is fixed, so a message shown
    // later has to fit into the room that is left.
    labelMessage = new QLabel(this);
    labelMessage->hide();
    grid->addWidget(labelMessage, 0, 1);

    grid->addWidget(new QLabel(tr("Login name"), this), 1, 0);
    lineEditLogin = new QLineEdit(this);
    grid->addWidget(lineEditLogin, 1, 1);

    grid->addWidget(new QLabel(tr("Password"), this), 2, 0);
    lineEditPassword = new QLineEdit(this);
    lineEditPassword->setEchoMode(QLineEdit::Password);
    grid->addWidget(lineEditPassword, 2, 1);

    auto* ok = new QPushButton(tr("Ok"), this);
    ok->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ok->setLayoutDirection(Qt::RightToLeft);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    grid->addWidget(ok, 3, 1);
}

namespace {

QToolButton* findButton(QWidget* parent, const QString& tip, const QString& icon, const QString& fallback)
{
    auto* b = new QToolButton(parent);
    b->setToolTip(tip);
    const QIcon i(icon);
    // A QIcon made from a missing file is not null, so the test asks which sizes it can supply.
    if (i.availableSizes().isEmpty())
        b->setText(fallback); // the picture is not built in
    else
        b->setIcon(i);
    return b;
}

} // namespace

DialogObjsFromTo::DialogObjsFromTo() : QDialog(), statusBar(nullptr)
{
    setWindowTitle(tr("Select objects"));
    auto* layout = new QVBoxLayout(this);

    calendar = new Calendar(this);
    // finished comes for a chosen date and for a cancelled one alike, so the handler can reset
    // calendarTarget in both cases.
    connect(calendar, &QDialog::finished, this, &DialogObjsFromTo::onFinishedCalendar);
    calendarTarget = 0;

    auto* rowFrom = new QHBoxLayout;
    rowFrom->addWidget(new QLabel(tr("From"), this));
    dateTimeEditFrom = new QDateTimeEdit(this);
    dateTimeEditFrom->setDisplayFormat(clientDateTimeFormat());
    rowFrom->addWidget(dateTimeEditFrom);
    auto* calFrom = new QPushButton(QIcon(QStringLiteral(":/Pic/resources/calendar1.png")), tr("Calendar"), this);
    connect(calFrom, &QPushButton::clicked, this, &DialogObjsFromTo::OnDateStart_clicked);
    rowFrom->addWidget(calFrom);
    layout->addLayout(rowFrom);

    auto* rowTo = new QHBoxLayout;
    rowTo->addWidget(new QLabel(tr("To"), this));
    dateTimeEditTo = new QDateTimeEdit(this);
    dateTimeEditTo->setDisplayFormat(clientDateTimeFormat());
    rowTo->addWidget(dateTimeEditTo);
    auto* calTo = new QPushButton(QIcon(QStringLiteral(":/Pic/resources/calendar1.png")), tr("Calendar"), this);
    connect(calTo, &QPushButton::clicked, this, &DialogObjsFromTo::OnDateEnd_clicked);
    rowTo->addWidget(calTo);
    layout->addLayout(rowTo);

    // Made here, before the find row, because the arrow buttons connect straight to its slots; it
    // enters the layout later, to stand below that row.
    treeObjs = new TreeObjCheckable(this);

    layoutFind = new QHBoxLayout;
    layoutFind->setContentsMargins(0, 0, 0, 0);
    labelFind = new QLabel(tr("Find"), this);
    layoutFind->addWidget(labelFind);
    layoutFind->addItem(new QSpacerItem(0, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    lineEditFind = new QLineEdit(this);
    lineEditFind->setToolTip(tr("Search objects"));
    lineEditFind->setFixedWidth(70);
    connect(lineEditFind, &QLineEdit::textChanged, this, &DialogObjsFromTo::OnSearchTree);
    layoutFind->addWidget(lineEditFind);
    buttonPrevious = findButton(this, tr("Previous"), QStringLiteral(":/pic/pic/left2.png"), QStringLiteral("<"));
    connect(buttonPrevious, &QToolButton::clicked, treeObjs, &TreeObjCheckable::go_left);
    layoutFind->addWidget(buttonPrevious);
    buttonNext = findButton(this, tr("Next"), QStringLiteral(":/pic/pic/right2.png"), QStringLiteral(">"));
    connect(buttonNext, &QToolButton::clicked, treeObjs, &TreeObjCheckable::go_right);
    layoutFind->addWidget(buttonNext);
    buttonClear = findButton(this, tr("Clear"), QStringLiteral(":/pic/pic/clear2.png"), QStringLiteral("x"));
    connect(buttonClear, &QToolButton::clicked, this, &DialogObjsFromTo::ClearFind);
    layoutFind->addWidget(buttonClear);
    layout->addLayout(layoutFind);

    layout->addWidget(treeObjs);

    checkRememberSelection = new QCheckBox(tr("Remember selection"), this);
    layout->addWidget(checkRememberSelection);

    radioPlayerWithReports = new QRadioButton(tr("Player with Reports"), this);
    radioOnlyPlayer = new QRadioButton(tr("Only Player"), this);
    radioOnlyReports = new QRadioButton(tr("Only Reports"), this);
    // Radio buttons with the same parent exclude each other, so a caller that leaves all three
    // hidden reads Only Reports as the choice.
    radioOnlyReports->setChecked(true);
    layout->addWidget(radioPlayerWithReports);
    layout->addWidget(radioOnlyPlayer);
    layout->addWidget(radioOnlyReports);

    checkViewLogs = new QCheckBox(tr("View logs"), this);
    checkViewPackets = new QCheckBox(tr("View packets"), this);
    layout->addWidget(checkViewLogs);
    layout->addWidget(checkViewPackets);

    // Hidden widgets take no room in the layout; a caller that wants one of these choices shows
    // it.
    for (QWidget* w : {static_cast<QWidget*>(radioPlayerWithReports), static_cast<QWidget*>(radioOnlyPlayer),
                       static_cast<QWidget*>(radioOnlyReports), static_cast<QWidget*>(checkViewLogs),
                       static_cast<QWidget*>(checkViewPackets)})
        w->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The layout makes the dialog its parent. As a member it is destroyed before the QWidget base
    // deletes the children, and so drops out of their list in time.
    layout->addWidget(&statusBar);
    connect(this, &QDialog::finished, this, &DialogObjsFromTo::onFinished);
}

// Does not wait for an answer: show returns at once, and the outcome comes with the finished
// signal.
void DialogObjsFromTo::showWithStatus(QString status)
{
    statusBar.showMessage(status);
    if (isVisible()) {
        raise();
        activateWindow();
    } else {
        // Clearing a non-empty field emits textChanged, so OnSearchTree runs with an empty text
        // and the label reads "Find" again before the dialog appears.
        lineEditFind->clear();
        show();
    }
}

void DialogObjsFromTo::OnDateStart_clicked()
{
    // Set before the calendar opens: onFinishedCalendar has only this number to tell the two
    // fields apart.
    calendarTarget = 1;
    calendar->showWithDate(dateTimeEditFrom->date());
}

void DialogObjsFromTo::OnDateEnd_clicked()
{
    calendarTarget = 2;
    calendar->showWithDate(dateTimeEditTo->date());
}

void DialogObjsFromTo::onFinishedCalendar(int result)
{
    if (result == QDialog::Accepted && (calendarTarget == 1 || calendarTarget == 2)) {
        QDateTimeEdit* field = calendarTarget == 1 ? dateTimeEditFrom : dateTimeEditTo;
        // setDate leaves the time of day alone: with 5 March 14:30 in the field, picking the 9th
        // gives 9 March 14:30.
        field->setDate(calendar->calendarWidget->selectedDate());
    }
    // Cleared after a cancel too, so a finish that no button started changes neither field.
    calendarTarget = 0;
}

// Runs for Ok, Cancel and Esc alike, so that the calendar does not stay open after the dialog it
// serves.
void DialogObjsFromTo::onFinished(int)
{
    calendar->close();
}

void DialogObjsFromTo::OnSearchTree(QString text)
{
    // The search has to come before the count is read. Three matches show "Match: 3", none "Match
    // not found", and an empty text without matches "Find".
    treeObjs->OnSearchTree(text);
    const int n = treeObjs->Get_index_size();
    if (n > 0)
        labelFind->setText(tr("Match: %1").arg(n));
    else if (!text.isEmpty())
        labelFind->setText(tr("Match not found"));
    else
        labelFind->setText(tr("Find"));
}

// Touches the field alone; tree and label follow through textChanged. An already empty field emits
// nothing.
void DialogObjsFromTo::ClearFind()
{
    lineEditFind->clear();
}
