// Where each object of a stored page lies in its "Cat" and "Pnt" blocks, kept in
// "GraphPage_Index" beside the page so that objects are found by Graph_Id without walking the
// page. A row counts only for the page version it was made from (the page row's xmin); pages
// written by anyone else are walked as before until their row is made again.

#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QVector>

class QProgressBar;

struct PageRecordIndex
{
    QVector<qint64> ids;
    QVector<int> catPos;
    QVector<int> catSize;
    QVector<int> pntPos;
    QVector<int> pntCount;
};

// The records a page decoding keeps (flag 0x02 left out, points inside "Pnt"; a record cut short
// ends the page), in page order.
PageRecordIndex index_page_records(const QByteArray& cat, const QByteArray& pnt);

// Writes the index row of the page as it stands in this transaction (call after the page write,
// inside the page's transaction). False with the error on failure.
bool write_page_index(QSqlDatabase db, qint64 pageId, const QByteArray& cat, const QByteArray& pnt, QString* error);

// Makes the index rows of every page that has none or an outdated one; the number made, -1 when
// the page list could not be read.
int index_graph_pages(QProgressBar* pb);
