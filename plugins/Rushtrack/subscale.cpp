#include "plugins/Rushtrack/subscale.h"

#include <algorithm>
#include <map>

namespace {

struct Piece
{
    quint64 end;
    int item;
};

// Lays [start, end] over the pieces so far, cutting or removing what it covers.
void overlay(std::map<quint64, Piece>& pieces, quint64 start, quint64 end, int item)
{
    auto it = pieces.upper_bound(start);
    if (it != pieces.begin()) {
        auto prev = std::prev(it);
        if (prev->second.end >= start) {
            const Piece old = prev->second;
            if (prev->first < start)
                prev->second.end = start - 1;
            else
                it = pieces.erase(prev);
            if (old.end > end)
                pieces[end + 1] = Piece{old.end, old.item};
        }
    }
    it = pieces.lower_bound(start);
    while (it != pieces.end() && it->first <= end) {
        if (it->second.end > end) {
            const Piece rest{it->second.end, it->second.item};
            pieces.erase(it);
            pieces[end + 1] = rest;
            break;
        }
        it = pieces.erase(it);
    }
    pieces[start] = Piece{end, item};
}

} // namespace

Subscale::Subscale(const QString& name, const QList<SubscaleItem>& items, const QList<SubscaleEventItem>& events,
                   QObject* parent)
    : QObject(parent), title(name), intervals(items), marks(events)
{
    std::stable_sort(marks.begin(), marks.end(),
                     [](const SubscaleEventItem& a, const SubscaleEventItem& b) { return a.time() < b.time(); });
    std::map<quint64, Piece> pieces;
    for (int i = 0; i < intervals.size(); ++i) {
        const SubscaleItem& item = intervals.at(i);
        if (item.timeEnd() >= item.timeStart())
            overlay(pieces, item.timeStart(), item.timeEnd(), i);
    }
    spans.reserve(int(pieces.size()));
    for (const auto& p : pieces)
        spans.append(Span{p.first, p.second.end, p.second.item});
}

int Subscale::itemAt(quint64 t) const
{
    auto it = std::upper_bound(spans.cbegin(), spans.cend(), t, [](quint64 v, const Span& s) { return v < s.start; });
    if (it == spans.cbegin())
        return -1;
    --it;
    return t <= it->end ? it->item : -1;
}

QColor Subscale::colorByTime(quint64 t) const
{
    const int i = itemAt(t);
    return i < 0 ? QColor(Qt::transparent) : intervals.at(i).color();
}

int Subscale::durationByTime(quint64 time, quint64 timefrom) const
{
    const int i = itemAt(time);
    if (i < 0)
        return 0;
    const SubscaleItem& item = intervals.at(i);
    return item.timeStart() < timefrom ? int(item.timeEnd() - timefrom) : item.duration();
}

QList<int> Subscale::eventListIndex(quint64 from, quint64 to) const
{
    QList<int> out;
    auto it = std::lower_bound(marks.cbegin(), marks.cend(), from,
                               [](const SubscaleEventItem& e, quint64 v) { return e.time() < v; });
    for (; it != marks.cend() && it->time() <= to; ++it)
        out << int(it - marks.cbegin());
    return out;
}

quint64 Subscale::eventTimeByIndex(int i) const
{
    return i >= 0 && i < marks.size() ? marks.at(i).time() : 0;
}

QString Subscale::eventTextByIndex(int i) const
{
    return i >= 0 && i < marks.size() ? marks.at(i).text() : QString();
}

QString Subscale::eventIconUrlByIndex(int i) const
{
    return i >= 0 && i < marks.size() ? marks.at(i).url() : QString();
}

QString Subscale::eventColorByIndex(int i) const
{
    return i >= 0 && i < marks.size() ? marks.at(i).colorname() : QStringLiteral("#ffffff");
}

int Subscale::eventWeightByIndex(int i) const
{
    return i >= 0 && i < marks.size() ? marks.at(i).weight() : 0;
}
