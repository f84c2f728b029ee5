// Linked documents: a document row's record, its content and the program that shows it.
#include "plugins/Find/find.h"

#include <QSqlQuery>

#include "common/clientprompter.h"
#include "mapstore/mapdb.h"
#include "mapstore/msem.h"
#include "plugins/Find/findviews.h"

// Loads one "HugeData" row by its Id into an M_Doc and passes it to the shared DocumentOpener; a
// query that fails or finds no row ends silently, while a failed open is reported to the user.
void Find::DocLinkDoubleClicked(qint64 l)
{
    QSqlDatabase db = currentDatabase();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT \"FName\", \"Comment\", \"Data_OID\" FROM \"LargeTables\".\"HugeData\" hd "
                             "WHERE hd.\"Id\" = ?"));
    q.addBindValue(l);
    if (!q.exec() || !q.next())
        return;
    M_Doc doc;
    doc.id = l;
    doc.fileName = q.value(0).toString();
    doc.comment = q.value(1).toString();
    // Keeps the low 32 bits as an unsigned value: a driver value of -1 becomes 4294967295.
    doc.dataOid = qint64(q.value(2).toULongLong() & 0xFFFFFFFFu);
    DocumentOpener& opener = FindViews::of(this)->opener;
    // Read before each open, so edited settings apply to the next document.
    opener.readSettings(SettingsFile());
    QString error;
    if (!opener.open(db, doc, &error))
        ClientPrompter::active()->information(nullptr, tr("Find"), error);
}

void Find::CopyBottomDocumentClicked(qint64 id)
{
    DocLinkDoubleClicked(id);
}
