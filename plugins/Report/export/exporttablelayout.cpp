/*
 * Turns a copied table into the script lines that fill an office table. The constructor flattens
 * the header tree into a list of captions with their positions, and headerOdt() and headerXls()
 * write their lines from that list. bodyLines() and bodyMerges() read the cells directly and shift
 * each row down by headerRows. Text documents and spreadsheets differ in how a caption's cell is
 * addressed, in the alignment codes of captions and in how merged columns are counted.
 */
#include "plugins/Report/export/exporttablelayout.h"

#include "plugins/Report/views/kvitemmodel.h"

#include <QRegularExpression>
#include <QtMath>

namespace {

// Header rows a caption needs: 0 for a gap, 1 for a leaf, 2 for a caption whose children are all
// leaves.
int depthOf(const ExportHeaderCell& c)
{
    if (!c.present)
        return 0;
    int deepest = 0;
    for (const ExportHeaderCell& child : c.children)
        deepest = qMax(deepest, depthOf(child));
    return 1 + deepest;
}

// A leaf reports 0 and its parent counts that as 1, as it does a gap. A caption over one leaf and
// one child with two leaves gives 1 + 2 = 3.
int leavesOf(const ExportHeaderCell& c)
{
    if (c.children.isEmpty())
        return 0;
    int n = 0;
    for (const ExportHeaderCell& child : c.children) {
        const int k = leavesOf(child);
        n += k > 0 ? k : 1;
    }
    return n;
}

bool groupComplete(const QVector<ExportHeaderCell>& group)
{
    for (const ExportHeaderCell& c : group) {
        if (!c.present)
            return false;
    }
    return true;
}

} // namespace

// The table is kept by reference and the captions point into its header, so it must outlive the
// layout and its header must not change meanwhile.
ExportTableLayout::ExportTableLayout(const ExportTable& t)
    : table(t)
{
    // The depth must be known before walk(), which uses it to stretch leaves down to the last
    // header row.
    for (const ExportHeaderCell& c : t.header)
        headerRows = qMax(headerRows, depthOf(c));
    int column = 0;
    walk(t.header, 0, &column);
    // A text-document table loses a box for every column a caption merges in its row, while a leaf
    // merged downwards keeps its covered boxes in the rows below.
    for (Caption& c : list) {
        // Counts the boxes left of this caption: captions in its own row and leaves reaching down
        // from rows above. With leaf A, caption B over B1 and B2, and leaf C, C stands in column 3
        // but is box 2, as B counts once; B2 is box 2, after A and B1.
        int index = 0;
        for (const Caption& other : qAsConst(list)) {
            if (other.column < c.column && (other.row == c.row || (other.splitColumn == 0 && other.row < c.row)))
                ++index;
        }
        c.boxIndex = index;
    }
}

// Lists the captions depth first. The column counter is shared by the whole recursion and moves by
// one for each leaf or gap, written or not, so later captions stay above their own columns.
void ExportTableLayout::walk(const QVector<ExportHeaderCell>& group, int row, int* column)
{
    // Below the top level a group with a gap writes nothing; a gap still takes one column.
    const bool writeGroup = row == 0 || groupComplete(group);
    // Each sibling group starts from code 3 again; within it, a caption with no known alignment
    // repeats its left neighbour's.
    int odt = 3;
    int xls = 3;
    for (const ExportHeaderCell& cell : group) {
        if (!cell.present) {
            ++*column;
            continue;
        }
        Caption c;
        c.cell = &cell;
        c.row = row;
        c.column = *column;
        c.splitColumn = leavesOf(cell);
        // In a header of 3 rows a leaf in row 0 spans 2 further rows and one in row 2 spans none;
        // a caption with children stays one row high.
        c.splitRow = c.splitColumn == 0 ? headerRows - row - 1 : 0;
        odt = c.odtAlignment = odtAlignment(cell.alignment, odt);
        xls = c.xlsAlignment = xlsAlignment(cell.alignment, xls);
        if (writeGroup)
            list.append(c);
        // A written caption leaves the counting to its children; an unwritten one is skipped by
        // its leaf count, which moves the counter equally far.
        if (cell.children.isEmpty()) {
            ++*column;
        } else if (writeGroup) {
            walk(cell.children, row + 1, column);
        } else {
            *column += c.splitColumn;
        }
    }
}

int ExportTableLayout::odtAlignment(int alignment, int previous)
{
    // The whole value must match: 1 combined with another flag, such as 129, is not recognised and
    // keeps the previous code.
    switch (alignment) {
    case 2: return 1;
    case 132: return 3;
    case 1: return 0;
    default: return previous;
    }
}

int ExportTableLayout::xlsAlignment(int alignment, int previous)
{
    switch (alignment) {
    case 2: return 3;
    case 132: return 2;
    case 1: return 1;
    default: return previous;
    }
}

QString ExportTableLayout::colourText(QRgb colour, bool background)
{
    // 0 also stands for a missing brush, so an uncoloured cell would otherwise be painted black.
    if (background && (colour & 0xffffff) == 0)
        return QStringLiteral("255,255,255");
    return QStringLiteral("%1,%2,%3").arg(qRed(colour)).arg(qGreen(colour)).arg(qBlue(colour));
}

// Works through the text once, character by character, so an added backslash is not escaped again.
// A tab becomes \x09; characters beyond ASCII pass unchanged.
QString ExportTableLayout::prepareStringForPython(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        if (ch == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (ch == QLatin1Char('"'))
            out += QLatin1String("\\\"");
        else if (ch == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (ch == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (u < 0x20 || u == 0x7f)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += ch;
    }
    return out;
}

// "1 234.50" gives 1234.50, while "1,5" and "-007" stay text. The literal is written only on
// success.
bool ExportTableLayout::numberLiteral(const QString& text, QString* literal)
{
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(?:([0-9]+)(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    QString s = text;
    s.remove(QLatin1Char(' '));
    const QRegularExpressionMatch m = number.match(s);
    if (!m.hasMatch())
        return false;
    // 007 is no number literal (and a code with leading zeros is meant as text).
    const QString integerPart = m.captured(1);
    if (integerPart.size() > 1 && integerPart.startsWith(QLatin1Char('0')))
        return false;
    // A value the office cannot hold (1e999) would end the script: it stays text.
    if (!qIsFinite(s.toDouble()))
        return false;
    if (literal)
        *literal = s;
    return true;
}

// Expects what numberLiteral() accepted: "+.5" becomes 0.5, "-5." becomes -5.0 and "2.e3" becomes
// 2.0e3.
QString ExportTableLayout::jsonNumber(const QString& literal)
{
    QString s = literal;
    if (s.startsWith(QLatin1Char('+')))
        s.remove(0, 1);
    const int sign = s.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (s.mid(sign, 1) == QLatin1String("."))
        s.insert(sign, QLatin1Char('0'));
    const int dot = s.indexOf(QLatin1Char('.'));
    if (dot >= 0 && (dot + 1 == s.size() || !s.at(dot + 1).isDigit()))
        s.insert(dot + 1, QLatin1Char('0'));
    return s;
}

// The piece enters the script unescaped, so it has to match this call up to the comma before the
// text, which headerOdt() then adds.
bool ExportTableLayout::isHeadCall(const QString& head)
{
    static const QRegularExpression call(QStringLiteral("^insertTextIntoCell\\(table, *[0-9]{1,6}, *[0-9]{1,6}, *$"));
    return call.match(head).hasMatch();
}

// Accepts a run of merge calls, one per line, with the last line end optional. An empty tail
// matches too.
bool ExportTableLayout::isTailCall(const QString& tail)
{
    static const QRegularExpression calls(
        QStringLiteral("^(?:mergeCells\\(table, *[0-9]{1,6}, *[0-9]{1,6}, *[0-9]{1,6}, *[0-9]{1,6}\\) *\\n)*"
                       "(?:mergeCells\\(table, *[0-9]{1,6}, *[0-9]{1,6}, *[0-9]{1,6}, *[0-9]{1,6}\\) *\\n?)?$"));
    return calls.match(tail).hasMatch();
}

QString ExportTableLayout::headOf(const Caption& c) const
{
    if (isHeadCall(c.cell->scriptHead))
        return c.cell->scriptHead;
    return QStringLiteral("insertTextIntoCell(table, %1,  %2,").arg(c.row).arg(c.boxIndex);
}

QString ExportTableLayout::tailOf(const Caption& c) const
{
    // An empty tail is kept as it is, so such a caption gets no merge; the computed one replaces a
    // tail of another form.
    if (isTailCall(c.cell->scriptTail))
        return c.cell->scriptTail;
    // Counts the columns beyond the first: a caption over 3 columns gives 2, a leaf 0.
    const int dx = qMax(c.splitColumn - 1, 0);
    if (dx == 0 && c.splitRow == 0)
        return QString();
    return QStringLiteral("mergeCells(table,%1, %2, %3, %4) \n").arg(c.row).arg(c.boxIndex).arg(c.splitRow).arg(dx);
}

QString ExportTableLayout::headerOdt() const
{
    QString out;
    for (const Caption& c : list) {
        const ExportHeaderCell& h = *c.cell;
        out += headOf(c);
        out += QLatin1Char('"') + prepareStringForPython(h.text) + QLatin1String("\", rgbColor(")
            + colourText(h.foreground, false) + QLatin1String("), ") + QString::number(h.vertical ? 900 : 0)
            + QLatin1String(", ") + QString::number(c.odtAlignment) + QLatin1String(", rgbColor(")
            + colourText(h.background, true) + QLatin1String(")) \n");
        // Each merge directly follows its caption, because the box index of a later caption counts
        // those to its left as merged.
        out += tailOf(c);
    }
    return out;
}

QString ExportTableLayout::headerXls() const
{
    QString out;
    for (const Caption& c : list) {
        const ExportHeaderCell& h = *c.cell;
        // Addresses by column instead of box index and ignores the script pieces. The text is
        // joined after arg(), so a "%1" in a caption is not taken for a placeholder.
        out += QStringLiteral("insertTextIntoCell(table, %1,  %2, \"").arg(c.row).arg(c.column)
            + prepareStringForPython(h.text) + QLatin1String("\", rgbColor(") + colourText(h.foreground, false)
            + QLatin1String("), ") + QString::number(h.vertical ? 900 : 0) + QLatin1String(", ")
            + QString::number(c.xlsAlignment) + QLatin1String(", rgbColor(") + colourText(h.background, true)
            + QLatin1String(")) \n");
        // Written for leaves too, and with the full column count: 3 leaf columns give 3 here but 2
        // in tailOf().
        out += QStringLiteral("mergeCells(table,%1, %2, %3, %4) \n").arg(c.row).arg(c.column).arg(c.splitRow).arg(c.splitColumn);
    }
    return out;
}

QString ExportTableLayout::bodyLines() const
{
    QString out = QStringLiteral("table.getRows().insertByIndex(%1,%2) \n").arg(headerRows).arg(table.rows);
    int alignment = 0;
    for (int r = 0; r < table.rows; ++r) {
        for (int col = 0; col < table.columns; ++col) {
            const ExportCell& cell = table.cell(r, col);
            if (!cell.present)
                continue;
            // Carried from cell to cell across rows. It is updated before the empty-text test, so
            // a cell that writes nothing can still set the alignment of the next.
            alignment = odtAlignment(cell.alignment, alignment);
            const QString tail = QLatin1String(", rgbColor(") + colourText(cell.foreground, false) + QLatin1String("), 0, ")
                + QString::number(alignment) + QLatin1String(",rgbColor(") + colourText(cell.background, true)
                + QLatin1String(")) \n");
            QString literal;
            // An empty cell is left out unless it is marked as text; then an empty string is
            // written with its colours.
            if (!cell.asText && cell.text.isEmpty())
                continue;
            if (!cell.asText && numberLiteral(cell.text, &literal)) {
                QString line = QStringLiteral("insertValueIntoCell(table, %1,  %2,").arg(r + headerRows).arg(col) + literal + tail;
                // Blanks can go from the whole line because it holds only a number and no cell
                // text.
                line.remove(QLatin1Char(' '));
                out += line;
            } else {
                out += QStringLiteral("insertTextIntoCell(table, %1,  %2,\"").arg(r + headerRows).arg(col)
                    + prepareStringForPython(cell.text) + QLatin1Char('"') + tail;
            }
        }
    }
    out += QLatin1Char('\n');
    return out;
}

QString ExportTableLayout::bodyMerges(bool spreadsheet) const
{
    QString out;
    // Runs from the last cell back to the first, so a merge that removes boxes in a row leaves the
    // indexes of the cells still to come unchanged.
    for (int r = table.rows - 1; r >= 0; --r) {
        for (int col = table.columns - 1; col >= 0; --col) {
            int rows = 0;
            int columns = 0;
            // For a span of 2 rows and 3 columns the counts are 1 and 2 in a text document, 1 and
            // 3 in a spreadsheet.
            if (!KVItemModel::parseSpan(table.cell(r, col).span, &rows, &columns))
                continue;
            out += QStringLiteral("mergeCells(table,%1, %2, %3, %4) \n")
                       .arg(r + headerRows)
                       .arg(col)
                       .arg(rows - 1)
                       .arg(spreadsheet ? columns : columns - 1);
        }
    }
    return out;
}
