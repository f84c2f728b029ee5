// The fixed opening of every export script: the office's "uno" module made importable, the
// connection to the office listening on its pipe (given up after a minute), the functions the
// table lines call, and the document the script fills (a new one, or the one in front).
#pragma once

#include <QString>

class OfficeScriptPrelude
{
public:
    // `pipe` is the name of the office's UNO pipe.
    static QString textDocument(const QString& pipe, bool needNewDocument);
    static QString spreadsheet(const QString& pipe, bool needNewDocument);

private:
    static QString build(bool spreadsheet, const QString& pipe, bool needNewDocument);
};
