// Opens a document linked to a map object. The record's file name and content come from the map
// database, that is from whoever edits the map: the content is copied, size-capped, into a private
// temporary folder under a generated name that keeps only an allowed extension, and handed to the
// desktop (or, for "3ds", to the configured viewer as one argument). Nothing of the record ever
// becomes a path or a command of its own.

#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>

class M_Doc;

class DocumentOpener
{
public:
    // The extensions opened when the settings name none; "3ds" goes to the viewer.
    static QStringList defaultExtensions();
    static constexpr qint64 kDefaultMaxBytes = 64LL << 20;
    static constexpr int kChunk = 256 * 1024;

    // Settings: allowed extensions (lower case, letters and digits), the "3ds" viewer program and
    // the largest content copied.
    QStringList extensions = defaultExtensions();
    QString viewer3ds;
    qint64 maxBytes = kDefaultMaxBytes;
    // Reads "DocumentExtensions" (comma separated), "Viewer3ds" and "DocumentMaxBytes" of group
    // "Main" of the given settings file.
    void readSettings(const QString& iniPath);

    // The text after the last "." (the whole name without one), as the record gives it.
    static QString extensionOf(const QString& fileName);
    // The extension in lower case when it may be opened; empty when not.
    QString allowedExtension(const QString& fileName) const;

    // Copies the content of the large object and opens it; false with a reason for the operator.
    bool open(QSqlDatabase db, const M_Doc& doc, QString* error);

    // Seams: how a file is shown, and how the viewer is started (program, arguments).
    std::function<bool(const QUrl&)> openUrl;
    std::function<bool(const QString&, const QStringList&)> startViewer;
    // The file the last successful open wrote.
    QString lastFile() const { return m_lastFile; }

private:
    bool copyContent(QSqlDatabase db, qint64 oid, const QString& path, QString* error);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_lastFile;
    int m_serial = 0;
};
