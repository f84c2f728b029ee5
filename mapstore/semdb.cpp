/*
 * Stores semantic objects in PostgreSQL and reads them back, and maintains their links to graphic
 * objects, to groups and to each other. An object's field values go into one table per template,
 * with one column per field, while "Sem_Map" holds its map, template, change time and deletion
 * mark. Writing makes the table and columns first, then saves both parts in one transaction per
 * object; reading takes the template from "Sem_Map" before it opens the data table. Public
 * functions hold mapstore_lock() and call one another while holding it, so that lock has to be
 * recursive.
 */
#include "mapstore/mapdb.h"

#include "mapstore/progress.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextCodec>
#include <QVariant>

#include <cstring>

namespace {

// The codec is looked up once and kept. The lookup gives null when Qt has no such codec, so
// callers test the result and fall back to Latin-1.
QTextCodec* cp1251()
{
    static QTextCodec* c = QTextCodec::codecForName("Windows-1251");
    return c;
}

// Matches "files" anywhere in the type text and in any letter case. Such a field holds a list of
// document ids instead of a plain value, and its column is text.
bool isDocumentType(const QString& type)
{
    return type.contains(QLatin1String("files"), Qt::CaseInsensitive);
}

// The double quotes are part of the result, since PostgreSQL would otherwise fold the name to
// lower case. table_exists and QSqlRecord::indexOf are given the bare name instead, so this helper
// does not serve them.
QString dataTable(int t)
{
    return QStringLiteral("\"Data_%1\"").arg(t);
}

QString fieldColumn(int k)
{
    return QStringLiteral("\"Field_%1\"").arg(k);
}

// Fields are loaded on first use and then stay on the shared template. The result is null for an
// unknown number, and the field list can still be null after the load, so callers check both.
MTemplate* templateWithFields(unsigned short t)
{
    MTemplates* all = get_global_tmplts();
    MTemplate* tm = all->FindTemplateByNum(t);
    if (tm && !tm->fields)
        read_template_fields_postgres(tm);
    return tm;
}

// The value bound for a field: NULL of the column's kind when the value is empty.
QVariant valueOf(const MSem* s, const QString& type)
{
    const QByteArray& d = s->data;
    const QString t = type.toLower();
    if (isDocumentType(type)) {
        // Each 8 bytes are one id in native byte order, and every id is followed by a comma: 16
        // bytes holding 12 and 7 become "12,7,". find_whole_sem_obj relies on that last comma when
        // it splits the text. Leftover bytes short of a full id are dropped.
        QString ids;
        for (int i = 0; i + 8 <= d.size(); i += 8) {
            qint64 v;
            std::memcpy(&v, d.constData() + i, 8);
            ids += QString::number(v) + QLatin1Char(',');
        }
        return ids.isEmpty() ? QVariant(QVariant::String) : QVariant(ids);
    }
    if (t == QLatin1String("text") || t.startsWith(QLatin1String("varchar")) || t.startsWith(QLatin1String("character")))
        return d.isEmpty() ? QVariant(QVariant::String) : QVariant(cp1251() ? cp1251()->toUnicode(d) : QString::fromLatin1(d));
    if (t == QLatin1String("bytea"))
        return d.isEmpty() ? QVariant(QVariant::ByteArray) : QVariant(d);
    if (t == QLatin1String("boolean"))
        return d.isEmpty() ? QVariant(QVariant::Bool) : QVariant(d[0] == 1);
    // Numbers: from the stored kind of the value.
    if (d.isEmpty())
        return QVariant(t == QLatin1String("double precision") ? QVariant::Double : QVariant::LongLong);
    // The width of the bytes follows from the kind stored with the value, not from the column
    // type: kind 3 in a bigint column is still read as 4 bytes, and the database widens it. The
    // numbers match those find_whole_sem_obj passes to addSem, so both switches must change
    // together.
    switch (s->type) {
    case 3: {
        qint32 v = 0;
        // qMin keeps the copy inside short data, and the bytes not copied stay zero from the
        // initializer. On a little-endian machine the two bytes 05 01 thus give 261. The cases
        // below work the same way with their own widths.
        std::memcpy(&v, d.constData(), qMin(4, d.size()));
        return v;
    }
    case 4: {
        qint16 v = 0;
        std::memcpy(&v, d.constData(), qMin(2, d.size()));
        return v;
    }
    case 12: {
        double v = 0;
        std::memcpy(&v, d.constData(), qMin(8, d.size()));
        return v;
    }
    case 13: {
        qint64 v = 0;
        std::memcpy(&v, d.constData(), qMin(8, d.size()));
        return v;
    }
    case 14:
        return int(d[0] == 1);
    default:
        // Any other kind is bound as text, which leaves the conversion to the column's type to the
        // database.
        return QString::fromLatin1(d);
    }
}

void logFailure(const QString& what, const QString& error)
{
    make_log_record(what + QStringLiteral(" failed  with error : ") + error + QStringLiteral(".\n"));
}

} // namespace

// Turns a template's type text into a column type, or an empty string when no column can be made.
// Callers treat the empty result as "skip this field". The result is pasted into ALTER TABLE,
// where a type cannot be a bound parameter, so nothing outside the list below may pass.
QString get_postgres_type(QString fieldType)
{
    if (isDocumentType(fieldType))
        return QStringLiteral("text");
    // The pattern is anchored at both ends and allows one optional length or precision:
    // "varchar(50)" and "numeric(10,2)" match, while "text not null" does not, because of the
    // words after the type.
    static const QRegularExpression known(QStringLiteral(
        "^(text|int|integer|smallint|bigint|boolean|double precision|real|bytea|date|timestamp|"
        "numeric|decimal|varchar|character varying|char|character)(\\(\\d{1,4}(,\\d{1,4})?\\))?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString t = fieldType.trimmed();
    if (!known.match(t).hasMatch())
        return QString();
    return t;
}

// Makes the template's data table and adds the columns it lacks; it can be repeated, as both
// statements skip what exists. It returns 0 only when the table cannot be created. An unknown
// template still gets a table with just "Sem_Id", and a column that fails is logged without
// changing the result.
int create_data_table(int t)
{
    QMutexLocker lock(&mapstore_lock());
    QSqlDatabase db = currentDatabase();
    QSqlQuery q(db);
    if (!table_exists(QStringLiteral("Data_%1").arg(t))
        && !q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1(\"Sem_Id\" bigint NOT NULL PRIMARY KEY)").arg(dataTable(t)))) {
        logFailure(QStringLiteral("create_data_table(int i_tmplt)"), q.lastError().text());
        return 0;
    }
    MTemplate* tm = get_global_tmplts()->FindTemplateByNum(t);
    if (!tm)
        return 1;
    read_template_fields_postgres(tm);
    if (!tm->fields)
        return 1;
    for (MTemplateField* f : *tm->fields) {
        const QString type = get_postgres_type(f->typeText);
        if (type.isEmpty()) {
            make_log_record(QStringLiteral("create_data_table(int i_tmplt): field %1 of template %2 has the unknown type '%3'; "
                                           "no column made")
                                .arg(f->fieldNo)
                                .arg(t)
                                .arg(f->typeText));
            // One field with an unusable type does not stop the others. writeValues applies the
            // same type test, so it never names this column.
            continue;
        }
        if (!q.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2 %3").arg(dataTable(t), fieldColumn(f->fieldNo), type)))
            logFailure(QStringLiteral("create_data_table(int i_tmplt)"), q.lastError().text());
        else
            f->columnMade = true;
    }
    return 1;
}

// Builds a new object from its "Sem_Map" row, its data row and the rows of its documents. The
// caller receives the only pointer to it. Null means an unknown template, no fields, no table, no
// data row or a failed read of the data row.
MSemObject* find_whole_sem_obj(qint64 semId, unsigned short templateNo)
{
    QMutexLocker lock(&mapstore_lock());
    QSqlDatabase db = currentDatabase();
    const QString logText = QStringLiteral("find_whole_sem_obj(qint64 isfNO,unsigned short us_Template) has failes  with error : ");
    // The object's own row names its template; the caller's number serves rows that lack one.
    qint32 map = 0;
    // These stay zero when "Sem_Map" has no row or cannot be read; the object is then still built,
    // using the caller's template number.
    qint64 user = 0;
    quint32 changeTime = 0;
    {
        QSqlQuery m(db);
        m.setForwardOnly(true);
        m.prepare(QStringLiteral("SELECT \"Map_Id\",\"User\",\"ChangeTime\",\"Template\" FROM \"Sem_Map\" WHERE \"Sem_Id\"=? ORDER BY \"Map_Id\""));
        m.addBindValue(semId);
        if (!m.exec())
            make_log_record(logText + m.lastError().text() + QStringLiteral(". \n"));
        else if (m.next()) {
            map = m.value(0).toInt();
            user = m.value(1).toLongLong();
            changeTime = quint32(m.value(2).toLongLong());
            // Zero counts as "no template stored" and keeps the caller's number. The test is made
            // after the cut to 16 bits, because the template number is an unsigned short.
            if (quint16(m.value(3).toLongLong()))
                templateNo = quint16(m.value(3).toLongLong());
        }
    }
    MTemplate* tm = templateWithFields(templateNo);
    if (!tm || !tm->fields || tm->fields->isEmpty() || !table_exists(QStringLiteral("Data_%1").arg(templateNo)))
        return nullptr;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT * FROM %1 WHERE \"Sem_Id\"=?").arg(dataTable(templateNo)));
    q.addBindValue(semId);
    // A failed read gives no object: values never read are not made up as zeros.
    if (!q.exec()) {
        make_log_record(logText + q.lastError().text() + QStringLiteral(".\n"));
        return nullptr;
    }
    if (!q.next())
        return nullptr;
    auto* so = new MSemObject;
    so->Sem_Id = semId;
    so->templateNo = templateNo;
    so->map = map;
    so->user = user;
    so->changeTime = changeTime;
    // The list is created even if no value follows, so an object whose columns are all NULL comes
    // back with an empty list, not a null one.
    so->sems = new QList<MSem*>;
    const QSqlRecord rec = q.record();
    for (MTemplateField* f : *tm->fields) {
        // SELECT * returns the columns the table has now, so a field whose column was never made
        // is simply absent here and is skipped.
        const int col = rec.indexOf(QStringLiteral("Field_%1").arg(f->fieldNo));
        if (col < 0)
            continue;
        const QVariant v = q.value(col);
        if (v.isNull())
            continue; // an unset value is no value, never a zero
        const QString t = f->typeText;
        if (isDocumentType(t)) {
            QByteArray ids;
            const QStringList pieces = v.toString().split(QLatin1Char(','));
            // The last piece is left out because the stored text ends with a comma: "12,7," splits
            // into "12", "7" and "", and only the first two are ids. Text without the final comma
            // would lose its last id.
            for (int i = 0; i + 1 < pieces.size(); ++i) {
                const qint64 id = pieces[i].toLongLong();
                ids.append(reinterpret_cast<const char*>(&id), 8);
            }
            MSem* s = so->addSem(f->fieldNo, 15, ids);
            // The ids are read back from the stored bytes, and each is looked up on its own. An id
            // whose row is missing or unreadable stays in the data but gets no M_Doc, so docs can
            // be shorter than the id list, or null when nothing was found.
            for (int i = 0; i + 8 <= s->data.size(); i += 8) {
                qint64 id;
                std::memcpy(&id, s->data.constData() + i, 8);
                QSqlQuery d(db);
                d.prepare(QStringLiteral("SELECT \"FName\",\"Comment\",\"Data_OID\" FROM \"LargeTables\".\"HugeData\" WHERE \"Id\"=?"));
                d.addBindValue(id);
                if (!d.exec()) {
                    make_log_record(QStringLiteral("find_whole_sem_obj(qint64 isfNO,unsigned short us_Template) has failed  with error : ")
                                    + d.lastError().text() + QStringLiteral(". \n"));
                    continue;
                }
                if (!d.next())
                    continue;
                auto* doc = new M_Doc;
                doc->id = id;
                doc->fileName = d.value(0).toString();
                doc->comment = d.value(1).toString();
                // Large object numbers are unsigned 32-bit.
                doc->dataOid = qint64(d.value(2).toULongLong() & 0xFFFFFFFFu);
                if (!s->docs)
                    s->docs = new QList<M_Doc*>;
                s->docs->append(doc);
            }
        } else if (t == QLatin1String("text")) {
            const QString text = v.toString();
            // Empty text adds no value, just like NULL. This agrees with valueOf, which binds
            // empty data as NULL, so both forms read back alike.
            if (!text.isEmpty())
                so->addSem(f->fieldNo, 1, cp1251() ? cp1251()->fromUnicode(text) : text.toLatin1());
        } else if (t == QLatin1String("int") || t == QLatin1String("integer")) {
            const qint32 x = v.toInt();
            so->addSem(f->fieldNo, 3, QByteArray(reinterpret_cast<const char*>(&x), 4));
        } else if (t == QLatin1String("double precision")) {
            const double x = v.toDouble();
            so->addSem(f->fieldNo, 12, QByteArray(reinterpret_cast<const char*>(&x), 8));
        } else if (t == QLatin1String("smallint")) {
            const qint16 x = qint16(v.toInt());
            so->addSem(f->fieldNo, 4, QByteArray(reinterpret_cast<const char*>(&x), 2));
        } else if (t == QLatin1String("bigint")) {
            const qint64 x = v.toLongLong();
            so->addSem(f->fieldNo, 13, QByteArray(reinterpret_cast<const char*>(&x), 8));
        } else if (t == QLatin1String("boolean")) {
            so->addSem(f->fieldNo, 14, QByteArray(1, v.toBool() ? 1 : 0));
        } else if (t == QLatin1String("bytea")) {
            so->addSem(f->fieldNo, 2, v.toByteArray());
        } else {
            make_log_record(QStringLiteral("No such field type! Function find_whole_sem_obj(qint64 isfNO,unsigned short us_Template)\n"));
        }
    }
    return so;
}

// Passing 0 leaves the template to the "Sem_Map" row. Without a usable number there, the lookup
// goes on with template 0.
MSemObject* find_whole_so_by_id_only(qint64 semId)
{
    return find_whole_sem_obj(semId, 0);
}

// Looks for any row of the object, including one marked deleted. False means either no row or a
// failed query, and del is left untouched then, so callers should initialize it. With several
// rows, the mark comes from the one with the lowest "Map_Id".
bool there_is_such_so_in_sem_map_table(qint64 semId, bool* del)
{
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q(currentDatabase());
    q.prepare(QStringLiteral("SELECT \"Del\" FROM \"Sem_Map\" WHERE \"Sem_Id\"=? ORDER BY \"Map_Id\""));
    q.addBindValue(semId);
    if (!q.exec()) {
        logFailure(QStringLiteral("there_is_such_so_in_sem_map_table(qint64 isf_NO,bool *del)"), q.lastError().text());
        return false;
    }
    if (!q.next())
        return false;
    if (del)
        *del = q.value(0).toBool();
    return true;
}

namespace {

// The object's values into its data table: an UPDATE when its row is there, else an INSERT.
bool writeValues(QSqlDatabase db, MSemObject* so, MTemplate* tm, QString* error)
{
    // cols and values grow in step: the value at index i belongs to the column at index i. The
    // statement text is built from one and the bindings from the other, so anything skipped must
    // be skipped in both.
    QStringList cols;
    QVariantList values;
    if (so->sems && tm->fields)
        for (MSem* s : *so->sems) {
            MTemplateField* f = tm->FindTmpltFldByNum(s->field);
            if (!f || get_postgres_type(f->typeText).isEmpty())
                continue; // no column for it
            cols << fieldColumn(s->field);
            values << valueOf(s, f->typeText);
        }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE \"Sem_Id\"=?").arg(dataTable(so->templateNo)));
    q.addBindValue(so->Sem_Id);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    QSqlQuery w(db);
    if (q.next()) {
        // The row exists and there is nothing to set. An UPDATE with an empty SET list would be a
        // syntax error, so this counts as success.
        if (cols.isEmpty())
            return true;
        QStringList sets;
        for (const QString& c : cols)
            sets << c + QStringLiteral("=?");
        w.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE \"Sem_Id\"=?").arg(dataTable(so->templateNo), sets.join(QLatin1Char(','))));
    } else {
        QStringList marks;
        // The loop runs once more than there are columns, for "Sem_Id". Two fields give three
        // marks: INSERT INTO "Data_5"("Field_1","Field_4","Sem_Id") VALUES(?,?,?).
        for (int i = 0; i <= cols.size(); ++i)
            marks << QStringLiteral("?");
        w.prepare(QStringLiteral("INSERT INTO %1(%2\"Sem_Id\") VALUES(%3)")
                      .arg(dataTable(so->templateNo), cols.isEmpty() ? QString() : cols.join(QLatin1Char(',')) + QLatin1Char(','),
                           marks.join(QLatin1Char(','))));
    }
    for (const QVariant& v : values)
        w.addBindValue(v);
    // "Sem_Id" is the last placeholder in both statements, in the WHERE of the UPDATE and at the
    // end of the INSERT, so one binding order serves both.
    w.addBindValue(so->Sem_Id);
    if (!w.exec()) {
        *error = w.lastError().text();
        return false;
    }
    return true;
}

// Updates every "Sem_Map" row of the object and inserts one only if none was there. Existing rows
// keep their "Map_Id", as so->map is used just for the insert. Either way the deletion mark is
// cleared, so writing a deleted object brings it back.
bool writeSemMap(QSqlDatabase db, MSemObject* so, QString* error)
{
    // A change time of 0 means unset and is replaced by the current time in seconds; the object
    // itself is not changed.
    const qint64 changeTime = so->changeTime ? qint64(so->changeTime) : QDateTime::currentSecsSinceEpoch();
    QSqlQuery u(db);
    u.prepare(QStringLiteral("UPDATE \"Sem_Map\" SET \"ChangeTime\"=?,\"Template\"=?,\"Del\"=false WHERE \"Sem_Id\"=?"));
    u.addBindValue(changeTime);
    u.addBindValue(int(so->templateNo));
    u.addBindValue(so->Sem_Id);
    if (!u.exec()) {
        *error = u.lastError().text();
        return false;
    }
    if (u.numRowsAffected() > 0)
        return true;
    QSqlQuery i(db);
    i.prepare(QStringLiteral("INSERT INTO \"Sem_Map\"(\"Sem_Id\",\"Map_Id\",\"ChangeTime\",\"Template\",\"Del\") VALUES(?,?,?,?,false)"));
    i.addBindValue(so->Sem_Id);
    i.addBindValue(so->map);
    i.addBindValue(changeTime);
    i.addBindValue(int(so->templateNo));
    if (!i.exec()) {
        *error = i.lastError().text();
        return false;
    }
    return true;
}

// Writes one object completely or not at all. The caller holds mapstore_lock(), since the
// connection and its transaction are shared by the helpers called here.
bool storeOne(MSemObject* so)
{
    QSqlDatabase db = currentDatabase();
    MTemplate* tm = templateWithFields(so->templateNo);
    if (!tm) {
        make_log_record(QStringLiteral("write_sem_objs: object %1 has the unknown template %2; not written.\n")
                            .arg(so->Sem_Id)
                            .arg(so->templateNo));
        return false;
    }
    // The table and its columns are made before the transaction begins, so a later rollback of the
    // values does not take them away.
    if (!create_data_table(so->templateNo))
        return false;
    QString error;
    if (!db.transaction()) {
        logFailure(QStringLiteral("write_sem_objs(MSemObjs *sos,QProgressBar *pb,bool b_rewrite)"), db.lastError().text());
        return false;
    }
    // The order matters: each step runs only if the one before it succeeded, and commit comes
    // last. A failed commit leaves error empty, which is how the code below tells it from a failed
    // statement.
    if (writeValues(db, so, tm, &error) && writeSemMap(db, so, &error) && db.commit())
        return true;
    // The commit error has to be fetched before the rollback, which may replace the connection's
    // last error.
    if (error.isEmpty())
        error = db.lastError().text();
    db.rollback();
    logFailure(QStringLiteral("write_sem_objs(MSemObjs *sos,QProgressBar *pb,bool b_rewrite) (object %1)").arg(so->Sem_Id), error);
    return false;
}

} // namespace

// Returns how many objects were stored. Each has its own transaction, so a failure neither stops
// the loop nor undoes earlier objects: five objects, one of them with an unknown template, give 4.
int write_sem_objs(MSemObjs* sos, QProgressBar* pb, bool)
{
    // This test comes before the lock because the lock would not help: a call from an event
    // handler runs on the thread that already owns the recursive mutex, and would enter in the
    // middle of another operation.
    if (mapstore_in_events())
        return 0;
    QMutexLocker lock(&mapstore_lock());
    if (!sos || !sos->list)
        return 0;
    int stored = 0;
    // Declared after the lock, so its destructor resets the bar and processes events while the
    // lock is still held. Code started from those events therefore sees mapstore_in_events()
    // return true.
    Progress progress(pb, sos->count());
    for (int i = 0; i < sos->count(); ++i) {
        progress.step(i);
        stored += storeOne(sos->list->at(i)) ? 1 : 0;
    }
    return stored;
}

// Writes only an object that already has a "Sem_Map" row; unlike write_sem_objs, it never adds a
// new one. A row marked deleted is enough, and the write then clears the mark.
bool update_sem_obj(MSemObject* so)
{
    QMutexLocker lock(&mapstore_lock());
    bool del = false;
    if (!so || !there_is_such_so_in_sem_map_table(so->Sem_Id, &del))
        return false;
    return storeOne(so);
}

// ---- groups and links ----

QList<qint64> find_graphic_groups(qint64 graphId)
{
    // A failed query and an object without groups both return an empty list; only the first leaves
    // a log record.
    QMutexLocker lock(&mapstore_lock());
    QList<qint64> out;
    QSqlQuery q(currentDatabase());
    q.prepare(QStringLiteral("SELECT \"OwnerId\" FROM \"Links_GObj\" WHERE \"Id\"=? ORDER BY \"OwnerId\""));
    q.addBindValue(graphId);
    if (!q.exec()) {
        logFailure(QStringLiteral("find_graphic_groups(qint64 isf_go)"), q.lastError().text());
        return out;
    }
    while (q.next())
        out << q.value(0).toLongLong();
    return out;
}

// Gives the lowest "OwnerId" when the object is in several groups, so repeated calls agree. The
// output is written only on success, and its pointer must not be null.
bool read_group_from_pg(qint64 isf_go_existing, qint64* p_isf_group)
{
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q(currentDatabase());
    q.prepare(QStringLiteral("SELECT \"OwnerId\" FROM \"Links_GObj\" WHERE \"Id\"=? ORDER BY \"OwnerId\" LIMIT 1"));
    q.addBindValue(isf_go_existing);
    if (!q.exec()) {
        logFailure(QStringLiteral("read_group_from_pg(qint64 isf_go_existing,qint64 *p_isf_group)"), q.lastError().text());
        return false;
    }
    if (!q.next())
        return false;
    *p_isf_group = q.value(0).toLongLong();
    return true;
}

// Each key is an object that already has a group, and its value is the object to put in the same
// group. With the pair 10 to 25 and object 10 in group 4, object 25 goes into group 4. Pairs whose
// key has no group are passed over, and the result is 1 in any case.
int add_objs_to_groups(QMap<qint64, qint64> pairs, QProgressBar* pb)
{
    if (pairs.isEmpty())
        return 1;
    QMutexLocker lock(&mapstore_lock());
    Progress progress(pb, pairs.size());
    int i = 0;
    for (auto it = pairs.constBegin(); it != pairs.constEnd(); ++it) {
        progress.step(i++);
        qint64 group = 0;
        if (read_group_from_pg(it.key(), &group))
            write_graph_group(it.value(), group);
    }
    return 1;
}

// Puts a graphic object into a group, with an effect that depends on its present groups. A single
// group is replaced: {5} with group 8 becomes {8}. With none or several, the group is added: {5,6}
// becomes {5,6,8}.
void write_graph_group(qint64 graphId, qint64 group)
{
    QMutexLocker lock(&mapstore_lock());
    QSqlDatabase db = currentDatabase();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT \"OwnerId\" FROM \"Links_GObj\" WHERE \"Id\"=?"));
    q.addBindValue(graphId);
    if (!q.exec()) {
        logFailure(QStringLiteral("write_graph_group(qint64 isf_go,qint64 isf_group)"), q.lastError().text());
        return;
    }
    QList<qint64> owners;
    while (q.next())
        owners << q.value(0).toLongLong();
    // Already a member, so the other groups stay as they are. Without this test, the single-owner
    // branch would run a pointless update.
    if (owners.contains(group))
        return;
    QSqlQuery w(db);
    if (owners.size() == 1) {
        w.prepare(QStringLiteral("UPDATE \"Links_GObj\" SET \"OwnerId\"=? WHERE \"Id\"=?"));
        w.addBindValue(group);
        w.addBindValue(graphId);
    } else {
        w.prepare(QStringLiteral("INSERT INTO \"Links_GObj\"(\"Id\",\"OwnerId\") VALUES(?,?) ON CONFLICT DO NOTHING"));
        w.addBindValue(graphId);
        w.addBindValue(group);
    }
    if (!w.exec())
        logFailure(QStringLiteral("write_graph_group(qint64 isf_go,qint64 isf_group)"), w.lastError().text());
}

// Each inner list is template, graphic object, semantic object, in that order; shorter lists are
// skipped. Returns the number of links added, and a link the table already holds adds nothing to
// it.
int write_graph_sem_links(QList<QList<long long>> links, QProgressBar* pb)
{
    QMutexLocker lock(&mapstore_lock());
    QSqlQuery q(currentDatabase());
    q.prepare(QStringLiteral("INSERT INTO \"Sem_Graph\"(\"Template_Id\",\"Sem_Id\",\"Graph_Id\") VALUES(?,?,?) ON CONFLICT DO NOTHING"));
    int n = 0;
    Progress progress(pb, links.size());
    for (int i = 0; i < links.size(); ++i) {
        progress.step(i);
        const QList<long long>& l = links[i];
        if (l.size() < 3)
            continue;
        // The statement wants the semantic object second, but the list has it third, hence the
        // order 0, 2, 1. The same prepared query serves each round, because exec makes
        // addBindValue start again at the first placeholder.
        q.addBindValue(int(l[0]));
        q.addBindValue(qint64(l[2]));
        q.addBindValue(qint64(l[1]));
        if (q.exec())
            n += q.numRowsAffected() > 0;
        else
            logFailure(QStringLiteral("write_graph_sem_links(QList<QList<qint64> > lilisf,QProgressBar *pb)"), q.lastError().text());
    }
    return n;
}

// Adds links between objects of two templates and returns how many rows were inserted. The first
// element of a pair is the "from" object and the second the "to" object, although the parameters
// name "to" first.
int write_semsem_links(int to, int from, QList<QList<long long>> pairs, bool check, QProgressBar* pb)
{
    QMutexLocker lock(&mapstore_lock());
    QSqlDatabase db = currentDatabase();
    // The direction is part of the table name: from 3 and to 7 gives "Sem_Sem_3_7", and the
    // opposite direction is a separate table.
    const QString table = QStringLiteral("\"Sem_Sem_%1_%2\"").arg(from).arg(to);
    QSqlQuery c(db);
    if (!c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1(\"Sem_Id_From\" bigint NOT NULL, \"Sem_Id_To\" bigint NOT NULL)").arg(table))) {
        logFailure(QStringLiteral("write_semsem_links"), c.lastError().text());
        return 0;
    }
    QSqlQuery q(db);
    // The table is created without a unique key, so ON CONFLICT could not catch repeats. With
    // check set, the insert itself looks for the pair and adds no row if it is there; without it,
    // repeated pairs are stored again.
    q.prepare(check ? QStringLiteral("INSERT INTO %1(\"Sem_Id_From\",\"Sem_Id_To\") SELECT ?::bigint, ?::bigint WHERE NOT EXISTS "
                                     "(SELECT 1 FROM %1 WHERE \"Sem_Id_From\"=? AND \"Sem_Id_To\"=?)").arg(table)
                    : QStringLiteral("INSERT INTO %1(\"Sem_Id_From\",\"Sem_Id_To\") VALUES(?,?)").arg(table));
    int n = 0;
    Progress progress(pb, pairs.size());
    for (int i = 0; i < pairs.size(); ++i) {
        progress.step(i);
        if (pairs[i].size() < 2)
            continue;
        q.addBindValue(qint64(pairs[i][0]));
        q.addBindValue(qint64(pairs[i][1]));
        // The checked statement has four placeholders: the pair to insert and the same pair for
        // the NOT EXISTS test. The plain one has two, and the number of bindings must match.
        if (check) {
            q.addBindValue(qint64(pairs[i][0]));
            q.addBindValue(qint64(pairs[i][1]));
        }
        if (q.exec())
            n += q.numRowsAffected() > 0;
        else
            logFailure(QStringLiteral("write_semsem_links"), q.lastError().text());
    }
    return n;
}

// Makes graphIds the full set of graphic links of the object: links outside the list are deleted,
// then missing ones are added, in one transaction. With links 1, 2 and a list of 2, 3, link 1
// goes, 2 stays and 3 is new.
bool rewrite_semgraph_links(long long semId, long long templateNo, QList<long long> graphIds)
{
    QMutexLocker lock(&mapstore_lock());
    QSqlDatabase db = currentDatabase();
    QStringList ids;
    for (long long g : graphIds)
        ids << QString::number(g);
    // A PostgreSQL array literal, such as {2,3}, lets the whole list travel as one bound value. An
    // empty list gives {}, which matches no link, so all links of the object are deleted and none
    // is inserted.
    const QString array = QLatin1Char('{') + ids.join(QLatin1Char(',')) + QLatin1Char('}');
    if (!db.transaction())
        return false;
    QString error;
    {
        QSqlQuery d(db);
        d.prepare(QStringLiteral("DELETE FROM \"Sem_Graph\" WHERE \"Sem_Id\"=? AND NOT (\"Graph_Id\" = ANY(?::bigint[]))"));
        d.addBindValue(qint64(semId));
        d.addBindValue(array);
        QSqlQuery i(db);
        i.prepare(QStringLiteral("INSERT INTO \"Sem_Graph\"(\"Template_Id\",\"Sem_Id\",\"Graph_Id\") "
                                 "SELECT ?, ?, g FROM unnest(?::bigint[]) AS g ON CONFLICT DO NOTHING"));
        i.addBindValue(int(templateNo));
        i.addBindValue(qint64(semId));
        i.addBindValue(array);
        if (!d.exec())
            error = d.lastError().text();
        else if (!i.exec())
            error = i.lastError().text();
        if (error.isEmpty() && db.commit())
            return true;
        db.rollback();
    }
    logFailure(QStringLiteral("rewrite_semgraph_links"), error.isEmpty() ? db.lastError().text() : error);
    return false;
}

// Fills a temporary table with the ids of the given objects, for later queries on the same
// connection. A null list returns 0 and leaves an earlier table as it was.
int create_SemIds_table(MSemObjs* sos, QProgressBar* pb)
{
    QMutexLocker lock(&mapstore_lock());
    if (!sos)
        return 0;
    QSqlDatabase db = currentDatabase();
    QSqlQuery q(db);
    // Per connection: other clients' lists are never seen nor dropped.
    q.exec(QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS \"SemIds\"(\"Id\" bigint NOT NULL PRIMARY KEY)"));
    // The table lasts as long as the connection, so ids from a previous call must be cleared
    // first. The pg_temp prefix ensures that a permanent table of the same name is never touched.
    q.exec(QStringLiteral("DELETE FROM pg_temp.\"SemIds\""));
    QSqlQuery i(db);
    // An object that occurs twice in the list yields one row, since the repeated id conflicts with
    // the primary key and is ignored.
    i.prepare(QStringLiteral("INSERT INTO pg_temp.\"SemIds\"(\"Id\") VALUES(?) ON CONFLICT DO NOTHING"));
    Progress progress(pb, sos->count());
    for (int k = 0; k < sos->count(); ++k) {
        progress.step(k);
        i.addBindValue(sos->list->at(k)->Sem_Id);
        i.exec();
    }
    return 1;
}
