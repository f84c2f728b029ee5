// The fixed opening of every export script: the office's "uno" module made importable, the
// connection to the office listening on its pipe (given up after connectSeconds), the functions the
// table lines call, and the document the script fills (a new one, or the one in front).
#pragma once

#include <QString>

class OfficeScriptPrelude
{
public:
    // How long a script tries to reach the office: the office's first start (a new profile, a
    // cold disk, a slow or busy machine) can take minutes before it answers on its pipe.
    static constexpr int DefaultConnectSeconds = 180;

    // `pipe` is the name of the office's UNO pipe.
    static QString textDocument(const QString& pipe, bool needNewDocument, int connectSeconds = DefaultConnectSeconds);
    static QString spreadsheet(const QString& pipe, bool needNewDocument, int connectSeconds = DefaultConnectSeconds);

private:
    static QString build(bool spreadsheet, const QString& pipe, bool needNewDocument, int connectSeconds);
};
