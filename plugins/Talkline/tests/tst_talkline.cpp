// Talkline: the wire forms as bytes; the file transfer between two chat windows joined by a relay
// that does what the chat hub does (the sender's name put in front, steps to the named user only);
// the plug-in in the client host through the stand-in connection.

#include "common/busidentifiers.h"
#include "common/clientprompter.h"
#include "plugins/Talkline/chatdialog.h"
#include "plugins/Talkline/filerecieverwindow.h"
#include "plugins/Talkline/filetransferwindow.h"
#include "plugins/Talkline/talklinewire.h"
#include "shell/testing/hostfixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QClipboard>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Builds a message as the hub would deliver it: the callback writes the kind and then its fields,
// with the stream version the plug-in reads. Writes land in b directly, so it is complete when
// fill returns.
QByteArray v11(const std::function<void(QDataStream&)>& fill)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    fill(s);
    return b;
}

// Answers the client's dialogs from preset values at once, so no modal dialog can block a test.
// The texts are recorded, which lets a test check what the user was asked and how often.
class ScriptedPrompter : public ClientPrompter
{
public:
    QList<bool> answers; // Yes/No questions, in turn; none left: No
    // Returned as it stands; an empty string plays a folder dialog that the user cancelled.
    QString folder;
    QString openFile;
    QStringList questions;
    QStringList boxes;
    bool question(QWidget*, const QString&, const QString& text) override
    {
        questions << text;
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    void information(QWidget*, const QString&, const QString& text) override { boxes << text; }
    QString getExistingDirectory(QWidget*, const QString&, const QString&) override { return folder; }
    QString getOpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return openFile; }
};

// Talkhub's relay of the three file steps between chat windows registered under their names.
class Relay : public QObject
{
public:
    // One relayed step on its way. The bytes are the finished hub message, so a held step can go
    // out later without being built again.
    struct Pending
    {
        QString to;
        QByteArray bytes;
    };
    QMap<QString, ChatDialog*> users;
    // While this is true, send() queues steps in `held`. Tests set it by hand, or relay() sets it
    // through holdAfterPieces. Steps whose delivery was already scheduled still arrive.
    bool hold = false;
    int holdAfterPieces = -1; // hold everything once this many pieces went
    QList<Pending> held;
    QList<int> pieceSizes;
    // Pieces relayed minus "written" reports relayed. Both are counted when the relay takes the
    // step, not when it is delivered. The peak in maxInFlight is what transfer() holds against the
    // limit of four.
    int inFlight = 0;
    int maxInFlight = 0;

    // The name is captured by value because it becomes the sender's name on whatever this dialog
    // emits later. With the relay as context object, the connection ends when the relay is
    // destroyed.
    void join(const QString& name, ChatDialog* d)
    {
        users.insert(name, d);
        connect(d, &ChatDialog::command, this,
                [this, name](const QByteArray& command, const QList<QByteArray>& fields) { relay(name, command, fields); });
    }
    // The fields are the payload, the recipient's name and, for a piece, its bytes. The
    // recipient's name is replaced by the sender's: Anna's offer to Boris leaves as
    // "FileSendRequest", "Anna", payload. Other commands of the dialogs, such as the login, are
    // dropped here.
    void relay(const QString& from, const QByteArray& command, const QList<QByteArray>& f)
    {
        static const QMap<QByteArray, QByteArray> kinds = {{"Chat_File_Send_Request", "FileSendRequest"},
                                                           {"Chat_File_Send_Accept", "FileSendAccept"},
                                                           {"Chat_File_Pice", "FilePice"}};
        if (!kinds.contains(command) || f.size() < 2)
            return;
        // Counted before send(), so a piece that ends up held is in pieceSizes too.
        if (command == "Chat_File_Pice") {
            pieceSizes << f.value(2).size();
            maxInFlight = qMax(maxInFlight, ++inFlight);
        }
        TalklineWire::ReplyStep r;
        if (command == "Chat_File_Send_Accept" && TalklineWire::readReply(f.at(0), &r) && r.op == TalklineWire::Written)
            --inFlight;
        const QByteArray bytes = v11([&](QDataStream& s) {
            s << kinds.value(command) << from.toUtf8() << f.at(0);
            if (command == "Chat_File_Pice")
                s << f.value(2);
        });
        send({QString::fromUtf8(f.at(1)), bytes});
        // This check follows send(), so the piece that reaches the limit still goes out. With a
        // limit of 4 the fourth piece is delivered and whatever is relayed after it is held, the
        // receiver's reports included.
        if (holdAfterPieces >= 0 && pieceSizes.size() >= holdAfterPieces)
            hold = true;
    }
    void send(const Pending& p)
    {
        if (hold) {
            held << p;
            return;
        }
        // Later, as the bus would bring it.
        QTimer::singleShot(0, this, [this, p] {
            // The user is looked up at delivery; a name that never joined gives null and the step
            // is dropped.
            if (ChatDialog* d = users.value(p.to))
                d->takeBusMessage(p.bytes);
        });
    }
    void release()
    {
        hold = false;
        // The queue is copied and emptied first, because send() appends to `held` again if holding
        // is switched back on. The steps go to send() in the order they were held.
        const QList<Pending> all = held;
        held.clear();
        for (const Pending& p : all)
            send(p);
    }
};

// Finds the first visible window with this object name, or null. The visibility test matters
// because a closed window stays in the list until its deferred deletion runs. T may be plain
// QWidget when the name alone is enough.
template <typename T>
T* topLevel(const QString& objectName)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == objectName && w->isVisible())
            if (T* t = qobject_cast<T*>(w))
                return t;
    return nullptr;
}

// The label must exist, since the result of findChild is used unchecked. The polling macros
// evaluate this call again on each try, so the window has to stay alive for the whole wait.
QString labelText(QWidget* w, const char* name)
{
    return w->findChild<QLabel*>(QLatin1String(name))->text();
}

// i * 7 alone repeats after 256 bytes, which would make equal pieces. The slow term i / 251 breaks
// that: byte 0 is 0, while byte 65536 is (458752 + 261) & 0xFF = 5. A swapped or repeated piece
// therefore shows up in the comparison.
QByteArray pattern(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + i / 251) & 0xFF);
    return b;
}

} // namespace

// QtTest runs each test slot once per row of its "_data" partner, with init() before and cleanup()
// after every row. One group of tests joins two ChatDialog objects through the Relay, another
// loads the plug-in into a client host through HostFixture, and some drive a single dialog
// directly. The members carry the state of the current row and are rebuilt or emptied between
// rows.
class TestTalkline : public QObject
{
    Q_OBJECT
private slots:
    void wireBytes_data();
    void wireBytes();
    void safeFileName_data();
    void safeFileName();

    void transfer_data();
    void transfer();
    void offerRefused_data();
    void offerRefused();
    void replaceAsked_data();
    void replaceAsked();
    void badPieces_data();
    void badPieces();
    void cancelled_data();
    void cancelled();
    void peerGone_data();
    void peerGone();
    void stalled();
    void receiverCannotWrite();
    void longLineSaysSo();

    void loginSequence_data();
    void loginSequence();
    void participants();
    void messagesShownPlain();
    void sendingMessages();
    void privateWindows();
    void connectionLost();
    void anotherUserLogsIn();
    void anotherUserMidTransfer();

    // A fresh folder per row lets the tests compare the full list of files in "out"; leftovers of
    // an earlier row would break those comparisons.
    void init() { dir.reset(new QTemporaryDir); }
    void cleanup();

private:
    // Anna offers `content` under `offeredName` to Boris; returns Anna's window (offer sent).
    FileTransferWindow* offer(const QByteArray& content, const QString& offeredName);
    // Anna sends Boris 1 MiB (16 pieces); four reach him, then the relay holds everything. Boris's
    // window is halfway when it returns (null on a failure). stallMs: the windows' stall time.
    FileTransferWindow* halfSent(int stallMs = -1);
    void twoUsers();
    QObject* plugin() const;
    QByteArray sentData(const QByteArray& command) const;
    void busMessage(const QByteArray& data, const QByteArray& channel = kChatBusIdentifier);

    std::unique_ptr<QTemporaryDir> dir;
    QTemporaryDir& files() { return *dir; }
    ScriptedPrompter prompter;
    std::unique_ptr<Relay> relay;
    std::unique_ptr<ChatDialog> anna, boris;
    std::unique_ptr<HostFixture> fixture;
};

// Runs after failed rows too, so it has to cope with whatever a test left open. The windows go
// first, then the dialogs, then the relay, and the host with its plug-in last.
void TestTalkline::cleanup()
{
    // topLevelWidgets() returns a copy of the list, so closing windows while walking it is fine.
    // "Private" matches both InputPrivateMessage and PrivateMessageForm.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("FileTransferWindow") || w->objectName() == QLatin1String("FileRecieverWindow")
            || w->objectName().contains(QLatin1String("Private")))
            w->close();
    // Closing merely posts the deletion, and no event loop runs here to carry it out. Naming the
    // event type delivers the pending deletions and leaves other posted events alone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    anna.reset();
    boris.reset();
    // The relay keeps raw pointers to both dialogs. Destroying it here also cancels its scheduled
    // deliveries, so none can look up a dialog that is gone.
    relay.reset();
    fixture.reset();
    // The active prompter points at a member of this object, so it is detached before the member
    // is reset for the next row.
    ClientPrompter::setActive(nullptr);
    prompter = ScriptedPrompter();
}

// ---------------------------------------------------------------------------------------------

void TestTalkline::wireBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("hex");
    // op 1, id 7, name (length 5, "a.txt"), size 1024 as qint64.
    QTest::newRow("offer") << TalklineWire::offer(7, "a.txt", 1024)
                           << QByteArray("01" "00000007" "00000005" "612e747874" "0000000000000400");
    // A cancel carries no more than the op and the id; name and size belong to an offer.
    QTest::newRow("sender cancel") << TalklineWire::senderCancel(7) << QByteArray("02" "00000007");
    // op 3, id 7, 65536 bytes written.
    QTest::newRow("written") << TalklineWire::reply(TalklineWire::Written, 7, 65536)
                             << QByteArray("03" "00000007" "0000000000010000");
    // op 4, id 7, 4096 bytes written, the reason (length 8, "disk full").
    QTest::newRow("write failed") << TalklineWire::reply(TalklineWire::WriteFailed, 7, 4096, "diskfull")
                                  << QByteArray("04" "00000007" "0000000000001000" "00000008" "6469736b66756c6c");
    // 131072 is 2 * 65536, the start of the third piece, and 0x20000 in hex.
    QTest::newRow("piece at 131072") << TalklineWire::pieceHeader(7, 131072) << QByteArray("00000007" "0000000000020000");
    // The private message lists the text before the name.
    QTest::newRow("private message fields") << TalklineWire::fields({"hello", "Boris"})
                                            << QByteArray("00000005" "68656c6c6f" "00000005" "426f726973");
}

void TestTalkline::wireBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, hex);
    // The expected side is written out by hand and does not come from the readers. A change made
    // to builders and readers alike would still pass a round trip, but it fails here.
    QCOMPARE(bytes.toHex(), hex);
}

void TestTalkline::safeFileName_data()
{
    QTest::addColumn<QByteArray>("offered");
    QTest::addColumn<QString>("name");
    // QtTest stores a bare string literal in a row as a QString, which suits the second column.
    // The first column needs an explicit QByteArray, or the types would not match.
    QTest::newRow("plain") << QByteArray("report.pdf") << "report.pdf";
    // The last '/' is at index 9, so mid(10) leaves "passwd" and the climbing part has no effect.
    QTest::newRow("climbing path: last part") << QByteArray("../../etc/passwd") << "passwd";
    QTest::newRow("windows path: last part") << QByteArray("C:\\x\\y.txt") << "y.txt";
    QTest::newRow("absolute path") << QByteArray("/home/op/.bashrc") << ".bashrc";
    QTest::newRow("utf-8") << QByteArray("отчёт.txt") << QString::fromUtf8("отчёт.txt");
    QTest::newRow("empty: refused") << QByteArray() << "";
    QTest::newRow("dot: refused") << QByteArray(".") << "";
    QTest::newRow("dot dot after a folder: refused") << QByteArray("dir/..") << "";
    QTest::newRow("trailing slash: refused") << QByteArray("dir/") << "";
    QTest::newRow("line break: refused") << QByteArray("a\nb.txt") << "";
    // The hex escape ends at '[' because that is no hex digit, so the name holds the single
    // control character 0x1b followed by "[31m.txt".
    QTest::newRow("escape: refused") << QByteArray("a\x1b[31m.txt") << "";
}

void TestTalkline::safeFileName()
{
    QFETCH(QByteArray, offered);
    QFETCH(QString, name);
    // A refused name comes back as a null QString while the row holds an empty one; QString
    // compares the two as equal.
    QCOMPARE(TalklineWire::safeFileName(offered), name);
}

// ---------------------------------------------------------------------------------------------

void TestTalkline::twoUsers()
{
    // Both dialogs share this one prompter, so the recorded questions and boxes are those of Anna
    // and Boris together.
    ClientPrompter::setActive(&prompter);
    relay.reset(new Relay);
    anna.reset(new ChatDialog);
    boris.reset(new ChatDialog);
    relay->join(QStringLiteral("Anna"), anna.get());
    relay->join(QStringLiteral("Boris"), boris.get());
    // The order matters: Anna gets row 0 of the list and Boris row 1, and offer() picks its
    // recipient by row number.
    anna->RegisterUsers({"Anna", "Boris"});
    boris->RegisterUsers({"Anna", "Boris"});
}

// Plays Anna's clicks from choosing Boris to "Send". When it returns, the offer is with the relay
// but not yet delivered, because delivery waits for the event loop. A test can therefore still
// change the relay or the limits before Boris sees it. Null means the source file or the window
// could not be made.
FileTransferWindow* TestTalkline::offer(const QByteArray& content, const QString& offeredName)
{
    // The receiving folder is separate from the source's folder, so Anna's own copy never appears
    // in the listings of "out".
    QDir(files().path()).mkpath(QStringLiteral("out"));
    const QString source = files().filePath(offeredName);
    QFile f(source);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return nullptr;
    // Closing flushes the buffered bytes to disk, so the window finds the full size when it opens
    // the file.
    f.close();
    auto* list = anna->findChild<QListWidget*>(QStringLiteral("listWidget"));
    list->setCurrentRow(1); // Boris
    anna->FileAction()->trigger();
    auto* window = topLevel<FileTransferWindow>(QStringLiteral("FileTransferWindow"));
    if (!window)
        return nullptr;
    // Has to be set before the click, because selectFile takes its path from the prompter straight
    // away.
    prompter.openFile = source;
    window->findChild<QPushButton*>(QStringLiteral("selectFile"))->click();
    window->findChild<QPushButton*>(QStringLiteral("sendButton"))->click();
    return window;
}

// Brings a transfer to a fixed middle point that the tests of cancelling, leaving and stalling
// start from. On return the relay is still holding, so neither window learns anything more from
// the other until release().
FileTransferWindow* TestTalkline::halfSent(int stallMs)
{
    twoUsers();
    if (stallMs >= 0) {
        anna->setStallTimeout(stallMs);
        boris->setStallTimeout(stallMs);
    }
    prompter.answers = {true};
    prompter.folder = files().filePath(QStringLiteral("out"));
    // The sender may have four unacknowledged pieces, so it sends 4 * 65536 = 262144 bytes on
    // acceptance. The fourth switches holding on. The four deliveries already scheduled still
    // reach Boris, but his reports are held, so Anna sends no fifth piece.
    relay->holdAfterPieces = 4;
    FileTransferWindow* sender = offer(pattern(1 << 20), QStringLiteral("big.bin"));
    if (!sender)
        return nullptr;
    const auto halfway = [] {
        // The window appears only after Boris has accepted, so null means "not yet" here and the
        // wait goes on.
        FileRecieverWindow* w = topLevel<FileRecieverWindow>(QStringLiteral("FileRecieverWindow"));
        return w && w->received() == 4 * 65536;
    };
    return QTest::qWaitFor(halfway, 10000) ? sender : nullptr;
}

void TestTalkline::transfer_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("pieces");
    // 307200 = 4 * 65536 + 45056: five pieces, never more than four waiting.
    QTest::newRow("300 KiB in five pieces") << 307200 << QList<int>{65536, 65536, 65536, 65536, 45056};
    QTest::newRow("exactly one piece") << 65536 << QList<int>{65536};
    // With nothing to send, no report of a written piece can end the transfer; both sides still
    // have to reach their success texts and an empty file has to appear.
    QTest::newRow("empty file: no piece") << 0 << QList<int>();
}

void TestTalkline::transfer()
{
    QFETCH(int, size);
    QFETCH(QList<int>, pieces);
    twoUsers();
    prompter.answers = {true};
    prompter.folder = files().filePath(QStringLiteral("out"));
    const QByteArray content = pattern(size);
    // The QPointer turns null when the window is deleted, which the last check relies on.
    QPointer<FileTransferWindow> sender = offer(content, QStringLiteral("data.bin"));
    QVERIFY(sender);
    // Running the event loop here drives the whole exchange: offer, question, acceptance, pieces
    // and reports. Once the sender shows success, the checks on Boris's side follow without
    // another wait.
    QTRY_COMPARE_WITH_TIMEOUT(labelText(sender, "StatusLabel"), QStringLiteral("File has been successfully sent"), 20000);
    QCOMPARE(prompter.questions,
             QStringList{QStringLiteral("Anna wants to send you the file data.bin, size %1 bytes. Do you wish to accept it?").arg(size)});
    QFile got(files().filePath(QStringLiteral("out/data.bin")));
    QVERIFY(got.open(QIODevice::ReadOnly));
    QCOMPARE(got.readAll(), content);
    // Compares sizes and order: 307200 bytes must give four pieces of 65536 and then one of 45056,
    // neither merged nor split further.
    QCOMPARE(relay->pieceSizes, pieces);
    QVERIFY(relay->maxInFlight <= 4);
    auto* receiver = topLevel<FileRecieverWindow>(QStringLiteral("FileRecieverWindow"));
    QVERIFY(receiver);
    QCOMPARE(labelText(receiver, "label"), QStringLiteral("File Successfully recieved"));
    // Only the file itself is left in the folder: the temporary one became it.
    QCOMPARE(QDir(prompter.folder).entryList(QDir::Files | QDir::Hidden), QStringList{"data.bin"});
    QCOMPARE(sender->findChild<QPushButton*>(QStringLiteral("cancelButton"))->text(), QStringLiteral("Close"));
    sender->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!sender); // freed on close
}

// Rows that are refused for their name or size expect no question but one information box. Their
// scripted answer is Yes, so an offer that slipped past the check would be accepted and the row
// would fail.
void TestTalkline::offerRefused_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("maxSize");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QString>("folder"); // "" = the dialog cancelled
    QTest::addColumn<QString>("senderStatus");
    QTest::addColumn<int>("questions");
    QTest::addColumn<int>("boxes");
    const QString cancelled = QStringLiteral("Transfer has been cancelled by remote user");
    const QString waiting = QStringLiteral("Waiting for Boris to accept");
    QTest::newRow("No") << QByteArray("a.txt") << qint64(10) << qint64(1000) << QList<bool>{false} << "out" << cancelled << 1 << 0;
    // Accepting but giving no folder is neither a Yes nor a No to the sender: no reply goes out
    // and Anna's window keeps waiting.
    QTest::newRow("Yes, folder cancelled: neither") << QByteArray("a.txt") << qint64(10) << qint64(1000) << QList<bool>{true} << ""
                                                    << waiting << 1 << 0;
    QTest::newRow("name '..': refused unasked") << QByteArray("..") << qint64(10) << qint64(1000) << QList<bool>{true} << "out"
                                                << cancelled << 0 << 1;
    QTest::newRow("name with a control character") << QByteArray("a\tb") << qint64(10) << qint64(1000) << QList<bool>{true}
                                                   << "out" << cancelled << 0 << 1;
    // One byte over the limit of 1000, so the row fails if the comparison is off by more than
    // that.
    QTest::newRow("over MaxFileSize") << QByteArray("a.txt") << qint64(1001) << qint64(1000) << QList<bool>{true} << "out"
                                      << cancelled << 0 << 1;
    QTest::newRow("negative size") << QByteArray("a.txt") << qint64(-1) << qint64(1000) << QList<bool>{true} << "out"
                                   << cancelled << 0 << 1;
}

void TestTalkline::offerRefused()
{
    QFETCH(QByteArray, name);
    QFETCH(qint64, size);
    QFETCH(qint64, maxSize);
    QFETCH(QList<bool>, answers);
    QFETCH(QString, folder);
    QFETCH(QString, senderStatus);
    QFETCH(int, questions);
    QFETCH(int, boxes);
    twoUsers();
    boris->setMaxFileSize(maxSize);
    prompter.answers = answers;
    prompter.folder = folder.isEmpty() ? QString() : files().filePath(folder);
    // Anna's real window offers a.txt of 10 bytes; its offer step is replaced by the row's.
    relay->hold = true; // Anna's own offer is replaced by the row's
    QPointer<FileTransferWindow> sender = offer(QByteArray(10, 'x'), QStringLiteral("a.txt"));
    QVERIFY(sender);
    // Drops the real offer. The replacement below reuses the window's transferId(), without which
    // Anna's window would not take Boris's reply as its own.
    relay->held.clear();
    relay->hold = false;
    const QByteArray step = v11([&](QDataStream& s) {
        s << QByteArray("FileSendRequest") << QByteArray("Anna") << TalklineWire::offer(sender->transferId(), name, size);
    });
    prompter.questions.clear();
    // Delivered by a direct call, so the prompter has been asked by the time it returns. Boris's
    // reply still travels through the relay and needs the event loop.
    boris->takeBusMessage(step);
    QTRY_COMPARE_WITH_TIMEOUT(labelText(sender, "StatusLabel"), senderStatus, 10000);
    // In the "waiting" row the status is right at the first look. The extra 50 ms give a wrongly
    // sent reply time to arrive before the status is compared again.
    QTest::qWait(50);
    QCOMPARE(labelText(sender, "StatusLabel"), senderStatus);
    QCOMPARE(prompter.questions.size(), questions);
    QCOMPARE(prompter.boxes.size(), boxes);
    QVERIFY(!topLevel<FileRecieverWindow>(QStringLiteral("FileRecieverWindow")));
}

void TestTalkline::replaceAsked_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("replace: No keeps the old file") << false;
    QTest::newRow("replace: Yes") << true;
}

void TestTalkline::replaceAsked()
{
    QFETCH(bool, replace);
    twoUsers();
    QDir(files().path()).mkpath(QStringLiteral("out"));
    prompter.folder = files().filePath(QStringLiteral("out"));
    {
        QFile old(files().filePath(QStringLiteral("out/b.txt")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // The first answer accepts the offer, the second answers whether the existing file may be
    // replaced.
    prompter.answers = {true, replace};
    QPointer<FileTransferWindow> sender = offer("new content", QStringLiteral("b.txt"));
    QVERIFY(sender);
    const QString status = replace ? QStringLiteral("File has been successfully sent")
                                   : QStringLiteral("Transfer has been cancelled by remote user");
    QTRY_COMPARE_WITH_TIMEOUT(labelText(sender, "StatusLabel"), status, 10000);
    // Both rows must have asked twice. Without this check, a No row that was refused for another
    // reason would look the same.
    QCOMPARE(prompter.questions.size(), 2);
    QFile got(files().filePath(QStringLiteral("out/b.txt")));
    QVERIFY(got.open(QIODevice::ReadOnly));
    QCOMPARE(got.readAll(), replace ? QByteArray("new content") : QByteArray("old"));
}

void TestTalkline::badPieces_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<int>("idShift");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("stops");
    // The accepted transfer announces 100 bytes from Anna.
    QTest::newRow("another sender: ignored") << QByteArray("Mallory") << 0 << qint64(0) << 10 << false;
    QTest::newRow("another id: ignored") << QByteArray("Anna") << 1 << qint64(0) << 10 << false;
    // 0 + 101 is one byte more than the 100 announced.
    QTest::newRow("beyond the announced size: stops") << QByteArray("Anna") << 0 << qint64(0) << 101 << true;
    // The piece would fit, since 50 + 10 is below 100, but the next byte expected is 0; writing it
    // would leave a gap.
    QTest::newRow("out of order: stops") << QByteArray("Anna") << 0 << qint64(50) << 10 << true;
    // An empty piece at the right offset would never move the transfer forward, so it counts as an
    // error.
    QTest::newRow("empty piece: stops") << QByteArray("Anna") << 0 << qint64(0) << 0 << true;
}

// Boris gets an offer and then one crafted piece by direct calls, so the results can be checked
// without running the event loop. Anna has no sending window here; her name and the id are all
// that Boris knows of the sender.
void TestTalkline::badPieces()
{
    QFETCH(QByteArray, from);
    QFETCH(int, idShift);
    QFETCH(qint64, offset);
    QFETCH(int, bytes);
    QFETCH(bool, stops);
    twoUsers();
    QDir(files().path()).mkpath(QStringLiteral("out"));
    prompter.folder = files().filePath(QStringLiteral("out"));
    prompter.answers = {true};
    const quint32 id = 4242;
    relay->hold = true; // Boris's answers stay with the relay
    boris->takeBusMessage(v11([&](QDataStream& s) {
        s << QByteArray("FileSendRequest") << QByteArray("Anna") << TalklineWire::offer(id, "c.bin", 100);
    }));
    auto* receiver = topLevel<FileRecieverWindow>(QStringLiteral("FileRecieverWindow"));
    QVERIFY(receiver);
    // Removes what Boris sent on accepting, so held.size() below counts just what the piece
    // caused.
    relay->held.clear();
    boris->takeBusMessage(v11([&](QDataStream& s) {
        s << QByteArray("FilePice") << from << TalklineWire::pieceHeader(id + quint32(idShift), offset)
          << QByteArray(bytes, 'z');
    }));
    QCOMPARE(receiver->state() == FileRecieverWindow::State::Stopped, stops);
    // A refused piece must not be written even in part: the counter stays at 0 in all five rows.
    QCOMPARE(receiver->received(), qint64(0));
    // A stop tells the sender (a refusal of that id); an ignored piece sends nothing.
    QCOMPARE(relay->held.size(), stops ? 1 : 0);
    if (stops) {
        QVERIFY(labelText(receiver, "label").startsWith(QLatin1String("The transfer was stopped")));
        // The temporary file is gone as soon as the transfer stops, not when the window is closed.
        QCOMPARE(QDir(prompter.folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

void TestTalkline::cancelled_data()
{
    QTest::addColumn<bool>("bySender");
    QTest::newRow("sender cancels") << true;
    QTest::newRow("receiver cancels") << false;
}

// Cancels at the halfway point and checks the other side's window. The relay is holding at that
// moment, so the cancel queues behind Boris's reports and arrives on release().
void TestTalkline::cancelled()
{
    QFETCH(bool, bySender);
    // Four pieces reach Boris; his reports and everything after stay with the relay.
    QPointer<FileTransferWindow> sender = halfSent();
    QVERIFY(sender);
    QPointer<FileRecieverWindow> receiver = topLevel<FileRecieverWindow>(QStringLiteral("FileRecieverWindow"));
    QVERIFY(receiver);
    if (bySender)
        sender->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    else
        receiver->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    // The two pointers have different types, so one is cast to QWidget* to give the conditional a
    // common type.
    QWidget* other = bySender ? static_cast<QWidget*>(receiver.data()) : sender.data();
    QVERIFY(other);
    // pieceSizes already holds four entries. Without this reset, the first step relayed after
    // release() would switch holding on again.
    relay->holdAfterPieces = -1;
    relay->release();
    const char* label = bySender ? "label" : "StatusLabel";
    QTRY_COMPARE_WITH_TIMEOUT(labelText(other, label), QStringLiteral("Transfer has been cancelled by remote user"), 10000);
    // Gives steps still under way time to arrive, so a late piece that recreated a file would be
    // seen.
    QTest::qWait(100);
    // Nothing of the file is left in the folder, not even the temporary one.
    QCOMPARE(QDir(prompter.folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    // Less than the full 16 pieces proves that the transfer was cut short. The number is not
    // fixed: when Boris cancels, his earlier reports reach Anna before the refusal and can each
    // let another piece go.
    QVERIFY(relay->pieceSizes.size() < 16);
}


void TestTalkline::peerGone_data()
{
    QTest::addColumn<bool>("senderDrops");
    QTest::addColumn<QString>("senderText");
    QTest::addColumn<QString>("receiverText");
    QTest::newRow("the receiver's link drops")
        << false << QStringLiteral("Boris has left the chat: the transfer was stopped")
        << QStringLiteral("The link to the server was lost: the transfer was stopped");
    QTest::newRow("the sender's link drops")
        << true << QStringLiteral("The link to the server was lost: the transfer was stopped")
        << QStringLiteral("Anna has left the chat: the transfer was stopped");
}

// Both windows end, each with what happened, and nothing of the file stays behind.
void TestTalkline::peerGone()
{
    QFETCH(bool, senderDrops);
    QFETCH(QString, senderText);
    QFETCH(QString, receiverText);
    QPointer<FileTransferWindow> sender = halfSent();
    QVERIFY(sender);
    QPointer<FileRecieverWindow> receiver = topLevel<FileRecieverWindow>(QStringLiteral("FileRecieverWindow"));
    // One side loses its link; the other learns of it from a user list in which the peer is
    // missing. The relay still holds, so neither text can come from a cancel message of the other
    // window.
    if (senderDrops) {
        anna->shitHappens();
        boris->RegisterUsers({"Boris"});
    } else {
        boris->shitHappens();
        anna->RegisterUsers({"Anna"});
    }
    // No wait is needed, because both calls above end the transfers before they return. The folder
    // check below depends on that too.
    QCOMPARE(labelText(sender, "StatusLabel"), senderText);
    QCOMPARE(labelText(receiver, "label"), receiverText);
    QCOMPARE(sender->state(), FileTransferWindow::State::Stopped);
    QCOMPARE(receiver->state(), FileRecieverWindow::State::Stopped);
    QCOMPARE(QDir(prompter.folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The relay keeps everything after four pieces for good: both sides give up after the stall time.
void TestTalkline::stalled()
{
    // The texts give whole seconds, so 300 ms appears as "0 s" in both expected messages.
    QPointer<FileTransferWindow> sender = halfSent(300);
    QVERIFY(sender);
    QPointer<FileRecieverWindow> receiver = topLevel<FileRecieverWindow>(QStringLiteral("FileRecieverWindow"));
    QTRY_COMPARE_WITH_TIMEOUT(labelText(sender, "StatusLabel"), QStringLiteral("No answer from Boris for 0 s: the transfer was stopped"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(labelText(receiver, "label"), QStringLiteral("No data from Anna for 0 s: the transfer was stopped"), 20000);
    QCOMPARE(QDir(prompter.folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Boris's disk takes no more than 100,000 bytes: Anna is told he could not write it, and why.
void TestTalkline::receiverCannotWrite()
{
    twoUsers();
    prompter.answers = {true};
    prompter.folder = files().filePath(QStringLiteral("out"));
    // offer() writes the 300000-byte source before the limit below exists. Afterwards the file is
    // only read, and a file size limit does not affect reading.
    QPointer<FileTransferWindow> sender = offer(pattern(300000), QStringLiteral("big.bin"));
    QVERIFY(sender);
    // From here on (the offer is still on its way) no file of this process grows past 100,000 bytes.
    struct Limit
    {
        // The limits as found, for the destructor to put back. `set` stays false when either call
        // failed, and then nothing is restored.
        struct rlimit before;
        bool set = false;
        Limit()
        {
            // Growing a file past the limit raises SIGXFSZ, which ends the process by default.
            // Ignored, it lets the write fail with an error that the receiver can report.
            signal(SIGXFSZ, SIG_IGN);
            if (getrlimit(RLIMIT_FSIZE, &before) != 0)
                return;
            // Only the soft limit is lowered. The hard limit stays, so an ordinary process may
            // raise the soft one again. 100000 falls inside the second piece: the first ends at
            // 65536, the second would end at 131072.
            struct rlimit small = before;
            small.rlim_cur = 100000;
            set = setrlimit(RLIMIT_FSIZE, &small) == 0;
        }
        // Runs on every way out, including the early return of a failed check, so later tests can
        // write large files again.
        ~Limit()
        {
            if (set)
                setrlimit(RLIMIT_FSIZE, &before);
        }
    } limit;
    QVERIFY(limit.set);
    QTRY_VERIFY_WITH_TIMEOUT(sender->state() == FileTransferWindow::State::Stopped, 20000);
    const QString text = labelText(sender, "StatusLabel");
    // The prefix is 32 characters long, so a longer text proves that a reason follows it.
    QVERIFY2(text.startsWith(QStringLiteral("Boris could not write the file: ")) && text.size() > 32, qPrintable(text));
    FileRecieverWindow* receiver = topLevel<FileRecieverWindow>(QStringLiteral("FileRecieverWindow"));
    QVERIFY(receiver);
    QVERIFY(labelText(receiver, "label").startsWith(QStringLiteral("The file cannot be written: ")));
    QCOMPARE(QDir(prompter.folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A paste longer than the line takes is cut, and the chat says so.
void TestTalkline::longLineSaysSo()
{
    ChatDialog chat;
    auto* line = chat.findChild<QLineEdit*>(QStringLiteral("lineEdit"));
    auto* view = chat.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    line->setFocus();
    // The line now holds 101 characters, well within the limit, and no notice may have appeared
    // yet.
    line->insert(QString(100, QLatin1Char('a')));
    QTest::keyClicks(line, QStringLiteral("b"));
    QCOMPARE(view->toPlainText(), QString());
    QGuiApplication::clipboard()->setText(QString(40000, QLatin1Char('c')));
    // Pasting 40000 characters after 101 leaves room for 32767 - 101 = 32666 of them; the rest is
    // cut and the notice appears once.
    QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(line->text().size(), 32767);
    QCOMPARE(view->toPlainText(), QStringLiteral("A message holds at most 32767 characters: the rest of the text was not taken"));
}

// ---------------------------------------------------------------------------------------------

QObject* TestTalkline::plugin() const
{
    // Looked up through the host each time, so no pointer outlives a fixture. Null when the
    // plug-in was not loaded, which loginSequence() checks before it uses the result.
    for (VeltPlugin* p : qAsConst(*fixture->host->GetPlugins()))
        if (p->plugin->Name() == QLatin1String("Talkline"))
            return p->object;
    return nullptr;
}

QByteArray TestTalkline::sentData(const QByteArray& command) const
{
    QObject* connection = nullptr;
    for (VeltPlugin* p : qAsConst(*fixture->host->GetPlugins()))
        if (p->plugin->Name() == QLatin1String("Connection"))
            connection = p->object;
    QByteArray d;
    QMetaObject::invokeMethod(connection, "sentData", Q_RETURN_ARG(QByteArray, d), Q_ARG(QByteArray, command));
    return d;
}

void TestTalkline::busMessage(const QByteArray& data, const QByteArray& channel)
{
    // The plug-in gets copies, so whatever it does with its arguments leaves the caller's data
    // alone.
    QByteArray c = channel, d = data;
    qobject_cast<PluginInterface*>(plugin())->MessageFromServer(c, d);
}

void TestTalkline::loginSequence_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<bool>("login");
    QTest::newRow("host and port") << QByteArray("10.0.0.1:8810") << true;
    QTest::newRow("host only") << QByteArray("gate") << true;
    // A colon without a host in front counts as no address, like an empty string.
    QTest::newRow("colon only: nothing") << QByteArray(":") << false;
    QTest::newRow("empty: nothing") << QByteArray() << false;
}

// Follows the start of a session: the server address triggers the login, and the hub's "Login"
// answer brings the own name and triggers the request for the user list.
void TestTalkline::loginSequence()
{
    QFETCH(QByteArray, address);
    QFETCH(bool, login);
    fixture.reset(new HostFixture);
    QVERIFY(fixture->start({{QStringLiteral("connection"), QStringLiteral("a_connection.so")},
                            {QStringLiteral(TALKLINE_PLUGIN), QStringLiteral("libTalkline.so")}}));
    QVERIFY(plugin());
    fixture->host->GetKernelNotifyer()->OnConnectToServer(address);
    const QStringList calls = probe::callsOf(QStringLiteral("Connection"));
    // Compared with the column instead of merely required, so the rows without a host prove that
    // no login goes out.
    QCOMPARE(calls.contains(QStringLiteral("SetCommand:ChatServer1/Chat_Login")), login);
    if (!login)
        return;
    QCOMPARE(sentData("Chat_Login"), QByteArray());
    // The name is Cyrillic, which also checks that it is decoded as UTF-8.
    busMessage(v11([](QDataStream& s) { s << QByteArray("Login") << QByteArray("Анна"); }));
    QVERIFY(probe::callsOf(QStringLiteral("Connection")).contains(QStringLiteral("SetCommand:ChatServer1/Chat_All_Users")));
    QCOMPARE(sentData("Chat_All_Users"), QByteArray());
    QString own;
    QWidget* chat = qobject_cast<PluginInterface*>(plugin())->CentralTab();
    // Called by name, because the host hands the tab out as a plain QWidget.
    QVERIFY(QMetaObject::invokeMethod(chat, "OwnName", Q_RETURN_ARG(QString, own)));
    QCOMPARE(own, QStringLiteral("Анна"));
}

void TestTalkline::participants()
{
    ChatDialog d;
    auto* list = d.findChild<QListWidget*>(QStringLiteral("listWidget"));
    auto* view = d.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    auto names = [list] {
        QStringList n;
        for (int i = 0; i < list->count(); ++i)
            n << list->item(i)->text();
        return n;
    };
    auto users = [](const QList<QByteArray>& l) {
        return v11([&](QDataStream& s) { s << QByteArray("ListUsers") << l; });
    };
    // The repeated name must appear once in the list and be announced once.
    d.takeBusMessage(users({"Anna", "Boris", "Boris"}));
    QCOMPARE(names(), (QStringList{"Anna", "Boris"}));
    QCOMPARE(view->toPlainText(), QStringLiteral("* Anna has joined\n* Boris has joined"));
    // Another order: nothing announced, the new order kept, the shown order unchanged.
    d.takeBusMessage(users({"Boris", "Anna"}));
    // One line break means still two lines, so the reordered list announced nothing.
    QCOMPARE(view->toPlainText().count(QLatin1Char('\n')), 1);
    QCOMPARE(d.Participants(), (QList<QByteArray>{"Boris", "Anna"}));
    QCOMPARE(names(), (QStringList{"Anna", "Boris"}));
    // One new name: one line.
    d.takeBusMessage(users({"Boris", "Anna", "Вера"}));
    QVERIFY(view->toPlainText().endsWith(QStringLiteral("\n* Вера has joined")));
    // Leaving: a name not in the list adds nothing.
    d.takeBusMessage(v11([](QDataStream& s) { s << QByteArray("UserExits") << QByteArray("Nobody"); }));
    QCOMPARE(view->toPlainText().count(QLatin1Char('\n')), 2);
    d.takeBusMessage(v11([](QDataStream& s) { s << QByteArray("UserExits") << QByteArray("Boris"); }));
    QVERIFY(view->toPlainText().endsWith(QStringLiteral("\n* Boris has left")));
    QCOMPARE(names(), (QStringList{"Anna", "Вера"}));
    QCOMPARE(d.Participants(), (QList<QByteArray>{"Anna", "Вера"}));
    // A list whose count promises more than the bytes hold: the names present, nothing reserved.
    QByteArray lying = users({"Anna", "Вера"});
    // The message starts with a 4-byte length and the 9 bytes of "ListUsers", so offset 13 is the
    // list's element count. It now claims 2147483647 names while two follow.
    qToBigEndian(quint32(0x7FFFFFFF), lying.data() + 4 + 9);
    d.takeBusMessage(lying);
    QCOMPARE(d.Participants(), (QList<QByteArray>{"Anna", "Вера"}));
}

void TestTalkline::messagesShownPlain()
{
    ChatDialog d;
    auto* view = d.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    auto message = [](const QByteArray& from, const QByteArray& text) {
        return v11([&](QDataStream& s) { s << QByteArray("Message") << from << text; });
    };
    // Markup in the name and in the text must come out as typed. Had the view interpreted it, the
    // tags would be missing from toPlainText().
    d.takeBusMessage(message("<b>Boris</b>", "<img src=x> & <i>hi</i>"));
    // A table sits between an empty block before and after it.
    const QString shown = view->toPlainText().trimmed();
    QVERIFY2(QRegularExpression(QStringLiteral("^<\\d\\d:\\d\\d:\\d\\d <b>Boris</b>> \\n<img src=x> & <i>hi</i>$"))
                 .match(shown).hasMatch(), qPrintable(shown));
    // Empty sender or text, another kind, another identifier: nothing.
    d.takeBusMessage(message("", "x"));
    d.takeBusMessage(message("Boris", ""));
    d.takeBusMessage(v11([](QDataStream& s) { s << QByteArray("Shout") << QByteArray("Boris") << QByteArray("x"); }));
    d.takeBusMessage(message("Boris", QByteArray())); // missing field
    QCOMPARE(view->toPlainText().trimmed(), shown);
}

void TestTalkline::sendingMessages()
{
    fixture.reset(new HostFixture);
    QVERIFY(fixture->start({{QStringLiteral("connection"), QStringLiteral("a_connection.so")},
                            {QStringLiteral(TALKLINE_PLUGIN), QStringLiteral("libTalkline.so")}}));
    QWidget* chat = qobject_cast<PluginInterface*>(plugin())->CentralTab();
    auto* line = chat->findChild<QLineEdit*>(QStringLiteral("lineEdit"));
    // Return on an empty line must not send a message.
    QTest::keyClick(line, Qt::Key_Return);
    QVERIFY(!probe::callsOf(QStringLiteral("Connection")).contains(QStringLiteral("SetCommand:ChatServer1/Chat_Message")));
    line->setText(QStringLiteral("привет"));
    QTest::keyClick(line, Qt::Key_Return);
    // One QByteArray: length 12, the UTF-8 bytes of "привет".
    QCOMPARE(sentData("Chat_Message").toHex(), QByteArray("0000000c") + QString::fromUtf8("привет").toUtf8().toHex());
    QCOMPARE(line->text(), QString());
    // Not shown until the hub echoes it.
    QCOMPARE(chat->findChild<QTextEdit*>(QStringLiteral("textEdit"))->toPlainText(), QString());
    // A bus message under another identifier changes nothing.
    busMessage(v11([](QDataStream& s) { s << QByteArray("Message") << QByteArray("B") << QByteArray("x"); }), "Other");
    QCOMPARE(chat->findChild<QTextEdit*>(QStringLiteral("textEdit"))->toPlainText(), QString());
    // The same bytes under the chat's own identifier do appear, so it was the identifier that kept
    // the earlier message out.
    busMessage(v11([](QDataStream& s) { s << QByteArray("Message") << QByteArray("B") << QByteArray("x"); }));
    QVERIFY(chat->findChild<QTextEdit*>(QStringLiteral("textEdit"))->toPlainText().trimmed().endsWith(QStringLiteral("B> \nx")));
}

void TestTalkline::privateWindows()
{
    fixture.reset(new HostFixture);
    QVERIFY(fixture->start({{QStringLiteral("connection"), QStringLiteral("a_connection.so")},
                            {QStringLiteral(TALKLINE_PLUGIN), QStringLiteral("libTalkline.so")}}));
    QWidget* chat = qobject_cast<PluginInterface*>(plugin())->CentralTab();
    // The dialog must know its own name before the list arrives at the first check: the double
    // click on row 0 is ignored because Anna is the user herself.
    busMessage(v11([](QDataStream& s) { s << QByteArray("Login") << QByteArray("Anna"); }));
    busMessage(v11([](QDataStream& s) { s << QByteArray("ListUsers") << QList<QByteArray>{"Anna", "Boris"}; }));
    auto* list = chat->findChild<QListWidget*>(QStringLiteral("listWidget"));
    // Double click on the own entry, and "Message" with nothing selected: no window.
    QMetaObject::invokeMethod(chat, "doubleClicked", Q_ARG(QModelIndex, list->model()->index(0, 0)));
    QMetaObject::invokeMethod(chat, "privateMsgClick");
    QVERIFY(!topLevel<QWidget>(QStringLiteral("PrivateMessageForm")));
    list->setCurrentRow(1);
    QMetaObject::invokeMethod(chat, "privateMsgClick");
    QPointer<QWidget> form = topLevel<QWidget>(QStringLiteral("PrivateMessageForm"));
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("->Boris"));
    form->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("hi"));
    form->findChild<QPushButton*>(QStringLiteral("SendButton"))->click();
    // Text first, then the name.
    QCOMPARE(sentData("Chat_Private_Message").toHex(), QByteArray("00000002" "6869" "00000005" "426f726973"));
    // The sent form was closed by its button; delivering the posted deletion shows that it is
    // freed and not just hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!form);
    // Two messages from one sender: two windows, texts as plain text, an empty one too.
    busMessage(v11([](QDataStream& s) { s << QByteArray("PrivateMessage") << QByteArray("Boris") << QByteArray("<b>x</b>"); }));
    busMessage(v11([](QDataStream& s) { s << QByteArray("PrivateMessage") << QByteArray("Boris") << QByteArray(); }));
    QList<QWidget*> inputs;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("InputPrivateMessage") && w->isVisible())
            inputs << w;
    QCOMPARE(inputs.size(), 2);
    QStringList texts;
    for (QWidget* w : inputs) {
        QCOMPARE(w->windowTitle(), QStringLiteral("<- Boris"));
        texts << w->findChild<QPlainTextEdit*>()->toPlainText();
    }
    // The order of topLevelWidgets() is not fixed, so the texts are sorted before they are
    // compared; the empty one comes first.
    texts.sort();
    QCOMPARE(texts, (QStringList{"", "<b>x</b>"}));
    // "Send" in a received window opens an answer window to the sender and closes itself.
    inputs.first()->findChild<QPushButton*>(QStringLiteral("ReplyButton"))->click();
    QPointer<QWidget> answer = topLevel<QWidget>(QStringLiteral("PrivateMessageForm"));
    QVERIFY(answer);
    QCOMPARE(answer->windowTitle(), QStringLiteral("->Boris"));
    // Nothing of it in the common view.
    QVERIFY(!chat->findChild<QTextEdit*>(QStringLiteral("textEdit"))->toPlainText().contains(QLatin1String("<b>x</b>")));
}

// A lost link is treated as everyone leaving: one line per participant, then the notice, and an
// empty list.
void TestTalkline::connectionLost()
{
    fixture.reset(new HostFixture);
    QVERIFY(fixture->start({{QStringLiteral("connection"), QStringLiteral("a_connection.so")},
                            {QStringLiteral(TALKLINE_PLUGIN), QStringLiteral("libTalkline.so")}}));
    QWidget* chat = qobject_cast<PluginInterface*>(plugin())->CentralTab();
    busMessage(v11([](QDataStream& s) { s << QByteArray("ListUsers") << QList<QByteArray>{"Anna", "Boris"}; }));
    fixture->host->GetKernelNotifyer()->OnConnectionStateChanged(true, QStringLiteral("up"));
    auto* view = chat->findChild<QTextEdit*>(QStringLiteral("textEdit"));
    QCOMPARE(view->toPlainText(), QStringLiteral("* Anna has joined\n* Boris has joined"));
    fixture->host->GetKernelNotifyer()->OnConnectionStateChanged(false, QStringLiteral("down"));
    const QStringList lines = view->toPlainText().split(QLatin1Char('\n'));
    // Two joined, two left and one notice make five lines; coming online added none.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(QSet<QString>(lines.begin() + 2, lines.begin() + 4),
             (QSet<QString>{"* Anna has left", "* Boris has left"}));
    QCOMPARE(lines.last(), QStringLiteral("Disconnected from server"));
    QCOMPARE(chat->findChild<QListWidget*>(QStringLiteral("listWidget"))->count(), 0);
    // The next list announces everyone again.
    busMessage(v11([](QDataStream& s) { s << QByteArray("ListUsers") << QList<QByteArray>{"Anna"}; }));
    QVERIFY(view->toPlainText().endsWith(QStringLiteral("\n* Anna has joined")));
}

// A shared desk: what the last user read, wrote or was sending is gone for the next one; a lost
// link keeps the lines.
void TestTalkline::anotherUserLogsIn()
{
    fixture.reset(new HostFixture);
    QVERIFY(fixture->start({{QStringLiteral("connection"), QStringLiteral("a_connection.so")},
                            {QStringLiteral(TALKLINE_PLUGIN), QStringLiteral("libTalkline.so")}}));
    auto* talkline = qobject_cast<PluginInterface*>(plugin());
    QWidget* chat = talkline->CentralTab();
    busMessage(v11([](QDataStream& s) { s << QByteArray("Login") << QByteArray("Anna"); }));
    busMessage(v11([](QDataStream& s) { s << QByteArray("ListUsers") << QList<QByteArray>{"Anna", "Boris"}; }));
    busMessage(v11([](QDataStream& s) { s << QByteArray("Message") << QByteArray("Boris") << QByteArray("hello"); }));
    busMessage(v11([](QDataStream& s) { s << QByteArray("PrivateMessage") << QByteArray("Boris") << QByteArray("secret"); }));
    auto* received = topLevel<QWidget>(QStringLiteral("InputPrivateMessage"));
    QVERIFY(received);
    // The answer window opened from the received one, and a file being chosen for Boris.
    received->findChild<QPushButton*>(QStringLiteral("ReplyButton"))->click();
    QVERIFY(topLevel<QWidget>(QStringLiteral("PrivateMessageForm")));
    auto* list = chat->findChild<QListWidget*>(QStringLiteral("listWidget"));
    list->setCurrentRow(1);
    QMetaObject::invokeMethod(chat, "fileClick");
    QVERIFY(topLevel<QWidget>(QStringLiteral("FileTransferWindow")));
    chat->findChild<QLineEdit*>(QStringLiteral("lineEdit"))->setText(QStringLiteral("draft"));
    auto* view = chat->findChild<QTextEdit*>(QStringLiteral("textEdit"));

    // The first call ends the link and must keep the conversation. The second ends the user's
    // session and must remove it; the checks in between tell the two apart.
    talkline->SessionEnded(PluginInterface::SessionEnd::LinkEnded);
    QVERIFY(view->toPlainText().contains(QLatin1String("hello")));

    talkline->SessionEnded(PluginInterface::SessionEnd::UserChanged);
    // Windows closed by the session's end may still await deletion; this delivers it before the
    // checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(view->toPlainText(), QString());
    QCOMPARE(list->count(), 0);
    QCOMPARE(chat->findChild<QLineEdit*>(QStringLiteral("lineEdit"))->text(), QString());
    QCOMPARE(static_cast<ChatDialog*>(chat)->Participants(), QList<QByteArray>());
    QCOMPARE(static_cast<ChatDialog*>(chat)->OwnName(), QString());
    for (const char* kind : {"InputPrivateMessage", "PrivateMessageForm", "FileTransferWindow"})
        QVERIFY2(!topLevel<QWidget>(QLatin1String(kind)), kind);
    // The next user's chat goes on as usual.
    busMessage(v11([](QDataStream& s) { s << QByteArray("Login") << QByteArray("Carl"); }));
    busMessage(v11([](QDataStream& s) { s << QByteArray("ListUsers") << QList<QByteArray>{"Carl"}; }));
    // Compares the entire view, so a single line left from Anna's session would fail it.
    QCOMPARE(view->toPlainText(), QStringLiteral("* Carl has joined"));
}

// Another user at either end of a transfer: its window goes, and no part of the file stays.
void TestTalkline::anotherUserMidTransfer()
{
    QPointer<FileTransferWindow> sender = halfSent();
    QVERIFY(sender);
    QPointer<FileRecieverWindow> receiver = topLevel<FileRecieverWindow>(QStringLiteral("FileRecieverWindow"));
    QVERIFY(receiver);
    boris->endUserSession();
    // Null right after the call, with no deferred deletions delivered in between: endUserSession()
    // deletes the window at once.
    QVERIFY(!receiver);
    QCOMPARE(QDir(prompter.folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    // The relay is still holding, so Anna has heard nothing of Boris's end. Her window goes
    // because her own session ends.
    anna->endUserSession();
    QVERIFY(!sender);
}

// Creates the QApplication that the widgets need and runs the private slots. The include after it
// supplies the meta-object code of the test class, which must be declared before that point.
QTEST_MAIN(TestTalkline)
#include "tst_talkline.moc"
