/*
 * Cuts a device sentence into fields and reads numbers out of them without copying a byte: split
 * records offsets and lengths into the caller's text, which must outlive the TextFields. The
 * number readers take a pointer and a length, as at(f) and size(f) give them, and accept a text
 * only as a whole. textDecimal and textDegreesMinutes share scaledDecimal, which computes in
 * integers.
 */
#include "receivers/skeleton/textfields.h"

#include <cstring>

// Runs one step past the last character so that the end closes a field too: "a,,b" gives offsets
// 0, 2, 3 and lengths 1, 0, 1, and an empty text gives one empty field.
void TextFields::split(const char* d, int n, char separator)
{
    data = d;
    count = 0;
    int start = 0;
    for (int i = 0; i <= n; ++i) {
        if (i == n || d[i] == separator) {
            if (count < Max) {
                off[count] = start;
                len[count] = i - start;
            }
            ++count;
            start = i + 1;
        }
    }
}

bool TextFields::is(int f, const char* text) const
{
    const int n = int(std::strlen(text));
    return has(f) && len[f] == n && std::memcmp(data + off[f], text, size_t(n)) == 0;
}

bool textInteger(const char* p, int n, qint64& value)
{
    bool negative = false;
    if (n > 0 && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
        --n;
    }
    // 18 digits stay below 2^63, so v cannot overflow; a lone sign has no digits left here.
    if (n <= 0 || n > 18)
        return false;
    qint64 v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        v = v * 10 + (p[i] - '0');
    }
    value = negative ? -v : v;
    return true;
}

qint64 textIntegerOr0(const char* p, int n)
{
    qint64 v = 0;
    return textInteger(p, n, v) ? v : 0;
}

bool textHex(const char* p, int n, quint32& value)
{
    if (n <= 0 || n > 8)
        return false;
    quint32 v = 0;
    for (int i = 0; i < n; ++i) {
        const char c = p[i];
        int d = 0;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * 16 + quint32(d);
    }
    value = v;
    return true;
}

namespace {

// [+-]digits[.digits] as the whole text, scaled by 1e9 (at most 9 whole digits, further
// decimals dropped).
bool scaledDecimal(const char* p, int n, qint64& scaled)
{
    int i = 0;
    bool negative = false;
    if (i < n && (p[i] == '+' || p[i] == '-'))
        negative = p[i++] == '-';
    qint64 v = 0;
    int whole = 0;
    while (i < n && p[i] >= '0' && p[i] <= '9') {
        // 9 whole digits and 9 decimals make at most 18 digits, which fit a qint64.
        if (++whole > 9)
            return false;
        v = v * 10 + (p[i++] - '0');
    }
    int decimals = 0;
    int fraction = 0;
    if (i < n && p[i] == '.') {
        ++i;
        while (i < n && p[i] >= '0' && p[i] <= '9') {
            if (decimals < 9) {
                v = v * 10 + (p[i] - '0');
                ++decimals;
            }
            ++fraction;
            ++i;
        }
    }
    if (i != n || whole + fraction == 0)
        return false;
    // "3.5" arrives here as 35 with one decimal and leaves as 3500000000.
    for (; decimals < 9; ++decimals)
        v *= 10;
    scaled = negative ? -v : v;
    return true;
}

} // namespace

bool textDecimal(const char* p, int n, double& value)
{
    qint64 scaled = 0;
    if (!scaledDecimal(p, n, scaled))
        return false;
    value = double(scaled) / 1e9;
    return true;
}

double textDecimalOr0(const char* p, int n)
{
    double v = 0;
    return textDecimal(p, n, v) ? v : 0;
}

bool textDegreesMinutes(const char* p, int n, int degreeDigits, int limitDegrees, qint64& units)
{
    if (n <= degreeDigits)
        return false;
    qint64 degrees = 0;
    for (int i = 0; i < degreeDigits; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        degrees = degrees * 10 + (p[i] - '0');
    }
    qint64 minutes = 0; // x 1e9
    // "-0" scales to 0, which is not negative, so the sign character is looked at as well.
    if (!scaledDecimal(p + degreeDigits, n - degreeDigits, minutes) || minutes < 0
        || p[degreeDigits] == '+' || p[degreeDigits] == '-')
        return false;
    // minutes x 1e9 -> 1e-7 degree: x 1e7 / 60 / 1e9
    units = degrees * 10000000 + minutes / 6000;
    // With two degree digits "5545.1234" gives 550000000 + 7520566 = 557520566; a result exactly
    // at the limit passes.
    return units <= qint64(limitDegrees) * 10000000;
}
