/*
 * Turns scheme records into lines and reads them back field by field from a UTF-8 text stream.
 */
#include "supervisor/schemenames/schemefile.h"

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
    in.skipWhiteSpace();
    if (in.atEnd())
        return End;
    // Line breaks count as white space here, so a record that lacks its last number takes the
    // first word of the next line and fails unless that is a number.
    record = SchemeRecord();
    in >> record.program >> record.busName >> record.x >> record.y >> record.width >> record.height
        >> record.pointX >> record.pointY;
    return in.status() == QTextStream::Ok ? Record : Error;
}
