#pragma once

// The sensor columns of archive.master_table as the archive writer has made them so far: a
// statement names an existing "sens_N"/"status_N" column, or a typed NULL under the same name
// when the writer has not met that sensor yet, so that no statement fails for it.

#include <QSet>
#include <QString>

class QSqlDatabase;

class ArchiveColumns
{
public:
    // The statement that lists the columns (one text column).
    static QString statement();
    void insert(const QString& column) { names.insert(column); }
    bool has(const QString& column) const { return names.contains(column); }
    // The quoted column, or NULL::real ("sens_") / NULL::smallint (other prefixes).
    QString ref(int n, const QString& prefix = QStringLiteral("sens_")) const;
    // ref(n, prefix) AS "<prefix><n>".
    QString column(int n, const QString& prefix = QStringLiteral("sens_")) const;

private:
    QSet<QString> names;
};
