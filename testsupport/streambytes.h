#pragma once

// The bytes of a QDataStream of version 11 (Qt_4_5), the form every payload between the programs
// takes: tests and benchmarks write the frames and answers they feed in with it.
//
//   const QByteArray data = streamBytes([](QDataStream& s) { s << qint16(1) << QByteArray("x"); });

#include <QByteArray>
#include <QDataStream>

#include <functional>

inline QByteArray streamBytes(const std::function<void(QDataStream&)>& fill)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    fill(s);
    return bytes;
}
