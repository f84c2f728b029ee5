#pragma once

// FormCursor: a table that shows a large archive query one screen page at a time. It declares a
// server-side scroll cursor (WITH HOLD, so it outlives the transaction) over the owner's query,
// counts the rows once, drives its own scroll bar over that count and fetches only the visible
// page; the owner fills its item model from each page in a slot on readPage. It also finds the
// row of a play time and an object, so a table can follow the player.
//
// The statements carry only the owner's fixed texts and numbers: the cursor name must be a plain
// identifier and the clauses are composed by the owner from fixed templates and integers, never
// from typed text. GUI thread only; every page and every probed row is one synchronous exchange.

#include <QModelIndex>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QItemSelection;
class QScrollBar;
class QSqlRecord;
class QStandardItemModel;
class QTableView;

class FormCursor : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 30;

    FormCursor(QStandardItemModel* model, QWidget* parent = nullptr);
    ~FormCursor() override;

    // Declares the cursor (closing one of that name left on the connection first), counts the
    // rows and shows page 0. False, with the table untouched, when a statement fails or the name
    // is no plain identifier.
    bool open(QSqlDatabase db, const QString& cursorName, const QString& fromClause, const QString& orderClause);
    // Lets go of the connection: closes the cursor on it (when still open) and empties the browser,
    // so the owner may remove the connection or show no rows of an old load.
    void release();
    // Fetches and shows the page starting at row position; the index of row 0, column 0.
    QModelIndex viewPage(int position);
    // Fetches count rows from row position (0-based) into query.
    void queryReadpageAtPos(int position, int count, QSqlQuery& query);
    // One row's time and key; 0 and 0 past the end or on an error.
    void getTimeAndKeyn(int position, int timeColumn, int keyColumn, unsigned int* time, int* key);
    // The last row whose time is at or before time (equal times: the last of them), stepped back
    // to the nearest row of key (a row of key 0 or below also stops there). Shows its page and
    // returns the position; -1 when time is before the first row, the browser is empty or no
    // such row precedes it. One bound statement finds that row's time, so rows of other keys
    // cost nothing.
    int searchPosByTime(unsigned int time, int key, int timeColumn, int keyColumn);

    int rowCount() const { return rows; }
    int pageSize() const { return page; }
    QString cursorName() const { return cursor; }
    QTableView* tableView() const { return table; }
    QScrollBar* scrollBar() const { return bar; }
    // Statements sent so far (test seam: the cost of a search).
    int statementCount() const { return statements; }

signals:
    // After each page fetch, the page's rows with the query before its first row.
    void readPage(QSqlQuery* page);
    void selected(const QModelIndex& index);
    void activated(const QModelIndex& index);

public slots:
    void scrollBarChanged(int value);
    void onSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void onActivated(const QModelIndex& index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int computePageSize() const;
    // A page as tall as the table: a table opened before its layout (one row) fills on resize.
    void fitPage();
    bool run(QSqlQuery& query, const QString& sql);
    int lastAtOrBefore(unsigned int time, int timeColumn, int keyColumn, int* key);
    bool lastKeyTime(const QSqlRecord& columns, unsigned int time, int key, int timeColumn, int keyColumn,
                     bool* found, unsigned int* keyTime);

    QHBoxLayout* layout = nullptr;
    QTableView* table = nullptr;
    QScrollBar* bar = nullptr;
    QStandardItemModel* model = nullptr;
    QSqlDatabase db;
    QSqlQuery pageQuery;
    QString cursor;
    QString fromWhere;
    int rows = 0;
    int statements = 0;
    int page = 0;
};
