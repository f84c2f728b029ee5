// The exchange file readers on arbitrary bytes: MIF/MID pairs by both readers and the minimal
// one, VSF files, VGF files with an OSM link file, and OpenStreetMap files through the three
// streaming passes and the DOM import. Two files are cut at the first zero byte. A crash, a read
// past a buffer, or an object whose point count and points disagree is a finding.

#include <cstddef>
#include <cstdint>
#include <cstring>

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

void check(MGraphObjects* gos)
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
    QFile* a = files.put(files.a, "a", data, first);
    QFile* b = files.put(files.b, "b", second, secondSize);
#if defined(MAPFORMAT_FUZZ_MIF)
    for (bool inlineText : {false, true}) {
        a->seek(0);
        b->seek(0);
        MGraphObjects* gos = read_gobjs_from_unspecified_mifs(a, b, inlineText, nullptr, inlineText ? 2.5 : 1.0);
        check(gos);
        if (gos)
            delete gos->take_mif_sobjs();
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
#elif defined(MAPFORMAT_FUZZ_VSF)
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
