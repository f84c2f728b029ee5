#pragma once

// The receiving window of one accepted file. The file is written inside the chosen folder to a
// temporary file (QSaveFile) that takes the offered name only when the last byte is in. Pieces must
// come in order and stay within the announced size; anything else stops the transfer, drops what
// was written and tells the sender. Each written piece is reported to the sender, which lets the
// next go. "Cancel" or closing the window stops it too, and so do the sender leaving, the link
// dropping and a stall (no piece for a set time), each shown with its reason; a file that cannot
// be written is reported to the sender with the reason. Freed when closed.

#include <QByteArray>
#include <QList>
#include <QSaveFile>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;

class FileRecieverWindow : public QWidget
{
    Q_OBJECT
public:
    enum class State { Receiving, Received, Stopped };

    // outputFolder: the folder chosen; fileName: the offered name already reduced to its last part.
    FileRecieverWindow(QString outputFolder, QString sender, QWidget* parent = nullptr);
    ~FileRecieverWindow() override;

    // Opens the temporary file for `fileName` of `size` bytes under transfer `id`; false (with the
    // reason shown) when it cannot be written. A file of 0 bytes is complete at once.
    bool begin(const QString& fileName, qint64 size, quint32 id);

    QString senderName() const { return sender; }
    quint32 transferId() const { return id; }
    State state() const { return current; }
    QString targetPath() const { return folder + name; }
    qint64 received() const { return written; }

    // A piece of this transfer at `offset` (the caller has matched sender and id).
    void takePiece(qint64 offset, const QByteArray& bytes);
    // The sender left or the link dropped: an unfinished transfer ends with `why`.
    void peerGone(const QString& why);
    // How long the sender may stay silent before the transfer ends.
    void setStallTimeout(int ms) { stall.setInterval(ms); }

signals:
    void transferCommand(const QByteArray& command, const QList<QByteArray>& fields);

public slots:
    void fileRefused(QString fileName);
    void receiveFilePart(QByteArray part);
    void FileRecieved(QString path);
    void SendData(QByteArray& part);
    void on_cancelButton_clicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void report(quint8 op);
    void stop(const QString& why, bool tellSender);
    // The file cannot be written: the sender is told why.
    void writeFailed(const QString& reason);
    void finish();

    QPushButton* cancelButton;
    QLabel* label;
    QString folder; // with a trailing '/'
    QString sender;

    State current = State::Receiving;
    QString name;
    QSaveFile file;
    quint32 id = 0;
    qint64 size = 0;
    qint64 written = 0;
    QTimer stall;
};
