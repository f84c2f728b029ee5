// Generates an installation of 600 shared libraries (about 170 MB, archive about 69 MB), runs
// VeltUpdater -server on it with stand-in sudo and init script that note the stop and start
// times, and prints the downtime (stop to start) and the whole run beside one plain tar -xjf of
// the archive into an empty folder, and the run up to the restart. BENCH_UPDATER_MB scales the
// installation.

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

#include "testsupport/filebytes.h"

namespace {

// Library-like content: about 40 % incompressible, the rest repetitive, as bzip2 sees binaries.
QByteArray libraryBytes(int size, QRandomGenerator& random)
{
    QByteArray data(size, Qt::Uninitialized);
    // QByteArrayLiteral takes the length from the literal itself, so the zero byte and the text
    // after it are kept. Building the array from a plain char pointer would stop at that zero.
    const QByteArray text = QByteArrayLiteral("_ZN6Tessil7Records4readERK10QByteArray\0.text.rodata");
    for (int block = 0; block < size; block += 4096) {
        const int n = qMin(4096, size - block);
        // Blocks go in groups of five: bytes 0 to 8191 are random, 8192 to 20479 are text, and the
        // pattern starts again at 20480.
        if ((block / 4096) % 5 < 2) {
            for (int i = 0; i < n; i += 4) {
                const quint32 v = random.generate();
                // The last word is cut to what is left of the block: with n = 4094, the step at i
                // = 4092 copies 2 bytes and stays inside the buffer.
                memcpy(data.data() + block + i, &v, size_t(qMin(4, n - i)));
            }
        } else {
            // Adding the block number shifts the text by one character per block, so neighbouring
            // text blocks are similar but not identical.
            for (int i = 0; i < n; ++i)
                data[block + i] = text.at((i + block / 4096) % text.size());
        }
    }
    return data;
}

// Waits without a time limit. A program that cannot be started or that crashes gives false; the
// exit code is not looked at, and the updater's own result is read from its log in main. The time
// is stored only once the program has finished.
bool run(const QString& program, const QStringList& args, double* seconds = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(-1))
        return false;
    if (seconds)
        *seconds = t.nsecsElapsed() / 1e9;
    return p.exitStatus() == QProcess::NormalExit;
}

// Reads the epoch seconds that the init script wrote with date, such as 1000.25. A file that
// cannot be opened gives -1.
double readTime(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toDouble() : -1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int totalMb = qEnvironmentVariableIsSet("BENCH_UPDATER_MB") ? qEnvironmentVariableIntValue("BENCH_UPDATER_MB") : 170;
    QTemporaryDir dir;
    const QString src = dir.path() + QStringLiteral("/src");
    const QString root = dir.path() + QStringLiteral("/root");
    // The fixed seed gives the same installation in every run with the same size, so results can
    // be compared.
    QRandomGenerator random(44);
    const int libs = 600;
    // 95 % of the volume goes to the libraries. The product needs 64 bits: 170 * 1024 * 1024 * 95
    // is about 16.9e9, which gives 282241 bytes per library.
    const int libSize = int(qint64(totalMb) * 1024 * 1024 * 95 / 100 / libs);
    // One generator runs on through all files, so their random blocks differ. Repeated ones could
    // be compressed away within a bzip2 block and make the archive too small.
    for (int i = 0; i < libs; ++i)
        FileBytes::write(src + QStringLiteral("/libs/libtessil%1.so").arg(i), libraryBytes(libSize, random));
    const QStringList others{QStringLiteral("velt_admin"), QStringLiteral("velt_client"), QStringLiteral("velt_server")};
    // The remaining 5 % is shared by 15 programs, five in each of three folders: 594193 bytes each
    // at 170 MB.
    for (const QString& p : others)
        for (int i = 0; i < 5; ++i)
            FileBytes::write(src + QLatin1Char('/') + p + QStringLiteral("/program%1").arg(i),
                      libraryBytes(int(qint64(totalMb) * 1024 * 1024 * 5 / 100 / 15), random));
    // The tar call below names Updates as a member, so the source tree needs that folder with
    // something in it.
    FileBytes::write(src + QStringLiteral("/Updates/readme.txt"), "updater");

    // The installed copy at revision 100, with its settings.
    if (!run(QStringLiteral("cp"), {QStringLiteral("-a"), src, root}))
        return 1;
    // The copied folder is dropped and made anew further down, so that before the run it holds
    // just the updater and the archive.
    QDir(root + QStringLiteral("/Updates")).removeRecursively();
    for (const QString& p : others + QStringList{QStringLiteral("libs")}) {
        // Both files are written to the installed copy and not to src, so the archive contains
        // neither a version.ini nor local settings.
        FileBytes::write(root + QLatin1Char('/') + p + QStringLiteral("/version.ini"), "[Base]\nrevision=100\n");
        FileBytes::write(root + QLatin1Char('/') + p + QStringLiteral("/Settings/local.conf"), "keep");
    }
    // Both paths point into the temporary root, which is where the two scripts below are written.
    FileBytes::write(root + QStringLiteral("/velt_server/Settings/keldrun.ini"),
              "[Renewal]\nSudo=" + root.toUtf8() + "/sudo\nInitScript=" + root.toUtf8() + "/keldrundaemon\n");
    // Runs its arguments as the current user, so the benchmark needs no special rights.
    FileBytes::write(root + QStringLiteral("/sudo"), "#!/bin/sh\nexec \"$@\"\n", true);
    // A status call answers and leaves no trace. Any other argument names its own file beside the
    // script: stop writes stop.time and start writes start.time. A repeated call overwrites the
    // file, so the last one counts.
    FileBytes::write(root + QStringLiteral("/keldrundaemon"),
              "#!/bin/sh\n[ \"$1\" = status ] && { echo \"is installed and running.\"; exit 0; }\n"
              "date +%s.%N > \"$(dirname \"$0\")/$1.time\"\n", true);
    QDir().mkpath(root + QStringLiteral("/Updates"));
    QFile::copy(QStringLiteral(TESSIL_BIN_DIR "/VeltUpdater"), root + QStringLiteral("/Updates/VeltUpdater"));

    // The 101 in the name goes with the -101 passed to the updater, one above the installed
    // revision 100.
    const QString archive = root + QStringLiteral("/Updates/velt-101-i686.tbz2");
    double packSeconds = 0;
    // Packing from inside src keeps the member paths relative, so they unpack under any folder.
    // lbzip2 has to be installed; its time is printed but enters no ratio.
    if (!run(QStringLiteral("tar"), {QStringLiteral("--use-compress-program=lbzip2"), QStringLiteral("-C"), src,
                                     QStringLiteral("-cf"), archive, QStringLiteral("velt_admin"),
                                     QStringLiteral("velt_client"), QStringLiteral("velt_server"), QStringLiteral("libs"),
                                     QStringLiteral("Updates")},
             &packSeconds))
        return 1;

    const QString empty = dir.path() + QStringLiteral("/plain");
    QDir().mkpath(empty);
    double plainSeconds = 0;
    // This time is the divisor of all three ratios printed at the end.
    if (!run(QStringLiteral("tar"), {QStringLiteral("-xjf"), archive, QStringLiteral("-C"), empty}, &plainSeconds))
        return 1;
    QDir(empty).removeRecursively();

    double wholeSeconds = 0;
    // Wall clock time, because it is compared with the times date writes in another process. An
    // elapsed timer has no common zero with them.
    const double runStart = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    if (!run(root + QStringLiteral("/Updates/VeltUpdater"), {QStringLiteral("-101"), QStringLiteral("-server")}, &wholeSeconds))
        return 1;
    // With stop at 1000.5 and start at 1004.0 the downtime is 3.5 s; a run begun at 990.0 then
    // took 14.0 s to the restart.
    const double downtime = readTime(root + QStringLiteral("/start.time")) - readTime(root + QStringLiteral("/stop.time"));
    // The backup is compressed after the server is back: the run up to the restart is what a site waits for.
    const double toRestart = readTime(root + QStringLiteral("/start.time")) - runStart;
    // Takes the first log by name. In an empty folder value(0) gives an empty name, the open fails
    // and the run counts as not done.
    QDir logs(root + QStringLiteral("/Updates/log"));
    QFile log(logs.filePath(logs.entryList(QDir::Files, QDir::Name).value(0)));
    const bool done = log.open(QIODevice::ReadOnly) && log.readAll().endsWith("\nDone!\nExit 0");

    QTextStream out(stdout);
    out << "updater_installation: " << QString::number(totalMb) << " MB\n";
    out << "updater_archive: " << QString::number(QFileInfo(archive).size() / 1048576.0, 'f', 1) << " MB\n";
    out << "updater_pack_lbzip2: " << QString::number(packSeconds, 'f', 2) << " s\n";
    out << "updater_plain_tar_xjf: " << QString::number(plainSeconds, 'f', 2) << " s\n";
    out << "updater_whole_run: " << QString::number(wholeSeconds, 'f', 2) << " s\n";
    out << "updater_downtime: " << QString::number(downtime, 'f', 2) << " s\n";
    out << "updater_to_restart: " << QString::number(toRestart, 'f', 2) << " s\n";
    out << "updater_whole_run ratio: " << QString::number(wholeSeconds / plainSeconds, 'f', 2) << "\n";
    out << "updater_downtime ratio: " << QString::number(downtime / plainSeconds, 'f', 2) << "\n";
    out << "updater_to_restart ratio: " << QString::number(toRestart / plainSeconds, 'f', 2) << "\n";
    out << "updater_log_done: " << (done ? 1 : 0) << " bool\n";
    // The figures are printed either way; the exit code tells whether the updater's log ended with
    // success.
    return done ? 0 : 1;
}
