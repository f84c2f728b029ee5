#pragma once

// The profile store (bus name "Profilekeep1"): the personal settings of every user of the client
// programs, as named entries whose content only the client part that wrote them understands.
// "Load_profile" answers the whole profile of the user the command comes from, "Save_profile"
// stores the entries it carries for that user. A user is never named in a request.
//
// Entry names are matched exactly ("a_b" never touches "axb"). So that "Load_profile" always fits
// one bus frame, an entry larger than Main/MaxEntryBytes, or one that would take the user's profile
// past Main/MaxProfileBytes, is not stored (logged); "Save_profile" is answered in any case, with
// nothing when all was stored, else the map of the entries refused to why (English). Each
// entry is checked and stored under a lock of its user's profile, taken by every instance.
// "QuitSignal" is taken from the supervisor (-1) only.

#include "bus/tserverplugin.h"

#include <QByteArray>
#include <QColor>
#include <QMap>
#include <QSqlDatabase>
#include <QString>

class Profilekeep : public TServerPlugin
{
    Q_OBJECT
public:
    // The commands AdminCommand takes, placed as those that change what is stored and those that do not.
    static QList<QByteArray> writingCommands();
    static QList<QByteArray> readingCommands();
    explicit Profilekeep(QObject* parent = nullptr);

    // Reads the ini (the default one when path is empty) and opens the database under
    // "Browser_profile"; tells the clients "Server started" or "Cannot open database gar". Returns 1
    // when the database opened, 0 otherwise.
    int LoadSettings(QString path);
    void Start() override;
    QSqlDatabase currentDatabase() const;

    static const char* const kModuleRevision;
    // Wire size of a profile answer's entries stays below this whatever the ini says.
    static constexpr qint64 kProfileCeiling = 49000000;

    qint64 maxEntryBytes = 16777216;
    qint64 maxProfileBytes = 40000000;

    // Bytes one entry takes in the profile stream.
    static qint64 entryWireSize(const QString& name, qint64 dataBytes);

public slots:
    void AdminCommand(QByteArray& command, QByteArray& data, int userId, TMyLocalSocket* socket);

protected:
    // The kernel's outputs; tests take them over.
    virtual void sendAction(const QByteArray& a1, const QByteArray& a2, const QByteArray& a3, const QColor& colour,
                            int id);
    virtual void quitProgram(int code);

private:
    void loadProfile(int userId);
    void saveProfile(const QByteArray& data, int userId);
    // Whether the entry may be stored without taking the profile past the caps (logged when not).
    bool fits(const QSqlDatabase& db, int userId, const QString& name, const QByteArray& value, QString* why);
    // One entry checked and written in a transaction of its own under the user's profile lock.
    bool saveEntry(QSqlDatabase& db, int userId, const QString& name, const QByteArray& value, QString* why);

    QString connectionName;
};
