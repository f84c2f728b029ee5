/*
 * Receives one file piece by piece and answers the sender after each step. begin() opens the file,
 * takePiece() appends to it, and finish() commits it once the announced size is reached. The
 * window starts as Receiving and ends as Received or Stopped; stop() is the common way out for
 * failures, cancelling and silence. The byte count `written` serves as the expected offset of the
 * next piece, the progress shown and the acknowledgement sent back.
 */
#include "plugins/Talkline/filerecieverwindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include "plugins/Talkline/filetransferwindow.h"
#include "plugins/Talkline/talklinewire.h"

FileRecieverWindow::FileRecieverWindow(QString outputFolder, QString senderName, QWidget* parent)
    : QWidget(parent), folder(outputFolder + QLatin1Char('/')), sender(std::move(senderName))
{
    setObjectName(QStringLiteral("FileRecieverWindow"));
    // The window frees itself on closing, so whoever keeps a pointer to it needs a guarded one, as
    // ChatDialog does with QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(400, 84);
    cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setGeometry(170, 60, 75, 23);
    label = new QLabel(tr("Recieving File. Please wait! It may take some time"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(0, 20, 391, 16);
    connect(cancelButton, &QPushButton::clicked, this, &FileRecieverWindow::on_cancelButton_clicked);
    stall.setSingleShot(true);
    stall.setInterval(FileTransferWindow::kDefaultStallMs);
    // The interval is read when the timer fires, so the text shows the timeout set last: 60000 ms
    // reads as 60 s.
    connect(&stall, &QTimer::timeout, this, [this] {
        stop(tr("No data from %1 for %2 s: the transfer was stopped").arg(sender).arg(stall.interval() / 1000), true);
    });
}

FileRecieverWindow::~FileRecieverWindow()
{
    // An unfinished temporary file goes with the window.
    file.cancelWriting();
}

// Must run before the first piece, and the name must be set before the file, since targetPath()
// joins folder and name. If opening fails, the sender is not told from here; the caller does that.
bool FileRecieverWindow::begin(const QString& fileName, qint64 fileSize, quint32 transfer)
{
    name = fileName;
    size = fileSize;
    id = transfer;
    setWindowTitle(tr("File %1 from %2").arg(name, sender));
    file.setFileName(targetPath());
    if (!file.open(QIODevice::WriteOnly)) {
        stop(tr("The file cannot be written: %1").arg(file.errorString()), false);
        return false;
    }
    // No piece will come for an empty file, so it is committed at once and the timer is never
    // started.
    if (size == 0)
        finish();
    else
        stall.start();
    return true;
}

void FileRecieverWindow::takePiece(qint64 offset, const QByteArray& bytes)
{
    if (current != State::Receiving)
        return;
    // `written` never exceeds `size`, so the subtraction gives the room left and cannot overflow
    // as a sum might. With 10 bytes announced and 8 written, a 3-byte piece at 8 is too long (3 >
    // 2), and a repeated piece at 0 fails the offset test.
    if (offset != written || bytes.isEmpty() || bytes.size() > size - written) {
        stop(tr("The transfer was stopped: a piece at %1 of %2 bytes does not fit the %3 bytes announced")
                 .arg(offset)
                 .arg(bytes.size())
                 .arg(size),
             true);
        return;
    }
    // Flushing brings a write error, such as a full disk, to light before the piece is
    // acknowledged.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        writeFailed(file.errorString());
        return;
    }
    stall.start();
    // Raised before the progress and the report, as both read it. The last piece is not reported
    // here but by finish(), after the commit.
    written += bytes.size();
    receiveFilePart(bytes);
    if (written == size)
        finish();
    else
        report(TalklineWire::Written);
}

void FileRecieverWindow::finish()
{
    // The state is still Receiving at this point, so writeFailed can tell the sender if the commit
    // fails.
    if (!file.commit()) {
        writeFailed(file.errorString());
        return;
    }
    stall.stop();
    current = State::Received;
    // The last report tells the sender the file is complete.
    if (size > 0)
        report(TalklineWire::Written);
    FileRecieved(targetPath());
}

// The offset sent is the total written so far, not the start of the last piece: after 4 bytes at
// offset 0 it is 4.
void FileRecieverWindow::report(quint8 op)
{
    emit transferCommand(QByteArrayLiteral("Chat_File_Send_Accept"),
                         {TalklineWire::reply(op, id, written), sender.toUtf8()});
}

// Sends its own message with the reason, then calls stop() without telling the sender, who would
// otherwise get a refusal as well.
void FileRecieverWindow::writeFailed(const QString& reason)
{
    if (current == State::Receiving)
        emit transferCommand(QByteArrayLiteral("Chat_File_Send_Accept"),
                             {TalklineWire::reply(TalklineWire::WriteFailed, id, written, reason.toUtf8()), sender.toUtf8()});
    stop(tr("The file cannot be written: %1").arg(reason), false);
}

void FileRecieverWindow::peerGone(const QString& why)
{
    if (current == State::Receiving)
        stop(why, false);
}

void FileRecieverWindow::stop(const QString& why, bool tellSender)
{
    stall.stop();
    // The report must go before the state changes below, because it is sent only while Receiving.
    if (tellSender && current == State::Receiving)
        report(TalklineWire::Refuse);
    if (current != State::Received) {
        // A cancelled commit removes the temporary file now, not when the window goes.
        file.cancelWriting();
        file.commit();
    }
    current = State::Stopped;
    label->setText(why);
    cancelButton->setText(tr("Close"));
}

void FileRecieverWindow::fileRefused(QString fileName)
{
    Q_UNUSED(fileName);
    if (current != State::Receiving)
        return;
    stop(tr("Transfer has been cancelled by remote user"), false);
}

void FileRecieverWindow::receiveFilePart(QByteArray part)
{
    Q_UNUSED(part);
    // Worked out in 64 bits and narrowed only as a percentage, so large files do not overflow:
    // 1000 of 3000 bytes gives 33.
    const int percent = size > 0 ? int(written * 100 / size) : 100;
    label->setText(tr("Recieving File. Please wait. It can take some time. %0 %").arg(percent));
}

void FileRecieverWindow::FileRecieved(QString path)
{
    Q_UNUSED(path);
    label->setText(tr("File Successfully recieved"));
    cancelButton->setText(tr("Close"));
}

void FileRecieverWindow::SendData(QByteArray& part)
{
    Q_UNUSED(part);
}

void FileRecieverWindow::on_cancelButton_clicked()
{
    // Leaves the rest to closeEvent, so the button and the window's own close control end a
    // transfer in the same way.
    close();
}

void FileRecieverWindow::closeEvent(QCloseEvent* event)
{
    if (current == State::Receiving)
        stop(tr("The transfer was cancelled"), true);
    event->accept();
}
