/*
 * Keeps a decimal as a signed 128-bit count of 10^-12 units beside a validity flag, and does its
 * arithmetic on that integer. Text is read digit by digit into a mantissa, which is then shifted
 * to twelve places. Sums and differences stay exact; ratios are divided out on unsigned
 * magnitudes, rounded there and given their sign last. Bad text, a zero divisor or an invalid
 * operand makes the result invalid instead of raising an error, so callers check the flag once at
 * the end of a calculation.
 */
#include "servers/metering/meterdecimal.h"

namespace {

constexpr int kPlaces = 12;
// One whole is 10^kPlaces stored units, so this and kPlaces must change together.
constexpr __int128 kScale = __int128(1000000000000LL);
// Above this the next decimal digit could overflow.
const __int128 kLimit = (~(__uint128_t(1) << 127)) / 10 - 10;

} // namespace

MeterDecimal MeterDecimal::fromInt(qint64 v)
{
    MeterDecimal d;
    // Needs no overflow check: a qint64 stays below 9.3e18, so the product stays below 9.3e30,
    // while 128 bits reach 1.7e38.
    d.units = __int128(v) * kScale;
    return d;
}

MeterDecimal MeterDecimal::fromText(const QString& text)
{
    MeterDecimal d;
    // Stays false until the last lines, so each early return refuses the text.
    d.valid = false;
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        negative = t[i++] == QLatin1Char('-');
    __int128 mantissa = 0;
    int fraction = -1; // digits after the point, -1 before it
    int digits = 0;
    int dropped = 0; // digits past what 128 bits hold, before the point
    int roundDigit = -1;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == QLatin1Char('.') && fraction < 0) {
            fraction = 0;
            continue;
        }
        if (!c.isDigit())
            break;
        ++digits;
        const int v = c.digitValue();
        // From here on digits no longer enter the mantissa. Before the point that makes the text
        // invalid; after it the first such digit is kept for rounding and the others are ignored.
        if (mantissa > kLimit) {
            if (fraction < 0)
                ++dropped;
            else if (roundDigit < 0)
                roundDigit = v;
            continue;
        }
        mantissa = mantissa * 10 + v;
        if (fraction >= 0)
            ++fraction;
    }
    if (digits == 0 || dropped > 0)
        return d;
    int exponent = 0;
    if (i < t.size() && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        bool ok = false;
        // toInt() must accept the whole rest of the text, so "1e" and "1e5x" are both refused.
        exponent = t.mid(i + 1).toInt(&ok);
        if (!ok || exponent > 40 || exponent < -40)
            return d;
    } else if (i != t.size()) {
        return d;
    }
    // value = mantissa * 10^(exponent - fraction); units = value * 10^kPlaces.
    int shift = kPlaces + exponent - qMax(fraction, 0);
    while (shift > 0) {
        if (mantissa > kLimit)
            return d;
        mantissa *= 10;
        --shift;
    }
    while (shift < 0) {
        // The digit cut last is the highest one dropped, and it alone decides the rounding:
        // "15e-13" has shift -1, leaves 1 with round digit 5 and ends as 2 units.
        roundDigit = int(mantissa % 10);
        mantissa /= 10;
        ++shift;
    }
    if (roundDigit >= 5)
        ++mantissa;
    d.units = negative ? -mantissa : mantissa;
    d.valid = true;
    return d;
}

MeterDecimal MeterDecimal::operator+(const MeterDecimal& o) const
{
    MeterDecimal d;
    // With an invalid operand the addition is not reached and units stay 0.
    d.valid = valid && o.valid && !__builtin_add_overflow(units, o.units, &d.units);
    return d;
}

MeterDecimal MeterDecimal::operator-(const MeterDecimal& o) const
{
    MeterDecimal d;
    d.valid = valid && o.valid && !__builtin_sub_overflow(units, o.units, &d.units);
    return d;
}

MeterDecimal MeterDecimal::percentLeft(const MeterDecimal& part) const
{
    MeterDecimal d;
    d.valid = false;
    if (!valid || !part.valid || units == 0)
        return d;
    __int128 left = 0;
    if (__builtin_sub_overflow(units, part.units, &left))
        return d;
    // left * 100 * 10^12 / units, as long division so the product never overflows.
    __int128 num = left;
    const __int128 den = units;
    bool negative = (num < 0) != (den < 0);
    __uint128_t n = num < 0 ? __uint128_t(-num) : __uint128_t(num);
    const __uint128_t m = den < 0 ? __uint128_t(-den) : __uint128_t(den);
    // With 3 left of 8, q starts at 0 and r at 300 eighths; that gives q = 37 and a rest of 4, and
    // the loop appends the digits 5, 0, 0 and so on for 37.5.
    __uint128_t q = n / m * 100;
    __uint128_t r = n % m * 100; // r < 100 m
    q += r / m;
    r %= m;
    for (int k = 0; k < kPlaces; ++k) {
        // Tested before each digit, so that q * 10 plus a digit still fits the signed result.
        if (q > __uint128_t(kLimit))
            return d;
        r *= 10;
        q = q * 10 + r / m;
        r %= m;
    }
    if (r * 2 >= m)
        ++q;
    d.units = negative ? -__int128(q) : __int128(q);
    d.valid = true;
    return d;
}

MeterDecimal MeterDecimal::scaled(qint64 num, qint64 den) const
{
    MeterDecimal d;
    d.valid = false;
    __int128 product = 0;
    if (!valid || den == 0 || __builtin_mul_overflow(units, __int128(num), &product))
        return d;
    const bool negative = (product < 0) != (den < 0);
    const __uint128_t n = product < 0 ? __uint128_t(-product) : __uint128_t(product);
    const __uint128_t m = den < 0 ? __uint128_t(-__int128(den)) : __uint128_t(den);
    // units already carry the twelve places, so the quotient does too: 1 scaled by 2/3 is 2 *
    // 10^12 / 3, rounded up to 0.666666666667.
    __uint128_t q = n / m;
    if ((n % m) * 2 >= m)
        ++q;
    d.units = negative ? -__int128(q) : __int128(q);
    d.valid = true;
    return d;
}

QString MeterDecimal::toText() const
{
    if (!valid)
        return QString();
    __uint128_t v = units < 0 ? __uint128_t(-units) : __uint128_t(units);
    QString digits;
    // Runs at least once, so zero gives the digit 0 and not an empty text.
    do {
        digits.prepend(QLatin1Char(char('0' + int(v % 10))));
        v /= 10;
    } while (v);
    // At least 13 digits leave one before the point: 5 units print as 0.000000000005.
    while (digits.size() <= kPlaces)
        digits.prepend(QLatin1Char('0'));
    QString whole = digits.left(digits.size() - kPlaces);
    QString frac = digits.right(kPlaces);
    while (frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    QString out = units < 0 ? QStringLiteral("-") : QString();
    out += whole;
    if (!frac.isEmpty())
        out += QLatin1Char('.') + frac;
    return out;
}

double MeterDecimal::toDouble() const
{
    if (!valid)
        return 0;
    // Converting units to double and then dividing would round twice; parsing the text rounds
    // once.
    return toText().toDouble();
}
