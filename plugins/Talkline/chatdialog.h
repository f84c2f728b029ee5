#pragma once

// The chat window: the message view, the participant list (context menu "Message", "File"; double
// click for a private message) and the input line. It reads the chat hub's bus messages
// (takeBusMessage) and asks for commands to the hub through `command`; ChatPlugin sends them.
// Names and texts from the hub are shown as plain text. It also routes the file steps to the
// transfer windows: outgoing ones by id, incoming ones by sender and id, so steps of anyone else
// reach no window.

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QString>

class QAction;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QModelIndex;
class QTextEdit;
class QToolBar;
class QVBoxLayout;
class FileRecieverWindow;
class FileTransferWindow;

class ChatDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ChatDialog(QWidget* parent = nullptr);
    ~ChatDialog() override;

    // One bus message of the chat hub (the identifier already matched).
    void takeBusMessage(const QByteArray& data);
    void RegisterUsers(const QList<QByteArray>& list);
    // Another user logged in at this client: what the last one read, wrote or was sending goes,
    // the chat lines, the participants, the line being typed, the private and transfer windows.
    void endUserSession();
    // The window for writing to `name`; the chat closes it with the user's session.
    void openPrivateForm(const QString& name);

    // Largest file accepted ("MaxFileSize" of group "Main" in Settings/Talkline.ini).
    void setMaxFileSize(qint64 bytes) { maxFileSize = bytes; }
    // How long a transfer may go without a step before it ends (for the windows opened after).
    void setStallTimeout(int ms) { stallMs = ms; }
    static constexpr qint64 kDefaultMaxFileSize = qint64(2) << 30;

    Q_INVOKABLE QString OwnName() const { return ownName; }
    QList<QByteArray> Participants() const { return participants; }
    QMenu* ContextMenu() const { return contextMenu; }
    QAction* MessageAction() const { return messageAction; }
    QAction* FileAction() const { return fileAction; }

signals:
    void sendMessage(QString text);
    void sendPrivateMessage_signal(QString to, QString Message);
    void sendAccept(QString from, QString fileName);
    void sendRefuse(QString from, QString fileName);
    // A command for the chat hub with its fields (QByteArray each).
    void command(const QByteArray& name, const QList<QByteArray>& fields);

public slots:
    void returnPressed();
    void appendMessage(QByteArray from, QByteArray message);
    void newParticipant(QString nick);
    void participantLeft(QString nick);
    void customContextMenuRequested(QPoint pos);
    void shitHappens();
    void Login();
    void doubleClicked(const QModelIndex& index);
    void privateMsgClick();
    void sendPrivateMessage(QString to, QString text);
    void privateMessage(QString from, QString text);
    void fileClick();
    // Puts an offered file to the user; on Yes and a folder the transfer starts.
    void incomingFile(QString from, QString fileName, qint64 size, quint32 id = 0);

private:
    void buildWidgets();
    void appendGray(const QString& line);
    void appendLine(const QString& line);
    void fileRequest(const QString& from, const QByteArray& payload);
    void fileReply(const QString& from, const QByteArray& payload);
    void filePiece(const QString& from, const QByteArray& header, const QByteArray& piece);
    void refuse(const QString& from, quint32 id);
    // Ends the unfinished transfers with `peer` (all when empty) with `why`.
    void endTransfers(const QString& peer, const QString& why);
    void lineEdited(const QString& text);
    void keepForSession(QWidget* window);

    QString ownName;
    QList<QByteArray> participants;
    QVBoxLayout* vboxLayout;
    QHBoxLayout* hboxLayout;
    QTextEdit* textEdit;
    QListWidget* listWidget;
    QHBoxLayout* hboxLayout1;
    QLabel* label;
    QLineEdit* lineEdit;
    QToolBar* toolBar;
    QAction* messageAction;
    QAction* fileAction;
    QMenu* contextMenu;
    QAction* loginAction;

    qint64 maxFileSize = kDefaultMaxFileSize;
    int stallMs = 60000;
    // The windows of the user's session: private ones, written and received, and the sending
    // windows from the choice of the file on (a transfer is in `outgoing` once offered).
    QList<QPointer<QWidget>> sessionWindows;
    QMap<quint32, QPointer<FileTransferWindow>> outgoing;
    QMap<QPair<QString, quint32>, QPointer<FileRecieverWindow>> incoming;
};
