#pragma once

// The kernel part every relay shares: bus wiring, records (data frames of type 0 only), the
// commands and who may send them, the live view, the object lists and the queue settings.
//
// Senders: "QuitSignal" only from the supervisor (id -1); "SavedCard" and "ReceivedCard" only
// as relayed server messages (id 0); "ReloadConfig" only from administrators.

#include "bus/tserverplugin.h"
#include "common/recordmessage.h"
#include "servers/relaycore/relaylink.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QSettings>
#include <QString>
#include <QStringList>

class RelayKernel : public TServerPlugin
{
    Q_OBJECT
public:
    // The commands AdminCommand takes, placed as those that change what is stored and those that do not.
    static QList<QByteArray> writingCommands();
    static QList<QByteArray> readingCommands();
    RelayKernel(const QString& revision, QObject* parent = nullptr);

    // Group "Base" first, then group "Main" completed from the template (the relay's own keys,
    // then the queue keys), then the database, then loadMain().
    virtual bool LoadSettings(QString path);
    void Start() override {}

    // "[ ,;.]"-separated object ids; parts that are no number are dropped, or taken as 0 when
    // junkAsZero.
    static QList<uint> idList(const QString& text, bool junkAsZero = false);
    // The About text: build lines, then the given lines about the running module.
    QString aboutText(const QStringList& workLines) const;

    bool inputDataOn = false;
    QString iniPath;
    QString dbConnectionName;
    RelayLimits limits;
    // Records whose object has no outside identity, not sent (counted).
    qint64 withoutIdentity = 0;

public slots:
    void AdminCommand(QByteArray& command, QByteArray& data, int userId, TMyLocalSocket* from);
    void NewData(uchar type, QByteArray& data, TMyLocalSocket* from);

protected:
    // The relay's "Main" keys and defaults, in template order.
    virtual QList<QPair<QString, QString>> mainDefaults() const = 0;
    // Name of the database connection (after group "Base" is read).
    virtual QString connectionName() const = 0;
    // Reads group "Main" (the settings are open on it); dbOpen tells whether the database opened.
    virtual void loadMain(QSettings& settings, bool dbOpen) = 0;
    // One record of a data frame of type 0.
    virtual void takeRecord(const RecordMessage& message) = 0;
    virtual QStringList workLines() const = 0;
    // "SavedCard" / "ReceivedCard" (from the bus) and "ReloadConfig" (from an administrator):
    // false when the relay ignores it.
    virtual bool cardSaved(const QByteArray& command, int objectId);
    virtual bool reloadConfig();

    void inData(const QString& text, const QByteArray& bytes, const QColor& colour);
    // A log line, also shown on the live view while it is on.
    void note(const QString& text);
    // Connects a link's log and traffic to the log and the live view.
    void watch(RelayLink* link);

private:
    QString rev;
};
