// Paged archive table over a server-side scroll cursor.

#include "plugins/Player/formcursor.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QTableView>

FormCursor::FormCursor(QStandardItemModel* model_, QWidget* parent) : QWidget(parent), model(model_)
{
    layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    table = new QTableView(this);
    table->setObjectName(QStringLiteral("tableView"));
    table->setStyleSheet(QStringLiteral(" QTableView { background-color: rgb(215, 215, 215); }"));
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->horizontalHeader()->setStretchLastSection(true);
    bar = new QScrollBar(Qt::Vertical, this);
    bar->setObjectName(QStringLiteral("verticalScrollBar"));
    bar->setRange(0, 0);
    layout->addWidget(table);
    layout->addWidget(bar);
    connect(bar, &QScrollBar::valueChanged, this, &FormCursor::scrollBarChanged);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FormCursor::onSelectionChanged);
    connect(table, &QTableView::activated, this, &FormCursor::onActivated);
    table->installEventFilter(this);
}

FormCursor::~FormCursor() = default;

bool FormCursor::run(QSqlQuery& query, const QString& sql)
{
    ++statements;
    if (query.exec(sql))
        return true;
    qWarning() << "Player: cursor" << cursor << "statement failed:" << query.lastError().text();
    return false;
}

int FormCursor::computePageSize() const
{
    // A page of 0 rows would be "FETCH 0", which fetches the current row again.
    return qMax(1, table->height() / kRowHeight - 1);
}

bool FormCursor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == table && event->type() == QEvent::Resize)
        fitPage();
    return QWidget::eventFilter(watched, event);
}

void FormCursor::fitPage()
{
    if (cursor.isEmpty() || computePageSize() == page)
        return;
    page = computePageSize();
    {
        const QSignalBlocker blocker(bar);
        bar->setRange(0, qMax(0, rows - page));
    }
    viewPage(bar->value());
}

bool FormCursor::open(QSqlDatabase database, const QString& cursorName, const QString& fromClause,
                      const QString& orderClause)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    if (!identifier.match(cursorName).hasMatch()) {
        qWarning() << "Player: cursor name refused:" << cursorName;
        return false;
    }
    db = database;
    cursor = cursorName;
    fromWhere = fromClause;
    rows = 0;
    page = 0;
    QSqlQuery q(db);
    // A cursor WITH HOLD lives as long as the connection: a second load on it would fail at the
    // declaration, so one left from an earlier load goes first.
    q.prepare(QStringLiteral("SELECT 1 FROM pg_cursors WHERE name = ?"));
    q.addBindValue(cursor);
    if (q.exec() && q.next() && !run(q, QStringLiteral("CLOSE \"%1\"").arg(cursor)))
        return false;
    if (!run(q, QStringLiteral("DECLARE \"%1\" SCROLL CURSOR WITH HOLD FOR SELECT * %2 %3")
                    .arg(cursor, fromClause, orderClause)))
        return false;
    if (!run(q, QStringLiteral("SELECT COUNT(*) %1").arg(fromClause)) || !q.next())
        return false;
    rows = int(qMin<qlonglong>(q.value(0).toLongLong(), std::numeric_limits<int>::max()));
    page = computePageSize();
    const QSignalBlocker blocker(bar);
    bar->setRange(0, qMax(0, rows - page));
    bar->setValue(0);
    viewPage(0);
    return true;
}

void FormCursor::release()
{
    pageQuery = QSqlQuery();
    if (!cursor.isEmpty() && db.isOpen()) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT 1 FROM pg_cursors WHERE name = ?"));
        q.addBindValue(cursor);
        if (q.exec() && q.next())
            run(q, QStringLiteral("CLOSE \"%1\"").arg(cursor));
    }
    db = QSqlDatabase();
    cursor.clear();
    fromWhere.clear();
    rows = 0;
    const QSignalBlocker blocker(bar);
    bar->setRange(0, 0);
    bar->setValue(0);
}

void FormCursor::queryReadpageAtPos(int position, int count, QSqlQuery& query)
{
    query = QSqlQuery(db);
    if (cursor.isEmpty() || !run(query, QStringLiteral("MOVE ABSOLUTE %1 IN \"%2\"").arg(position).arg(cursor)))
        return;
    run(query, QStringLiteral("FETCH %1 IN \"%2\"").arg(count).arg(cursor));
}

QModelIndex FormCursor::viewPage(int position)
{
    page = computePageSize();
    queryReadpageAtPos(position, page, pageQuery);
    emit readPage(&pageQuery);
    for (int r = 0; r < model->rowCount(); ++r)
        table->setRowHeight(r, kRowHeight);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return model->index(0, 0);
}

void FormCursor::getTimeAndKeyn(int position, int timeColumn, int keyColumn, unsigned int* time, int* key)
{
    QSqlQuery q;
    queryReadpageAtPos(position, 1, q);
    if (q.isActive() && q.next()) {
        *time = q.value(timeColumn).toUInt();
        *key = q.value(keyColumn).toInt();
    } else {
        *time = 0;
        *key = 0;
    }
}

// Upper bound: the last row at or before time, with its key. Stopping at the first probe that is
// no closer could land before a run of equal times, and a player following it would never reach
// the end.
int FormCursor::lastAtOrBefore(unsigned int time, int timeColumn, int keyColumn, int* key)
{
    unsigned int rowTime = 0;
    int rowKey = 0;
    int low = 0;
    int high = rows - 1;
    getTimeAndKeyn(0, timeColumn, keyColumn, &rowTime, key);
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        getTimeAndKeyn(mid, timeColumn, keyColumn, &rowTime, &rowKey);
        if (qint32(time - rowTime) < 0) {
            high = mid - 1;
        } else {
            low = mid;
            *key = rowKey;
        }
    }
    return low;
}

// The time of the last row at or before time whose key is key or 0 and below, over the cursor's
// own FROM and WHERE; found false when there is none. The column names are the cursor's own.
bool FormCursor::lastKeyTime(const QSqlRecord& columns, unsigned int time, int key, int timeColumn, int keyColumn,
                             bool* found, unsigned int* keyTime)
{
    QSqlDriver* driver = db.driver();
    if (!driver || columns.fieldName(timeColumn).isEmpty() || columns.fieldName(keyColumn).isEmpty())
        return false;
    const QString t = driver->escapeIdentifier(columns.fieldName(timeColumn), QSqlDriver::FieldName);
    const QString k = driver->escapeIdentifier(columns.fieldName(keyColumn), QSqlDriver::FieldName);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT MAX(s.%2) FROM (SELECT * %1) s WHERE s.%2 <= ? AND (s.%3 = ? OR s.%3 <= 0)")
                  .arg(fromWhere, t, k));
    q.addBindValue(qint64(time));
    q.addBindValue(key);
    ++statements;
    if (!q.exec() || !q.next()) {
        qWarning() << "Player: cursor" << cursor << "search failed:" << q.lastError().text();
        return false;
    }
    *found = !q.value(0).isNull();
    *keyTime = q.value(0).toUInt();
    return true;
}

int FormCursor::searchPosByTime(unsigned int time, int key, int timeColumn, int keyColumn)
{
    if (rows <= 0)
        return -1;
    QSqlQuery first;
    queryReadpageAtPos(0, 1, first);
    const unsigned int firstTime = first.isActive() && first.next() ? first.value(timeColumn).toUInt() : 0;
    if (qint32(time - firstTime) < 0)
        return -1;
    // Walking back row by row costs two statements a row for as long as the key is missing (an
    // object without rows here walks the whole period): the server names the time to aim at.
    bool found = false;
    unsigned int target = time;
    if (lastKeyTime(first.record(), time, key, timeColumn, keyColumn, &found, &target) && !found) {
        bar->setValue(0);
        return -1;
    }
    int rowKey = 0;
    int position = lastAtOrBefore(target, timeColumn, keyColumn, &rowKey);
    // Rows of that same second come in the cursor's own order: the walk stays among them.
    unsigned int rowTime = 0;
    while (rowKey != key && rowKey > 0) {
        if (--position < 0)
            break;
        getTimeAndKeyn(position, timeColumn, keyColumn, &rowTime, &rowKey);
    }
    bar->setValue(qMax(position, 0));
    return position;
}

void FormCursor::scrollBarChanged(int value)
{
    emit selected(viewPage(value));
}

void FormCursor::onSelectionChanged(const QItemSelection& selectedItems, const QItemSelection&)
{
    if (!selectedItems.isEmpty() && !selectedItems.first().indexes().isEmpty())
        emit selected(selectedItems.first().indexes().first());
}

void FormCursor::onActivated(const QModelIndex& index)
{
    emit activated(index);
}
