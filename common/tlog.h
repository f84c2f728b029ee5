#pragma once

#include <QByteArray>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTextStream>

class QSettings;

// The daily log of a program: one file a day under its own folder, every entry also echoed to stderr.
class TLog : public QTextStream
{
public:
    explicit TLog(QString dirPath);
    ~TLog() override;

    static QString getDirPathDefault(const QString& logName);
    QString getFilePath(const QDate& date) const;

    void Enabled(bool on);
    bool isEnabled() const { return enabled; }

    void Message(QString text);
    void Data(QString& title, const QByteArray& data, bool received);
    void Data(const QString& title, const QByteArray& data, bool received)
    {
        QString t = title;
        Data(t, data, received);
    }
    void SendHeader();
    void TimerUpdate();
    void Out(QByteArray&) {}

    // Buffered: entries gather in memory and reach the file and stderr together, once 64 KiB
    // wait, at the first entry a second after the oldest waiting one, on flushEntries() and when
    // the log goes. For programs that log every message; unbuffered, each entry is flushed.
    void setBuffered(bool on);
    bool isBuffered() const { return buffered; }
    void flushEntries();

    // Bounds of the folder ("LogDays", "LogDayBytes"; 0: none): day files older than the kept
    // days go when a day's file opens, oldest first; a day's log past its bytes drops its oldest
    // half (the day's ".1.txt" part). Each drop is logged.
    void setLimits(int days, qint64 dayBytes);
    // The bounds from the optional keys "LogDays" and "LogDayBytes" of settings' current group,
    // the defaults without them: every program's log reads them the same way.
    void readLimits(const QSettings& settings);
    static constexpr int DefaultDays = 30;
    static constexpr qint64 DefaultDayBytes = 512LL * 1024 * 1024;
    int keptDays() const { return daysKept; }
    // A day's log in folder as written, its older ".1.txt" part first; past maxBytes only the
    // newest entries (from a line start), and *cut says so.
    static QByteArray readDay(const QString& folder, const QDate& date, qint64 maxBytes, bool* cut = nullptr);
    qint64 dayBytesLimit() const { return bytesADay; }

    QString dirPath() const { return folder; }
    QString currentFilePath() const { return file.fileName(); }

    // Verbosity chosen by the owning program ("Log" key); the log itself never reads it.
    int level = 0;

private:
    void openFor(const QDate& date);
    void finishEntry(const QByteArray& echo);
    void dropOldDays();
    void boundDay();

    QString folder;
    QFile file;
    QDate fileDate;
    bool enabled = false;
    bool buffered = false;
    QByteArray pendingEcho;
    QElapsedTimer oldestPending;
    qint64 stampSecond = -1;
    QString stampPrefix;
    int daysKept = 0;
    qint64 bytesADay = 0;
    bool bounding = false;
};

// The process log; null until the program creates it.
extern TLog* pLog;

// Logs through pLog when it exists; a no-op otherwise, so library code may call it freely.
void logMessage(const QString& text);

QString getTessilVersion();
