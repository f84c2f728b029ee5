/*
 * Turns a document record into a local file and has another program show it. The open method runs
 * the checks that need no database first (extension, viewer), then makes the temporary folder,
 * copies the content in chunks and hands the file on. Settings are plain fields, so readSettings
 * has to run before open to take effect. Each failure returns false with a text in error, which
 * must not be null.
 */
#include "plugins/Find/documentopener.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>

#include "mapstore/msem.h"

QStringList DocumentOpener::defaultExtensions()
{
    return {QStringLiteral("pdf"), QStringLiteral("txt"), QStringLiteral("doc"), QStringLiteral("docx"),
            QStringLiteral("xls"), QStringLiteral("xlsx"), QStringLiteral("odt"), QStringLiteral("ods"),
            QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("bmp"),
            QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("dwg"), QStringLiteral("dxf"),
            QStringLiteral("3ds")};
}

// An absent or unusable value keeps what the field held: an empty list leaves the extensions
// alone, and a cap of 0, a negative one or one that is no number leaves maxBytes. The viewer is
// the exception, as a missing key empties it.
void DocumentOpener::readSettings(const QString& iniPath)
{
    QSettings s(iniPath, QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Main"));
    // An unquoted comma list in an ini file reads as a string list, a quoted one as a single
    // string; joining and splitting again treats both alike.
    const QString list = s.value(QStringLiteral("DocumentExtensions")).toStringList().join(QLatin1Char(','));
    if (!list.trimmed().isEmpty()) {
        extensions.clear();
        for (const QString& e : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
            extensions << e.trimmed().toLower();
    }
    viewer3ds = s.value(QStringLiteral("Viewer3ds")).toString();
    bool ok = false;
    const qint64 cap = s.value(QStringLiteral("DocumentMaxBytes")).toLongLong(&ok);
    if (ok && cap > 0)
        maxBytes = cap;
}

QString DocumentOpener::extensionOf(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.mid(dot + 1);
}

// "Plan.PDF" gives "pdf". A name without a dot is tested whole, so a file called just "pdf" passes
// as well.
QString DocumentOpener::allowedExtension(const QString& fileName) const
{
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,10}$"));
    const QString ext = extensionOf(fileName).toLower();
    if (!plain.match(ext).hasMatch() || !extensions.contains(ext))
        return QString();
    return ext;
}

bool DocumentOpener::copyContent(QSqlDatabase db, qint64 oid, const QString& path, QString* error)
{
    QFile out(path);
    // NewOnly makes the open fail if the path already exists, so no present file is overwritten.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = out.errorString();
        return false;
    }
    // In chunks: a document is never held whole in memory, and one past the cap stops the copy.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT lo_get(?, ?, ?)"))) {
        *error = q.lastError().text();
        return false;
    }
    // 600000 bytes arrive as 262144, 262144 and 75712, and the short chunk ends the loop. A size
    // that is an exact multiple of kChunk takes one more read, which returns no bytes and ends it
    // too.
    for (qint64 offset = 0;; offset += kChunk) {
        q.bindValue(0, oid);
        q.bindValue(1, offset);
        q.bindValue(2, kChunk);
        if (!q.exec() || !q.next()) {
            *error = q.lastError().text();
            return false;
        }
        const QByteArray chunk = q.value(0).toByteArray();
        // Tested before the write, so the file never grows past maxBytes; content of exactly
        // maxBytes passes.
        if (offset + chunk.size() > maxBytes) {
            *error = QCoreApplication::translate("Find", "The document is larger than %1 bytes.").arg(maxBytes);
            return false;
        }
        if (out.write(chunk) != chunk.size()) {
            *error = out.errorString();
            return false;
        }
        if (chunk.size() < kChunk)
            return true;
    }
}

bool DocumentOpener::open(QSqlDatabase db, const M_Doc& doc, QString* error)
{
    const QString ext = allowedExtension(doc.fileName);
    if (ext.isEmpty()) {
        *error = QCoreApplication::translate("Find", "Documents of this kind are not opened: %1").arg(doc.fileName);
        return false;
    }
    const bool model3d = ext == QLatin1String("3ds");
    if (model3d && viewer3ds.isEmpty()) {
        *error = QCoreApplication::translate("Find", "No viewer of 3ds models is set.");
        return false;
    }
    // Made at the first open and kept for the later ones, since the program showing a file may go
    // on reading it. The folder goes with this object.
    if (!m_dir) {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid()) {
            *error = m_dir->errorString();
            // Dropped so that the next open tries again instead of using an invalid folder.
            m_dir.reset();
            return false;
        }
    }
    // The serial rises with each attempt, so opening the same document twice gives two files.
    const QString path = m_dir->filePath(QStringLiteral("document-%1-%2.%3").arg(doc.id).arg(++m_serial).arg(ext));
    if (!copyContent(db, doc.dataOid, path, error)) {
        // A copy that broke off leaves a partial file, which is removed.
        QFile::remove(path);
        return false;
    }
    // A seam that is set replaces the real call. True means only that the program was started or
    // the request taken; nothing waits for the document to be closed.
    bool started = false;
    if (model3d)
        started = startViewer ? startViewer(viewer3ds, {path}) : QProcess::startDetached(viewer3ds, {path});
    else
        started = openUrl ? openUrl(QUrl::fromLocalFile(path)) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    if (!started) {
        *error = QCoreApplication::translate("Find", "The document could not be opened: %1").arg(doc.fileName);
        return false;
    }
    m_lastFile = path;
    return true;
}
