/*
 * Decides which names may serve as words of a scheme line, as file names or as both;
 * programFileOfPath() strips a leading "./" and puts the rest to the same file name test.
 */
#include "supervisor/schemenames/schemenames.h"

bool isSchemeWord(const QString& name)
{
    if (name.isEmpty())
        return false;
    // Control and zero-width characters: a name that shows as another, or as nothing.
    for (const QChar c : name) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    }
    return true;
}

bool isSafeBusName(const QString& name)
{
    return isSchemeWord(name) && isPlainFileName(name);
}

bool isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    for (const QChar c : name) {
        if (c != QLatin1Char('.'))
            return true;
    }
    return false;
}

QString programFileOfPath(const QString& path)
{
    // Only one "./" goes: "./Name" gives "Name", while "././Name" keeps a slash and gives an empty
    // string.
    const QString file = path.startsWith(QLatin1String("./")) ? path.mid(2) : path;
    return isPlainFileName(file) ? file : QString();
}
