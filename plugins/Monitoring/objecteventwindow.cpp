/*
 * Lists incoming events in a table, newest on top, and reports the ticked ones through
 * eventAccepted when the user accepts them. insertRow hides the record's id, time and untranslated
 * text in the call sign item, and the accept and double-click handlers read them back from there.
 * The two derived windows add a sound to the same list: one repeats it on a timer until the window
 * closes, the other plays it once per event. Closing follows by itself once an accept leaves the
 * table empty.
 */
#include "plugins/Monitoring/objecteventwindow.h"

#include "common/servertexts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSoundEffect>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimerEvent>

EventSound::EventSound(const QString& file, QObject* parent) : QObject(parent), path(file)
{
    effect = new QSoundEffect(this);
    effect->setSource(QUrl::fromLocalFile(file));
}

EventSound::~EventSound()
{
    // Qt's sample cache waits for its loading thread when an effect goes, and that wait can hang
    // while the sample is still loading (seen on a loaded machine with an undecodable file): such
    // an effect is left to the process's end instead.
    if (effect && effect->status() == QSoundEffect::Loading) {
        // Without a parent the effect is no longer among the children that QObject's destructor
        // deletes.
        effect->setParent(nullptr);
        qWarning("Monitoring: the sound %s was still loading when its window closed", qPrintable(path));
    }
}

void EventSound::play()
{
    // Announced before the device is touched. The stop below goes straight to the effect, so a
    // restart is reported as one "play" with no "stop" before it.
    emit requested(QStringLiteral("play"));
    // From the beginning, also when an earlier event's sound is still playing.
    effect->stop();
    effect->play();
}

void EventSound::stop()
{
    emit requested(QStringLiteral("stop"));
    effect->stop();
}

bool EventSound::isPlaying() const
{
    return effect->isPlaying();
}

// ---------------------------------------------------------------------------------------------

ObjectEventWindow::ObjectEventWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ObjectEventWindowClass"));
    resize(505, 284);
    setWindowTitle(tr("Events"));
    auto* outer = new QGridLayout(this);
    outer->setObjectName(QStringLiteral("gridLayout_2"));
    outer->setSpacing(6);
    outer->setContentsMargins(11, 11, 11, 11);
    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(6);
    outer->addLayout(grid, 0, 0);

    eventLabel = new QLabel(tr("Information"), this);
    eventLabel->setObjectName(QStringLiteral("EventLabel"));
    QFont f(QStringLiteral("MS Shell Dlg 2"), 25);
    f.setUnderline(true);
    eventLabel->setFont(f);
    eventsList = new QTableView(this);
    eventsList->setObjectName(QStringLiteral("EventsList"));
    eventsList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    eventsList->setTextElideMode(Qt::ElideLeft);
    checkAll = new QCheckBox(tr("Select all"), this);
    checkAll->setObjectName(QStringLiteral("CheckAll"));
    QPalette pal = checkAll->palette();
    pal.setColor(QPalette::Active, QPalette::WindowText, Qt::blue);
    pal.setColor(QPalette::Inactive, QPalette::WindowText, Qt::blue);
    checkAll->setPalette(pal);
    acceptButton = new QPushButton(tr("Accept"), this);
    acceptButton->setObjectName(QStringLiteral("AcceptButton"));
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    row->addStretch();
    row->addWidget(acceptButton);
    row->addStretch();
    grid->addWidget(eventLabel, 0, 0);
    grid->addWidget(eventsList, 1, 0);
    grid->addWidget(checkAll, 2, 0);
    grid->addLayout(row, 3, 0);
    // Connects on_AcceptButton_clicked and on_CheckAll_stateChanged by the object names
    // "AcceptButton" and "CheckAll". It has to run after those widgets exist and are named;
    // renaming a widget or its slot drops the connection without a compile error.
    QMetaObject::connectSlotsByName(this);

    // Has no parent, so the destructor deletes it.
    model = new QStandardItemModel(0, 3);
    model->setHeaderData(0, Qt::Horizontal, tr("Call sign"), Qt::EditRole);
    model->setHeaderData(1, Qt::Horizontal, tr("Time"), Qt::EditRole);
    model->setHeaderData(2, Qt::Horizontal, tr("Event"), Qt::EditRole);
    // Call sign and time are sized to what they hold, the event text takes the rest; the window
    // may be resized and grows to show a long call sign whole.
    eventsList->horizontalHeader()->setStretchLastSection(true);
    eventsList->setSelectionBehavior(QAbstractItemView::SelectRows);
    eventsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    eventsList->setModel(model);
    // Resize modes of single columns need the columns to exist, so they are set after setModel.
    eventsList->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    eventsList->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    setMinimumSize(320, 200);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    // Connected by hand, as no child widget carries the name this slot's own name would need.
    connect(eventsList, &QTableView::doubleClicked, this, &ObjectEventWindow::on_Stated_clicted_slot);
}

ObjectEventWindow::~ObjectEventWindow()
{
    delete model;
}

void ObjectEventWindow::SetText(const QString& text, const QColor& colour)
{
    eventLabel->setText(text);
    eventLabel->move(width() / 2 - eventLabel->width() / 2, 0);
    eventLabel->setAlignment(Qt::AlignCenter);
    QPalette pal = eventLabel->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::All, role, colour);
    eventLabel->setPalette(pal);
}

// Puts the event in row 0, above the older ones. Without a record the hidden roles stay unset, and
// on_AcceptButton_clicked then removes the row without reporting it.
void ObjectEventWindow::insertRow(const QString& callSign, const QDateTime& time, const QString& text,
                                  const MobData* record)
{
    auto* sign = new QStandardItem(callSign);
    sign->setCheckable(true);
    sign->setCheckState(Qt::Unchecked);
    if (record) {
        sign->setData(uint(record->id), Qt::UserRole);
        sign->setData(uint(record->time_unix), Qt::UserRole + 1);
        // The text is kept as it came, because the third column shows what ServerTexts::show makes
        // of it; the accepted event carries this original.
        sign->setData(text, Qt::UserRole + 2);
    }
    model->insertRow(0, {sign, new QStandardItem(time.toString(QStringLiteral("hh:mm:ss dd.MM.yy"))),
                         new QStandardItem(ServerTexts::show(text))});
    fitColumns();
}

// Only ever widens the window, and not beyond the screen's available width. With columns of 200
// and 120 the list wants 200 + 120 + 160 = 480; if its inner width is 445, 35 are missing and a
// window of 505 grows to 540.
void ObjectEventWindow::fitColumns()
{
    // Room for the call sign and time columns and a readable part of the event text.
    constexpr int MinEventWidth = 160;
    // Brings the list's width up to date first, also while the window is hidden, since the sum
    // below starts from it.
    if (layout())
        layout()->activate();
    // Goes through the base class, where sizeHintForColumn is public; QTableView declares its
    // override protected.
    const QAbstractItemView* view = eventsList;
    const int wanted = view->sizeHintForColumn(0) + view->sizeHintForColumn(1) + MinEventWidth;
    // The list's inner width worked out from its own, since a hidden window's viewport is not laid out.
    const QHeaderView* rows = eventsList->verticalHeader();
    // Room for the vertical scroll bar is taken off even when it is not showing, so the columns
    // still fit once enough rows bring it up.
    const int inner = eventsList->width() - 2 * eventsList->frameWidth() - (rows->isHidden() ? 0 : rows->sizeHint().width())
                      - eventsList->verticalScrollBar()->sizeHint().width();
    const int missing = wanted - inner;
    if (missing <= 0)
        return;
    int limit = width() + missing;
    if (const QScreen* s = screen())
        limit = qMin(limit, s->availableGeometry().width());
    if (limit > width())
        resize(limit, height());
}

void ObjectEventWindow::SetEvent(const QString& callSign, const QDateTime& time, const QString& text)
{
    insertRow(callSign, time, text, nullptr);
}

void ObjectEventWindow::SetEvent(const QString& callSign, const MobData& record, const QString& text)
{
    // The record carries seconds since 1970; the resulting QDateTime is in local time, and that is
    // what the row shows.
    insertRow(callSign, QDateTime::fromSecsSinceEpoch(uint(record.time_unix)), text, &record);
}

void ObjectEventWindow::forget()
{
    // Removes the rows but keeps the headers and column settings, which model->clear() would drop
    // as well. No eventAccepted is sent for these rows.
    model->removeRows(0, model->rowCount());
    eventLabel->clear();
}

void ObjectEventWindow::on_AcceptButton_clicked()
{
    // Taken once, so all events accepted by one click carry the same time.
    const quint32 now = quint32(QDateTime::currentDateTime().toSecsSinceEpoch());
    int row = 0;
    // The index moves on only past rows that stay. With rows 0 and 1 ticked, removing row 0 moves
    // the other one up to 0, where the next pass finds it; stepping on after a removal would skip
    // it.
    while (row < model->rowCount()) {
        QStandardItem* sign = model->item(row, 0);
        const QVariant state = sign ? sign->data(Qt::CheckStateRole) : QVariant();
        if (!state.isValid() || state.toInt() != Qt::Checked) {
            ++row;
            continue;
        }
        // Everything is copied out of the item first, because removeRow deletes it.
        MobData r;
        r.id = sign->data(Qt::UserRole).toInt();
        r.time_unix = sign->data(Qt::UserRole + 1).toInt();
        const QString callSign = sign->text();
        const QString text = sign->data(Qt::UserRole + 2).toString();
        // A row added without a record has no time role and reads as 0: it leaves the list, but
        // nothing is reported for it.
        if (r.time_unix != 0)
            emit eventAccepted(r, callSign, text, now);
        model->removeRow(row);
    }
    if (model->rowCount() == 0) {
        // Cleared for the next batch, whose rows come in unticked. The state change this raises
        // finds no rows to alter.
        checkAll->setCheckState(Qt::Unchecked);
        close();
    }
}

// The check box's state number is the same Qt::CheckState value that the accept loop compares with
// Qt::Checked. Rows that arrive later are not covered and start unticked.
void ObjectEventWindow::on_CheckAll_stateChanged(int state)
{
    for (int r = 0; r < model->rowCount(); ++r)
        if (QStandardItem* it = model->item(r, 0))
            it->setData(state, Qt::CheckStateRole);
}

void ObjectEventWindow::on_Stated_clicted_slot(const QModelIndex& index)
{
    // The id is held only by the call sign item, so a double click in another column is led to
    // column 0 of its row. A row without a record yields 0.
    const QModelIndex first = index.column() == 0 ? index : index.sibling(index.row(), 0);
    emit on_State_clicked_signal(quint32(first.data(Qt::UserRole).toLongLong()));
}

// ---------------------------------------------------------------------------------------------

namespace {
QString soundPath(const QString& appDir, const char* name)
{
    // The name brings its own leading slash, so the folder is given without one at its end.
    return (appDir.isEmpty() ? QCoreApplication::applicationDirPath() : appDir) + QLatin1String(name);
}
} // namespace

ObjectEventWindowA::ObjectEventWindowA(const QString& appDir, QWidget* parent) : ObjectEventWindow(parent)
{
    soundFile = soundPath(appDir, "/Sounds/Alarm.wav");
    soundPlayer = new EventSound(soundFile, this);
}

// SetEvent is not virtual: the sound comes only with calls made through this class, while a call
// through the base type adds just the row. Both overloads are declared again because declaring one
// would hide the other.
void ObjectEventWindowA::SetEvent(const QString& callSign, const QDateTime& time, const QString& text)
{
    ObjectEventWindow::SetEvent(callSign, time, text);
    startSound();
}

void ObjectEventWindowA::SetEvent(const QString& callSign, const MobData& record, const QString& text)
{
    ObjectEventWindow::SetEvent(callSign, record, text);
    startSound();
}

void ObjectEventWindowA::startSound()
{
    soundPlayer->play();
    // Each event sounds at once, but they share one timer. An event 3 seconds after the first
    // restarts the sound and leaves the next tick where it was, 1 second later.
    if (repeatTimerId == 0)
        repeatTimerId = startTimer(RepeatMs);
}

void ObjectEventWindowA::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != repeatTimerId)
        return;
    // A sound longer than the interval is not cut off: a 6 second file is still playing at the 4
    // second tick and starts again at the 8 second one.
    if (!soundPlayer->isPlaying())
        soundPlayer->play();
}

// Runs for the user's close and for the one on_AcceptButton_clicked makes when the list is empty.
void ObjectEventWindowA::closeEvent(QCloseEvent* event)
{
    soundPlayer->stop();
    if (repeatTimerId != 0)
        killTimer(repeatTimerId);
    // Zero means "no timer". Were the old id kept, startSound would start no new timer for the
    // next event and the repeating would not come back.
    repeatTimerId = 0;
    QWidget::closeEvent(event);
}

ObjectEventWindowI::ObjectEventWindowI(const QString& appDir, QWidget* parent) : ObjectEventWindow(parent)
{
    soundFile = soundPath(appDir, "/Sounds/Info.wav");
    soundPlayer = new EventSound(soundFile, this);
}

// Plays once per event with no timer behind it; an event that comes during the sound starts it
// from the beginning. As in the alarm window, this hides the base method and does not override it.
void ObjectEventWindowI::SetEvent(const QString& callSign, const QDateTime& time, const QString& text)
{
    ObjectEventWindow::SetEvent(callSign, time, text);
    soundPlayer->play();
}

void ObjectEventWindowI::SetEvent(const QString& callSign, const MobData& record, const QString& text)
{
    ObjectEventWindow::SetEvent(callSign, record, text);
    soundPlayer->play();
}
