#pragma once

#include <QDate>
#include <QFile>
#include <QString>
#include <QTextStream>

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

    QString dirPath() const { return folder; }
    QString currentFilePath() const { return file.fileName(); }

    // Verbosity chosen by the owning program ("Log" key); the log itself never reads it.
    int level = 0;

private:
    void openFor(const QDate& date);

    QString folder;
    QFile file;
    QDate fileDate;
    bool enabled = false;
};

// The process log; null until the program creates it.
extern TLog* pLog;

// Logs through pLog when it exists; a no-op otherwise, so library code may call it freely.
void logMessage(const QString& text);

QString getTessilVersion();
