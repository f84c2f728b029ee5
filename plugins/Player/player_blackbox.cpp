// Player: black-box files, viewed as tracks ("View only") or sent record by record to the
// monitoring server for the archive ("Write to DB"), for plain record dumps and MK7 dumps.

#include "plugins/Player/player.h"

#include "plugins/Player/formcursor.h"
#include "plugins/Player/readarcfile.h"
#include "plugins/track/traceviewer.h"

#include <QAction>
#include <QDataStream>
#include <QDebug>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSet>
#include <QStandardItemModel>

#include <algorithm>
#include <libpq-fe.h>
#include <limits>

#include "plugins/Player/asyncstatement.h"

void Player::viewBlackBoxFile()
{
    runBlackBox(false, false);
}

void Player::sendBlackBoxFile()
{
    runBlackBox(false, true);
}

void Player::viewBlackBoxFileMk7()
{
    runBlackBox(true, false);
}

void Player::sendBlackBoxFileMk7()
{
    runBlackBox(true, true);
}

void Player::blackBoxMessage(const QString& title, const QString& text)
{
    if (blackBoxDialogs.message)
        blackBoxDialogs.message(title, text);
    else
        QMessageBox::about(nullptr, title, text);
}

// The same dialogs for both layouts: only the reader differs.
void Player::runBlackBox(bool mk7, bool write)
{
    if (loading) {
        qWarning("Player: black-box file refused: a load is running");
        blackBoxMessage(tr("Player"), tr("A load is running: wait for it or cancel it"));
        return;
    }
    const QString caption = tr("Open 'BlackBox' file. ") + (write ? tr("Write to DB") : tr("View only"));
    const QString fileName = blackBoxDialogs.openFile
        ? blackBoxDialogs.openFile(caption)
        : QFileDialog::getOpenFileName(nullptr, caption, QStringLiteral("./"), tr("Images (*.txt)"), nullptr,
                                       QFileDialog::ReadOnly);
    if (fileName.isEmpty())
        return;
    if (write) {
        const bool yes = blackBoxDialogs.confirmWrite
            ? blackBoxDialogs.confirmWrite()
            : QMessageBox::question(nullptr, tr("Write to DB"),
                                    tr("Repeated write same 'BlackBox' file to DB may destroy report. Are you sure?"),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                == QMessageBox::Yes;
        if (!yes)
            return;
        sendBlackBox(fileName, mk7);
    } else {
        viewBlackBox(fileName, mk7);
    }
}

// Takes the loading guard (the plain reader runs events: a load, dump or seek meanwhile must not
// free the tracks or the connection) and loads the modem map from the archive on the player's
// connection (the open one while its parameters hold), which stays open: the packets and logs
// cursors of a load live on it. False, guard released, with the message shown.
bool Player::prepareBlackBox()
{
    if (!beginLoad(QStringLiteral("black-box file"))) {
        blackBoxMessage(tr("Player"), tr("A load is running: wait for it or cancel it"));
        return false;
    }
    if (!openDBase()) {
        // The message box runs events: the guard holds until it is closed.
        blackBoxMessage(tr("Error"), tr("Can not open Data base"));
        endLoad();
        return false;
    }
    ReadArcFile::setup(currentDBase(), progressDialog);
    return true;
}

bool Player::viewBlackBox(const QString& fileName, bool mk7)
{
    if (!prepareBlackBox())
        return false;
    freeTracks();
    modelObjects->clear();
    modelParking->clear();
    // The packets and logs of the last load do not belong to the file's tracks.
    cursorPackets->release();
    cursorLogs->release();
    modelPackets->clear();
    modelLogs->clear();
    stopStarts.clear();
    disconnect(modelParking, &QStandardItemModel::itemChanged, this, &Player::changedCheckParking);
    QVector<PlayData> records;
    const bool read = readBlackBox(fileName, mk7, &records, &periodFrom, &periodTo);
    // A block writes its memory pages round, so a dump need not be in time order; the tracks,
    // their stops and every seek need it, as the archive hands its rows out.
    std::stable_sort(records.begin(), records.end(),
                     [](const PlayData& a, const PlayData& b) { return a.time < b.time; });
    for (PlayData& point : records)
        insertPlayDataP(point, 0);
    if (!records.isEmpty())
        insertPlayDataP(records.last(), 1);
    if (!mk7 && progressDialog->wasCanceled())
        qWarning() << "Player: black-box file" << fileName << "cancelled; the records read so far are shown";
    loading = false;
    if (read) {
        viewRoutes(periodFrom);
        actPeakFilter->setChecked(false);
        actPeakFilter->setEnabled(true);
    } else {
        qWarning() << "Player: black-box file" << fileName << "holds no record";
    }
    connect(modelParking, &QStandardItemModel::itemChanged, this, &Player::changedCheckParking,
            Qt::UniqueConnection);
    endLoad();
    // Shown after the guard is released: the message box runs events.
    if (ReadArcFile::rejectedCount() > 0) {
        qWarning() << "Player: black-box file" << fileName << "has" << ReadArcFile::rejectedCount()
                   << "lines that are not records";
        blackBoxMessage(tr("Player"), tr("Lines skipped:") + QLatin1Char('\n') + ReadArcFile::rejectedText());
    }
    return read;
}

bool Player::sendBlackBox(const QString& fileName, bool mk7)
{
    if (!prepareBlackBox())
        return false;
    // The period of the tracks on screen stays theirs: the file's bounds are only reported.
    uint from = 0;
    uint to = 0;
    // The whole file first: what the archive already holds is asked for once per object.
    QVector<PlayData> records;
    const bool read = readBlackBox(fileName, mk7, &records, &from, &to);
    // A negative number marks a block that belongs to no object.
    const auto firstUnmapped = std::stable_partition(records.begin(), records.end(),
                                                     [](const PlayData& p) { return p.objectId >= 0; });
    const int unmapped = int(records.end() - firstUnmapped);
    records.erase(firstUnmapped, records.end());
    const bool cancelled = !mk7 && progressDialog->wasCanceled();
    QVector<bool> archived;
    QString error;
    if (!archivedAlready(records, &archived, &error)) {
        qWarning() << "Player: black-box file" << fileName << "not written: the archive was not read:" << error;
        endLoad();
        blackBoxMessage(tr("Write to DB"),
                        tr("The archive could not be checked for these records, nothing was written: %1").arg(error));
        return false;
    }
    int sent = 0;
    int skipped = 0;
    for (int i = 0; i < records.size(); ++i) {
        if (archived.at(i)) {
            ++skipped;
            continue;
        }
        sendMobdataToServer(records[i], 0);
        ++sent;
    }
    blackBoxSkipped += skipped;
    qDebug() << "Player: black-box file" << fileName << "sent" << sent << "records, skipped" << skipped
             << "already archived and" << unmapped << "of unknown blocks" << (cancelled ? "(cancelled)" : "");
    endLoad();
    QString text = tr("Records sent to the archive: %1.").arg(sent) + QLatin1Char('\n')
        + tr("Records already in the archive, skipped: %1.").arg(skipped);
    if (unmapped > 0)
        text += QLatin1Char('\n') + tr("Records of blocks that belong to no object, not sent: %1.").arg(unmapped);
    if (ReadArcFile::rejectedCount() > 0)
        text += QLatin1Char('\n') + tr("Lines skipped:") + QLatin1Char('\n') + ReadArcFile::rejectedText();
    if (cancelled)
        text += QLatin1Char('\n') + tr("Reading was cancelled: only the records read before were sent.");
    blackBoxMessage(tr("Write to DB"), text);
    return read;
}

bool Player::readBlackBox(const QString& fileName, bool mk7, QVector<PlayData>* records, uint* from, uint* to)
{
    // The closing call repeats the last record: no record of its own.
    const ReadArcFile::Delivery collect = [records](PlayData& point, int last) {
        if (last == 0)
            records->append(point);
    };
    return mk7 ? ReadArcFile::readMk7(fileName, collect, from, to) : ReadArcFile::read(fileName, collect, from, to);
}

bool Player::archivedAlready(const QVector<PlayData>& records, QVector<bool>* archived, QString* error)
{
    archived->fill(false, records.size());
    blackBoxRowsRead = 0;
    // Per object its distinct seconds; a second past the integer column cannot be stored.
    QMap<int, QSet<qint64>> seconds;
    for (const PlayData& p : records) {
        if (p.time <= uint(std::numeric_limits<qint32>::max()))
            seconds[p.objectId].insert(qint64(p.time));
    }
    auto key = [](qint64 object, qint64 time, qint64 x, qint64 y, qint64 speed, qint64 course) {
        return QStringLiteral("%1 %2 %3 %4 %5 %6").arg(object).arg(time).arg(x).arg(y).arg(speed).arg(course);
    };
    QSet<QString> stored;
    // The seconds go as a literal array of decimal integers of the program (libpq's text
    // statement takes no bound values), a bounded number a statement.
    constexpr int kSecondsPerStatement = 5000;
    for (auto it = seconds.constBegin(); it != seconds.constEnd(); ++it) {
        QList<qint64> list = it->values();
        std::sort(list.begin(), list.end());
        for (int from = 0; from < list.size(); from += kSecondsPerStatement) {
            QByteArray sql = "SELECT time_unix, sens_1, sens_2, sens_3, sens_4 FROM archive.master_table WHERE id_object = "
                + QByteArray::number(it.key()) + " AND time_unix = ANY ('{";
            const int to = qMin(list.size(), from + kSecondsPerStatement);
            for (int i = from; i < to; ++i)
                sql += (i > from ? "," : "") + QByteArray::number(list.at(i));
            sql += "}'::integer[])";
            AsyncStatement statement(currentDBase(), [] { return false; });
            if (!statement.start(sql, false, error))
                return false;
            while (PGresult* res = statement.next(error)) {
                if (PQresultStatus(res) == PGRES_TUPLES_OK) {
                    const auto value = [res](int row, int column) {
                        return QByteArray(PQgetvalue(res, row, column)).toLongLong();
                    };
                    const int rows = PQntuples(res);
                    blackBoxRowsRead += rows;
                    for (int row = 0; row < rows; ++row)
                        stored.insert(key(it.key(), value(row, 0), value(row, 1), value(row, 2), value(row, 3),
                                          value(row, 4)));
                } else {
                    *error = AsyncStatement::resultError(res);
                }
                PQclear(res);
            }
            if (!error->isEmpty())
                return false;
        }
    }
    for (int i = 0; i < records.size(); ++i) {
        const PlayData& p = records.at(i);
        (*archived)[i] = stored.contains(key(p.objectId, p.time, p.x, p.y, p.speed, p.course));
    }
    return true;
}

QByteArray Player::testDataPayload(const PlayData& point)
{
    MobData record;
    record.id = point.objectId;
    record.sens_1 = point.x;
    record.sens_2 = point.y;
    record.sens_3 = point.speed;
    record.sens_4 = point.course;
    record.time_unix = static_cast<int>(point.time);
    record.sensors = point.sensors;
    QByteArray data;
    QDataStream s(&data, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << record << QByteArray() << qint8('a');
    return data;
}

void Player::sendMobdataToServer(PlayData& point, int last)
{
    // The closing call repeats the last record: sent again it would be stored twice.
    if (last == 1)
        return;
    // A negative number marks a block that belongs to no object.
    if (point.objectId < 0)
        return;
    ConnectionInterface* link = pIKernel ? pIKernel->GetConnectionInterface() : nullptr;
    if (!link) {
        qWarning("Player: no connection to send black-box record of object %d", point.objectId);
        return;
    }
    QByteArray receiver("Watchserver1");
    QByteArray command("TestData");
    QByteArray data = testDataPayload(point);
    link->SetCommand(receiver, command, data, this);
    ++blackBoxSent;
}
