#include "renewal/renewal.h"

#include "renewal/archiveentries.h"
#include "renewal/archiveunpack.h"
#include "renewal/insidefile.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTime>
#include <QTimer>
#include <QTranslator>
#include <QEventLoop>

#include <thread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kUpdateCheckInterval = 1800000;    // 30 min
const int kUpdateQuestionInterval = 900000;  // 15 min
const int kProcessWaitStep = 30000;

// Field i of a text split at sep with empty fields kept; a missing field reads as empty.
QString field(const QString& text, QChar sep, int i)
{
    const QStringList parts = text.split(sep);
    return i < parts.size() ? parts.at(i) : QString();
}

QString extensionOf(const QString& name) { return field(field(name, QLatin1Char('-'), 2), QLatin1Char('.'), 1); }
QString prefixOf(const QString& name) { return field(field(name, QLatin1Char('-'), 2), QLatin1Char('.'), 0); }

// Used when the host installed no dialogs (server programs): nobody can answer a question.
class HeadlessPrompter : public RenewalPrompter
{
public:
    Answer question(const QString& title, const QString& text) override
    {
        qWarning().noquote() << "No dialog to ask:" << title << text;
        return Other;
    }
    void warning(const QString& title, const QString& text) override
    {
        qWarning().noquote() << title << text;
    }
    void information(const QString& text) override { qWarning().noquote() << text; }
};

RenewalPrompter* g_defaultPrompter = nullptr;

}  // namespace

Renewal::Renewal(QObject* parent)
    : QObject(parent),
      appDir(QCoreApplication::applicationDirPath()),
      sudo(QStringLiteral("sudo")),
      script(QStringLiteral("/etc/init.d/keldrundaemon"))
{
    revision.clear();
    const QString dir = appDir + QStringLiteral("/plugins/");
    translatorRenewal = new QTranslator(this);
    if (translatorRenewal->load(QStringLiteral("Renewal.qm"), dir))
        QCoreApplication::installTranslator(translatorRenewal);
    translatorQt = new QTranslator(this);
    if (translatorQt->load(QStringLiteral("qt_ru.qm"), dir))
        QCoreApplication::installTranslator(translatorQt);
    start();
}

Renewal::~Renewal()
{
    delete logs;
    logs = nullptr;
}

void Renewal::start()
{
    logs = new Logs;
    timerUpdate = new QTimer(this);
    timerQuestionUpdate = new QTimer(this);
}

// ---------------------------------------------------------------- archive names

QString Renewal::getName(QString revision, QString prefix, QString extension)
{
    return QStringLiteral("velt-") + revision + QLatin1Char('-') + prefix + QLatin1Char('.') + extension;
}

QString Renewal::returnPrefixOS() { return QStringLiteral("i686"); }

QString Renewal::returnExpantionOS() { return QStringLiteral("tbz2"); }

QString Renewal::returnRevision(QString name) { return field(name, QLatin1Char('-'), 1); }

QString Renewal::returnPrefix(QString name) { return prefixOf(name); }

bool Renewal::examineName(QString name)
{
    static const QStringList prefixes{QStringLiteral("x86_64"), QStringLiteral("i686"), QStringLiteral("win32")};
    static const QStringList extensions{QStringLiteral("tbz2"), QStringLiteral("zip")};
    return field(name, QLatin1Char('-'), 0) == QLatin1String("velt") && prefixes.contains(prefixOf(name))
           && extensions.contains(extensionOf(name));
}

bool Renewal::examineVersion(QString name, QString revision)
{
    return returnRevision(name) == revision && examineName(name);
}

bool Renewal::examineArchive(QString name, QString revision, QString prefix, QString extension)
{
    return field(name, QLatin1Char('-'), 0) == QLatin1String("velt") && returnRevision(name) == revision
           && prefixOf(name) == prefix && extensionOf(name) == extension;
}

QColor Renewal::examineOS(QString name)
{
    const QString prefix = prefixOf(name);
    if (prefix == QLatin1String("x86_64"))
        return QColor(192, 255, 255);
    if (prefix == QLatin1String("i686"))
        return QColor(255, 192, 255);
    if (prefix == QLatin1String("win32"))
        return QColor(255, 255, 192);
    return QColor(255, 0, 0);
}

bool Renewal::isPlainRevision(const QString& revision)
{
    static const QRegularExpression re(QStringLiteral("\\A[0-9]+(\\.qt48)?\\z"));
    return re.match(revision).hasMatch();
}

// ---------------------------------------------------------------- version.ini

QString Renewal::getFromVersionINI(QString key, QString defaultValue, QString folder)
{
    // Read as a plain file first and parsed from a copy: a pipe put in its place by whoever may
    // write the package never holds the reader.
    bool ok = false;
    const QByteArray bytes = InsideFile::readPlain(folder + QStringLiteral("/version.ini"), 1 << 20, &ok);
    QTemporaryFile copy;
    if (!ok || !copy.open() || copy.write(bytes) != bytes.size() || !copy.flush())
        return defaultValue;
    QSettings settings(copy.fileName(), QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    settings.beginGroup(QStringLiteral("Base"));
    if (!settings.contains(key))
        return defaultValue;
    return QString::fromUtf8(settings.value(key).toByteArray());
}

bool Renewal::putToVersionINI(QString key, QString value, QString folder)
{
    QSettings settings(folder + QStringLiteral("/version.ini"), QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    settings.beginGroup(QStringLiteral("Base"));
    settings.setValue(key, value);
    settings.endGroup();
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        logs->appendLog(QStringLiteral("version.ini in \"%1\" is not written.").arg(folder));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- archive folder

bool Renewal::findArchive(QString folder, QString name)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return false;
    return dir.entryList(QDir::Files).contains(name);
}

QByteArray Renewal::getBufferArchive(QString folder, QString name)
{
    QFile file(folder + name);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// ---------------------------------------------------------------- Qt run time

bool Renewal::runTimeQtCompatible(const QString& revision, const QString& qtVersion)
{
    static const QRegularExpression needs48(QStringLiteral(".qt48\\z"));
    static const QRegularExpression is48(QStringLiteral("\\A4.8"));
    return !(needs48.match(revision).hasMatch() && !is48.match(qtVersion).hasMatch());
}

bool Renewal::examineRunTimeQtVersion(const QString& revision, bool showMessage, QString* errorText)
{
    const QString version = QString::fromLatin1(qVersion());
    if (runTimeQtCompatible(revision, version))
        return true;
    const QString message =
        tr("You try update VELT to version %1.\nVersion of runtime Qt libraries in your system (%2) is "
           "incompatible with this updates.\nYou should update libraries to version 4.8.5 or higher.\n")
            .arg(revision, version)
        + tr("This can be done by using documentation of the operating system which you are using.");
    if (showMessage)
        activePrompter()->warning(tr("Update is impossible!"), message);
    logs->appendLog(message);
    if (errorText)
        *errorText = message;
    return false;
}

// ---------------------------------------------------------------- update check exchange

void Renewal::timerUpdateSetState(bool on)
{
    if (on)
        timerUpdate->start(kUpdateCheckInterval);
    else
        timerUpdate->stop();
}

void Renewal::timerQuestionUpdateSetState(bool on)
{
    if (on)
        timerQuestionUpdate->start(kUpdateQuestionInterval);
    else
        timerQuestionUpdate->stop();
}

void Renewal::sessionStarted(bool supervisorCertificateVerified)
{
    requestSent = false;
    linkVerified = supervisorCertificateVerified;
}

void Renewal::sessionEnded()
{
    requestSent = false;
    linkVerified = false;
}

QByteArray Renewal::ExamineUpdateVersion()
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    QString installed = getFromVersionINI(QStringLiteral("revision"), QString(), appDir);
    if (installed.isNull())
        installed = QLatin1String("");  // an empty text on the wire, not a null one
    out << returnPrefixOS() << returnExpantionOS() << installed;
    requestSent = true;
    return payload;
}

bool Renewal::ExamineUpdateVersion_answer(QByteArray& data)
{
    if (!checksEnabled) {
        logs->appendLog(QStringLiteral("Update answer dropped: update checks are off."));
        return false;
    }
    if (!requestSent) {
        logs->appendLog(QStringLiteral("Update answer dropped: no update request was sent since the login."));
        return false;
    }
    // The archive is run later; only a link whose supervisor proved itself may deliver it.
    if (!linkVerified) {
        logs->appendLog(QStringLiteral("Update answer dropped: the supervisor's certificate was not verified."));
        return false;
    }

    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    QString answerRevision;
    QByteArray archive;
    in >> answerRevision >> archive;
    if (in.status() != QDataStream::Ok || !in.atEnd() || archive.isEmpty()) {
        logs->appendLog(QStringLiteral("Update answer dropped: incomplete or malformed answer (%1 bytes).")
                            .arg(data.size()));
        return false;
    }
    const QString name = getName(answerRevision, returnPrefixOS(), returnExpantionOS());
    if (!isPlainRevision(answerRevision) || !examineName(name)) {
        logs->appendLog(QStringLiteral("Update answer dropped: revision \"%1\" cannot name an update archive.")
                            .arg(answerRevision.left(64)));
        return false;
    }

    // Only a complete archive appears, and never through a link planted in the updates folder.
    const QString path = updatesFolder() + name;
    const QString parent = QFileInfo(appDir + QStringLiteral("/..")).canonicalFilePath();
    QString error;
    if (parent.isEmpty() || !InsideFile::replace(parent, QStringLiteral("Updates/") + name, archive, &error)) {
        logs->appendLog(QStringLiteral("The update archive %1 is not written: %2").arg(path, parent.isEmpty() ? path : error));
        return false;
    }

    revision = answerRevision;
    archiveTrusted = true;
    timerUpdate->stop();
    timerQuestionUpdateSetState(true);
    return true;
}

bool Renewal::OnQuestionStartUpdate(QString roleKey, bool skipQuestion)
{
    timerQuestionUpdate->stop();
    if (!skipQuestion) {
        const RenewalPrompter::Answer answer = activePrompter()->question(
            tr("Update"), tr("Available the new version!\nFor update require the restart program.\nDo now this?"));
        if (answer == RenewalPrompter::No) {
            timerQuestionUpdateSetState(true);
            return false;
        }
        if (answer != RenewalPrompter::Yes)
            return false;
    }
    if (!examineRunTimeQtVersion(revision, true))
        return false;
    if (!archiveTrusted) {
        logs->appendLog(QStringLiteral("No update archive from a verified supervisor is saved; the update is not started."));
        return false;
    }
    if (!UpdateUpdater(revision))
        return false;
    return startUpdateClient(revision, roleKey);
}

void Renewal::CloseServerCommandOnStartTimer_Answer(QByteArray& data)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 code = 0;
    QByteArray textBytes;
    in >> code >> textBytes;
    if (in.status() != QDataStream::Ok) {
        logs->appendLog(QStringLiteral("Server update notice dropped: malformed answer (%1 bytes).").arg(data.size()));
        return;
    }
    const int zero = textBytes.indexOf('\0');
    const QString text = QString::fromUtf8(zero < 0 ? textBytes : textBytes.left(zero));
    if (code < 0) {
        activePrompter()->warning(tr("Update of the server is impossible!"), text);
    } else {
        activePrompter()->information(QStringLiteral("Сообщение") + QStringLiteral(": (")
                                      + QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))
                                      + QStringLiteral(")\n") + text);
    }
}

// ---------------------------------------------------------------- hand-over to the updater

QString Renewal::updatesFolder() const { return appDir + QStringLiteral("/../Updates/"); }

QString Renewal::updaterPath() const { return updatesFolder() + QStringLiteral("VeltUpdater%1").arg(QString()); }

QString Renewal::archivePath(const QString& revision) const
{
    return appDir + QStringLiteral("/../Updates/") + getName(revision, returnPrefixOS(), returnExpantionOS());
}

UnpackResult Renewal::unpackOffThread(const UnpackRequest& request)
{
    // Reading a large archive takes seconds: the caller's thread (a supervisor's event loop, the
    // client's window) goes on serving its events meanwhile.
    if (!QCoreApplication::instance())
        return unpackChecked(request);
    UnpackResult result;
    QEventLoop loop;
    std::thread worker([&]() {
        result = unpackChecked(request);
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    return result;
}

bool Renewal::UpdateUpdater(const QString& revision)
{
    const QString name = getName(revision, returnPrefixOS(), returnExpantionOS());
    if (revision.contains(QLatin1Char('/')) || revision.contains(QLatin1Char('\\'))) {
        logs->appendLog(QStringLiteral("ERROR UNTAR! The revision \"%1\" does not name an archive in the updates folder.")
                            .arg(revision));
        return false;
    }
    const QString archive = QFileInfo(archivePath(revision)).canonicalFilePath();
    const QString parent = QFileInfo(appDir + QStringLiteral("/..")).canonicalFilePath();
    const auto untarFailed = [&](int code) {
        logs->appendLog(QStringLiteral("ERROR UNTAR! File: \"") + name + QStringLiteral("\"\nexitCode")
                        + QStringLiteral("=%1").arg(code));
        return false;
    };

    if (archive.isEmpty() || parent.isEmpty()) {
        logs->appendLog(QStringLiteral("Cannot read the update archive \"%1\": it is not found.").arg(name));
        return untarFailed(-1);
    }
    // Unpacked with the reader that checks, into a fresh folder beside the updates folder's own
    // files; only when every entry passed is the tree moved in.
    const QString updates = parent + QStringLiteral("/Updates");
    QTemporaryDir fresh(updates + QStringLiteral("/.refresh-XXXXXX"));
    if (!fresh.isValid()) {
        logs->appendLog(QStringLiteral("The update archive \"%1\" cannot be unpacked: %2").arg(name, fresh.errorString()));
        return untarFailed(-1);
    }
    UnpackRequest request;
    request.archivePath = archive;
    request.destination = fresh.path();
    request.wanted = [](const QString& top) { return top == QLatin1String("Updates"); };
    // The updater writes its log and lock in this folder: a link among its files could lead
    // those writes out of the installation.
    request.extraCheck = [](const ArchiveEntry& e) {
        if (entryTop(e.name) != QLatin1String("Updates"))
            return QString();
        if (e.type == ArchiveEntry::SymLink || e.type == ArchiveEntry::HardLink)
            return QStringLiteral("the link \"%1\" is refused: the updates folder takes no links.").arg(e.name);
        // Its lock, journal, outcome, their temporaries and its logs: the next run, as root,
        // would take a journal from an archive for its own, and a folder of such a name blocks it.
        const QString own = entryForm(e.name).section(QLatin1Char('/'), 1, 1);
        if (own.startsWith(QLatin1Char('.')) || own == QLatin1String("log"))
            return QStringLiteral("the entry \"%1\" is refused: it is named as the updater's own state.").arg(e.name);
        return QString();
    };
    QStringList listing;
    request.listed = [&listing](const ArchiveEntry& e) {
        if (entryTop(e.name) == QLatin1String("Updates"))
            listing << e.name;
    };
    // One refresh at a time in the process: the caller's events run meanwhile and may ask again.
    static bool refreshing = false;
    if (refreshing) {
        logs->appendLog(QStringLiteral("The update archive \"%1\" is being unpacked already.").arg(name));
        return false;
    }
    refreshing = true;
    const UnpackResult result = unpackOffThread(request);
    refreshing = false;
    if (!listing.isEmpty())
        logs->appendLog(listing.join(QLatin1Char('\n')));
    switch (result.outcome) {
    case UnpackResult::Refused:
        logs->appendLog(QStringLiteral("Refused update archive \"%1\": %2").arg(name, result.text()));
        return false;
    case UnpackResult::ReadFailed:
        logs->appendLog(QStringLiteral("Cannot read the update archive \"%1\": %2").arg(name, result.text()));
        return untarFailed(2);
    case UnpackResult::WriteFailed:
        logs->appendLog(QStringLiteral("The update archive \"%1\" is not unpacked: %2").arg(name, result.text()));
        return untarFailed(2);
    case UnpackResult::Done:
        break;
    }
    if (!result.writtenTops.contains(QStringLiteral("Updates"))) {
        logs->appendLog(QStringLiteral("The update archive \"%1\" holds no Updates folder.").arg(name));
        return untarFailed(2);
    }
    QString error;
    if (!moveTreeInto(fresh.path() + QStringLiteral("/Updates"), updates, &error)) {
        logs->appendLog(QStringLiteral("Refused update archive \"%1\": %2").arg(name, error));
        return false;
    }
    return true;
}

bool Renewal::startUpdateClient(QString revision, QString roleKey)
{
    const QStringList args{QLatin1Char('-') + revision, roleKey};
    const QString program = QFileInfo(updaterPath()).canonicalFilePath();
    qDebug().noquote() << "Start: " + program << args;
    if (program.isEmpty() || !QProcess::startDetached(program, args)) {
        logs->appendLog(QStringLiteral("ERROR! start VeltUpdater for client falled\nScript:") + updaterPath()
                        + QLatin1Char(' ') + args.join(QLatin1Char(' ')));
        return false;
    }
    return true;
}

bool Renewal::startUpdateServer(QString revision)
{
    const QStringList args{QLatin1Char('-') + revision, QStringLiteral("-server")};
    const QString program = updaterPath();
    if (!QProcess::startDetached(program, args)) {
        logs->appendLog(QStringLiteral("ERROR! start VeltUpdater for server falled\nScript:") + program
                        + QLatin1Char(' ') + args.join(QLatin1Char(' ')));
        return false;
    }
    return true;
}

int Renewal::processStart(QString program, QStringList arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Nothing is ever fed to the child: a program that waits for input must not hang us forever.
    process.closeWriteChannel();
    while (!process.waitForFinished(kProcessWaitStep) && process.state() != QProcess::NotRunning) {
    }
    if (process.error() == QProcess::FailedToStart) {
        logs->appendLog(QStringLiteral("Cann't start %1: %2").arg(program, process.errorString()));
        return -1;
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        logs->appendLog(QString::fromUtf8(process.readAllStandardError())
                        + QStringLiteral("\n%1 crashed.").arg(program));
        return -1;
    }
    const int code = process.exitCode();
    const QByteArray output = code == 0 ? process.readAllStandardOutput() : process.readAllStandardError();
    logs->appendLog(QString::fromUtf8(output));
    return code;
}

int Renewal::processStart2(QString program, QStringList arguments, int)
{
    return processStart(program, arguments);
}

bool Renewal::rootMayRun(const QString& program, QString* resolved, QString* why)
{
    QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        *why = QStringLiteral("%1 is not found").arg(program);
        return false;
    }
    path = QFileInfo(path).canonicalFilePath();
    if (path.isEmpty()) {
        *why = QStringLiteral("%1 does not exist").arg(program);
        return false;
    }
    *resolved = path;
    if (::geteuid() != 0)
        return true;
    // Every step of the canonical path: none of them can be swapped by anyone but root.
    for (QString at = path;; at = QFileInfo(at).path()) {
        struct stat st;
        if (::lstat(QFile::encodeName(at).constData(), &st) != 0) {
            *why = QStringLiteral("%1: %2").arg(at, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        const bool sticky = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
        if (st.st_uid != 0 || ((st.st_mode & (S_IWGRP | S_IWOTH)) && !sticky)) {
            *why = QStringLiteral("%1 belongs to uid %2 with mode %3: only root may change what root runs")
                       .arg(at)
                       .arg(st.st_uid)
                       .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
            return false;
        }
        if (at == QLatin1String("/"))
            return true;
    }
}

bool Renewal::serviceCommand(const QString& action, QString* program, QStringList* arguments, QString* error) const
{
    QString why;
    QString scriptPath;
    if (!rootMayRun(sudo, program, &why) || !rootMayRun(script, &scriptPath, &why)) {
        *error = QStringLiteral("The service's %1 is not run: %2.").arg(action, why);
        return false;
    }
    *arguments = QStringList{scriptPath, action};
    return true;
}

int Renewal::serviceStatus(int timeoutMs, QByteArray* output)
{
    output->clear();
    QString program;
    QStringList args;
    QString error;
    QString session;
    if (!serviceCommand(QStringLiteral("status"), &program, &args, &error)
        || !rootMayRun(QStringLiteral("setsid"), &session, &error)) {
        logs->appendLog(error);
        return -1;
    }
    // setsid makes the status the leader of a new process group: all it started goes with it.
    QProcess status;
    status.start(session, QStringList{program} + args);
    status.closeWriteChannel();
    const bool ended = status.waitForFinished(timeoutMs);
    if (!ended && status.processId() > 0) {
        ::kill(-pid_t(status.processId()), SIGKILL);
        status.waitForFinished(5000);
    }
    *output = status.readAllStandardOutput();
    if (!ended || status.exitStatus() != QProcess::NormalExit)
        return -1;
    return status.exitCode();
}

int Renewal::switchServer(const QString& action, const QString& failure)
{
    QString program;
    QStringList args;
    QString error;
    if (!serviceCommand(action, &program, &args, &error)) {
        logs->appendLog(error + QLatin1Char('\n') + failure);
        return -1;
    }
    QString command = program;
    for (const QString& a : args)
        command += QLatin1Char(' ') + a;
    const int code = processStart2(program, args, 60);
    logs->appendLog(QStringLiteral("Server %1 is made by command:\" ").arg(action) + command
                    + (code == 0 ? QStringLiteral(" - Ok!") : QLatin1Char('\n') + failure));
    return code;
}

int Renewal::onServer() { return switchServer(QStringLiteral("start"), QStringLiteral("ERORR! The server is not started!")); }

int Renewal::offServer() { return switchServer(QStringLiteral("stop"), QStringLiteral("ERORR! The server is not stopped!")); }

// ---------------------------------------------------------------- prompter

void Renewal::setDefaultPrompter(RenewalPrompter* p) { g_defaultPrompter = p; }

RenewalPrompter* Renewal::defaultPrompter() { return g_defaultPrompter; }

RenewalPrompter* Renewal::activePrompter() const
{
    static HeadlessPrompter headless;
    if (prompter)
        return prompter;
    if (g_defaultPrompter)
        return g_defaultPrompter;
    return &headless;
}
