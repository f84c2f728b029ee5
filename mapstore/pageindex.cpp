/*
 * Walks the packed records of a page and stores where each kept object begins in the "Cat" and
 * "Pnt" blocks, as parallel arrays in one "GraphPage_Index" row. write_page_index() does this for
 * a page being written, while index_graph_pages() catches up on pages whose row is absent or has
 * another xmin. Both go through upsert(), which copies the page's xmin into the row in the same
 * statement that stores the arrays.
 */
#include "mapstore/pageindex.h"

#include "mapstore/mapdb.h"
#include "mapstore/progress.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QtEndian>

namespace {

// Builds a PostgreSQL array literal, such as {3,5,8}, or {} for an empty vector; the query casts
// it to bigint[] or int[].
template <typename T>
QString arrayText(const QVector<T>& v)
{
    QString s;
    s.reserve(v.size() * 8 + 2);
    s += QLatin1Char('{');
    for (int i = 0; i < v.size(); ++i) {
        if (i)
            s += QLatin1Char(',');
        s += QString::number(v[i]);
    }
    s += QLatin1Char('}');
    return s;
}

const char* kUpsert = "INSERT INTO \"GraphPage_Index\"(\"Page_Id\",\"Page_Xmin\",\"Ids\",\"Cat_Pos\",\"Cat_Size\",\"Pnt_Pos\",\"Pnt_Num\") "
                      "SELECT g.\"Page_Id\", g.xmin, ?::bigint[], ?::int[], ?::int[], ?::int[], ?::int[] FROM \"GraphPage\" g "
                      "WHERE g.\"Page_Id\" = ? %1"
                      "ON CONFLICT (\"Page_Id\") DO UPDATE SET \"Page_Xmin\"=EXCLUDED.\"Page_Xmin\",\"Ids\"=EXCLUDED.\"Ids\","
                      "\"Cat_Pos\"=EXCLUDED.\"Cat_Pos\",\"Cat_Size\"=EXCLUDED.\"Cat_Size\",\"Pnt_Pos\"=EXCLUDED.\"Pnt_Pos\","
                      "\"Pnt_Num\"=EXCLUDED.\"Pnt_Num\"";

// With an `xmin` the statement finds the page only in that version. If it has changed or gone,
// nothing is written and the call still returns true. Without one, the current row version is
// taken. The bind order must follow the placeholders in kUpsert, with xmin last.
bool upsert(QSqlDatabase db, qint64 pageId, const PageRecordIndex& ix, const QString& xmin, QString* error)
{
    QSqlQuery q(db);
    q.prepare(QString::fromLatin1(kUpsert).arg(xmin.isEmpty() ? QString() : QStringLiteral("AND g.xmin = ?::text::xid ")));
    q.addBindValue(arrayText(ix.ids));
    q.addBindValue(arrayText(ix.catPos));
    q.addBindValue(arrayText(ix.catSize));
    q.addBindValue(arrayText(ix.pntPos));
    q.addBindValue(arrayText(ix.pntCount));
    q.addBindValue(pageId);
    if (!xmin.isEmpty())
        q.addBindValue(xmin);
    if (q.exec())
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

} // namespace

PageRecordIndex index_page_records(const QByteArray& cat, const QByteArray& pnt)
{
    PageRecordIndex ix;
    const auto* c = reinterpret_cast<const uchar*>(cat.constData());
    const int n = cat.size();
    int pos = 0;
    qint64 ppos = 0;
    // A record has a 20-byte header: the object number at byte 2, the point count at 17, the flags
    // at 19. Any bit of 0x3C adds a 2-byte length and that many bytes, so a length of 10 gives 22
    // + 10 = 32.
    while (n - pos >= 20) {
        const qint64 gid = qFromLittleEndian<qint64>(c + pos + 2);
        const int npts = qFromLittleEndian<quint16>(c + pos + 17);
        const int flags = c[pos + 19];
        int reclen = 20;
        if (flags & 0x3C) {
            if (n - pos < 22)
                break;
            reclen = 22 + qFromLittleEndian<quint16>(c + pos + 20);
            if (n - pos < reclen)
                break;
        }
        if ((npts == 0 || ppos + npts * 8 <= pnt.size()) && !(flags & 0x02)) {
            ix.ids << gid;
            ix.catPos << pos;
            ix.catSize << reclen;
            ix.pntPos << int(ppos);
            ix.pntCount << npts;
        }
        // Left-out records advance both positions too. A skipped first record with 3 points still
        // puts the next one's points at byte 24, at 8 bytes a point.
        ppos += npts * 8;
        pos += reclen;
    }
    return ix;
}

bool write_page_index(QSqlDatabase db, qint64 pageId, const QByteArray& cat, const QByteArray& pnt, QString* error)
{
    return upsert(db, pageId, index_page_records(cat, pnt), QString(), error);
}

int index_graph_pages(QProgressBar* pb)
{
    QMutexLocker lock(&mapstore_lock());
    QSqlDatabase db = currentDatabase();
    QSqlQuery list(db);
    // The ids are copied out before any page is read, so the list query is finished when the
    // writes begin.
    list.setForwardOnly(true);
    if (!list.exec(QStringLiteral("SELECT g.\"Page_Id\" FROM \"GraphPage\" g LEFT JOIN \"GraphPage_Index\" i ON i.\"Page_Id\" = g.\"Page_Id\" "
                                  "AND i.\"Page_Xmin\" = g.xmin WHERE i.\"Page_Id\" IS NULL ORDER BY 1"))) {
        make_log_record(QStringLiteral("index_graph_pages(QProgressBar *pb) failed  with error : ") + list.lastError().text()
                        + QStringLiteral(".\n"));
        return -1;
    }
    QVector<qint64> ids;
    while (list.next())
        ids << list.value(0).toLongLong();
    Progress progress(pb, ids.size());
    int made = 0;
    for (int i = 0; i < ids.size(); ++i) {
        progress.step(i);
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT xmin::text, \"Cat\", \"Pnt\" FROM \"GraphPage\" WHERE \"Page_Id\" = ?"));
        q.addBindValue(ids[i]);
        // A page deleted since the listing, or not readable now, is passed over without a log
        // entry.
        if (!q.exec() || !q.next())
            continue;
        QString error;
        // Made for the version read: a page written meanwhile keeps no row until the next pass.
        if (upsert(db, ids[i], index_page_records(q.value(1).toByteArray(), q.value(2).toByteArray()), q.value(0).toString(), &error))
            ++made;
        else
            make_log_record(QStringLiteral("index_graph_pages(QProgressBar *pb) failed  with error : ") + error + QStringLiteral(".\n"));
    }
    return made;
}
