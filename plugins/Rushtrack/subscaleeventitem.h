#pragma once

// One event mark of a time-scale band: its time, tool-tip text, icon (a path relative to the
// QML folder), box colour and stacking weight (a higher weight is drawn on top).

#include <QString>

class SubscaleEventItem
{
public:
    SubscaleEventItem() = default;
    SubscaleEventItem(quint64 time, const QString& url, const QString& colorname, const QString& text, int weight)
        : at(time), icon(url), colour(colorname), tip(text), stack(weight)
    {
    }
    virtual ~SubscaleEventItem() = default;
    SubscaleEventItem(const SubscaleEventItem&) = default;
    SubscaleEventItem& operator=(const SubscaleEventItem&) = default;

    quint64 time() const { return at; }
    QString text() const { return tip; }
    QString url() const { return icon; }
    QString colorname() const { return colour; }
    int weight() const { return stack; }

private:
    quint64 at = 0;
    QString icon;
    QString colour;
    QString tip;
    int stack = 0;
};
