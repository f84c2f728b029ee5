/*
 * Shows the archives of one update store and sends the changes an administrator makes: adding,
 * deleting, and starting or stopping a timed update. Each request is a command name with a
 * payload, and workingAnswer matches the reply to a list, addition or deletion by that name. A
 * reply to a change does not patch the table but leads to a fresh list request, and modelLoadList
 * rebuilds the rows from its answer. Sent additions wait in additionsOut under one timer;
 * additionsLate counts those already reported as unanswered, so that their late replies are not
 * taken for newer ones.
 */
#include "admin/AdminVELTUpdater/setupufiles.h"

#include "admin/interfaces/savenotsent.h"
#include "common/clientprompter.h"
#include "common/records.h"
#include "common/savednotices.h"
#include "common/servertexts.h"
#include "renewal/renewal.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

// The ball pictures live in a static library: their registration must be asked for (outside any
// namespace: the macro declares the resource's initialiser).
static void initAdminVELTUpdaterResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(adminveltupdater);
        return true;
    }();
    Q_UNUSED(done);
}

namespace VeltUpdaterAdmin {

namespace {

// These names go out as spelled here, and workingAnswer and notDelivered compare incoming names
// with them: a changed spelling breaks the match with the server.
const QByteArray listCommand = QByteArrayLiteral("Get_LisdOvariros_from_Server_AdminVELTUpdater");
const QByteArray deleteCommand = QByteArrayLiteral("Delete_OneArchives_from_Server_AdminVELTUpdater");
const QByteArray additionCommand = QByteArrayLiteral("Addition_OneArchives_from_Server_AdminVELTUpdater");
const QByteArray startTimerCommand = QByteArrayLiteral("CloseServerCommand_StartTimer");
const QByteArray stopTimerCommand = QByteArrayLiteral("CloseServerCommand_StopTimer");

// A text field's text goes out as an empty string, never a null one: the bytes stay the same
// whether or not the field was ever touched.
QString nonNull(const QString& s)
{
    // QDataStream writes a null QString as length 0xFFFFFFFF and an empty one as length 0.
    return s.isNull() ? QString(QLatin1String("")) : s;
}

} // namespace

SetupUFiles::SetupUFiles(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent)
    : SetupBase(plugin, kernel, parent)
{
    initAdminVELTUpdaterResources();
    QAction* reload = addCommonTopAction(tr("Reload"));
    QAction* add = addCommonTopAction(tr("Add"));
    QAction* del = addCommonTopAction(tr("Del"));
    addCommonTopSeparator();
    QComboBox* filter = addCommonComboBox();
    // The order matters to shownUnder: the first entry shows everything, the last the names that
    // fail the check, and those between are compared by text with a name's prefix, so they stay
    // untranslated.
    filter->addItems({tr("All"), QStringLiteral("x86_64"), QStringLiteral("i686"), QStringLiteral("win32"),
                      tr("With error")});
    addCommonTopSeparator();
    lbVersion = addCommonTopLabel(QString());
    addCommonTopSeparator();
    // What an addition can take, on show before an archive is chosen.
    const QString limitTip = tr("An archive of up to %1 bytes (%2) can be added: a larger one cannot be sent to the server.")
                                 .arg(QLocale().toString(maxArchiveBytes), sizeText(maxArchiveBytes));
    QLabel* limit = addCommonTopLabel(tr("Archives up to %1").arg(sizeText(maxArchiveBytes)));
    limit->setObjectName(QStringLiteral("lbArchiveLimit"));
    limit->setContentsMargins(6, 0, 6, 0);
    limit->setToolTip(limitTip);
    add->setToolTip(limitTip);
    // How the last update ended, above the list; hidden until a store tells.
    lbLastRun = new QLabel(this);
    lbLastRun->setObjectName(QStringLiteral("lbLastRun"));
    lbLastRun->setWordWrap(true);
    lbLastRun->setContentsMargins(4, 2, 4, 2);
    lbLastRun->hide();
    addCommonLine(lbLastRun);
    setToolItems(reload, add, del, filter);

    addCommonBottomLabel(tr("revision"));
    leRevision = addCommonBottomLineEdit(170);
    addCommonBottomLabel(tr("after"));
    sbDelay = addCommonBottomSpinBox(60);
    addCommonBottomLabel(tr("sec"));
    addCommonBottomSeparator();
    aStartUpdate = addCommonBottomAction(tr("Start Update"));
    addCommonBottomSeparator();
    aStopUpdate = addCommonBottomAction(tr("Stop Update"));
    addCommonBottomSeparator();

    // Names for a panel-level driver (end-to-end tests), which finds them by name, not by text.
    setObjectName(QStringLiteral("SetupUFiles"));
    reload->setObjectName(QStringLiteral("aReload"));
    add->setObjectName(QStringLiteral("aAdd"));
    del->setObjectName(QStringLiteral("aDel"));
    filter->setObjectName(QStringLiteral("cbBox"));
    leRevision->setObjectName(QStringLiteral("leRevision"));
    sbDelay->setObjectName(QStringLiteral("sbDelay"));
    aStartUpdate->setObjectName(QStringLiteral("aStartUpdate"));
    aStopUpdate->setObjectName(QStringLiteral("aStopUpdate"));
    view()->setObjectName(QStringLiteral("tvCommon"));

    setVisibleCommon(true);
    view()->horizontalHeader()->hide();
    view()->horizontalHeader()->setStretchLastSection(true);

    connect(reload, &QAction::triggered, this, &SetupUFiles::GetUFiles);
    connect(add, &QAction::triggered, this, &SetupUFiles::aAddObj_Clicked);
    connect(del, &QAction::triggered, this, &SetupBase::setDelRowModel);
    connect(aStartUpdate, &QAction::triggered, this, &SetupUFiles::aStartUpdate_Clicked);
    connect(aStopUpdate, &QAction::triggered, this, &SetupUFiles::aStopUpdate_Clicked);
    // Connected after the entries were added, as filling the box changes its index and would
    // already run the filter.
    connect(filter, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SetupUFiles::cbBox_currentIndexChanged);
    connect(view(), &QTableView::clicked, this, &SetupUFiles::tvCommon_Clicked);

    // A large archive on a slow link, or a store that is gone: the administrator learns that
    // the addition is not confirmed instead of waiting on a list that never changes.
    additionWait = new QTimer(this);
    // One timer serves all awaited additions: sending one starts it when idle, and
    // additionAnswered restarts it while names are left.
    additionWait->setSingleShot(true);
    additionWait->setInterval(additionAnswerMs);
    connect(additionWait, &QTimer::timeout, this, [this]() {
        if (additionsOut.isEmpty())
            return;
        // Settled before the box: answers read while it is open find the count right.
        const QString names = additionsOut.join(QStringLiteral("\", \""));
        // With two additions unanswered, additionsLate grows by 2 and the waiting list empties;
        // the next two replies then only lower the count, so an addition sent afterwards keeps its
        // place.
        additionsLate += additionsOut.size();
        additionsOut.clear();
        MMessage(tr("The server has not answered the addition of \"%1\" for %2 s: the archive may not be stored. "
                    "Reload the list to see.")
                     .arg(names)
                     .arg(additionAnswerMs / 1000));
    });
}

SetupUFiles::~SetupUFiles() = default;

void SetupUFiles::makeTitle(QByteArray& serverName)
{
    setWindowTitle(QString::fromLatin1(serverName) + tr("  : Dobavlenie arhiva obnovleniy"));
}

bool SetupUFiles::workingAnswer(QByteArray& server, QByteArray& command, QDataStream& data)
{
    // Another administrator added or deleted an archive of this store: the list is read again.
    if (command == SavedNotices::kUpdates) {
        if (server == serverName())
            loadList();
        return false; // every list of the store is told
    }
    if (command == listCommand) {
        modelLoadList(data);
        return true;
    }
    // The answers to a deletion or an addition carry nothing the list can trust (a row index may
    // be stale by now): the list is asked for again.
    if (command == deleteCommand || command == additionCommand) {
        if (command == additionCommand)
            additionAnswered();
        tellRefusal(command, data);
        loadList();
        return true;
    }
    return false;
}

// The answer to an addition starts with the archive name, the one to a deletion with a row number;
// a reason may follow. The stream holds no tags, so the command decides which type is read first.
// No reason, an empty one or a damaged answer shows nothing.
void SetupUFiles::tellRefusal(const QByteArray& command, QDataStream& data)
{
    QString name;
    qint32 row = 0;
    QString why;
    if (command == additionCommand)
        data >> name;
    else
        data >> row;
    if (data.status() != QDataStream::Ok || data.atEnd())
        return; // a store that gives no reasons
    data >> why;
    if (data.status() != QDataStream::Ok || why.isEmpty())
        return;
    // Name and reason go into one arg call, so a "%2" inside an archive name is not taken for a
    // placeholder.
    const QString text = command == additionCommand
                             ? tr("The server did not add the archive \"%1\": %2. Reload the list to see what is stored.")
                                   .arg(name, ServerTexts::show(why))
                             : tr("The server did not delete the archive: %1. Reload the list to see what is stored.")
                                   .arg(ServerTexts::show(why));
    // Never a modal box inside the panel's delivery: the panel reads on meanwhile.
    QTimer::singleShot(0, this, [text]() { MMessage(text); });
}

void SetupUFiles::setAdditionWaitMs(int ms)
{
    additionWait->setInterval(ms);
}

// Replies are matched by count, not by name. With additionsLate at 1 and c.zip waiting, the first
// reply lowers the count to 0 and leaves c.zip; the second removes it and stops the timer. This
// relies on replies coming in the order of the requests.
void SetupUFiles::additionAnswered()
{
    if (additionsLate > 0)
        --additionsLate;
    else if (!additionsOut.isEmpty())
        additionsOut.removeFirst();
    // The next one gets its own time.
    if (additionsOut.isEmpty())
        additionWait->stop();
    else
        additionWait->start();
}

void SetupUFiles::notDelivered(const QByteArray& server, const QByteArray& command)
{
    SetupBase::notDelivered(server, command);
    if (server != serverName())
        return;
    // No reply will follow, so the addition is settled here; otherwise the timer would report it a
    // second time.
    if (command == additionCommand)
        additionAnswered();
    // A list request that failed is left to the line shown by the base; the commands that change
    // something also get a box.
    if (command == additionCommand || command == deleteCommand || command == startTimerCommand
        || command == stopTimerCommand)
        MMessage(saveNotDeliveredText(server));
}

void SetupUFiles::linkEnded()
{
    additionWait->stop();
    // Late replies cannot come any more either: a count left over would swallow the first reply
    // after a new link.
    additionsLate = 0;
    if (additionsOut.isEmpty())
        return;
    additionsOut.clear();
    MMessage(saveUnansweredText(serverName()));
}

void SetupUFiles::reload()
{
    GetUFiles();
}

void SetupUFiles::delRowModel()
{
    aDelObj_Clicked();
}

void SetupUFiles::GetUFiles()
{
    loadList();
}

void SetupUFiles::loadList()
{
    // Without a link the list on show stays: no answer would replace it.
    if (send(listCommand, QByteArray()))
        model()->clear();
}

bool SetupUFiles::send(const QByteArray& command, const QByteArray& data)
{
    QByteArray receiver = serverName();
    QByteArray c = command;
    QByteArray d = data;
    return sendCommand(&receiver, &c, &d);
}

// Sorts by platform in four passes, each moving its matches from left to ordered and keeping their
// order. Given a valid win32 name W, an invalid name E and a valid x86_64 name X, the passes give
// X, then W, and the last one, which skips the name check, takes E. Every name is moved once, so
// none is lost.
QStringList SetupUFiles::orderNames(const QStringList& names)
{
    static const QStringList patterns{QStringLiteral("x86_64"), QStringLiteral("i686"), QStringLiteral("win32"),
                                      QString()};
    QStringList left = names;
    QStringList ordered;
    for (int pass = 0; pass < patterns.size(); ++pass) {
        const bool last = pass == patterns.size() - 1;
        for (auto it = left.begin(); it != left.end();) {
            if (it->contains(patterns.at(pass), Qt::CaseInsensitive) && (last || Renewal::examineName(*it))) {
                ordered.append(*it);
                it = left.erase(it);
            } else {
                ++it;
            }
        }
    }
    return ordered;
}

QStandardItem* SetupUFiles::rowItem(const QString& name, const QString& serverVersion) const
{
    // The background is the colour examineOS gives for the name, or red for a name that fails the
    // check; the ball is green when examineVersion accepts the name against the server's version.
    auto* item = new QStandardItem(name);
    item->setEditable(false);
    const QColor colour = Renewal::examineName(name) ? Renewal::examineOS(name) : QColor(255, 0, 0, 255);
    item->setBackground(QBrush(colour, Qt::SolidPattern));
    item->setIcon(QIcon(Renewal::examineVersion(name, serverVersion)
                            ? QStringLiteral(":/new/prefix1/resources/greenball.png")
                            : QStringLiteral(":/new/prefix1/resources/redball.png")));
    return item;
}

// The answer is read strictly in order: names, server version, then sizes and dates, the last run
// and the archive versions. The later parts are optional, and each is read only while the stream
// is intact and has bytes left. A failed status stays set, so damage in one part leaves out the
// ones behind it, but rows are still built from whatever names were read.
void SetupUFiles::modelLoadList(QDataStream& data)
{
    model()->clear();
    QStringList names;
    QString serverVersion;
    // A QString takes at least its 4-byte length.
    readCheckedList(data, names, 4);
    data >> serverVersion;
    if (data.status() != QDataStream::Ok)
        qWarning().noquote() << QStringLiteral("AdminVELTUpdater: list answer of %1 cut short after %2 names")
                                    .arg(QString::fromUtf8(serverName()))
                                    .arg(names.size());
    const QHash<QString, ArchiveDetails> details =
        data.status() == QDataStream::Ok ? readDetails(data, names.size()) : QHash<QString, ArchiveDetails>();
    lbVersion->setText(QStringLiteral(" ") + tr("Server version: ") + serverVersion);
    LastRun last;
    if (data.status() == QDataStream::Ok && !data.atEnd()) {
        data >> last.revision >> last.outcome >> last.running >> last.time >> last.detail;
        // Half a record is dropped whole: the empty outcome of a new LastRun hides the line.
        if (data.status() != QDataStream::Ok)
            last = LastRun();
    }
    // Forgotten before reading, so an addition is not based on the versions of an earlier list.
    listedVersions.clear();
    listHasVersions = false;
    if (data.status() == QDataStream::Ok && !data.atEnd()) {
        qint32 count = 0;
        data >> count;
        // The count comes from the stream, so it is capped by the names received: a count of 1000
        // with 3 names reads at most 3 entries, and a negative one reads none.
        for (qint32 i = 0; i < count && i < names.size() && data.status() == QDataStream::Ok; ++i) {
            QString name;
            QByteArray version;
            data >> name >> version;
            if (data.status() == QDataStream::Ok)
                listedVersions.insert(name, version);
        }
        // All or nothing: with part of the versions, a listed archive would look like one the
        // store does not have.
        listHasVersions = data.status() == QDataStream::Ok;
        if (!listHasVersions)
            listedVersions.clear();
    }
    const QString lastText = lastRunText(last);
    lbLastRun->setText(lastText);
    lbLastRun->setToolTip(last.detail);
    lbLastRun->setVisible(!lastText.isEmpty());
    // A run that left the site on an old revision or down is no news to overlook.
    const bool bad = !lastText.isEmpty() && (last.outcome != QLatin1String("installed") || last.running == QLatin1String("no"));
    lbLastRun->setStyleSheet(bad ? QStringLiteral("QLabel { color: rgb(170, 0, 0); font-weight: bold; }") : QString());
    for (const QString& name : orderNames(names)) {
        const ArchiveDetails d = details.value(name);
        auto* size = new QStandardItem(d.size >= 0 ? sizeText(d.size) : QString());
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* changed = new QStandardItem(changedText(d.changed));
        for (QStandardItem* item : {size, changed})
            item->setEditable(false);
        // The name has to stay in column 0: the filter, the click, the deletion and the check for
        // an existing archive all read it there.
        model()->appendRow({rowItem(name, serverVersion), size, changed});
    }
    // The name takes the room left by its size and date (an empty list has no columns).
    QHeaderView* header = view()->horizontalHeader();
    // Clearing the model took the columns away, so the header is set up anew for each list.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    if (header->count() > 0)
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    // The filter hides rows by number, and the rows have just been rebuilt: it has to be applied
    // again.
    cbBox_currentIndexChanged(filterBox()->currentIndex());
}

// An entry cut short is not inserted, but the complete ones before it are kept, and a name without
// an entry gets default details in modelLoadList. A name sent twice keeps the later values.
QHash<QString, SetupUFiles::ArchiveDetails> SetupUFiles::readDetails(QDataStream& data, int names)
{
    QHash<QString, ArchiveDetails> details;
    if (data.atEnd())
        return details; // a store that sends only the names
    qint32 count = 0;
    data >> count;
    // One entry for each name: more is no answer of a store.
    for (qint32 i = 0; i < count && i < names && data.status() == QDataStream::Ok; ++i) {
        QString name;
        ArchiveDetails d;
        data >> name >> d.size >> d.changed;
        if (data.status() == QDataStream::Ok)
            details.insert(name, d);
    }
    if (data.status() != QDataStream::Ok)
        qWarning().noquote() << QStringLiteral("AdminVELTUpdater: sizes and dates of the list cut short after %1 archives")
                                    .arg(details.size());
    return details;
}

// An empty outcome means that the store told of no run, and the caller hides the line. An outcome
// not known here falls to the general text that the revision was not installed.
QString SetupUFiles::lastRunText(const LastRun& run)
{
    if (run.outcome.isEmpty())
        return QString();
    const QString when = run.time.isValid() ? run.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")) : QString();
    QString text;
    if (run.outcome == QLatin1String("installed"))
        text = tr("Last update (%1): revision %2 is installed.").arg(when, run.revision);
    else if (run.outcome == QLatin1String("switched back"))
        text = tr("Last update (%1): revision %2 did not start; the previous revision was put back.").arg(when, run.revision);
    else if (run.outcome == QLatin1String("refused"))
        text = tr("Last update (%1): the archive of revision %2 was refused as unsafe; nothing was changed.").arg(when, run.revision);
    else if (run.outcome == QLatin1String("unreadable"))
        text = tr("Last update (%1): the archive of revision %2 could not be read (damaged or incomplete); nothing was changed.")
                   .arg(when, run.revision);
    else if (run.outcome == QLatin1String("nothing"))
        text = tr("Last update (%1): nothing to install for revision %2.").arg(when, run.revision);
    else
        text = tr("Last update (%1): revision %2 was not installed.").arg(when, run.revision);
    if (run.running == QLatin1String("yes"))
        text += QLatin1Char(' ') + tr("The server is running.");
    else if (run.running == QLatin1String("no"))
        text += QLatin1Char(' ') + tr("The server is NOT running!");
    return text;
}

// 1023 gives "1023 B", 1536 gives 1536 / 1024 = 1.5 KB, and 5242880 gives 5.0 MB, with the decimal
// sign of the locale.
QString SetupUFiles::sizeText(qint64 bytes)
{
    const QLocale locale;
    if (bytes < 1024)
        return tr("%1 B").arg(bytes);
    if (bytes < 1024 * 1024)
        return tr("%1 KB").arg(locale.toString(bytes / 1024.0, 'f', 1));
    return tr("%1 MB").arg(locale.toString(bytes / (1024.0 * 1024.0), 'f', 1));
}

QString SetupUFiles::changedText(const QDateTime& changed)
{
    return changed.isValid() ? changed.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")) : QString();
}

bool SetupUFiles::shownUnder(const QString& name, int entry, int entries, const QString& entryText)
{
    if (entry <= 0)
        return true;
    // With 5 entries this is index 4, the names that fail the check; index 2 falls through to the
    // prefix test against "i686".
    if (entry == entries - 1)
        return !Renewal::examineName(name);
    return Renewal::examineName(name) && Renewal::returnPrefix(name) == entryText;
}

// Reads the state from the box and not from the argument, so modelLoadList can call it directly.
// Rows are hidden, not removed: row numbers stay those of the full list, which is what a deletion
// sends.
void SetupUFiles::cbBox_currentIndexChanged(int)
{
    QComboBox* box = filterBox();
    const int entry = box->currentIndex();
    for (int row = 0; row < model()->rowCount(); ++row) {
        const QString name = model()->item(row, 0)->text();
        view()->setRowHidden(row, !shownUnder(name, entry, box->count(), box->currentText()));
    }
}

void SetupUFiles::tvCommon_Clicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const QString name = model()->index(index.row(), 0).data().toString();
    leRevision->setText(Renewal::returnRevision(name));
}

bool SetupUFiles::isExistModelValue(QTableView* v, const QString& name) const
{
    QAbstractItemModel* m = v ? v->model() : nullptr;
    if (!m)
        return false;
    for (int row = 0; row < m->rowCount(); ++row) {
        // Hidden rows count as well, since the model is searched and not the view; the comparison
        // is case-sensitive.
        if (m->index(row, 0).data().toString() == name)
            return true;
    }
    return false;
}

QModelIndex SetupUFiles::Get_Model_Index_SelectionTableView(QTableView* v) const
{
    const QModelIndexList rows = Get_Model_IndexList_SelectionTableView(v);
    // Several selected rows yield just the first, so one Del removes one archive.
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

void SetupUFiles::aDelObj_Clicked()
{
    const QModelIndex index = Get_Model_Index_SelectionTableView(view());
    if (!index.isValid())
        return;
    // Taken before the question: a list answer may rebuild the model while the box is open, and
    // the index would then lead to nothing or to another archive.
    const QString name = index.data().toString();
    if (!MessageQuetion(tr("You are really wand delete the \"%1\"? ").arg(name)))
        return;
    if (!send(deleteCommand, deleteData(index.row(), name)))
        MMessage(saveNotSentText());
}

void SetupUFiles::aAddObj_Clicked()
{
    const QString filter = QStringLiteral("zip") + QStringLiteral("(*.") + QStringLiteral("zip") + QStringLiteral(");;")
                           + QStringLiteral("tbz2") + QStringLiteral("(*.") + QStringLiteral("tbz2")
                           + QStringLiteral(");;");
    const QStringList files = ClientPrompter::active()->getOpenFileNames(
        nullptr, tr("QFileDialog::getOpenFileNames()"), QCoreApplication::applicationDirPath(), filter);
    if (files.isEmpty())
        return;
    QFile file(files.first());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString name = QFileInfo(file.fileName()).fileName();
    // Checked before reading: a larger frame would drop the store's link. Such archives need
    // another transport than the command channel.
    const qint64 size = file.size();
    if (size > maxArchiveBytes) {
        MMessage(tr("The archive \"%1\" has %2 bytes: archives above %3 bytes cannot be sent to the server.")
                     .arg(name, QString::number(size), QString::number(maxArchiveBytes)));
        return;
    }
    const QString question = isExistModelValue(view(), name)
                                 ? tr("The file \"%1\" is already exist!\nReplace it?").arg(name)
                                 : tr("You are really addition \"%1\" to updates files on server? ").arg(name);
    if (!MessageQuetion(question))
        return;
    // The check below needs both its tests: for a size of 1000, a file that shrank to 800 gives
    // too few bytes, while one that grew to 1200 gives exactly 1000 but is not at its end.
    const QByteArray content = file.read(size);
    // Changed while the question was open: better nothing than a cut or mixed archive.
    if (content.size() != size || !file.atEnd()) {
        MMessage(tr("The archive \"%1\" changed while it was being read: nothing was sent. Add it again once it is complete.")
                     .arg(name));
        return;
    }
    file.close();
    // Made on what the list showed: an archive of the name added by someone else since is not replaced.
    const QByteArray madeOn = listHasVersions ? QByteArray(listedVersions.value(name, QByteArray(""))) : QByteArray();
    // Only a request that left is awaited: with no link the name stays off the waiting list and no
    // timer starts.
    if (!send(additionCommand, additionData(name, content, madeOn))) {
        MMessage(saveNotSentText());
        return;
    }
    // An earlier addition still awaited keeps its time.
    additionsOut << name;
    if (!additionWait->isActive())
        additionWait->start();
}

// The dialog has no parent: the caller owns it and must delete it. It finds the typed text through
// the object name "message".
QDialog* SetupUFiles::startUpdateDialog(int delay) const
{
    auto* dialog = new QDialog;
    dialog->setModal(true);
    const int iconSize = dialog->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, dialog);
    auto* icon = new QLabel;
    icon->setFixedSize(iconSize, iconSize);
    icon->setPixmap(dialog->style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, dialog).pixmap(iconSize, iconSize));
    auto* left = new QVBoxLayout;
    left->addWidget(icon);
    left->addItem(new QSpacerItem(iconSize, 200, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* message = new QPlainTextEdit(
        tr("In %1 seconds the server will be rebooted, please finish your work and close the application, "
           "otherwise it will be automatically closed!")
            .arg(delay));
    message->setObjectName(QStringLiteral("message"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(tr("Enter the message to clients")));
    right->addWidget(message);
    right->addWidget(buttons);

    // Installing this layout makes the dialog the parent of the widgets in the nested ones, so
    // deleting it frees them.
    auto* row = new QHBoxLayout(dialog);
    row->addLayout(left);
    row->addLayout(right);
    return dialog;
}

void SetupUFiles::aStartUpdate_Clicked()
{
    // Sent as typed: the supervisor checks the revision and the delay and cancels on a bad one.
    const QString revision = leRevision->text();
    // Read before the dialog opens, so the delay sent is the one named in the proposed message.
    const int delay = sbDelay->value();
    QDialog* dialog = startUpdateDialog(delay);
    const int result = ClientPrompter::active()->exec(dialog);
    const QString message = dialog->findChild<QPlainTextEdit*>(QStringLiteral("message"))->toPlainText();
    delete dialog;
    if (result != QDialog::Accepted)
        return;
    if (!send(startTimerCommand, startTimerData(revision, delay, message)))
        MMessage(saveNotSentText());
}

void SetupUFiles::aStopUpdate_Clicked()
{
    if (MessageQuetion(tr("Do you want stop update server?")) && !send(stopTimerCommand, QByteArray()))
        MMessage(saveNotSentText());
}

// The order and types of the fields are the format the receiver reads. Revision "12", delay 60 and
// message "Hi" make 8 + 4 + 6 = 18 bytes: a 4-byte length and UTF-16 text, a 4-byte number, a
// 4-byte length and UTF-8 text.
QByteArray SetupUFiles::startTimerData(const QString& revision, qint32 delay, const QString& message)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    QByteArray text = message.toUtf8();
    if (text.isNull())
        text = QByteArray("");
    out << nonNull(revision) << delay << text;
    return data;
}

QByteArray SetupUFiles::deleteData(qint32 row, const QString& name)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    // The row is a position in the list on show and the name says which archive was meant, so both
    // go out.
    out << row << nonNull(name);
    return data;
}

QByteArray SetupUFiles::additionData(const QString& name, const QByteArray& content, const QByteArray& madeOn)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << nonNull(name) << content;
    // Null and empty differ here. Null, used when the list brought no versions, leaves the field
    // out; an empty array, used for a name not in the list, is written and says that no such
    // archive was shown.
    if (!madeOn.isNull())
        out << madeOn;
    return data;
}

} // namespace VeltUpdaterAdmin
