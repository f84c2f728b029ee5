#pragma once

// Writes a typed report answer back to its stream form: the twin of AnswerReader, driven by the
// same field list of each answer, so a decoded answer re-encodes to the very bytes it came from.

#include "servers/reckonengine/motionrecords.h"

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QString>
#include <QVector>

class AnswerWriter
{
public:
    static constexpr bool reading = false;

    explicit AnswerWriter(bool versioned = true);

    QByteArray bytes() const { return data; }
    bool ok() const { return true; }
    void fail(const QString&) {}

    void value(bool v) { out << v; }
    void value(qint16 v) { out << v; }
    void value(qint32 v) { out << v; }
    void value(quint32 v) { out << v; }
    void value(qint64 v) { out << v; }
    void value(double v) { out << v; }
    void value(const QString& v) { out << v; }
    void value(const QPoint& v) { out << qint32(v.x()) << qint32(v.y()); }
    template <typename T> void value(const QList<T>& v) { list(v); }
    template <typename T> void value(const QVector<T>& v) { list(v); }
    template <typename K, typename V> void value(const QPair<K, V>& v)
    {
        value(v.first);
        value(v.second);
    }

    template <typename L> void list(const L& items)
    {
        out << quint32(items.size());
        for (const auto& item : items)
            value(item);
    }
    template <typename K, typename V> void map(const QList<QPair<K, V>>& pairs) { list(pairs); }

    void segments(const QList<Segment>& list) { out << list; }
    void speedings(const QList<speeding>& list) { out << list; }

    template <typename B, typename F> void blocks(QList<B>& items, int, F write)
    {
        for (B& b : items)
            write(b);
    }
    // The fields after the last object; nothing when every list of them is empty (all counts
    // 0), as a server that has none to tell writes them.
    template <typename B, typename F> void trailing(QList<B>& items, F write)
    {
        const int mark = data.size();
        for (B& b : items)
            write(b);
        if (data.mid(mark).count('\0') == data.size() - mark) {
            data.truncate(mark);
            out.device()->seek(mark);
        }
    }
    void objectDone() {}

private:
    QByteArray data;
    QDataStream out;
};
