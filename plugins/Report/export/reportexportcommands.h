// The export commands of the report page: which result models go to which export of the table,
// the question "current object or all objects", chart pictures and map screenshots into a text
// document, and the export bar (progress per block, cancel, a failed export shown once). The page
// is reached through the accessors in Page, so the commands need no shell class.
#pragma once

#include <QObject>
#include <QPointer>
#include <QPixmap>
#include <functional>

class KVExportSink;
class KVItemModel;
class OfficeExportRunner;
class QAbstractButton;
class QProgressBar;
class QWidget;

class ReportExportCommands : public QObject
{
    Q_OBJECT
public:
    struct Page {
        QWidget* parent = nullptr;
        std::function<QList<KVItemModel*>()> objectModels;   // per-object models, combo order
        std::function<KVItemModel*()> summaryModel;          // the first summary model
        std::function<bool()> daily;                         // "Daily" ticked: per-object tables shown
        std::function<bool()> tableShown;
        std::function<bool()> chartShown;
        std::function<int()> currentObject;                  // combo index, -1 for none
        std::function<void(int)> showObject;                 // sets the combo (redraws the chart)
        std::function<void(const QString&)> saveChart;       // the chart as a picture file
        std::function<bool()> intoCurrentDocument;           // "into the current document" ticked
        std::function<QString()> reportText;                 // the report selector's text
        std::function<QString(const QString&)> tempFile;     // a file of the per-user folder
    };

    // `sink` takes the exports (the exporter, or a recorder in tests); `runner`, when given, feeds
    // the export bar and the failure message.
    ReportExportCommands(Page page, KVExportSink* sink, OfficeExportRunner* runner, QObject* parent = nullptr);

    // The export bar: shown with the progress of an export; `cancel` ends its interpreter.
    void setExportBar(QProgressBar* bar, QAbstractButton* cancel);

    // Model `index` of the list, model 0 when out of range, null for an empty list.
    static KVItemModel* modelAt(const QList<KVItemModel*>& models, int index);
    // The map report's screenshot: the map window with a stamp of the player's time at (25, 25).
    static QPixmap createScreenShot(QWidget* mapWindow, uint playerTime, const QString& path);

public slots:
    void exportToOdtDialog();
    void exportToOdsDialog();
    void exportToOdtForCurrentObject();
    void exportToOdtForAllObjects();
    void exportToOdsForCurrentObject();
    void exportToOdsForAllObjects();
    void exportGraphic();
    void exportToXls();

private:
    enum class Target { Odt, Ods };
    void dialog(Target target);
    bool isMapResult() const;
    KVItemModel* currentModel() const;
    KVItemModel* shownModel() const;
    bool newDocument() const { return !page.intoCurrentDocument(); }
    void onFinished(bool ok, bool cancelled, const QString& error);

    Page page;
    KVExportSink* exporter;
    OfficeExportRunner* runner;
    QPointer<QProgressBar> bar;
    QPointer<QAbstractButton> cancelButton;
};
