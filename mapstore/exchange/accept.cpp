// Applying change records from another map base, one at a time or a list with batched writes.

#include "mapstore/exchange/erasecommon.h"

#include "mapstore/progress.h"

#include <QDebug>
#include <QSet>
#include <QSqlError>
#include <QTextCodec>
#include <QVariant>

#include <memory>

using namespace mapexchange;

namespace {

const QString kAcceptFailure = QStringLiteral("bool MAPVAULT_EXPORT accept(QByteArray ba)  has failed  with error : ");
const QString kMacceptFailure = QStringLiteral("extern bool MAPVAULT_EXPORT maccept(QList<QByteArray*>* bap_ch)  has failed  with error : ");

// Pins the stream format to that of Qt 4.7, whatever Qt the program is built with. It must be
// called before the first read from the stream.
QDataStream& v11(QDataStream& s)
{
    s.setVersion(QDataStream::Qt_4_7);
    return s;
}

// readVariantForm needs the field types to choose value codes, so the fields are read before any
// record is parsed, and only while they are not loaded yet.
void loadTemplates()
{
    MTemplates* t = get_global_tmplts();
    if (t && !t->fieldsLoaded)
        read_all_fields_postgres(t);
}

// A semantic object of the variant form; the value types come from the template's fields.
bool readVariantForm(const QByteArray& body, MSemObject* so)
{
    QDataStream s(body);
    qint64 id, tmpl, map;
    qint32 n;
    s >> id >> tmpl >> map >> n;
    // A field takes more than one byte, so a count above the body size cannot be true. Testing it
    // first keeps a damaged count from driving the loop.
    if (s.status() != QDataStream::Ok || n < 0 || n > body.size())
        return false;
    MTemplates* all = get_global_tmplts();
    MTemplate* tm = all ? all->FindTemplateByNum(int(tmpl)) : nullptr;
    so->Sem_Id = id;
    so->templateNo = quint16(tmpl);
    so->map = qint32(map);
    for (int i = 0; i < n; ++i) {
        qint64 field;
        QVariant v;
        s >> field >> v;
        if (s.status() != QDataStream::Ok)
            return false;
        // With an unknown template or field the type text stays empty, so a string gets code 1 and
        // an int code 3.
        MTemplateField* f = tm ? tm->FindTmpltFldByNum(int(field)) : nullptr;
        const QString type = f ? f->typeText : QString();
        QByteArray data;
        quint8 code;
        switch (int(v.type())) {
        case QMetaType::QString: {
            code = type.startsWith(QLatin1String("files")) ? 15 : 1;
            // Text is kept as Windows-1251 bytes; a character outside that code page is replaced
            // in the conversion and cannot be recovered.
            data = QTextCodec::codecForName("Windows-1251")->fromUnicode(v.toString());
            break;
        }
        case QMetaType::QByteArray:
            code = 2;
            data = v.toByteArray();
            break;
        case QMetaType::Int: {
            // The variant holds an int in both cases, so only the field type tells a 2-byte value
            // from a 4-byte one. The bytes are copied in the byte order of the machine.
            if (type == QLatin1String("smallint")) {
                code = 4;
                const qint16 x = qint16(v.toInt());
                data = QByteArray(reinterpret_cast<const char*>(&x), 2);
            } else {
                code = 3;
                const qint32 x = v.toInt();
                data = QByteArray(reinterpret_cast<const char*>(&x), 4);
            }
            break;
        }
        case QMetaType::Double: {
            code = 12;
            const double x = v.toDouble();
            data = QByteArray(reinterpret_cast<const char*>(&x), 8);
            break;
        }
        case QMetaType::LongLong: {
            code = 13;
            const qint64 x = v.toLongLong();
            data = QByteArray(reinterpret_cast<const char*>(&x), 8);
            break;
        }
        case QMetaType::Bool:
            code = 14;
            data = QByteArray(1, v.toBool() ? 1 : 0);
            break;
        default:
            // One value of another type refuses the whole object instead of storing it with a
            // field left out.
            return false;
        }
        so->addSem(quint16(field), code, data);
    }
    // Bytes left over after the last field also count as a failure, so a body of another form is
    // not taken for this one by its beginning.
    return s.status() == QDataStream::Ok && s.atEnd();
}

// The semantic object of a code 4 body: the stream form, or the variant form when only that parses
// exactly (journals of older dumps).
bool readSemBody(const QByteArray& body, MSemObject* so)
{
    if (change_body_parses(4, body)) {
        QDataStream s(body);
        v11(s);
        s >> so;
        return true;
    }
    // Parsed into a local object first, so a body that fails halfway leaves the caller's object as
    // it was.
    MSemObject variant;
    if (!readVariantForm(body, &variant))
        return false;
    so->Copy(&variant);
    return true;
}

// The pair of Time_unix and Time_key identifies a change in the journal. False means either "not
// there" or "could not ask", so the caller has to look at `failed` before it trusts the answer.
bool journalled(qint32 timeUnix, qint64 timeKey, bool* failed)
{
    QSqlQuery q(currentDatabase());
    q.prepare(QStringLiteral("SELECT 1 FROM \"LargeTables\".\"ChangesOut\" WHERE \"Time_unix\"=? AND \"Time_key\"=?"));
    q.addBindValue(timeUnix);
    q.addBindValue(timeKey);
    if (!q.exec()) {
        *failed = true;
        make_log_record(kMacceptFailure + q.lastError().text() + QStringLiteral(". \n"));
        return false;
    }
    *failed = false;
    return q.next();
}

// IF NOT EXISTS makes repeated calls harmless. The key of Sem_Graph allows one row for each pair
// of semantic and graphic object.
bool ensureTables()
{
    QString error;
    QSqlDatabase db = currentDatabase();
    return runSql(db, QStringLiteral("CREATE TABLE IF NOT EXISTS \"GraphPage\"(\"Page_Id\" bigint NOT NULL,\"Cat\" bytea,\"Pnt\" bytea,"
                                     "CONSTRAINT \"GraphPage_pkey\" PRIMARY KEY (\"Page_Id\"))"),
                  {}, &error)
        && runSql(db, QStringLiteral("CREATE TABLE IF NOT EXISTS \"Sem_Graph\"(\"Template_Id\" smallint NOT NULL,\"Sem_Id\" bigint NOT NULL,"
                                     "\"Graph_Id\" bigint NOT NULL,CONSTRAINT \"Sem_Graph_pkey1\" PRIMARY KEY (\"Sem_Id\" , \"Graph_Id\" ))"),
                  {}, &error);
}

// Callers hold only the list and never delete the object themselves: the list is relied on to free
// it. The raw pointer may be used only as long as the list lives.
MGraphObjects* oneGraphic(MGraphObject* o)
{
    auto* l = new MGraphObjects;
    l->append(o);
    return l;
}

MSemObjs* oneSemantic(MSemObject* o)
{
    auto* l = new MSemObjs;
    l->append(o);
    return l;
}

// The stored version is erased first, so that writing replaces it. Success means that as many
// objects were written as the list holds.
bool writeGraphics(MGraphObjects* gos)
{
    erase(gos, nullptr, nullptr);
    return write_graph_objs(gos, nullptr) == gos->count();
}

bool writeSemantics(MSemObjs* sos)
{
    // If erasing fails, writing is not tried.
    return erase_sem_objs(sos, nullptr) && write_sem_objs(sos, nullptr, true) == sos->count();
}

// `pairs` is flat: template, id, template, id. The values 5, 40, 9, 51 link the object to 40 of
// template 5 and 51 of template 9; a single value left at the end is ignored.
bool writeLinks(MSemObject* so, const QList<qint64>& pairs, const QList<qint64>& graphIds)
{
    bool ok = true;
    // The call stands before `&& ok`, so a failed link does not stop the ones after it from being
    // tried.
    for (int k = 0; k + 1 < pairs.size(); k += 2)
        ok = write_semsem_links(int(quint16(pairs[k])), so->templateNo, {{so->Sem_Id, pairs[k + 1]}}, false, nullptr) >= 0 && ok;
    QList<QList<long long>> triples;
    for (qint64 g : graphIds)
        triples << QList<long long>{so->templateNo, g, so->Sem_Id};
    if (!triples.isEmpty())
        ok = write_graph_sem_links(triples, nullptr) >= 0 && ok;
    return ok;
}

// The log line carries the prefix of accept even when the change came in through maccept.
bool setRow(const QString& sql, const QVariantList& binds)
{
    QString error;
    if (runSql(currentDatabase(), sql, binds, &error))
        return true;
    make_log_record(kAcceptFailure + error + QStringLiteral(". \n"));
    return false;
}

// The groups of the object become exactly the listed ones.
bool setGroups(qint64 graphId, const QList<qint64>& groups)
{
    // With groups 3, 5 stored and 5, 8 listed, the DELETE removes 3 and the INSERT adds 8, while 5
    // meets the conflict clause and stays. An empty array matches nothing, so the negated test
    // then removes every group.
    return setRow(QStringLiteral("DELETE FROM \"Links_GObj\" WHERE \"Id\"=? AND NOT (\"OwnerId\" = ANY(?::bigint[]))"),
                  {graphId, idArray(groups)})
        && setRow(QStringLiteral("INSERT INTO \"Links_GObj\"(\"Id\",\"OwnerId\") SELECT ?, unnest(?::bigint[]) ON CONFLICT DO NOTHING"),
                  {graphId, idArray(groups)});
}

// Reads the body in the field order of its code without testing the stream, so the record must
// have passed parseChecked first. The result tells whether the change was applied whole; the
// journal is left to acceptParsed.
bool apply(const ChangeRecord& r)
{
    QDataStream s(r.body);
    v11(s);
    // Semantic objects carry no time of their own: a change takes the record's.
    const quint32 headerTime = quint32(r.timeUnix);
    switch (r.operation) {
    case 2: {
        auto* o = new MGraphObject;
        s >> o;
        std::unique_ptr<MGraphObjects> l(oneGraphic(o));
        erase(l.get(), nullptr, nullptr);
        return true;
    }
    case 3: {
        auto* o = new MGraphObject;
        s >> o;
        std::unique_ptr<MGraphObjects> l(oneGraphic(o));
        return writeGraphics(l.get());
    }
    case 4: {
        auto* so = new MSemObject;
        std::unique_ptr<MSemObjs> l(oneSemantic(so));
        if (!readSemBody(r.body, so))
            return false;
        // A time carried in the body wins here, and the record's time only fills in for zero.
        // Codes 5 and 11 always take the record's time.
        so->changeTime = so->changeTime ? so->changeTime : headerTime;
        return writeSemantics(l.get());
    }
    case 5: {
        std::unique_ptr<MSemObject> so(new MSemObject);
        s >> so.get();
        so->changeTime = headerTime;
        return update_sem_obj(so.get());
    }
    case 6: {
        qint64 id, tmpl;
        s >> id >> tmpl;
        // Erasing works from the id and the template number, so an otherwise empty object stands
        // in for the real one.
        auto* so = new MSemObject;
        so->Sem_Id = id;
        so->templateNo = quint16(tmpl);
        std::unique_ptr<MSemObjs> l(oneSemantic(so));
        return erase_sem_objs(l.get(), nullptr);
    }
    case 7:
    case 8: {
        qint64 from, fromT, to, toT;
        s >> from >> fromT >> to >> toT;
        // The template of the target goes first and that of the source second, while the pair of
        // ids runs from source to target. writeLinks passes its arguments in the same order.
        if (r.operation == 7)
            return write_semsem_links(int(quint16(toT)), int(quint16(fromT)), {{from, to}}, true, nullptr) >= 0;
        erase_semsem_links(int(quint16(toT)), int(quint16(fromT)), {{from, to}}, nullptr);
        return true;
    }
    case 9: {
        qint64 id, tmpl;
        QList<qint64> graphIds;
        s >> id >> tmpl;
        readIds(s, &graphIds);
        return rewrite_semgraph_links(id, tmpl, graphIds);
    }
    case 10: {
        qint64 id;
        qint32 map;
        s >> id >> map;
        // The values are bound in the order of the placeholders, map first, which is the reverse
        // of the order in the body.
        return setRow(QStringLiteral("UPDATE \"Sem_Map\" SET \"Map_Id\"=? WHERE \"Sem_Id\"=?"), {map, id});
    }
    case 11: {
        auto* so = new MSemObject;
        std::unique_ptr<MSemObjs> l(oneSemantic(so));
        QList<qint64> pairs, graphIds;
        s >> so;
        readIds(s, &pairs);
        readIds(s, &graphIds);
        so->changeTime = headerTime;
        bool del = false;
        bool ok;
        // An object already known is updated and loses its old links, so that only the links of
        // the record remain. A new one is inserted and has none to clear.
        if (there_is_such_so_in_sem_map_table(so->Sem_Id, &del))
            ok = update_sem_obj(so) && erase_all_links(so);
        else
            ok = write_sem_objs(l.get(), nullptr, false) == 1;
        // writeLinks comes first in the expression, so the links are tried even when writing the
        // object failed.
        return writeLinks(so, pairs, graphIds) && ok;
    }
    case 12: {
        int stored = 0;
        // An object already deleted here only takes over the record's change time. Otherwise it is
        // erased now and stamped with that time instead of the current one.
        if (graph_obj_is_deleted(r.objectId, &stored))
            return write_go_changetime_pg(r.objectId, r.changeTime);
        std::unique_ptr<MGraphObjects> l(oneGraphic(new MGraphObject));
        l->list->first()->Graph_Id = r.objectId;
        erase_with_time(l.get(), nullptr, nullptr, r.changeTime);
        return true;
    }
    case 13: {
        qint64 user;
        QList<qint64> groups;
        auto* o = new MGraphObject;
        std::unique_ptr<MGraphObjects> l(oneGraphic(o));
        s >> user >> o;
        readIds(s, &groups);
        o->user = user;
        // The object is written before the UPDATE, which needs its row to exist; the groups come
        // last. The first failure stops the rest.
        return writeGraphics(l.get())
            && setRow(QStringLiteral("UPDATE \"Obj_Page\" SET \"User\"=? WHERE \"Graph_Id\"=?"), {user, o->Graph_Id})
            && setGroups(o->Graph_Id, groups);
    }
    case 14: {
        qDebug() << "accept with param = 14(delete so wo trace)";
        qint64 tmpl;
        s >> tmpl;
        int stored = 0;
        // When the deletion is already stored with the same time there is nothing to write, so
        // receiving the record again succeeds without a change.
        if (sem_obj_is_deleted(r.objectId, nullptr, &stored) == 1)
            return stored == r.changeTime || write_so_changetime_pg(r.objectId, r.changeTime);
        auto* so = new MSemObject;
        so->Sem_Id = r.objectId;
        so->templateNo = quint16(tmpl);
        std::unique_ptr<MSemObjs> l(oneSemantic(so));
        return erase_sem_objs_with_time(l.get(), nullptr, r.changeTime);
    }
    case 15: {
        qint64 user;
        qint32 changeTime;
        QList<qint64> pairs, graphIds;
        auto* so = new MSemObject;
        std::unique_ptr<MSemObjs> l(oneSemantic(so));
        s >> user >> changeTime >> so;
        readIds(s, &pairs);
        readIds(s, &graphIds);
        so->user = user;
        so->changeTime = quint32(changeTime);
        // The order matters: the old links are erased before the new ones are written, since
        // erasing afterwards would remove both. User and map are set on the row once the object
        // has been written again.
        return writeSemantics(l.get()) && erase_all_links(so) && writeLinks(so, pairs, graphIds)
            && setRow(QStringLiteral("UPDATE \"Sem_Map\" SET \"User\"=?,\"Map_Id\"=? WHERE \"Sem_Id\"=?"), {user, so->map, so->Sem_Id});
    }
    default:
        return true; // nothing to apply
    }
}

// Parses exactly, or logs and refuses.
bool parseChecked(const QByteArray& record, ChangeRecord* r, const QString& failure)
{
    if (!parse_change_record(record, r)) {
        make_log_record(failure + QStringLiteral("a change record of %1 bytes does not parse.\n").arg(record.size()));
        return false;
    }
    // Only the codes whose body is read later are checked: 12 to 15 for state records, 2 to 11 for
    // the others. A record of another code passes on its header alone.
    const bool bodyRead = r->isState() ? (r->operation >= 12 && r->operation <= 15) : (r->operation >= 2 && r->operation <= 11);
    // Code 4 is let through here because its body may have either of two forms; the probe below
    // tries both.
    if (bodyRead && !(r->operation == 4 ? true : change_body_parses(r->operation, r->body))) {
        make_log_record(failure + QStringLiteral("the body of a change record of code %1 does not parse.\n").arg(r->operation));
        return false;
    }
    if (r->operation == 4 && !r->isState()) {
        MSemObject probe;
        if (!readSemBody(r->body, &probe)) {
            make_log_record(failure + QStringLiteral("the body of a change record of code 4 does not parse.\n"));
            return false;
        }
    }
    return true;
}

// Applies first and journals afterwards, so a change that failed is not marked as done and can be
// sent again.
bool acceptParsed(const ChangeRecord& r, const QString& failure)
{
    ensureTables();
    if (!apply(r)) {
        make_log_record(failure + QStringLiteral("the change of code %1 was not applied whole.\n").arg(r.operation));
        return false;
    }
    // State records are not journalled. A repeat of one is applied again and has to be harmless by
    // itself.
    if (r.isState() || (r.operation >= 12 && r.operation <= 15))
        return true;
    return write_trace(r.timeUnix, r.timeKey, r.user, r.operation, r.mapNum, r.body);
}

} // namespace

bool accept(QByteArray record)
{
    qDebug() << "accept started";
    if (mapstore_in_events())
        return false;
    // Held until the function returns, so no other holder of the lock can come between the journal
    // lookup and the write.
    QMutexLocker lock(&mapstore_lock());
    loadTemplates();
    ChangeRecord r;
    if (!parseChecked(record, &r, kAcceptFailure))
        return false;
    if (!r.isState()) {
        bool failed = false;
        if (journalled(r.timeUnix, r.timeKey, &failed))
            return true; // applied here before
        // A failed lookup looks like "not journalled", and going on could apply the same change
        // twice.
        if (failed)
            return false;
    }
    return acceptParsed(r, kAcceptFailure);
}

bool maccept(QList<QByteArray*>* bap_ch)
{
    make_log_record(QStringLiteral("maccept started"));
    if (!bap_ch || mapstore_in_events())
        return false;
    QMutexLocker lock(&mapstore_lock());
    loadTemplates();
    // Batches of consecutive code 3 and code 4 records: the last version of each id, and the
    // records to journal once the batch is written.
    std::unique_ptr<MGraphObjects> graphic;
    std::unique_ptr<MSemObjs> semantic;
    // Position of each id in its batch list, used to replace an earlier version in place.
    QHash<qint64, int> graphicAt, semanticAt;
    QList<ChangeRecord> pending;
    // Keys taken in this call. A batched record reaches the journal only at the flush, so until
    // then journalled() would not notice a second copy in the same list.
    QSet<QPair<qint32, qint64>> seen;
    int previous = 0;

    // Writes the waiting batch and then journals its records; with nothing waiting it returns
    // true. At most one of the two lists is filled, because a change of code flushes first.
    auto flush = [&]() {
        bool ok = true;
        if (graphic) {
            ok = writeGraphics(graphic.get());
            graphic.reset();
            graphicAt.clear();
        }
        if (semantic && ok) {
            ok = writeSemantics(semantic.get());
        }
        semantic.reset();
        semanticAt.clear();
        if (!ok) {
            make_log_record(kMacceptFailure + QStringLiteral("a batch was not written whole. \n"));
            // Forgetting the records keeps them out of the journal, so they can be accepted when
            // they are sent again.
            pending.clear();
            return false;
        }
        // Every record of the batch is journalled, also those whose object was replaced by a later
        // version. One failed entry makes the result false but does not stop the others.
        for (const ChangeRecord& r : pending)
            if (!write_trace(r.timeUnix, r.timeKey, r.user, r.operation, r.mapNum, r.body))
                ok = false;
        pending.clear();
        return ok;
    };

    ensureTables();
    for (QByteArray* ba : *bap_ch) {
        if (!ba)
            continue;
        ChangeRecord r;
        if (!parseChecked(*ba, &r, kMacceptFailure)) {
            // The good records before the broken one are still written and journalled; the call
            // returns false in either case.
            flush();
            return false;
        }
        if (r.sync < -1)
            continue; // no builder makes such a record
        if (r.isState()) {
            // Objects still waiting in a batch go first: the state record is the newer word.
            if (!flush() || !acceptParsed(r, kMacceptFailure))
                return false;
            continue;
        }
        if (r.sync == 0)
            continue;
        bool failed = false;
        const QPair<qint32, qint64> key(r.timeUnix, r.timeKey);
        if (seen.contains(key) || journalled(r.timeUnix, r.timeKey, &failed))
            continue;
        if (failed)
            continue;
        seen.insert(key);
        // Keeps the order of the list across codes. For the codes 3, 3, 4, 7 the graphic objects
        // are written on reaching 4 and the semantic one on reaching 7, so a link never overtakes
        // its object.
        if (r.operation != previous && !flush())
            return false;
        previous = r.operation;
        QDataStream s(r.body);
        v11(s);
        if (r.operation == 3) {
            auto* o = new MGraphObject;
            s >> o;
            if (!graphic)
                graphic.reset(new MGraphObjects);
            // A later version takes over the slot of the earlier one. The ids 10, 11, 10 leave two
            // objects, with the third record in slot 0, but three records to journal.
            if (graphicAt.contains(o->Graph_Id)) {
                delete graphic->list->at(graphicAt.value(o->Graph_Id));
                (*graphic->list)[graphicAt.value(o->Graph_Id)] = o;
            } else {
                // count() is read before append, which makes it the index the object is about to
                // get.
                graphicAt.insert(o->Graph_Id, graphic->count());
                graphic->append(o);
            }
            pending << r;
        } else if (r.operation == 4) {
            auto* so = new MSemObject;
            // The result need not be tested: parseChecked has already read this same body into a
            // probe.
            readSemBody(r.body, so);
            if (!so->changeTime)
                so->changeTime = quint32(r.timeUnix);
            if (!semantic)
                semantic.reset(new MSemObjs);
            if (semanticAt.contains(so->Sem_Id)) {
                delete semantic->list->at(semanticAt.value(so->Sem_Id));
                (*semantic->list)[semanticAt.value(so->Sem_Id)] = so;
            } else {
                semanticAt.insert(so->Sem_Id, semantic->count());
                semantic->append(so);
            }
            // Codes other than 3 and 4 go on to be applied and journalled at once, with no batch
            // waiting at that point.
            pending << r;
        } else if (!acceptParsed(r, kMacceptFailure)) {
            return false;
        }
    }
    // No later record follows to trigger the last batch, so it is written here and decides the
    // result.
    return flush();
}
