#pragma once

// The text an ini file holds for one value, both ways, as QSettings writes and reads it:
// "@Rect(1 2 3 4)", "@Size(5 6)", "@Point(7 8)", "@ByteArray(...)", "@Invalid()", "@Variant(...)"
// for other types, a string that starts with "@" with the "@" doubled, lists joined by ",".
// Inside "@ByteArray(...)" and "@Variant(...)" bytes outside 20..7e are written "\xhh" and a
// backslash "\\", so the text holds no NUL (a settings list ends each text at its first NUL).
// The supervisor sends a server's settings in this form and the admin panel edits them typed, so
// a rectangle or a colour survives the round trip instead of arriving as an empty text.

#include <QString>
#include <QVariant>

namespace IniValue {

// The ini text of value. A list gives its items joined by "," (no quoting), as the panel shows it.
QString toText(const QVariant& value);

// The value an ini text stands for. Texts without a leading "@" stay strings. "@Variant(...)"
// is decoded only for the plain types an editor can show (numbers, texts, dates, colours,
// geometry); anything else, and a malformed "@" form, gives false in ok and the text as a string.
QVariant fromText(const QString& text, bool* ok = nullptr);

} // namespace IniValue
