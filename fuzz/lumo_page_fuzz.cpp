// Page and sign bytes through the map view's loaders, then a globe, a flat and a hit draw of
// what was taken. Input: byte 0 splits the rest into "Cat" and "Pnt" (by its share of 256),
// byte 1 chooses the layer type of the page's first layer; sign bytes follow the marker "SIGN"
// when present (an outline for some sign layers, layer-table sign data for the others).
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <cstdlib>
#include <QtEndian>

#include "mapstore/codec/mapcodec.h"

#include "common/interfaces.h"
#include "plugins/Lumo/mapview.h"
#include "plugins/Lumo/vectormap.h"

// What the toolkit, the web engine and the font stack keep until exit is theirs, not a finding.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt5WebKit.so\nleak:libqoffscreen.so\nleak:libQt5Gui.so\nleak:libQt5Core.so\n"
           "leak:libQt5Widgets.so\nleak:libharfbuzz.so\nleak:libfontconfig.so\nleak:libglib-2.0.so\n"
           "leak:libicuuc.so\nleak:libfreetype.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    QByteArray rest(reinterpret_cast<const char*>(data) + 2, int(size) - 2);
    QByteArray signBytes;
    const int mark = rest.indexOf("SIGN");
    if (mark >= 0) {
        signBytes = rest.mid(mark + 4);
        rest.truncate(mark);
    }
    const int split = rest.size() * data[0] / 256;
    const QByteArray cat = rest.left(split), pnt = rest.mid(split);
    static int bytes = 0;
    static NSMap::TMapControl* view = [] {
        auto* v = new NSMap::TMapControl(&bytes, nullptr, nullptr);
        v->resize(160, 120);
        v->ReDraw();
        v->SetScale(2000, false);
        v->SetMapCoordinate(375000000, 557000000, false);
        v->bFromBase = true; // draw what was read, read nothing from disk
        return v;
    }();
    NSMap::MAPControl* mc = view->mapControl;
    mc->clear(view);
    // Layers of every kind, one with the fuzzed sign outline.
    static const int types[] = {1, 2, 3, 4, 5, 6, 7, 12, 15, 100};
    for (int i = 0; i < 10; ++i) {
        auto* p = new NSMap::LayerProperties;
        p->Number = i;
        p->Type = types[(i + data[1]) % 10];
        p->Kind = quint8(data[1] >> 4);
        if (p->isSignLayer() && (i & 1) && !signBytes.isEmpty()) {
            // Sign data as the layer table holds it: point form or graph-object blocks.
            NSMap::decodeLayerSign(signBytes, p);
        } else if (p->isSignLayer() && signBytes.size() >= 8) {
            const int k = qMin(signBytes.size() / 8, 64);
            p->signOutline.resize(4 + 2 * k);
            for (int j = 0; j < 2 * k; ++j)
                p->signOutline[4 + j] = qFromLittleEndian<qint32>(signBytes.constData() + 4 * j);
            p->signCount = k;
        }
        mc->layerProps << p;
    }
    mc->ReadMap(view, cat, pnt, make_page_id(2, 2, 1000, 1500), 2);
    QImage img(160, 120, QImage::Format_ARGB32);
    for (bool flat : {false, true}) {
        view->b2D = flat;
        view->GetMapPhoto2(&img, PhotoMap);
    }
    view->b2D = false;
    QList<qint64> ids;
    view->CheckMap(QPoint(80, 60), &ids);
    return 0;
}
