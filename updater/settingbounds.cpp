/*
 * Turns a raw setting into a whole number within bounds and a verdict on it, which note() then
 * words for the run log together with the number used.
 */
#include "updater/settingbounds.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// A value with a comma reads as a list.
QString rawText(const QVariant& raw)
{
    return raw.type() == QVariant::StringList ? raw.toStringList().join(QLatin1Char(',')) : raw.toString();
}

} // namespace

SettingBounds::Verdict SettingBounds::read(const QVariant& raw, qint64 fallback, qint64 least, qint64 most, qint64* value)
{
    *value = fallback;
    // A key that is there with nothing after its equals sign is valid, so it goes on and ends as
    // NotWhole.
    if (!raw.isValid())
        return Missing;
    const QString text = rawText(raw).trimmed();
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    if (!ok) {
        // Digits past the range of a number are absurd, not malformed.
        static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
        if (!digits.match(text).hasMatch())
            return NotWhole;
        // Past the range the sign alone decides: twenty nines with a minus give Below and the
        // fallback, without it the most.
        if (text.startsWith(QLatin1Char('-')))
            return Below;
        *value = most;
        return Above;
    }
    // Too small a number falls back instead of rising to the least: with 30, 1 and 3600, 0 gives
    // 30, while 3601 gives 3600.
    if (number < least)
        return Below;
    if (number > most) {
        *value = most;
        return Above;
    }
    *value = number;
    return Taken;
}

QString SettingBounds::note(Verdict verdict, const QString& key, const QVariant& raw, qint64 least, qint64 most,
                            qint64 used, const QString& unit)
{
    const QString head = QStringLiteral("%1 = \"%2\"").arg(key, rawText(raw));
    const QString tail = QStringLiteral("%1 %2 are used.").arg(used).arg(unit);
    switch (verdict) {
    case NotWhole:
        return QStringLiteral("%1 is not a whole number: %2").arg(head, tail);
    case Below:
        return QStringLiteral("%1 is below the least of %2 %3: %4").arg(head).arg(least).arg(unit, tail);
    case Above:
        return QStringLiteral("%1 is above the most of %2 %3: %4").arg(head).arg(most).arg(unit, tail);
    case Missing:
    case Taken:
        break;
    }
    return QString();
}
