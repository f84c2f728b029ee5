/*
 * Builds the Python source that drives the office through UNO, plus the JSON body data when the
 * body is written in blocks. The entry points create a Writer, put the prelude in its text and
 * append the lines that follow. For result tables, bodyLoopAndData() must run after the prelude
 * and before the first body(), because it defines the Python functions, loads the data and counts
 * the rows that body() refers to. Sections are written to the JSON in table order and body()
 * numbers its calls in the same order, so both walks over the tables must stay in step.
 */
#include "plugins/Report/export/officedocumentscript.h"

#include "plugins/Report/export/exporttablelayout.h"
#include "plugins/Report/export/officescriptprelude.h"

#include <QHash>
#include <QImage>
#include <QUuid>
#include <QtMath>

namespace {

// Strings from outside, such as titles and paths, pass through here before they are placed between
// double quotes in a script line.
QString esc(const QString& s)
{
    return ExportTableLayout::prepareStringForPython(s);
}

void jsonString(QByteArray& out, const QString& s)
{
    out += '"';
    for (const QChar ch : s) {
        const ushort u = ch.unicode();
        if (ch == QLatin1Char('"'))
            out += "\\\"";
        else if (ch == QLatin1Char('\\'))
            out += "\\\\";
        else if (u < 0x20 || u == 0x7f)
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0')).toLatin1();
        else
            out += QString(ch).toUtf8();
    }
    out += '"';
}

// The fixed loop of the data form: values of a block in one call, formats per range of equal cells,
// the document's views locked meanwhile (a text table otherwise lays itself out at every call).
const char* const kBodyLoop[] = {
    "",
    "import json",
    "exportRowsDone = 0",
    "def exportProgress(rows, total):",
    "\tglobal exportRowsDone",
    "\texportRowsDone = exportRowsDone + rows",
    "\tprint(\"progress {0} {1}\".format(exportRowsDone, total), flush=True)",
    "",
    "def exportRangeProperties(rng, kind, color, align, back, spreadsheet, numberFormat):",
    "\tproperties = {\"CharColor\": color, \"CharHeight\": 8}",
    "\tif kind == 0:",
    "\t\tproperties[\"CharWeight\"] = 100",
    "\tif kind == 2:",
    "\t\tproperties[\"NumberFormat\"] = numberFormat",
    "\tif spreadsheet:",
    "\t\tproperties.update({\"RotateAngle\": 0, \"HoriJustify\": 2 if align == 3 else align, \"VertJustify\": 2,",
    "\t\t                   \"CellBackColor\": back, \"TableBorder\": exportBorder(), \"IsTextWrapped\": False})",
    "\telse:",
    "\t\tproperties.update({\"CharRotation\": 0, \"ParaAdjust\": align, \"VertOrient\": 2, \"BackColor\": back})",
    "\tnames = tuple(sorted(properties))",
    "\ttry:",
    "\t\tsetAll = rng.setPropertyValues",
    "\texcept AttributeError:",
    "\t\tsetAll = None",
    "\tif setAll is not None:",
    "\t\tsetAll(names, tuple(properties[n] for n in names))",
    "\telse:",
    "\t\tfor n in names:",
    "\t\t\trng.setPropertyValue(n, properties[n])",
    "",
    "exportBorderStruct = None",
    "def exportBorder():",
    "\tglobal exportBorderStruct",
    "\tif exportBorderStruct is None:",
    "\t\tline = uno.createUnoStruct(\"com.sun.star.table.BorderLine\")",
    "\t\tline.InnerLineWidth = line.OuterLineWidth = 10",
    "\t\tb = uno.createUnoStruct(\"com.sun.star.table.TableBorder\")",
    "\t\tb.TopLine = b.BottomLine = b.LeftLine = b.RightLine = b.HorizontalLine = b.VerticalLine = line",
    "\t\tb.IsTopLineValid = b.IsBottomLineValid = b.IsLeftLineValid = b.IsRightLineValid = True",
    "\t\tb.IsHorizontalLineValid = b.IsVerticalLineValid = True",
    "\t\texportBorderStruct = b",
    "\treturn exportBorderStruct",
    "",
    "def writeBody(document, table, section, total, spreadsheet):",
    "\tdocument.lockControllers()",
    "\ttry:",
    "\t\twriteBodyLocked(document, table, section, total, spreadsheet)",
    "\tfinally:",
    "\t\tdocument.unlockControllers()",
    "",
    "def writeBodyLocked(document, table, section, total, spreadsheet):",
    "\tcolumns = section[\"columns\"]",
    "\tfirst = section[\"firstRow\"]",
    "\tfor block in section[\"blocks\"]:",
    "\t\tstart = block[\"row\"]",
    "\t\tvalues = block[\"values\"]",
    "\t\tif columns > 0 and len(values) > 0:",
    "\t\t\trows = tuple(tuple(\"\" if v is None else v for v in row) for row in values)",
    "\t\t\ttable.getCellRangeByPosition(0, first + start, columns - 1, first + start + len(values) - 1).setDataArray(rows)",
    "\t\texportProgress(len(values), total)",
    "\tnumberFormat = document.getNumberFormats().getFormatForLocale(4, document.CharLocale)",
    "\tfor r0, c0, r1, c1, kind, color, align, back in section[\"ranges\"]:",
    "\t\trng = table.getCellRangeByPosition(c0, first + r0, c1, first + r1)",
    "\t\texportRangeProperties(rng, kind, color, align, back, spreadsheet, numberFormat)",
    "",
};

// The format of one body cell, and the measure by which cells are joined into ranges. The cell's
// value is left out on purpose: cells holding 3 and 7 still share a range when kind, colours and
// alignment agree.
struct StyleKey {
    int kind = -1;  // -1: not written, 0 text, 1 whole number, 2 other number
    int color = 0;
    int align = 0;
    int back = 0;
    bool operator==(const StyleKey& o) const
    {
        return kind == o.kind && color == o.color && align == o.align && back == o.back;
    }
};

// Drops the alpha byte, so 0xff336699 becomes 0x336699. For a background, colour bits that are all
// zero become white; a foreground of zero stays black.
int rgbInt(QRgb c, bool background)
{
    // The test ignores alpha, so a fully transparent background and an opaque black one both end
    // up white.
    if (background && (c & 0xffffff) == 0)
        return 0xffffff;
    return int(c & 0xffffff);
}

} // namespace

// Collects the lines of one script; each table section reads its model through a layout.
class OfficeDocumentScript::Writer
{
public:
    explicit Writer(const Options& o) : options(o) {}

    // Appends s unchanged plus a line feed. Python indentation has to be part of s, and nothing is
    // escaped here.
    void line(const QString& s = QString())
    {
        out.text += s;
        out.text += QLatin1Char('\n');
    }

    // Emits the Python functions once for the whole script, then fills out.data with one JSON
    // array element per table. It also sums out.rows over all tables, which body() later passes as
    // the progress total, so the percentage runs over the whole export and not per table.
    void bodyLoopAndData(const QVector<const ExportTable*>& tables)
    {
        // With one call per cell, data stays empty and rows stays 0; the runner then writes no
        // data file.
        if (options.body != Body::DataBlocks)
            return;
        // The Python loop writes the values of each block first and the formats after all blocks.
        // None becomes an empty string before setDataArray. Properties are set in one call with
        // sorted names, as the UNO multi-property interface requires, and one by one where the
        // range lacks that call. The unlock sits in a finally branch, so an exception does not
        // leave the document's views locked.
        for (const char* l : kBodyLoop)
            line(QString::fromUtf8(l));
        // The path is fixed in the script text, so the data has to be stored at exactly
        // options.dataPath before the script runs.
        line(QStringLiteral("with open(\"%1\", encoding=\"utf-8\") as exportFile:").arg(esc(options.dataPath)));
        line(QStringLiteral("\texportData = json.load(exportFile)"));
        line();
        // Without tables the result is still an empty array, not empty data, so the file that the
        // script opens is there.
        out.data = "[";
        for (int i = 0; i < tables.size(); ++i) {
            if (i > 0)
                out.data += ",\n";
            sectionData(*tables.at(i));
            out.rows += tables.at(i)->rows;
        }
        out.data += "]\n";
    }

    // The body: one call per cell, or one call of the fixed loop on the section's data.
    void body(const ExportTableLayout& layout, const ExportTable& table, bool spreadsheet)
    {
        // Here the layout delivers the finished lines, and neither the section counter nor the
        // data is touched.
        if (options.body == Body::CellCalls) {
            out.text += layout.bodyLines();
            return;
        }
        // The loop only addresses cells that exist, so the body rows are inserted below the header
        // before it is called.
        line(QStringLiteral("table.getRows().insertByIndex(%1,%2) ").arg(layout.headerRowCount()).arg(table.rows));
        // The arguments are filled in order: document variable, section index, total rows of all
        // tables, and the flag that selects cell or paragraph properties. For the second of two
        // tables with 300 and 200 rows, a spreadsheet gets writeBody(calcDocument, table,
        // exportData[1], 500, True).
        line(QStringLiteral("writeBody(%1, table, exportData[%2], %3, %4)")
                 .arg(spreadsheet ? QStringLiteral("calcDocument") : QStringLiteral("writerDocument"))
                 .arg(section++)
                 .arg(out.rows)
                 .arg(spreadsheet ? QStringLiteral("True") : QStringLiteral("False")));
        line();
    }

    Script finish() { return out; }

    Options options;
    Script out;

private:
    // Writes one table as a JSON object with the keys that writeBodyLocked reads: firstRow,
    // columns, blocks and ranges. The first pass classifies each cell, the second writes the
    // values, and the ranges come last. t.cells must hold rows times columns entries, row by row.
    void sectionData(const ExportTable& t)
    {
        // Rows in blocks and ranges count from the first body row; the loop adds firstRow. With
        // two header rows, a block starting at 500 begins at table row 502.
        const int headerRows = ExportTableLayout(t).headerRowCount();
        out.data += "{\"firstRow\":" + QByteArray::number(headerRows) + ",\"columns\":" + QByteArray::number(t.columns)
            + ",\"blocks\":[";
        // Cells start with kind -1 and keep it when they are not present, or when they are empty
        // and not marked as text. They are written as null and get no format range.
        QVector<StyleKey> keys(t.rows * t.columns);
        QVector<QString> literals(t.rows * t.columns);
        // The alignment carries from one present cell to the next, across row ends too, because
        // each result is handed to the next odtAlignment() call. The cells therefore have to be
        // visited in row order, and empty present cells take part.
        int align = 0;
        for (int i = 0; i < t.rows * t.columns; ++i) {
            const ExportCell& c = t.cells.at(i);
            if (!c.present)
                continue;
            align = ExportTableLayout::odtAlignment(c.alignment, align);
            StyleKey& k = keys[i];
            QString literal;
            // A cell marked as text stays text even if it looks like a number, and so does any
            // text that numberLiteral() refuses. In this branch the original cell text is written
            // later, not the literal.
            if (c.asText || (!c.text.isEmpty() && !ExportTableLayout::numberLiteral(c.text, &literal)))
                k.kind = 0;
            else if (!c.text.isEmpty()) {
                const double v = literal.toDouble();
                // Decides whether the loop sets a number format: a literal of 12 or 12.0 gives
                // kind 1 and keeps the default, 12.5 gives kind 2 and gets the format.
                k.kind = v == std::floor(v) ? 1 : 2;
                // Kept beside the key and not in it, so that differing numbers do not break up a
                // format range.
                literals[i] = ExportTableLayout::jsonNumber(literal);
            }
            k.color = rgbInt(c.foreground, false);
            k.align = align;
            k.back = rgbInt(c.background, true);
        }
        // A block size of zero or less would never advance the loop below, so one row is the
        // minimum.
        const int block = qMax(1, options.blockRows);
        // 1200 rows in blocks of 500 give blocks at 0, 500 and 1000, the last with 200 rows. A
        // table without body rows gets an empty block list.
        for (int start = 0; start < t.rows; start += block) {
            const int end = qMin(t.rows, start + block);
            if (start > 0)
                out.data += ',';
            out.data += "{\"row\":" + QByteArray::number(start) + ",\"values\":[";
            for (int r = start; r < end; ++r) {
                out.data += r > start ? ",[" : "[";
                // Each row gets exactly t.columns entries, null included, since setDataArray
                // accepts only an array of the same shape as its range.
                for (int col = 0; col < t.columns; ++col) {
                    if (col > 0)
                        out.data += ',';
                    const int i = r * t.columns + col;
                    if (keys.at(i).kind == 0)
                        jsonString(out.data, t.cells.at(i).text);
                    else if (keys.at(i).kind > 0)
                        out.data += literals.at(i).toLatin1();
                    else
                        out.data += "null";
                }
                out.data += ']';
            }
            out.data += "]}";
        }
        out.data += "],\"ranges\":[";
        const QVector<Range> ranges = rangesOf(keys, t.rows, t.columns);
        for (int i = 0; i < ranges.size(); ++i) {
            const Range& g = ranges.at(i);
            // The order of these eight numbers is the order in which the Python loop unpacks them:
            // r0, c0, r1, c1, kind, color, align, back. Both have to change together.
            out.data += (i > 0 ? ",[" : "[") + QByteArray::number(g.r0) + ',' + QByteArray::number(g.c0) + ','
                + QByteArray::number(g.r1) + ',' + QByteArray::number(g.c1) + ',' + QByteArray::number(g.key.kind) + ','
                + QByteArray::number(g.key.color) + ',' + QByteArray::number(g.key.align) + ','
                + QByteArray::number(g.key.back) + ']';
        }
        out.data += "]}";
    }

    // A rectangle of equally formatted cells. Both corners are inclusive, and rows count from the
    // first body row.
    struct Range {
        int r0, c0, r1, c1;
        StyleKey key;
    };

    // Cells formatted alike as few rectangles: runs down each column, then runs of equal rows
    // side by side joined (each range is one property call in the office, costly in text tables).
    static QVector<Range> rangesOf(const QVector<StyleKey>& keys, int rows, int columns)
    {
        QVector<Range> out;
        // The first row is enough as a key, because runs within one column never share it.
        QHash<int, int> open;  // first row -> range reaching the previous column
        for (int col = 0; col < columns; ++col) {
            QHash<int, int> next;
            int r = 0;
            while (r < rows) {
                const StyleKey k = keys.at(r * columns + col);
                int last = r;
                while (last + 1 < rows && keys.at((last + 1) * columns + col) == k)
                    ++last;
                // Cells that are not written form runs too, but these yield no range and so also
                // end a rectangle reaching them from the left.
                if (k.kind >= 0) {
                    // No run of the previous column starts at this row when the value is -1.
                    int joined = open.value(r, -1);
                    if (joined >= 0 && out.at(joined).r1 == last && out.at(joined).key == k) {
                        out[joined].c1 = col;
                    } else {
                        joined = out.size();
                        out.append(Range{r, col, last, col, k});
                    }
                    // Recorded whether extended or new, so that the next column can go on from it.
                    next.insert(r, joined);
                }
                r = last + 1;
            }
            // Replaced, not merged: a range that this column did not continue is dropped, so no
            // rectangle can jump over a column.
            open = next;
        }
        return out;
    }

    // Index into exportData for the next body() call; it advances only in the data form.
    int section = 0;
};

// Appends, per table, the landscape switch, title, table with header, body and merges, the column
// width command and the picture. The header rows exist from initialize(); body rows are added
// afterwards.
OfficeDocumentScript::Script OfficeDocumentScript::textDocument(const QVector<const ExportTable*>& tables,
                                                                const QStringList& pictures, bool several,
                                                                const Options& options)
{
    Writer w(options);
    // An assignment, not an append: anything written to the text earlier would be lost.
    w.out.text = OfficeScriptPrelude::textDocument(options.pipe, options.needNewDocument, options.connectSeconds);
    w.bodyLoopAndData(tables);
    for (int i = 0; i < tables.size(); ++i) {
        const ExportTable& t = *tables.at(i);
        const ExportTableLayout layout(t);
        const int h = layout.headerRowCount();
        // The page style is shared by the pages that use it. The generated check on IsLandscape
        // keeps a second landscape table on the same style from swapping the sides back.
        if (t.landscape) {
            w.line();
            w.line(QStringLiteral("s = cursor.PageStyleName "));
            w.line(QStringLiteral("oStyle = writerDocument.StyleFamilies.getByName(\"PageStyles\").getByName(s)  "));
            // Both sides are read before either is set, otherwise the second assignment would copy
            // a value that was already changed.
            w.line(QStringLiteral("Height  = oStyle.Height "));
            w.line(QStringLiteral("Width = oStyle.Width "));
            w.line(QStringLiteral("if(oStyle.IsLandscape == False):"));
            w.line(QStringLiteral("    oStyle.setPropertyValue(\"IsLandscape\", True ) "));
            w.line(QStringLiteral("    oStyle.setPropertyValue(\"Width\", Height ) "));
            w.line(QStringLiteral("    oStyle.setPropertyValue(\"Height\", Width ) "));
            w.line(QStringLiteral("    cursor.setPropertyValue(\"PageDescName\", s) "));
            w.line();
        }
        // The title is added by concatenation, so a %1 inside it is not taken for a placeholder.
        // With several tables a Python line feed goes in front of it.
        w.line(QStringLiteral("insertFormatedText(text, cursor, \"") + (several ? QStringLiteral("\\n") : QString())
               + esc(t.title) + QStringLiteral("\", 0, \"Times New Roman\", 12, 200) "));
        w.line(QStringLiteral("table = createTable(writerDocument) "));
        // The table starts with the header rows only; the body inserts its own rows from index h.
        w.line(QStringLiteral("table.initialize(%1,%2) ").arg(h).arg(t.columns));
        w.line(QStringLiteral("text.insertTextContent(cursor, table, 0) "));
        w.line();
        w.line();
        w.out.text += layout.headerOdt();
        w.body(layout, t, false);
        w.out.text += layout.mergeOdt();
        // Indexes are inclusive: two header rows and ten body rows select rows 0 to 11. The
        // selection must come first, as the dispatched width command works on what is selected.
        w.line(QStringLiteral("writerDocument.getCurrentController().select(table.getCellRangeByPosition(0,0,%1,%2)) ")
                   .arg(t.columns - 1)
                   .arg(h + t.rows - 1));
        w.line(QStringLiteral("dispatcher.executeDispatch(frame, \".uno:SetOptimalColumnWidth\",\"\", 0, ()) "));
        w.line(QStringLiteral("writerDocument.getCurrentController().select(table) "));
        w.line(QStringLiteral("table.setPropertyValue( \"HoriOrient\",4) "));
        w.line();
        // value() gives an empty string past the end of the list, so pictures may be shorter than
        // tables.
        const QString picture = pictures.value(i);
        if (picture.isEmpty())
            continue;
        w.line();
        w.line(QStringLiteral("oShape = writerDocument.createInstance(\"com.sun.star.drawing.GraphicObjectShape\") "));
        w.line(QStringLiteral("OBitMap = writerDocument.createInstance( \"com.sun.star.drawing.BitmapTable\" )  "));
        // A name container refuses a name it already holds, so each picture of a document with
        // several tables gets a name of its own.
        const QString name = several
            ? QStringLiteral("background_") + QUuid::createUuid().toString(QUuid::WithoutBraces)
            : QStringLiteral("backgroud");
        w.line(QStringLiteral("OBitMap.insertByName(\"%1\",convertToURL(\"").arg(name) + esc(picture) + QStringLiteral("\")) "));
        w.line(QStringLiteral("Url = OBitMap.getByName(\"%1\") ").arg(name));
        w.line(QStringLiteral("oShape.GraphicURL = Url "));
        w.line(QStringLiteral("size = uno.createUnoStruct('com.sun.star.awt.Size') "));
        // A fixed size of 128.5 by 55 mm, whatever the proportions of the picture file.
        w.line(QStringLiteral("size.Width = 12850 "));
        w.line(QStringLiteral("size.Height = 5500 "));
        w.line(QStringLiteral("oShape.Size = size  "));
        w.line(QStringLiteral("text.insertTextContent(cursor,oShape,uno.Bool(0)) "));
    }
    return w.finish();
}

// Gives each table a sheet of its own. Header, body and merges are written as if the sheet had no
// title; the title row is inserted above them at the end, which shifts everything down by one.
OfficeDocumentScript::Script OfficeDocumentScript::spreadsheet(const QVector<const ExportTable*>& tables, bool several,
                                                               const Options& options)
{
    Writer w(options);
    w.out.text = OfficeScriptPrelude::spreadsheet(options.pipe, options.needNewDocument, options.connectSeconds);
    w.bodyLoopAndData(tables);
    for (const ExportTable* table : tables) {
        const ExportTable& t = *table;
        const ExportTableLayout layout(t);
        const int h = layout.headerRowCount();
        w.line(QStringLiteral("insertNewSheetByName(calcDocument.getSheets(), '%1')").arg(QStringLiteral("новый лист")));
        // The lines below work on the sheet at index 0, so they rely on insertNewSheetByName
        // having put the new sheet in front.
        w.line(QStringLiteral("calcDocument.getCurrentController().setActiveSheet(calcDocument.getSheets().getByIndex(0))"));
        w.line(QStringLiteral("table = calcDocument.getCurrentController().getActiveSheet()"));
        w.line();
        if (several) {
            if (t.landscape) {
                w.line(QStringLiteral("s = table.PageStyle  "));
                w.line(QStringLiteral("oStyle = calcDocument.StyleFamilies.getByName(\"PageStyles\").getByName(s)   "));
                w.line(QStringLiteral("Height  = oStyle.Height  "));
                w.line(QStringLiteral("Width = oStyle.Width  "));
                w.line(QStringLiteral("if(oStyle.IsLandscape == False):"));
                w.line(QStringLiteral("    oStyle.setPropertyValue(\"IsLandscape\", True )  "));
                w.line(QStringLiteral("    oStyle.setPropertyValue(\"Width\", Height )  "));
                w.line(QStringLiteral("    oStyle.setPropertyValue(\"Height\", Width )  "));
            }
            w.line();
        }
        w.out.text += layout.headerXls();
        w.body(layout, t, true);
        w.out.text += layout.mergeXls();
        // Has to follow the header, body and merge lines, because their row numbers do not count
        // the title row.
        w.line(QStringLiteral("table.getRows().insertByIndex(0,1) "));
        w.line(QStringLiteral("insertTextIntoCell(table, 0,  0, \"") + esc(t.title)
               + QStringLiteral("\", rgbColor(0,0,0), 0, 3, rgbColor(255,255,255), 200, True) "));
        w.line(QStringLiteral("mergeCells(table,0, 0, 0, %1) ").arg(t.columns));
        w.line();
        w.line(QStringLiteral("args = (makePropertyValue('aExtraWidth', 200),)"));
        // The last row is one more than in a text document because of the title row: two header
        // rows and ten body rows select rows 0 to 12.
        w.line(QStringLiteral("calcDocument.getCurrentController().select(table.getCellRangeByPosition(0,0,%1,%2)) ")
                   .arg(t.columns - 1)
                   .arg(h + t.rows));
        w.line(QStringLiteral("dispatcher.executeDispatch(frame, \".uno:SetOptimalColumnWidth\",\"\", 0, args)"));
    }
    return w.finish();
}

// Derives the size from the resolution stored in the image, in whole millimetres: 1000 pixels at
// 4000 dots per metre are 250 mm, returned as 25000.
QSize OfficeDocumentScript::pictureSize(const QString& path)
{
    QImage image;
    if (path.isEmpty() || !image.load(path))
        return QSize(0, 0);
    return QSize(image.widthMM() * 100, image.heightMM() * 100);
}

// Uses the prelude of text documents but no body loop, so the returned data is empty and the row
// count 0.
OfficeDocumentScript::Script OfficeDocumentScript::chartPicture(const ExportTable& table, const QString& picture,
                                                                QSize size, const Options& options)
{
    Writer w(options);
    w.out.text = OfficeScriptPrelude::textDocument(options.pipe, options.needNewDocument, options.connectSeconds);
    w.line(QStringLiteral("insertFormatedText(text, cursor, \"\\n") + esc(table.title) + QStringLiteral("\\n\")"));
    // The picture is only shrunk, keeping its proportions. In a new portrait document, 30000 by
    // 20000 turns the page, making the limits 24000 by 15000. The width limit gives 24000 by
    // 16000, then the height limit 22500 by 15000. An existing document keeps its page
    // orientation. A size of 0 x 0 fails each comparison, so the divisions are never reached.
    const QStringList lines = {
        QStringLiteral("oShape = writerDocument.createInstance(\"com.sun.star.drawing.GraphicObjectShape\")"),
        QStringLiteral("OBitMap = writerDocument.createInstance( \"com.sun.star.drawing.BitmapTable\")"),
        QStringLiteral("name = \"image_{0}\".format(random.uniform(1, 10))"),
        QStringLiteral("OBitMap.insertByName(name,convertToURL(\"") + esc(picture) + QStringLiteral("\"))"),
        QStringLiteral("Url = OBitMap.getByName(name)"),
        QStringLiteral("oShape.GraphicURL = Url"),
        QStringLiteral("size = uno.createUnoStruct('com.sun.star.awt.Size')"),
        QStringLiteral("size.Width = %1").arg(size.width()),
        QStringLiteral("size.Height = %1").arg(size.height()),
        QStringLiteral("s = cursor.PageStyleName"),
        QStringLiteral("oStyle = writerDocument.StyleFamilies.getByName(\"PageStyles\").getByName(s)"),
        QStringLiteral("if(oStyle.IsLandscape):"),
        QStringLiteral("    Height = 15000"),
        QStringLiteral("    Width = 24000"),
        QStringLiteral("else:"),
        QStringLiteral("    Height = 24000"),
        QStringLiteral("    Width = 15000"),
        QStringLiteral("if(size.Width > size.Height and isNewDocument):"),
        QStringLiteral("    tempWidth = oStyle.Width"),
        QStringLiteral("    oStyle.setPropertyValue(\"IsLandscape\", True)"),
        QStringLiteral("    oStyle.setPropertyValue(\"Width\", oStyle.Height)"),
        QStringLiteral("    oStyle.setPropertyValue(\"Height\", tempWidth)"),
        QStringLiteral("    cursor.setPropertyValue(\"PageDescName\", s)"),
        QStringLiteral("    temp = Height"),
        QStringLiteral("    Height = Width"),
        QStringLiteral("    Width = temp"),
        QStringLiteral("if(size.Width > Width):"),
        QStringLiteral("    size.Height = size.Height*Width/size.Width"),
        QStringLiteral("    size.Width = Width"),
        QStringLiteral("if(size.Height > Height):"),
        QStringLiteral("    size.Width = size.Width*Height/size.Height"),
        QStringLiteral("    size.Height = Height"),
        QStringLiteral("oShape.Size = size"),
        QStringLiteral("text.insertTextContent(cursor,oShape,uno.Bool(0))"),
        QStringLiteral("insertFormatedText(text, cursor, \"\\n\")"),
    };
    for (const QString& l : lines)
        w.line(l);
    return w.finish();
}
