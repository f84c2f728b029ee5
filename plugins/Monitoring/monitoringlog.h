#pragma once

// The monitoring log: alarm and information events and the operator's acceptances, newest on top,
// at most 100 rows, kept in memory only. One per process; the host owns the widget.

#include <QDateTime>
#include <QString>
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
    // Lost while no log exists.
    static void WriteToLog(const QDateTime& time, const QString& sender, const QString& callSign,
                           const QString& text, LogEntryCategory::LogEntries category);

    QStandardItemModel* logModel() const { return model; }

    static constexpr int MaxRows = 100;

private:
    QTableView* table = nullptr;
    QStandardItemModel* model = nullptr;
};
