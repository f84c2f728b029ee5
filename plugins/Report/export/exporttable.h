// A result table copied out of its models for the office export: the column header tree with the
// captions' colours, alignment and script pieces, and the body cells with their export hints. The
// copy is taken on the GUI thread, so the scripts can be written on the export thread while the
// page goes on with new results.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRgb>
#include <QString>
#include <QVector>

class KVItemModel;
class QStandardItemModel;

struct ExportHeaderCell {
    bool present = false;   // false: no item at this column of its sibling group
    QString text;
    int alignment = -1;     // Qt::TextAlignmentRole as an int, -1 when missing
    QRgb foreground = 0;    // black when the item holds no brush
    QRgb background = 0;    // 0 is written as white
    bool vertical = false;  // VerticalTextRole reads as the integer 1
    QString scriptHead;     // role 33
    QString scriptTail;     // role 34
    QVector<ExportHeaderCell> children;
};

struct ExportCell {
    bool present = false;   // false: no item at this position
    QString text;
    int alignment = -1;
    QRgb foreground = 0;
    QRgb background = 0;
    bool asText = false;    // ExportAsTextRole
    QString span;           // SpanRole, "row:col;rows:cols"
};

class ExportTable
{
public:
    // Copies the body of `body` and the tree of `header` (row 0 of its root, children in row 0 of
    // each caption); `header` may be null.
    static ExportTable fromModels(const QStandardItemModel& body, const QStandardItemModel* header);
    // A result model with its horizontal header model; an empty table for null.
    static ExportTable fromModel(const KVItemModel* model);
    // All of fromModels but the body cells, which copyRows() fills (all of them empty until then).
    static ExportTable frame(const QStandardItemModel& body, const QStandardItemModel* header);
    // Copies body rows [from, to) of the model the frame was taken from.
    void copyRows(const QStandardItemModel& body, int from, int to);

    int rows = 0;
    int columns = 0;
    QVector<ExportHeaderCell> header;  // top-level captions, one per header column
    QVector<ExportCell> cells;         // rows x columns, row by row
    QString title;                     // DocumentTitleRole of caption (0, 0)
    bool landscape = false;            // PageOrientationRole of caption (0, 0) reads "hor"
    QString picturePath;               // PicturePathRole of data cell (0, 0)

    const ExportCell& cell(int row, int column) const { return cells[row * columns + column]; }
};

// Copies result models into tables from the event loop, a slice at a time, each slice ending
// once it has run sliceMs: a table of 100,000 rows takes most of a second to copy, which would
// otherwise hold the page still. A model that changes or goes away before its copy is done ends
// the copy with failed(), as does cancel(); the tables are never a mix of two results.
class ExportTableCopier : public QObject
{
    Q_OBJECT
public:
    explicit ExportTableCopier(const QList<const KVItemModel*>& models, QObject* parent = nullptr);

    // The first slice runs from the event loop, never inside this call.
    void start();
    void cancel();
    bool isRunning() const { return running; }

    int sliceMs = 20;

signals:
    void done(const QVector<ExportTable>& tables);
    // `cancelled`: cancel() ended it; otherwise `reason` says why.
    void failed(bool cancelled, const QString& reason);

private:
    void step();
    void fail(bool wasCancelled, const QString& reason);

    QVector<QPointer<const KVItemModel>> models;
    QVector<ExportTable> tables;
    int modelIndex = 0;
    int row = 0;
    bool framed = false;
    bool changed = false;
    bool cancelled = false;
    bool running = false;
};
