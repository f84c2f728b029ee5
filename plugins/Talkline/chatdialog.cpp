/*
 * Runs the chat window: the conversation view, the participant list, and the private message and
 * file transfer windows opened from it. Incoming traffic enters through takeBusMessage, which
 * decodes a message and hands it to the method for its kind; outgoing text leaves as signals. The
 * participants list holds the last known names and is compared with each new list to announce who
 * joined or left. Secondary windows are tracked through QPointer, so those already closed read as
 * null and can be deleted again without effect. Losing the link keeps the conversation on screen,
 * while ending the user session wipes it.
 */
#include "plugins/Talkline/chatdialog.h"

#include <QAction>
#include <QCursor>
#include <QDataStream>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QSet>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include "common/clientprompter.h"
#include "common/records.h"
#include "plugins/Talkline/filerecieverwindow.h"
#include "plugins/Talkline/filetransferwindow.h"
#include "plugins/Talkline/inputprivatemessage.h"
#include "plugins/Talkline/privatemessageform.h"
#include "plugins/Talkline/talklinewire.h"

ChatDialog::ChatDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ChatDialog"));
    // Has to come first: the connections below use the widgets it creates.
    buildWidgets();
    connect(loginAction, &QAction::triggered, this, &ChatDialog::Login);
    connect(lineEdit, &QLineEdit::returnPressed, this, &ChatDialog::returnPressed);
    connect(lineEdit, &QLineEdit::textEdited, this, &ChatDialog::lineEdited);
    connect(listWidget, &QWidget::customContextMenuRequested, this, &ChatDialog::customContextMenuRequested);
    connect(listWidget, &QAbstractItemView::doubleClicked, this, &ChatDialog::doubleClicked);
    // Stands until a "Login" message brings the real name; the list's menu and double click
    // compare against it to leave out the user's own entry.
    ownName = QStringLiteral("test_user");
    messageAction = new QAction(tr("Message"), this);
    fileAction = new QAction(tr("File"), this);
    connect(messageAction, &QAction::triggered, this, &ChatDialog::privateMsgClick);
    connect(fileAction, &QAction::triggered, this, &ChatDialog::fileClick);
    contextMenu = new QMenu(listWidget);
    contextMenu->addAction(messageAction);
    contextMenu->addAction(fileAction);
}

// Entries whose window has already closed are null, and deleting null does nothing.
ChatDialog::~ChatDialog()
{
    // Transfer windows stop with the chat: their steps could reach nobody any more.
    for (const QPointer<FileTransferWindow>& w : qAsConst(outgoing))
        delete w.data();
    for (const QPointer<FileRecieverWindow>& w : qAsConst(incoming))
        delete w.data();
}

void ChatDialog::buildWidgets()
{
    vboxLayout = new QVBoxLayout(this);
    vboxLayout->setObjectName(QStringLiteral("vboxLayout"));
    vboxLayout->setSpacing(6);
    vboxLayout->setContentsMargins(9, 9, 9, 9);
    toolBar = new QToolBar(this);
    toolBar->setStyleSheet(QStringLiteral(
        " QToolBar {  background-color: qlineargradient(spread:reflect, x1:0.995494, y1:1, x2:1, y2:0.159, "
        "stop:0 rgba(61, 61, 61, 255), stop:1 rgba(225, 225, 225, 255)); } "));
    loginAction = toolBar->addAction(tr("Login"));
    vboxLayout->addWidget(toolBar);
    hboxLayout = new QHBoxLayout;
    hboxLayout->setObjectName(QStringLiteral("hboxLayout"));
    hboxLayout->setSpacing(6);
    hboxLayout->setContentsMargins(0, 0, 0, 0);
    textEdit = new QTextEdit(this);
    textEdit->setObjectName(QStringLiteral("textEdit"));
    textEdit->setReadOnly(true);
    // View and list refuse the focus, so the keyboard stays with the input line after a click on
    // either.
    textEdit->setFocusPolicy(Qt::NoFocus);
    listWidget = new QListWidget(this);
    listWidget->setObjectName(QStringLiteral("listWidget"));
    listWidget->setMaximumWidth(180);
    listWidget->setFocusPolicy(Qt::NoFocus);
    // Without this policy the list would not emit customContextMenuRequested, and the menu would
    // not open.
    listWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    hboxLayout->addWidget(textEdit);
    hboxLayout->addWidget(listWidget);
    vboxLayout->addLayout(hboxLayout);
    hboxLayout1 = new QHBoxLayout;
    hboxLayout1->setObjectName(QStringLiteral("hboxLayout1"));
    hboxLayout1->setSpacing(6);
    hboxLayout1->setContentsMargins(0, 0, 0, 0);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    lineEdit = new QLineEdit(this);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    lineEdit->setFocusPolicy(Qt::StrongFocus);
    hboxLayout1->addWidget(label);
    hboxLayout1->addWidget(lineEdit);
    vboxLayout->addLayout(hboxLayout1);
}

// A message is a kind name followed by its byte array fields. Reading past the end gives an empty
// array and a bad stream status: private messages and file pieces are dropped on that status,
// while chat messages and exits rely on the empty checks in appendMessage and participantLeft. An
// unknown kind is ignored.
void ChatDialog::takeBusMessage(const QByteArray& data)
{
    QDataStream in(data);
    // Fixes the serialization format, so decoding does not change with the Qt version the program
    // is built with.
    in.setVersion(QDataStream::Qt_4_5);
    QByteArray kind, first, second, third;
    in >> kind;
    if (kind == "Login") {
        in >> first;
        // Asks for the user list; a "ListUsers" message then fills the participants through
        // RegisterUsers.
        emit command(QByteArrayLiteral("Chat_All_Users"), {});
        ownName = QString::fromUtf8(first);
    } else if (kind == "ListUsers") {
        QList<QByteArray> names;
        // The count never reserves more than the bytes present.
        readCheckedList(in, names, 4);
        RegisterUsers(names);
    } else if (kind == "UserExits") {
        in >> first;
        // The name must also leave participants: if it stayed, the user's return in a later list
        // would count as already present and would be neither announced nor shown.
        participantLeft(QString::fromUtf8(first));
        participants.removeOne(first);
    } else if (kind == "Message") {
        in >> first >> second;
        appendMessage(first, second);
    } else if (kind == "PrivateMessage") {
        in >> first >> second;
        if (in.status() == QDataStream::Ok)
            privateMessage(QString::fromUtf8(first), QString::fromUtf8(second));
    } else if (kind == "FileSendRequest") {
        in >> first >> second;
        fileRequest(QString::fromUtf8(first), second);
    } else if (kind == "FileSendAccept") {
        in >> first >> second;
        fileReply(QString::fromUtf8(first), second);
    } else if (kind == "FilePice") {
        in >> first >> second >> third;
        if (in.status() == QDataStream::Ok)
            filePiece(QString::fromUtf8(first), second, third);
    }
}

// Turns a full list into joins and departures. With A and B known, a list of B, C, C announces C
// once and then A's departure; B stays without a line.
void ChatDialog::RegisterUsers(const QList<QByteArray>& list)
{
    const QSet<QByteArray> now(list.begin(), list.end());
    const QSet<QByteArray> before(participants.begin(), participants.end());
    // In list order, each name once.
    QSet<QByteArray> told;
    for (const QByteArray& name : list)
        if (!before.contains(name) && !told.contains(name)) {
            told.insert(name);
            newParticipant(QString::fromUtf8(name));
        }
    for (const QByteArray& name : qAsConst(participants))
        if (!now.contains(name) && !told.contains(name)) {
            told.insert(name);
            participantLeft(QString::fromUtf8(name));
        }
    // Replaced only now, because both loops compare against the old list.
    participants = list;
}

// Writes through its own cursor, so the user's selection in the view is left alone.
void ChatDialog::appendLine(const QString& line)
{
    QTextCursor cursor(textEdit->document());
    cursor.movePosition(QTextCursor::End);
    // The first line uses the block an empty document already has. Later ones start a block with
    // default format, since the 16-pixel margin of a message body would otherwise carry over.
    if (!textEdit->document()->isEmpty())
        cursor.insertBlock(QTextBlockFormat());
    cursor.insertText(line);
}

void ChatDialog::appendGray(const QString& line)
{
    // The view's current text colour is saved here and put back at the end, so gray does not stay
    // in force.
    const QColor colour = textEdit->textColor();
    textEdit->setTextColor(Qt::gray);
    QTextCursor cursor(textEdit->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat gray;
    gray.setForeground(Qt::gray);
    if (!textEdit->document()->isEmpty())
        cursor.insertBlock(QTextBlockFormat());
    cursor.insertText(line, gray);
    textEdit->setTextColor(colour);
}

void ChatDialog::newParticipant(QString nick)
{
    appendGray(tr("* %1 has joined").arg(nick));
    listWidget->addItem(nick);
}

void ChatDialog::participantLeft(QString nick)
{
    if (nick.isEmpty())
        return;
    // Comes before the list lookup, so transfers with this name are ended even when the list has
    // no row for it.
    endTransfers(nick, tr("%1 has left the chat: the transfer was stopped").arg(nick));
    const QList<QListWidgetItem*> found = listWidget->findItems(nick, Qt::MatchExactly);
    // No row means nothing to announce, so a second departure of the same name adds no line.
    if (found.isEmpty())
        return;
    // Deleting a QListWidgetItem also takes it out of its list widget.
    delete found.first();
    appendGray(tr("* %1 has left").arg(nick));
}

// A message with no sender or no text is dropped. The time shown is the local time of arrival, not
// one sent with the message.
void ChatDialog::appendMessage(QByteArray from, QByteArray message)
{
    if (from.isEmpty() || message.isEmpty())
        return;
    QTextCursor cursor(textEdit->document());
    cursor.movePosition(QTextCursor::End);
    // Two plain blocks, not a table a message: each table made the next insert cost more as the
    // view grew. Sender and text go in as plain text: the hub passes whatever another client wrote.
    QTextCharFormat sender;
    sender.setForeground(QColor(0x20, 0x4a, 0x87));
    sender.setFontWeight(QFont::Bold);
    if (!textEdit->document()->isEmpty())
        cursor.insertBlock(QTextBlockFormat());
    cursor.insertText(QStringLiteral("<%1 %2> ").arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")),
                                                     QString::fromUtf8(from)),
                      sender);
    QTextBlockFormat body;
    body.setLeftMargin(16);
    // The empty character format ends the bold blue of the header, which the body would otherwise
    // inherit.
    cursor.insertBlock(body, QTextCharFormat());
    cursor.insertText(QString::fromUtf8(message), QTextCharFormat());
    // The view jumps to the newest message each time, even if the user had scrolled back.
    QScrollBar* bar = textEdit->verticalScrollBar();
    bar->setValue(bar->maximum());
}

// Connected to textEdited, so clearing the line from code does not trigger it. The edit has
// already cut the text by now, so its size can reach the limit but not exceed it.
void ChatDialog::lineEdited(const QString& text)
{
    // The line takes no more than its limit: a longer paste is cut there, which must not pass unseen.
    if (text.size() >= lineEdit->maxLength())
        appendGray(tr("A message holds at most %1 characters: the rest of the text was not taken").arg(lineEdit->maxLength()));
}

// The text is only emitted, not added to the view here. Text of spaces alone counts as a message.
void ChatDialog::returnPressed()
{
    const QString text = lineEdit->text();
    if (text.isEmpty())
        return;
    emit sendMessage(text);
    lineEdit->clear();
}

// No menu opens over empty space or the user's own name. The popup returns at once, and
// privateMsgClick later takes its target from the list's selection, not from this position.
void ChatDialog::customContextMenuRequested(QPoint pos)
{
    QListWidgetItem* item = listWidget->itemAt(pos);
    if (!item || item->text() == ownName)
        return;
    contextMenu->popup(QCursor::pos());
}

void ChatDialog::shitHappens()
{
    // Must precede RegisterUsers: its participantLeft calls also reach endTransfers, and would get
    // there first with the text about a participant who left.
    endTransfers(QString(), tr("The link to the server was lost: the transfer was stopped"));
    // An empty list makes each known participant leave, with a gray line for each listed one, and
    // empties participants.
    RegisterUsers({});
    listWidget->clear();
    appendLine(tr("Disconnected from server"));
}

// Unlike a lost link, this clears the data directly, so no departure lines are written. The own
// name stays empty until the next "Login" message.
void ChatDialog::endUserSession()
{
    // The windows go at once: each is freed on close, and none may outlive into the next session.
    for (const QPointer<QWidget>& w : qAsConst(sessionWindows))
        delete w.data();
    sessionWindows.clear();
    for (const QPointer<FileTransferWindow>& w : qAsConst(outgoing))
        delete w.data();
    outgoing.clear();
    for (const QPointer<FileRecieverWindow>& w : qAsConst(incoming))
        delete w.data();
    incoming.clear();
    participants.clear();
    listWidget->clear();
    textEdit->clear();
    lineEdit->clear();
    ownName.clear();
}

// Drops the null entries of closed windows first, so the list does not keep growing through a long
// session.
void ChatDialog::keepForSession(QWidget* window)
{
    sessionWindows.removeAll(QPointer<QWidget>());
    sessionWindows << window;
}

void ChatDialog::Login()
{
}

// Also called by privateMsgClick, so the check against the user's own name covers both ways of
// opening a form.
void ChatDialog::doubleClicked(const QModelIndex& index)
{
    QListWidgetItem* item = listWidget->item(index.row());
    if (!item || item->text() == ownName)
        return;
    openPrivateForm(item->text());
}

// Makes a new form on each call, so opening the same name twice gives two windows.
void ChatDialog::openPrivateForm(const QString& name)
{
    auto* form = new PrivateMessageForm(this, name);
    keepForSession(form);
    form->show();
}

// Converts the first selected row to a model index, the form doubleClicked expects.
void ChatDialog::privateMsgClick()
{
    const QList<QListWidgetItem*> selected = listWidget->selectedItems();
    if (selected.isEmpty())
        return;
    doubleClicked(listWidget->model()->index(listWidget->row(selected.first()), 0));
}

// Only passes the message on as a signal; the chat view shows nothing of it.
void ChatDialog::sendPrivateMessage(QString to, QString text)
{
    emit sendPrivateMessage_signal(to, text);
}

// Each incoming private message gets a window of its own, even from a sender who already has one
// open; the text is set before the window is shown.
void ChatDialog::privateMessage(QString from, QString text)
{
    auto* window = new InputPrivateMessage(from, this);
    keepForSession(window);
    window->SetText(text);
    window->show();
}
