/*
 * Fills a column-wise table either from an executed query or by hand, through setColumns and then
 * appendRow. Both ways push one entry per column and row into the values and nulls arrays, and
 * into texts for text columns, so one row number addresses them all. A NULL is stored as 0 with
 * its flag set, which lets numeric passes read without checking.
 */
#include "servers/reckonengine/rowtable.h"

#include <QSqlQuery>
#include <QSqlField>
#include <QSqlRecord>
#include <QVariant>

namespace {

bool isTextType(QVariant::Type t)
{
    return t == QVariant::String || t == QVariant::Char || t == QVariant::ByteArray;
}

} // namespace

void RowTable::clear()
{
    cols.clear();
    index.clear();
    rows = 0;
}

void RowTable::emptyRows()
{
    // Clearing a vector keeps its capacity, so the next object's rows usually need no new
    // allocation.
    for (Column& col : cols) {
        col.values.clear();
        col.nulls.clear();
        col.texts.clear();
    }
    rows = 0;
}

void RowTable::setColumns(const QStringList& names, const QList<bool>& textColumns)
{
    clear();
    cols.resize(size_t(names.size()));
    for (int c = 0; c < names.size(); ++c) {
        cols[size_t(c)].name = names.at(c);
        // A flag list shorter than the names leaves the remaining columns numeric.
        cols[size_t(c)].isText = textColumns.value(c, false);
        // If a name occurs twice, the later column is the one found by name.
        index.insert(names.at(c), c);
    }
}

void RowTable::appendRow(const QVector<QVariant>& cells)
{
    for (size_t c = 0; c < cols.size(); ++c) {
        Column& col = cols[c];
        // A short row is padded with NULLs, and cells beyond the last column are ignored.
        const QVariant v = int(c) < cells.size() ? cells.at(int(c)) : QVariant();
        const bool null = v.isNull();
        col.nulls.push_back(null ? 1 : 0);
        if (col.isText) {
            const QString s = null ? QString() : v.toString();
            col.texts.push_back(s);
            // "A12" is stored as 65, the code of its first character; an empty or NULL text as 0.
            col.values.push_back(s.isEmpty() ? 0.0 : double(s.at(0).unicode()));
        } else {
            col.values.push_back(null ? 0.0 : v.toDouble());
        }
    }
    ++rows;
}

int RowTable::load(QSqlQuery& query)
{
    const QSqlRecord rec = query.record();
    QStringList names;
    QList<bool> text;
    for (int c = 0; c < rec.count(); ++c) {
        names << rec.fieldName(c);
        text << isTextType(rec.field(c).type());
    }
    // The same columns as before (the next object of a report): the arrays keep their room.
    bool same = int(cols.size()) == names.size();
    for (int c = 0; same && c < names.size(); ++c)
        same = cols[size_t(c)].name == names.at(c) && cols[size_t(c)].isText == text.at(c);
    // Either branch sets the row count to 0, so the result counts this query's rows only.
    if (same)
        emptyRows();
    else
        setColumns(names, text);
    const size_t n = cols.size();
    while (query.next()) {
        for (size_t c = 0; c < n; ++c) {
            Column& col = cols[c];
            const QVariant v = query.value(int(c));
            const bool null = v.isNull();
            col.nulls.push_back(null ? 1 : 0);
            if (col.isText) {
                QString s = null ? QString() : v.toString();
                // The first character has to be read before the text is moved into its array on
                // the next line.
                col.values.push_back(s.isEmpty() ? 0.0 : double(s.at(0).unicode()));
                col.texts.push_back(std::move(s));
            } else {
                col.values.push_back(null ? 0.0 : v.toDouble());
            }
        }
        ++rows;
    }
    return rows;
}

QString RowTable::text(int c, int row) const
{
    if (c < 0)
        return QString();
    const Column& col = cols[size_t(c)];
    if (col.isText)
        return col.texts[size_t(row)];
    if (col.nulls[size_t(row)])
        return QString();
    // The default format has six significant digits: 1234567 comes out as 1.23457e+06.
    return QString::number(col.values[size_t(row)]);
}

qint64 RowTable::bytes() const
{
    // Counts reserved capacity rather than used size, and leaves out the characters the texts hold
    // on the heap.
    qint64 b = 0;
    for (const Column& c : cols)
        b += qint64(c.values.capacity() * sizeof(double) + c.nulls.capacity() + c.texts.capacity() * sizeof(QString));
    return b;
}
