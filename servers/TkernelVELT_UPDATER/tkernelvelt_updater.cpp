#include "servers/TkernelVELT_UPDATER/tkernelvelt_updater.h"

#include "bus/commandlist.h"
#include "bus/dbsession.h"
#include "bus/workingadmcommands.h"
#include "common/savednotices.h"
#include "common/settings.h"
#include "common/tlog.h"
#include "servers/TkernelVELT_UPDATER/veltupdaterstore.h"

#include <QColor>
#include <QCoreApplication>
#include <QDataStream>
#include <QFileInfo>
#include <QSettings>

namespace {

const QColor kAnswerColour(0, 0, 255, 255);
const QColor kAboutColour(255, 0, 0, 255);

QDataStream& version11(QDataStream& s)
{
    s.setVersion(QDataStream::Qt_4_5);
    return s;
}

} // namespace

TkernelVELT_UPDATER::TkernelVELT_UPDATER(QObject* parent)
    : TServerPlugin(parent)
{
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
    // An archive comes whole in one command, larger than other servers' frames.
    connector->setMaxFrameSize(BusFrame::MaxArchiveFrameSize);
}

bool TkernelVELT_UPDATER::LoadSettings(QString path)
{
    if (path.isEmpty())
        path = getIniNameDefault(false);
    TServerPlugin::LoadSettings(path);

    // A kill during an addition leaves its hidden temporary file behind, up to 49 MB each.
    for (const QString& left : VeltUpdaterStore(updatesFolder()).removeCutOffWrites())
        logMessage(tr("Cut-off file %1 of an interrupted addition removed").arg(left));

    QSettings settings(path, QSettings::IniFormat);
    rebuildSettingsByTemplate(settings, *prepareTemplateSettings());
    dbConnection = QStringLiteral("VeltUpdater_admin");
    const bool opened = openDataBaseBySettings(dbConnection, settings, QStringLiteral("Base"), QString());
    if (!opened)
        logMessage(tr("The user database is not open: archives cannot be added or deleted until it opens"));
    return opened;
}

QString TkernelVELT_UPDATER::updatesFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../Updates/");
}

QString TkernelVELT_UPDATER::aboutText()
{
    const QString module = QStringLiteral("5.4") + QLatin1Char('.') + QStringLiteral("37:ab4474b8b7a4");
    return QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: %1\nВерсия Tessil: %2\n")
        .arg(module, getTessilVersion());
}

// Every command AdminCommand below takes, placed as one that changes what is stored or one that
// does not: a new branch adds its name to one of the two. An archive is named by its file name
// only: a delete of one gone meanwhile removes nothing and is answered with the reason; an
// addition names the version of the archive of its name the list showed (empty: none), and one
// made on another than is stored is refused. An addition that names nothing (older editors)
// replaces one of its name.
namespace {

const char* const kWriters[] = {"Delete_OneArchives_from_Server_AdminVELTUpdater", "Addition_OneArchives_from_Server_AdminVELTUpdater"};
const char* const kReaders[] = {"Get_LisdOvariros_from_Server_AdminVELTUpdater", "About", "QuitSignal"};

} // namespace

QList<QByteArray> TkernelVELT_UPDATER::writingCommands()
{
    return commandList(kWriters);
}

QList<QByteArray> TkernelVELT_UPDATER::readingCommands()
{
    return commandList(kReaders);
}

void TkernelVELT_UPDATER::AdminCommand(QByteArray& command, QByteArray& data, int userId, TMyLocalSocket* socket)
{
    Q_UNUSED(socket);
    if (command == "Get_LisdOvariros_from_Server_AdminVELTUpdater") {
        listArchives(command, userId);
    } else if (command == "Delete_OneArchives_from_Server_AdminVELTUpdater") {
        if (privileged(command, userId))
            deleteArchive(command, data, userId);
    } else if (command == "Addition_OneArchives_from_Server_AdminVELTUpdater") {
        if (privileged(command, userId))
            addArchive(command, data, userId);
    } else if (command == "About") {
        SetAction(QByteArrayLiteral("About"), aboutText().toUtf8(), QByteArray(), kAboutColour, userId);
    } else if (command == "QuitSignal") {
        if (privileged(command, userId))
            QCoreApplication::exit(0);
    }
}

bool TkernelVELT_UPDATER::privileged(const QByteArray& command, int userId)
{
    QSqlDatabase db;
    // The servers and the supervisor (0, -1) pass without a database.
    if (userId > 0) {
        db = liveDatabase(dbConnection);
        if (!db.isOpen()) {
            logMessage(tr("\"%1\" from user %2 refused: the user database is not open, nobody can be checked")
                           .arg(QString::fromLatin1(command))
                           .arg(userId));
            return false;
        }
    }
    if (WorkingAdmCommands::isAdministrator(userId, db))
        return true;
    logMessage(tr("\"%1\" from user %2 refused: not an administrator").arg(QString::fromLatin1(command)).arg(userId));
    return false;
}

void TkernelVELT_UPDATER::listArchives(const QByteArray& command, int userId)
{
    const QString folder = updatesFolder();
    const QStringList names = VeltUpdaterStore(folder).list();
    const QString revision =
        Renewal::getFromVersionINI(QStringLiteral("revision"), QString(), QCoreApplication::applicationDirPath());
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    version11(out) << qint32(names.size());
    for (const QString& name : names)
        out << name;
    out << revision;
    // Each archive's size and time of change follow, for the editor to show: an editor that does
    // not know them stops reading after the revision.
    out << qint32(names.size());
    for (const QString& name : names) {
        const QFileInfo info(folder + QLatin1Char('/') + name);
        out << name << qint64(info.size()) << info.lastModified().toUTC();
    }
    // How the updater's last run ended follows, read as the sizes are by editors that know it.
    const VeltUpdaterStore::LastRun last = VeltUpdaterStore(folder).lastRun();
    out << last.revision << last.outcome << last.running << last.time << last.detail;
    // Then the version of each archive, which an addition of its name names.
    out << qint32(names.size());
    for (const QString& name : names)
        out << name << VeltUpdaterStore(folder).version(name);
    SetAction(command, command, answer, kAnswerColour, userId);
}

void TkernelVELT_UPDATER::deleteArchive(const QByteArray& command, const QByteArray& data, int userId)
{
    QDataStream in(data);
    qint32 row = 0;
    QString name;
    version11(in) >> row >> name;
    QString error;
    if (in.status() != QDataStream::Ok) {
        logMessage(tr("\"%1\" from user %2: malformed request").arg(QString::fromLatin1(command)).arg(userId));
        return;
    }
    const VeltUpdaterStore store(updatesFolder());
    QString why;
    if (VeltUpdaterStore::acceptedName(name, nullptr) && store.version(name).isEmpty())
        why = QStringLiteral("no such archive (deleted?)");
    else if (!store.remove(name, &error))
        why = error;
    if (why.isEmpty())
        logMessage(tr("Archive \"%1\" deleted by user %2").arg(name).arg(userId));
    else
        logMessage(tr("Archive \"%1\" not deleted: %2").arg(name, why));
    // The row, then why nothing was removed (empty when it was).
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    version11(out) << row << why;
    SetAction(command, command, answer, kAnswerColour, userId);
    if (why.isEmpty())
        noticePanels(name);
}

void TkernelVELT_UPDATER::noticePanels(const QString& name)
{
    // Every administrator's panel, whose open list of this store reads it again.
    QByteArray notice;
    QDataStream out(&notice, QIODevice::WriteOnly);
    version11(out) << name;
    SetAction(QByteArray(SavedNotices::kUpdates), QByteArray(SavedNotices::kUpdates), notice, QColor(Qt::red), -1);
}

void TkernelVELT_UPDATER::addArchive(const QByteArray& command, const QByteArray& data, int userId)
{
    // The archive is written straight from the frame's bytes: a second copy of up to 49 MB would
    // only raise the peak.
    QDataStream in(data);
    QString name;
    quint32 length = 0;
    version11(in) >> name >> length;
    const qint64 start = in.device() ? in.device()->pos() : 0;
    const bool null = length == 0xFFFFFFFFu;
    if (in.status() != QDataStream::Ok || (!null && qint64(length) > data.size() - start)) {
        logMessage(tr("\"%1\" from user %2: malformed request").arg(QString::fromLatin1(command)).arg(userId));
        return;
    }
    const qint64 size = null ? 0 : qint64(length);
    // Editors that know versions name, after the bytes, the one of this name their list showed.
    bool versioned = false;
    QByteArray madeOn;
    if (!in.atEnd() && in.skipRawData(int(size)) == int(size) && !in.atEnd()) {
        in >> madeOn;
        versioned = in.status() == QDataStream::Ok;
    }
    const VeltUpdaterStore store(updatesFolder());
    const QByteArray stored = store.version(name);
    QString why;
    QString error;
    if (!VeltUpdaterStore::acceptedName(name, &error)) {
        why = error;
    } else if (versioned && stored != madeOn) {
        if (madeOn.isEmpty())
            why = QStringLiteral("an archive of that name was added by someone else since the list was loaded");
        else if (stored.isEmpty())
            why = QStringLiteral("the archive was deleted by someone else since the list was loaded");
        else
            why = QStringLiteral("the archive was changed by someone else since the list was loaded");
    } else if (!store.write(name, data.constData() + start, size, &error)) {
        why = error;
    }
    if (why.isEmpty())
        logMessage(tr("Archive \"%1\" of %2 bytes added by user %3").arg(name).arg(size).arg(userId));
    else
        logMessage(tr("Archive \"%1\" not added: %2").arg(name, why));
    // The name, then why nothing was stored (empty when it was).
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    version11(out) << name << why;
    SetAction(command, command, answer, kAnswerColour, userId);
    if (why.isEmpty())
        noticePanels(name);
}
