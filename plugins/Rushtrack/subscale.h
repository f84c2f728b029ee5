#pragma once

// One band of the time scale: its coloured intervals and its event marks. Lookups by time use
// the intervals flattened once into disjoint spans in time order (a later interval wins the
// seconds it shares with an earlier one) and a binary search, so memory follows the number of
// intervals, never the length of the period.

#include "plugins/Rushtrack/subscaleeventitem.h"
#include "plugins/Rushtrack/subscaleitem.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QVector>

class Subscale : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)

public:
    Subscale(const QString& name, const QList<SubscaleItem>& items, const QList<SubscaleEventItem>& events,
             QObject* parent = nullptr);

    QString name() const { return title; }
    const QList<SubscaleItem>& items() const { return intervals; }
    const QList<SubscaleEventItem>& events() const { return marks; }

    // The interval covering second t, or -1.
    int itemAt(quint64 t) const;

    Q_INVOKABLE QColor colorByTime(quint64 t) const;
    Q_INVOKABLE int durationByTime(quint64 time, quint64 timefrom) const;
    Q_INVOKABLE QList<int> eventListIndex(quint64 from, quint64 to) const;
    Q_INVOKABLE quint64 eventTimeByIndex(int i) const;
    Q_INVOKABLE QString eventTextByIndex(int i) const;
    Q_INVOKABLE QString eventIconUrlByIndex(int i) const;
    Q_INVOKABLE QString eventColorByIndex(int i) const;
    Q_INVOKABLE int eventWeightByIndex(int i) const;

private:
    struct Span
    {
        quint64 start;
        quint64 end; // inclusive
        int item;
    };

    QString title;
    QList<SubscaleItem> intervals;
    QList<SubscaleEventItem> marks; // in time order
    QVector<Span> spans;            // disjoint, in time order
};
