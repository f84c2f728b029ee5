#pragma once

// The scheme file "Settings/shema.conf": one server instance per line,
//   program busName x y width height pointX pointY
// fields separated by one blank, a line break between records and none after the last.
// The reader takes any white space between fields and also after the last record (hand-edited
// files often end with a line break).

#include "supervisor/schemenames/schemenames.h"

#include <QIODevice>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTextStream>

struct SchemeRecord
{
    QString program;
    QString busName;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int pointX = 0;
    int pointY = 0;

    QRect rect() const { return QRect(x, y, width, height); }
    QPoint point() const { return QPoint(pointX, pointY); }
    // The line as the writer puts it, without line break.
    QString line() const;
};

class SchemeReader
{
public:
    enum Status {
        Record, // one record read
        End,    // nothing but white space left
        Error,  // a field is missing or is not a number
    };

    explicit SchemeReader(QIODevice* device);
    Status next(SchemeRecord& record);

private:
    QTextStream in;
};
