// FileStore: the listing after "Show", the result tree, the file server's answers and the viewers.
#include "plugins/Clipvault/filestore.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QDateTimeEdit>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QStandardItemModel>

#include "common/clientprompter.h"
#include "common/dialogs.h"
#include "common/privatefolder.h"
#include "common/records.h"
#include "common/treeobjcheckable.h"

#include <algorithm>

namespace {
// Marks a server row: column 2 holds this prefix plus the name to request, where a local row holds
// an absolute path. view() tells the two apart by it and cuts it off again.
const QString kRemote = QStringLiteral("remote://");
}

QString FileStore::fetchFolder() const
{
    // The same folder that the member fetched is built with in the header; the two must stay
    // equal, or removeFetched() would look after another folder than takeFile() writes to.
    return PrivateFolder::userTempPath(QStringLiteral("Quorbalin"));
}

bool FileStore::isViewerSuffix(const QString& suffix)
{
    if (suffix.isEmpty() || suffix.size() > 16)
        return false;
    // isLetterOrNumber() alone accepts letters of other scripts, so the bound of 128 keeps it to
    // ASCII. A slash is refused as well, which matters because the suffix becomes part of a
    // settings key in showFile().
    for (const QChar c : suffix)
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            return false;
    return true;
}

void FileStore::read()
{
    server = ClipvaultServerFiles();
    model->removeRows(0, model->rowCount());
    // If one of the early returns below is taken, a late answer to the previous listing must not
    // fill the emptied tree.
    listPending = false;
    // A failed index read ends the listing only when the server is not asked either; otherwise its
    // files can still give rows.
    if (!readRepositInfo() && !readFromServer) {
        warn(tr("Read repository"), tr("Reposit info file (%1) is not exists.")
                                        .arg(repositoryPath() + QLatin1Char('/') + ClipvaultIndex::fileName()));
        return;
    }
    const quint32 from = quint32(dialog->dateTimeEditFrom->dateTime().toSecsSinceEpoch());
    const quint32 to = quint32(dialog->dateTimeEditTo->dateTime().toSecsSinceEpoch());
    dialog->treeObjs->getCheckedObjs(&selected, QModelIndex());
    if (selected.isEmpty()) {
        dialog->showWithStatus(tr("No objects selected"));
        return;
    }
    // Shrinks entries in place to the chosen objects and period, so each listing starts by reading
    // the index again. A recording that ends exactly at from stays, one that starts exactly at to
    // goes: with from 1709251200, a start 61 s earlier and a duration of 61 is kept.
    ClipvaultIndex::filter(&entries, selected, from, to);
    if (readFromServer) {
        // Set before sending, since takeFileList() drops an answer that arrives while this is
        // false.
        listPending = true;
        sendCommand(QByteArrayLiteral("Get_file_list"), ClipvaultRequests::fileList(selected, from, to));
    } else if (entries.isEmpty()) {
        dialog->showWithStatus(tr("There are not data for this interval these objects"));
        return;
    }
    // Local rows at once; a listing answer rebuilds the tree with the server's files.
    buildRows();
}

// Rebuilds the whole tree from entries and server, so it can run twice for one listing: first with
// local rows only, then with both. Without an objects model the rows already shown stay.
void FileStore::buildRows()
{
    QStandardItemModel* objects = kernel ? kernel->GetObjectsModel() : nullptr;
    if (!objects) {
        dialog->showWithStatus(tr("pIKernel->GetModelVehicle() == NULL"));
        return;
    }
    model->removeRows(0, model->rowCount());
    entriesByObject.clear();
    serverByObject.clear();
    for (int i = 0; i < entries.size(); ++i)
        entriesByObject[entries.at(i).objectId].append(i);
    // Turns the file-to-object table round, so that readOneObj() finds an object's files by one
    // lookup.
    for (auto it = server.objectByFile.constBegin(); it != server.objectByFile.constEnd(); ++it)
        serverByObject[it.value()].append(it.key());
    // The server gives no order: file number order, the same at every rebuild.
    for (QList<qint32>& files : serverByObject)
        std::sort(files.begin(), files.end());
    for (int r = 0; r < objects->rowCount(); ++r) {
        QStandardItem* copy = copyItem(objects->item(r, 0));
        if (!copy)
            continue;
        // Group and object rows get empty cells too: view() reads columns 2 and 3 of whatever row
        // it is given and does nothing when they are empty.
        QList<QStandardItem*> row{copy, new QStandardItem(QString()), new QStandardItem(QString()),
                                  new QStandardItem(QString())};
        for (QStandardItem* cell : row)
            cell->setData(QColor(Qt::lightGray), Qt::BackgroundRole);
        model->appendRow(row);
    }
}

// Copies a branch depth first and keeps only what leads to a recording. With files for car 12 and
// none for car 40, "Fleet" comes back holding car 12 alone; with none for either, the result is
// null. The caller owns the returned item until it is put in a row.
QStandardItem* FileStore::copyItem(QStandardItem* item)
{
    if (!item)
        return nullptr;
    QStandardItem* copy = item->clone();
    if (item->hasChildren()) {
        for (int r = 0; r < item->rowCount(); ++r)
            if (QStandardItem* child = copyItem(item->child(r, 0)))
                copy->appendRow({child, new QStandardItem(QString()), new QStandardItem(QString()),
                                 new QStandardItem(QString())});
    } else {
        // A leaf carries the address of its MobData as a number, 0 for none; the object must still
        // be alive when the tree is built.
        const qlonglong address = item->data(Qt::UserRole + 1).toLongLong();
        if (address != 0)
            readOneObj(copy, uint(reinterpret_cast<const MobData*>(address)->id));
    }
    if (!copy->hasChildren()) {
        delete copy;
        return nullptr;
    }
    return copy;
}

void FileStore::appendFileRow(QStandardItem* parent, const QString& c0, const QString& c1, const QString& c2,
                              const QString& c3)
{
    parent->appendRow({new QStandardItem(c0), new QStandardItem(c1), new QStandardItem(c2), new QStandardItem(c3)});
}

// Adds local recordings first, then server files, as start, shown name, path and suffix, the
// column order view() relies on.
bool FileStore::readOneObj(QStandardItem* item, unsigned int objectId)
{
    bool added = false;
    for (int i : entriesByObject.value(int(objectId))) {
        const ItemReposit& e = entries.at(i);
        const QFileInfo info(repositoryPath() + QLatin1Char('/') + e.path);
        appendFileRow(item, QLocale().toString(e.start(), QLocale::ShortFormat), info.fileName(), info.absoluteFilePath(),
                      info.suffix());
        added = true;
    }
    for (qint32 file : serverByObject.value(int(objectId))) {
        const QString name = QString::fromUtf8(server.nameByFile.value(file));
        // The last dot counts: "a.part.avi" gives "avi", and a name without a dot is shown whole.
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        appendFileRow(item, QLocale().toString(server.startByFile.value(file), QLocale::ShortFormat),
                      kRemote + QString::fromUtf8(server.displayByFile.value(file)), kRemote + name,
                      dot < 0 ? name : name.mid(dot + 1));
        added = true;
    }
    return added;
}

void FileStore::view(const QModelIndex& index)
{
    const QString path = index.sibling(index.row(), 2).data().toString();
    if (path.startsWith(kRemote)) {
        const QString name = path.mid(kRemote.size());
        // The answer is matched by this exact name. Being a set, it holds a row opened twice
        // before the answer only once, so the first answer opens the file and the second is
        // ignored.
        fetchPending.insert(name);
        sendCommand(QByteArrayLiteral("Get_file"), ClipvaultRequests::getFile(name));
        return;
    }
    const QString suffix = index.sibling(index.row(), 3).data().toString();
    if (!path.isEmpty() && !suffix.isEmpty())
        showFile(path, suffix);
}

void FileStore::SessionEnded(SessionEnd why)
{
    // A recording fetched is the user's until his session ends: a viewer may have it open.
    if (why == SessionEnd::UserChanged)
        removeFetched();
    dialog->hide();
    dialog->treeObjs->setModelAndCheckedO(nullptr, nullptr);
    selected.clear();
    model->removeRows(0, model->rowCount());
    entries.clear();
    server = ClipvaultServerFiles();
    // These hold positions in entries, so they must be emptied along with it.
    entriesByObject.clear();
    serverByObject.clear();
    listPending = false;
    fetchPending.clear();
}

void FileStore::removeFetched()
{
    for (const QString& path : fetched.removeAll())
        qWarning().noquote() << QStringLiteral("Clipvault: could not remove the fetched %1").arg(path);
}

void FileStore::AnswerFromServer(QByteArray& command, QByteArray& data)
{
    if (command == "Get_file_list")
        takeFileList(data);
    else if (command == "Get_file")
        takeFile(data);
}

void FileStore::takeFileList(const QByteArray& data)
{
    // Another plug-in's listing, or a second answer to ours, changes nothing.
    if (!listPending)
        return;
    // Cleared before parsing: an unreadable answer also uses up the request, and the local rows
    // stay on view.
    listPending = false;
    if (!ClipvaultRequests::readFileList(data, &server))
        return;
    buildRows();
}

void FileStore::takeFile(const QByteArray& data)
{
    bool ok = false;
    QString name;
    QByteArray content;
    // remove() both checks that the name was asked for and uses the request up, even when the
    // server reports failure.
    if (!ClipvaultRequests::readFile(data, &ok, &name, &content) || !fetchPending.remove(name))
        return;
    QString display = name;
    for (auto it = server.nameByFile.constBegin(); it != server.nameByFile.constEnd(); ++it)
        if (QString::fromUtf8(it.value()) == name) {
            display = QString::fromUtf8(server.displayByFile.value(it.key()));
            break;
        }
    const QString failed = tr("Can not load file %1 from server").arg(display);
    // Only the last name component, inside this user's own folder.
    const QString file = name.section(QLatin1Char('/'), -1);
    const QString folder = fetchFolder();
    if (!ok || !ClipvaultIndex::isPlainName(file) || !PrivateFolder::ensure(folder)) {
        warn(tr("View file"), failed);
        return;
    }
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves an
    // earlier file of this name whole and no viewer is given half a recording.
    QSaveFile out(folder + QLatin1Char('/') + file);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit()) {
        warn(tr("View file"), failed);
        return;
    }
    // Registered only once the file is in place, for removeFetched() to delete later.
    fetched.keep(out.fileName());
    const QFileInfo info(folder + QLatin1Char('/') + file);
    showFile(info.absoluteFilePath(), info.suffix());
}

void FileStore::showFile(QString path, QString suffix)
{
    const QString key = QStringLiteral("ViewerBySuffix/") + suffix;
    if (!isViewerSuffix(suffix) || !settings->contains(key)) {
        warn(tr("View file"), tr("Viewer for suffix %1 is not define in %2")
                                  .arg(suffix, settings->fileName()));
        return;
    }
    // Quotes group words: "viewer.sh" --mode "two words" gives the program and two arguments. The
    // path is added after the split, so blanks in it cannot break it into several arguments.
    QStringList args = QProcess::splitCommand(settings->value(key).toString());
    const QString program = args.isEmpty() ? QString() : args.takeFirst();
    args << QDir::toNativeSeparators(path);
    // Detached, no shell: the client keeps answering while the viewer runs.
    if (program.isEmpty() || !QProcess::startDetached(program, args))
        warn(tr("View file"), tr("Can not start viewer %1").arg(program));
}
