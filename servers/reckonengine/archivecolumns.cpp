/*
 * Joins a prefix and a sensor number into a column name and looks it up in the set of inserted
 * names; the set has to be filled from statement() first, or each sensor comes out as NULL.
 */
#include "servers/reckonengine/archivecolumns.h"

QString ArchiveColumns::statement()
{
    return QStringLiteral("SELECT column_name FROM information_schema.columns "
                          "WHERE table_schema = 'archive' AND table_name = 'master_table'");
}

QString ArchiveColumns::ref(int n, const QString& prefix) const
{
    const QString name = prefix + QString::number(n);
    if (names.contains(name))
        return QLatin1Char('"') + name + QLatin1Char('"');
    return prefix == QLatin1String("sens_") ? QStringLiteral("NULL::real") : QStringLiteral("NULL::smallint");
}

QString ArchiveColumns::column(int n, const QString& prefix) const
{
    return ref(n, prefix) + QStringLiteral(" AS \"") + prefix + QString::number(n) + QLatin1Char('"');
}
