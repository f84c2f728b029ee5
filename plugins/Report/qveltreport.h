#pragma once

// The report plug-in: one page of numbered reports (selector, parameter form, refresh and cancel,
// progress, a title bar with the object selector, the result table and chart, the export bar).
// Requests go to "Report_Server1" (route reports: "Routewatch1") through the connection plug-in;
// answers come back through AnswerFromServer. Each report's request builder and answer reader
// is a row of the bodies table (reportbodies.h); the public part below is what they use.
//
// Everything runs on the GUI thread. Readers let events run once per row (GetAddress), so a
// cancel or another answer can arrive in the middle of a reader: while one runs, answers other
// than "Progress" wait in a queue and are dispatched in order when it returns, and the reader asks
// readerMayGo() before it touches its model again.
//
// Files: qveltreport.cpp (construction, kernel, page state), qveltreport_dispatch.cpp (refresh,
// selector, answers), qveltreport_format.cpp (cell texts, periods, addresses),
// qveltreport_present.cpp (models, object choice, cancel, progress), qveltreport_settings.cpp
// ("Report.ini", options page, profile).

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>

#include "common/interfaces.h"
#include "plugins/Report/forms/wdtreport29class.h"
#include "servers/reckonengine/motionrecords.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QSpinBox;
class QStandardItem;
class QStandardItemModel;
class QTableView;
class QTimeEdit;
class QWidget;
class KVItemModel;
class KVTableExporter;
class ReportExportCommands;
class KVTableView;
class Plot;
class QTimer;
class QVeltReportPage;
class QVeltReportOptions;
class SettingsDialogReport30;
class WdtReport19Class;
class WdtReport25Class;

class QVeltReport : public QObject, public PluginInterface
{
    Q_OBJECT
    Q_INTERFACES(PluginInterface)
public:
    QVeltReport();
    ~QVeltReport() override;

    // -- PluginInterface
    QString Name() override;
    QString Hint() override;
    QWidget* CentralTab() override;
    using PluginInterface::CentralTab;
    void SetKernelInterface(KernelInterface* k) override;
    void AnswerFromServer(QByteArray& command, QByteArray& data) override;
    void SetMapModel(MapQt::DinamicMapModel* model, int mapIndex) override;
    QWidget* GetOptionWidget() override;
    // The link lost or another user logged in: the report shown and the answers queued for it go.
    void SessionEnded(SessionEnd why) override;

    // -- What the report bodies use (qveltreport.cpp)
    KernelInterface* kernel() const { return m_kernel; }
    ConnectionInterface* connection() const { return m_connection; }
    MapInterface* mapInterface() const { return m_map; }
    PlayerInterface* player() const { return m_player; }
    FindInterface* findInterface() const { return m_find; }
    QWidget* page() const; // parent of the bodies' message boxes
    // The number of the selector's current report; 0 when the selector is empty.
    int selectedReport() const;
    QString reportTitle(int number) const; // empty for a number outside 1..33
    // The selection panel: checked object ids (tree order), the period (end clamped to now).
    QList<int> checkedObjects() const;
    uint periodFrom() const;
    uint periodTo() const;
    // Sends through the connection with the plug-in as requester and keeps what the request
    // asked for (report, objects, period) until its answer; false without a connection.
    bool sendCommand(const QByteArray& receiver, const QByteArray& command, const QByteArray& data);
    // The same, keeping the given report, objects and period as what the request asked for: a
    // request that follows an earlier one (the route histories) asks for what that one did,
    // whatever the page shows by now.
    bool sendCommand(const QByteArray& receiver, const QByteArray& command, const QByteArray& data, int report,
                     const QList<int>& objects, uint from, uint to);
    // Error box on the page ("Error" title): the bodies' refusals.
    void refuse(const QString& text);

    // Result models (qveltreport_present.cpp). Entry i of objectModels() belongs to entry i of
    // the object combo. Both lists are never empty after the first cleanModels.
    const QList<KVItemModel*>& objectModels() const { return m_objectModels; }
    const QList<KVItemModel*>& summaryModels() const { return m_summaryModels; }
    // Bounded: model `index`, model 0 when out of range, null when there is none.
    KVItemModel* objectModel(int index) const;
    KVItemModel* summaryModel() const;
    void cleanModels(int count);
    // What the page shows of the last session goes; `waiting`: it waited for an answer, and waits
    // no more.
    void forgetShown(bool waiting);
    // False once the cancel flag is set or `model` has left the lists: the reader stops.
    bool readerMayGo(const KVItemModel* model) const;
    bool cancelRequested() const { return m_cancel; }
    QComboBox* objectCombo() const;
    QCheckBox* dailyBox() const;
    QCheckBox* showPlotBox() const;
    QComboBox* reportCombo() const;
    KVTableView* tableView() const { return m_view; }
    Plot* chart() const { return m_plot; }
    void setTitle();
    void split(QTableView* view, QStandardItemModel* model);
    void spl_moved();
    void setProgressValue(int step, int count, int percent);
    void Progress(const QByteArray& data);
    void createKillReport(qint32 code = 0, const QString& reason = QString());
    // The result replaced by one message row (the cancel, a refusal, an answer of nothing).
    void showMessage(const QString& text);

    // Cell texts, periods, addresses (qveltreport_format.cpp).
    static double formatDouble(double value);
    QString itemValue(double value) const;
    QString itemValue(int value) const;
    QString toTimeFormat(double seconds) const;
    // A moment as the tables show it, "dd.MM.yyyy hh:mm:ss" in local time. Each local-time
    // conversion of the C library looks at the zone file again: the offset is kept per day.
    static QString momentText(qint64 t);
    static int fromTimeFormat(const QString& text);
    DateList getDateList(uint from, uint to, int step) const;
    static QString hyphenationInHeader(const QString& caption);
    static void checkExportDataType(QStandardItem* item);
    QString GetAddress(int x, int y, int distance);
    // The file `name` in the per-user temporary folder; empty (and a log line) when the folder
    // cannot be made safe.
    QString getTempFolderPath(const QString& name) const;

    // Settings (qveltreport_settings.cpp).
    void LoadSettings();
    int mapIndex() const { return m_mapIndex; }
    QTime workDayBegin() const { return m_workDayBegin; }
    bool viewEmpty() const { return m_viewEmpty; }
    QString settingsPath() const;

    // Route reports: the route tree's choice and the kept first answers of reports 31 and 33.
    QList<int>& routeIds() { return m_routeIds; }
    QMap<int, double>& routeDistances() { return m_routeDistances; }
    QMultiMap<QString, int>& routeGroups() { return m_routeGroups; }
    QMap<int, QString>& routeModels() { return m_routeModels; }
    // What the route history answer being read asked for, kept from its request.
    int historyReport() const { return m_history.report; }
    const QList<int>& historyObjects() const { return m_history.objects; }
    uint historyFrom() const { return m_history.from; }
    uint historyTo() const { return m_history.to; }

    // Report 29's sensor choice (setupWdt29). The name-to-number table keeps one number per name;
    // the request takes the ticked boxes' own numbers from checkedSensors29().
    const QList<QString>& sensorNames29() const { return m_names29; }
    const QList<QString>& sensorCaptions29() const { return m_captions29; }
    const QHash<QString, short>& sensorTypes29() const { return m_types29; }
    QList<WdtReport29Class::Sensor> checkedSensors29() const;

    // The export commands of the page (the export bar's buttons are wired to them).
    ReportExportCommands* exportCommands() const { return m_export; }

    // Test seams: the clock of periods (null: the system clock), the application directory of
    // "Settings/Report.ini" and the translations in "plugins".
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    QDateTime now() const;
    static void setApplicationDir(const QString& dir);
    static QString applicationDir();
    // Test seam: the page waits for `command`'s answer as if its request had gone out now (with
    // the panel's objects and period), unless one is waiting already. The bodies' tests hand in
    // answers without their requests; an answer nobody waits for is dropped.
    Q_INVOKABLE void expectAnswer(const QByteArray& command);

public slots:
    void LoadProfileSettings();
    // Public: the report bodies show their result with these.
    void objectChange(int index);
    void dailyClicked();
    QList<int> correctDateList(QList<int> Date);

protected slots:
    void pushRefresh();
    void currentIndexChanged(int cur);
    void showPlotClicked();
    void on_dcl_i();
    void btnSwap();
    void killReport();
    void on_hide_show();
    void setupWdt29();
    void refreshRoutes();
    void ReadSettings();
    void SaveSettings();
    void CheckUncheckReports(bool checked);
    void SaveAndCloseSettings();
    void isChanged();
    void pushSettingsButton();
    void SaveProfileSettings(QMap<QString, QByteArray> settings);

protected:
    // Keeps the upper pane (selector, form, title) at its content's height above the result.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a request asked for, kept until its answer.
    struct Pending
    {
        int report = 0;
        QList<int> objects;
        uint from = 0;
        uint to = 0;
    };

    void buildPage();
    void buildForms();
    void buildExport();
    void wire();
    void runKernelSteps();
    void setBusy(bool busy);
    void endBlock();
    void dispatch(const QByteArray& command, const QByteArray& data);
    void prepareAnswer(int number);
    void tailAnswer(int number);
    void showWhenEmpty();
    void fitPaneLater();
    // The models a new result replaces go row slices at a time from the event loop: deleting a
    // large one at once freezes the page for most of a second.
    void retire(QList<KVItemModel*>* models);
    void retireSlice();
    QList<QWidget*> paneParts() const; // the title bar and the parameter forms
    void readCatalogue30(const QByteArray& data);
    void answerKill(const QByteArray& data);
    void answerRoute(int number, const QByteArray& data);
    // False when the session ended during the reading: nothing of it is shown.
    bool runReader(int number, const QByteArray& data);
    void drainQueue();
    bool requestPending() const;
    void openRouteTree(const QByteArray& data);
    void saveProfileOf(int number);
    void takeProfileSaved(const QByteArray& data);
    void setPlotRight(bool visible);
    void setPlotDateTime();
    void showForms(int number);
    void enableForms(bool enable);

    KernelInterface* m_kernel = nullptr;
    ConnectionInterface* m_connection = nullptr;
    FindInterface* m_find = nullptr;
    PlayerInterface* m_player = nullptr;
    MapInterface* m_map = nullptr;
    QVeltReportPage* m_ui = nullptr;
    QPointer<QWidget> m_page;
    QList<QString> m_titles;
    QList<KVItemModel*> m_objectModels;
    QList<KVItemModel*> m_summaryModels;
    KVItemModel* m_viewModel = nullptr; // the view's own empty model
    QList<KVItemModel*> m_retired;      // replaced models, emptied and deleted by retireSlice
    QTimer* m_retireTimer = nullptr;
    KVTableView* m_view = nullptr;
    Plot* m_plot = nullptr;
    QList<int> m_routeIds;
    QMap<int, double> m_routeDistances;
    QMultiMap<QString, int> m_routeGroups;
    QMap<int, QString> m_routeModels;
    QHash<QString, short> m_types29;
    QList<QString> m_names29;
    QList<QString> m_captions29;
    int m_mapIndex = 0;
    QTime m_workDayBegin;
    bool m_viewEmpty = false;
    bool m_cancel = false;
    int m_columnMode = 0;
    QPointer<SettingsDialogReport30> m_dialog30; // report 30's column dialog (the current one)
    QList<QPointer<QWidget>> m_forms;            // the parameter forms, in their layout order
    QMap<int, QPointer<QWidget>> m_formOf;       // report number to its form
    QPointer<WdtReport19Class> m_form19;
    QPointer<WdtReport25Class> m_form25;
    QPointer<WdtReport29Class> m_form29;
    KVTableExporter* m_exporter = nullptr;  // child of the plug-in
    ReportExportCommands* m_export = nullptr; // child of the plug-in
    QPointer<QVeltReportOptions> m_options;
    QMap<QByteArray, Pending> m_pending; // by command name
    QStringList m_savedEntries;          // of the last profile save, to find in its answer
    Pending m_history;                   // of the history answer being read
    QList<QPair<QByteArray, QByteArray>> m_queue;
    int m_readers = 0; // answer readers running (nested through their event processing)
    bool m_endedInRead = false; // the session ended while a reader ran
    int m_shownReport = 0; // the report whose answer was read last: the title names it
    bool m_fitQueued = false; // spl_moved waits in the event queue
    int m_fittedRows = -1;    // rows of the shown model when objectChange last fitted the view
    std::function<QDateTime()> m_clock;
    static constexpr int kEventsEveryMs = 10;
    QElapsedTimer m_eventsPassed; // since GetAddress last let events run
};
