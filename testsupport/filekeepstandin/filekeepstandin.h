#pragma once

// A stand-in of the file server "Filekeep1" for Clipvault's tests: it serves the folder of
// [Main] Folder, one sub-folder per object id ("<folder>/<id>/<name>").
//  "Get_file_list"  qint32 n, n object ids, qint32 from, qint32 to: answers the four tables
//                   (object, display name, server name "<id>/<name>", start = the file's modified
//                   time) over the files of those objects, numbered from 1 in name order; the
//                   period is not looked at.
//  "Get_file"       QString server name: answers bool ok, the name, and the content when ok; only
//                   "<id>/<plain name>" inside the folder is served.
//  "Upload"         qint32 id, QString name, QByteArray content, QDateTime start, qint32 duration:
//                   stores the file and appends "<user> <id> <name> <bytes> <yyyyMMddHHmmss> <s>"
//                   to "<folder>/uploads.log".

#include "bus/tserverplugin.h"

class FilekeepStandin : public TServerPlugin
{
    Q_OBJECT
public:
    explicit FilekeepStandin(QObject* parent = nullptr);
    bool LoadSettings(QString iniPath);

public slots:
    void AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket* link);

private:
    void fileList(const QByteArray& data, int userId);
    void getFile(const QByteArray& data, int userId);
    void upload(const QByteArray& data, int userId);
    // The folder's path of "<id>/<name>", empty when the name is not one plain file name.
    QString served(const QString& serverName) const;

    QString folder;
};
