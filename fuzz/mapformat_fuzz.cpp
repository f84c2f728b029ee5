// The exchange file readers on arbitrary bytes: MIF/MID pairs by both readers and the minimal
// one, VSF files, VGF files with an OSM link file, and OpenStreetMap files through the three
// streaming passes and the DOM import. Two files are cut at the first zero byte; readers that take
// any device read them from memory, the others from files. A crash, a read past a buffer, an
// object whose point count and points disagree, or a MIF object paired with another clause's MID
// row is a finding.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <QBuffer>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include "mapstore/formats/mapformats.h"
#include "mapstore/formats/osm.h"

namespace {

struct Files
{
    Files()
    {
        set_mapvault_log_path(QStringLiteral("/dev/null"));
    }
    QFile* put(QFile& f, const char* name, const uint8_t* data, size_t size)
    {
        f.close();
        f.setFileName(dir.filePath(QLatin1String(name)));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(reinterpret_cast<const char*>(data), qint64(size));
        f.close();
        f.open(QIODevice::ReadOnly);
        return &f;
    }
    QTemporaryDir dir;
    QFile a, b;
};

// A read-only device over bytes (not copied).
struct Memory
{
    Memory(const uint8_t* data, size_t size)
        : bytes(QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size)))
    {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
    }
    QByteArray bytes;
    QBuffer buffer;
};

#if defined(MAPFORMAT_FUZZ_MIF)
// The type a clause keyword makes, 0 for a clause that makes no object, -1 for no keyword. Only
// plain ASCII bytes are checked, so the first word reads the same in every charset.
int clauseType(const QByteArray& line)
{
    const QList<QByteArray> words = line.simplified().split(' ');
    const QByteArray w = words.value(0).toUpper();
    if (w == "REGION" || w == "RECT" || w == "ELLIPSE")
        return 2;
    if (w == "PLINE" || w == "LINE")
        return 4;
    if (w == "POINT")
        return 7;
    if (w == "TEXT")
        return 12;
    if (w == "NONE")
        return 1000;
    if (w == "ARC" || w == "ROUNDRECT" || w == "MULTIPOINT")
        return 0;
    return -1;
}

// The data of a MIF file after a fixed header, with MID row k holding k: every object read must
// carry the row of a clause of its own type, rows rising. A collection's parts start lines like
// objects do, so such input is left out.
void checkPairing(const uint8_t* data, size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    for (const char c : body)
        if (uchar(c) >= 0x80 || c == '\r' || c == '\0')
            return;
    if (body.toUpper().contains("COLLECTION"))
        return;
    QVector<int> types;
    for (const QByteArray& line : body.split('\n'))
        if (clauseType(line) >= 0)
            types << clauseType(line);
    QByteArray mifText = "Columns 1\n  N Char(9)\nData\n" + body;
    QByteArray midText;
    for (int k = 0; k <= types.size(); ++k)
        midText += QByteArray::number(k) + '\n';
    QBuffer mif(&mifText), mid(&midText);
    mif.open(QIODevice::ReadOnly);
    mid.open(QIODevice::ReadOnly);
    MGraphObjects* gos = read_gobjs_from_unspecified_mifs(&mif, &mid, false, nullptr, 1.0);
    int last = -1;
    for (int i = 0; gos && i < gos->count(); ++i) {
        MGraphObject* o = gos->list->at(i);
        MSem* s = o->sem ? o->sem->FindSemByNum(1) : nullptr;
        if (!s)
            __builtin_trap();
        bool ok = false;
        const int row = s->data.toInt(&ok);
        const int want = o->tag == -1 ? 1000 : o->type;
        if (!ok || row <= last || row >= types.size() || types[row] != want)
            __builtin_trap();
        last = row;
    }
    delete gos;
}
#endif

[[maybe_unused]] void check(MGraphObjects* gos)
{
    if (!gos || !gos->list)
        return;
    for (MGraphObject* o : *gos->list) {
        if (o->pointCount && !o->points)
            __builtin_trap();
        for (int i = 0; i < 2 * o->pointCount; ++i)
            (void)o->points[i];
        QString t;
        o->get_text(&t);
        (void)o->partSizes();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Files files;
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t first = zero ? size_t(zero - data) : size;
    const uint8_t* second = zero ? zero + 1 : data + size;
    const size_t secondSize = size_t(data + size - second);
#if defined(MAPFORMAT_FUZZ_MIF) || defined(MAPFORMAT_FUZZ_OSM)
    (void)files; // only for its quiet log
    Memory ma(data, first), mb(second, secondSize);
    QIODevice* a = &ma.buffer;
    QIODevice* b = &mb.buffer;
#else
    QFile* a = files.put(files.a, "a", data, first);
    QFile* b = files.put(files.b, "b", second, secondSize);
#endif
#if defined(MAPFORMAT_FUZZ_MIF)
    for (bool inlineText : {false, true}) {
        a->seek(0);
        b->seek(0);
        MGraphObjects* gos = read_gobjs_from_unspecified_mifs(a, b, inlineText, nullptr, inlineText ? 2.5 : 1.0);
        check(gos);
        if (gos && !inlineText)
            delete gos->take_mif_sobjs(); // the other pass leaves them to their objects
        delete gos;
    }
    a->seek(0);
    b->seek(0);
    MTemplate t;
    MGraphObjects* byTemplate = read_mifs(a, b, &t, nullptr);
    check(byTemplate);
    delete byTemplate;
    b->seek(0);
    (void)read_semsem_links_mif(b, nullptr);
    MMapInfo legacy;
    legacy.readFiles(a, b);
    checkPairing(data, first);
#elif defined(MAPFORMAT_FUZZ_VSF)
    (void)b; // a VSF file is one part
    delete read_unspecified_vsf(a, nullptr);
    a->seek(0);
    MTemplates base;
    auto* t = new MTemplate;
    base.append(t);
    delete read_vsf(a, &base, nullptr, nullptr, false, nullptr);
#elif defined(MAPFORMAT_FUZZ_VGF)
    MGraphObjects* gos = read_vgf(a, b, nullptr);
    check(gos);
    delete gos;
#elif defined(MAPFORMAT_FUZZ_OSM)
    (void)b; // the second part is read as a document below
    M_OSM_Map m;
    int lines = -1;
    m.read_nodes_in_limits(a, -1800000000, -900000000, 1800000000, 900000000, nullptr, &lines);
    m.read_ways_with_given_nodes(a, nullptr, &lines);
    m.read_rels_with_given_nodes_and_ways(a, nullptr, &lines);
    for (int i = 0; i < m.nodes.size(); ++i)
        (void)m.nodes.at(i);
    delete m.get_roads();
    delete m.get_by_tag_value(QStringLiteral("building"), QString(), 1, 2);
    int code = 0;
    (void)get_attr(QStringLiteral("id"), QString::fromUtf8(reinterpret_cast<const char*>(second), int(secondSize)), &code);
    QDomDocument doc;
    if (doc.setContent(QByteArray::fromRawData(reinterpret_cast<const char*>(second), int(secondSize)))) {
        M_OSM_Map dom;
        dom.get_osm_objects(doc.documentElement(), nullptr, nullptr);
        delete dom.get_buildings();
    }
#endif
    return 0;
}
