/*
 * Reads and writes the binary files of the Sem base and searches the base. The semfile functions
 * turn bytes into structures and back; MSemBase opens the files on first use and decodes one page
 * of objects at a time; MFind picks objects out of those pages. A page is known by its position in
 * the list of page limits, and both the value map and the number index give readPage such
 * positions. GetObjsByGraphId takes another path, through its own number index into graphic pages.
 * MSemBase takes no lock itself: the searches and the global functions hold mapstore_lock() around
 * their work.
 */
#include "mapstore/filebase.h"

#include "mapstore/mapdb.h"

#include <QDir>
#include <QTextCodec>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <memory>

// Both globals are created on first use and deleted by close_global_sem_base(). The functions
// below touch them only while holding mapstore_lock().
MSemBase* GlobalSemBase = nullptr;
MNumsIndexPages* GNIPagesList = nullptr;

namespace {

QTextCodec* cp1251()
{
    // The codec is looked up once. codecForName returns null when Qt has no such codec, so encode
    // and decode test for it and fall back to Latin-1, which has no Cyrillic letters.
    static QTextCodec* c = QTextCodec::codecForName("Windows-1251");
    return c;
}

// Little-endian reader over one block; every read checks the bytes left.
class Reader
{
public:
    // The reader keeps a pointer into the caller's buffer, which must outlive it. A negative size
    // counts as an empty block.
    Reader(const char* p, int n) : m_p(p), m_n(n < 0 ? 0 : n) {}
    bool ok() const { return m_ok; }
    int left() const { return m_n - m_at; }
    bool atEnd() const { return m_at == m_n; }
    template<typename T>
    T get()
    {
        // A failure is sticky. With 3 bytes left, a quint32 read returns 0 and leaves the position
        // alone, and a later one-byte read then fails too. Callers can therefore read a run of
        // fields and test ok() once, before they use any of them.
        if (!m_ok || left() < int(sizeof(T))) {
            m_ok = false;
            return T(0);
        }
        T v = qFromLittleEndian<T>(reinterpret_cast<const uchar*>(m_p + m_at));
        m_at += int(sizeof(T));
        return v;
    }
    QByteArray bytes(int n)
    {
        if (!m_ok || n < 0 || left() < n) {
            m_ok = false;
            return QByteArray();
        }
        QByteArray b(m_p + m_at, n);
        m_at += n;
        return b;
    }
    // A failed length read gives 0, but bytes() still sees the failure flag, so the result is
    // empty and ok() stays false.
    QByteArray text16() { return bytes(get<quint16>()); }

private:
    const char* m_p;
    int m_n;
    int m_at = 0;
    bool m_ok = true;
};

// Builds a block in memory in the little-endian form that Reader expects. The buffer is public so
// that magic bytes and finished bodies can be appended raw.
class Writer
{
public:
    template<typename T>
    void put(T v)
    {
        uchar b[sizeof(T)];
        qToLittleEndian<T>(v, b);
        out.append(reinterpret_cast<const char*>(b), int(sizeof(T)));
    }
    // A text of at most 65535 bytes; a longer one is cut and logged.
    void text16(const QByteArray& t, const char* what)
    {
        QByteArray b = t;
        if (b.size() > 0xFFFF) {
            make_log_record(QStringLiteral("Sem base writer: %1 of %2 bytes cut to 65535").arg(QLatin1String(what)).arg(b.size()));
            b.truncate(0xFFFF);
        }
        // The length is taken after the cut, so the prefix matches the bytes that follow and the
        // reader stays in step.
        put<quint16>(quint16(b.size()));
        out.append(b);
    }
    QByteArray out;
};

QByteArray encode(const QString& s)
{
    return cp1251() ? cp1251()->fromUnicode(s) : s.toLatin1();
}

QString decode(const QByteArray& b)
{
    return cp1251() ? cp1251()->toUnicode(b) : QString::fromLatin1(b);
}

bool readFile(const QString& path, QByteArray* out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *out = f.readAll();
    return true;
}

} // namespace

// ---- file layouts ----

namespace semfile {

// Fills out as it goes, so on a false return it may already hold the templates decoded before the
// damage. The version is stored once the header is accepted, even if the body then fails; a null
// pointer means the caller doesn't need it.
bool readTemplates(const QByteArray& data, MTemplates* out, int* version)
{
    Reader r(data.constData(), data.size());
    const QByteArray magic = r.bytes(4);
    const int v = r.get<quint16>();
    const int count = r.get<quint16>();
    if (!r.ok() || magic != QByteArray(kTemplateMagic, 4) || (v != 1 && v != 2))
        return false;
    if (version)
        *version = v;
    for (int i = 0; i < count; ++i) {
        // Holding the template and each field in a unique_ptr frees a half-read one on the early
        // returns; release() hands it over only when it is complete.
        std::unique_ptr<MTemplate> t(new MTemplate);
        t->number = r.get<quint16>();
        t->entryFlag = r.get<quint8>() != 0;
        const QByteArray name = r.text16();
        const int fields = r.get<quint16>();
        if (!r.ok())
            return false;
        t->name = decode(name);
        // Keeps the name as it stood in the file apart from the name in memory. writeTemplates
        // prefers this copy, so changing name alone doesn't reach the file.
        t->fileName = new QString(t->name);
        for (int k = 0; k < fields; ++k) {
            std::unique_ptr<MTemplateField> f(new MTemplateField);
            f->fieldNo = r.get<quint16>();
            f->kind = r.get<quint8>();
            f->valueType = r.get<quint8>();
            f->listFlag = r.get<quint8>();
            f->linkedTemplate = r.get<quint16>();
            // Version 1 carries no link flag: its incoming links are all followed.
            f->linkFlag = v >= 2 ? r.get<quint8>() : quint8(f->kind == 3 ? 1 : 0);
            f->visible = r.get<quint8>();
            const QByteArray fname = r.text16();
            const QByteArray role = r.text16();
            const QByteArray type = r.text16();
            if (!r.ok())
                return false;
            f->templateNo = t->number;
            f->name = decode(fname);
            f->role = decode(role);
            f->typeText = decode(type);
            t->addField(f.release());
        }
        out->append(t.release());
    }
    // Bytes left after the last template also count as damage.
    return r.atEnd();
}

// The field order must stay in step with readTemplates. Version 1 drops the link flag, and reading
// derives it again from the kind: a field of kind 3 with flag 0 written as version 1 comes back
// with flag 1.
QByteArray writeTemplates(const MTemplates& templates, int version)
{
    Writer w;
    w.out.append(kTemplateMagic, 4);
    w.put<quint16>(quint16(version));
    const int count = templates.list ? templates.list->size() : 0;
    w.put<quint16>(quint16(count));
    for (int i = 0; i < count; ++i) {
        const MTemplate* t = templates.list->at(i);
        w.put<quint16>(t->number);
        w.put<quint8>(t->entryFlag ? 1 : 0);
        w.text16(encode(t->fileName ? *t->fileName : t->name), "template name");
        const int fields = t->fields ? t->fields->size() : 0;
        w.put<quint16>(quint16(fields));
        for (int k = 0; k < fields; ++k) {
            const MTemplateField* f = t->fields->at(k);
            w.put<quint16>(f->fieldNo);
            w.put<quint8>(f->kind);
            w.put<quint8>(f->valueType);
            w.put<quint8>(f->listFlag);
            w.put<quint16>(f->linkedTemplate);
            if (version >= 2)
                w.put<quint8>(f->linkFlag);
            w.put<quint8>(quint8(f->visible));
            w.text16(encode(f->name), "field name");
            w.text16(encode(f->role), "field role");
            w.text16(encode(f->typeText), "field type");
        }
    }
    return w.out;
}

// Decodes exactly count objects from one page body and demands that they use up all n bytes. On
// failure the objects already decoded stay in out, and the caller has to delete them, as readPage
// does.
bool readObjects(const char* p, int n, int count, QList<MSemObject*>* out)
{
    Reader r(p, n);
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<MSemObject> o(new MSemObject);
        o->Sem_Id = r.get<qint64>();
        o->templateNo = r.get<quint16>();
        o->map = r.get<qint32>();
        o->user = r.get<qint64>();
        o->changeTime = r.get<quint32>();
        o->flags = r.get<quint8>();
        const int values = r.get<quint16>();
        // The loop also stops on a failed read, so a damaged count can't keep it running over zero
        // values.
        for (int k = 0; k < values && r.ok(); ++k) {
            const quint16 field = r.get<quint16>();
            const quint8 type = r.get<quint8>();
            const QByteArray data = r.text16();
            if (!r.ok())
                break;
            MSem* s = o->addSem(field, type, data);
            // Only a value of type 15 is followed by a document list. writeObject tests the same
            // type; if the two differed, every byte after the value would be misread.
            if (type == 15) {
                const int docs = r.get<quint16>();
                for (int d = 0; d < docs && r.ok(); ++d) {
                    auto* doc = new M_Doc;
                    doc->id = r.get<qint64>();
                    doc->dataOid = r.get<qint64>();
                    doc->fileName = decode(r.text16());
                    doc->text2 = decode(r.text16());
                    doc->comment = decode(r.text16());
                    if (!s->docs)
                        s->docs = new QList<M_Doc*>;
                    s->docs->append(doc);
                }
            }
        }
        // Checked before the object is handed over, so an object cut short by the end of the block
        // is freed here and never reaches out.
        if (!r.ok())
            return false;
        out->append(o.release());
    }
    return r.atEnd();
}

// Mirrors readObjects field by field. The fixed part takes 8+2+4+8+4+1+2 = 29 bytes, the minimum
// that readPageLimits relies on; a change to this layout has to change that number too.
QByteArray writeObject(const MSemObject* o)
{
    Writer w;
    w.put<qint64>(o->Sem_Id);
    w.put<quint16>(o->templateNo);
    w.put<qint32>(o->map);
    w.put<qint64>(o->user);
    w.put<quint32>(o->changeTime);
    w.put<quint8>(quint8(o->flags));
    // The count is stored in 16 bits. Limiting the loop to the same figure keeps the stored count
    // equal to the values written; those past 65535 are left out.
    const int values = o->sems ? qMin(o->sems->size(), 0xFFFF) : 0;
    w.put<quint16>(quint16(values));
    for (int k = 0; k < values; ++k) {
        const MSem* s = o->sems->at(k);
        w.put<quint16>(s->field);
        w.put<quint8>(s->type);
        w.text16(s->data, "value");
        if (s->type == 15) {
            const int docs = s->docs ? qMin(s->docs->size(), 0xFFFF) : 0;
            w.put<quint16>(quint16(docs));
            for (int d = 0; d < docs; ++d) {
                const M_Doc* doc = s->docs->at(d);
                w.put<qint64>(doc->id);
                w.put<qint64>(doc->dataOid);
                w.text16(encode(doc->fileName), "document name");
                w.text16(encode(doc->text2), "document text");
                w.text16(encode(doc->comment), "document comment");
            }
        }
    }
    return w.out;
}

// Cuts the list into pages in its given order, without sorting. If pageOfObject is given, it gets
// one page number per object: 5 objects with perPage 2 append 0, 0, 1, 1, 2. These numbers match
// the positions that readPageLimits later gives the pages.
QByteArray writeContent(const QList<MSemObject*>& objects, int perPage, QVector<qint64>* pageOfObject)
{
    Writer w;
    w.out.append(kContentMagic, 4);
    w.put<quint16>(1);
    w.put<quint16>(0);
    // A perPage of zero or less would keep the loop below from advancing.
    perPage = qMax(1, perPage);
    qint64 page = 0;
    for (int first = 0; first < objects.size(); first += perPage, ++page) {
        QByteArray body;
        qint64 minId = 0, maxId = 0;
        const int last = qMin(objects.size(), first + perPage);
        for (int i = first; i < last; ++i) {
            const MSemObject* o = objects[i];
            body += writeObject(o);
            // The first object of the page sets both limits; starting from 0 would give a wrong
            // minimum for a page whose ids are all positive.
            minId = i == first ? o->Sem_Id : qMin(minId, o->Sem_Id);
            maxId = i == first ? o->Sem_Id : qMax(maxId, o->Sem_Id);
            if (pageOfObject)
                pageOfObject->append(page);
        }
        // The header goes out after the body is built, since its length and id limits are known
        // only then.
        w.put<quint32>(quint32(body.size()));
        w.put<quint32>(quint32(last - first));
        w.put<qint64>(minId);
        w.put<qint64>(maxId);
        w.out += body;
    }
    return w.out;
}

// Walks from page header to page header without reading the bodies. On damage it returns false but
// leaves the pages found so far in out; CreateLimits logs their number as the place of the damage.
bool readPageLimits(QIODevice* content, QVector<PageLimit>* out)
{
    const qint64 size = content->size();
    if (!content->seek(0))
        return false;
    const QByteArray head = content->read(kFileHeaderSize);
    Reader h(head.constData(), head.size());
    const QByteArray magic = h.bytes(4);
    const int version = h.get<quint16>();
    if (!h.ok() || head.size() != kFileHeaderSize || magic != QByteArray(kContentMagic, 4) || version != 1)
        return false;
    qint64 at = kFileHeaderSize;
    while (at < size) {
        if (!content->seek(at))
            return false;
        const QByteArray b = content->read(kPageHeaderSize);
        Reader r(b.constData(), b.size());
        PageLimit l;
        const quint32 length = r.get<quint32>();
        const quint32 count = r.get<quint32>();
        l.minId = r.get<qint64>();
        l.maxId = r.get<qint64>();
        l.offset = at + kPageHeaderSize;
        // A page must fit the file, and each object takes at least 29 bytes.
        if (!r.ok() || length > quint32(0x7fffffff) || l.offset + qint64(length) > size || qint64(count) * 29 > qint64(length))
            return false;
        // Both casts keep the value: length was checked against 0x7fffffff, and count times 29 is
        // no larger than length.
        l.length = qint32(length);
        l.count = qint32(count);
        out->append(l);
        // Each step moves forward by at least the page header, so the loop ends even when bodies
        // are empty.
        at = l.offset + length;
    }
    return true;
}

// Makes two files from (id, value) pairs: the index with all pairs sorted by id, and the limits
// with the first and last id of each block of pairs. The entries are passed by value because they
// are sorted here. The stable sort keeps the values of equal ids in the order they were given.
void writeIndex(QVector<QPair<qint64, qint64>> entries, int block, QByteArray* index, QByteArray* limits)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const QPair<qint64, qint64>& a, const QPair<qint64, qint64>& b) { return a.first < b.first; });
    // The block size is stored in 16 bits and is used as a divisor, hence both bounds.
    block = qBound(1, block, 0xFFFF);
    Writer x;
    x.out.append(kIndexMagic, 4);
    x.put<quint16>(1);
    x.put<quint16>(0);
    x.put<quint32>(quint32(entries.size()));
    for (const auto& e : entries) {
        x.put<qint64>(e.first);
        x.put<qint64>(e.second);
    }
    Writer l;
    l.out.append(kLimitsMagic, 4);
    l.put<quint16>(1);
    l.put<quint16>(quint16(block));
    // Rounds up, so a short last block counts: 2500 pairs in blocks of 1000 give 3 blocks, the
    // last starting at pair 2000 with 500 pairs. No pairs give no blocks.
    const int blocks = (entries.size() + block - 1) / block;
    l.put<quint32>(quint32(blocks));
    for (int b = 0; b < blocks; ++b) {
        const int first = b * block, last = qMin(entries.size(), first + block) - 1;
        l.put<qint64>(entries[first].first);
        l.put<qint64>(entries[last].first);
        l.put<quint32>(quint32(first));
        l.put<quint32>(quint32(last - first + 1));
    }
    *index = x.out;
    *limits = l.out;
}

bool readLimits(const QByteArray& data, QVector<IndexBlock>* out)
{
    Reader r(data.constData(), data.size());
    const QByteArray magic = r.bytes(4);
    const int version = r.get<quint16>();
    // The stored block size is skipped, because each limit entry carries its own start and count.
    r.get<quint16>();
    const quint32 blocks = r.get<quint32>();
    // The size must match exactly, so the loop below can't run out of data. The product is taken
    // in 64 bits so that a large block count doesn't wrap.
    if (!r.ok() || magic != QByteArray(kLimitsMagic, 4) || version != 1 || qint64(blocks) * kLimitEntrySize != r.left())
        return false;
    for (quint32 i = 0; i < blocks; ++i) {
        IndexBlock b;
        b.first = r.get<qint64>();
        b.last = r.get<qint64>();
        b.entry = r.get<quint32>();
        b.count = r.get<quint32>();
        if (b.last < b.first)
            return false;
        out->append(b);
    }
    return r.ok();
}

bool readIndexEntries(const char* p, int n, QVector<QPair<qint64, qint64>>* out)
{
    // A length that isn't a whole number of entries is refused up front; the loop then lands
    // exactly on the end and stops.
    if (n < 0 || n % kIndexEntrySize)
        return false;
    Reader r(p, n);
    while (!r.atEnd()) {
        const qint64 id = r.get<qint64>();
        const qint64 value = r.get<qint64>();
        out->append({id, value});
    }
    return r.ok();
}

} // namespace semfile

// ---- number index ----

MNumsIndexPages::MNumsIndexPages(const QString& index, const QString& lims) : indexPath(index), limitsPath(lims) {}

// Reads the limits into memory and only the header of the index; the pairs stay on disk for
// lookup(). The loaded flag is set last, so after a failure the next lookup tries again.
bool MNumsIndexPages::load()
{
    blocks.clear();
    loaded = false;
    QByteArray lims;
    if (!readFile(limitsPath, &lims))
        return false;
    QFile index(indexPath);
    if (!index.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = index.read(semfile::kIndexHeaderSize);
    Reader h(head.constData(), head.size());
    const QByteArray magic = h.bytes(4);
    const int version = h.get<quint16>();
    h.get<quint16>();
    entries = h.get<quint32>();
    // The index must be exactly as long as its entry count says, which catches a file cut short
    // before any block is read.
    if (!h.ok() || magic != QByteArray(semfile::kIndexMagic, 4) || version != 1
        || index.size() != semfile::kIndexHeaderSize + qint64(entries) * semfile::kIndexEntrySize) {
        make_log_record(QStringLiteral("Number index %1 is damaged").arg(indexPath));
        return false;
    }
    QVector<semfile::IndexBlock> read;
    if (!semfile::readLimits(lims, &read)) {
        make_log_record(QStringLiteral("Number index limits %1 are damaged").arg(limitsPath));
        return false;
    }
    // The two files are separate, so each block is checked against the entry count of the index.
    // The sum is taken in 64 bits to avoid wrapping.
    for (const semfile::IndexBlock& b : qAsConst(read))
        if (qint64(b.entry) + b.count > entries) {
            make_log_record(QStringLiteral("Number index limits %1 point past the index").arg(limitsPath));
            return false;
        }
    blocks = read;
    loaded = true;
    return true;
}

// Returns the values of all pairs with this id, in index order. An empty list can mean either that
// the id is absent or that the files couldn't be read.
QList<qint64> MNumsIndexPages::lookup(qint64 id)
{
    QList<qint64> values;
    if (!loaded && !load())
        return values;
    QFile index(indexPath);
    if (!index.open(QIODevice::ReadOnly))
        return values;
    // Equal ids may run over several blocks.
    for (const semfile::IndexBlock& b : qAsConst(blocks)) {
        // The scan goes on after a match. If one block ends with id 7 and the next begins with 7,
        // both are read and their values are joined.
        if (id < b.first || id > b.last)
            continue;
        if (!index.seek(semfile::kIndexHeaderSize + qint64(b.entry) * semfile::kIndexEntrySize))
            break;
        const QByteArray data = index.read(qint64(b.count) * semfile::kIndexEntrySize);
        QVector<QPair<qint64, qint64>> entries;
        // A short read ends the search, and the values collected from earlier blocks are still
        // returned.
        if (data.size() != int(b.count) * semfile::kIndexEntrySize
            || !semfile::readIndexEntries(data.constData(), data.size(), &entries))
            break;
        for (const auto& e : qAsConst(entries))
            if (e.first == id)
                values << e.second;
    }
    return values;
}

// ---- search ----

MSearchCondition::~MSearchCondition()
{
    // The condition owns the values given to addValue(), so callers must not delete them or share
    // them between conditions.
    if (values)
        qDeleteAll(*values);
    delete values;
}

void MSearchCondition::addValue(MSem* v)
{
    if (!values)
        values = new QList<MSem*>;
    values->append(v);
}

namespace {

// A value of a field as a number (the numeric types) for the range test.
bool numberAt(const MSem* s, int i, double* out)
{
    const char* p = s->Get(i);
    // A null from Get() means there is no value to compare. The copies below use memcpy because
    // the bytes of a value need not be aligned for its type.
    if (!p)
        return false;
    switch (s->type) {
    case 3: {
        qint32 v;
        std::memcpy(&v, p, 4);
        *out = v;
        return true;
    }
    case 4: {
        qint16 v;
        std::memcpy(&v, p, 2);
        *out = v;
        return true;
    }
    case 12:
        std::memcpy(out, p, 8);
        return true;
    case 13: {
        qint64 v;
        std::memcpy(&v, p, 8);
        *out = double(v);
        return true;
    }
    case 14:
        *out = *p;
        return true;
    default:
        return false;
    }
}

// The single values of a field value: each number, or the whole text.
QList<QByteArray> items(const MSem* s)
{
    QList<QByteArray> out;
    if (s->type == 1 || s->type == 2 || s->type == 15) {
        out << s->data;
        return out;
    }
    const int size = s->valueSize();
    for (int i = 0; i + size <= s->data.size(); i += size)
        out << s->data.mid(i, size);
    return out;
}

} // namespace

// Kind 2 is a range with both ends included, given by the first two values; kind 3 is equality
// with any of the values. Another kind, a missing field or an empty value list never matches.
bool MSearchCondition::matches(const MSemObject* o) const
{
    const MSem* s = o->FindSemByNum(field);
    if (!s || !values || values->isEmpty())
        return false;
    if (kind == 2) {
        if (values->size() < 2)
            return false;
        const MSem* lo = values->at(0);
        const MSem* hi = values->at(1);
        // Texts are compared as stored bytes, so the order is that of the encoding and case
        // matters.
        if (s->type == 1 || s->type == 2)
            return lo->data <= s->data && s->data <= hi->data;
        double a, b;
        // The limits are converted by their own type, which lets an int16 limit test an int32
        // field. With limits 10 and 20, a field holding 5 and 12 matches through the 12.
        if (!numberAt(lo, 0, &a) || !numberAt(hi, 0, &b))
            return false;
        for (int i = 0; i < s->GetQua(); ++i) {
            double v;
            if (numberAt(s, i, &v) && a <= v && v <= b)
                return true;
        }
        return false;
    }
    if (kind == 3) {
        // Equality is on raw bytes, so the types must have the same width: 5 as an int16 takes two
        // bytes and never equals 5 as an int32, which takes four.
        const QList<QByteArray> mine = items(s);
        for (const MSem* v : *values)
            for (const QByteArray& want : items(v))
                if (mine.contains(want))
                    return true;
    }
    return false;
}

MSearchConditions::~MSearchConditions()
{
    // The request owns its conditions, which own their values; deleting the request frees the
    // whole chain.
    if (conditions)
        qDeleteAll(*conditions);
    delete conditions;
}

void MSearchConditions::append(MSearchCondition* c)
{
    if (!conditions)
        conditions = new QList<MSearchCondition*>;
    conditions->append(c);
}

// ---- base ----

MSemBase::MSemBase(const QString& d, const QString& n) : dir(d), name(n) {}

MSemBase::~MSemBase()
{
    delete templates;
    delete limits;
    delete templateFile;
    delete contentFile;
    delete search;
    delete numIndex;
    delete m_graphLinks;
    delete m_valuePages;
}

QString MSemBase::path(const char* suffix) const
{
    return dir + name + QLatin1String(suffix);
}

// Replaces the templates, so pointers to the old ones become invalid. The new set exists even when
// reading fails, and ready() tests only the pointer, so it doesn't read the file again.
bool MSemBase::ReadTemplates()
{
    delete templates;
    templates = new MTemplates;
    delete templateFile;
    templateFile = new QFile(path(".tml"));
    if (!templateFile->open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = templateFile->readAll();
    templateFile->close();
    if (!semfile::readTemplates(data, templates, &templateVersion)) {
        make_log_record(QStringLiteral("MSemBase::ReadTemplates: %1 is damaged").arg(templateFile->fileName()));
        return false;
    }
    return true;
}

// Leaves the content file open, since readPage() seeks in it. When the file is damaged partway,
// the limits keep the pages before the damage and ready() still returns true, so those pages
// remain searchable. When it can't be opened, ready() returns false.
bool MSemBase::CreateLimits()
{
    delete limits;
    limits = new QVector<semfile::PageLimit>;
    delete contentFile;
    contentFile = new QFile(path(".sem"));
    // Both maps are built from the pages of the previous content file, so they are dropped with
    // it.
    delete m_graphLinks;
    m_graphLinks = nullptr;
    delete m_valuePages;
    m_valuePages = nullptr;
    if (!contentFile->open(QIODevice::ReadOnly))
        return false;
    if (!semfile::readPageLimits(contentFile, limits)) {
        make_log_record(QStringLiteral("MSemBase::CreateLimits: %1 is damaged after page %2")
                            .arg(contentFile->fileName())
                            .arg(limits->size()));
        return false;
    }
    return true;
}

// Loads what hasn't been tried yet and reports whether pages can be read. Templates that failed to
// load don't make it false.
bool MSemBase::ready()
{
    if (!templates)
        ReadTemplates();
    if (!limits)
        CreateLimits();
    return templates && limits && contentFile && contentFile->isOpen();
}

// Appends the objects of page i to out and passes their ownership to the caller. It is all or
// nothing: on failure out is left as it was.
bool MSemBase::readPage(int i, QList<MSemObject*>* out)
{
    if (!ready() || i < 0 || i >= limits->size())
        return false;
    const semfile::PageLimit& l = limits->at(i);
    if (!contentFile->seek(l.offset))
        return false;
    const QByteArray body = contentFile->read(l.length);
    QList<MSemObject*> read;
    const bool ok = body.size() == l.length && semfile::readObjects(body.constData(), body.size(), l.count, &read);
    if (!ok) {
        qDeleteAll(read);
        make_log_record(QStringLiteral("MSemBase: page %1 of %2 is damaged").arg(i).arg(contentFile->fileName()));
        return false;
    }
    out->append(read);
    return true;
}

// One pass over the base: the graphic links (field 5) and the pages of every int64 value.
void MSemBase::scan()
{
    m_graphLinks = new QHash<qint64, QVector<QPair<int, qint64>>>;
    m_valuePages = new QHash<quint32, QHash<qint64, QVector<int>>>;
    if (!ready())
        return;
    for (int i = 0; i < limits->size(); ++i) {
        // A page that can't be read leaves the list empty and is passed over; the rest of the base
        // is still mapped.
        QList<MSemObject*> objects;
        readPage(i, &objects);
        for (MSemObject* o : qAsConst(objects)) {
            if (!o->sems)
                continue;
            for (const MSem* s : *o->sems) {
                if (s->type != 13)
                    continue;
                // The key packs the template number above the 16-bit field number: template 3,
                // field 5 gives 3 * 65536 + 5 = 196613. pagesWithValue() must build it the same
                // way.
                QHash<qint64, QVector<int>>& byValue = (*m_valuePages)[quint32(o->templateNo) << 16 | s->field];
                for (int k = 0; k < s->GetQua(); ++k) {
                    qint64 v;
                    std::memcpy(&v, s->Get(k), 8);
                    QVector<int>& pages = byValue[v];
                    // Pages are visited in rising order, so comparing with the last entry is
                    // enough to list a page once per value.
                    if (pages.isEmpty() || pages.last() != i)
                        pages.append(i);
                    if (s->field == 5)
                        (*m_graphLinks)[v].append({o->templateNo, o->Sem_Id});
                }
            }
        }
        qDeleteAll(objects);
    }
}

// The first call reads the whole base; later calls reuse the map. The reference is valid until
// CreateLimits() runs again or the base is deleted.
const QHash<qint64, QVector<QPair<int, qint64>>>& MSemBase::graphLinks()
{
    if (!m_graphLinks)
        scan();
    return *m_graphLinks;
}

QVector<int> MSemBase::pagesWithValue(int templateNo, int field, qint64 value)
{
    if (!m_valuePages)
        scan();
    // value() returns an empty default for an unknown key at either level, so a value that occurs
    // nowhere gives no pages and adds nothing to the map.
    return m_valuePages->value(quint32(templateNo) << 16 | quint32(field)).value(value);
}

// Takes ownership of the request. Passing the one already set must not delete it, hence the
// comparison.
void MSemBase::setSearch(MSearchConditions* request)
{
    if (search != request)
        delete search;
    search = request;
}

namespace {

QString semDirOf(const QString& mapDir)
{
    return mapDir + QStringLiteral("/Sem/");
}

} // namespace

MSemBase* GetGlobalSemBase()
{
    QMutexLocker lock(&mapstore_lock());
    const QString dir = semDirOf(GetMapDir());
    // When the map directory has changed, the old base is deleted, so pointers obtained from an
    // earlier call must not be kept across a change of map.
    if (GlobalSemBase && GlobalSemBase->dir != dir)
        close_global_sem_base();
    if (!GlobalSemBase)
        GlobalSemBase = new MSemBase(dir, QStringLiteral("Semas"));
    return GlobalSemBase;
}

MSemBase* open_global_sem_base()
{
    QMutexLocker lock(&mapstore_lock());
    // This call locks mapstore_lock() again in the same thread, as closing does inside
    // GetGlobalSemBase(), so the mutex has to be recursive.
    MSemBase* base = GetGlobalSemBase();
    if (!base->templates)
        base->ReadTemplates();
    if (!base->limits)
        base->CreateLimits();
    return base;
}

void close_global_sem_base()
{
    QMutexLocker lock(&mapstore_lock());
    delete GlobalSemBase;
    GlobalSemBase = nullptr;
    delete GNIPagesList;
    GNIPagesList = nullptr;
}

// ---- MFind ----

MFind::~MFind()
{
    delete result;
}

// Results pile up over several searches on one MFind; nothing here clears the earlier ones.
void MFind::take(MSemObject* o)
{
    if (!result)
        result = new MSemObjs;
    result->append(o);
}

// Runs the request set on the base and returns whether this call added an object. The map of
// values only narrows the pages to read; the conditions are still tested on every object, since a
// page also holds others.
bool MFind::Find()
{
    if (!base)
        return false;
    QMutexLocker lock(&mapstore_lock());
    if (!base->ready() || !base->search)
        return false;
    const MSearchConditions* request = base->search;
    // One int64 condition on one template: only the pages holding its values are read.
    QVector<int> pages;
    const MSearchCondition* only = request->conditions && request->conditions->size() == 1 ? request->conditions->first() : nullptr;
    bool indexed = request->templateNo && only && only->kind == 3 && only->values;
    // One value of another type turns the shortcut off, because the map holds only values of type
    // 13.
    if (indexed)
        for (const MSem* v : *only->values)
            indexed = indexed && v->type == 13;
    if (indexed) {
        for (const MSem* v : *only->values)
            for (int k = 0; k < v->GetQua(); ++k) {
                qint64 value;
                std::memcpy(&value, v->Get(k), 8);
                pages += base->pagesWithValue(request->templateNo, only->field, value);
            }
        // Two wanted values may lie on the same page. Without removing the repeats, that page
        // would be read twice and its objects added twice.
        std::sort(pages.begin(), pages.end());
        pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    } else {
        for (int i = 0; i < base->limits->size(); ++i)
            pages << i;
    }
    bool found = false;
    for (int i : qAsConst(pages)) {
        QList<MSemObject*> objects;
        base->readPage(i, &objects);
        for (MSemObject* o : qAsConst(objects)) {
            // A template number of 0 accepts every template, and a request without conditions
            // accepts every object. Otherwise all conditions must hold.
            bool keep = !request->templateNo || o->templateNo == request->templateNo;
            if (keep && request->conditions)
                for (const MSearchCondition* c : *request->conditions)
                    if (!c->matches(o)) {
                        keep = false;
                        break;
                    }
            if (keep) {
                take(o);
                found = true;
            } else {
                delete o;
            }
        }
    }
    return found;
}

// Finds one object by its number through the index files beside the base. The index object is
// created once and kept by the base, so its limits are read only once.
bool MFind::Find(qint64 semId)
{
    if (!base)
        return false;
    QMutexLocker lock(&mapstore_lock());
    if (!base->ready())
        return false;
    if (!base->numIndex)
        base->numIndex = new MNumsIndexPages(base->path(".nix"), base->path(".nlf"));
    for (qint64 page : base->numIndex->lookup(semId)) {
        // The page number comes from a separate file, so it is checked against the pages actually
        // present.
        if (page < 0 || page >= base->limits->size())
            continue;
        QList<MSemObject*> objects;
        base->readPage(int(page), &objects);
        MSemObject* hit = nullptr;
        // Keeps the first object with this number and deletes all the others on the page,
        // including a second one with the same number.
        for (MSemObject* o : qAsConst(objects))
            if (!hit && o->Sem_Id == semId)
                hit = o;
            else
                delete o;
        if (hit) {
            take(hit);
            return true;
        }
    }
    return false;
}

// ---- by Graph_Id ----

MSemObject* GetObjByGraphId(qint64 graphId)
{
    QMutexLocker lock(&mapstore_lock());
    // Uses the global base only if it already exists; unlike GetGlobalSemBase(), this function
    // doesn't create it.
    if (!GlobalSemBase || !GlobalSemBase->ready())
        return nullptr;
    const auto& links = GlobalSemBase->graphLinks();
    const auto it = links.constFind(graphId);
    if (it == links.constEnd())
        return nullptr;
    // Several objects may link to one graphic id. The first that the number index can find is
    // returned; the links after it are not tried.
    for (const auto& link : it.value()) {
        MFind find;
        find.base = GlobalSemBase;
        if (find.Find(link.second) && find.result && find.result->list) {
            // Taking the object out of the list keeps it alive when find is destroyed, and the
            // caller becomes its owner.
            MSemObject* o = find.result->list->takeFirst();
            return o;
        }
    }
    return nullptr;
}

// Returns new copies in the order of ids, or null when none is found. Ids without an object are
// skipped, and an id given twice yields two copies.
MGraphObjects* GetObjsByGraphId(QList<qint64> ids)
{
    if (ids.isEmpty())
        return nullptr;
    QMutexLocker lock(&mapstore_lock());
    const QString dir = GetMapDir();
    const QString indexPath = dir + QStringLiteral("/NumIndex.nif");
    // The index belongs to one map directory, so a change of map replaces it.
    if (GNIPagesList && GNIPagesList->indexPath != indexPath) {
        delete GNIPagesList;
        GNIPagesList = nullptr;
    }
    if (!GNIPagesList)
        GNIPagesList = new MNumsIndexPages(indexPath, dir + QStringLiteral("/NumLims.nlf"));
    QList<qint64> pageIds;
    for (qint64 id : qAsConst(ids))
        for (qint64 page : GNIPagesList->lookup(id))
            if (!pageIds.contains(page))
                pageIds << page;
    if (pageIds.isEmpty())
        return nullptr;
    // Pages already decoded in the page cache are used as they are; the others are read here.
    MGraphPages fresh;
    fresh.mapDir = dir;
    QList<MGraphPage*> pages;
    for (qint64 id : qAsConst(pageIds)) {
        // The cache is used only when it belongs to the same directory, since the same page id in
        // another map would mean another page.
        MGraphPage* cached = GlobalGPL && GlobalGPL->mapDir == dir ? GlobalGPL->find_Page(id) : nullptr;
        if (cached && cached->objects) {
            pages << cached;
            continue;
        }
        auto* p = new MGraphPage(id);
        fresh.append(p);
        pages << p;
    }
    // One call reads all the pages missing from the cache, after the loop has collected them.
    fresh.ReadPages(nullptr, nullptr, nullptr, nullptr);
    MGraphObjects* result = nullptr;
    for (qint64 id : qAsConst(ids))
        for (MGraphPage* p : qAsConst(pages)) {
            MGraphObject* o = p->objects ? p->objects->find_go_by_id(id) : nullptr;
            if (!o)
                continue;
            auto* c = new MGraphObject;
            // The caller gets a separate object because the found one belongs to a page, either in
            // the shared cache or in fresh, which is gone when this function returns.
            c->copy(o);
            if (!result)
                result = new MGraphObjects;
            result->append(c);
            // One page is enough for an id; the next id starts again from the first page.
            break;
        }
    return result;
}
