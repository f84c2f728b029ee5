// The fast track player's selection panel: layout, calendar and object search.
#include "plugins/Rushtrack/widgetobjsfromto.h"

#include "common/calendar.h"
#include "common/treeobjcheckable.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

// Builds the parts in dependency order, then stacks them in one column. The row helpers style and
// place widgets, and some of them also create their own.
WidgetObjsFromTo::WidgetObjsFromTo(void* unused)
{
    Q_UNUSED(unused);
    // Has no parent, so the destructor has to delete it; the widgets placed in the layout are
    // freed as children of the panel.
    calendar = new Calendar;
    // finished comes for a cancelled dialog as well as an accepted one, so the slot runs either
    // way and can reset the target.
    connect(calendar, &QDialog::finished, this, &WidgetObjsFromTo::onFinishedCalendar);

    editFrom = new QDateTimeEdit;
    editTo = new QDateTimeEdit;
    btnDateFrom = new QToolButton;
    btnDateTo = new QToolButton;
    connect(btnDateFrom, &QToolButton::clicked, this, &WidgetObjsFromTo::OnDateStart_clicked);
    connect(btnDateTo, &QToolButton::clicked, this, &WidgetObjsFromTo::OnDateEnd_clicked);

    // Must exist before searchRow() runs, which connects the previous and next buttons to it.
    tree = new TreeObjCheckable;
    statusBar = new QStatusBar;
    statusBar->setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(periodRow(tr("From"), editFrom, btnDateFrom));
    layout->addWidget(periodRow(tr("To"), editTo, btnDateTo));
    layout->addWidget(searchRow());
    // The stretch factor gives the tree the spare height; the other rows keep their natural size.
    layout->addWidget(tree, 1);
    layout->addWidget(buttonRow());
    layout->addWidget(statusBar);
}

WidgetObjsFromTo::~WidgetObjsFromTo()
{
    delete calendar;
}

// The caller creates the edit and button, so that they can be reached as fields; this only styles
// them and lays them out. The row is returned without a parent and gets one when it is added to
// the panel's layout.
QWidget* WidgetObjsFromTo::periodRow(const QString& label, QDateTimeEdit* edit, QToolButton* button)
{
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(label);
    text->setFixedWidth(45);
    h->addWidget(text);
    edit->setDisplayFormat(QStringLiteral("hh:mm:ss dd.MM.yyyy"));
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    h->addWidget(edit);
    button->setIcon(QIcon(QStringLiteral(":/Pic/resources/calendar1.png")));
    button->setText(tr("Calendar"));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    h->addWidget(button);
    return row;
}

QWidget* WidgetObjsFromTo::searchRow()
{
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    labelFind = new QLabel(tr("Find"));
    // A fixed width keeps the edit in place while the label changes between the prompt, the match
    // count and the failure text.
    labelFind->setFixedWidth(150);
    h->addWidget(labelFind);
    editFind = new QLineEdit;
    editFind->setToolTip(tr("Search objects"));
    editFind->setMinimumWidth(100);
    editFind->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    h->addWidget(editFind);
    // textChanged, unlike textEdited, also fires when code changes the text, so ClearFind resets
    // the search and the label through this same connection.
    connect(editFind, &QLineEdit::textChanged, this, &WidgetObjsFromTo::OnSearchTree);
    // Each entry holds the address of a button field, so the loop can store the new button in the
    // field itself.
    const struct
    {
        QToolButton** button;
        const char* icon;
        QString tip;
    } buttons[] = {
        {&btnPrevious, ":/pic/pic/left2.png", tr("Previous")},
        {&btnNext, ":/pic/pic/right2.png", tr("Next")},
        {&btnClear, ":/pic/pic/clear2.png", tr("Clear")},
    };
    for (const auto& b : buttons) {
        *b.button = new QToolButton;
        (*b.button)->setIcon(QIcon(QString::fromLatin1(b.icon)));
        (*b.button)->setToolTip(b.tip);
        h->addWidget(*b.button);
    }
    // These connections have to follow the loop: until then the three button fields are null.
    connect(btnPrevious, &QToolButton::clicked, tree, &TreeObjCheckable::go_left);
    connect(btnNext, &QToolButton::clicked, tree, &TreeObjCheckable::go_right);
    connect(btnClear, &QToolButton::clicked, this, &WidgetObjsFromTo::ClearFind);
    return row;
}

// Creates the buttons without connecting them to anything here.
QWidget* WidgetObjsFromTo::buttonRow()
{
    auto* row = new QWidget;
    auto* v = new QVBoxLayout(row);
    v->setContentsMargins(0, 0, 0, 0);
    btnUpdate = new QPushButton(tr("Update"));
    btnCancel = new QPushButton(tr("Cancel"));
    btnSaveInFile = new QPushButton(tr("Save in file"));
    btnReadFromFile = new QPushButton(tr("Read from file"));
    btnInReport = new QPushButton(tr("In report"));
    // Two rows: the five in one made the panel, and with it the window, too wide in Russian.
    for (const QList<QPushButton*>& buttons : {QList<QPushButton*>{btnUpdate, btnCancel, btnInReport},
                                               QList<QPushButton*>{btnSaveInFile, btnReadFromFile}}) {
        auto* h = new QHBoxLayout;
        for (QPushButton* b : buttons)
            h->addWidget(b);
        v->addLayout(h);
    }
    return row;
}

void WidgetObjsFromTo::showWithStatus(const QString& text)
{
    statusBar->showMessage(text);
    // Visibility is tested before show(), so the search is cleared only when the panel was hidden;
    // a search in progress on a visible panel survives a new status.
    if (isVisible()) {
        raise();
        activateWindow();
    } else {
        show();
        ClearFind();
    }
}

void WidgetObjsFromTo::OnDateStart_clicked()
{
    // One calendar serves both dates, so the target has to be noted before it opens;
    // onFinishedCalendar reads it to choose the edit.
    calendarTarget = 1;
    calendar->showWithDate(editFrom->date());
}

void WidgetObjsFromTo::OnDateEnd_clicked()
{
    calendarTarget = 2;
    calendar->showWithDate(editTo->date());
}

// A cancelled dialog leaves both edits as they were.
void WidgetObjsFromTo::onFinishedCalendar(int result)
{
    // Only the date changes: the edit keeps its time of day.
    if (result == QDialog::Accepted) {
        const QDate picked = calendar->calendarWidget->selectedDate();
        if (calendarTarget == 1)
            editFrom->setDate(picked);
        else if (calendarTarget == 2)
            editTo->setDate(picked);
    }
    // Reset after cancelling too, so a finish with no pick started changes neither date.
    calendarTarget = 0;
}

// The tree searches first, since the count read next belongs to that search. Three hits show
// "Match: 3"; no hits show "Find" for empty text and "Match not found" otherwise.
void WidgetObjsFromTo::OnSearchTree(QString text)
{
    tree->OnSearchTree(text);
    const int hits = tree->Get_index_size();
    if (hits > 0)
        labelFind->setText(tr("Match: %1").arg(hits));
    else if (text.isEmpty())
        labelFind->setText(tr("Find"));
    else
        labelFind->setText(tr("Match not found"));
}

// Clearing a filled edit triggers OnSearchTree with empty text. An edit that is already empty
// sends no signal, so tree and label stay untouched.
void WidgetObjsFromTo::ClearFind()
{
    editFind->clear();
}
