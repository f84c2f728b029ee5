/*
 * Loads a server's meter list into a table, lets the user edit it and sends the whole table back.
 * reload() empties the table and sends the request, and workingAnswer() fills it later; save()
 * checks and encodes the rows, and its outcome comes back through workingAnswer(), notDelivered()
 * or linkEnded(). The state flags, the list version and the counts of requests out tie these steps
 * together, because the user can edit, reload or switch servers between a request and its answer.
 */
#include "admin/Counterdesk/counterseditor.h"
#include "admin/interfaces/savenotsent.h"

#include "admin/Counterdesk/meterfile.h"
#include "admin/interfaces/adminkernelinterface.h"
#include "common/clientprompter.h"
#include "common/savednotices.h"

#include <QAction>
#include <QDataStream>
#include <QHeaderView>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const char* const kToolBarStyle =
    " QToolBar {  background-color: qlineargradient(spread:reflect, x1:0.995494, y1:1, x2:1, y2:0.159, "
    "stop:0 rgba(61, 61, 61, 255), stop:1 rgba(225, 225, 225, 255)); } ";

// What a field shows: its UTF-8 text up to the first zero byte.
QString fieldText(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

// A number cell: the placeholder of a new row stays 0; anything else must be a whole number
// from 0 to max.
bool cellNumber(const QString& text, qint64 max, qint64* value)
{
    if (text == QLatin1String("[0]")) {
        *value = 0;
        return true;
    }
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    // toInt also reports failure for empty text and for numbers beyond int, so those are refused
    // here and not wrapped. With max 255, "255" passes while "256", "-1" and "1.5" do not.
    if (!ok || number < 0 || number > max)
        return false;
    *value = number;
    return true;
}

} // namespace

CountersEditor::CountersEditor(AdminPluginInterface* plugin_, AdminKernelInterface* kernel_, QWidget* parent)
    : QDockWidget(parent)
    , plugin(plugin_)
    , kernel(kernel_)
{
    toolBar = new QToolBar(this);
    toolBar->setStyleSheet(QString::fromLatin1(kToolBarStyle));
    connect(addAction(QObject::tr("Reload")), &QAction::triggered, this, &CountersEditor::onReload);
    connect(addAction(QObject::tr("Save")), &QAction::triggered, this, &CountersEditor::onSave);
    connect(addAction(QObject::tr("Add new")), &QAction::triggered, this, &CountersEditor::onAdd);
    connect(addAction(QObject::tr("Delete")), &QAction::triggered, this, &CountersEditor::onDelete);
    connect(addAction(QObject::tr("Load from file")), &QAction::triggered, this, &CountersEditor::onLoadFromFile);
    // Creates table, so it has to run before the layout below takes it.
    buildTable();

    QWidget* body = new QWidget(this);
    QVBoxLayout* layout = new QVBoxLayout(body);
    layout->addWidget(toolBar);
    layout->addWidget(table);
    setWidget(body);
    table->setCurrentIndex(QModelIndex());
}

void CountersEditor::buildTable()
{
    model = new QStandardItemModel(0, ColumnCount, this);
    const QStringList headers = {tr("Counter Number"), tr("Type"), tr("Model"), tr("Modem Number"),
                                 tr("Description"), tr("ID"), tr("KI Number")};
    for (int c = 0; c < ColumnCount; ++c)
        model->setHeaderData(c, Qt::Horizontal, headers[c], Qt::EditRole);
    // Counts only edits of existing cells, and not those made while filling is set. Adding or
    // removing a row does not raise itemChanged, so the methods that do so for the user set
    // changed themselves.
    connect(model, &QStandardItemModel::itemChanged, this, [this] {
        if (!filling)
            changed = true;
    });

    // No cell drag and drop: a dropped cell would overwrite or shift another meter's fields.
    table = new QTableView(this);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setIconSize(QSize(32, 32));
    table->setAlternatingRowColors(true);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Has to precede the currentChanged connection below: setModel gives the view the selection
    // model that the connection needs.
    table->setModel(model);
    connect(table, &QTableView::clicked, this, &CountersEditor::onClicked);
    connect(table, &QTableView::activated, this, &CountersEditor::onClicked);
    // Keyboard moves act as clicks.
    connect(table->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { onCurrentChanged(current); });
}

QAction* CountersEditor::addAction(const QString& text)
{
    QAction* a = new QAction(text, this);
    toolBar->addAction(a);
    actions.append(a);
    return a;
}

QAction* CountersEditor::action(const QString& text) const
{
    // Matches the displayed text, so the caller has to pass the label as translated; an unknown
    // label gives null.
    for (QAction* a : actions)
        if (a->text() == text)
            return a;
    return nullptr;
}

void CountersEditor::makeTitle(const QString& title)
{
    setWindowTitle(title);
}

bool CountersEditor::sendCommand(const QByteArray& receiver, const QByteArray& command, const QByteArray& data)
{
    return kernel && kernel->SetCommand(receiver, command, data, plugin);
}

void CountersEditor::reload()
{
    filling = true;
    model->removeRows(0, model->rowCount());
    filling = false;
    // Cleared by hand because onCurrentChanged ignores an invalid index, so resetting the table's
    // current cell would leave the old row remembered for Delete.
    clickedIndex = QModelIndex();
    table->setCurrentIndex(QModelIndex());
    loaded = false;
    changed = false;
    // An answer to a save sent before this point must no longer touch the version or the changed
    // flag, since the rows it was about are gone.
    rowsAsSaved = false;
    listVersion.clear();
    if (!kernel)
        return;
    if (pendingServer != servName)
        pendingLists = 0; // answers of the former server are no longer taken
    pendingServer = servName;
    ++pendingLists;
    sendCommand(servName, QByteArrayLiteral("Get_Counters"), QByteArray());
}

void CountersEditor::onReload()
{
    if (wasChange() == QMessageBox::Cancel)
        return;
    reload();
}

bool CountersEditor::workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in)
{
    if (command == "Set_Counters")
        return saveAnswer(server, in);
    if (command == SavedNotices::kCounters) {
        savedElsewhere(server, in);
        return false; // every editor of the registry is told
    }
    if (command != "Get_Counters" || pendingLists == 0 || server != pendingServer)
        return false;
    // Counted down before the data is read, so an incomplete answer also uses up its request.
    --pendingLists;
    QList<ZRDCCCard> cards;
    QString error;
    // A short answer would save as a partial registry: only a complete one replaces the rows.
    if (!MeterFile::read(in.device(), &cards, &error)) {
        // Queued, so that the message box opens from the event loop and not in the middle of
        // handling the answer. The table and its loaded flag stay as they were; after a single
        // reload that means empty and not loaded, and save() refuses.
        QMetaObject::invokeMethod(this, "showWarning", Qt::QueuedConnection,
                                  Q_ARG(QString, tr("The meter list from %1 came incomplete and was dropped: %2")
                                                     .arg(QString::fromUtf8(server), error)));
        return true;
    }
    filling = true;
    // The table need not be empty here: the user may have added rows since reload(), or two
    // requests may be out. Without the removal the second answer would append the same meters
    // again.
    model->removeRows(0, model->rowCount());
    filling = false;
    clickedIndex = QModelIndex();
    appendCards(cards);
    loaded = true;
    changed = false;
    // After the rows, the version of the list, which the save names; a server that sends none
    // takes saves without it.
    listVersion.clear();
    if (!in.atEnd()) {
        in >> listVersion;
        if (in.status() != QDataStream::Ok)
            listVersion.clear();
    }
    return true;
}

void CountersEditor::savedElsewhere(const QByteArray& server, QDataStream& in)
{
    // Only a list that is loaded and comes from the server on display is reported as current.
    // ReadAgain reloads without a question, Warn leaves the rows alone, and any other step does
    // nothing.
    const SavedElsewhere::Step step = savedElsewhereStep.take(in, server == servName && loaded, listVersion, changed);
    if (step == SavedElsewhere::ReadAgain)
        reload();
    if (step != SavedElsewhere::Warn)
        return;
    QMetaObject::invokeMethod(this, "showWarning", Qt::QueuedConnection,
                              Q_ARG(QString, tr("The meter list was changed by someone else while you edit it: your save "
                                                "would be refused. Your edits stay; reload the list to see what is stored.")));
}

bool CountersEditor::saveAnswer(const QByteArray& server, QDataStream& in)
{
    if (server != saveServer || savesOut == 0)
        return false;
    --savesOut;
    QString why;
    QByteArray version;
    in >> why >> version;
    // An empty reason means the save was stored. A truncated answer could leave it empty too, so a
    // failed read has to supply a reason of its own.
    if (in.status() != QDataStream::Ok)
        why = tr("the answer of the server could not be read");
    if (why.isEmpty()) {
        // The next save is made on what this one stored (unless the list was read again since).
        if (rowsAsSaved)
            listVersion = version;
        return true;
    }
    // Refused: the edits stay marked, under the version they were made on, so that saving again
    // is refused as well until the list is reloaded.
    keepNotSaved(tr("Not saved: %1. The changes are kept; reload the list to see what is stored.").arg(why));
    return true;
}

// Common end of a refused, undelivered or unanswered save. save() cleared the changed flag on
// sending, so it is set again here for the question on leaving to appear.
void CountersEditor::keepNotSaved(const QString& warning)
{
    // Rows reloaded since (Yes on reopening) are not the ones saved: marked, they would be saved
    // over the registry.
    if (rowsAsSaved)
        changed = true;
    // Closed meanwhile: back, so that the edits not stored are seen.
    show();
    raise();
    QMetaObject::invokeMethod(this, "showWarning", Qt::QueuedConnection, Q_ARG(QString, warning));
}

void CountersEditor::appendCards(const QList<ZRDCCCard>& cards)
{
    // Keeps the filling from counting as a user edit. Callers decide on the changed flag: a server
    // answer clears it, a loaded file sets it.
    filling = true;
    for (const ZRDCCCard& card : cards) {
        QList<QStandardItem*> row;
        for (const QString& text : rowTexts(card))
            row.append(new QStandardItem(text));
        model->appendRow(row);
    }
    filling = false;
}

QList<QString> CountersEditor::rowTexts(const ZRDCCCard& card)
{
    // The order has to follow the Column enum, as cardFromTexts reads the texts back by those
    // positions. Type is shown unsigned: a stored -56 appears as 200.
    return {fieldText(card.Number),      QString::number(quint8(card.Type)),
            fieldText(card.Model),       fieldText(card.UIN),
            fieldText(card.Description), QString::number(quint32(card.global_id)),
            fieldText(card.KI_Number)};
}

bool CountersEditor::cardFromTexts(const QList<QString>& texts, ZRDCCCard* card, QString* error)
{
    qint64 type = 0;
    qint64 id = 0;
    // Both numbers are checked before the card is written, so a refusal leaves it untouched. A
    // missing column reads as empty text and is refused as well.
    if (!cellNumber(texts.value(ColType), 255, &type)) {
        *error = tr("\"Type\" must be a whole number from 0 to 255, not \"%1\".").arg(texts.value(ColType));
        return false;
    }
    if (!cellNumber(texts.value(ColId), 2147483647, &id)) {
        *error = tr("\"ID\" must be a whole number from 0 to 2147483647, not \"%1\".").arg(texts.value(ColId));
        return false;
    }
    card->Number = texts.value(ColNumber).toUtf8();
    // Keeps the bit pattern in the signed field: 200 becomes -56, which rowTexts turns back into
    // 200.
    card->Type = qint8(quint8(type));
    card->Model = texts.value(ColModel).toUtf8();
    card->UIN = texts.value(ColModem).toUtf8();
    card->Description = texts.value(ColDescription).toUtf8();
    card->global_id = int(id);
    card->KI_Number = texts.value(ColKiNumber).toUtf8();
    return true;
}

bool CountersEditor::save()
{
    // "Set_Counters" replaces the whole registry: never from a table that was not read whole.
    if (!loaded) {
        showWarning(tr("The meter list of %1 has not been read yet; nothing was saved. Reload it first.")
                        .arg(QString::fromUtf8(servName)));
        return false;
    }
    QList<ZRDCCCard> cards;
    // Every row is converted before anything is sent, so one bad cell stops the whole save. The
    // message counts rows from 1: a fault at r = 0 is reported as row 1, and that row is made
    // current.
    for (int r = 0; r < model->rowCount(); ++r) {
        QList<QString> texts;
        for (int c = 0; c < ColumnCount; ++c)
            texts.append(model->index(r, c).data().toString());
        ZRDCCCard card;
        QString error;
        if (!cardFromTexts(texts, &card, &error)) {
            table->setCurrentIndex(model->index(r, 0));
            showWarning(tr("Row %1: %2 Nothing was saved.").arg(r + 1).arg(error));
            return false;
        }
        cards.append(card);
    }
    QByteArray request = MeterFile::encode(cards);
    // The version follows the encoded list, the same order in which workingAnswer() reads an
    // answer. When the server named none, the request ends after the list.
    if (!listVersion.isEmpty()) {
        QDataStream out(&request, QIODevice::Append);
        out.setVersion(QDataStream::Qt_4_5);
        out << listVersion;
    }
    if (!sendCommand(servName, QByteArrayLiteral("Set_Counters"), request)) {
        // The edits stay, and so does the question on leaving them.
        showWarning(tr("Not sent: there is no link to the server. The changes are kept."));
        return false;
    }
    // savesOut counts the saves of one server only, so it restarts when the target changes: one
    // save out to A and then one to B leaves 1, not 2.
    if (saveServer != servName)
        savesOut = 0;
    saveServer = servName;
    ++savesOut;
    rowsAsSaved = true;
    // Cleared on sending, not on the answer, so that edits made while the save is out set it again
    // and are not lost from view when the save turns out stored.
    changed = false;
    return true;
}

void CountersEditor::notDelivered(const QByteArray& server, const QByteArray& command)
{
    // Only a save matters here; an undelivered list request changes nothing.
    if (command != "Set_Counters" || server != saveServer || savesOut == 0)
        return;
    --savesOut;
    keepNotSaved(tr("Not saved: the server %1 is not running. The changes are kept.").arg(QString::fromUtf8(server)));
}

void CountersEditor::linkEnded()
{
    pendingLists = 0;
    if (savesOut == 0)
        return;
    // Zeroed in one step, so several saves out give one warning, and later reports on them are
    // ignored.
    savesOut = 0;
    keepNotSaved(saveUnansweredText(saveServer));
}

void CountersEditor::onSave()
{
    save();
}

int CountersEditor::wasChange()
{
    if (!changed)
        return QMessageBox::No;
    const int button = ClientPrompter::active()->questionYesNoCancel(
        this, windowTitle(), tr("The meter table was changed. Save the changes?"));
    // Yes means that the save was sent, not that it was stored; a later refusal arrives through
    // saveAnswer(). A save that fails at once becomes Cancel, so callers stop before dropping the
    // rows.
    if (button == QMessageBox::Yes)
        return save() ? int(QMessageBox::Yes) : int(QMessageBox::Cancel);
    // The rows themselves stay; clearing the flag only keeps the question from being asked again
    // about the same edits.
    if (button == QMessageBox::No)
        changed = false;
    return button == QMessageBox::No ? int(QMessageBox::No) : int(QMessageBox::Cancel);
}

void CountersEditor::onAdd()
{
    // In Column order. cellNumber() turns an untouched "[0]" in the Type and ID columns into 0, so
    // a new row passes the number checks unedited.
    const QStringList texts = {QStringLiteral("[0]"), QStringLiteral("[0]"), QStringLiteral("[]"),
                               QStringLiteral("[XXXXXXXXXXXXXXXX]"), QStringLiteral("[]"), QStringLiteral("[0]"),
                               QStringLiteral("[XXXXXXXXXXXXXXXX]")};
    QList<QStandardItem*> row;
    for (const QString& t : texts)
        row.append(new QStandardItem(t));
    filling = true;
    model->appendRow(row);
    filling = false;
    changed = true;
}

void CountersEditor::onClicked(const QModelIndex& index)
{
    // Delete uses only the row, so another cell of the same row need not replace the index.
    if (index.row() != clickedIndex.row())
        clickedIndex = index;
}

void CountersEditor::onCurrentChanged(const QModelIndex& current)
{
    if (current.isValid())
        onClicked(current);
}

void CountersEditor::onDelete()
{
    if (clickedIndex.row() < 0 || clickedIndex.column() < 0 || !clickedIndex.model())
        return;
    const int r = clickedIndex.row();
    // A plain model index does not follow row changes, so it is dropped before the removal.
    clickedIndex = QModelIndex();
    model->removeRow(r);
    changed = true;
    // The row that moved up takes the selection, or the one above if the last was deleted: of
    // three rows, deleting row 2 leaves two and selects 1. Deleting the only row gives -1, an
    // invalid index, and so no selection.
    const int next = r < model->rowCount() ? r : r - 1;
    const QModelIndex target = model->index(next, 0);
    table->setCurrentIndex(target);
    // Assigned even though setCurrentIndex may signal a click: the view can move its current cell
    // during the removal, leaving an index numbered as before it.
    clickedIndex = target;
}

void CountersEditor::onLoadFromFile()
{
    const QString path = ClientPrompter::active()->getOpenFileName(this, QString(), QString(), QString());
    if (path.isEmpty())
        return;
    QList<ZRDCCCard> cards;
    QString error;
    if (!MeterFile::load(path, &cards, &error)) {
        showWarning(tr("The meter file was not loaded: %1").arg(error));
        return;
    }
    // The file's rows go below the existing ones without a check for duplicates. loaded is not
    // set, so they cannot be saved until the server's own list has been read.
    appendCards(cards);
    if (!cards.isEmpty())
        changed = true;
}

void CountersEditor::showWarning(const QString& text)
{
    ClientPrompter::active()->warning(this, windowTitle(), text);
}
