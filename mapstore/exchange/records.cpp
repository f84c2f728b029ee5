// Change records: the stream and variant forms of semantic objects, change bodies, state records
// of single objects, and the exact parser of records and bodies.

#include "mapstore/exchange/erasecommon.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QTextCodec>
#include <QVariant>
#include <QtEndian>

#include <cstring>
#include <memory>

using namespace mapexchange;

namespace {

// Block types streamed as a plain byte array. Both stream operators ask this function and
// isTextBlock, so a change here changes the format for writer and reader together. A type in
// neither group streams just its field and type.
bool isSizedBlock(int type)
{
    return type == 3 || type == 4 || type == 12 || type == 13 || type == 14 || type == 19;
}

// Block types that carry a 16-bit length in front of the byte array, which has its own length as
// well.
bool isTextBlock(int type)
{
    return type == 1 || (type >= 15 && type <= 18);
}

QByteArray md5(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

// Stands in for the body hash in records of deleted objects. It covers 12 bytes, the id and then
// the time, so deleting the same object at another time gives another hash.
QByteArray idTimeHash(qint64 id, qint32 t)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s << id << t;
    return md5(b);
}

// Record writers and the parser both set their stream version here; it has to stay the same on
// both sides for the bytes to match.
QDataStream& openV11(QDataStream& s)
{
    s.setVersion(QDataStream::Qt_4_7);
    return s;
}

// Objects the semantic object links to: template, Sem_Id pairs, ordered by both.
QList<qint64> outgoingLinks(MSemObject* so)
{
    QList<QPair<qint64, qint64>> pairs;
    QSqlDatabase db = currentDatabase();
    QList<int> seen;
    // A template listed twice is asked once, or its links would appear twice in the result. A
    // missing link table or a failed query adds no links.
    for (int u : get_outcoming_templates(so->templateNo)) {
        if (seen.contains(u))
            continue;
        seen << u;
        const QString table = QStringLiteral("Sem_Sem_%1_%2").arg(so->templateNo).arg(u);
        if (!table_exists(table))
            continue;
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT \"Sem_Id_To\" FROM \"%1\" WHERE \"Sem_Id_From\"=?").arg(table));
        q.addBindValue(so->Sem_Id);
        if (q.exec())
            while (q.next())
                pairs << qMakePair(qint64(u), q.value(0).toLongLong());
    }
    // Table and row order must not reach the body, whose MD5 is compared as a whole. Links to
    // template 7, id 30 and template 2, id 90 come out as 2, 90, 7, 30.
    std::sort(pairs.begin(), pairs.end());
    QList<qint64> out;
    for (const auto& p : pairs)
        out << p.first << p.second;
    return out;
}

// Ordered by id, so the same links give the same bytes and hash. A failed query gives an empty
// list.
QList<qint64> graphLinks(qint64 semId)
{
    QList<qint64> out;
    QSqlQuery q(currentDatabase());
    q.prepare(QStringLiteral("SELECT \"Graph_Id\" FROM \"Sem_Graph\" WHERE \"Sem_Id\"=? ORDER BY \"Graph_Id\""));
    q.addBindValue(semId);
    if (q.exec())
        while (q.next())
            out << q.value(0).toLongLong();
    return out;
}

// Bytes left over count as a failure, just like a read past the end.
bool exact(const QDataStream& s)
{
    return s.status() == QDataStream::Ok && s.atEnd();
}

} // namespace

namespace mapexchange {

bool readIds(QDataStream& s, QList<qint64>* out)
{
    out->clear();
    quint32 n = 0;
    s >> n;
    // A count the remaining bytes cannot hold is refused before anything is allocated.
    if (s.status() != QDataStream::Ok || !s.device() || quint64(n) * 8 > quint64(s.device()->bytesAvailable())) {
        // An earlier error is kept. Otherwise the status is set here, so a caller that ignores the
        // result still fails in exact(). A count of 3 needs 24 bytes; with 20 left it ends here.
        if (s.status() == QDataStream::Ok)
            s.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    out->reserve(int(n));
    for (quint32 i = 0; i < n; ++i) {
        qint64 v;
        s >> v;
        out->append(v);
    }
    return s.status() == QDataStream::Ok;
}

bool readBytes(QDataStream& s, QByteArray* out)
{
    quint32 n = 0;
    s >> n;
    if (s.status() != QDataStream::Ok)
        return false;
    // QDataStream writes this length for a null byte array. The test must come before the length
    // check, which would take it for a size of 4,294,967,295 bytes and refuse it.
    if (n == 0xffffffffu) {
        *out = QByteArray();
        return true;
    }
    // A length the remaining bytes cannot hold is refused before anything is allocated.
    if (!s.device() || qint64(n) > s.device()->bytesAvailable()) {
        s.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    out->resize(int(n));
    if (n && s.readRawData(out->data(), int(n)) != int(n)) {
        s.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    return true;
}

} // namespace mapexchange

// ---- stream and variant forms of a semantic object ----

QDataStream& operator<<(QDataStream& s, MSemObject* o)
{
    // An object without a value list is written with a count of 0; the reader turns that back into
    // a null list.
    const int n = o->sems ? o->sems->size() : 0;
    s << qint64(o->Sem_Id) << qint64(o->templateNo) << qint64(o->map) << qint16(n);
    for (int i = 0; i < n; ++i) {
        const MSem* v = o->sems->at(i);
        s << quint16(v->field) << quint8(v->type);
        if (isSizedBlock(v->type)) {
            s << v->data;
        } else if (isTextBlock(v->type)) {
            s << quint16(v->data.size()) << v->data;
        }
    }
    return s;
}

// Everything is read into locals first, and the object is changed after the last value has
// arrived. A stream that fails on the way leaves the object and its old values as they were.
QDataStream& operator>>(QDataStream& s, MSemObject* o)
{
    qint64 id, tmpl, map;
    qint16 n;
    s >> id >> tmpl >> map >> n;
    if (s.status() != QDataStream::Ok)
        return s;
    if (n < 0) {
        s.setStatus(QDataStream::ReadCorruptData);
        return s;
    }
    std::unique_ptr<QList<MSem*>> values(new QList<MSem*>);
    // The unique_ptr frees the list but not the values in it, so an early return inside the loop
    // has to call this first.
    auto drop = [&]() { qDeleteAll(*values); };
    for (int i = 0; i < n; ++i) {
        quint16 field;
        quint8 type;
        s >> field >> type;
        QByteArray data;
        if (isSizedBlock(type)) {
            readBytes(s, &data);
        } else if (isTextBlock(type)) {
            quint16 length;
            s >> length;
            readBytes(s, &data);
            // The length is on the stream twice and both must agree. The status is asked first,
            // because a failed read leaves no size worth comparing.
            if (s.status() == QDataStream::Ok && length != data.size())
                s.setStatus(QDataStream::ReadCorruptData);
        }
        if (s.status() != QDataStream::Ok) {
            drop();
            return s;
        }
        auto* v = new MSem;
        v->field = field;
        v->type = type;
        v->data = data;
        values->append(v);
    }
    o->Sem_Id = id;
    o->templateNo = quint16(tmpl);
    o->map = qint32(map);
    if (o->sems)
        qDeleteAll(*o->sems);
    delete o->sems;
    // An empty list is dropped and stored as null. Otherwise release() hands the list and its
    // values to the object.
    o->sems = values->isEmpty() ? nullptr : values.release();
    return s;
}

// Not the form of operator<<: the count has 32 bits, the field 64, and each value goes out as a
// QVariant. operator>> cannot read it back.
QByteArray MSemObject::to_byte_array() const
{
    QTextCodec* codec = QTextCodec::codecForName("Windows-1251");
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    const int n = sems ? sems->size() : 0;
    s << qint64(Sem_Id) << qint64(templateNo) << qint64(map) << qint32(n);
    for (int i = 0; i < n; ++i) {
        const MSem* v = sems->at(i);
        s << qint64(v->field);
        const QByteArray& d = v->data;
        // Copies the leading bytes in host byte order, with no demand on alignment. Data shorter
        // than the type gives zero: 3 bytes read as a qint32 yield 0.
        auto num = [&](auto zero) {
            decltype(zero) x = zero;
            if (d.size() >= int(sizeof x))
                std::memcpy(&x, d.constData(), sizeof x);
            return x;
        };
        switch (v->type) {
        case 1:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19:
            s << QVariant(codec ? codec->toUnicode(d) : QString::fromLatin1(d));
            break;
        case 2:
            s << QVariant(d);
            break;
        case 3:
            s << QVariant(int(num(qint32(0))));
            break;
        case 4:
            // Passes through quint16 so that the value comes out unsigned: the bytes FF FF give
            // 65535, not -1.
            s << QVariant(int(quint16(num(qint16(0)))));
            break;
        case 12:
            s << QVariant(num(double(0)));
            break;
        case 13:
            s << QVariant(qlonglong(num(qint64(0))));
            break;
        case 14:
            s << QVariant(d.size() >= 1 && d.at(0) == 1);
            break;
        default:
            s << QVariant(d); // no form of its own: its bytes
            break;
        }
    }
    return out;
}

// ---- change bodies and state records ----

int get_gobj_byte_array(MGraphObject* object, QByteArray* body)
{
    // User, object, groups: change_body_parses reads them in this order for operation 13, so both
    // must change together.
    QDataStream s(body, QIODevice::WriteOnly);
    s << qint64(object->user);
    s << object;
    s << find_graphic_groups(object->Graph_Id);
    return 1;
}

// Returns 1 when the object was found, 0 when not, and -1 for an unknown kind. Body and changetime
// are written just in the first case.
int get_obj_byte_array(char kind, qint64 id, QByteArray* body, int* changetime)
{
    QMutexLocker lock(&mapstore_lock());
    if (kind == 'g') {
        std::unique_ptr<MGraphObjects> found(get_ObjsByGraphId({id}));
        if (!found || found->isEmpty())
            return 0;
        MGraphObject* o = found->list->first();
        *changetime = o->changeTime;
        get_gobj_byte_array(o, body);
        return 1;
    }
    if (kind == 's') {
        std::unique_ptr<MSemObject> so(find_whole_so_by_id_only(id));
        if (!so)
            return 0;
        *changetime = int(so->changeTime);
        QDataStream s(body, QIODevice::WriteOnly);
        // The order for operation 15: user, time, object, outgoing links, graphic links.
        s << qint64(so->user) << qint32(so->changeTime);
        s << so.get();
        s << outgoingLinks(so.get()) << graphLinks(so->Sem_Id);
        return 1;
    }
    return -1;
}

// Builds a state record: -1, the id, the operation, the time and, except for operation 12, a body.
// Operations are 12 for a deleted graphic object, 13 for a live one, 14 and 15 likewise for
// semantic objects. Returns 1 on success, -1 or -2 when a live graphic or semantic object gave no
// body, and -3 for an unknown kind. With -1 and -2 the header is already in the record, so go by
// the result and not by its size.
int get_obj_byte_array_for_new_sync(char kind, qint64 id, QByteArray* record, QByteArray* hash, int* changetime)
{
    // Held across the calls below, which take it again in the same thread, so the mutex has to be
    // recursive.
    QMutexLocker lock(&mapstore_lock());
    if (kind != 'g' && kind != 's')
        return -3;
    if (kind == 'g' && routine_exists(QStringLiteral("spi_get_gobj_byte_array")))
        return get_obj_byte_array_for_new_sync_by_dll(id, record, hash, changetime);
    QDataStream s(record, QIODevice::ReadWrite);
    openV11(s);
    s << qint32(-1) << qint64(id);
    if (kind == 'g') {
        if (graph_obj_is_deleted(id, changetime)) {
            s << qint8(12) << qint32(*changetime);
            *hash = idTimeHash(id, *changetime);
            return 1;
        }
        s << qint8(13) << qint32(*changetime);
        QByteArray body;
        if (get_obj_byte_array('g', id, &body, changetime) != 1)
            return -1;
        *hash = md5(body);
        s << body;
        return 1;
    }
    qint64 tmpl = 0;
    // Only 1 means deleted. An object without a row gives 0, goes on as live and ends with -2 if
    // it is not found there.
    if (sem_obj_is_deleted(id, &tmpl, changetime) == 1) {
        make_log_record(QStringLiteral("byte array Num of operation = 14"));
        s << qint8(14) << qint32(*changetime);
        QByteArray body;
        QDataStream b(&body, QIODevice::WriteOnly);
        // The body of a deleted semantic object is its template number alone, 8 bytes.
        b << tmpl;
        s << body;
        *hash = idTimeHash(id, *changetime);
        return 1;
    }
    s << qint8(15) << qint32(*changetime);
    QByteArray body;
    if (get_obj_byte_array('s', id, &body, changetime) != 1)
        return -2;
    *hash = md5(body);
    s << body;
    return 1;
}

// Has the server routine supply the object and builds the same record from its reply. Returns 1 on
// success, 0 for an empty reply, when the record holds just the sync mark and the id, and -1 for a
// failed query or a reply that does not fit.
int get_obj_byte_array_for_new_sync_by_dll(qint64 isf_NO, QByteArray* p_ba, QByteArray* p_ba_hash, qint32* p_itt_changetime)
{
    QMutexLocker lock(&mapstore_lock());
    const QString failure = QStringLiteral("get_obj_byte_array_for_new_sync_by_dll(qint64 isf_NO,QByteArray *p_ba,QByteArray "
                                           "*p_ba_hash,qint32*p_itt_changetime) failed  with error : ");
    QSqlQuery q(currentDatabase());
    q.prepare(QStringLiteral("SELECT spi_get_gobj_byte_array(?)"));
    q.addBindValue(isf_NO);
    if (!q.exec()) {
        make_log_record(failure + q.lastError().text() + QStringLiteral(".\n"));
        return -1;
    }
    const QByteArray reply = q.next() ? q.value(0).toByteArray() : QByteArray();
    p_ba->clear();
    QDataStream s(p_ba, QIODevice::ReadWrite);
    openV11(s);
    s << qint32(-1) << qint64(isf_NO);
    if (reply.isEmpty())
        return 0;
    // Reply layout, little-endian: byte 0 the deleted flag, 1 the time, 5 and 9 the lengths of the
    // two blocks, 13 the page id, 21 the user, 29 the blocks. A deleted object needs just the
    // first 5 bytes.
    const auto* r = reinterpret_cast<const uchar*>(reply.constData());
    const int n = reply.size();
    // The reply is checked before anything is read from it.
    if (n < 5 || (r[0] != 1 && n < 29)) {
        make_log_record(failure + QStringLiteral("a reply of %1 bytes is too short.\n").arg(n));
        return -1;
    }
    const qint32 t = qFromLittleEndian<qint32>(r + 1);
    if (r[0] == 1) {
        *p_itt_changetime = t;
        s << qint8(12) << t;
        *p_ba_hash = idTimeHash(isf_NO, t);
        return 1;
    }
    const qint32 c = qFromLittleEndian<qint32>(r + 5);
    const qint32 p = qFromLittleEndian<qint32>(r + 9);
    // Summed in 64 bits, as two large lengths could overflow an int and pass. Lengths 100 and 40
    // need a reply of at least 169 bytes.
    if (c < 0 || p < 0 || qint64(29) + c + p > n) {
        make_log_record(failure + QStringLiteral("the reply's lengths (%1, %2) do not fit its %3 bytes.\n").arg(c).arg(p).arg(n));
        return -1;
    }
    MGraphPage page(qFromLittleEndian<qint64>(r + 13));
    page.cat = reply.mid(29, c);
    page.pnt = reply.mid(29 + c, p);
    page.FillList(nullptr, nullptr);
    // Points into the page's list without taking the object out, so it must be used while the page
    // exists.
    MGraphObject* o = nullptr;
    if (page.objects && page.objects->list)
        for (MGraphObject* x : *page.objects->list)
            if (x->Graph_Id == isf_NO) {
                o = x;
                break;
            }
    if (!o) {
        make_log_record(failure + QStringLiteral("the reply holds no object %1.\n").arg(isf_NO));
        return -1;
    }
    // Time and user of its first "Obj_Page" row, as the library path gives them.
    o->changeTime = t;
    // Must be set before the body is built: the user is the body's first field and so part of the
    // hash.
    o->user = qFromLittleEndian<qint64>(r + 21);
    *p_itt_changetime = t;
    QByteArray body;
    get_gobj_byte_array(o, &body);
    s << qint8(13) << t;
    *p_ba_hash = md5(body);
    s << body;
    return 1;
}

// ---- the parser ----

bool parse_change_record(const QByteArray& record, ChangeRecord* out)
{
    // Reads into a local record and copies it out at the end, so `out` is unchanged when the
    // result is false.
    QDataStream s(record);
    openV11(s);
    ChangeRecord r;
    s >> r.sync;
    if (s.status() != QDataStream::Ok)
        return false;
    qint8 op = 0;
    // The sign of the first number picks the layout. A journal header takes 29 bytes
    // (4+4+8+8+1+4), a state header 17 (4+8+1+4).
    if (r.sync >= 0) {
        s >> r.timeUnix >> r.timeKey >> r.user >> op >> r.mapNum;
        r.operation = quint8(op);
        if (s.status() != QDataStream::Ok)
            return false;
        // A journal record may end right after its header and then has an empty body.
        if (!s.atEnd())
            readBytes(s, &r.body);
    } else {
        s >> r.objectId >> op >> r.changeTime;
        r.operation = quint8(op);
        if (s.status() != QDataStream::Ok)
            return false;
        // Operation 12 has no body, so bytes after its header fail the exact() test. For the other
        // state operations the body is required, and a record that ends here fails in readBytes.
        if (r.operation != 12)
            readBytes(s, &r.body);
    }
    if (!exact(s))
        return false;
    *out = r;
    return true;
}

// Reads the body into throwaway variables to test its shape; the values themselves are not judged.
// The field order of each case is the body format of that operation.
bool change_body_parses(quint8 operation, const QByteArray& body)
{
    QDataStream s(body);
    openV11(s);
    qint64 a, b, c, d;
    qint32 m;
    QList<qint64> list;
    switch (operation) {
    case 2:
    case 3: {
        MGraphObject o;
        s >> &o;
        break;
    }
    case 4:
    case 5: {
        MSemObject o;
        s >> &o;
        break;
    }
    case 6:
        s >> a >> b;
        break;
    case 7:
    case 8:
        s >> a >> b >> c >> d;
        break;
    case 9:
        s >> a >> b;
        readIds(s, &list);
        break;
    case 10:
        s >> a >> m;
        break;
    case 11: {
        MSemObject o;
        QList<qint64> links;
        s >> &o;
        // The second list is read just if the first one was. A failure stays in the stream status,
        // where exact() finds it.
        readIds(s, &links) && readIds(s, &list);
        break;
    }
    case 12:
        return body.isEmpty();
    case 13: {
        MGraphObject o;
        s >> a >> &o;
        readIds(s, &list);
        break;
    }
    case 14:
        s >> a;
        break;
    case 15: {
        MSemObject o;
        QList<qint64> links;
        s >> a >> m >> &o;
        readIds(s, &links) && readIds(s, &list);
        break;
    }
    default:
        // True here does not mean that the operation is known, just that its body was not looked
        // at.
        return true; // nothing of it is read
    }
    return exact(s);
}
