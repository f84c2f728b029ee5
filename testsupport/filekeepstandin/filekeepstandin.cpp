/*
 * Serves files from one folder to bus clients, with a sub-folder per object id. LoadSettings()
 * sets the folder, then AdminCommand() passes each known command to its handler, which unpacks the
 * request from a data stream. Listing and fetching send an answer back; an upload sends none.
 * served() turns a client's name into a path and is the shared check for fetching and uploading.
 */
#include "testsupport/filekeepstandin/filekeepstandin.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSettings>

FilekeepStandin::FilekeepStandin(QObject* parent)
    : TServerPlugin(parent)
{
    // SIGNAL and SLOT are matched as text at run time, so a changed parameter list still compiles
    // but no longer connects.
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
}

bool FilekeepStandin::LoadSettings(QString iniPath)
{
    TServerPlugin::LoadSettings(iniPath);
    QSettings s(iniPath, QSettings::IniFormat);
    folder = s.value(QStringLiteral("Main/Folder")).toString();
    // mkpath() also succeeds for a folder that exists, so false means no folder is set or it
    // cannot be made.
    return !folder.isEmpty() && QDir().mkpath(folder);
}

void FilekeepStandin::AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket*)
{
    // A command of another name is dropped without an answer.
    if (command == "Get_file_list")
        fileList(data, id);
    else if (command == "Get_file")
        getFile(data, id);
    else if (command == "Upload")
        upload(data, id);
}

// "12/a.avi" splits into id "12" and name "a.avi". In "12/b/a.avi" the name part keeps its slash
// and is refused, as is a name with a leading dot, such as "..".
QString FilekeepStandin::served(const QString& serverName) const
{
    const QString id = serverName.section(QLatin1Char('/'), 0, 0);
    const QString name = serverName.section(QLatin1Char('/'), 1);
    bool ok = false;
    id.toInt(&ok);
    if (!ok || name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        return QString();
    return folder + QLatin1Char('/') + id + QLatin1Char('/') + name;
}

void FilekeepStandin::fileList(const QByteArray& data, int userId)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 n = 0;
    in >> n;
    // One file has the same number in all four tables. Numbers run on across objects: after two
    // files of the first object, the next object starts at 3.
    QHash<qint32, qint32> objects;
    QHash<qint32, QByteArray> display, names;
    QHash<qint32, QDateTime> starts;
    qint32 number = 0;
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        qint32 id = 0;
        in >> id;
        // Without this check a request that ends early would list folder 0.
        if (in.status() != QDataStream::Ok)
            break;
        const QDir dir(folder + QLatin1Char('/') + QString::number(id));
        for (const QFileInfo& f : dir.entryInfoList(QDir::Files, QDir::Name)) {
            ++number;
            objects.insert(number, id);
            display.insert(number, f.fileName().toUtf8());
            names.insert(number, (QString::number(id) + QLatin1Char('/') + f.fileName()).toUtf8());
            starts.insert(number, f.lastModified());
        }
    }
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << objects << display << names << starts;
    answer(QByteArrayLiteral("Get_file_list"), out, userId);
}

void FilekeepStandin::getFile(const QByteArray& data, int userId)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    QString name;
    in >> name;
    const QString path = served(name);
    QFile f(path);
    const bool ok = !path.isEmpty() && f.open(QIODevice::ReadOnly);
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    // The flag and the name are sent even on refusal; the content follows only after true, so a
    // reader must test the flag first.
    s << ok << name;
    if (ok)
        s << f.readAll();
    answer(QByteArrayLiteral("Get_file"), out, userId);
}

void FilekeepStandin::upload(const QByteArray& data, int userId)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 id = 0, duration = 0;
    QString name;
    QByteArray content;
    QDateTime start;
    in >> id >> name >> content >> start >> duration;
    const QString path = served(QString::number(id) + QLatin1Char('/') + name);
    // The request is checked before the folder is made, so a broken one leaves nothing behind.
    if (in.status() != QDataStream::Ok || path.isEmpty() || !QDir().mkpath(folder + QLatin1Char('/') + QString::number(id)))
        return;
    // The content goes to a temporary file that commit() renames, so a failed write leaves an
    // earlier file of that name intact.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size() || !f.commit())
        return;
    // Logged after the commit, so a line here means the file is in place.
    QFile log(folder + QStringLiteral("/uploads.log"));
    if (log.open(QIODevice::Append | QIODevice::Text))
        log.write(QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                      .arg(userId)
                      .arg(id)
                      .arg(name)
                      .arg(content.size())
                      .arg(start.toString(QStringLiteral("yyyyMMddHHmmss")))
                      .arg(duration)
                      .toUtf8());
}
