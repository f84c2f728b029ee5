/*
 * Exercises Zipper and ZipWriter on real files inside a temporary folder that init() replaces
 * before each test run. The input archives are made by ZipWriter itself, by libzip through
 * makeZip(), by ArchiveCraft for entries with unusual links, or byte by byte with storedEntry(). A
 * test builds its input, calls prepare() so that the Zipper logs into the same folder, runs the
 * operation, and then checks the return value, the files on disk and the text that log() reads
 * back. The log checks carry weight, because several Zipper methods report a refused or failed
 * entry there and still return success.
 */
#include "renewal/zipper.h"

#include "archivecraft.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

namespace {

// A file that can't be opened and an empty file both give an empty array, so a test that expects
// an empty file has to check its existence separately, as roundTrip() does for empty.txt.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders as needed and replaces an existing file, which lets a test write a
// second archive over its first one. Empty content still creates the file, since writing 0 bytes
// returns 0 and equals the size.
bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(content) == content.size();
}

// A stored (uncompressed) zip entry with its local header, written out by hand.
QByteArray storedEntry(const QByteArray& name, const QByteArray& data)
{
    QByteArray h;
    // Zip header fields are little-endian, so the low byte goes first: u16(20) appends 0x14 0x00.
    // u32 keeps the same order by writing its low half before its high half.
    auto u16 = [&](quint16 v) { h.append(char(v & 0xff)).append(char(v >> 8)); };
    auto u32 = [&](quint32 v) { u16(quint16(v & 0xffff)); u16(quint16(v >> 16)); };
    // Comes out as the bytes 50 4b 03 04, "PK" followed by 3 and 4, which unZip() demands at the
    // start of each entry.
    u32(0x04034b50);
    u16(20);
    u16(0);
    u16(0);  // stored
    u16(0);
    u16(0);
    u32(0);  // CRC is not checked
    // Compressed and uncompressed size are equal because stored data is not transformed. unZip()
    // takes the first of the two as the number of data bytes to read.
    u32(quint32(data.size()));
    u32(quint32(data.size()));
    u16(quint16(name.size()));
    // Must equal the length of the "xyz" block appended between name and data. If the reader did
    // not skip exactly these 3 bytes, "hello" would come out shifted, so the extra field checks
    // the offset arithmetic.
    u16(3);
    return h + name + QByteArray("xyz") + data;
}

}  // namespace

// Lets QTest::addColumn and QFETCH carry the entry list in a QVariant. The macro specialises a
// template of Qt's, so it has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(QList<ArchiveCraft::Entry>)

class TestZipper : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void roundTrip();
    void zipTrailingSlashAndSibling();
    void zipEmptyFolder();
    void show();
    void unZipAllRefusesEscapes();
    void unZipAllMissing();
    void unZipAllHostile_data();
    void unZipAllHostile();
    void unZipFilter();
    void unZipHandMade();
    void unZipRefusesEscapes_data();
    void unZipRefusesEscapes();
    void unZipNotZip_data();
    void unZipNotZip();
    void unZipOutputErrors();
    void processStart();

private:
    QString root() const { return tmp->path(); }
    QString log() const { return QString::fromUtf8(readAll(root() + QStringLiteral("/zip.log"))); }
    // Has to run before the Zipper does any work whose messages a test wants, because log() reads
    // only zip.log in the test's own folder.
    void prepare(Zipper& z)
    {
        z.logs->folder = root();
        z.logs->fileName = QStringLiteral("zip.log");
    }
    // A zip made with libzip directly, entries given as name -> content (a trailing "/" marks a folder).
    bool makeZip(const QString& path, const QList<QPair<QByteArray, QByteArray>>& entries,
                 const QList<QPair<QByteArray, QByteArray>>& links = {})
    {
        int err = 0;
        zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        if (!za)
            return false;
        // The buffers are passed with a free flag of 0, so libzip neither copies nor frees them
        // and reads them in zip_close(). The caller's lists stay alive for this whole call, which
        // is what makes that valid.
        for (const auto& e : entries) {
            if (e.first.endsWith('/')) {
                zip_dir_add(za, e.first.constData(), 0);
                continue;
            }
            zip_source_t* s = zip_source_buffer(za, e.second.constData(), zip_uint64_t(e.second.size()), 0);
            if (zip_file_add(za, e.first.constData(), s, ZIP_FL_OVERWRITE) < 0)
                return false;
        }
        for (const auto& l : links) {
            zip_source_t* s = zip_source_buffer(za, l.second.constData(), zip_uint64_t(l.second.size()), 0);
            const zip_int64_t i = zip_file_add(za, l.first.constData(), s, ZIP_FL_OVERWRITE);
            if (i < 0)
                return false;
            // A link is an ordinary entry whose data is the target path. What marks it as a link
            // is the Unix mode in the upper 16 bits of the attributes: 0120000 is the symlink type
            // and 0777 the permissions.
            zip_file_set_external_attributes(za, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, (0120777u) << 16);
        }
        return zip_close(za) == 0;
    }

    // Holds the folder of the current test; root() and everything built on it need init() to have
    // run. Replacing the object also deletes the former folder with its contents.
    QScopedPointer<QTemporaryDir> tmp;
};

void TestZipper::init()
{
    // QtTest calls init() before each test function and again for each data row, so no row sees
    // files left by another.
    tmp.reset(new QTemporaryDir);
    QVERIFY(tmp->isValid());
}

void TestZipper::roundTrip()
{
    QByteArray big;
    // 300000 bytes exceed both the 65500-byte inflate buffer and the 65536-byte copy buffer, so
    // unpacking needs several rounds of either loop. The pattern of seven repeating letters makes
    // the data compress well.
    for (int i = 0; i < 300000; ++i)
        big.append(char('a' + i % 7));
    QVERIFY(writeFile(root() + QStringLiteral("/a/b/one.txt"), "one"));
    QVERIFY(writeFile(root() + QStringLiteral("/a/b/sub/big.bin"), big));
    QVERIFY(writeFile(root() + QStringLiteral("/a/b/empty.txt"), QByteArray()));
    QVERIFY(QDir(root()).mkpath(QStringLiteral("a/b/emptydir")));
    // The execute bit is set to follow it through the archive: Zip() stores the mode with the
    // entry and unZipAll() puts it back on the unpacked file.
    QVERIFY(QFile::setPermissions(root() + QStringLiteral("/a/b/one.txt"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    Zipper z;
    prepare(z);
    const QString archive = root() + QStringLiteral("/out.zip");
    {
        ZipWriter writer(archive);
        QVERIFY(writer.isWritable());
        QVERIFY(z.Zip(writer, root() + QStringLiteral("/a/b"), QStringLiteral("Bee")));
        // Closing is what makes libzip write the archive, so a write error shows up here and not
        // in the earlier calls. The writer's destructor then finds nothing left to close.
        QVERIFY(writer.close());
    }
    QVERIFY(log().contains(QStringLiteral("------ zip -- ") + root() + QStringLiteral("/a/b")));
    QVERIFY(log().contains(QStringLiteral("snf: Bee")));
    QVERIFY(log().contains(QStringLiteral("dirname: b")));
    // The newline in the expected text pins the end of the line: the logged parent is ".../a/"
    // with its slash and without the folder name "b".
    QVERIFY(log().contains(QStringLiteral("PWATH: ") + root() + QStringLiteral("/a/\n")));
    QVERIFY(log().contains(QStringLiteral("addFile: ") + root() + QStringLiteral("/a/b/sub/big.bin")));
    QVERIFY(log().contains(QStringLiteral("addDirectory: ") + root() + QStringLiteral("/a/b/sub")));

    // Entries are deflated and named from the folder's own name.
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
    QVERIFY(za);
    zip_stat_t st;
    QCOMPARE(zip_stat(za, "b/sub/big.bin", 0, &st), 0);
    QCOMPARE(st.comp_method, zip_uint16_t(ZIP_CM_DEFLATE));
    QVERIFY(st.comp_size < st.size);
    QVERIFY(zip_name_locate(za, "b/sub/", 0) >= 0);
    QVERIFY(zip_name_locate(za, "b/emptydir/", 0) >= 0);
    QVERIFY(zip_name_locate(za, "b/one.txt", 0) >= 0);
    zip_discard(za);

    const QString dest = root() + QStringLiteral("/dest");
    // unZipAll() creates the destination itself and, unlike the header walk further down, brings
    // back empty files and file permissions.
    QVERIFY(z.unZipAll(archive, dest));
    QCOMPARE(readAll(dest + QStringLiteral("/b/one.txt")), QByteArray("one"));
    QCOMPARE(readAll(dest + QStringLiteral("/b/sub/big.bin")), big);
    QVERIFY(QFileInfo(dest + QStringLiteral("/b/empty.txt")).isFile());
    QVERIFY(QFileInfo(dest + QStringLiteral("/b/emptydir")).isDir());
    QVERIFY(QFileInfo(dest + QStringLiteral("/b/one.txt")).isExecutable());

    // The own header walk reads the same archive (deflate through zlib).
    const QString dest2 = root() + QStringLiteral("/dest2/");
    // The packed folder itself has no entry of its own, and the walk creates only folders it has entries for.
    QVERIFY(QDir().mkpath(dest2 + QStringLiteral("b")));
    QCOMPARE(z.unZip(archive, dest2, QString()), int(Zipper::Done));
    QCOMPARE(readAll(dest2 + QStringLiteral("b/sub/big.bin")), big);
    QCOMPARE(readAll(dest2 + QStringLiteral("b/one.txt")), QByteArray("one"));
    // A size-0 entry is taken for a folder even without a trailing "/".
    QVERIFY(QFileInfo(dest2 + QStringLiteral("b/empty.txt")).isDir());
}

void TestZipper::zipTrailingSlashAndSibling()
{
    QVERIFY(writeFile(root() + QStringLiteral("/a/b/in.txt"), "in"));
    QVERIFY(writeFile(root() + QStringLiteral("/a/bc/out.txt"), "sibling"));
    QVERIFY(writeFile(root() + QStringLiteral("/a/top.txt"), "top"));
    Zipper z;
    prepare(z);
    const QString archive = root() + QStringLiteral("/out.zip");
    {
        // The writer lives in its own block because its destructor writes the archive, which must
        // be on disk before zip_open() reads it.
        ZipWriter writer(archive);
        z.Zip(writer, root() + QStringLiteral("/a/b/"), QStringLiteral("b"));
    }
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
    QVERIFY(za);
    // Exactly one entry proves two things: "bc", whose path also begins with ".../a/b", is not
    // mistaken for content of "b", and top.txt beside the folder is left out. The trailing slash
    // in the argument must not change the entry name either.
    QCOMPARE(zip_get_num_entries(za, 0), zip_int64_t(1));
    QCOMPARE(QByteArray(zip_get_name(za, 0, 0)), QByteArray("b/in.txt"));
    zip_discard(za);
}

void TestZipper::zipEmptyFolder()
{
    QVERIFY(QDir(root()).mkpath(QStringLiteral("a/b")));
    Zipper z;
    prepare(z);
    ZipWriter writer(root() + QStringLiteral("/out.zip"));
    // An empty folder and a missing one give the same outcome: Zip() returns true, and only the
    // log line with the display name tells that nothing was packed.
    QVERIFY(z.Zip(writer, root() + QStringLiteral("/a/b"), QStringLiteral("Bee")));
    QVERIFY(log().contains(QStringLiteral("The \"Bee\" is not exist! - OFF")));
    QVERIFY(z.Zip(writer, root() + QStringLiteral("/missing"), QStringLiteral("Gone")));
    QVERIFY(log().contains(QStringLiteral("The \"Gone\" is not exist! - OFF")));
}

void TestZipper::show()
{
    const QString archive = root() + QStringLiteral("/s.zip");
    QVERIFY(makeZip(archive, {{"dir/", ""}, {"dir/f.txt", "12345"}}));
    Zipper z;
    prepare(z);
    QVERIFY(z.show(archive));
    QVERIFY(log().contains(QStringLiteral("Number of items in the zip archive =2")));
    // A folder is listed by name alone, so its line ends right after the slash, while a file line
    // adds the size, here 5 for "12345".
    QVERIFY(log().contains(QStringLiteral("\ndir/\n")));
    QVERIFY(log().contains(QStringLiteral("dir/f.txt\t - \t 5")));
    // show() returns true for a missing archive too; the log is the only sign. unZipAll() on such
    // a path returns false.
    QVERIFY(z.show(root() + QStringLiteral("/missing.zip")));
    QVERIFY(log().contains(QStringLiteral("Error:\"") + root() + QStringLiteral("/missing.zip\" is not zip_reader.exists()!")));
}

void TestZipper::unZipAllRefusesEscapes()
{
    const QString archive = root() + QStringLiteral("/slip.zip");
    QVERIFY(QDir(root()).mkpath(QStringLiteral("dest")));
    // An absolute entry name that points into the test's own folder, so a wrongly written file
    // would be found by the check on abs.txt below.
    const QByteArray abs = QFile::encodeName(root() + QStringLiteral("/abs.txt"));
    QVERIFY(makeZip(archive,
                    {{"good.txt", "good"}, {"../evil.txt", "evil"}, {"sub/../../evil2.txt", "evil"},
                     {abs, "evil"}, {"sub/ok.txt", "ok"}},
                    {{"inlink", "sub/ok.txt"}, {"outlink", "../"}, {"abslink", "/etc"}}));
    Zipper z;
    prepare(z);
    QVERIFY(z.unZipAll(archive, root() + QStringLiteral("/dest")));
    QCOMPARE(readAll(root() + QStringLiteral("/dest/good.txt")), QByteArray("good"));
    QCOMPARE(readAll(root() + QStringLiteral("/dest/sub/ok.txt")), QByteArray("ok"));
    // Seen from dest, "../evil.txt" resolves to the test's root, and "sub/../../evil2.txt" goes
    // down one level and up two to the same place. These are the spots where an escaped file would
    // turn up.
    QVERIFY(!QFile::exists(root() + QStringLiteral("/evil.txt")));
    QVERIFY(!QFile::exists(root() + QStringLiteral("/evil2.txt")));
    QVERIFY(!QFile::exists(root() + QStringLiteral("/abs.txt")));
    // The link stores the relative text "sub/ok.txt"; symLinkTarget() resolves it against the
    // link's own folder, hence the absolute path in the comparison.
    QCOMPARE(QFileInfo(root() + QStringLiteral("/dest/inlink")).symLinkTarget(),
             root() + QStringLiteral("/dest/sub/ok.txt"));
    // Had it been created, this link would lead to the existing parent folder and exists() would
    // follow it there, so a false result means there is no link.
    QVERIFY(!QFileInfo::exists(root() + QStringLiteral("/dest/outlink")));
    QVERIFY(!QFileInfo(root() + QStringLiteral("/dest/abslink")).isSymLink());
    QVERIFY(log().contains(QStringLiteral("the entry \"../evil.txt\" would be unpacked outside")));
    QVERIFY(log().contains(QStringLiteral("the entry \"sub/../../evil2.txt\" would be unpacked outside")));
    QVERIFY(log().contains(QStringLiteral("the link \"abslink\" points outside")));
}

void TestZipper::unZipAllHostile_data()
{
    using namespace ArchiveCraft;
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<QStringList>("absent"); // below the destination's parent: nothing may appear there
    QTest::addColumn<QString>("why");

    QTest::newRow("link to an absolute path") << QList<Entry>{linkEntry("l", "/etc")} << QStringList{"dest/l"}
                                              << "the link \"l\" points outside";
    QTest::newRow("link climbing out") << QList<Entry>{linkEntry("l", "../x")} << QStringList{"dest/l"}
                                       << "the link \"l\" points outside";
    // "sub/l" with target ".." leads to dest itself, so "sub/l/evil" would really land in
    // dest/evil. Both the written path and the real one are listed as absent.
    QTest::newRow("file through an archive link")
        << QList<Entry>{folderEntry("sub/"), linkEntry("sub/l", ".."), fileEntry("sub/l/evil")} << QStringList{"dest/sub/l/evil", "dest/evil"}
        << "would be written through the link \"sub/l\"";
    // Read as plain text, "a/b/up/.." is just "a/b". But "up" is a link from a/b two levels up to
    // dest, so the ".." after it would lead above dest. The row covers a check that resolves names
    // without regard to links in the archive.
    QTest::newRow("link through an archive link")
        << QList<Entry>{folderEntry("a/b/"), linkEntry("a/b/up", "../.."), linkEntry("esc", "a/b/up/..")} << QStringList{"dest/esc"}
        << "points through the link \"a/b/up\"";
    QTest::newRow("name climbing out") << QList<Entry>{fileEntry("../evil")} << QStringList{"evil"}
                                       << "the entry \"../evil\" would be unpacked outside";
}

void TestZipper::unZipAllHostile()
{
    QFETCH(QList<ArchiveCraft::Entry>, entries);
    QFETCH(QStringList, absent);
    QFETCH(QString, why);
    const QString archive = root() + QStringLiteral("/hostile.zip");
    // A harmless entry goes in front of each row's list, to show that one refused entry does not
    // stop the others from being unpacked.
    entries.prepend(ArchiveCraft::fileEntry("good.txt", "good"));
    QVERIFY(ArchiveCraft::write(archive, QStringLiteral("zip"), entries));
    QVERIFY(QDir(root()).mkpath(QStringLiteral("dest")));
    Zipper z;
    prepare(z);
    QVERIFY(z.unZipAll(archive, root() + QStringLiteral("/dest")));
    // The rest is unpacked; the refused entry is not, and is logged.
    QCOMPARE(readAll(root() + QStringLiteral("/dest/good.txt")), QByteArray("good"));
    // exists() follows links and is false for a dangling one, such as a link to "../x" where no x
    // exists. The extra isSymLink() check catches a link that was created all the same.
    for (const QString& path : absent)
        QVERIFY2(!QFileInfo(root() + QLatin1Char('/') + path).exists() && !QFileInfo(root() + QLatin1Char('/') + path).isSymLink(),
                 qPrintable(path));
    QVERIFY2(log().contains(why), qPrintable(log()));
}

void TestZipper::unZipAllMissing()
{
    Zipper z;
    prepare(z);
    QVERIFY(!z.unZipAll(root() + QStringLiteral("/missing.zip"), root()));
    QVERIFY(log().contains(QStringLiteral("is not zip_reader.exists()!")));
}

void TestZipper::unZipFilter()
{
    const QString archive = root() + QStringLiteral("/f.zip");
    QVERIFY(makeZip(archive, {{"bin/", ""}, {"bin/a", "A"}, {"doc/b", "B"}, {"bin/c", "CC"}}));
    QVERIFY(QDir(root()).mkpath(QStringLiteral("dest")));
    Zipper z;
    prepare(z);
    // The filter selects but does not strip: "bin/a" is still written as dest/bin/a. The "bin/"
    // entry comes first in the archive, so the folder exists by the time its files are written.
    QCOMPARE(z.unZip(archive, root() + QStringLiteral("/dest/"), QStringLiteral("bin/")), int(Zipper::Done));
    QCOMPARE(readAll(root() + QStringLiteral("/dest/bin/a")), QByteArray("A"));
    QCOMPARE(readAll(root() + QStringLiteral("/dest/bin/c")), QByteArray("CC"));
    QVERIFY(!QFile::exists(root() + QStringLiteral("/dest/doc")));
    const QString l = log();
    QVERIFY(l.contains(QStringLiteral("Archive: ") + archive));
    QVERIFY(l.contains(QStringLiteral("Item  Size Name")));
    // The number is padded to 3 characters and the size to 6, with a space after each, which gives
    // the exact blanks expected here. Filtered entries take no number, so "bin/c" is item 3
    // although it is the fourth entry.
    QVERIFY2(l.contains(QStringLiteral("\n  1      0 bin/\n")), qPrintable(l));
    QVERIFY(l.contains(QStringLiteral("\n  2      1 bin/a\n")));
    QVERIFY(l.contains(QStringLiteral("\n  3      2 bin/c")));
    QVERIFY(l.contains(QStringLiteral("\t create new folder:") + root() + QStringLiteral("/dest/bin/")));

    Zipper none;
    prepare(none);
    // The filter is case-sensitive, so "BIN/" matches no entry, and a valid archive without a
    // match is reported like a file that is no zip.
    QCOMPARE(none.unZip(archive, root() + QStringLiteral("/dest/"), QStringLiteral("BIN/")), int(Zipper::NothingExtracted));
    QVERIFY(log().contains(QStringLiteral("Not a ZIP file!")));
}

// Hand-written local headers: stored data, extra field skipped, no central directory needed.
void TestZipper::unZipHandMade()
{
    const QString archive = root() + QStringLiteral("/hand.zip");
    // The trailing "PK" 1 2 differs from a local header signature, so the walk ends there with two
    // entries already counted. That is a normal end, hence Done.
    QVERIFY(writeFile(archive, storedEntry("x.txt", "hello") + storedEntry("y/", "") + QByteArray("PK\x01\x02junk")));
    QVERIFY(QDir(root()).mkpath(QStringLiteral("d")));
    Zipper z;
    prepare(z);
    QCOMPARE(z.unZip(archive, root() + QStringLiteral("/d/"), QString()), int(Zipper::Done));
    QCOMPARE(readAll(root() + QStringLiteral("/d/x.txt")), QByteArray("hello"));
    QVERIFY(QFileInfo(root() + QStringLiteral("/d/y")).isDir());
}

void TestZipper::unZipRefusesEscapes_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("parent") << QByteArray("../x");
    QTest::newRow("nested parent") << QByteArray("a/../../x");
    // On a system where a backslash is an ordinary character this would name a single file inside
    // d, so a separate check below looks for a file with that very name.
    QTest::newRow("backslash parent") << QByteArray("..\\x");
    QTest::newRow("absolute") << QByteArray("/ROOT/x");
}

void TestZipper::unZipRefusesEscapes()
{
    QFETCH(QByteArray, name);
    // The placeholder is filled in here because the data function has no access to the folder that
    // init() creates for the row.
    name.replace("/ROOT", QFile::encodeName(root()));
    const QString archive = root() + QStringLiteral("/slip.zip");
    QVERIFY(writeFile(archive, storedEntry(name, "evil") + storedEntry("ok.txt", "ok")));
    // The folder "a" has to exist for "a/../../x" to resolve on disk at all; without it the write
    // would fail even if the name were accepted.
    QVERIFY(QDir(root()).mkpath(QStringLiteral("d/a")));
    Zipper z;
    prepare(z);
    QCOMPARE(z.unZip(archive, root() + QStringLiteral("/d/"), QString()), int(Zipper::Done));
    QCOMPARE(readAll(root() + QStringLiteral("/d/ok.txt")), QByteArray("ok"));
    QVERIFY(!QFile::exists(root() + QStringLiteral("/x")));
    QVERIFY(!QFile::exists(root() + QStringLiteral("/d/x")));
    QVERIFY(!QFile::exists(root() + QStringLiteral("/d/..\\x")));
    QVERIFY(log().contains(QStringLiteral("it would be written outside the destination")));
    QVERIFY(log().contains(QStringLiteral("\n  1      2 ok.txt")));  // the refused entry is not counted

    // An archive of nothing but escaping entries extracts nothing.
    QVERIFY(writeFile(archive, storedEntry(name, "evil")));
    QCOMPARE(z.unZip(archive, root() + QStringLiteral("/d/"), QString()), int(Zipper::NothingExtracted));
}

void TestZipper::unZipNotZip_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text") << QByteArray("not a zip at all");
    QTest::newRow("empty") << QByteArray();
    // The explicit length 6 keeps the final zero byte, at which a plain string conversion would
    // stop. The signature matches, but only 2 of the 26 remaining header bytes follow.
    QTest::newRow("header cut") << QByteArray("PK\x03\x04\x14\x00", 6);
}

void TestZipper::unZipNotZip()
{
    QFETCH(QByteArray, content);
    const QString path = root() + QStringLiteral("/no.zip");
    QVERIFY(writeFile(path, content));
    Zipper z;
    prepare(z);
    QCOMPARE(z.unZip(path, root() + QStringLiteral("/"), QString()), int(Zipper::NothingExtracted));
    QVERIFY(log().contains(QStringLiteral("Not a ZIP file!")));
    // An archive that can't be opened has its own result code, distinct from one that opens but
    // holds no usable entry.
    QCOMPARE(z.unZip(root() + QStringLiteral("/missing.zip"), root(), QString()), int(Zipper::ArchiveNotOpened));
    QVERIFY(log().contains(QStringLiteral("Failed to open file") + root() + QStringLiteral("/missing.zip")));
}

void TestZipper::unZipOutputErrors()
{
    const QString archive = root() + QStringLiteral("/e.zip");
    // The file's folder does not exist: folders are created only by their own entries.
    QVERIFY(writeFile(archive, storedEntry("nofolder/x.txt", "x")));
    Zipper z;
    prepare(z);
    QCOMPARE(z.unZip(archive, root() + QStringLiteral("/"), QString()), int(Zipper::OutputNotWritten));
    QVERIFY(log().contains(QStringLiteral("The file ") + root() + QStringLiteral("/nofolder/x.txt is not Opened!")));

    QVERIFY(writeFile(archive, storedEntry("a/b/", "")));
    // "a/b/" needs two new folders, but unZip() creates just the last one, so the missing "a"
    // makes it fail.
    QCOMPARE(z.unZip(archive, root() + QStringLiteral("/"), QString()), int(Zipper::FolderNotCreated));
    QVERIFY(log().contains(QStringLiteral("ERROR mkdir folder ") + root() + QStringLiteral("/a/b/")));
}

void TestZipper::processStart()
{
    Zipper z;
    prepare(z);
    // The quoted part has to reach sh as one argument; split at its blanks, the shell would run a
    // bare "echo". The exit status 2 comes back unchanged, and the output goes to the log.
    QCOMPARE(z.processStart(QStringLiteral("sh -c \"echo hi; exit 2\"")), 2);
    QVERIFY(log().contains(QStringLiteral("\nhi\n")));
    // A program that can't be started and an empty command line both give -1, a value that no
    // normal exit code takes here.
    QCOMPARE(z.processStart(root() + QStringLiteral("/missing")), -1);
    QCOMPARE(z.processStart(QString()), -1);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include that follows is
// required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestZipper)
#include "tst_zipper.moc"
