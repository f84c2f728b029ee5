// What the erasers share: the page sweep (one page, one transaction), the connection's own id
// tables, ids as a bound array, progress and label output.

#pragma once

#include "mapstore/exchange/mapexchange.h"

#include <QSqlQuery>

#include <functional>

namespace mapexchange {

int eraseTime(int time);
// "{1,2,3}": bound as text and cast to bigint[] in the statement.
QString idArray(const QList<qint64>& ids);

// Runs one statement on the connection with bound values; on failure fills error and sql.
bool runSql(QSqlDatabase db, const QString& sql, const QVariantList& binds, QString* error, QString* failedSql = nullptr);

// Fills the connection's own temporary id table ("GrIds" or "SemIds") with the ids.
bool fillIdTable(QSqlDatabase db, const QString& table, const QList<qint64>& ids, QString* error);

enum class Sweep { Skipped, Done, Failed };

using Selector = std::function<bool(MGraphObject*)>;
// Statements for one erased object inside the page's transaction (the mark, links).
using ObjectStep = std::function<bool(QSqlDatabase db, MGraphObject* o, QString* error, QString* sql)>;
// Log text of a failed page from the database error and the failing statement.
using FailText = std::function<QString(const QString& error, const QString& sql)>;

// Reads the page FOR UPDATE, takes the selected objects out, runs the step for each, writes the
// page back when something was taken, all in one transaction. Done: the taken objects go to
// `erased`. Failed: rolled back, logged, the objects freed. Skipped: the page has no row. A page
// whose blocks do not decode exactly is never rewritten (Failed).
Sweep sweepPage(QSqlDatabase db, qint64 pageId, const Selector& select, const ObjectStep& step, const FailText& failText,
                QList<MGraphObject*>* erased);

void setLabel(QLabel* lbl, const QString& text);

// A QList<qint64> in stream form, its count checked against the bytes left first.
bool readIds(QDataStream& s, QList<qint64>* out);
// A QByteArray in stream form, its length checked against the bytes left first.
bool readBytes(QDataStream& s, QByteArray* out);

} // namespace mapexchange
