#pragma once

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>

#include "renewal/archiveunpack.h"
#include "renewal/logs.h"

class QTimer;
class QTranslator;

// What Renewal asks of the operator. The library itself has no widgets: GUI hosts install the
// message-box implementation from renewal/renewaldialogs.h; without one, questions are answered
// "not Yes" and warnings only go to the update log.
class RenewalPrompter
{
public:
    enum Answer { Yes, No, Other };
    virtual ~RenewalPrompter() = default;
    virtual Answer question(const QString& title, const QString& text) = 0;
    virtual void warning(const QString& title, const QString& text) = 0;
    // Untitled box with the default Ok button.
    virtual void information(const QString& text) = 0;
};

// The update client: names, checks, fetches and hands over update archives.
class Renewal : public QObject
{
    Q_OBJECT
public:
    explicit Renewal(QObject* parent = nullptr);
    ~Renewal() override;

    QTranslator* translatorRenewal = nullptr;
    QTranslator* translatorQt = nullptr;
    Logs* logs = nullptr;
    QString revision;                       // revision of the last archive saved
    QTimer* timerUpdate = nullptr;          // update check, 30 min
    QTimer* timerQuestionUpdate = nullptr;  // update question, 15 min

    void start();

    // ---- archive names: "velt-<revision>-<prefix>.<extension>"; none touches the file system.
    // Static, so a caller may use them without making an object.
    static QString getName(QString revision, QString prefix, QString extension);
    static QString returnPrefixOS();     // "i686"
    static QString returnExpantionOS();  // "tbz2"
    static QString returnRevision(QString name);
    static QString returnPrefix(QString name);
    static bool examineName(QString name);
    static bool examineVersion(QString name, QString revision);
    static bool examineArchive(QString name, QString revision, QString prefix, QString extension);
    static QColor examineOS(QString name);

    // ---- installed revision: group "Base" of folder + "/version.ini"
    static QString getFromVersionINI(QString key, QString defaultValue, QString folder);
    // True when the file was written.
    bool putToVersionINI(QString key, QString value, QString folder);

    // ---- archive folder look-ups
    static bool findArchive(QString folder, QString name);              // a listed file of exactly that name
    static QByteArray getBufferArchive(QString folder, QString name);  // folder + name, no separator added
    void putBufferArchive(QString, QString) {}
    bool updateUpdater() { return true; }

    // ---- Qt run-time test: false for a ".qt48" revision on a run time that is not 4.8
    bool examineRunTimeQtVersion(const QString& revision, bool showMessage, QString* errorText = nullptr);
    static bool runTimeQtCompatible(const QString& revision, const QString& qtVersion);

    // ---- update check exchange
    void timerUpdateSetState(bool on);
    void timerQuestionUpdateSetState(bool on);
    // The request payload; also records that a request was sent in this session.
    QByteArray ExamineUpdateVersion();
    // Saves the archive of an answer into the updates folder (through a QSaveFile: only a complete
    // archive appears). False (nothing written, timers as they were, one log line) when checks are
    // off, no request was sent since the last login, the link's supervisor was not verified, the
    // answer is short or malformed, or its revision is not digits (optionally ".qt48").
    bool ExamineUpdateVersion_answer(QByteArray& data);
    // True when the updater was started and the host must end itself.
    bool OnQuestionStartUpdate(QString roleKey, bool skipQuestion);
    void CloseServerCommandOnStartTimer_Answer(QByteArray& data);

    // Host state the exchange depends on. The host's "CheckingUpdatesEnabled" (default true).
    void setUpdateChecksEnabled(bool on) { checksEnabled = on; }
    bool updateChecksEnabled() const { return checksEnabled; }
    // Call at every login: forgets earlier requests and records whether the supervisor's
    // certificate on this link was verified against the configured CA. Archives saved from an
    // unverified link are never unpacked or run.
    void sessionStarted(bool supervisorCertificateVerified);
    void sessionEnded();
    bool requestPending() const { return requestSent; }
    bool savedArchiveTrusted() const { return archiveTrusted; }

    // ---- starting an update and switching the server side
    bool UpdateUpdater(const QString& revision);
    // Both return whether the updater was started.
    bool startUpdateClient(QString revision, QString roleKey);
    bool startUpdateServer(QString revision);
    // Exit code; -1 when the program could not be started or crashed.
    int processStart(QString program, QStringList arguments);
    int processStart2(QString program, QStringList arguments, int);
    int onServer();
    int offServer();
    // The service's "start", "stop" or "status" as it is run: the sudo program and the init script
    // as canonical paths. Run as root, both must be programs only root can change
    // (rootMayRun); false with *error otherwise, and nothing is run.
    bool serviceCommand(const QString& action, QString* program, QStringList* arguments, QString* error) const;
    // The service's status within timeoutMs, in a session of its own: a status that hangs is
    // killed with everything it started. -1 when it did not end or could not run.
    int serviceStatus(int timeoutMs, QByteArray* output);
    // A program a run as root may execute: the file and every folder above it belong to root
    // and no one else may write them (a sticky folder of root's, such as /tmp, counts as root's).
    // *resolved gets its canonical path, *why the step that failed.
    static bool rootMayRun(const QString& program, QString* resolved, QString* why);

    // ---- locations (defaults: the running program's directory, "sudo",
    // "/etc/init.d/keldrundaemon"); tests and the updater program may point them elsewhere.
    // The switch of the server side (onServer/offServer) is the updater program's: the supervisor
    // only hands over to the updater and never runs the init script itself.
    QString applicationDir() const { return appDir; }
    void setApplicationDir(const QString& dir) { appDir = dir; }
    QString updatesFolder() const;    // applicationDir + "/../Updates/"
    QString updaterPath() const;      // updatesFolder + "VeltUpdater"
    QString archivePath(const QString& revision) const;  // the archive of this build's platform
    QString sudoProgram() const { return sudo; }
    void setSudoProgram(const QString& program) { sudo = program; }
    QString initScript() const { return script; }
    void setInitScript(const QString& path) { script = path; }

    // A per-object prompter (not owned) wins over the default one.
    void setPrompter(RenewalPrompter* p) { prompter = p; }
    static void setDefaultPrompter(RenewalPrompter* p);
    static RenewalPrompter* defaultPrompter();

    // A revision that can name a saved archive: digits, optionally followed by the ".qt48" marker.
    static bool isPlainRevision(const QString& revision);

private:
    RenewalPrompter* activePrompter() const;
    int switchServer(const QString& action, const QString& failure);
    static UnpackResult unpackOffThread(const UnpackRequest& request);

    QString appDir;
    QString sudo;
    QString script;
    RenewalPrompter* prompter = nullptr;
    bool checksEnabled = true;
    bool requestSent = false;
    bool linkVerified = false;
    bool archiveTrusted = false;
};
