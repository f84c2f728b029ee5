// FileStore: the plug-in shell, its settings and the loading of a folder into the repository.
#include "plugins/Clipvault/filestore.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMediaPlayer>
#include <QMessageBox>
#include <QRadioButton>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QSettings>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

#include "common/clientlanguage.h"
#include "common/clientprompter.h"
#include "common/dialogs.h"
#include "common/durablefile.h"
#include "common/treeobjcheckable.h"
#include "plugins/megatree/qmegatreeview.h"
#include "plugins/operative/typicalpanel.h"

namespace {

// The name a file has while it is copied into the repository.
const char* const partSuffix = ".clipvault-part";

} // namespace

FileStore::FileStore()
{
    const QString dir = clientApplicationDir();
    // Installed before the first tr() below: the labels take their text as they are created, and a
    // translator installed later would not change them.
    translator = new QTranslator(this);
    if (loadClientTranslation(translator, dir, dir + QStringLiteral("/plugins"), QStringLiteral("Clipvault")))
        QCoreApplication::installTranslator(translator);

    // This widget and the dialog below are made without a parent, so the destructor has to delete
    // them.
    tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* panel = new TypicalPanel(this);
    // The slots are given as strings, so renaming load() or getParam() still compiles here and
    // must be followed by hand.
    loadAct = panel->addToolAction(tr("Load"), QString(), SLOT(load()));
    showAct = panel->addToolAction(tr("Show"), QString(), SLOT(getParam()));
    layout->addWidget(panel);
    model = new QStandardItemModel(0, 4, this);
    model->setHorizontalHeaderLabels({tr("Object / Start datetime"), tr("File"), QString(), QString()});
    tree = new QMegaTreeView(tab);
    tree->setObjectName(QStringLiteral("clipvaultTree"));
    tree->setModel(model);
    tree->header()->setStretchLastSection(true);
    tree->setIconSize(QSize(64, 32));
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Sections can be hidden only once setModel() has given the header its columns; before that
    // the call is ignored.
    tree->setColumnHidden(2, true);
    tree->setColumnHidden(3, true);
    connect(tree, &QAbstractItemView::doubleClicked, this, &FileStore::view);
    layout->addWidget(tree);

    dialog = new DialogObjsFromTo;
    // The first range offered is the whole of today, midnight to midnight. addDays() keeps the
    // wall time, so a day of 23 or 25 hours is covered too.
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    dialog->dateTimeEditFrom->setDateTime(today);
    dialog->dateTimeEditTo->setDateTime(today.addDays(1));
    dialog->radioOnlyPlayer->hide();
    dialog->radioOnlyReports->hide();
    dialog->radioPlayerWithReports->hide();
    dialog->checkViewLogs->hide();
    dialog->checkViewPackets->hide();
    // Accepting the dialog is what starts read(); getParam() only fills the dialog and shows it.
    connect(dialog, &QDialog::accepted, this, &FileStore::read);

    settings = new QSettings(dir + QStringLiteral("/Settings/FileStore.ini"), QSettings::IniFormat, this);
    settings->beginGroup(QStringLiteral("Main"));
    // A missing path is written to the settings, not just assumed, so the ini file shows the value
    // in force. With the application in /opt/app/client the default is /opt/app/FileStoreData,
    // beside the application folder and not inside it.
    if (!settings->contains(QStringLiteral("RepositPath")))
        settings->setValue(QStringLiteral("RepositPath"),
                           QDir(dir + QDir::separator() + QStringLiteral("..")).canonicalPath() + QDir::separator()
                               + QStringLiteral("FileStoreData"));
    // A relative path in the settings counts from the application folder, not from the current
    // directory; an absolute one is taken as it is.
    repository = QDir(dir).absoluteFilePath(settings->value(QStringLiteral("RepositPath")).toString());
    if (!settings->contains(QStringLiteral("IdFileName")))
        settings->setValue(QStringLiteral("IdFileName"), QStringLiteral("veltavto.id"));
    idFileName = settings->value(QStringLiteral("IdFileName")).toString();
    // For these two switches a missing key means on, and it is not written back.
    saveToServer = settings->value(QStringLiteral("SaveToServer"), true).toBool();
    readFromServer = settings->value(QStringLiteral("ReadFromServer"), true).toBool();
    settings->endGroup();
    settings->sync();
}

FileStore::~FileStore()
{
    removeFetched();
    delete tab;
    delete dialog;
}

QString FileStore::repositoryPath() const
{
    // Callers put their own '/' between this path and the name they add.
    return QDir(repository).absolutePath();
}

// Names of files, folders and servers are shown as they are: the box never reads them as markup.
static QString plainText(const QString& text)
{
    // A file called "<b>a</b>.avi" is shown with its angle brackets instead of in bold.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

void FileStore::warn(const QString& title, const QString& text)
{
    // The text is escaped here, so callers pass plain text; markup or text already escaped would
    // show up literally.
    ClientPrompter::active()->warning(tab, title, plainText(text));
}

bool FileStore::checkExist(const QString& path)
{
    // mkpath() creates missing parents as well. A failure is told to the user here, so callers
    // just return.
    if (QDir(path).exists() || QDir().mkpath(path))
        return true;
    warn(tr("Check exists repository"), tr("Can not create repository on ") + path);
    return false;
}

bool FileStore::readRepositInfo()
{
    const QString path = repositoryPath() + QLatin1Char('/') + ClipvaultIndex::fileName();
    // Both lists are replaced together and belong together: the index is rewritten whole, so a
    // write that left out the unreadable lines would delete them from the file.
    if (!ClipvaultIndex::read(path, &entries, &unreadable))
        return false;
    // Such lines stay in the file as they are; the count says how many entries the lists lack.
    if (!unreadable.isEmpty())
        qWarning("Clipvault: %d lines of %s cannot be read; they are kept in the file unchanged", unreadable.size(),
                 qPrintable(path));
    return true;
}

void FileStore::setBusy(bool on)
{
    // A load processes events while it measures: "Load" and "Show" wait for it.
    busy = on;
    // The greyed buttons are what the user sees; load() and getParam() also test busy, which holds
    // off calls that come another way.
    loadAct->setEnabled(!on);
    showAct->setEnabled(!on);
}

// Loads the file into a muted player without playing it and waits in a local event loop until the
// length is known, loading fails or limitMs runs out. Other events of the application are handled
// during the wait, so the caller must have set busy first, as indexLoaded() does.
quint32 FileStore::measureDuration(const QString& path, int limitMs)
{
    QMediaPlayer player;
    player.setMuted(true);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    // Settled means a known length or a definite failure. The status alone is not enough, since
    // media can count as loaded while its duration is still 0; that is why changes of either one
    // lead to the check.
    auto settled = [&player]() {
        const QMediaPlayer::MediaStatus s = player.mediaStatus();
        return (s != QMediaPlayer::LoadingMedia && s != QMediaPlayer::UnknownMediaStatus
                && s != QMediaPlayer::NoMedia && player.duration() > 0)
            || s == QMediaPlayer::InvalidMedia;
    };
    auto check = [&]() {
        if (settled())
            loop.quit();
    };
    connect(&player, &QMediaPlayer::mediaStatusChanged, &loop, check);
    connect(&player, &QMediaPlayer::durationChanged, &loop, check);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    player.setMedia(QUrl::fromLocalFile(path));
    limit.start(limitMs);
    // The media may settle already inside setMedia(). A quit() that comes before exec() has no
    // effect, so entering the loop then would wait out the full limit.
    if (!settled())
        loop.exec();
    const qint64 total = player.duration();
    const bool loaded = settled() && player.mediaStatus() != QMediaPlayer::InvalidMedia;
    // Makes the player let go of the file. The length and the status have to be taken before this,
    // because clearing the media resets them.
    player.setMedia(QMediaContent());
    // Whole seconds plus one, so the result is never 0: 400 ms gives 1, 12400 ms gives 13, and so
    // does 12000 ms. A file that failed or ran out of time counts as 1.
    return loaded ? quint32(total / 1000 + 1) : 1;
}

// The chosen folder tells whose files it holds through a small file with the object's number on
// its first line. Each failure is reported here, and *id is set only on success.
bool FileStore::readObjectId(const QString& folder, qint32* id)
{
    QFile f(QDir(folder).filePath(idFileName));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        warn(tr("Load files to repository"), tr("Can not open file ") + QFileInfo(f).absoluteFilePath());
        return false;
    }
    // The limit keeps a big file of that name from being read in. An empty file gives an empty
    // line, which does not convert and is refused below.
    const QByteArray line = f.readLine(64);
    bool ok = false;
    // Converted as unsigned so that a value such as 3000000000 arrives intact and fails the range
    // check instead of turning negative.
    const uint value = line.trimmed().toUInt(&ok);
    // Ids are 1 to 2^31-1: the folder name and the index read them as signed.
    if (!ok || value < 1 || value > 2147483647u) {
        warn(tr("Load files to repository"), tr("Id objects is either not exist or uncorrect"));
        return false;
    }
    *id = qint32(value);
    return true;
}

bool FileStore::copyInto(const QString& source, const QString& target)
{
    // Synced whole under the part name, then renamed over the old copy in one step: a kill
    // leaves the old file or the new one, and at worst a part the next load removes.
    QString error;
    if (copyDurable(source, target, target + QLatin1String(partSuffix), &error))
        return true;
    // The failure goes to the log only and load() carries on with the next file; the count in its
    // closing message covers just the files that were stored.
    qWarning().noquote() << QStringLiteral("Clipvault: %1 not stored: %2").arg(target, error);
    return false;
}

// Works in two passes: first every file is copied, with the questions about rewriting, then
// indexLoaded() measures, indexes and sends the copied ones. The slow measuring thus never stops
// to ask about the next file.
void FileStore::load()
{
    if (busy || !checkExist(repositoryPath()))
        return;
    const QString title = tr("Load files to repository");
    const QString folder = ClientPrompter::active()->getExistingDirectory(tab, tr("Open Directory with video"),
                                                                          QStringLiteral("/"));
    qint32 objectId = 0;
    if (folder.isEmpty() || !readObjectId(folder, &objectId))
        return;
    QStringList filters;
    settings->beginGroup(QStringLiteral("ViewerBySuffix"));
    // The setting keys are the suffixes themselves: "avi" becomes "*.avi", which matches upper
    // case too. With no keys the filter list is empty and every readable file is taken.
    for (const QString& key : settings->childKeys())
        filters << QStringLiteral("*.") + key;
    settings->endGroup();
    const QFileInfoList files = QDir(folder).entryInfoList(filters, QDir::Files | QDir::Readable,
                                                           QDir::Name | QDir::IgnoreCase);
    const QString objectFolder = repositoryPath() + QLatin1Char('/') + QString::number(objectId);
    // Parts of a load that was killed; a load still copying holds its part locked.
    for (const QString& part : removeCutOffParts(objectFolder, QLatin1Char('*') + QLatin1String(partSuffix)))
        qInfo().noquote() << QStringLiteral("Clipvault: %1 of a load that ended removed").arg(part);
    QStringList copied, refused;
    for (const QFileInfo& file : files) {
        // The index holds one line per file and parseLine() refuses such names, so a stored file
        // with a line break in its name could not be found through the index again.
        if (!ClipvaultIndex::isPlainName(file.fileName())) {
            refused << file.fileName();
            continue;
        }
        // Created inside the loop, so a folder with nothing to load leaves no empty object folder
        // behind.
        if (!checkExist(objectFolder))
            return;
        const QString target = objectFolder + QLatin1Char('/') + file.fileName();
        // No is the default answer. A declined file is skipped altogether: neither copied nor
        // indexed or sent again.
        if (QFile::exists(target)
            && ClientPrompter::active()->questionButtons(tab, title, plainText(tr("File %1 exists. Do you want rewrite it?").arg(target)),
                                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                != QMessageBox::Yes)
            continue;
        // Kept as "<id>/<name>", the form the index uses, because indexLoaded() finds an existing
        // entry by comparing this text.
        if (copyInto(file.absoluteFilePath(), target))
            copied << QString::number(objectId) + QLatin1Char('/') + file.fileName();
    }
    if (!refused.isEmpty())
        warn(title, tr("Files with control characters in their names are skipped: %1").arg(refused.join(QStringLiteral(", "))));
    ClientPrompter::active()->information(tab, title, plainText(tr("Load %1 files").arg(copied.size())));
    if (copied.isEmpty())
        return;
    // The rows shown may describe files that were just rewritten, so the list is emptied before
    // their entries change.
    model->removeRows(0, model->rowCount());
    indexLoaded(copied, objectId);
}

// Reads the index afresh, adds or replaces one entry per path, and writes it once after the loop;
// until then the index on disk is the old one.
void FileStore::indexLoaded(const QStringList& paths, qint32 objectId)
{
    setBusy(true);
    readRepositInfo();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QStringList tooBig;
    for (const QString& rel : paths) {
        const QString abs = repositoryPath() + QLatin1Char('/') + rel;
        ItemReposit item;
        item.objectId = objectId;
        item.path = rel;
        item.duration = measureDuration(abs);
        // "cam_20240131_083000.avi" starts at 08:30:00 on 31 January 2024; a name without such an
        // ending gets the modification time of the stored copy.
        const QDateTime start = ClipvaultIndex::startFromName(QFileInfo(abs).fileName(), QFileInfo(abs).lastModified());
        item.setStart(start);
        bool found = false;
        // The search does not stop at the first match, so a path listed twice in the index gets
        // the new data in both entries.
        for (ItemReposit& e : entries)
            if (e.path == rel) {
                // The kept raw line goes too: item.line is empty, which makes write() format the
                // new start and duration instead of repeating the old text.
                e = item;
                found = true;
            }
        if (!found)
            entries.append(item);
        // A failed send leaves the file local; the others are still indexed and sent.
        if (saveToServer)
            sendFile(objectId, item, start, &tooBig);
    }
    const QString indexPath = repositoryPath() + QLatin1Char('/') + ClipvaultIndex::fileName();
    QString error;
    const bool written = ClipvaultIndex::write(indexPath, entries, unreadable, &error);
    // Cursor and buttons come back whether or not the write worked, and ahead of the messages
    // below, so no box opens under a wait cursor.
    QApplication::restoreOverrideCursor();
    setBusy(false);
    if (!written)
        warn(tr("Load files to repository"), tr("Can't open reposit info file (%1) for write").arg(indexPath));
    if (!tooBig.isEmpty())
        warn(tr("Load files to repository"),
             tr("Files too large to send to the server, kept only here: %1").arg(tooBig.join(QStringLiteral(", "))));
    if (!unreadable.isEmpty())
        warn(tr("Load files to repository"),
             tr("Lines of the repository index that cannot be read: %1. They are kept in it unchanged (%2).")
                 .arg(unreadable.size())
                 .arg(indexPath));
}

// True means the request was passed to sendCommand(), not that the server has the file. A file
// that cannot be opened is reported at once, while one that is too large is only added to tooBig.
bool FileStore::sendFile(qint32 objectId, const ItemReposit& item, const QDateTime& start, QStringList* tooBig)
{
    const QString path = repositoryPath() + QLatin1Char('/') + item.path;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        warn(tr("Read repository"), tr("Can not open file %1. %2").arg(path, f.errorString()));
        return false;
    }
    // The bus drops a frame past its limit: such a file is named once at the end instead.
    if (f.size() > uploadLimit) {
        tooBig->append(QFileInfo(path).fileName());
        return false;
    }
    // The whole file is held in memory and copied once more into the request body, so the size
    // check has to come first.
    const QByteArray content = f.readAll();
    sendCommand(QByteArrayLiteral("Upload"),
                ClipvaultRequests::upload(objectId, QFileInfo(path).fileName(), content, start,
                                          qint32(item.duration)));
    return true;
}

void FileStore::sendCommand(const QByteArray& command, const QByteArray& data)
{
    // Without a kernel or a connection the command is dropped silently.
    ConnectionInterface* link = kernel ? kernel->GetConnectionInterface() : nullptr;
    if (!link)
        return;
    // SetCommand() gets local copies, so the caller's command and data stay as they were whatever
    // it does with its arguments.
    QByteArray receiver = QByteArrayLiteral("Filekeep1");
    QByteArray cmd = command;
    QByteArray body = data;
    link->SetCommand(receiver, cmd, body, this);
}

void FileStore::getParam()
{
    if (busy || !checkExist(repositoryPath()))
        return;
    // Must come before the tree is given &selected: the last choice is either wiped here or, with
    // the box ticked, offered again.
    if (!dialog->checkRememberSelection->isChecked())
        selected.clear();
    dialog->treeObjs->setModelAndCheckedO(kernel ? kernel->GetObjectsModel() : nullptr, &selected);
    dialog->treeObjs->getTreeView()->collapseAll();
    dialog->showWithStatus(QString());
}
