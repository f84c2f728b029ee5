#pragma once

#include <QColor>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

// A program entry (one "Plugin%1" group of the supervisor's ini, never started) or a server
// instance (one scheme record, the process the watchdog runs). One class serves both.
class TPlugin : public QProcess
{
    Q_OBJECT
public:
    explicit TPlugin(QObject* parent = nullptr);
    ~TPlugin() override;

    QString name;        // program name
    QString serverName;  // bus name (instances only)
    qint16 number = 0;   // entry: its group index; instance: its scheme line (or entry number)
    qint16 maxId = 0;
    QStringList arguments; // "-settings" and the instance's ini
    QString path;
    bool typeFlag = false; // diagram shape: false for "Rect"
    QColor color;
    QRect rect;
    QPoint point;
    bool enabled = false;  // the watchdog restarts only enabled instances
    int stoppedTicks = 0;  // ticks counted while the process is not running
    QStringList connections; // bus names that must be linked before a start
    QStringList takers;      // those of "Connections" that only take records: not waited for

    // Starting and running both count as running.
    bool isRunning() const { return state() != QProcess::NotRunning; }
    // Starts the program file of path in appDir with arguments. The child's output goes where ours
    // goes; nothing is read from it. A path that names no program file there starts nothing.
    void startProgram(const QString& appDir);
    // The program file that a "PluginPath" names in the application folder ("./Name" or "Name"),
    // or empty when it names anything else (a folder, another place, nothing).
    static QString programFile(const QString& path);
    // Disables the instance; terminate, wait up to 2 s, kill and wait up to 2 s more.
    void stop();
    // Wait used by stop(); tests shorten it.
    int stopWaitMs = 2000;
};
