#pragma once

// printreport: the flow statement of the Gatelog journal: a centred title with the creation
// time and a ten-column table (header repeated on every page), printed or written as PDF.

#include <QString>
#include <QTextCursor>

class QTextDocument;
class QWidget;

class printreport
{
public:
    struct Events
    {
        quint32 number = 0;
        QString time;
        QString object;
        bool isOut = false;
        quint32 fuel = 0;
        quint32 mileage = 0;
        bool isNB = false;
        bool isSLF = false;
        bool isSWE = false;
        QString fio;
    };

    explicit printreport(QWidget* parent);
    ~printreport();
    printreport(const printreport&) = delete;
    printreport& operator=(const printreport&) = delete;

    void addEvent(Events& event);
    // Empty: ask for a printer; otherwise the PDF file to write. false when nothing was output.
    bool print(QString fileName);

    QTextDocument* document() const { return doc; }

private:
    QWidget* parent;
    QTextDocument* doc;
    QTextCursor cursor;
};
