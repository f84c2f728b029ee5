/*
 * Keeps semantic values, objects and templates in memory, along with the map and layer catalogues,
 * and loads the layers from the map directory. A container creates its list at the first append
 * and owns what is put in it, so a null list means nothing was added; lookups scan from the front
 * and give null without a match. A value is a plain byte array read according to its type, which
 * must therefore be set before set_meaning packs a text into it or get_string turns it back.
 * Layers go from the directory given by GetMapDir through MLayers::Read into the list and the
 * visibility map.
 */
#include "mapstore/msem.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QSettings>
#include <QTextCodec>

#include <cstring>

MMaps* Maps = nullptr;
MLayers* Layers = nullptr;
MGraphPages* GlobalGPL = nullptr;
MTemplates* global_tmplts = nullptr;

namespace {

// Looked up once and kept. The lookup gives null when Qt has no such codec, which is why callers
// fall back to Latin-1.
QTextCodec* cp1251()
{
    static QTextCodec* c = QTextCodec::codecForName("Windows-1251");
    return c;
}

} // namespace

// ---- MSem ----

MSem::~MSem()
{
    if (docs)
        qDeleteAll(*docs);
    delete docs;
}

// The cap exists because length() narrows the size to 16 bits: 65536 bytes would be reported as
// length 0.
void MSem::setData(const QByteArray& bytes)
{
    if (bytes.size() > 0xFFFF) {
        make_log_record(QStringLiteral("MSem: the value of field %1 holds %2 bytes; cut to 65535")
                            .arg(field)
                            .arg(bytes.size()));
        data = bytes.left(0xFFFF);
        return;
    }
    data = bytes;
}

// Bytes per element for the fixed-width types. The default of 1 keeps the division in GetQua
// defined for unknown types.
int MSem::valueSize() const
{
    switch (type) {
    case 3:
        return 4;
    case 4:
        return 2;
    case 12:
    case 13:
        return 8;
    case 14:
        return 1;
    default:
        return 1;
    }
}

// Text and byte values count bytes, the others whole elements. Division drops an incomplete tail:
// 20 bytes of type 13 give 20 / 8 = 2.
int MSem::GetQua() const
{
    if (type == 1 || type == 2)
        return data.size();
    return data.size() / valueSize();
}

// The pointer leads into data, so it holds only until data changes. Elements have no alignment
// guarantee; copy them out with memcpy, as get_string does.
const char* MSem::Get(int i) const
{
    if (i < 0 || i >= GetQua())
        return nullptr;
    // Text and bytes are one block: an index in range gives its start, not the i-th byte.
    if (type == 1 || type == 2)
        return data.constData();
    return data.constData() + i * valueSize();
}

// Numbers show only the first element, even when GetQua reports more. Data too short for its type
// gives an empty string instead of a read past the end.
QString MSem::get_string(QTextCodec* codec) const
{
    const int n = data.size();
    // Documents live in docs rather than in data, so type 15 must get past the empty check.
    if (n == 0 && type != 15)
        return QString();
    const char* p = data.constData();
    switch (type) {
    case 1: {
        QString s = codec ? codec->toUnicode(data) : QString::fromLatin1(data);
        // Apostrophes become spaces, so the result can differ from the stored text and should not
        // be written back as the value.
        s.replace(QLatin1Char('\''), QLatin1Char(' '));
        return s;
    }
    case 3:
        if (n >= 4) {
            qint32 v;
            std::memcpy(&v, p, 4);
            return QString::number(v);
        }
        return QString();
    case 4:
        if (n >= 2) {
            qint16 v;
            std::memcpy(&v, p, 2);
            return QString::number(v);
        }
        return QString();
    case 13:
        if (n >= 8) {
            qint64 v;
            std::memcpy(&v, p, 8);
            return QString::number(v);
        }
        return QString();
    case 12:
        if (n >= 8) {
            double v;
            std::memcpy(&v, p, 8);
            // Ten significant digits: 1234567.891234 is shown as 1234567.891, so the text does not
            // always restore the stored double.
            return QString::number(v, 'g', 10);
        }
        return QString();
    case 14:
        return quint8(p[0]) == 1 ? QStringLiteral("true") : QStringLiteral("false");
    case 15:
        if (!docs)
            return QCoreApplication::translate("MSem", "No docs");
        return QString::number(docs->size()) + QCoreApplication::translate("MSem", " docs");
    default:
        return QString();
    }
}

// Returns 1 whatever happens. Text that is not a number is stored as zero, because the Qt
// conversions give 0 on failure; types without a case leave data as it was.
int MSem::set_meaning(QString text)
{
    switch (type) {
    case 1: {
        const QByteArray b = cp1251() ? cp1251()->fromUnicode(text) : text.toLatin1();
        setData(b);
        break;
    }
    case 3: {
        const qint32 v = text.toInt();
        data = QByteArray(reinterpret_cast<const char*>(&v), 4);
        break;
    }
    case 4: {
        const qint16 v = text.toShort();
        data = QByteArray(reinterpret_cast<const char*>(&v), 2);
        break;
    }
    case 12: {
        const double v = text.toDouble();
        data = QByteArray(reinterpret_cast<const char*>(&v), 8);
        break;
    }
    case 13: {
        // Unlike the other numbers, an int64 is added behind the existing ones: two calls leave 16
        // bytes and GetQua gives 2. To replace the value, clear data first. The array can grow, so
        // it goes through the cap of setData, under which 8191 whole values fit.
        const qint64 v = text.toLongLong();
        setData(data + QByteArray(reinterpret_cast<const char*>(&v), 8));
        break;
    }
    default:
        break;
    }
    return 1;
}

// Deep copy: each document is duplicated, so both values can be destroyed independently. The
// argument must be another value, since the documents held here are freed before its own are read.
void MSem::copyFrom(const MSem* o)
{
    field = o->field;
    type = o->type;
    data = o->data;
    if (docs)
        qDeleteAll(*docs);
    delete docs;
    docs = nullptr;
    if (o->docs) {
        docs = new QList<M_Doc*>;
        for (const M_Doc* d : *o->docs)
            docs->append(new M_Doc(*d));
    }
}

// ---- MSemObject ----

MSemObject::MSemObject()
{
    // iGC counts the live semantic objects; the destructor takes this one off again.
    ++iGC;
}

MSemObject::~MSemObject()
{
    if (sems)
        qDeleteAll(*sems);
    delete sems;
    --iGC;
}

// With a repeated field number the first value added wins.
MSem* MSemObject::FindSemByNum(int number) const
{
    if (!sems)
        return nullptr;
    for (MSem* s : *sems)
        if (s->field == number)
            return s;
    return nullptr;
}

// The new value belongs to this object; the returned pointer is for further filling and must not
// be deleted. An existing value with the same field number is kept.
MSem* MSemObject::addSem(quint16 field, quint8 type, const QByteArray& data)
{
    if (!sems)
        sems = new QList<MSem*>;
    auto* s = new MSem;
    s->field = field;
    s->type = type;
    s->setData(data);
    sems->append(s);
    return s;
}

int MSemObject::Copy(MSemObject* o)
{
    // The self check matters: the values are freed below before the source's are read.
    if (!o || o == this)
        return 1;
    Sem_Id = o->Sem_Id;
    templateNo = o->templateNo;
    map = o->map;
    user = o->user;
    changeTime = o->changeTime;
    flags = o->flags;
    if (sems)
        qDeleteAll(*sems);
    delete sems;
    sems = nullptr;
    // A source without a list leaves this one null too, so "no values" is carried over.
    if (o->sems) {
        sems = new QList<MSem*>;
        for (const MSem* s : *o->sems) {
            auto* c = new MSem;
            c->copyFrom(s);
            sems->append(c);
        }
    }
    return 1;
}

// ---- MSemObjs ----

MSemObjs::~MSemObjs()
{
    if (list)
        qDeleteAll(*list);
    delete list;
    if (links)
        qDeleteAll(*links);
    delete links;
    delete semGraph;
    delete semTmplt;
    delete tmplt;
}

void MSemObjs::append(MSemObject* o)
{
    if (!list)
        list = new QList<MSemObject*>;
    list->append(o);
}

MSemLinks* MSemObjs::find_sem_links(int from, int to) const
{
    if (!links)
        return nullptr;
    for (MSemLinks* l : *links)
        if (l->from == from && l->to == to)
            return l;
    return nullptr;
}

// Rebuilds the index from the current list, so it has to run again after the list changes. When a
// Sem_Id occurs twice, the later object's template stays.
int MSemObjs::make_sem_tmplt()
{
    if (!semTmplt)
        semTmplt = new QMap<qint64, int>;
    semTmplt->clear();
    if (list)
        for (MSemObject* o : *list)
            semTmplt->insert(o->Sem_Id, o->templateNo);
    return 1;
}

// Distinct template numbers in order of first occurrence: 5, 7, 5 gives 5, 7.
QList<quint16> MSemObjs::get_Templates() const
{
    QList<quint16> out;
    if (list)
        for (MSemObject* o : *list)
            if (!out.contains(o->templateNo))
                out.append(o->templateNo);
    return out;
}

// Moves the matching objects, and their ownership, into a new collection that the caller must
// delete; null when none match. Links and index maps stay here unchanged.
MSemObjs* MSemObjs::extract_template(unsigned short number)
{
    if (!list)
        return nullptr;
    MSemObjs* out = nullptr;
    for (int i = 0; i < list->size();) {
        if (list->at(i)->templateNo == number) {
            if (!out)
                out = new MSemObjs;
            // takeAt shifts the next object into position i, so i advances only when nothing was
            // taken. Extracting 5 from 5, 7, 5 takes at 0, steps over 7, then takes at 1.
            out->append(list->takeAt(i));
        } else {
            ++i;
        }
    }
    return out;
}

// ---- templates ----

MTemplateField::MTemplateField()
    : time(QDateTime::currentDateTime())
{
}

// The target keeps its own time and columnMade; everything else is taken over.
void MTemplateField::Copy(MTemplateField* o)
{
    kind = o->kind;
    listFlag = o->listFlag;
    std::memcpy(attrs, o->attrs, sizeof attrs);
    valueType = o->valueType;
    linkedTemplate = o->linkedTemplate;
    linkFlag = o->linkFlag;
    fieldNo = o->fieldNo;
    templateNo = o->templateNo;
    name = o->name;
    role = o->role;
    typeText = o->typeText;
    visible = o->visible;
    key = o->key;
}

MTemplate::MTemplate()
    : time(QDateTime::currentDateTime())
{
}

MTemplate::~MTemplate()
{
    if (fields)
        qDeleteAll(*fields);
    delete fields;
    delete fileName;
}

MTemplateField* MTemplate::FindTmpltFldByNum(int n) const
{
    if (!fields)
        return nullptr;
    for (MTemplateField* f : *fields)
        if (f->fieldNo == n)
            return f;
    return nullptr;
}

MTemplateField* MTemplate::FindTmpltFldByName(QString n) const
{
    if (!fields)
        return nullptr;
    for (MTemplateField* f : *fields)
        if (f->name == n)
            return f;
    return nullptr;
}

// Only kind 2 counts, so an incoming link (kind 3) from the same template is passed over.
MTemplateField* MTemplate::FindLinkByTmpltNum(int n) const
{
    if (!fields)
        return nullptr;
    for (MTemplateField* f : *fields)
        if (f->kind == 2 && f->linkedTemplate == n)
            return f;
    return nullptr;
}

void MTemplate::addField(MTemplateField* f)
{
    if (!fields)
        fields = new QList<MTemplateField*>;
    fields->append(f);
}

MTemplates::~MTemplates()
{
    if (list)
        qDeleteAll(*list);
    delete list;
}

void MTemplates::append(MTemplate* t)
{
    if (!list)
        list = new QList<MTemplate*>;
    list->append(t);
}

MTemplate* MTemplates::FindTemplateByNum(int n) const
{
    if (!list)
        return nullptr;
    for (MTemplate* t : *list)
        if (t->number == n)
            return t;
    return nullptr;
}

// ---- catalogues ----

MMaps::~MMaps()
{
    if (list)
        qDeleteAll(*list);
    delete list;
}

void MMaps::append(MMap* m)
{
    if (!list)
        list = new QList<MMap*>;
    list->append(m);
}

MMap* MMaps::get(int id) const
{
    if (!list)
        return nullptr;
    for (MMap* m : *list)
        if (m->id == id)
            return m;
    return nullptr;
}

MLayers::~MLayers()
{
    if (list)
        qDeleteAll(*list);
    delete list;
}

void MLayers::append(MLayer* l)
{
    if (!list)
        list = new QList<MLayer*>;
    list->append(l);
}

// Order numbers start at 1 and follow the list position, overwriting earlier values in both order
// fields.
void MLayers::set_order()
{
    if (!list)
        return;
    for (int i = 0; i < list->size(); ++i) {
        list->at(i)->order = i + 1;
        list->at(i)->order2 = i + 1;
    }
}

MLayer* MLayers::GetLayerByNL(int number) const
{
    if (!list)
        return nullptr;
    for (MLayer* l : *list)
        if (l->number == number)
            return l;
    return nullptr;
}

// Adds to the layers already held; a reload into the same object would list them twice.
bool MLayers::Read(const QString& mapDir)
{
    const QString dir = mapDir.isEmpty() ? GetMapDir() : mapDir;
    QFile f(dir + QStringLiteral("/Layers.vsp"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QVector<mapcodec::LayerFileEntry> entries;
    // A truncated file is logged but not treated as failure: the entries decoded before the cut
    // are kept and the result is still true.
    if (!mapcodec::readLayersFile(f.readAll(), &entries))
        make_log_record(QStringLiteral("MLayers::Read: %1 is cut short; %2 layers read")
                            .arg(f.fileName())
                            .arg(entries.size()));
    for (const mapcodec::LayerFileEntry& e : entries) {
        auto* l = new MLayer;
        l->number = e.number;
        l->type = e.type;
        l->name = cp1251() ? cp1251()->toUnicode(e.name) : QString::fromLatin1(e.name);
        const mapcodec::LayerAttributes a = mapcodec::decodeLayerAttributes(e.attributes);
        l->penColor = a.penColor;
        l->brushColor = a.brushColor;
        l->transparent = a.transparent;
        l->width = a.width;
        l->visible = a.visible;
        l->maxSize = a.maxSize;
        l->brushType = a.brushType;
        l->brushType16 = qint16(a.brushType);
        l->minSize = a.minSize;
        l->minScale = a.minScale;
        l->maxScale = a.maxScale;
        l->kind = a.kind;
        l->fileName = cp1251() ? cp1251()->toUnicode(e.signName) : QString::fromLatin1(e.signName);
        append(l);
        // Keyed by layer number, so a later entry with the same number replaces the earlier
        // visibility.
        visibility.insert(l->number, l->visible);
    }
    // Runs after the last append because the numbers come from the final list positions.
    set_order();
    return true;
}

namespace {

QMutex& mapDirMutex()
{
    static QMutex m;
    return m;
}

// Every access must hold mapDirMutex; the reference itself gives no protection.
QString& mapDirOverride()
{
    static QString d;
    return d;
}

} // namespace

void set_MapDir(const QString& dir)
{
    QMutexLocker lock(&mapDirMutex());
    mapDirOverride() = dir;
}

// A directory set with set_MapDir wins. Otherwise the settings file is read at each call, so edits
// to it take effect without a restart.
QString GetMapDir()
{
    {
        // The inner block ends the lock before the settings are read, so file access does not hold
        // up other threads. The string is copied out while the lock is still held.
        QMutexLocker lock(&mapDirMutex());
        if (!mapDirOverride().isEmpty())
            return mapDirOverride();
    }
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QStringLiteral(".");
    QSettings s(dir + QStringLiteral("/Settings/Lumo.ini"), QSettings::IniFormat);
    return s.value(QStringLiteral("Base/PathToMap"), QStringLiteral("Not defined")).toString();
}
