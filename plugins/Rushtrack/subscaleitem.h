#pragma once

// One coloured interval of a time-scale band: from its first to its last second, inclusive.
// A plain value: the bands copy and sort them freely, and QML reads the properties.

#include <QColor>
#include <QMetaType>
#include <QString>

class SubscaleItem
{
    Q_GADGET
    Q_PROPERTY(quint64 timeStart READ timeStart CONSTANT)
    Q_PROPERTY(quint64 timeEnd READ timeEnd CONSTANT)
    Q_PROPERTY(int duration READ duration CONSTANT)
    Q_PROPERTY(QColor color READ color CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)

public:
    SubscaleItem() = default;
    SubscaleItem(quint64 timeStart, quint64 timeEnd, const QColor& color, const QString& description)
        : start(timeStart), end(timeEnd), fill(color), text(description)
    {
    }

    quint64 timeStart() const { return start; }
    quint64 timeEnd() const { return end; }
    int duration() const { return int(end - start); }
    QColor color() const { return fill; }
    QString description() const { return text; }

private:
    quint64 start = 0;
    quint64 end = 0;
    QColor fill;
    QString text;
};
Q_DECLARE_METATYPE(SubscaleItem)
