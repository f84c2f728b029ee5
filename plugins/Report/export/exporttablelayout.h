// Where the cells of a result table land in an office table and the script lines that put them
// there: header captions (positions, spans, colours, alignment), body cells as text or number,
// merges, and the escaping of every text that enters a script.
#pragma once

#include "plugins/Report/export/exporttable.h"

#include <QString>
#include <QVector>

class ExportTableLayout
{
public:
    // One header caption in the order the lines are written (depth first, left to right).
    struct Caption {
        const ExportHeaderCell* cell = nullptr;
        int row = 0;          // header row, 0 for a top-level caption
        int column = 0;       // office-table column of its first leaf
        int splitColumn = 0;  // leaf columns below it, 0 for a leaf
        int splitRow = 0;     // extra rows a leaf spans down to the last header row
        int boxIndex = 0;     // its cell index in its row of a text-document table
        int odtAlignment = 3;
        int xlsAlignment = 3;
    };

    explicit ExportTableLayout(const ExportTable& table);

    int headerRowCount() const { return headerRows; }
    const QVector<Caption>& captions() const { return list; }

    QString headerOdt() const;
    QString headerXls() const;
    // The body as one call per cell, starting with the line that adds the body rows.
    QString bodyLines() const;
    QString mergeOdt() const { return bodyMerges(false); }
    QString mergeXls() const { return bodyMerges(true); }

    // Text-document alignment code of a body or caption alignment, `previous` when not one of ours.
    static int odtAlignment(int alignment, int previous);
    static int xlsAlignment(int alignment, int previous);
    // "r,g,b"; a black background reads as white.
    static QString colourText(QRgb colour, bool background);
    // For a double-quoted script string: backslash, quote, line feed, carriage return, then every
    // other control character as \xNN (a NUL or stray control would end or break the literal).
    static QString prepareStringForPython(const QString& text);
    // The cell text as a number literal, blanks removed; false when it is none (ASCII digits only,
    // an integer part with a leading zero is text).
    static bool numberLiteral(const QString& text, QString* literal);
    // The same number spelled as JSON (no "+", no bare "." at either end).
    static QString jsonNumber(const QString& literal);
    // Whether a caption's script pieces are the calls the report bodies write.
    static bool isHeadCall(const QString& head);
    static bool isTailCall(const QString& tail);

private:
    void walk(const QVector<ExportHeaderCell>& group, int row, int* column);
    QString bodyMerges(bool spreadsheet) const;
    QString headOf(const Caption& c) const;
    QString tailOf(const Caption& c) const;

    const ExportTable& table;
    int headerRows = 0;
    QVector<Caption> list;
};
