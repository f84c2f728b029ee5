#pragma once

// Reading the text fields of device sentences in place: fields cut at a separator, whole-field
// numbers (a field that is not entirely a number is no number), and positions written as degrees
// and decimal minutes ("5545.1234", "03730.5000").

#include <QByteArray>

struct TextFields
{
    static constexpr int Max = 40;
    const char* data = nullptr;
    int count = 0; // every field, even beyond Max
    int off[Max];
    int len[Max];

    TextFields() = default;
    TextFields(const char* d, int n, char separator) { split(d, n, separator); }
    void split(const char* d, int n, char separator);

    bool has(int f) const { return f < count && f < Max; }
    const char* at(int f) const { return has(f) ? data + off[f] : ""; }
    int size(int f) const { return has(f) ? len[f] : 0; }
    bool is(int f, const char* text) const;
    QByteArray raw(int f) const { return has(f) ? QByteArray::fromRawData(data + off[f], len[f]) : QByteArray(); }
};

// An optionally signed decimal integer that is the whole text (at most 18 digits).
bool textInteger(const char* p, int n, qint64& value);
// The same, or 0.
qint64 textIntegerOr0(const char* p, int n);
// Hexadecimal digits that are the whole text (at most 8), or false.
bool textHex(const char* p, int n, quint32& value);
// An optionally signed decimal number with an optional fraction ("10", "-3.5", "0.25") that is
// the whole text.
bool textDecimal(const char* p, int n, double& value);
double textDecimalOr0(const char* p, int n);

// Degrees in the first degreeDigits characters, decimal minutes in the rest, in 1e-7 degree
// truncated toward zero (the minutes read exactly, so 45.1234' is never one unit short). False
// when the text is not that or the result lies beyond limitDegrees.
bool textDegreesMinutes(const char* p, int n, int degreeDigits, int limitDegrees, qint64& units);
