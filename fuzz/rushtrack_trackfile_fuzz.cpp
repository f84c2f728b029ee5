// Feeds arbitrary bytes to the fast track player's "*.dat" reader as a file, then builds the
// tracks of what it read. A crash, a hang, a sanitizer report or an allocation sized by a count
// in the file is a finding; so is a whole file that, written back, no longer reads whole.

#include <cstddef>
#include <cstdint>

#include <QBuffer>

#include "plugins/Rushtrack/rushtrackroutebuilder.h"
#include "plugins/Rushtrack/rushtracktrackfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    RushtrackRouteData d;
    RushtrackTrackFile f;
    const bool whole = f.read(&buffer, &d);
    for (auto it = d.samples.constBegin(); it != d.samples.constEnd(); ++it)
        RushtrackRouteBuilder::build(it.key(), d, f.from, f.to, true, true);
    if (whole) {
        QByteArray out;
        QDataStream s(&out, QIODevice::WriteOnly);
        f.write(s, d);
        QBuffer back(&out);
        back.open(QIODevice::ReadOnly);
        RushtrackRouteData d2;
        RushtrackTrackFile g;
        if (!g.read(&back, &d2) || g.objects != f.objects)
            __builtin_trap();
    }
    return 0;
}
