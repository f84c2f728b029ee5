#pragma once

// The monitoring log: alarm and information events and the operator's acceptances, newest on top,
// at most 100 rows, kept in memory only. One per process; the host owns the widget. A row is
// written at once; the columns are measured and the view scrolled once per turn of the event
// loop, so a burst costs its rows, not a layout each; the events are shown whole. The same information event of many objects
// within a burst (a receiver's link dropping for thousands of vehicles) is one row with a count.

#include <QDateTime>
#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

class QStandardItemModel;
class QTableView;

namespace LogEntryCategory {
enum LogEntries { Alarm = 0, Warning = 1, Information = 2 };
}

class MonitoringLog : public QWidget
{
    Q_OBJECT
public:
    MonitoringLog(QWidget* parent, bool withTable);
    explicit MonitoringLog(QWidget* parent);

    static MonitoringLog* GetLogWidget();
    // Lost while no log exists. objectId: the object the event is of, 0 for none (the link's own
    // messages).
    static void WriteToLog(const QDateTime& time, const QString& sender, const QString& callSign,
                           const QString& text, LogEntryCategory::LogEntries category, int objectId = 0);
    // Empties the log: another user logged in at this client.
    static void Clear();
    // Takes out the rows of objects' events, the link's own messages stay: the link was lost.
    static void ForgetObjects();

    QStandardItemModel* logModel() const { return model; }

    static constexpr int MaxRows = 100;
    // How long after its last event a row still takes in the same event of another object.
    static constexpr int BurstMs = 2000;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void write(const QDateTime& time, const QString& sender, const QString& callSign, const QString& text,
               LogEntryCategory::LogEntries category, int objectId);
    // Folds the event into the top row when it is the same information event of a burst.
    bool mergeIntoTop(const QDateTime& time, const QString& sender, const QString& callSign, const QString& text,
                      LogEntryCategory::LogEntries category, int objectId);
    // Columns and rows are measured at the next turn of the loop, once however many rows came.
    void scheduleLayOut();
    void layOut();

    QTableView* table = nullptr;
    QStandardItemModel* model = nullptr;
    bool layoutDue = false;
    // The top row's burst: its event, the objects named and how many events it holds.
    struct Burst
    {
        QString sender;
        QString text;
        QStringList callSigns; // the first few, shown
        QSet<QString> seen;
        int count = 0;
        QElapsedTimer last;
    } top;
};
