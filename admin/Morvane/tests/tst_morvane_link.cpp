// The admin panel's gateway link against a loopback fake gateway: the login's frames byte for
// byte, the reader's step on odd frames, the state of one link not reaching the next, frames only
// the supervisor may send, why a link dropped, a gateway that never finishes its handshake,
// reading while a dialog is open, and the active-users table with its two commands.

#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QSslSocket>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTcpServer>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include "admin/Morvane/mwmorvane.h"
#include "admin/Morvane/testing/fakegatewaypanel.h"
#include "plugins/Linkgate/tests/fakegateway.h"
#include "renewal/renewal.h"

using fake::Certificates;
using fake::eventFrame;
using fake::v11;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray ping(qint16 head = 0)
{
    return eventFrame("Ping", "", "", head);
}

} // namespace

// Counts the message boxes shown and runs a step when one shows.
class ShowSpy : public QObject
{
public:
    int boxes = 0;
    std::function<void()> onShow;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched)) {
            ++boxes;
            if (onShow)
                onShow();
        }
        return false;
    }
};

class TestMorvaneLink : public QObject
{
    Q_OBJECT

private:
    Certificates certs;
    FakeGatewayPanel* fx = nullptr;

    int pongs() const { return fx->count("Pong"); }

    void openLink() { QVERIFY(fx->openLink()); }
    void loggedIn() { QVERIFY(fx->logIn()); }

private slots:
    void initTestCase()
    {
        QVERIFY2(certs.make(), qPrintable(certs.error));
    }

    void init()
    {
        fx = new FakeGatewayPanel(certs);
        QVERIFY2(fx->setUp(), qPrintable(fx->error));
        fx->newWindow();
    }

    void cleanup()
    {
        delete fx;
        fx = nullptr;
    }

    // Login, version check and scheme request, each frame as the gateway reads it.
    void loginFramesAreExact()
    {
        openLink();
        // length 57; "Autorization" (12); null receiver; data of 33 bytes: QString "ad",
        // QString "p", QString "Unknown" (no version.ini), bool true.
        QCOMPARE(fx->gateway.received.at(0).raw.toHex(),
                 hex("00000039 0000000c 4175746f72697a6174696f6e ffffffff 00000021"
                     " 00000004 00610064 00000002 0070 0000000e 0055006e006b006e006f0077006e 01")
                     .toHex());
        QVERIFY(fx->window->windowTitle().endsWith(QStringLiteral("[connected to 127.0.0.1]")));

        fx->gateway.send(eventFrame("Passwd_true", "", ""));
        QTRY_COMPARE(fx->gateway.received.size(), 3);
        // 4 + 17 + 4 + (4 + 3) = 32: "CheckProtocolVers", null receiver, "2.0"
        QCOMPARE(fx->gateway.received.at(1).raw.toHex(),
                 hex("00000020 00000011 436865636b50726f746f636f6c56657273 ffffffff 00000003 322e30").toHex());
        // 4 + 16 + 4 + 4 = 28: "GetSystemSetting", null receiver, null data
        QCOMPARE(fx->gateway.received.at(2).raw.toHex(),
                 hex("0000001c 00000010 47657453797374656d53657474696e67 ffffffff ffffffff").toHex());
        QVERIFY(fx->window->isLoggedIn());

        fx->gateway.send(eventFrame("CheckProtocolVers_true", "", ""));
        QTRY_COMPARE(fx->gateway.received.size(), 4);
        // 26 bytes: length 22, "Load_shema" (10), null receiver, null data
        QCOMPARE(fx->gateway.received.at(3).raw.toHex(),
                 hex("00000016 0000000a 4c6f61645f7368656d61 ffffffff ffffffff").toHex());
    }

    // Bytes that must neither stall the reader nor shift it off the next frame.
    void readerKeepsStep_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<int>("pongs");
        QTest::addColumn<bool>("linkStays");

        const QByteArray p = ping();
        QTest::newRow("one ping: an empty, not null, pong") << QList<QByteArray>{p} << 1 << true;
        QTest::newRow("two frames in one read") << QList<QByteArray>{p + p} << 2 << true;
        QTest::newRow("one frame in three pieces, the length split")
            << QList<QByteArray>{p.left(2), p.mid(2, 7), p.mid(9)} << 1 << true;
        QTest::newRow("three bytes, then the rest") << QList<QByteArray>{p.left(3), p.mid(3)} << 1 << true;
        QTest::newRow("ping with a zero byte and more in its name")
            << QList<QByteArray>{eventFrame(QByteArray("Ping\0xyz", 8), "", "")} << 1 << true;
        // "BusMessage" has no colour bytes: the ping right behind it must not lend them.
        QTest::newRow("bus message then ping")
            << QList<QByteArray>{eventFrame("BusMessage", "channel", "payload") + p} << 1 << true;
        QTest::newRow("length 0 then ping") << QList<QByteArray>{hex("00000000") + p} << 1 << true;
        // A ping whose body carries 5 bytes beyond its colour, then a plain one.
        QByteArray longPing = p;
        longPing[3] = char(longPing[3] + 5);
        longPing += "12345";
        QTest::newRow("surplus bytes then ping") << QList<QByteArray>{longPing + p} << 2 << true;
        // A body of 3 bytes cannot hold the fields: dropped whole.
        QTest::newRow("fields overrunning the frame then ping")
            << QList<QByteArray>{hex("00000003 616263") + p} << 1 << true;
        // 256 MB + 1 announced: the link goes, the ping behind it is not read.
        QTest::newRow("above 256 MB") << QList<QByteArray>{hex("10000001") + p} << 0 << false;
    }

    void readerKeepsStep()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(int, pongs);
        QFETCH(bool, linkStays);
        loggedIn();
        for (const QByteArray& piece : pieces) {
            fx->gateway.send(piece);
            QTest::qWait(30);
        }
        // A marker behind the bytes: once its answer is there, everything before it was read.
        if (linkStays) {
            fx->gateway.send(eventFrame("Ping", "", ""));
            QTRY_COMPARE_WITH_TIMEOUT(this->pongs(), pongs + 1, 5000);
            QCOMPARE(fx->gateway.commands("Pong").first().raw.toHex(),
                     hex("00000010 00000004 506f6e67 00000000 00000000").toHex());
            QVERIFY(fx->window->isLoggedIn());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!fx->window->isLoggedIn(), 5000);
            QVERIFY2(fx->window->lastDropReason().contains(QStringLiteral("256 MB")),
                     qPrintable(fx->window->lastDropReason()));
            QCOMPARE(this->pongs(), 0);
        }
    }

    // A frame half read and the version check of a link that is gone spoil nothing of the next.
    void stateIsResetPerAttempt()
    {
        loggedIn();
        fx->gateway.send(hex("00000030 0000"));
        QTest::qWait(50);
        fx->window->CloseAdminSocket();
        QTRY_VERIFY(!fx->window->isLoggedIn());
        for (QTimer* t : fx->window->findChildren<QTimer*>())
            QVERIFY2(!(t->isSingleShot() && t->isActive() && t->interval() == 5000), "version check outlived the link");

        fx->gateway.received.clear();
        loggedIn();
        fx->gateway.send(ping());
        QTRY_COMPARE(pongs(), 1);
        QVERIFY(!fx->prompter.boxes.join(' ').contains(QStringLiteral("Server does not answer")));
    }

    void versionCheck_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("box");
        QTest::newRow("refused") << QByteArray("CheckProtocolVers_false")
                                 << QStringLiteral("Check protocol version|Server does not support this version (2.0)");
        QTest::newRow("no answer within 5 s") << QByteArray()
                                              << QStringLiteral("Check protocol version|Server does not answer");
    }

    void versionCheck()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, box);
        loggedIn();
        if (!answer.isEmpty())
            fx->gateway.send(eventFrame(answer, "", ""));
        QTRY_COMPARE_WITH_TIMEOUT(fx->prompter.boxes, QStringList{box}, 15000);
        QVERIFY(!fx->window->isLoggedIn());
        QVERIFY(fx->window->windowTitle().endsWith(QStringLiteral("[disconnected]")));
        QVERIFY(fx->gateway.commands("Load_shema").isEmpty());
    }

    // "&Open" then cancel drops a link that was up; closing the login dialog opens no link,
    // sends nothing and leaves the title disconnected.
    void openCancelledOrLoginClosed()
    {
        loggedIn();
        fx->prompter.hostAccepted = false;
        fx->window->Open();
        QVERIFY(!fx->window->isLoggedIn());
        QVERIFY(fx->window->windowTitle().endsWith(QStringLiteral("[disconnected]")));
        QCOMPARE(fx->window->connectionString(), QString());

        fx->prompter.hostAccepted = true;
        fx->prompter.loginAccepted = false;
        const int encrypted = fx->gateway.encryptedCount;
        fx->window->Open();
        QTRY_COMPARE(fx->prompter.loginAsked, 2);
        QTest::qWait(300);
        QCOMPARE(fx->gateway.encryptedCount, encrypted);
        QCOMPARE(fx->count("Autorization"), 1);
        QVERIFY(fx->window->windowTitle().endsWith(QStringLiteral("[disconnected]")));
    }

    // The supervisor closes a link that stays without a login: the login is typed before the link
    // opens, however long it takes, and goes out on the link opened after it.
    void slowLoginTypedBeforeTheLinkOpens()
    {
        int encryptedWhileTyping = -1;
        fx->prompter.onLogin = [this, &encryptedWhileTyping] {
            QTest::qWait(1500);
            encryptedWhileTyping = fx->gateway.encryptedCount;
        };
        fx->window->Open();
        QTRY_COMPARE_WITH_TIMEOUT(fx->count("Autorization"), 1, 15000);
        QCOMPARE(encryptedWhileTyping, 0);
        QCOMPARE(fx->gateway.encryptedCount, 1);
        QCOMPARE(fx->prompter.loginAsked, 1);
        QString login, password;
        QDataStream in(fx->gateway.commands("Autorization").first().data);
        in.setVersion(QDataStream::Qt_4_5);
        in >> login >> password;
        QCOMPARE(login, fx->prompter.login);
        QCOMPARE(password, fx->prompter.password);
    }

    void refusedLoginAsksAgain()
    {
        openLink();
        fx->gateway.send(eventFrame("Passwd_false", "", ""));
        QTRY_COMPARE(fx->prompter.hostAsked, 2);
        QTRY_COMPARE_WITH_TIMEOUT(fx->gateway.commands("Autorization").size(), 2, 15000);
        QCOMPARE(fx->prompter.loginAsked, 2);
    }

    // Login, update and close frames act only when the supervisor (record 0) sends them.
    void supervisorOnlyFrames_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<qint16>("record");
        QTest::addColumn<bool>("acts");
        QTest::newRow("close from the supervisor") << QByteArray("CommandCloseAllClients") << qint16(0) << true;
        QTest::newRow("close from server 4") << QByteArray("CommandCloseAllClients") << qint16(4) << false;
        QTest::newRow("login answer from server 2") << QByteArray("Passwd_true") << qint16(2) << false;
        QTest::newRow("login answer from the supervisor") << QByteArray("Passwd_true") << qint16(0) << true;
    }

    void supervisorOnlyFrames()
    {
        QFETCH(QByteArray, command);
        QFETCH(qint16, record);
        QFETCH(bool, acts);
        fx->window->show();
        openLink();
        fx->gateway.send(eventFrame(command, "", "", record));
        fx->gateway.send(ping());
        QTRY_COMPARE(pongs(), 1);
        QTest::qWait(20);
        if (command == "CommandCloseAllClients")
            QTRY_COMPARE(fx->window->isVisible(), !acts);
        else
            QCOMPARE(fx->gateway.commands("CheckProtocolVers").size(), acts ? 1 : 0);
    }

    // The server update's close command comes while its notice's box is open: the box ends at
    // once and the window closes (before, the window closed inside the box's loop and the box
    // stayed, keeping the panel running).
    void closeEndsOpenNotice()
    {
        fx->window->show();
        openLink();
        ShowSpy shown;
        qApp->installEventFilter(&shown);
        // Only for a box that stays: the test fails on the flag.
        bool forced = false;
        QTimer::singleShot(60000, fx->window, [&forced] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                forced = true;
                box->close();
            }
        });
        // The close command follows once the notice is on screen, as the countdown's end does.
        shown.onShow = [this] { fx->gateway.send(eventFrame("CommandCloseAllClients", "", "")); };
        fx->gateway.send(eventFrame("CloseServerCommand_StartTimer", "",
                                    fake::v11([](QDataStream& s) { s << qint32(2) << QByteArray("soon"); })));
        QTRY_VERIFY_WITH_TIMEOUT(!fx->window->isVisible(), 90000);
        qApp->removeEventFilter(&shown);
        QCOMPARE(shown.boxes, 1);
        QVERIFY(!forced);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Keldrun closes the link of a user without the administrator's right at its first keeper
    // command: the panel says so instead of just going grey.
    void dropSaysWhy_data()
    {
        QTest::addColumn<bool>("login");
        QTest::addColumn<QString>("reason");
        QTest::newRow("after login") << true << QStringLiteral("administrator's right");
        QTest::newRow("before login") << false << QStringLiteral("the supervisor closed the link");
    }

    void dropSaysWhy()
    {
        QFETCH(bool, login);
        QFETCH(QString, reason);
        if (login)
            loggedIn();
        else
            openLink();
        fx->gateway.dropAll();
        QTRY_VERIFY(fx->window->windowTitle().endsWith(QStringLiteral("[disconnected]")));
        QVERIFY2(fx->window->lastDropReason().contains(reason), qPrintable(fx->window->lastDropReason()));
        QVERIFY(fx->window->statusBar()->currentMessage().contains(reason));
        QCOMPARE(fx->window->updateClient()->requestPending(), false);
    }

    // The supervisor answers a login it cannot check now and closes: "Login_busy" (too many at
    // once) is sent again by itself a moment later without asking; "Login_unavailable" (its
    // database does not answer) says the server is unavailable, not that the password is wrong.
    void loginNotChecked_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("logins");
        QTest::addColumn<QString>("reason");
        QTest::newRow("busy") << QByteArray("Login_busy") << 2 << QStringLiteral("busy");
        QTest::newRow("unavailable") << QByteArray("Login_unavailable") << 1 << QStringLiteral("unavailable");
    }

    void loginNotChecked()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, logins);
        QFETCH(QString, reason);
        openLink();
        fx->gateway.send(eventFrame(answer, "", ""));
        QTRY_COMPARE_WITH_TIMEOUT(fx->window->framesHandled(answer), 1, 15000);
        fx->gateway.dropAll();
        QTRY_VERIFY(fx->window->windowTitle().endsWith(QStringLiteral("[disconnected]")));
        QVERIFY2(fx->window->lastDropReason().contains(reason), qPrintable(fx->window->lastDropReason()));
        QVERIFY(fx->window->statusBar()->currentMessage().contains(reason));
        QVERIFY(!fx->window->lastDropReason().contains(QStringLiteral("refused")));
        QTRY_COMPARE_WITH_TIMEOUT(fx->count("Autorization"), logins, 20000);
        // Long enough for a retry due at 3 s at the latest.
        QTest::qWait(3500);
        QCOMPARE(fx->count("Autorization"), logins);
        QCOMPARE(fx->prompter.hostAsked, 1);
        QCOMPARE(fx->prompter.loginAsked, 1);
        QVERIFY(!fx->window->isLoggedIn());
    }

    // A box opened by a frame runs after the reader returns: pings are answered while it is up,
    // and a server's text is shown as plain text.
    void readingGoesOnWhileABoxIsOpen()
    {
        loggedIn();
        int pongsWhileOpen = -1;
        Qt::TextFormat format = Qt::AutoText;
        fx->prompter.onDialog = [&](QDialog* dialog) -> int {
            if (auto* box = qobject_cast<QMessageBox*>(dialog))
                format = box->textFormat();
            fx->gateway.send(ping());
            fake::waitFor([&] { return pongs() == 1; }, 5000);
            pongsWhileOpen = pongs();
            return int(QDialog::Accepted);
        };
        fx->gateway.send(eventFrame("About", "<img src=/dev/zero>", "", 3));
        QTRY_COMPARE_WITH_TIMEOUT(pongsWhileOpen, 1, 10000);
        QCOMPARE(fx->prompter.boxes, QStringList{QStringLiteral("About |<img src=/dev/zero>")});
        QCOMPARE(format, Qt::PlainText);
    }

    // A gateway whose certificate does not chain to Certificates/ca.pem is refused: the login
    // asked before is not sent, and the status bar says why.
    void untrustedGatewayIsRefused()
    {
        fx->gateway.serverCert = QStringLiteral("impostor");
        fx->window->Open();
        QTRY_VERIFY_WITH_TIMEOUT(fx->window->statusBar()->currentMessage().startsWith(QStringLiteral("No link:")), 15000);
        QVERIFY2(fx->window->lastDropReason().contains(QStringLiteral("certificate")),
                 qPrintable(fx->window->lastDropReason()));
        QCOMPARE(fx->prompter.loginAsked, 1);
        QCOMPARE(fx->count("Autorization"), 0);
        QVERIFY(!fx->window->isLoggedIn());
    }

    // A gateway that takes the connection and never speaks: the panel gives the handshake up and
    // says why, and "&Open" then connects again (a socket left connected would refuse it).
    void silentGatewayGivenUp()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        QList<QTcpSocket*> taken;
        QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] {
            while (QTcpSocket* s = silent.nextPendingConnection())
                taken << s;
        });
        fx->prompter.host = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
        fx->window->Open();
        QTRY_VERIFY_WITH_TIMEOUT(fx->window->statusBar()->currentMessage().startsWith(QStringLiteral("No link:")), 90000);
        QVERIFY2(fx->window->lastDropReason().contains(QStringLiteral("handshake")),
                 qPrintable(fx->window->lastDropReason()));
        QCOMPARE(taken.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(taken.first()->state(), QAbstractSocket::UnconnectedState, 30000);
        QCOMPARE(fx->count("Autorization"), 0);

        fx->prompter.host = QStringLiteral("127.0.0.1:%1").arg(fx->gateway.serverPort());
        QVERIFY(fx->openLink());
    }

    void sendWithoutLinkIsRefused()
    {
        QVERIFY(!fx->window->sendCommandMessageData("Load_shema", QByteArray(), QByteArray()));
        openLink();
        fx->window->CloseAdminSocket();
        QVERIFY(!fx->window->sendCommandMessageData("Load_shema", QByteArray(), QByteArray()));
    }

    // Rows sorted by login; a version other than the panel's own (here "7:abc") on yellow; a login
    // missing from the versions map shows "Unknown".
    void activeUsers()
    {
        QFile version(fx->app.filePath("version.ini"));
        QVERIFY(version.open(QIODevice::WriteOnly));
        version.write("[Base]\nrevision=7:abc\n");
        version.close();
        loggedIn();
        MobData none;
        const QMap<QString, QString> hosts{{"petrov", "10.0.0.7:5100"}, {"admin", "127.0.0.1:40000"}};
        const QMap<QString, QString> versions{{"admin", "7:abc"}, {"ghost", "1:1"}};
        fx->gateway.send(eventFrame("ActiveConnectionList", "", v11([&](QDataStream& s) { s << none << hosts << versions; })));
        QStandardItemModel* model = fx->window->activeUsersModel();
        QTRY_COMPARE(model->rowCount(), 2);
        QCOMPARE(model->item(0, 0)->text(), QStringLiteral("admin"));
        QCOMPARE(model->item(0, 1)->text(), QStringLiteral("127.0.0.1:40000"));
        QCOMPARE(model->item(0, 2)->background().style(), Qt::NoBrush);
        QCOMPARE(model->item(1, 0)->text(), QStringLiteral("petrov"));
        QCOMPARE(model->item(1, 2)->text(), QStringLiteral("Unknown"));
        QCOMPARE(model->item(1, 2)->background().color(), QColor(Qt::yellow));

        auto* table = fx->window->findChild<QTableView*>(QStringLiteral("tableView"));
        QVERIFY(table);
        fx->window->onDisconnectUser(); // nothing selected: nothing sent
        table->selectRow(1);
        fx->window->onDisconnectUser();
        QTRY_COMPARE(fx->gateway.commands("DisconnectUser").size(), 1);
        QCOMPARE(fx->gateway.commands("DisconnectUser").first().receiver, QByteArray("10.0.0.7:5100"));
        QVERIFY(fx->gateway.commands("DisconnectUser").first().raw.endsWith(hex("ffffffff")));

        fx->prompter.onDialog = [](QDialog*) { return int(QDialog::Rejected); };
        fx->window->onSentMessageToUser();
        fx->prompter.onDialog = [](QDialog* d) {
            d->findChild<QTextEdit*>()->setPlainText(QStringLiteral("Перезапуск в 18:00"));
            return int(QDialog::Accepted);
        };
        fx->window->onSentMessageToUser();
        QTRY_COMPARE(fx->gateway.commands("MessageToUserFromAdmin").size(), 1);
        QCOMPARE(fx->gateway.commands("MessageToUserFromAdmin").first().receiver, QByteArray("10.0.0.7:5100"));
        QCOMPARE(QString::fromUtf8(fx->gateway.commands("MessageToUserFromAdmin").first().data),
                 QStringLiteral("Перезапуск в 18:00"));

        fx->window->CloseAdminSocket();
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Version"));
    }
};

QTEST_MAIN(TestMorvaneLink)
#include "tst_morvane_link.moc"
