#pragma once

// The archive rows of one object, read once from a statement into typed column arrays that the
// engine passes walk. A column the statement did not select reads as 0 and as NULL, the way an
// unselected column reads through a query model.

#include <QHash>
#include <QString>
#include <QVector>

#include <cmath>
#include <vector>

class QSqlQuery;

class RowTable
{
public:
    struct Column
    {
        QString name;
        std::vector<double> values;
        std::vector<unsigned char> nulls;
        // text columns keep their texts; values then hold the first character's code
        bool isText = false;
        std::vector<QString> texts;
    };

    RowTable() = default;

    // Reads every row of an executed query (forward-only is enough). Returns the row count.
    int load(QSqlQuery& query);
    // Built by hand (tests, benches): names and an empty table.
    void setColumns(const QStringList& names, const QList<bool>& textColumns = {});
    void appendRow(const QVector<QVariant>& cells);
    void clear();
    // No rows, the columns and the room of their arrays kept.
    void emptyRows();

    int rowCount() const { return rows; }
    int columnCount() const { return int(cols.size()); }
    // -1 when the statement did not select it.
    int columnIndex(const QString& name) const { return index.value(name, -1); }
    bool hasColumn(const QString& name) const { return index.contains(name); }
    const Column* column(int c) const { return c >= 0 && c < int(cols.size()) ? &cols[size_t(c)] : nullptr; }

    bool isNull(int c, int row) const
    {
        return c < 0 || cols[size_t(c)].nulls[size_t(row)] != 0;
    }
    double real(int c, int row) const { return c < 0 ? 0.0 : cols[size_t(c)].values[size_t(row)]; }
    // As the variant conversion reads a number as an integer: rounded to the nearest.
    qint64 integer(int c, int row) const
    {
        if (c < 0)
            return 0;
        const double v = cols[size_t(c)].values[size_t(row)];
        return std::isfinite(v) ? qint64(std::llround(v)) : 0;
    }
    int toInt(int c, int row) const { return int(integer(c, row)); }
    QString text(int c, int row) const;
    char firstChar(int c, int row) const { return c < 0 ? '\0' : char(int(cols[size_t(c)].values[size_t(row)])); }

    // Approximate bytes held, for the bench's memory line.
    qint64 bytes() const;

private:
    std::vector<Column> cols;
    QHash<QString, int> index;
    int rows = 0;
};
