// The map store's page codec on one core: decode and encode of a seeded page of houses, streets
// and areas, in objects per second, beside a plain copy of the same bytes.
// Optional argument: seconds per figure (default 0.5).

#include "mapstore/codec/mapcodec.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace mapcodec;

namespace {

template <typename T>
inline void keep(T& v)
{
    asm volatile("" : : "g"(&v) : "memory");
}

// Best of three runs of body (which handles `per` objects a call), in objects per second.
template <typename F>
double rate(double seconds, int per, F body)
{
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        qint64 done = 0;
        qint64 ns = 0;
        do {
            body();
            done += per;
            ns = t.nsecsElapsed();
        } while (ns < seconds * 1e9 / 3);
        best = std::max(best, done * 1e9 / double(ns));
    }
    return best;
}

// A page as a town holds them: mostly houses (5-point rings with a number), some streets with
// names, a few multi-part areas.
PageWriter samplePage(int objects)
{
    QRandomGenerator rnd(17);
    PageWriter w;
    QVector<qint32> xy;
    for (int i = 0; i < objects; ++i) {
        const int kind = i % 10;
        const int n = kind < 7 ? 5 : kind < 9 ? 12 : 40;
        xy.resize(2 * n);
        const qint32 x0 = 375000000 + rnd.bounded(1000000), y0 = 557000000 + rnd.bounded(1000000);
        for (int k = 0; k < n; ++k) {
            xy[2 * k] = x0 + rnd.bounded(2000);
            xy[2 * k + 1] = y0 + rnd.bounded(2000);
        }
        PropSections s;
        s.hasText = kind < 9;
        s.text = kind < 7 ? QByteArray::number(i % 200) : QByteArray("\xd3\xeb\xe8\xf6\xe0 ") + QByteArray::number(i);
        if (kind == 9) {
            s.hasParts = true;
            s.parts = {2, 30, 10};
        }
        quint8 flags = 0;
        const QByteArray props = buildProps(s, &flags);
        w.add(quint16(kind < 7 ? 10 : kind < 9 ? 20 : 30), qint64(i) * 7919, 1700000000 + i, 1 + i % 3, flags,
              props.constData(), quint16(props.size()), xy.constData(), quint16(n));
    }
    return w;
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.5;
    const int objects = 500;
    const PageWriter page = samplePage(objects);

    qint64 sum = 0;
    const double decode = rate(seconds, objects, [&] {
        PageReader r(page.cat, page.pnt);
        RecordView v;
        while (r.next(&v))
            sum += v.graphId + v.layer + (v.pointCount ? v.x(0) : 0);
        keep(sum);
    });

    // Decode into owned objects (points and property block copied), as the map store does.
    struct Owned
    {
        qint64 id;
        QVector<qint32> xy;
        QByteArray props;
    };
    QVector<Owned> owned(objects);
    const double decodeOwned = rate(seconds, objects, [&] {
        PageReader r(page.cat, page.pnt);
        RecordView v;
        int i = 0;
        while (r.next(&v)) {
            Owned& o = owned[i++];
            o.id = v.graphId;
            o.xy.resize(2 * v.pointCount);
            std::memcpy(o.xy.data(), v.points, size_t(v.pointCount) * kPointSize);
            o.props = QByteArray(v.props, v.propSize);
        }
        keep(owned);
    });

    QVector<RecordView> views;
    {
        PageReader r(page.cat, page.pnt);
        RecordView v;
        while (r.next(&v))
            views.append(v);
    }
    const double encode = rate(seconds, objects, [&] {
        PageWriter w;
        w.reserve(objects, page.pnt.size() / kPointSize);
        for (const RecordView& v : views)
            w.add(v);
        keep(w.cat);
    });

    QByteArray copyCat(page.cat.size(), '\0'), copyPnt(page.pnt.size(), '\0');
    const double plain = rate(seconds, objects, [&] {
        std::memcpy(copyCat.data(), page.cat.constData(), size_t(page.cat.size()));
        std::memcpy(copyPnt.data(), page.pnt.constData(), size_t(page.pnt.size()));
        keep(copyCat);
        keep(copyPnt);
    });

    std::printf("mapstore codec decode: %.0f objects/s\n", decode);
    std::printf("mapstore codec decode owned: %.0f objects/s\n", decodeOwned);
    std::printf("mapstore codec encode: %.0f objects/s\n", encode);
    std::printf("mapstore codec plain copy: %.0f objects/s\n", plain);
    std::printf("mapstore codec decode ratio: %.3f\n", decode / plain);
    std::printf("mapstore codec decode owned ratio: %.3f\n", decodeOwned / plain);
    std::printf("mapstore codec encode ratio: %.3f\n", encode / plain);
    return 0;
}
