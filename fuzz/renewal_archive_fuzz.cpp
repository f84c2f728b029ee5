// Builds a tar archive from the bytes, entry by entry, out of an alphabet of name steps (package
// and updates folder names, ".", "..", empty steps that spell "//", a leading "/" and a trailing
// "/"), as files, folders, symbolic and hard links, and unpacks it into a scratch installation
// through both readers: the updater's (the packages, links kept inside their package) and the
// client library's refresh of Updates/. Anything written outside the installation, a hard link
// to a file outside it, or a name that resolves outside it afterwards is a finding.

#include <QByteArray>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "renewal/archiveentries.h"
#include "renewal/archiveunpack.h"
#include "renewal/logs.h"
#include "renewal/renewal.h"

namespace {

const char* const kSteps[] = {"velt_client", "Updates", "a", "b", "c", "d", "up", "Settings",
                              ".", "..", "", "libs", ".update.outcome", "x\\y", "victim", "VeltUpdater"};
const QStringList kPackages{QStringLiteral("velt_admin"), QStringLiteral("velt_client"), QStringLiteral("velt_server"),
                            QStringLiteral("libs")};

struct Reader
{
    const uint8_t* at;
    const uint8_t* end;
    bool more() const { return at < end; }
    int next() { return at < end ? *at++ : 0; }
};

QByteArray path(Reader& in)
{
    const int n = in.next() % 12 + 1;
    QByteArrayList steps;
    for (int i = 0; i < n; ++i)
        steps << kSteps[in.next() % 16];
    return steps.join('/');
}

// Entry: type byte, name steps, and for links target steps. Files carry their name as data.
QByteArray tarOf(const uint8_t* data, size_t size)
{
    QByteArray out;
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    QByteArray buffer(4 * 1024 * 1024, '\0');
    size_t used = 0;
    if (archive_write_open_memory(a, buffer.data(), size_t(buffer.size()), &used) != ARCHIVE_OK) {
        archive_write_free(a);
        return out;
    }
    Reader in{data, data + size};
    for (int count = 0; in.more() && count < 24; ++count) {
        const int type = in.next() % 4;
        const QByteArray name = path(in);
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.constData());
        archive_entry_set_mtime(e, 1700000000, 0);
        switch (type) {
        case 0:
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            archive_entry_set_size(e, name.size());
            break;
        case 1:
            archive_entry_set_filetype(e, AE_IFDIR);
            archive_entry_set_perm(e, 0755);
            break;
        case 2:
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_perm(e, 0777);
            archive_entry_set_symlink(e, path(in).constData());
            break;
        default:
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            archive_entry_set_hardlink(e, path(in).constData());
            archive_entry_set_size(e, 0);
            break;
        }
        if (archive_write_header(a, e) == ARCHIVE_OK && type == 0)
            archive_write_data(a, name.constData(), size_t(name.size()));
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    return buffer.left(int(used));
}

[[noreturn]] void finding(const QString& what)
{
    qWarning().noquote() << "FINDING:" << what;
    std::abort();
}

// Where a path leads: the part that exists as the file system resolves it, links to nothing
// followed by their text, the rest as written.
QString leadsTo(const QString& path, int depth = 0)
{
    const QStringList steps = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString at = QStringLiteral("/");
    for (int i = 0; i < steps.size(); ++i) {
        const QString next = QDir::cleanPath(at + QLatin1Char('/') + steps.at(i));
        const QString real = QFileInfo(next).canonicalFilePath();
        if (!real.isEmpty()) {
            at = real;
            continue;
        }
        QString rest = QStringList(steps.mid(i + 1)).join(QLatin1Char('/'));
        char text[4096];
        const ssize_t n = ::readlink(QFile::encodeName(next).constData(), text, sizeof text - 1);
        if (n > 0 && depth < 40) {
            const QString target = QFile::decodeName(QByteArray(text, int(n)));
            const QString from = target.startsWith(QLatin1Char('/')) ? target : at + QLatin1Char('/') + target;
            return leadsTo(from + QLatin1Char('/') + rest, depth + 1);
        }
        return QDir::cleanPath(next + QLatin1Char('/') + rest);
    }
    return at;
}

// The installation holds everything the readers wrote: the folder beside it is as it was, no
// hard link shares its file, and every link below the installation leads inside it.
void verify(const QString& scratch, const QString& inst)
{
    const QString outside = scratch + QStringLiteral("/outside");
    const QStringList tops = QDir(scratch).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (tops != QStringList({QStringLiteral("inst"), QStringLiteral("outside")}))
        finding(QStringLiteral("written beside the installation: ") + tops.join(QLatin1Char(' ')));
    const QStringList left = QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    struct stat victim;
    if (left != QStringList{QStringLiteral("victim")} || ::lstat(QFile::encodeName(outside + QStringLiteral("/victim")).constData(), &victim) != 0
        || !S_ISREG(victim.st_mode) || victim.st_nlink != 1 || victim.st_size != 6)
        finding(QStringLiteral("the folder outside the installation was changed: ") + left.join(QLatin1Char(' ')));
    const QString top = QFileInfo(inst).canonicalFilePath();
    QDirIterator it(inst, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        if (!QFileInfo(name).isSymLink())
            continue;
        const QString to = leadsTo(name);
        if (to != top && !to.startsWith(top + QLatin1Char('/')))
            finding(QStringLiteral("%1 leads outside the installation, to %2").arg(name.mid(inst.size()), to));
    }
}

void makeInstallation(const QString& scratch, const QString& inst)
{
    QDir().mkpath(scratch + QStringLiteral("/outside"));
    QFile victim(scratch + QStringLiteral("/outside/victim"));
    if (victim.open(QIODevice::WriteOnly))
        victim.write("victim");
    victim.close();
    for (const QString& p : kPackages + QStringList{QStringLiteral("Updates")})
        QDir().mkpath(inst + QLatin1Char('/') + p);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    // The readers log every entry: only a finding is worth the time.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg)
            fprintf(stderr, "%s\n", qPrintable(text));
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray tar = tarOf(data, size);
    if (tar.isEmpty())
        return 0;
    for (const bool updater : {true, false}) {
        QTemporaryDir scratch;
        const QString inst = scratch.path() + QStringLiteral("/inst");
        makeInstallation(scratch.path(), inst);
        const QString archive = inst + QStringLiteral("/Updates/velt-574-i686.tbz2");
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly) || file.write(tar) != tar.size())
            return 0;
        file.close();
        if (updater) {
            // The updater's reader: the packages into the installation, links inside their package.
            UnpackRequest request;
            request.archivePath = archive;
            request.destination = QFileInfo(inst).canonicalFilePath();
            request.wanted = [](const QString& top) { return kPackages.contains(top); };
            request.extraCheck = packageEscape;
            request.spaceReserve = 0;
            unpackChecked(request);
            QFile::remove(archive);
        } else {
            // The library's refresh of Updates/.
            Renewal renewal;
            renewal.setApplicationDir(inst + QStringLiteral("/velt_client"));
            renewal.UpdateUpdater(QStringLiteral("574"));
        }
        verify(scratch.path(), inst);
    }
    return 0;
}
