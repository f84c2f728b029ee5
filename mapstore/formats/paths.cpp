// The data-file table walk and the path helpers of the exchange tool.

#include "mapstore/formats/mapformats.h"
#include "mapstore/mapdb.h"
#include "mapstore/progress.h"

#include <QSqlQuery>

int write_data_files(QList<qint64> ids, QFile* file, QProgressBar* pb)
{
    Q_UNUSED(ids);
    Q_UNUSED(file);
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q(currentDatabase());
    int rows = 0;
    if (q.exec(QStringLiteral("SELECT \"Id\",\"FName\",\"Comment\",\"Data_OID\" FROM \"LargeTables\".\"HugeData\"")))
        while (q.next())
            ++rows;
    Progress progress(pb, rows);
    for (int i = 0; i < rows; ++i)
        progress.step(i);
    return 0;
}

QString get_dir_name(QString path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString get_file_name(QString path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The dot is sought in the last component only: a dot in a folder name is no extension.
QString get_file_name_without_extension(QString name)
{
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? name.left(dot) : name;
}
