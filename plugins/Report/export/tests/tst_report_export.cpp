// Export scripts without an office: the table layout (positions, spans, alignment, escaping,
// numbers), the script pieces of the report bodies, and whole scripts of small tables compared
// with golden texts in data/ (EXPORT_GOLDEN_WRITE=1 rewrites them).
#include "plugins/Report/export/exportdialog.h"
#include "plugins/Report/export/exporttablelayout.h"
#include "plugins/Report/export/kvtableexporter.h"
#include "plugins/Report/export/officeexportrunner.h"
#include "plugins/Report/export/reportexportcommands.h"
#include "plugins/Report/export/officedocumentscript.h"
#include "plugins/Report/export/officescriptprelude.h"
#include "plugins/Report/export/tests/exportmodels.h"

#include "common/clientprompter.h"
#include "plugins/Report/views/kvexportsink.h"

#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QtTest>
#include <utility>

using namespace exportmodels;
using Body = OfficeDocumentScript::Body;

namespace {

// Two top-level captions, A over A1..A3, then the leaf B: two header rows, four columns.
void fillSplitHeader(Model& m)
{
    // Columns in the header tree count within the parent: B is item 1 of the top row, but its leaf
    // column is 3, because A's children take 0 to 2.
    QStandardItem* a = m.caption(0, QStringLiteral("A"));
    Model::child(a, 0, QStringLiteral("A1"));
    Model::child(a, 1, QStringLiteral("A2"));
    Model::child(a, 2, QStringLiteral("A3"));
    m.caption(1, QStringLiteral("B"));
    // The header is a model of its own, so the body has to be given its width, one column per
    // leaf, separately.
    m.setColumnCount(4);
}

// Returns the stored text that `actual` is compared with. When rewriting, `actual` is stored first
// and then read back, so the comparison passes. A file that cannot be opened gives an empty
// string, which fails against a script that has text.
QString golden(const QString& name, const QString& actual)
{
    const QString path = QStringLiteral(TEST_DATA_DIR "/") + name;
    if (qEnvironmentVariableIsSet("EXPORT_GOLDEN_WRITE")) {
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write(actual.toUtf8());
    }
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
}

// Fixed values keep the generated scripts the same from run to run; a golden text that carries one
// of them has to be rewritten when it changes here.
OfficeDocumentScript::Options options(Body body)
{
    OfficeDocumentScript::Options o;
    o.pipe = QStringLiteral("tessil_pipe");
    o.body = body;
    o.dataPath = QStringLiteral("/tmp/Quorbalin-1000/out_x.json");
    // Two is less than the three rows of the first table in wholeScripts, so its data does not fit
    // into one block.
    o.blockRows = 2;
    return o;
}

// Writes down what the export commands hand the exporter.
class RecordingSink : public KVExportSink
{
public:
    // One list for everything: exportCommands also appends its "show" and "save" entries here, so
    // a comparison checks the order of showing, saving and exporting as well as the arguments.
    QStringList calls;
    static QString names(const QList<KVItemModel*>& models)
    {
        QStringList n;
        // A null model is written as a word, so a wrong pointer shows up in the comparison and
        // does not crash the recorder.
        for (const KVItemModel* m : models)
            n.append(m ? m->objectName() : QStringLiteral("null"));
        return n.join(QLatin1Char(','));
    }
    void exportToOdt(KVItemModel* m, bool fresh, const QString& path) override
    {
        // The flag prints as 1 or 0, and an empty path leaves a blank at the end, which is why
        // expected entries such as "odt m0 new=1 " end in a space.
        calls << QStringLiteral("odt %1 new=%2 %3").arg(names({m})).arg(fresh).arg(path);
    }
    void exportToOdt(const QList<KVItemModel*>& m, const QStringList& paths, bool fresh) override
    {
        // The star marks the list version, so a list of one model still differs from a call with a
        // single model. Two empty paths join to ",".
        calls << QStringLiteral("odt* %1 new=%2 %3").arg(names(m)).arg(fresh).arg(paths.join(QLatin1Char(',')));
    }
    void exportToOds(KVItemModel* m, bool fresh) override { calls << QStringLiteral("ods %1 new=%2").arg(names({m})).arg(fresh); }
    void exportToOds(const QList<KVItemModel*>& m, bool fresh) override
    {
        calls << QStringLiteral("ods* %1 new=%2").arg(names(m)).arg(fresh);
    }
    // The first argument is not recorded, so no row of exportCommands checks its value.
    void exportGraphToOdt(bool, KVItemModel* m, const QString& path, bool fresh) override
    {
        calls << QStringLiteral("graph %1 new=%2 %3").arg(names({m})).arg(fresh).arg(path);
    }
};

// Answers the export dialog with the radio button named, or cancels it (empty name); counts warnings.
class DialogAnswer : public ClientPrompter
{
public:
    QString choice;
    // Counts dialogs that were cancelled too, which tells "asked and refused" from "never asked";
    // both leave the list of calls empty.
    int shown = 0;
    QStringList warnings;
    void warning(QWidget*, const QString&, const QString& text) override { warnings << text; }
    int exec(QDialog* dialog) override
    {
        ++shown;
        if (choice.isEmpty())
            return QDialog::Rejected;
        // The choice has to be the object name of a radio button in the dialog, as findChild()
        // returns null for an unknown name.
        dialog->findChild<QRadioButton*>(choice)->setChecked(true);
        // accept() sets the dialog's own result without an event loop or a visible window, and the
        // return value says the same to a caller that looks at that.
        dialog->accept();
        return QDialog::Accepted;
    }
};

} // namespace

// A slot whose name ends in _data fills the table for the slot without that ending, which then
// runs once per row. The names and types given to QFETCH have to match the columns declared there.
// The slots share no fields, so each builds its own models.
class TestReportExport : public QObject
{
    Q_OBJECT

private slots:
    void spreadsheetHeaderPlacesCaptions()
    {
        // A spans its three leaves in row 0 (merge 0 extra rows, 3 columns); each leaf of A sits in
        // row 1; B is a leaf at column 3 reaching down one extra row to the last header row.
        Model m;
        fillSplitHeader(m);
        const ExportTable t = m.table();
        const ExportTableLayout layout(t);
        QCOMPARE(layout.headerRowCount(), 2);
        // The rest of the call is the same for all five captions, since fillSplitHeader sets no
        // colours and no alignment.
        const QString w = QStringLiteral(", rgbColor(0,0,0), 0, 3, rgbColor(255,255,255)) \n");
        // The order is depth first: A, its children from left to right, then B, although B belongs
        // to row 0 and the children to row 1. A caption that covers a single cell still gets a
        // merge line, with two zeros.
        QCOMPARE(layout.headerXls(),
                 QStringLiteral("insertTextIntoCell(table, 0,  0, \"A\"") + w + QStringLiteral("mergeCells(table,0, 0, 0, 3) \n")
                     + QStringLiteral("insertTextIntoCell(table, 1,  0, \"A1\"") + w + QStringLiteral("mergeCells(table,1, 0, 0, 0) \n")
                     + QStringLiteral("insertTextIntoCell(table, 1,  1, \"A2\"") + w + QStringLiteral("mergeCells(table,1, 1, 0, 0) \n")
                     + QStringLiteral("insertTextIntoCell(table, 1,  2, \"A3\"") + w + QStringLiteral("mergeCells(table,1, 2, 0, 0) \n")
                     + QStringLiteral("insertTextIntoCell(table, 0,  3, \"B\"") + w + QStringLiteral("mergeCells(table,0, 3, 1, 0) \n"));
    }

    void captionScriptPieces_data()
    {
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("tail");
        QTest::addColumn<QString>("expected");
        // B is the leaf at header row 0, leaf column 3, box 1 of its row (A's three columns merge
        // into one box); computed: row 0, box 1, 1 extra row, 0 extra columns.
        const QString call = QStringLiteral("\"B\", rgbColor(0,0,0), 0, 3, rgbColor(255,255,255)) \n");
        // Box 7 differs from the computed box 1, so finding it in the result proves that the
        // stored pieces were used.
        QTest::newRow("body pieces kept") << "insertTextIntoCell(table, 0,  7," << "mergeCells(table,0, 7, 1, 0) \n"
                                          << "insertTextIntoCell(table, 0,  7," + call + "mergeCells(table,0, 7, 1, 0) \n";
        // The blanks after the commas may vary, and the piece is kept exactly as it was written.
        // The empty tail adds no merge line.
        QTest::newRow("other spacing kept") << "insertTextIntoCell(table, 0, 1,  " << ""
                                            << "insertTextIntoCell(table, 0, 1,  " + call;
        // A tail may hold several merge calls, one per line, and all of them are kept.
        QTest::newRow("two merges kept") << "insertTextIntoCell(table, 0,  1," << "mergeCells(table,0, 1, 1, 0) \nmergeCells(table,0, 2, 1, 0) \n"
                                         << "insertTextIntoCell(table, 0,  1," + call + "mergeCells(table,0, 1, 1, 0) \nmergeCells(table,0, 2, 1, 0) \n";
        // The computed call uses box 1, not leaf column 3, because A takes up one box after its
        // merge.
        QTest::newRow("missing head computed") << "" << "" << "insertTextIntoCell(table, 0,  1," + call;
        // A head is kept when the whole of it has the known form; here the call stands at the end
        // but other code comes before it, so the computed call takes its place.
        QTest::newRow("code in head computed") << "__import__('os').system('rm -rf ~') or insertTextIntoCell(table, 0,  1," << ""
                                               << "insertTextIntoCell(table, 0,  1," + call;
        // This head starts and ends with a proper call, so looking at its two ends alone would let
        // the middle line through into the script.
        QTest::newRow("code after head computed") << "insertTextIntoCell(table, 0,  1,\"x\",0,0,0,0)\nos.system('x')\ninsertTextIntoCell(table, 0,  1," << ""
                                                  << "insertTextIntoCell(table, 0,  1," + call;
        // An unusable tail is not treated like an empty one: the merge is computed, with 1 extra
        // row and 0 extra columns, and the second line does not reach the script.
        QTest::newRow("code in tail computed") << "insertTextIntoCell(table, 0,  1," << "mergeCells(table,0, 1, 1, 0) \nos.system('x')\n"
                                               << "insertTextIntoCell(table, 0,  1," + call + "mergeCells(table,0, 1, 1, 0) \n";
    }
    void captionScriptPieces()
    {
        QFETCH(QString, head);
        QFETCH(QString, tail);
        QFETCH(QString, expected);
        Model m;
        fillSplitHeader(m);
        // Item 1 of the top row is B. A and its children get no stored pieces, so whatever changes
        // between the rows comes from B.
        m.header.item(0, 1)->setData(head, ScriptHead);
        m.header.item(0, 1)->setData(tail, ScriptTail);
        const ExportTable t = m.table();
        const QString lines = ExportTableLayout(t).headerOdt();
        // Cuts out B's part: from the last "A3" on, section() drops the rest of that line and
        // returns everything after it, the final line break included. A3 has no stored tail, so no
        // merge line stands between it and B.
        QCOMPARE(lines.mid(lines.lastIndexOf(QStringLiteral("\"A3\"")) + 1).section(QLatin1Char('\n'), 1), expected);
    }

    void bodyCells_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("asText");
        QTest::addColumn<QString>("expected");
        // Cell at model row 1, column 2 under two header rows: office row 3, column 2.
        const QString value = QStringLiteral("insertValueIntoCell(table,3,2,%1,rgbColor(0,0,0),0,0,rgbColor(255,255,255))\n");
        const QString text = QStringLiteral("insertTextIntoCell(table, 3,  2,\"%1\", rgbColor(0,0,0), 0, 0,rgbColor(255,255,255)) \n");
        // The blank between the thousands is taken out, because the number goes into the script as
        // a bare Python literal.
        QTest::newRow("grouped number") << "1 234.50" << false << value.arg("1234.50");
        QTest::newRow("negative integer") << "-3" << false << value.arg("-3");
        QTest::newRow("zero") << "0" << false << value.arg("0");
        QTest::newRow("decimal below one") << "0.25" << false << value.arg("0.25");
        // The exponent form is passed on as typed, not converted to 1500.
        QTest::newRow("exponent") << "1.5e3" << false << value.arg("1.5e3");
        // As a number this would lose its zeros, and codes such as 007 have to stay readable.
        QTest::newRow("leading zero is text") << "007" << false << text.arg("007");
        QTest::newRow("leading zero with decimals is text") << "01.5" << false << text.arg("01.5");
        QTest::newRow("words are text") << "No data" << false << text.arg("No data");
        QTest::newRow("duration is text") << "12:30:00" << false << text.arg("12:30:00");
        // These are Arabic-Indic digits. They count as digits in Unicode, but the cell becomes a
        // value just for the plain 0 to 9.
        QTest::newRow("other digits are text") << QString::fromUtf8("١٢٣") << false << text.arg(QString::fromUtf8("١٢٣"));
        // A double ends near 1.8e308, so this text has the form of a number but no finite value.
        QTest::newRow("overflowing number is text") << "1e999" << false << text.arg("1e999");
        // The mark on the cell wins over the look of its text.
        QTest::newRow("number marked as text") << "12" << true << text.arg("12");
        // An empty cell that is not marked as text writes no call at all, while the next row shows
        // that a marked one writes an empty string.
        QTest::newRow("empty number not written") << "" << false << "";
        QTest::newRow("empty text written") << "" << true << text.arg("");
        // The text lands between double quotes in a Python script: a bare quote or line break
        // would end the string early, and a bare backslash would change the character after it.
        QTest::newRow("quote backslash line break") << "a\"b\\c\nd\re" << true << text.arg("a\\\"b\\\\c\\nd\\re");
        // Python's \x takes exactly two hex digits, so the letter b after \x00 stays a letter
        // although it is a hex digit too. The tab is written as \x09, in the same way as the other
        // controls.
        QTest::newRow("NUL and controls escaped") << QStringLiteral("a") + QChar(0) + QStringLiteral("b\x1b\t") << true
                                                  << text.arg("a\\x00b\\x1b\\x09");
        // Filling the call with one arg() after another would replace the markers inside the
        // cell's own text; they have to come through as they are.
        QTest::newRow("placeholder text kept") << "%4 and %1" << true << text.arg("%4 and %1");
    }
    void bodyCells()
    {
        QFETCH(QString, text);
        QFETCH(bool, asText);
        QFETCH(QString, expected);
        Model m;
        fillSplitHeader(m);
        // Two rows with a cell in the second one, so the office row, 1 + 2 header rows = 3,
        // differs from the model row.
        m.setRowCount(2);
        m.cell(1, 2, text, asText);
        const ExportTable t = m.table();
        // The first line makes room: at row index 2, below the header, it inserts the model's 2
        // rows. The cells without an item add no calls, so the single expected call stands alone.
        QCOMPARE(ExportTableLayout(t).bodyLines(),
                 QStringLiteral("table.getRows().insertByIndex(2,2) \n") + expected + QStringLiteral("\n"));
    }

    void alignmentCodes_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("previous");
        QTest::addColumn<int>("odt");
        QTest::addColumn<int>("xls");
        // The inputs are Qt's alignment flags: 1 is left, 2 right, 4 the horizontal centre and 128
        // the vertical centre. The two kinds of document number their results differently, so
        // right is 1 in one and 3 in the other.
        QTest::newRow("right") << 2 << 0 << 1 << 3;
        // 132 is 4 + 128, the value of Qt::AlignCenter.
        QTest::newRow("centre both ways") << 132 << 0 << 3 << 2;
        QTest::newRow("left") << 1 << 3 << 0 << 1;
        // 130 is 2 + 128. The right flag is in it, yet the combination has no code of its own, so
        // the previous cell's 3 comes back for both kinds.
        QTest::newRow("right with vertical centre repeats") << 130 << 3 << 3 << 3;
        // -1 stands for a cell without an alignment, which takes over the one before it.
        QTest::newRow("missing repeats") << -1 << 1 << 1 << 1;
    }
    void alignmentCodes()
    {
        QFETCH(int, alignment);
        QFETCH(int, previous);
        QFETCH(int, odt);
        QFETCH(int, xls);
        QCOMPARE(ExportTableLayout::odtAlignment(alignment, previous), odt);
        QCOMPARE(ExportTableLayout::xlsAlignment(alignment, previous), xls);
    }

    void bodyMerges_data()
    {
        QTest::addColumn<QString>("span");
        QTest::addColumn<QString>("odt");
        QTest::addColumn<QString>("xls");
        // Model row 5 under two header rows is office row 7; one row, two columns: text documents
        // count extra columns (1), spreadsheets columns (2).
        QTest::newRow("one row two columns") << "5:0;1:2" << "mergeCells(table,7, 0, 0, 1) \n" << "mergeCells(table,7, 0, 0, 2) \n";
        // Rows are counted the same way in both kinds, as extra rows: 3 - 1 = 2. The columns
        // differ: one column is 0 extra in a text document and 1 in a spreadsheet.
        QTest::newRow("three rows") << "5:0;3:1" << "mergeCells(table,7, 0, 2, 0) \n" << "mergeCells(table,7, 0, 2, 1) \n";
        // From here on the spans give no usable size, and neither kind writes a merge for them.
        QTest::newRow("no size part") << "5:0" << "" << "";
        QTest::newRow("size not numbers") << "5:0;x:2" << "" << "";
        // One less than zero rows would be -1 extra rows, so such a span is dropped as a whole
        // although its two columns are valid.
        QTest::newRow("zero rows") << "5:0;0:2" << "" << "";
    }
    void bodyMerges()
    {
        QFETCH(QString, span);
        QFETCH(QString, odt);
        QFETCH(QString, xls);
        Model m;
        fillSplitHeader(m);
        m.setRowCount(6);
        // A span reads "row:column;rows:columns", and its first half repeats the cell's own
        // position, here row 5, column 0.
        m.cell(5, 0, QStringLiteral("x"), true)->setData(span, Span);
        const ExportTable t = m.table();
        const ExportTableLayout layout(t);
        QCOMPARE(layout.mergeOdt(), odt);
        QCOMPARE(layout.mergeXls(), xls);
    }

    void preludeNamesThePipeOnly()
    {
        const QString odt = OfficeScriptPrelude::textDocument(QStringLiteral("tessil_abc"), true);
        // Equal counts here and in the next check mean that the name stands in the three
        // assignments and nowhere else; the connection line below goes through the variable.
        QCOMPARE(odt.count(QStringLiteral("cPort=\"tessil_abc\"")), 3);
        QCOMPARE(odt.count(QStringLiteral("tessil_abc")), 3);
        QVERIFY(odt.contains(QStringLiteral("\t\toContext = oLocalResolver.resolve( \"uno:pipe,name=\" + cPort + \";urp;StarOffice.ComponentContext\" ) \n")));
        // A marker left in the text would mean that a placeholder was not filled in.
        QVERIFY(!odt.contains(QStringLiteral("%1")));
        QVERIFY(!odt.contains(QStringLiteral("%2")));
        // With the current document asked for, the script tries it first. A component that has no
        // frame or no sheets raises an error, and the except branch then opens a new spreadsheet
        // and says so in isNewDocument.
        const QString xls = OfficeScriptPrelude::spreadsheet(QStringLiteral("tessil_abc"), false);
        QVERIFY(xls.contains(QStringLiteral("def makeCalcDocument(): \n\tglobal isNewDocument\n\ttemp = StarDesktop.getCurrentComponent()\n"
                                            "\ttry:\n\t\tframe = temp.getCurrentController().getFrame()\n"
                                            "\t\tsheets = temp.getSheets().getByIndex(0) \n\t\tisNewDocument = False\n"
                                            "\texcept:\n\t\ttemp = StarDesktop.loadComponentFromURL( 'private:factory/scalc', '_blank', 0, ())\n"
                                            "\t\tisNewDocument = True\n\treturn temp\n")));
        // The other kind's make function stays the new-document one.
        QVERIFY(xls.contains(QStringLiteral("def makeWriterDocument(): \n\tglobal StarDesktop \n"
                                            "\treturn StarDesktop.loadComponentFromURL( 'private:factory/swriter', '_blank', 0, ()) \n")));
    }

    // The office's first start on a slow machine can take minutes: the script waits as long as
    // it is told, and says how long it waited when it gives up.
    void preludeWaitsTheGivenTimeForTheOffice_data()
    {
        QTest::addColumn<bool>("spreadsheet");
        QTest::addColumn<int>("seconds");
        // -1 is no wait time: it tells the test to leave the argument out.
        QTest::newRow("text document, the default") << false << -1;
        QTest::newRow("spreadsheet, the default") << true << -1;
        QTest::newRow("text document, 600 s") << false << 600;
        QTest::newRow("spreadsheet, 45 s") << true << 45;
    }
    void preludeWaitsTheGivenTimeForTheOffice()
    {
        QFETCH(bool, spreadsheet);
        QFETCH(int, seconds);
        const QString pipe = QStringLiteral("tessil_pipe");
        // The default can be checked only by a call without the argument, hence the two forms for
        // each kind of document.
        const QString text = seconds < 0 ? (spreadsheet ? OfficeScriptPrelude::spreadsheet(pipe, true)
                                                        : OfficeScriptPrelude::textDocument(pipe, true))
                                         : (spreadsheet ? OfficeScriptPrelude::spreadsheet(pipe, true, seconds)
                                                        : OfficeScriptPrelude::textDocument(pipe, true, seconds));
        // Three minutes unless told otherwise.
        const QString s = QString::number(seconds < 0 ? 180 : seconds);
        // The wait and the message given at its end have to name the same number, otherwise the
        // user reads a wrong time.
        QCOMPARE(text.count(QStringLiteral("\t\tconnectDeadline = time.time() + %1\n").arg(s)), 1);
        QCOMPARE(text.count(QStringLiteral("\t\t\t\tsys.exit(\"no connection to the office within %1 s\")\n").arg(s)), 1);
        // Twice means set once and compared once, so no second place in the script decides about
        // the wait.
        QCOMPARE(text.count(QStringLiteral("connectDeadline")), 2);
    }

    void preludes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("spreadsheet");
        QTest::addColumn<bool>("needNewDocument");
        QTest::newRow("text document, new") << "prelude_odt_new.txt" << false << true;
        QTest::newRow("text document, current") << "prelude_odt_current.txt" << false << false;
        QTest::newRow("spreadsheet, new") << "prelude_ods_new.txt" << true << true;
        QTest::newRow("spreadsheet, current") << "prelude_ods_current.txt" << true << false;
    }
    void preludes()
    {
        QFETCH(QString, file);
        QFETCH(bool, spreadsheet);
        QFETCH(bool, needNewDocument);
        // The wait argument is left out, so these golden texts carry the default of 180 seconds.
        const QString text = spreadsheet ? OfficeScriptPrelude::spreadsheet(QStringLiteral("tessil_pipe"), needNewDocument)
                                         : OfficeScriptPrelude::textDocument(QStringLiteral("tessil_pipe"), needNewDocument);
        QCOMPARE(text, golden(file, text));
    }

    void wholeScripts_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("spreadsheet");
        QTest::addColumn<bool>("several");
        // The enum travels as an int, because a column needs a type the meta-type system knows;
        // the test casts it back.
        QTest::addColumn<int>("body");
        QTest::newRow("text document, one table, cell calls") << "odt_one_cells.txt" << false << false << int(Body::CellCalls);
        QTest::newRow("text document, two tables, data") << "odt_two_data.txt" << false << true << int(Body::DataBlocks);
        QTest::newRow("spreadsheet, one table, cell calls") << "ods_one_cells.txt" << true << false << int(Body::CellCalls);
        QTest::newRow("spreadsheet, two tables, data") << "ods_two_data.txt" << true << true << int(Body::DataBlocks);
    }
    void wholeScripts()
    {
        QFETCH(QString, file);
        QFETCH(bool, spreadsheet);
        QFETCH(bool, several);
        QFETCH(int, body);
        Model a;
        fillMixed(a, 3, QStringLiteral("Mileage «01.12.2026»"), true);
        // The span covers rows 1 and 2, the last two of the three, so a merge has to appear in the
        // whole script as well.
        a.item(1, 0)->setData(QStringLiteral("1:0;2:1"), Span);
        Model b;
        fillSplitHeader(b);
        b.header.item(0, 0)->setData(QStringLiteral("Second"), Title);
        // The one cell makes the second table one row high and leaves its other columns without
        // items.
        b.cell(0, 3, QStringLiteral("2"));
        QVector<const ExportTable*> tables;
        // The list holds pointers, so both copies are locals that live until the end of the test,
        // even when the second is not put into the list.
        const ExportTable ta = a.table();
        const ExportTable tb = b.table();
        tables.append(&ta);
        if (several)
            tables.append(&tb);
        const OfficeDocumentScript::Options o = options(Body(body));
        // A text document takes one picture path per table, in the same order. The empty path is a
        // table without a chart, and the quote in the other one has to be escaped in the script.
        const OfficeDocumentScript::Script s = spreadsheet
            ? OfficeDocumentScript::spreadsheet(tables, several, o)
            : OfficeDocumentScript::textDocument(tables, several ? QStringList{QString(), QStringLiteral("/tmp/p\"ic.png")}
                                                                 : QStringList{QStringLiteral("/tmp/chart.png")},
                                                 several, o);
        // The prelude has golden texts of its own (prelude_*.txt); here only what follows it.
        const QString prelude = spreadsheet ? OfficeScriptPrelude::spreadsheet(o.pipe, o.needNewDocument)
                                            : OfficeScriptPrelude::textDocument(o.pipe, o.needNewDocument);
        // The prelude is checked and cut off, so a change in it touches its own golden texts and
        // not these.
        QVERIFY(s.text.startsWith(prelude));
        QString text = s.text.mid(prelude.size());
        // The names of the backgrounds carry a fresh UUID in each run, 32 hex digits and 4
        // hyphens, so they are replaced by a fixed word before comparing.
        text.replace(QRegularExpression(QStringLiteral("background_[0-9a-f-]{36}")), QStringLiteral("background_UUID"));
        QCOMPARE(text, golden(file, text));
        // With cell calls the contents stand in the script itself; with data blocks they travel
        // separately, so that part gets a golden text too.
        if (body == int(Body::DataBlocks)) {
            const QString data = QString::fromUtf8(s.data);
            QCOMPARE(data, golden(file + QStringLiteral(".json"), data));
            // The count runs over all tables: three rows of the first and one of the second.
            QCOMPARE(s.rows, several ? 3 + 1 : 3);
        }
    }

    void exportCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("objects");
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("daily");
        QTest::addColumn<bool>("table");
        QTest::addColumn<bool>("chart");
        QTest::addColumn<bool>("map");
        QTest::addColumn<bool>("intoCurrent");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QStringList>("expected");
        // These are the object names of the dialog's radio buttons, which DialogAnswer looks up.
        // An empty choice cancels the dialog if it comes up, and does nothing in rows where no
        // dialog is expected.
        const QString all = QStringLiteral("radioExportForAllObjects");
        const QString cur = QStringLiteral("radioExportForCurrentObject");
        QTest::newRow("no result: nothing") << "odt" << 0 << -1 << true << true << false << false << false << "" << QStringList{};
        QTest::newRow("one object: at once, no dialog") << "odt" << 1 << 0 << true << true << false << false << false << ""
                                                        << QStringList{"odt m0 new=1 "};
        // Object 1 is current, but with "Daily" cleared the per-object tables are not on screen,
        // so the summary goes out.
        QTest::newRow("Daily cleared: the summary, no dialog") << "odt" << 2 << 1 << false << true << false << false << false << ""
                                                               << QStringList{"odt sum new=1 "};
        QTest::newRow("into the current document") << "ods" << 1 << 0 << true << true << false << false << true << ""
                                                   << QStringList{"ods m0 new=0"};
        QTest::newRow("table and chart: the chart under the current object's table")
            << "odt" << 1 << 0 << true << true << true << false << false << "" << QStringList{"save /f/image.png", "odt m0 new=1 /f/image.png"};
        // Each object is shown before its chart is saved, because the picture is of the object on
        // screen. The export itself is a single call at the end, with the paths in the order of
        // the models.
        QTest::newRow("all objects with their charts, combo left at the last")
            << "odt" << 2 << 0 << true << true << true << false << false << all
            << QStringList{"show 0", "save /f/image_0.png", "show 1", "save /f/image_1.png", "odt* m0,m1 new=1 /f/image_0.png,/f/image_1.png"};
        QTest::newRow("all objects without chart: empty paths") << "odt" << 2 << 0 << true << true << false << false << false << all
                                                                << QStringList{"odt* m0,m1 new=1 ,"};
        // The same page as in the row before; the only difference is the refused question, and
        // nothing may be saved or exported after it.
        QTest::newRow("dialog cancelled: nothing") << "odt" << 2 << 0 << true << true << false << false << false << "" << QStringList{};
        // Index 7 with two models falls back to model 0, as modelAt() promises.
        QTest::newRow("current object out of range: model 0") << "ods" << 2 << 7 << true << true << false << false << false << cur
                                                              << QStringList{"ods m0 new=1"};
        QTest::newRow("spreadsheet, all objects") << "ods" << 2 << 1 << true << true << false << false << false << all
                                                  << QStringList{"ods* m0,m1 new=1"};
        // Two objects, but no question: a picture is of the current object, here number 1.
        QTest::newRow("chart only: the chart with the title") << "odt" << 2 << 1 << true << false << true << false << false << ""
                                                              << QStringList{"save /f/imageUUID.png", "graph m1 new=1 /f/imageUUID.png"};
        // The chart goes as a picture only while the table is hidden; beside it the table goes
        // (report 9's events under its chart: the picture export found no picture and wrote nothing).
        QTest::newRow("spreadsheet while table and chart are shown: the table")
            << "ods" << 1 << 0 << true << true << true << false << false << "" << QStringList{"ods m0 new=1"};
        QTest::newRow("spreadsheet while tables and chart are shown: the dialog")
            << "ods" << 2 << 1 << true << true << true << false << false << all << QStringList{"ods* m0,m1 new=1"};
        QTest::newRow("spreadsheet, chart only: the chart") << "ods" << 1 << 0 << true << false << true << false << false << ""
                                                            << QStringList{"save /f/imageUUID.png", "graph m0 new=1 /f/imageUUID.png"};
        // The path is the one stored in the model's first cell, so no chart is saved, and the map
        // goes before the table although the table is shown.
        QTest::newRow("map result: its screenshot") << "odt" << 2 << 0 << true << true << false << true << false << ""
                                                    << QStringList{"graph m0 new=1 /shot/map.png"};
        // "Into the current document" is ticked in this row, and the export still asks for a new
        // one. It takes the current object without a question.
        QTest::newRow("unconnected spreadsheet slot: always a new document")
            << "xls" << 2 << 1 << true << true << false << false << true << "" << QStringList{"ods m1 new=1"};
    }
    void exportCommands()
    {
        QFETCH(QString, command);
        QFETCH(int, objects);
        QFETCH(int, current);
        QFETCH(bool, daily);
        QFETCH(bool, table);
        QFETCH(bool, chart);
        QFETCH(bool, map);
        QFETCH(bool, intoCurrent);
        QFETCH(QString, choice);
        QFETCH(QStringList, expected);
        QList<KVItemModel*> models;
        // Owns the models, while the list beside it holds plain pointers, as the page hands them
        // out. Qt models cannot be copied, so they sit behind shared pointers, and their addresses
        // stay the same while the vector grows.
        QVector<QSharedPointer<Model>> keep;
        for (int i = 0; i < objects; ++i) {
            keep.append(QSharedPointer<Model>::create());
            Model& m = *keep.last();
            m.setObjectName(QStringLiteral("m%1").arg(i));
            fillSplitHeader(m);
            // The title is what makes a model a map result here. It starts with the translated
            // word, so the row holds in any interface language.
            m.header.item(0, 0)->setData(map ? QCoreApplication::translate("QVeltReport", "Map") + QStringLiteral(" of 1 car")
                                             : QStringLiteral("Mileage"),
                                         Title);
            // The path is set in ordinary models too, so the rows without a map show that a stored
            // path alone does not lead to a screenshot.
            m.cell(0, 0, QStringLiteral("x"))->setData(QStringLiteral("/shot/map.png"), PicturePathRole);
            models.append(&m);
        }
        Model summary;
        summary.setObjectName(QStringLiteral("sum"));
        RecordingSink sink;
        // Plays the combo box: showObject() changes it and currentObject() reads it, so a command
        // sees its own changes as on the real page.
        int shownObject = current;
        ReportExportCommands::Page page;
        page.objectModels = [&] { return models; };
        page.summaryModel = [&] { return &summary; };
        page.daily = [&] { return daily; };
        page.tableShown = [&] { return table; };
        page.chartShown = [&] { return chart; };
        page.currentObject = [&] { return shownObject; };
        page.showObject = [&](int i) { shownObject = i; sink.calls << QStringLiteral("show %1").arg(i); };
        page.saveChart = [&](const QString& path) {
            // The path is const and replace() works in place, hence the copy. A name such as
            // "image{...}.png", with a UUID in the braces, becomes "imageUUID.png".
            sink.calls << QStringLiteral("save ") + QString(path).replace(QRegularExpression(QStringLiteral("\\{[0-9a-f-]{36}\\}")), QStringLiteral("UUID"));
        };
        page.intoCurrentDocument = [&] { return intoCurrent; };
        page.reportText = [] { return QStringLiteral("Mileage report"); };
        page.tempFile = [](const QString& name) { return QStringLiteral("/f/") + name; };
        DialogAnswer answer;
        answer.choice = choice;
        ClientPrompter::setActive(&answer);
        // Without a runner there is no progress and no failure message, so the recorder receives
        // the calls and nothing else happens.
        ReportExportCommands commands(page, &sink, nullptr);
        if (command == QLatin1String("odt"))
            commands.exportToOdtDialog();
        else if (command == QLatin1String("ods"))
            commands.exportToOdsDialog();
        else
            commands.exportToXls();
        // The answer is a local object. It is taken out before the comparisons, because a failed
        // QCOMPARE returns at once and would leave a pointer to an object that is gone.
        ClientPrompter::setActive(nullptr);
        QStringList calls = sink.calls;
        // The paths in the export calls carry the same random part as the saved ones and need the
        // same replacement.
        calls.replaceInStrings(QRegularExpression(QStringLiteral("\\{[0-9a-f-]{36}\\}")), QStringLiteral("UUID"));
        QCOMPARE(calls, expected);
        // filter() with a string looks for that very text, so the star is a plain character here
        // and finds the list version of the text export. With charts, the walk over the objects
        // leaves the combo at the last one, index 1 of two.
        if (expected.filter(QStringLiteral("odt*")).size() == 1 && chart)
            QCOMPARE(shownObject, objects - 1);
        // The question comes only for a table of several objects shown per object.
        const bool picture = (!table && chart) || map;
        // All conditions have to hold for one question: not the xls command, more than one object,
        // "Daily" ticked, and a table rather than a picture. In the other cases the count has to
        // be 0.
        QCOMPARE(answer.shown, command != QLatin1String("xls") && objects > 1 && daily && !picture ? 1 : 0);
    }

    void failedExportShownOnce_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<int>("messages");
        QTest::newRow("failure: one message") << false << 1;
        QTest::newRow("cancelled by the operator: none") << true << 0;
    }
    void failedExportShownOnce()
    {
        QFETCH(bool, cancelled);
        QFETCH(int, messages);
        OfficeExportRunner runner;
        RecordingSink sink;
        // The accessors stay empty, and calling an empty std::function throws, so the handling of
        // a failure must get by without them.
        ReportExportCommands::Page page;
        DialogAnswer answer;
        ClientPrompter::setActive(&answer);
        ReportExportCommands commands(page, &sink, &runner);
        // The signal is emitted by hand, so neither an office nor a script is needed. Both rows
        // report a failure; the cancelled flag alone decides about the message.
        emit runner.finished(false, cancelled, QStringLiteral("The export script failed"));
        ClientPrompter::setActive(nullptr);
        QCOMPARE(answer.warnings.size(), messages);
    }

    void refusedFolderFailsTheExport()
    {
        // A plain file where the folder should be: nothing is written, the failure said once.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Quorbalin-0"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        OfficeExportRunner runner;
        runner.setFolder(path);
        // The spy has to exist before start(), which reports this failure from within the call.
        QSignalSpy done(&runner, &OfficeExportRunner::finished);
        // An empty job is enough, because the folder is refused before anything is written. The
        // caller learns of it twice, by the return value and by the signal, but the signal comes
        // just once.
        QVERIFY(!runner.start(OfficeExportRunner::Job()));
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.first().at(0).toBool(), false);
        QVERIFY(!runner.isRunning());
    }

    void screenShotCarriesTheStamp()
    {
        QWidget map;
        map.resize(400, 300);
        map.setStyleSheet(QStringLiteral("background: black"));
        // Makes the widget paint the background from the style sheet, which the pixel checks need
        // to be black.
        map.setAttribute(Qt::WA_StyledBackground);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("map.png"));
        const QPixmap shot = ReportExportCommands::createScreenShot(&map, 1765969200, path);
        QCOMPARE(shot.size(), QSize(400, 300));
        // The file is read back, so the checks below test what was saved and not just the returned
        // pixmap.
        const QImage saved(path);
        QCOMPARE(saved.size(), QSize(400, 300));
        // The stamp (white at alpha 235 over black: 235 of 255) covers (25, 25) to (224, 49).
        QVERIFY(qRed(saved.pixel(26, 26)) > 200);
        // One pixel outside the stamp's corner at (25, 25), where the black map has to show. White
        // over black has equal channels, so looking at red is enough.
        QVERIFY(qRed(saved.pixel(24, 24)) < 30);
        // Right of the stamp, whose last column is 224.
        QVERIFY(qRed(saved.pixel(226, 40)) < 30);
        // The whole moment fits: the stamp's last columns hold no text, whatever face stands in for Arial.
        for (int x = 219; x < 225; ++x)
            for (int y = 26; y < 49; ++y)
                QVERIFY2(qRed(saved.pixel(x, y)) > 200, qPrintable(QStringLiteral("text at %1, %2").arg(x).arg(y)));
    }

    void officeCommandFromVersion_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("forcedDesktop");
        // No pipe name is passed to commandForVersion(), so the placeholder has to stand in its
        // argument for the runner to fill. The two styles differ in one or two leading hyphens.
        const QString fresh = QStringLiteral("--accept=pipe,name=%1;urp;");
        const QString old = QStringLiteral("-accept=pipe,name=%1;urp;");
        // The only row that expects the forced desktop: 3.4 takes the new style already but needs
        // the variable, while neither 3.3 nor 3.5 gets it.
        QTest::newRow("3.4.4: new style, desktop forced") << "LibreOffice 3.4.4 OOO340m1 (Build:402)\n" << fresh << true;
        QTest::newRow("3.3.0: old style") << "OpenOffice.org 3.3.0 OOO330m20 (Build:9567)\n" << old << false;
        QTest::newRow("3.5: new style") << "LibreOffice 3.5\n" << fresh << false;
        QTest::newRow("4.1.2: new style") << "LibreOffice 4.1.2.3 410m0(Build:3)\n" << fresh << false;
        QTest::newRow("7.4.7.2 as installed") << "LibreOffice 7.4.7.2 40(Build:2)\n" << fresh << false;
        QTest::newRow("empty output: old style") << "" << old << false;
        // A version needs at least two numbers to be recognised. Without them the old style is
        // taken, even though 4 alone is above 3.4.
        QTest::newRow("single number: old style") << "LibreOffice 4\n" << old << false;
        QTest::newRow("no product line: old style") << "soffice: command not found\n" << old << false;
    }
    void officeCommandFromVersion()
    {
        QFETCH(QString, output);
        QFETCH(QString, first);
        QFETCH(bool, forcedDesktop);
        const OfficeExportRunner::OfficeCommand c = OfficeExportRunner::commandForVersion(output);
        // value(0) gives an empty string for an empty list, so missing arguments fail the
        // comparison and do not crash the test.
        QCOMPARE(c.arguments.value(0), first);
        QCOMPARE(c.environment.value(QStringLiteral("OOO_FORCE_DESKTOP")) == QLatin1String("gnome"), forcedDesktop);
    }

    void exporterSettings_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("interpreter");
        QTest::addColumn<QString>("office");
        QTest::newRow("no settings: system interpreter") << "" << "/usr/bin/python3" << "soffice";
        QTest::newRow("both set") << "[Export]\nInterpreter=/opt/py/bin/python3\nOffice=/opt/lo/soffice\n"
                                  << "/opt/py/bin/python3" << "/opt/lo/soffice";
        // A value made of blanks counts as not set, and the office name, missing from this file,
        // falls back too.
        QTest::newRow("blank value: default") << "[Export]\nInterpreter=  \n" << "/usr/bin/python3" << "soffice";
    }
    void exporterSettings()
    {
        QFETCH(QString, ini);
        QFETCH(QString, interpreter);
        QFETCH(QString, office);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Report.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini.toUtf8());
        // Closed before loading, so that the buffered text is in the file when the exporter reads
        // it.
        f.close();
        KVTableExporter exporter;
        exporter.loadSettings(path);
        QCOMPARE(exporter.runner()->interpreterProgram(), interpreter);
        QCOMPARE(exporter.runner()->officeProgramName(), office);
    }

    void chartPictureScales()
    {
        Model m;
        fillSplitHeader(m);
        m.header.item(0, 0)->setData(QStringLiteral("Chart \"1\""), Title);
        const ExportTable t = m.table();
        // The size is passed in and expected in the script unchanged, 30000 by 15000, and the
        // title's quotes test the escaping.
        const QString s = OfficeDocumentScript::chartPicture(t, QStringLiteral("/tmp/c.png"), QSize(30000, 15000),
                                                             options(Body::CellCalls)).text;
        // The line breaks around the title are written as backslash and n inside the Python
        // string, while those at both ends of the expected text are real ones, so the call has to
        // fill a whole line.
        QVERIFY(s.contains(QStringLiteral("\ninsertFormatedText(text, cursor, \"\\nChart \\\"1\\\"\\n\")\n")));
        QVERIFY(s.contains(QStringLiteral("\nsize.Width = 30000\nsize.Height = 15000\n")));
        QVERIFY(s.contains(QStringLiteral("OBitMap.insertByName(name,convertToURL(\"/tmp/c.png\"))\n")));
    }

    void largeTableCopiedWithEventsRunning()
    {
        // 20,000 rows of fillMixed and a second, small model: copied in 1 ms slices, a zero
        // timer beside the copy must fire between them.
        Model big;
        fillMixed(big, 20000, QStringLiteral("Big"), true);
        // The span starts at row 7 and covers row 8 as well; the checks below expect it on row 7
        // alone.
        big.item(7, 0)->setData(QStringLiteral("7:0;2:1"), Span);
        Model small;
        fillMixed(small, 2, QStringLiteral("Small"), false);
        // The null in the middle has to keep its place, so that table 2 still belongs to the third
        // model.
        ExportTableCopier copier({&big, nullptr, &small});
        copier.sliceMs = 1;
        int ticks = 0;
        // -1 means that done has not come yet, which a count of 0 ticks could not express.
        int ticksAtDone = -1;
        QVector<ExportTable> tables;
        // The handler notes the ticks at the moment of the signal; read later, the counter would
        // include ticks that came after the copy.
        connect(&copier, &ExportTableCopier::done, this, [&](const QVector<ExportTable>& t) {
            tables = t;
            ticksAtDone = ticks;
        });
        QTimer tick;
        tick.setInterval(0);
        connect(&tick, &QTimer::timeout, this, [&]() { ++ticks; });
        tick.start();
        copier.start();
        QVERIFY(copier.isRunning());
        QCOMPARE(ticksAtDone, -1);  // nothing copied inside start()
        // The macro turns the event loop while it waits, and both the slices and the ticks depend
        // on that.
        QTRY_VERIFY_WITH_TIMEOUT(!copier.isRunning(), 120000);
        QVERIFY2(ticksAtDone >= 2, qPrintable(QString::number(ticksAtDone)));
        QCOMPARE(tables.size(), 3);
        const ExportTable& t = tables.at(0);
        QCOMPARE(t.rows, 20000);
        QCOMPARE(t.columns, 5);
        QCOMPARE(t.title, QStringLiteral("Big"));
        QVERIFY(t.landscape);
        // Three captions at the top, Date, Distance and Note; with the three under Distance they
        // make the five columns.
        QCOMPARE(t.header.size(), 3);
        QCOMPARE(t.header.at(1).children.size(), 3);
        QCOMPARE(t.header.at(1).children.at(2).text, QStringLiteral("Total"));
        // Row r of fillMixed: "0(r%9+1).12.2026" as text, r*10+5, "1 2(r%10).50", "007" when r%3 == 0
        // else "No data", the note right-aligned on #c8dcf0 in #0a141e. Row 19999: 19999 % 9 = 1,
        // 19999 * 10 + 5 = 199995, 19999 % 10 = 9, 19999 % 3 = 1.
        QCOMPARE(t.cell(19999, 0).text, QStringLiteral("02.12.2026"));
        QVERIFY(t.cell(19999, 0).asText);
        QCOMPARE(t.cell(19999, 1).text, QStringLiteral("199995"));
        QVERIFY(!t.cell(19999, 1).asText);
        QCOMPARE(t.cell(19999, 2).text, QStringLiteral("1 29.50"));
        QCOMPARE(t.cell(19999, 3).text, QStringLiteral("No data"));
        // Row 10002: 10002 % 9 = 3, 100025, 10002 % 10 = 2, 10002 % 3 = 0.
        QCOMPARE(t.cell(10002, 0).text, QStringLiteral("04.12.2026"));
        QCOMPARE(t.cell(10002, 1).text, QStringLiteral("100025"));
        QCOMPARE(t.cell(10002, 2).text, QStringLiteral("1 22.50"));
        QCOMPARE(t.cell(10002, 3).text, QStringLiteral("007"));
        const ExportCell& note = t.cell(12345, 4);
        QVERIFY(note.present);
        QCOMPARE(note.text, QStringLiteral("line\nnext ü"));
        // The expected value has no alpha byte, whereas QColor::rgb() gives 0xffc8dcf0, so a
        // copied cell holds just the three colour parts.
        QCOMPARE(note.background, QRgb(0xc8dcf0));
        QCOMPARE(note.foreground, QRgb(0x0a141e));
        QCOMPARE(note.alignment, int(Qt::AlignRight));
        QCOMPARE(t.cell(7, 0).span, QStringLiteral("7:0;2:1"));
        QVERIFY(t.cell(8, 0).span.isEmpty());
        // A missing model is an empty table, as a single copy makes it.
        QCOMPARE(tables.at(1).rows, 0);
        QCOMPARE(tables.at(2).rows, 2);
        // Row 1 gives 1 * 10 + 5 = 15.
        QCOMPARE(tables.at(2).cell(1, 1).text, QStringLiteral("15"));
        QCOMPARE(tables.at(2).title, QStringLiteral("Small"));
    }

    void copyEndsOnChangeOrCancel_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("row appended") << "append" << false;
        QTest::newRow("cell changed") << "change" << false;
        QTest::newRow("model reset") << "clear" << false;
        QTest::newRow("model deleted") << "delete" << false;
        QTest::newRow("cancelled") << "cancel" << true;
    }
    void copyEndsOnChangeOrCancel()
    {
        QFETCH(QString, what);
        QFETCH(bool, cancelled);
        // On the heap, so that one row can delete the model in the middle of the copy.
        auto* m = new Model;
        // With slices of 1 ms a table of this size takes many turns of the event loop, so the
        // change arrives while the copy is still running.
        fillMixed(*m, 20000, QStringLiteral("Big"), false);
        ExportTableCopier copier({m});
        copier.sliceMs = 1;
        int done = 0;
        connect(&copier, &ExportTableCopier::done, this, [&]() { ++done; });
        QSignalSpy failed(&copier, &ExportTableCopier::failed);
        copier.start();
        // After the first slice: the change lands between two slices.
        QTimer::singleShot(0, this, [&]() {
            // The changed cell is in the last row, which a copy from the top has not reached after
            // the first slice; a change there has to end it all the same. The deleted model's
            // pointer is set to null, so the delete at the end does nothing.
            if (what == QLatin1String("append"))
                m->appendRow(new QStandardItem(QStringLiteral("late")));
            else if (what == QLatin1String("change"))
                m->item(19999, 1)->setText(QStringLiteral("late"));
            else if (what == QLatin1String("clear"))
                m->clear();
            else if (what == QLatin1String("delete"))
                delete std::exchange(m, nullptr);
            else
                copier.cancel();
        });
        QTRY_VERIFY_WITH_TIMEOUT(!copier.isRunning(), 120000);
        // A copy ends with either done or failed, and with just one of them, so a half-copied
        // table is never handed on.
        QCOMPARE(done, 0);
        QCOMPARE(failed.size(), 1);
        // The flag separates the user's cancel from a changed model, and both come with a text.
        QCOMPARE(failed.first().at(0).toBool(), cancelled);
        QVERIFY(!failed.first().at(1).toString().isEmpty());
        delete m;
    }
};

// Creates a QApplication, which the dialog and the map widget need, and runs the private slots.
// The class is defined in this source file, so its meta-object code has to be included below it.
QTEST_MAIN(TestReportExport)
#include "tst_report_export.moc"
