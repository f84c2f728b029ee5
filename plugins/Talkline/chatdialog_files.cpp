// ChatDialog's file transfers: opening the sending window, the offer put to the user, and the
// routing of the hub's file steps to the windows they belong to.
#include "plugins/Talkline/chatdialog.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QTextDocument>

#include "common/clientprompter.h"
#include "plugins/Talkline/filerecieverwindow.h"
#include "plugins/Talkline/filetransferwindow.h"
#include "plugins/Talkline/talklinewire.h"

namespace {

// Message box texts are told rich or plain by their look; names from a peer stay plain.
QString plainForBox(const QString& text)
{
    // Only text that could pass for rich text is converted: `<b>x</b>` gets its brackets escaped
    // and shows as typed, while an ordinary sentence goes through unchanged.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text;
}

} // namespace

void ChatDialog::fileClick()
{
    const QList<QListWidgetItem*> selected = listWidget->selectedItems();
    if (selected.isEmpty())
        return;
    auto* window = new FileTransferWindow(selected.first()->text());
    window->setStallTimeout(stallMs);
    keepForSession(window);
    // Catches whatever the window sends: offer, pieces and cancel. The window enters `outgoing`
    // before the command goes on, so that fileReply can find it when the answer comes; inserting
    // it again under the same id changes nothing.
    connect(window, &FileTransferWindow::transferCommand, this, [this, window](const QByteArray& name,
                                                                             const QList<QByteArray>& fields) {
        // The id is known once the offer goes out.
        outgoing.insert(window->transferId(), window);
        emit command(name, fields);
    });
    window->show();
}

// Answers an offer directly, for cases where no receiving window speaks for it. The fields are the
// packed reply, then the user it is meant for; the offset is 0 because nothing was written.
void ChatDialog::refuse(const QString& from, quint32 id)
{
    emit command(QByteArrayLiteral("Chat_File_Send_Accept"),
                 {TalklineWire::reply(TalklineWire::Refuse, id, 0), from.toUtf8()});
}

void ChatDialog::fileRequest(const QString& from, const QByteArray& payload)
{
    TalklineWire::OfferStep step;
    if (!TalklineWire::readOffer(payload, &step)) {
        qWarning("Talkline: unreadable file offer from %s dropped", qPrintable(from));
        return;
    }
    if (step.op == TalklineWire::SenderCancel) {
        // A null pointer here means either that no such transfer was accepted or that its window
        // has been closed and freed; a late cancel then has no effect.
        if (FileRecieverWindow* w = incoming.value({from, step.id}))
            w->fileRefused(QString());
        return;
    }
    if (incoming.value({from, step.id}))
        return; // the same offer again
    // From here on only the cleaned name is used, in the texts and for the path on disk. An empty
    // result means the name is refused.
    const QString name = TalklineWire::safeFileName(step.name);
    QString why;
    if (name.isEmpty())
        why = tr("%1 offered a file under a name that cannot be used; it was refused").arg(from);
    else if (step.size < 0 || step.size > maxFileSize)
        why = tr("%1 offered the file %2 of %3 bytes, more than the %4 bytes accepted; it was refused")
                  .arg(from, name)
                  .arg(step.size)
                  .arg(maxFileSize);
    // The size limit is inclusive: with the default, 2147483648 bytes still reach the question and
    // 2147483649 are refused. The sender gets the refusal before the box opens, so it need not
    // wait for the user to close it.
    if (!why.isEmpty()) {
        refuse(from, step.id);
        ClientPrompter::active()->information(this, tr("Incoming FIle"), plainForBox(why));
        return;
    }
    incomingFile(from, name, step.size, step.id);
}

void ChatDialog::incomingFile(QString from, QString fileName, qint64 size, quint32 id)
{
    // `arg` fills the lowest number first, so %0 takes the file name and %1 the size. The sender's
    // name is joined on afterwards, so a percent sign in it is not taken for a placeholder.
    const QString text = from
        + tr(" wants to send you the file %0, size %1 bytes. Do you wish to accept it?").arg(fileName).arg(size);
    if (!ClientPrompter::active()->question(this, tr("Incoming FIle"), plainForBox(text))) {
        emit sendRefuse(from, fileName);
        refuse(from, id);
        return;
    }
    const QString folder = ClientPrompter::active()->getExistingDirectory(this, tr("Select Output Folder"), QString());
    if (folder.isEmpty())
        return;
    if (QFileInfo::exists(QDir(folder).filePath(fileName))
        && !ClientPrompter::active()->question(
            this, tr("Incoming FIle"), plainForBox(tr("The file %1 exists in %2. Replace it?").arg(fileName, folder)))) {
        emit sendRefuse(from, fileName);
        refuse(from, id);
        return;
    }
    // The order matters: the timeout is set before begin() starts the timer, and the window is
    // connected and listed in `incoming` before the acceptance goes out, because the first piece
    // may follow it and filePiece drops pieces without a window.
    auto* window = new FileRecieverWindow(folder, from);
    window->setStallTimeout(stallMs);
    connect(window, &FileRecieverWindow::transferCommand, this, &ChatDialog::command);
    incoming.insert({from, id}, window);
    window->show();
    // begin() shows its reason in the window but sends nothing on failure, so the refusal is sent
    // here. An empty file is already complete when begin() returns, and the acceptance below is
    // then the sender's only sign of it.
    if (!window->begin(fileName, size, id)) {
        refuse(from, id);
        return;
    }
    emit sendAccept(from, fileName);
    emit command(QByteArrayLiteral("Chat_File_Send_Accept"),
                 {TalklineWire::reply(TalklineWire::Accept, id, 0), from.toUtf8()});
}

void ChatDialog::fileReply(const QString& from, const QByteArray& payload)
{
    TalklineWire::ReplyStep step;
    if (!TalklineWire::readReply(payload, &step))
        return;
    FileTransferWindow* w = outgoing.value(step.id);
    // Only the recipient of that transfer answers for it.
    if (!w || w->recipientName() != from)
        return;
    w->takeReply(step.op, step.offset, QString::fromUtf8(step.reason));
}

// peerGone sends nothing to the peer, so no transferCommand comes back to insert into `outgoing`
// while it is being walked. Entries of closed windows are null and are skipped.
void ChatDialog::endTransfers(const QString& peer, const QString& why)
{
    for (const QPointer<FileTransferWindow>& w : qAsConst(outgoing))
        if (w && (peer.isEmpty() || w->recipientName() == peer))
            w->peerGone(why);
    for (const QPointer<FileRecieverWindow>& w : qAsConst(incoming))
        if (w && (peer.isEmpty() || w->senderName() == peer))
            w->peerGone(why);
}

void ChatDialog::filePiece(const QString& from, const QByteArray& header, const QByteArray& piece)
{
    TalklineWire::PieceHeader h;
    if (!TalklineWire::readPieceHeader(header, &h))
        return;
    // The sender's name is part of the key, so two users may use the same id without their pieces
    // mixing. Order and size are checked by takePiece.
    if (FileRecieverWindow* w = incoming.value({from, h.id}))
        w->takePiece(h.offset, piece);
}
