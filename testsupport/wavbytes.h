#pragma once

// A short recording for tests of the recordings repository: a mono 8 kHz 8-bit PCM WAV of the
// given length (silence), whose duration players read from its header. Header only.

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

inline QByteArray silentWav(int ms)
{
    const quint32 samples = quint32(8 * ms);
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    s.writeRawData("RIFF", 4);
    s << quint32(36 + samples);
    s.writeRawData("WAVEfmt ", 8);
    s << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(8000) << quint16(1) << quint16(8);
    s.writeRawData("data", 4);
    s << samples;
    out.append(QByteArray(int(samples), char(128)));
    return out;
}
