/*
 * Writes and reads scheme records as words parted by white space, and checks the names that go
 * into them.
 */
#include "supervisor/schemefile.h"

QString SchemeRecord::line() const
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
        .arg(program, busName)
        .arg(x)
        .arg(y)
        .arg(width)
        .arg(height)
        .arg(pointX)
        .arg(pointY);
}

SchemeReader::SchemeReader(QIODevice* device)
    : in(device)
{
    in.setCodec("UTF-8");
}

SchemeReader::Status SchemeReader::next(SchemeRecord& record)
{
    // Skipped before the end test, so that a closing line break gives End and not Error.
    in.skipWhiteSpace();
    if (in.atEnd())
        return End;
    // Clears what an earlier call left in the record. The stream keeps its first bad status, so
    // once a read has failed no later call returns Record.
    record = SchemeRecord();
    in >> record.program >> record.busName >> record.x >> record.y >> record.width >> record.height
        >> record.pointX >> record.pointY;
    return in.status() == QTextStream::Ok ? Record : Error;
}

bool isSchemeWord(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        if (c.isSpace())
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
    // One character other than a dot is enough: ".conf" passes, ".." does not.
    for (const QChar c : name) {
        if (c != QLatin1Char('.'))
            return true;
    }
    return false;
}
