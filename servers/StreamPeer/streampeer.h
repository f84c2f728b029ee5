#pragma once

// What the record stream servers share: their "About" text, and the kernel of a stage on the
// record road that passes every data frame it takes on to its peer links ("Connections").
// A stage that changes nothing passes the frame as it came, byte for byte.

#include "bus/tserverplugin.h"

#include <QHash>
#include <QStringList>

// The "About" text: the build lines (module version "5.4.<revision>" and the common library's
// version), then the lines about the running module, when there are any.
QString streamAboutText(const QString& revision, const QStringList& workLines = {});

class TStreamPeer : public TServerPlugin
{
    Q_OBJECT
public:
    // The commands AdminCommand takes, placed as those that change what is stored and those that do not.
    static QList<QByteArray> writingCommands();
    static QList<QByteArray> readingCommands();
    explicit TStreamPeer(const QString& programName, const QString& revision, QObject* parent = nullptr);

    virtual bool LoadSettings(QString iniPath);
    void setExitOnQuit(bool on) { exitOnQuit = on; }

    // Data frames taken and passed on, by type.
    qint64 framesTaken(uchar type) const { return taken.value(type); }
    qint64 framesPassed() const { return passed; }

    QString aboutText() const;

public slots:
    void AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket* link);
    void NewData(uchar type, QByteArray& data, TMyLocalSocket* link);

protected:
    // The frame as it leaves; a stage that changes records replaces data.
    virtual void transform(uchar type, QByteArray& data);
    // Commands of the stage itself, after "About" and "QuitSignal".
    virtual void stageCommand(const QByteArray& command, const QByteArray& data, int id);
    // Lines about the running module for the "About" text.
    virtual QStringList workLines() const;

    QString iniFile;

private:
    QString program;
    QString rev;
    QHash<uchar, qint64> taken;
    qint64 passed = 0;
    bool exitOnQuit = true;
};
