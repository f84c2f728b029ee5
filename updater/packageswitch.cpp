#include "updater/packageswitch.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "renewal/logs.h"
#include "renewal/renewal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool lexists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString sysError() { return QString::fromLocal8Bit(std::strerror(errno)); }

} // namespace

PackageSwitch::PackageSwitch(const QString& root, const QString& updatesFolder, Renewal* renewal, Logs* log)
    : rootPath(root), updates(updatesFolder), lib(renewal), logs(log)
{
}

const QStringList& PackageSwitch::packageNames()
{
    static const QStringList names{QStringLiteral("velt_admin"), QStringLiteral("velt_client"),
                                   QStringLiteral("velt_server"), QStringLiteral("libs")};
    return names;
}

QString PackageSwitch::stageFolder() const { return rootPath + QStringLiteral(".velt.stage"); }

QString PackageSwitch::stagedPackage(const QString& name) const { return stageFolder() + QLatin1Char('/') + name; }

QString PackageSwitch::installedPackage(const QString& name) const { return rootPath + name; }

QString PackageSwitch::journalPath() const { return updates + QStringLiteral("/.update.journal"); }

bool PackageSwitch::prepareStage(QString* error)
{
    QDir stage(stageFolder());
    if (stage.exists() && !stage.removeRecursively()) {
        *error = QStringLiteral("Cannot empty %1").arg(stage.path());
        return false;
    }
    if (!QDir().mkpath(stage.path())) {
        *error = QStringLiteral("Cannot create %1").arg(stage.path());
        return false;
    }
    return true;
}

bool PackageSwitch::completeStage(const QString& name, const QString& revision, QString* error)
{
    const QString from = installedPackage(name);
    const QString to = stagedPackage(name);
    const QString versionFile = QStringLiteral("version.ini");
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString relative = source.mid(from.size() + 1);
        if (relative == versionFile)
            continue;
        const QString target = to + QLatin1Char('/') + relative;
        if (lexists(target))
            continue;
        const QFileInfo info = it.fileInfo();
        // A folder the archive turned into a file: the archive's entry wins.
        const QString parent = QFileInfo(target).path();
        if (lexists(parent) && !QFileInfo(parent).isDir())
            continue;
        if (!QDir().mkpath(parent)) {
            *error = QStringLiteral("Cannot create %1").arg(parent);
            return false;
        }
        if (info.isDir() && !info.isSymLink()) {
            if (::mkdir(QFile::encodeName(target).constData(), 0755) != 0 && errno != EEXIST) {
                *error = QStringLiteral("Cannot create %1: %2").arg(target, sysError());
                return false;
            }
            continue;
        }
        // Flag 0: a symbolic link is linked itself, never followed.
        if (::linkat(AT_FDCWD, QFile::encodeName(source).constData(), AT_FDCWD,
                     QFile::encodeName(target).constData(), 0) != 0) {
            *error = QStringLiteral("Cannot link %1 to %2: %3").arg(source, target, sysError());
            return false;
        }
    }
    // The record is a copy, never a link: writing it must not touch the installed one.
    const QString installedRecord = from + QLatin1Char('/') + versionFile;
    const QString stagedRecord = to + QLatin1Char('/') + versionFile;
    QFile::remove(stagedRecord);
    if (QFile::exists(installedRecord) && !QFile::copy(installedRecord, stagedRecord)) {
        *error = QStringLiteral("Cannot copy %1").arg(installedRecord);
        return false;
    }
    if (!lib->putToVersionINI(QStringLiteral("revision"), revision, to)
        || Renewal::getFromVersionINI(QStringLiteral("revision"), QString(), to) != revision) {
        *error = QStringLiteral("Cannot write %1").arg(stagedRecord);
        return false;
    }
    return true;
}

bool PackageSwitch::writeJournal(const QString& phase, QString* error)
{
    QSaveFile file(journalPath());
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("Cannot write %1").arg(journalPath());
        return false;
    }
    QByteArray text = "phase=" + phase.toUtf8() + "\nrevision=" + journalRevision.toUtf8() + '\n';
    for (const QString& n : journalNames)
        text += "package=" + n.toUtf8() + '\n';
    file.write(text);
    if (!file.commit()) {
        *error = QStringLiteral("Cannot write %1").arg(journalPath());
        return false;
    }
    return true;
}

bool PackageSwitch::beginSwitch(const QString& revision, const QStringList& names, QString* error)
{
    journalRevision = revision;
    journalNames = names;
    return writeJournal(QStringLiteral("switch"), error);
}

bool PackageSwitch::commitSwitch(QString* error) { return writeJournal(QStringLiteral("commit"), error); }

bool PackageSwitch::exchange(const QString& name, QString* error)
{
    if (::renameat2(AT_FDCWD, QFile::encodeName(stagedPackage(name)).constData(), AT_FDCWD,
                    QFile::encodeName(installedPackage(name)).constData(), RENAME_EXCHANGE) != 0) {
        *error = QStringLiteral("Cannot exchange %1 with %2: %3").arg(stagedPackage(name), installedPackage(name), sysError());
        return false;
    }
    return true;
}

bool PackageSwitch::rollBack(const QStringList& switched)
{
    bool ok = true;
    for (int i = switched.size() - 1; i >= 0; --i) {
        QString error;
        if (exchange(switched.at(i), &error)) {
            logs->appendLog(QStringLiteral("Restored %1").arg(switched.at(i) + QLatin1Char('/')));
        } else {
            logs->appendLog(QStringLiteral("ERROR RESTORE! %1").arg(error));
            ok = false;
        }
    }
    return ok;
}

void PackageSwitch::dropStages()
{
    QDir stage(stageFolder());
    if (stage.exists())
        stage.removeRecursively();
    QFile::remove(journalPath());
}

bool PackageSwitch::recover()
{
    QFile file(journalPath());
    if (!file.exists()) {
        dropStages();
        return true;
    }
    QString phase;
    journalRevision.clear();
    journalNames.clear();
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QString text = QString::fromUtf8(line);
            if (text.startsWith(QLatin1String("phase=")))
                phase = text.mid(6);
            else if (text.startsWith(QLatin1String("revision=")))
                journalRevision = text.mid(9);
            else if (text.startsWith(QLatin1String("package=")) && packageNames().contains(text.mid(8)))
                journalNames << text.mid(8);
        }
    }
    logs->appendLog(QStringLiteral("Unfinished update to revision %1 found (%2).").arg(journalRevision, phase));
    if (phase == QLatin1String("switch")) {
        // A staged folder that no longer carries the new record holds the old package: switched.
        QStringList switched;
        for (const QString& n : journalNames) {
            if (QFileInfo(stagedPackage(n)).isDir()
                && Renewal::getFromVersionINI(QStringLiteral("revision"), QString(), stagedPackage(n)) != journalRevision)
                switched << n;
        }
        if (!rollBack(switched))
            return false;
    }
    dropStages();
    return true;
}
