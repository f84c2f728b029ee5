/*
 * Keeps the alarm journal in an item model and turns the operator's edits into requests. Server
 * data fills the rows; an edit comes back through itemChanged, which reopens the row for a comment
 * and, once Fixed is ticked, locks it and sends it. The server's answer then either records the
 * row or opens it again. The code blocks the model's signals while it rewrites existing cells,
 * because its own writes would otherwise be taken for the operator's choices. Each row keeps the
 * chosen status and the last status known from the server apart, and both go out with a change.
 */
#include "plugins/Alarms/alarmsjournal.h"

#include "common/clientprompter.h"
#include "common/servertexts.h"
#include "plugins/Alarms/dyncmbboxdelegate.h"


#include <QCoreApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QMenu>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

namespace {

// The position is the status number, so 0 is "Close" and 7 is "Reason". The texts are only marked
// for translation here; statusName() looks them up under the same context.
const char* const kStatusNames[AlarmsJournal::StatusCount] = {
    QT_TRANSLATE_NOOP("QObject", "Close"),     QT_TRANSLATE_NOOP("QObject", "Alarm"),
    QT_TRANSLATE_NOOP("QObject", "Cancel"),    QT_TRANSLATE_NOOP("QObject", "Test"),
    QT_TRANSLATE_NOOP("QObject", "Received"),  QT_TRANSLATE_NOOP("QObject", "SendGroup"),
    QT_TRANSLATE_NOOP("QObject", "Arrival"),   QT_TRANSLATE_NOOP("QObject", "Reason")};

// In column order, which must match the order of the cells that inputRow() appends.
const char* const kHeaders[AlarmsJournal::ColumnCount] = {
    QT_TRANSLATE_NOOP("Alarms", "Time"), QT_TRANSLATE_NOOP("Alarms", "Object"), QT_TRANSLATE_NOOP("Alarms", "Status"),
    QT_TRANSLATE_NOOP("Alarms", "Text"), QT_TRANSLATE_NOOP("Alarms", "Fixed")};

// The statuses that may follow each status (the status itself first).
const QList<int> kOffers[AlarmsJournal::StatusCount] = {{0}, {1, 4, 2, 3}, {2, 0}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 0}};

// Status numbers come from the server, so they are checked here before they index one of the
// tables above.
bool knownStatus(int status)
{
    return status >= 0 && status < AlarmsJournal::StatusCount;
}

void log(const QString& text)
{
    qWarning("Alarms: %s", qPrintable(text));
}

} // namespace

AlarmsJournal::AlarmsJournal(QWidget* viewParent, QObject* parent) : QObject(parent)
{
    // Entry s holds status s. The offers set further down are positions in this array, so the
    // order must stay that of the status numbers.
    for (int s = 0; s < StatusCount; ++s)
        statusItems[s] = {statusName(s), s, QIcon()};
    // The time and the menu go through function objects, so either can be replaced without a
    // change to fix() or to the menu handler.
    clock = [] { return quint32(QDateTime::currentSecsSinceEpoch()); };
    menuExec = [](QMenu* menu, const QPoint& at) { return menu->exec(at); };

    journalModel = new QStandardItemModel(0, 0, this);
    journalModel->setObjectName(QStringLiteral("alarmsJournalModel"));
    connect(journalModel, &QStandardItemModel::itemChanged, this, &AlarmsJournal::itemChanged);
    journalView = new QTableView(viewParent);
    journalView->setObjectName(QStringLiteral("alarmsJournal"));
    journalView->setModel(journalModel);
    journalView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With CurrentChanged, merely moving to an editable cell opens its editor; choiceChanged()
    // relies on this to lead the operator from the status to the comment.
    journalView->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked);
    journalView->verticalHeader()->hide();
    journalView->horizontalHeader()->setDefaultSectionSize(150);
    journalView->setStyleSheet(QStringLiteral(" QTableView { background-color: rgb(215, 215, 215); }"));
    setupHeader();
    // The header sizes its columns to their contents only when columns come or go; rows do not
    // move it, so a live alarm or a new status would show cut until the next load.
    fitColumns = new QTimer(this);
    // A single shot of zero length gathers a burst: 200 rows appended in one load restart the
    // timer 200 times but cause one resize, once the event loop runs again.
    fitColumns->setSingleShot(true);
    fitColumns->setInterval(0);
    connect(fitColumns, &QTimer::timeout, this, [this] {
        if (journalView)
            journalView->horizontalHeader()->resizeSections(QHeaderView::ResizeToContents);
    });
    auto fitSoon = [this] { fitColumns->start(); };
    connect(journalModel, &QAbstractItemModel::rowsInserted, this, fitSoon);
    connect(journalModel, &QAbstractItemModel::dataChanged, this, fitSoon);

    statusDelegate = new DynCmbBoxDelegate(nullptr, journalView);
    statusDelegate->fillItems(statusItems, StatusCount);
    statusDelegate->setKeyRole(RoleStatus);
    QHash<int, QList<int>> offers;
    for (int s = 0; s < StatusCount; ++s)
        offers.insert(s, kOffers[s]);
    statusDelegate->setOffers(offers);
    journalView->setItemDelegateForColumn(ColStatus, statusDelegate);

    commentDelegate = new DynCmbBoxDelegate(nullptr, journalView);
    // The key is read from the Text cell itself, so that cell carries its own copy of the row's
    // status, kept up to date by choiceChanged().
    commentDelegate->setKeyRole(RoleStatus);
    commentDelegate->setEditable(true);
    journalView->setItemDelegateForColumn(ColText, commentDelegate);

    journalView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(journalView, &QWidget::customContextMenuRequested, this, &AlarmsJournal::onContextMenuRequested);
    connect(journalView, &QAbstractItemView::doubleClicked, this, &AlarmsJournal::onDoubleClicked);
    textMenu = new QMenu(journalView);
    textMenu->addAction(QCoreApplication::translate("Alarms", "Add text to default list"))->setData(1);
}

AlarmsJournal::~AlarmsJournal()
{
    // The comment editor lends the entries: it goes with the view, which may outlive us.
    if (commentDelegate)
        commentDelegate->fillItems(nullptr);
    // The list holds plain pointers that this object owns, so they are deleted only after the
    // delegate has let go of them.
    clearComments();
}

QString AlarmsJournal::statusName(int status)
{
    // An unknown status is shown as its number, for example "9".
    return knownStatus(status) ? QCoreApplication::translate("QObject", kStatusNames[status]) : QString::number(status);
}

QBrush AlarmsJournal::colorByStatus(int status)
{
    static const QBrush colours[StatusCount] = {QBrush(Qt::gray),   QBrush(Qt::red),    QBrush(Qt::yellow),
                                                QBrush(Qt::yellow), QBrush(Qt::yellow), QBrush(Qt::yellow),
                                                QBrush(Qt::yellow), QBrush()};
    // An unknown status gets an empty brush, the same as status 7, so its cells keep the view's
    // own background.
    return knownStatus(status) ? colours[status] : QBrush();
}

QList<int> AlarmsJournal::nextStatuses(int status)
{
    return knownStatus(status) ? kOffers[status] : QList<int>();
}

QList<AlarmComment> AlarmsJournal::commentList() const
{
    QList<AlarmComment> r;
    for (const ItemUniCmbBox* c : comments)
        r.append({c->value.toInt(), c->name});
    return r;
}

// Needed again after every clear(), which takes the columns and their labels away with the rows.
void AlarmsJournal::setupHeader()
{
    QStringList labels;
    for (const char* h : kHeaders)
        labels << QCoreApplication::translate("Alarms", h);
    journalModel->setHorizontalHeaderLabels(labels);
    QHeaderView* header = journalView->horizontalHeader();
    // Every column as wide as its cells, for rows loaded and rows appended alike; in a narrow
    // panel the table scrolls sideways instead of cutting the text, in a wide one the last column
    // takes what is left.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setStretchLastSection(true);
}

void AlarmsJournal::loadAlarms(const QByteArray& data)
{
    QList<AlarmRecord> records;
    QString error;
    if (!AlarmsProtocol::readAlarmList(data, records, &error))
        log(error); // the alarms read whole are still shown
    // The whole table is replaced, so choices made but not yet sent go with the old rows.
    journalModel->clear();
    setupHeader();
    for (const AlarmRecord& r : qAsConst(records))
        inputRow(r);
}

void AlarmsJournal::forget()
{
    // Only the rows go; the loaded comments stay with their delegate.
    journalModel->clear();
    setupHeader();
}

void AlarmsJournal::addLiveAlarm(const QByteArray& data)
{
    AlarmRecord r;
    QString error;
    if (!AlarmsProtocol::readAlarm(data, r, &error)) {
        log(error);
        return;
    }
    // Appended at the end without a search for the same alarm id; fixConfirmed() updates every row
    // that carries the answered id.
    inputRow(r);
}

void AlarmsJournal::inputRow(const AlarmRecord& r)
{
    // The cells are filled before they join the model, so none of these calls raises itemChanged.
    // Set after appendRow(), they would reach choiceChanged() and untick Fixed.
    const QBrush brush = colorByStatus(r.status);
    auto cell = [&](const QString& text) {
        auto* item = new QStandardItem(text);
        item->setData(brush, Qt::BackgroundRole);
        item->setEditable(false);
        return item;
    };
    QStandardItem* time = cell(QDateTime::fromSecsSinceEpoch(r.time).toString(QStringLiteral("hh:mm:ss dd.MM.yy")));
    QStandardItem* object = cell(QString::fromUtf8(r.name));
    // RoleId has two meanings: in the Object cell it is the object's id, in the Status cell the
    // alarm's id.
    object->setData(r.objectId, RoleId);
    object->setData(r.x, RoleX);
    object->setData(r.y, RoleY);
    QStandardItem* status = cell(statusName(r.status));
    status->setData(r.alarmId, RoleId);
    // RoleStatus is the status chosen in the row, RoleStored the one the server is known to hold.
    // They start equal and part when the operator chooses.
    status->setData(r.status, RoleStatus);
    status->setData(r.status, RoleStored);
    status->setData(0u, RoleX);
    status->setData(0u, RoleY);
    // A status the journal does not know has no next status to offer.
    status->setEditable(knownStatus(r.status));
    QStandardItem* text = cell(ServerTexts::show(r.text));
    text->setData(r.status, RoleStatus);
    QStandardItem* fixed = cell(QString());
    // Ticked but not checkable means recorded and locked: itemChanged() sends only when the cell
    // is both.
    fixed->setCheckable(false);
    fixed->setCheckState(Qt::Checked);
    journalModel->appendRow({time, object, status, text, fixed});
}

void AlarmsJournal::itemChanged(QStandardItem* item)
{
    if (!item || item->model() != journalModel)
        return;
    if (item->column() == ColFixed) {
        // Only the tick sends; the cell stays locked until the server answers, so unticking
        // cannot send the record a second time.
        if (item->checkState() == Qt::Checked && item->isCheckable())
            fix(item->row());
        return;
    }
    choiceChanged(item->row(), item->column());
}

void AlarmsJournal::choiceChanged(int row, int column)
{
    // Without the block, setText() below would come back here through itemChanged().
    const bool was = journalModel->blockSignals(true);
    QStandardItem* status = journalModel->item(row, ColStatus);
    QStandardItem* text = journalModel->item(row, ColText);
    QStandardItem* fixed = journalModel->item(row, ColFixed);
    const int chosen = status->data(RoleStatus).toInt();
    // Comments are offered by status, so a new status drops the old text and opens the cell for
    // another.
    if (column == ColStatus) {
        text->setText(QString());
        text->setEditable(true);
        text->setData(chosen, RoleStatus);
    }
    fixed->setCheckState(Qt::Unchecked);
    // Status 0 can be ticked at once; any other, such as 4, needs a comment first.
    fixed->setCheckable(chosen == 0 || !text->text().isEmpty());
    // Puts back the earlier state instead of plain false, so a caller that had signals blocked
    // keeps them blocked.
    journalModel->blockSignals(was);
    if (column == ColStatus)
        journalView->setCurrentIndex(text->index()); // opens the comment editor
}

void AlarmsJournal::fix(int row)
{
    QStandardItem* object = journalModel->item(row, ColObject);
    QStandardItem* status = journalModel->item(row, ColStatus);
    QStandardItem* text = journalModel->item(row, ColText);
    QStandardItem* fixed = journalModel->item(row, ColFixed);
    // The position of the alarm goes with the record: the Object cell holds it.
    const QByteArray body = AlarmsProtocol::fixBody(status->data(RoleId).toInt(), clock(), object->data(RoleId).toInt(),
                                                    status->data(RoleStatus).toInt(), text->text(),
                                                    object->data(RoleX).toUInt(), object->data(RoleY).toUInt(),
                                                    status->data(RoleStored).toInt());
    // Flag changes also raise itemChanged; for the Status cell that would lead to choiceChanged(),
    // which empties the comment. The row is locked before the request is emitted.
    const bool was = journalModel->blockSignals(true);
    fixed->setCheckable(false);
    status->setEditable(false);
    text->setEditable(false);
    journalModel->blockSignals(was);
    emit request(QByteArrayLiteral("Alarms_fix"), body);
}

void AlarmsJournal::fixConfirmed(const QByteArray& data)
{
    AlarmFixAnswer answer;
    QString error;
    if (!AlarmsProtocol::readFixAnswer(data, answer, &error)) {
        log(error);
        return;
    }
    const int answered = answer.alarmId;
    QStringList objects;
    const bool was = journalModel->blockSignals(true);
    // item() gives null past the last row, which ends the loop.
    for (int row = 0; journalModel->item(row, ColStatus); ++row) {
        QStandardItem* status = journalModel->item(row, ColStatus);
        const int id = status->data(RoleId).toInt();
        // A refusal touches only rows with the answered id. Their object names are collected for
        // the message.
        if (!answer.refused.isEmpty()) {
            if (id != answered)
                continue;
            setRowRefused(row, answer.stored);
            objects << journalModel->item(row, ColObject)->text();
            continue;
        }
        // A row whose alarm id is still 0 takes the answered id. With an answer for 17, rows with
        // ids 0 and 17 are recorded and a row with 20 is passed over.
        if (id == 0)
            status->setData(answered, RoleId);
        else if (id != answered)
            continue;
        // The status recorded is the one chosen in the row, not a value from the answer.
        setRowRecorded(row, status->data(RoleStatus).toInt());
    }
    // Signals are back on before the operator is warned, so the model reports changes normally
    // again by then.
    journalModel->blockSignals(was);
    if (answer.refused.isEmpty())
        return;
    log(QStringLiteral("status change of alarm %1 refused: %2").arg(answered).arg(answer.refused));
    const QString objectNames = objects.join(QStringLiteral(", "));
    const QString reason = ServerTexts::show(answer.refused);
    // A negative stored status means there is none to name: the message leaves it out, and
    // setRowRefused() keeps the old one.
    const QString text = answer.stored >= 0
        ? QCoreApplication::translate("Alarms", "The status change of the alarm of %1 was not recorded: %2. Its status "
                                                "is now %3. Your choice is kept unsaved: tick Fixed to record it anyway, "
                                                "or choose again.")
              .arg(objectNames, reason, statusName(answer.stored))
        : QCoreApplication::translate("Alarms", "The status change of the alarm of %1 was not recorded: %2. Your choice "
                                                "is kept unsaved: tick Fixed to record it again, or choose again.")
              .arg(objectNames, reason);
    ClientPrompter::active()->warning(journalView, QCoreApplication::translate("Alarms", "Alarm journal"), text);
}

// Expects the model's signals to be blocked by the caller; otherwise the first write would start
// choiceChanged() and reopen the row being closed.
void AlarmsJournal::setRowRecorded(int row, int statusValue)
{
    const QBrush brush = colorByStatus(statusValue);
    for (int c = 0; c < journalModel->columnCount(); ++c)
        if (QStandardItem* cell = journalModel->item(row, c))
            cell->setData(brush, Qt::BackgroundRole);
    QStandardItem* status = journalModel->item(row, ColStatus);
    // Chosen and stored status are equal again, as in a freshly loaded row.
    status->setData(statusValue, RoleStatus);
    status->setData(statusValue, RoleStored);
    status->setData(0u, RoleX);
    status->setData(0u, RoleY);
    // The next change begins with the status; the comment stays locked until one is chosen.
    status->setEditable(knownStatus(statusValue));
    if (QStandardItem* text = journalModel->item(row, ColText))
        text->setEditable(false);
    if (QStandardItem* fixed = journalModel->item(row, ColFixed)) {
        fixed->setCheckable(false);
        fixed->setCheckState(Qt::Checked);
    }
}

// The choice stays as the operator made it, open again; the next change starts from what the
// server holds now.
void AlarmsJournal::setRowRefused(int row, int stored)
{
    QStandardItem* status = journalModel->item(row, ColStatus);
    QStandardItem* text = journalModel->item(row, ColText);
    QStandardItem* fixed = journalModel->item(row, ColFixed);
    // Say the operator went from 1 to 4 while the server holds 2: the choice stays 4, the stored
    // status becomes 2, and the next tick sends 4 together with 2.
    if (stored >= 0)
        status->setData(stored, RoleStored);
    status->setEditable(true);
    text->setEditable(true);
    const int chosen = status->data(RoleStatus).toInt();
    // Unticked and checkable again, so that a new tick is a change and sends the row. The
    // condition is the one used in choiceChanged().
    fixed->setCheckState(Qt::Unchecked);
    fixed->setCheckable(chosen == 0 || !text->text().isEmpty());
}

void AlarmsJournal::clearComments()
{
    qDeleteAll(comments);
    comments.clear();
}

void AlarmsJournal::loadComments(const QByteArray& data)
{
    QList<AlarmComment> list;
    QString error;
    QString refused;
    // An error is logged but does not stop the load: the comments read so far replace the old
    // list.
    if (!AlarmsProtocol::readComments(data, list, &error, &refused))
        log(error);
    if (!refused.isEmpty())
        ClientPrompter::active()->warning(journalView, QCoreApplication::translate("Alarms", "Alarm journal"),
                                          QCoreApplication::translate("Alarms", "The comment was not changed: %1. The list "
                                                                                "shows the comments as stored.")
                                              .arg(ServerTexts::show(refused)));
    // The delegate works on the entries themselves, so it must drop them before they are deleted.
    commentDelegate->fillItems(nullptr);
    clearComments();
    QHash<int, QList<int>> offers;
    for (const AlarmComment& c : qAsConst(list)) {
        comments.append(new ItemUniCmbBox{c.second, c.first, QIcon()});
        // Offers are positions in the list, grouped by status: comments for statuses 1, 4 and 1
        // give 1 the positions 0 and 2, and 4 the position 1.
        offers[c.first].append(comments.size() - 1);
    }
    commentDelegate->fillItems(&comments);
    commentDelegate->setOffers(offers);
}

void AlarmsJournal::onContextMenuRequested(const QPoint& pos)
{
    const QModelIndex index = journalView->indexAt(pos);
    if (!index.isValid() || index.column() != ColText)
        return;
    // The position is relative to the viewport, not to the whole view with its header, so it is
    // mapped from there. Closing the menu without a choice gives null.
    QAction* picked = menuExec(textMenu, journalView->viewport()->mapToGlobal(pos));
    if (!picked)
        return;
    const QStandardItem* status = journalModel->item(index.row(), ColStatus);
    // The comment is filed under the status now chosen in the row. The list here is not touched;
    // it changes only through loadComments().
    emit request(QByteArrayLiteral("Alarms_fix_comment"),
                 AlarmsProtocol::fixCommentBody(picked->data().toInt(), status->data(RoleStatus).toInt(),
                                                index.data(Qt::DisplayRole).toString()));
}

void AlarmsJournal::onDoubleClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // Any column will do, since the object's id is read from the Object cell of the clicked row.
    const QStandardItem* object = journalModel->item(index.row(), ColObject);
    if (object)
        emit objectSelected(quint32(object->data(RoleId).toInt()));
}
