#pragma once

// A server's command names as a list, made from an array of names kept beside its dispatch (the
// names it takes, those that write, those that only read).

#include <QByteArray>
#include <QList>

#include <cstddef>

template <std::size_t N>
QList<QByteArray> commandList(const char* const (&names)[N])
{
    QList<QByteArray> list;
    list.reserve(int(N));
    for (const char* name : names)
        list.append(QByteArray(name));
    return list;
}
