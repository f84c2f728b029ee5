#pragma once

// The sending window of a file offered to one chat participant. "Send" offers the chosen file
// (id, name, size); once the recipient accepts, the file goes in 64 KiB pieces read from it, at
// most four unacknowledged; every piece the recipient reports written lets the next one go, and the
// last report ends the transfer. "Cansel" or closing the window while the offer stands or pieces
// go stops the transfer and tells the recipient. So do the recipient leaving, the link dropping
// and a stall (no report for a set time while pieces go), each shown with its reason. Freed
// when closed.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

class FileTransferWindow : public QWidget
{
    Q_OBJECT
public:
    enum class State { NoFile, Chosen, Offered, Sending, Sent, Stopped };

    FileTransferWindow(QString recipient, QWidget* parent = nullptr);
    ~FileTransferWindow() override;

    QString recipientName() const { return recipient; }
    quint32 transferId() const { return id; }
    State state() const { return current; }
    qint64 acknowledged() const { return acked; }
    // The file's name part of the path in "fileNameBox".
    QString chosenName() const;

    // A reply step of the recipient for this transfer (the caller has matched sender and id);
    // `reason` of a failed write.
    void takeReply(quint8 op, qint64 offset, const QString& reason = QString());
    // The recipient left or the link dropped: an unfinished transfer ends with `why`.
    void peerGone(const QString& why);
    // How long the pieces may go unanswered before the transfer ends.
    void setStallTimeout(int ms) { stall.setInterval(ms); }
    static constexpr int kDefaultStallMs = 60000;

signals:
    // A command for the chat hub with its fields.
    void transferCommand(const QByteArray& command, const QList<QByteArray>& fields);

public slots:
    void on_selectFile_clicked();
    void on_sendButton_clicked();
    void on_cancelButton_clicked();
    void fileAccepted(QString fileName);
    void fileRefused(QString fileName);
    void FileSended();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void pump();
    void stop(const QString& why, bool tellRecipient);
    void showProgress();

    QLineEdit* fileNameBox;
    QPushButton* selectFile;
    QLabel* StatusLabel;
    QPushButton* cancelButton;
    QPushButton* sendButton;
    QString recipient;

    State current = State::NoFile;
    QFile file;
    quint32 id = 0;
    qint64 size = 0;
    qint64 sentOffset = 0;
    qint64 acked = 0;
    QTimer stall;
};
