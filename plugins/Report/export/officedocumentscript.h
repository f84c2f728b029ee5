// The export scripts of text documents and spreadsheets: the prelude, then per result table its
// title, header, body and merge lines and the finishing lines around them. The body comes in two
// forms: one call per cell (small tables, and the reference the other form is checked against),
// or the cells as data (UTF-8 JSON beside the script) that one fixed loop writes in blocks, each
// block reported on the interpreter's output as "progress <rows done> <rows in all>".
#pragma once

#include "plugins/Report/export/exporttable.h"
#include "plugins/Report/export/officescriptprelude.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

class OfficeDocumentScript
{
public:
    enum class Body { CellCalls, DataBlocks };

    struct Options {
        QString pipe;                 // the office's UNO pipe name
        bool needNewDocument = true;
        Body body = Body::DataBlocks;
        QString dataPath;             // where `data` is written (DataBlocks)
        int blockRows = 500;          // rows per data block
        int connectSeconds = OfficeScriptPrelude::DefaultConnectSeconds;   // tries to reach the office
    };

    struct Script {
        QString text;                 // the script
        QByteArray data;              // the body data (DataBlocks), empty otherwise
        int rows = 0;                 // body rows in all: the progress total
    };

    // One table (several = false, `pictures` with at most one path: the picture under it) or several
    // tables, each with the picture of the same index when not empty.
    static Script textDocument(const QVector<const ExportTable*>& tables, const QStringList& pictures,
                               bool several, const Options& options);
    static Script spreadsheet(const QVector<const ExportTable*>& tables, bool several, const Options& options);
    // A chart picture with the table's title; `size` in hundredths of a millimetre.
    static Script chartPicture(const ExportTable& table, const QString& picture, QSize size, const Options& options);
    // Size of a picture file in hundredths of a millimetre, 0 x 0 when it does not load.
    static QSize pictureSize(const QString& path);

private:
    class Writer;
};
