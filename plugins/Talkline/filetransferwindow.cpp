/*
 * Offers one chosen file to a user and, once accepted, sends it in pieces with a limited number
 * unacknowledged. Sending starts with an offer under a new id; takeReply() then drives the rest,
 * and each valid report of written bytes lets pump() send more. `acked` and `sentOffset` mark how
 * far the recipient and this side have got, with acked <= sentOffset <= size. Refusal, errors,
 * silence or closing end the transfer as Stopped, full acknowledgement as Sent.
 */
#include "plugins/Talkline/filetransferwindow.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>

#include "common/clientprompter.h"
#include "plugins/Talkline/talklinewire.h"

FileTransferWindow::FileTransferWindow(QString recipientName, QWidget* parent)
    : QWidget(parent), recipient(std::move(recipientName))
{
    setObjectName(QStringLiteral("FileTransferWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(503, 165);
    fileNameBox = new QLineEdit(this);
    fileNameBox->setObjectName(QStringLiteral("fileNameBox"));
    // The box is for display only; the path in it comes from the file dialog, and the other
    // methods read it back from there.
    fileNameBox->setEnabled(false);
    fileNameBox->setGeometry(10, 20, 381, 20);
    selectFile = new QPushButton(QStringLiteral("..."), this);
    selectFile->setObjectName(QStringLiteral("selectFile"));
    selectFile->setGeometry(410, 20, 75, 23);
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setTextFormat(Qt::PlainText);
    StatusLabel->setGeometry(10, 50, 481, 20);
    cancelButton = new QPushButton(tr("Cansel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setGeometry(260, 120, 75, 23);
    sendButton = new QPushButton(tr("Send"), this);
    sendButton->setObjectName(QStringLiteral("sendButton"));
    sendButton->setGeometry(180, 120, 75, 23);
    sendButton->setEnabled(false);
    setWindowTitle(tr("Send file to ") + recipient);
    connect(selectFile, &QPushButton::clicked, this, &FileTransferWindow::on_selectFile_clicked);
    connect(sendButton, &QPushButton::clicked, this, &FileTransferWindow::on_sendButton_clicked);
    connect(cancelButton, &QPushButton::clicked, this, &FileTransferWindow::on_cancelButton_clicked);
    stall.setSingleShot(true);
    stall.setInterval(kDefaultStallMs);
    connect(&stall, &QTimer::timeout, this, [this] {
        stop(tr("No answer from %1 for %2 s: the transfer was stopped").arg(recipient).arg(stall.interval() / 1000), true);
    });
}

FileTransferWindow::~FileTransferWindow() = default;

// Only the last part of the path is offered, so the recipient does not learn the folder:
// "/home/u/a.txt" becomes "a.txt".
QString FileTransferWindow::chosenName() const
{
    return QFileInfo(fileNameBox->text()).fileName();
}

void FileTransferWindow::on_selectFile_clicked()
{
    // The choice is fixed while an offer or transfer runs, because chosenName() is read from the
    // box again for each reply. After Sent or Stopped a new file may be picked, which returns the
    // window to Chosen.
    if (current == State::Offered || current == State::Sending)
        return;
    const QString path = ClientPrompter::active()->getOpenFileName(this, QStringLiteral("QFileDialog::getOpenFileName()"),
                                                                  QString(), tr("All Files (*)"));
    if (!path.isEmpty()) {
        fileNameBox->setText(path);
        current = State::Chosen;
    }
    sendButton->setEnabled(true);
}

void FileTransferWindow::on_sendButton_clicked()
{
    if (current == State::Offered || current == State::Sending)
        return;
    // A file left open from an earlier attempt must be closed before QFile can take another name.
    file.close();
    file.setFileName(fileNameBox->text());
    // The isFile() test keeps folders and vanished paths out before opening is tried.
    if (fileNameBox->text().isEmpty() || !QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly)) {
        StatusLabel->setText(tr("The file cannot be read: %1").arg(fileNameBox->text()));
        return;
    }
    // The size is taken once and is what the recipient is told; pump() never reads past it, even
    // if the file grows meanwhile.
    size = file.size();
    sentOffset = 0;
    acked = 0;
    // The upper bound is exclusive, so ids run from 1 to 0xFFFFFFFE and 0 is never drawn.
    id = QRandomGenerator::global()->bounded(1u, 0xFFFFFFFFu);
    // Set before the offer is emitted, since takeReply() honours an Accept only in the Offered
    // state.
    current = State::Offered;
    sendButton->setEnabled(false);
    StatusLabel->setText(tr("Waiting for %1 to accept").arg(recipient));
    emit transferCommand(QByteArrayLiteral("Chat_File_Send_Request"),
                         {TalklineWire::offer(id, chosenName().toUtf8(), size), recipient.toUtf8()});
}

void FileTransferWindow::takeReply(quint8 op, qint64 offset, const QString& reason)
{
    if (op == TalklineWire::WriteFailed) {
        if (current == State::Offered || current == State::Sending)
            stop(tr("%1 could not write the file: %2").arg(recipient, reason), false);
        return;
    }
    if (op == TalklineWire::Refuse) {
        // A refusal counts before acceptance and also midway, when the recipient cancels or its
        // window stops. In other states it is too late to matter and is ignored.
        if (current == State::Offered || current == State::Sending) {
            fileRefused(chosenName());
            file.close();
        }
        return;
    }
    if (op == TalklineWire::Accept) {
        // A second Accept finds the state already moved on and does not start the sending again.
        if (current != State::Offered)
            return;
        current = State::Sending;
        // The stall timer first runs here, so the time the recipient takes to decide about the
        // offer is not counted.
        stall.start();
        fileAccepted(chosenName());
        // An empty file has no pieces and gets no written report, so the acceptance itself
        // completes it.
        if (size == 0)
            FileSended();
        else
            pump();
        return;
    }
    // A written piece: reports come in order, each for the piece after the last one.
    if (current != State::Sending || offset <= acked || offset > sentOffset)
        return;
    acked = offset;
    stall.start();
    if (acked == size) {
        FileSended();
        return;
    }
    showProgress();
    pump();
}

// Tops up the pieces under way to kMaxUnacknowledged and returns; the next report calls it again.
// Waiting for reports keeps a slow recipient from being flooded.
void FileTransferWindow::pump()
{
    // Rounds up so that a short piece takes a full place. With K for kPieceBytes, K + 10 bytes
    // outstanding give (2K + 9) / K = 2, where plain division would give 1.
    const qint64 unacknowledged = (sentOffset - acked + TalklineWire::kPieceBytes - 1) / TalklineWire::kPieceBytes;
    for (qint64 n = unacknowledged; n < TalklineWire::kMaxUnacknowledged && sentOffset < size; ++n) {
        if (!file.seek(sentOffset)) {
            stop(tr("The file cannot be read: %1").arg(file.errorString()), true);
            return;
        }
        // The last piece is cut to what remains: a file of 2.5 pieces goes out as two full ones
        // and a half.
        const QByteArray piece = file.read(qMin<qint64>(TalklineWire::kPieceBytes, size - sentOffset));
        // Nothing read before `size` is reached means a read error or a file that has become
        // shorter; without this exit the loop would send empty pieces without advancing.
        if (piece.isEmpty()) {
            stop(tr("The file cannot be read: %1").arg(file.errorString()), true);
            return;
        }
        emit transferCommand(QByteArrayLiteral("Chat_File_Pice"),
                             {TalklineWire::pieceHeader(id, sentOffset), recipient.toUtf8(), piece});
        // Moves on by the bytes actually read, so a short read leaves no gap before the next
        // piece.
        sentOffset += piece.size();
    }
}

void FileTransferWindow::showProgress()
{
    // Counts acknowledged bytes, not sent ones, so the figure shows what the recipient has
    // written.
    const int percent = size > 0 ? int(acked * 100 / size) : 100;
    StatusLabel->setText(tr("Transfering file. PleaseWait") + QStringLiteral(" %1 %").arg(percent));
}

void FileTransferWindow::peerGone(const QString& why)
{
    // The peer cannot be reached any more, so no cancel is sent. A finished or stopped transfer
    // keeps its status text.
    if (current == State::Offered || current == State::Sending)
        stop(why, false);
}

void FileTransferWindow::stop(const QString& why, bool tellRecipient)
{
    stall.stop();
    // Tested before the state becomes Stopped, as only an open offer or a running transfer has a
    // recipient to inform.
    if (tellRecipient && (current == State::Offered || current == State::Sending))
        emit transferCommand(QByteArrayLiteral("Chat_File_Send_Request"),
                             {TalklineWire::senderCancel(id), recipient.toUtf8()});
    current = State::Stopped;
    file.close();
    StatusLabel->setText(why);
    sendButton->setEnabled(false);
}

void FileTransferWindow::fileAccepted(QString fileName)
{
    if (fileName == chosenName())
        StatusLabel->setText(tr("Transfering file. PleaseWait"));
}

void FileTransferWindow::fileRefused(QString fileName)
{
    if (fileName != chosenName())
        return;
    // The file stays open here; takeReply() closes it after this call.
    stall.stop();
    current = State::Stopped;
    StatusLabel->setText(tr("Transfer has been cancelled by remote user"));
}

void FileTransferWindow::FileSended()
{
    stall.stop();
    current = State::Sent;
    file.close();
    StatusLabel->setText(tr("File has been successfully sent"));
    cancelButton->setText(tr("Close"));
    sendButton->setEnabled(false);
}

void FileTransferWindow::on_cancelButton_clicked()
{
    close();
}

void FileTransferWindow::closeEvent(QCloseEvent* event)
{
    // stop() runs in any state but sends the cancel only for an open offer or a running transfer,
    // so closing after Sent tells the recipient nothing.
    stop(tr("The transfer was cancelled"), true);
    event->accept();
}
