// Feeds arbitrary bytes to the page codec: the first two bytes give the length of "Cat", the rest
// after it is "Pnt"; the same bytes also go to the layer catalogue and page header readers. A read
// past a block, a crash, or a page that does not survive encode and decode unchanged is a finding.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "mapstore/codec/mapcodec.h"

using namespace mapcodec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t catLen = qMin<size_t>(size - 2, size_t(data[0]) | (size_t(data[1]) << 8));
    // Exact-size copies, so the sanitizer sees any read past either block.
    std::unique_ptr<char[]> cat(new char[catLen + 1]);
    std::unique_ptr<char[]> pnt(new char[size - 2 - catLen + 1]);
    memcpy(cat.get(), data + 2, catLen);
    memcpy(pnt.get(), data + 2 + catLen, size - 2 - catLen);
    const int pntLen = int(size - 2 - catLen);

    PageReader r(cat.get(), int(catLen), pnt.get(), pntLen);
    PageWriter w;
    RecordView v;
    int n = 0;
    while (r.next(&v)) {
        ++n;
        if (v.flags & FlagDropped)
            __builtin_trap();
        if (v.pointCount && (v.points < pnt.get() || v.points + v.pointCount * kPointSize > pnt.get() + pntLen))
            __builtin_trap();
        quint8 f = v.flags;
        const QByteArray props(v.props, v.propSize);
        const QByteArray fixed = repairProps(&f, props);
        if (!parseProps(f, fixed.constData(), fixed.size(), nullptr))
            __builtin_trap(); // a repaired block always parses whole
        w.add(v);
    }
    // What was read encodes and decodes to itself.
    PageReader again(w.cat, w.pnt);
    PageWriter w2;
    int m = 0;
    while (again.next(&v)) {
        ++m;
        w2.add(v);
    }
    if (!again.exact() || m != n || w2.cat != w.cat || w2.pnt != w.pnt)
        __builtin_trap();

    const QByteArray all(reinterpret_cast<const char*>(data), int(size));
    QVector<LayerFileEntry> layers;
    if (readLayersFile(all, &layers)) {
        QVector<LayerFileEntry> back;
        if (!readLayersFile(writeLayersFile(layers), &back) || back.size() != layers.size())
            __builtin_trap();
    }
    for (const LayerFileEntry& e : layers)
        decodeLayerAttributes(e.attributes);
    PageFileHeader h;
    if (decodePageHeader(all.constData(), all.size(), &h) && encodePageHeader(h) != all.left(kPageHeaderSize))
        __builtin_trap();
    return 0;
}
