#pragma once

// Exact decimal arithmetic for meter registers. The archive keeps registers as numeric (the
// shortest decimal of the site's float), so differences and sums of them are exact decimals;
// doubles are made only for the wire, from the decimal text, so 1010.1 - 1000 travels as the
// double nearest 10.1 and not as 10.100000000000023.
//
// Fixed point with 12 decimal places in 128 bits: magnitudes up to about 1.7e26.

#include <QString>

class MeterDecimal
{
public:
    MeterDecimal() = default;

    // From a numeric's text ("1010.1", "-5", "0.000001", "1e+20"); invalid for anything else.
    // Places beyond the twelfth are rounded half away from zero.
    static MeterDecimal fromText(const QString& text);
    static MeterDecimal fromInt(qint64 v);

    bool isValid() const { return valid; }
    bool isZero() const { return units == 0; }
    bool isPositive() const { return units > 0; }
    bool isNegative() const { return units < 0; }

    MeterDecimal operator+(const MeterDecimal& o) const;
    MeterDecimal operator-(const MeterDecimal& o) const;
    MeterDecimal& operator+=(const MeterDecimal& o) { return *this = *this + o; }
    bool operator==(const MeterDecimal& o) const { return units == o.units; }
    bool operator!=(const MeterDecimal& o) const { return units != o.units; }
    bool operator<(const MeterDecimal& o) const { return units < o.units; }
    bool operator>(const MeterDecimal& o) const { return units > o.units; }

    // (this - part) * 100 / this, the share of this not covered by part, in percent, rounded
    // to 12 places; invalid when this is zero.
    MeterDecimal percentLeft(const MeterDecimal& part) const;

    // this * num / den, rounded half away from zero to 12 places; invalid when den is 0 or the
    // product does not fit.
    MeterDecimal scaled(qint64 num, qint64 den) const;

    // Shortest text: "10.1", "-995", "0".
    QString toText() const;
    // The double nearest the exact value.
    double toDouble() const;

private:
    __int128 units = 0;
    bool valid = true;
};
