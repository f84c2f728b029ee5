#pragma once

// What sets one receiver program apart from the others in the shared frame: its defaults, its
// database connection name, its start and main forms and its version text.

#include <QList>
#include <QString>
#include <QVariant>

struct ReceiverProfile
{
    // One key of group "Main" beyond the seven common ones.
    struct ExtraKey
    {
        QString name;
        QString templateDefault;   // as text, written into the template
        bool beforeExitOnDoS = true; // read (and written) before "ExitOnDoS", else after it
    };

    enum MainForm {
        MainLeaveLog,     // "Start Ok!", the log as "Log" set it
        MainLogOn,        // the log switched on, "Start Ok!"
        MainLogOnCapital, // the log switched on, "Start OK!"
    };
    enum StartForm {
        StartDeferred, // the device port opens once the bus links are up (ControlCore)
        StartImmediate,
    };

    QString translation;          // translation file base name ("Gos9601Inlet")
    QString revision;             // "45:f2ddd745d831"; the About text shows "5.4." + revision ("Unknown" when empty)
    int tcpPort = 4047;           // "TCP_Port" template default
    int tcpPortRead = -1;         // read default where it differs (-1: the same)
    int logLevel = 0;             // "LogLevel" default
    int definiteTimeout = 300;    // "DefiniteConnectionTimeout" default
    // Database connection name; "%1" is replaced by the receiver's own bus name.
    QString connectionName = QStringLiteral("Browser1");
    QList<ExtraKey> extraKeys;
    MainForm mainForm = MainLeaveLog;
    StartForm startForm = StartDeferred;
    // The panel's socket error line ends with "\r\n" and the socket's error text (the log's never).
    bool errorTextOnPanel = false;
    // The About text names the database server (some receivers' texts have no such line).
    bool aboutDatabaseLine = true;
    // ControlCore reopens a closed device port even while the bus links are still coming up
    // (otherwise only once they have been up).
    bool reopenWithoutBus = false;
};
