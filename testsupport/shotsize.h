#pragma once

// The window size of a picture program: TESSIL_SHOT_SIZE "WIDTHxHEIGHT" (e.g. 1280x860) when it
// reads as one, else the program's own.

#include <QByteArray>
#include <QSize>
#include <QtGlobal>

inline QSize shotSize(const QSize& fallback)
{
    const QByteArray text = qgetenv("TESSIL_SHOT_SIZE");
    const QList<QByteArray> parts = text.split('x');
    if (parts.size() != 2)
        return fallback;
    bool okW = false;
    bool okH = false;
    const int w = parts.at(0).toInt(&okW);
    const int h = parts.at(1).toInt(&okH);
    return okW && okH && w >= 320 && h >= 240 && w <= 8192 && h <= 8192 ? QSize(w, h) : fallback;
}
