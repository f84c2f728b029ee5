#pragma once

// The updater's rig: temporary installations with the built VeltUpdater copied into
// <root>/Updates/, as the update library leaves it there, archives built from release trees, and
// runs whose verdict is read from the run log and the outcome file.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <utility>

#include "renewal/renewal.h"
#include "testsupport/filebytes.h"

namespace {

const QStringList kPackages{QStringLiteral("velt_admin"), QStringLiteral("velt_client"), QStringLiteral("velt_server"),
                            QStringLiteral("libs")};
const QString kOld = QStringLiteral("100");
// The status the service's shell prints; status calls are not noted, their number depends on time.
const QByteArray kRunningStatus = "[ \"$1\" = status ] && { echo 'The service is installed and running.'; exit 0; }\n";
// A daemon that forks and dies on the new revision: the start says nothing, the status tells.
const QByteArray kDiesOnNew = "#!/bin/sh\nR=\"$(dirname \"$0\")\"\n"
                              "if [ \"$1\" = status ]; then\n"
                              "  [ \"$(cat \"$R/velt_server/marker.txt\")\" = 101 ] && { echo 'is installed and not running.'; exit 0; }\n"
                              "  echo 'is installed and running.'; exit 0\nfi\n"
                              "echo \"$1\" >> \"$R/init-calls\"\nexit $(cat \"$R/$1-code\" 2>/dev/null || echo 0)\n";
const QString kNew = QStringLiteral("101");

QStringList filesUnder(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next().mid(folder.size() + 1);
    out.sort();
    return out;
}

} // namespace

class UpdaterRig
{
protected:
    QScopedPointer<QTemporaryDir> dir;
    QString root;

    QString updates() const { return root + QStringLiteral("/Updates"); }
    QString archivePath(const QString& rev) const { return updates() + QStringLiteral("/velt-%1-i686.tbz2").arg(rev); }

    // An installation at kOld: each package has a marker of its revision, its version.ini and a
    // file only the installation has (settings); the server switch runs through stand-ins.
    void makeRoot()
    {
        dir.reset(new QTemporaryDir);
        QVERIFY(dir->isValid());
        root = dir->path();
        for (const QString& p : kPackages) {
            QVERIFY(FileBytes::write(root + QLatin1Char('/') + p + QStringLiteral("/marker.txt"), kOld.toUtf8()));
            QVERIFY(FileBytes::write(root + QLatin1Char('/') + p + QStringLiteral("/version.ini"),
                              "[Base]\nrevision=" + kOld.toUtf8() + "\n"));
            QVERIFY(FileBytes::write(root + QLatin1Char('/') + p + QStringLiteral("/Settings/local.conf"), "keep"));
        }
        QVERIFY(FileBytes::write(root + QStringLiteral("/velt_server/Settings/keldrun.ini"),
                          "[Renewal]\nSudo=" + root.toUtf8() + "/sudo\nInitScript=" + root.toUtf8() + "/keldrundaemon\n"
                          "StartCheckSeconds=3\nStartSettleSeconds=1\n"));
        // Pass-through sudo; the init script notes each call and, on stop, whether the new
        // packages were already unpacked.
        QVERIFY(FileBytes::write(root + QStringLiteral("/sudo"), "#!/bin/sh\nexec \"$@\"\n", true));
        QVERIFY(FileBytes::write(root + QStringLiteral("/keldrundaemon"),
                          "#!/bin/sh\nR=\"$(dirname \"$0\")\"\n" + kRunningStatus + "echo \"$1\" >> \"$R/init-calls\"\n"
                          "if [ \"$1\" = stop ]; then\n"
                          "  [ -d \"$R/.velt.stage/libs\" ] && echo unpacked-before-stop >> \"$R/init-calls\"\n"
                          "  exit $(cat \"$R/stop-code\" 2>/dev/null || echo 0)\nfi\nexit 0\n",
                          true));
        QVERIFY(QDir().mkpath(updates()));
        QVERIFY(QFile::copy(QStringLiteral(TESSIL_BIN_DIR "/VeltUpdater"), updates() + QStringLiteral("/VeltUpdater")));
    }

    // The release tree: markers, one new file per package, stand-in programs that note their
    // start, built into a real bzip2 tar by GNU tar.
    void makeArchive(const QString& rev, const QStringList& packages = kPackages)
    {
        const QString src = root + QStringLiteral("/src-") + rev;
        for (const QString& p : packages) {
            QVERIFY(FileBytes::write(src + QLatin1Char('/') + p + QStringLiteral("/marker.txt"), rev.toUtf8()));
            QVERIFY(FileBytes::write(src + QLatin1Char('/') + p + QStringLiteral("/bin/new.txt"), rev.toUtf8()));
        }
        const QByteArray starter = "#!/bin/sh\necho \"$(basename \"$0\") " + rev.toUtf8() + "\" >> \"" + root.toUtf8()
                                   + "/started\"\n";
        if (packages.contains(QStringLiteral("velt_admin")))
            QVERIFY(FileBytes::write(src + QStringLiteral("/velt_admin/Morvane"), starter, true));
        if (packages.contains(QStringLiteral("velt_client")))
            QVERIFY(FileBytes::write(src + QStringLiteral("/velt_client/MainWindow"), starter, true));
        QVERIFY(FileBytes::write(src + QStringLiteral("/Updates/readme.txt"), "updater"));
        QProcess tar;
        tar.start(QStringLiteral("tar"), QStringList{QStringLiteral("-C"), src, QStringLiteral("-cjf"), archivePath(rev)}
                                              + packages + QStringList{QStringLiteral("Updates")});
        QVERIFY(tar.waitForFinished(60000));
        QCOMPARE(tar.exitCode(), 0);
    }

    // The rig's daemon never stops running: a run that only has to find it running watches it
    // for 200 ms after its start, not the settings' least second (VELTUPDATER_SETTLE_MS).
    static std::pair<QString, QString> neverDyingSettle() { return {QStringLiteral("VELTUPDATER_SETTLE_MS"), QStringLiteral("200")}; }

    struct Run
    {
        int exitCode = 0;
        bool finished = false;
        bool crashed = false;
        QByteArray err;
        QString log;
    };

    // during, when given, is called once the updater has started, with it running.
    Run runUpdater(const QStringList& args, const QByteArray& killAt = QByteArray(), const QByteArray& failAt = QByteArray(),
                   const QMap<QString, QString>& extraEnv = {}, const std::function<void(QProcess&)>& during = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (auto it = extraEnv.cbegin(); it != extraEnv.cend(); ++it)
            env.insert(it.key(), it.value());
        if (!killAt.isEmpty())
            env.insert(QStringLiteral("VELTUPDATER_KILL_AT"), QString::fromUtf8(killAt));
        if (!failAt.isEmpty())
            env.insert(QStringLiteral("VELTUPDATER_FAIL_AT"), QString::fromUtf8(failAt));
        p.setProcessEnvironment(env);
        const QDir logs(updates() + QStringLiteral("/log"));
        QMap<QString, qint64> before;
        for (const QFileInfo& f : logs.entryInfoList(QDir::Files, QDir::Name))
            before.insert(f.fileName(), f.size());
        p.start(updates() + QStringLiteral("/VeltUpdater"), args);
        if (during && p.waitForStarted(30000))
            during(p);
        Run r;
        if (!p.waitForFinished(120000))
            return r;
        r.finished = true;
        r.exitCode = p.exitCode();
        r.crashed = p.exitStatus() == QProcess::CrashExit;
        r.err = p.readAllStandardError();
        // What this run wrote: a run in the same second as the one before appends to its file.
        QByteArray written;
        for (const QFileInfo& f : logs.entryInfoList(QDir::Files, QDir::Name))
            written += FileBytes::read(f.filePath()).mid(int(before.value(f.fileName(), 0)));
        r.log = withoutBackgroundPacking(QString::fromUtf8(written));
        return r;
    }

    // A recovery starts a packer of the left backups in the background, which logs (in a file of
    // its own, or in the same one within the same second) at its own pace: its sections are not
    // the run's.
    static QString withoutBackgroundPacking(QString log)
    {
        static const QRegularExpression section(QStringLiteral("-{31}\\d{4}-\\d\\d-\\d\\d\\.\\d\\d:\\d\\d:\\d\\d-{31}\n"));
        static const QString packer = QStringLiteral("VeltUpdater: packing the backups a cut-off run left");
        for (int at = log.indexOf(section); at >= 0;) {
            const QRegularExpressionMatch m = section.match(log, at);
            const int body = m.capturedEnd();
            const int next = log.indexOf(section, body);
            if (log.midRef(body).startsWith(packer)) {
                log.remove(at, (next < 0 ? log.size() : next) - at);
                at = next < 0 ? -1 : at;
            } else {
                at = next;
            }
        }
        return log;
    }

    QString installed(const QString& p) const
    {
        return Renewal::getFromVersionINI(QStringLiteral("revision"), QString(), root + QLatin1Char('/') + p);
    }

    // Whole and true to its record: every file holds the bytes of the recorded revision's tree
    // (the archive's source for the new one, the installation as made for the old one), the
    // package holds exactly those files plus the installation's own, and the settings survived.
    void verifyWhole(const QString& p)
    {
        const QString folder = root + QLatin1Char('/') + p;
        const QString rev = installed(p);
        QVERIFY2(rev == kOld || rev == kNew, qPrintable(p + QStringLiteral(": ") + rev));
        QMap<QString, QByteArray> expected;
        expected.insert(QStringLiteral("Settings/local.conf"), "keep");
        expected.insert(QStringLiteral("marker.txt"), kOld.toUtf8());
        if (p == QLatin1String("velt_server"))
            expected.insert(QStringLiteral("Settings/keldrun.ini"), FileBytes::read(folder + QStringLiteral("/Settings/keldrun.ini")));
        if (rev == kNew) {
            const QString src = root + QStringLiteral("/src-") + kNew + QLatin1Char('/') + p;
            QVERIFY2(QFileInfo(src).isDir(), qPrintable(src));
            expected.remove(QStringLiteral("marker.txt"));
            for (const QString& f : filesUnder(src))
                expected.insert(f, FileBytes::read(src + QLatin1Char('/') + f));
        }
        QStringList names = expected.keys();
        names << QStringLiteral("version.ini");
        names.sort();
        QCOMPARE(filesUnder(folder), names);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(FileBytes::read(folder + QLatin1Char('/') + it.key()) == it.value(), qPrintable(p + QLatin1Char('/') + it.key()));
    }

    void verifyUntouched()
    {
        for (const QString& p : kPackages) {
            QCOMPARE(installed(p), kOld);
            verifyWhole(p);
        }
    }

    QStringList backups() const { return QDir(root + QStringLiteral("/Backups")).entryList(QDir::Files); }

    // libs/marker.txt of each visible backup, in name order ("" where it is missing).
    QStringList backupMarkers() const
    {
        QStringList markers;
        for (const QString& name : backups()) {
            QProcess tar;
            tar.start(QStringLiteral("tar"), {QStringLiteral("-xjOf"), root + QStringLiteral("/Backups/") + name,
                                              root.mid(1) + QStringLiteral("/libs/marker.txt")});
            tar.waitForFinished(60000);
            markers << QString::fromUtf8(tar.readAllStandardOutput());
        }
        return markers;
    }


    QMap<QString, QString> outcome() const
    {
        QMap<QString, QString> out;
        for (const QByteArray& line : FileBytes::read(updates() + QStringLiteral("/.update.outcome")).split('\n')) {
            const int eq = line.indexOf('=');
            if (eq > 0)
                out.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
        return out;
    }
};
