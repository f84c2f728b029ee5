// printreport: the statement's document and its output.

#include "plugins/Gatelog/printreport.h"

#include "common/clientprompter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QTextTable>

namespace {

QString trq(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

void image(QTextCursor& c, const char* path)
{
    c.insertImage(QString::fromLatin1(path));
}

} // namespace

printreport::printreport(QWidget* parent_) : parent(parent_), doc(new QTextDocument), cursor(doc)
{
    QTextCharFormat title;
    title.setFontPointSize(14);
    title.setFontWeight(75);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    cursor.setBlockFormat(centred);
    const QStringList lines =
        trq("Flow statement\nCreate %1").arg(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"))).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            cursor.insertBlock(centred);
        cursor.insertText(lines[i], title);
    }
    cursor.insertBlock(QTextBlockFormat());
    cursor.insertBlock(QTextBlockFormat());

    QTextTableFormat table;
    table.setCellPadding(2.0);
    table.setHeaderRowCount(1);
    table.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    QVector<QTextLength> widths;
    for (int w : {3, 17, 20, 10, 5, 10, 5, 5, 5, 20})
        widths << QTextLength(QTextLength::PercentageLength, w);
    table.setColumnWidthConstraints(widths);
    QTextTable* t = cursor.insertTable(1, 10, table);
    const char* heads[10] = {"#", "Time", "Object", "In/Out", "Fuel", "Mileage", "NB", "SWE", "SLF", "Responsible"};
    for (int c = 0; c < 10; ++c) {
        cursor = t->cellAt(0, c).firstCursorPosition();
        cursor.insertText(trq(heads[c]));
    }
}

printreport::~printreport()
{
    delete doc;
}

void printreport::addEvent(Events& e)
{
    QTextTable* t = cursor.currentTable();
    if (!t)
        return;
    t->appendRows(1);
    const int row = t->rows() - 1;
    auto cell = [&](int c) -> QTextCursor& {
        cursor = t->cellAt(row, c).firstCursorPosition();
        return cursor;
    };
    cell(0).insertText(QString::number(e.number));
    cell(1).insertText(e.time);
    cell(2).insertText(e.object);
    image(cell(3), e.isOut ? ":/icon/icon/Out1.png" : ":/icon/icon/In_blue.png");
    cursor.insertText(e.isOut ? trq("Out") : trq("In"));
    cell(4).insertText(QString::number(e.fuel));
    cell(5).insertText(QString::number(e.mileage));
    image(cell(6), e.isNB ? ":/icon/icon/Yes.png" : ":/icon/icon/No.png");
    image(cell(7), e.isSWE ? ":/icon/icon/Yes.png" : ":/icon/icon/No.png");
    image(cell(8), e.isSLF ? ":/icon/icon/Yes.png" : ":/icon/icon/No.png");
    cell(9).insertText(e.fio);
}

bool printreport::print(QString fileName)
{
    QPrinter printer(QPrinter::HighResolution);
    if (fileName.isEmpty()) {
        QPrintDialog dialog(&printer, parent);
        dialog.setMinMax(1, 1);
        if (ClientPrompter::active()->exec(&dialog) != QDialog::Accepted)
            return false;
        doc->print(&printer);
        return true;
    }
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setColorMode(QPrinter::Color);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    doc->print(&printer);
    return true;
}
