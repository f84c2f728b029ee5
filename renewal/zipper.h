#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include "renewal/logs.h"

struct zip;

// Writes a zip archive; entries are deflate-compressed. Entry names use "/" and folders end in "/".
class ZipWriter
{
public:
    explicit ZipWriter(const QString& archivePath);  // creates or truncates the archive
    ~ZipWriter();                                    // closes (writes) the archive
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    bool isWritable() const { return archive != nullptr; }
    void setCreationPermissions(QFileDevice::Permissions perms) { permissions = perms; }
    QFileDevice::Permissions creationPermissions() const { return permissions; }
    bool addDirectory(const QString& name);
    bool addFile(const QString& name, const QByteArray& data);
    bool addSymLink(const QString& name, const QString& target);
    // Writes the archive; false when that failed. Later adds are refused.
    bool close();
    QString errorString() const { return error; }

private:
    bool setMode(long long index, unsigned int typeBits);

    zip* archive = nullptr;
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                           | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QString error;
};

// The zip tool; every step goes to its own update log.
class Zipper
{
public:
    enum UnZipStatus { Done = 0, ArchiveNotOpened = 1, OutputNotWritten = 2, NothingExtracted = 3,
                       FolderNotCreated = 4 };

    Zipper();
    ~Zipper();
    Zipper(const Zipper&) = delete;
    Zipper& operator=(const Zipper&) = delete;

    void start();

    bool show(QString archivePath);
    // Whether the archive could be opened; entries that would leave destination are refused.
    bool unZipAll(QString archivePath, QString destination, QString = QString());
    // Walks the local file headers; output path = prefix + entry name (no separator added).
    int unZip(QString archivePath, QString destinationPrefix, QString filter);
    bool Zip(ZipWriter& writer, QString folderPath, QString displayName);
    int processStart(QString commandLine);

    Logs* logs = nullptr;
};
