#pragma once

// ViewLogs: a bottom dock of the panel with one day of one server's log, or of the supervisor's
// own ("keldrun"). The supervisor reads the file; the dock asks with "Read_Plugin_Logs" (through
// the panel, which it reaches by the sendCommand signal) and shows the answer as plain text.
// Its object name is the server's name: the panel finds the dock of a server by it.

#include "common/calendar.h"

#include <QByteArray>
#include <QDate>
#include <QDockWidget>
#include <QString>

class QTextEdit;

class ViewLogs : public QDockWidget
{
    Q_OBJECT
public:
    explicit ViewLogs(const QString& name, QWidget* parent = nullptr);

    // Shows the day: title, empty text, and the request for that day's log.
    void query(const QDate& date);
    // A "Read_Plugin_Logs" answer for this dock: the text from its start.
    void output(const QByteArray& text);

    QDate shownDate() const { return day; }
    QString viewText() const;
    Calendar* dateDialog() { return &calendar; }

signals:
    void sendCommand(const QByteArray& command, const QByteArray& receiver, const QByteArray& data);

private slots:
    void onStartCalendar();
    void onFinishedCalendar(int result);

private:
    QTextEdit* view;
    QDate day;
    Calendar calendar;
};
