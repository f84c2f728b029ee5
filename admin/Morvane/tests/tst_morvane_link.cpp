// The admin panel's gateway link against a loopback fake gateway: the login's frames byte for
// byte, the reader's step on odd frames, the state of one link not reaching the next, frames only
// the supervisor may send, why a link dropped, reading while a dialog is open, and the
// active-users table with its two commands.

#include <QLabel>
#include <QMessageBox>
#include <QSslSocket>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include "admin/Morvane/mwmorvane.h"
#include "admin/Morvane/testing/panelprompter.h"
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

class TestMorvaneLink : public QObject
{
    Q_OBJECT

private:
    Certificates certs;
    QTemporaryDir* app = nullptr;
    fake::Gateway* gateway = nullptr;
    mwMorvane* window = nullptr;
    PanelPrompter prompter;

    int pongs() const { return gateway->commands("Pong").size(); }

    // Open, TLS, the login dialog answered: "Autorization" has arrived.
    void openLink()
    {
        window->Open();
        QTRY_COMPARE_WITH_TIMEOUT(gateway->commands("Autorization").size(), 1, 15000);
    }
    void loggedIn()
    {
        openLink();
        gateway->send(eventFrame("Passwd_true", "", ""));
        QTRY_COMPARE_WITH_TIMEOUT(gateway->commands("GetSystemSetting").size(), 1, 5000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(certs.make(), qPrintable(certs.error));
        ClientPrompter::setActive(&prompter);
    }

    void init()
    {
        app = new QTemporaryDir;
        QVERIFY(certs.installClient(app->path()));
        gateway = new fake::Gateway(certs);
        QVERIFY(gateway->listen(QHostAddress::LocalHost));
        prompter = PanelPrompter();
        prompter.host = QStringLiteral("127.0.0.1:%1").arg(gateway->serverPort());
        prompter.login = QStringLiteral("ad");
        prompter.password = QStringLiteral("p");
        window = new mwMorvane(nullptr, app->path());
    }

    void cleanup()
    {
        delete window;
        window = nullptr;
        delete gateway;
        gateway = nullptr;
        delete app;
        app = nullptr;
    }

    // Login, version check and scheme request, each frame as the gateway reads it.
    void loginFramesAreExact()
    {
        openLink();
        // length 57; "Autorization" (12); null receiver; data of 33 bytes: QString "ad",
        // QString "p", QString "Unknown" (no version.ini), bool true.
        QCOMPARE(gateway->received.at(0).raw.toHex(),
                 hex("00000039 0000000c 4175746f72697a6174696f6e ffffffff 00000021"
                     " 00000004 00610064 00000002 0070 0000000e 0055006e006b006e006f0077006e 01")
                     .toHex());
        QVERIFY(window->windowTitle().endsWith(QStringLiteral("[connected to 127.0.0.1]")));

        gateway->send(eventFrame("Passwd_true", "", ""));
        QTRY_COMPARE(gateway->received.size(), 3);
        // 4 + 17 + 4 + (4 + 3) = 32: "CheckProtocolVers", null receiver, "2.0"
        QCOMPARE(gateway->received.at(1).raw.toHex(),
                 hex("00000020 00000011 436865636b50726f746f636f6c56657273 ffffffff 00000003 322e30").toHex());
        // 4 + 16 + 4 + 4 = 28: "GetSystemSetting", null receiver, null data
        QCOMPARE(gateway->received.at(2).raw.toHex(),
                 hex("0000001c 00000010 47657453797374656d53657474696e67 ffffffff ffffffff").toHex());
        QVERIFY(window->isLoggedIn());

        gateway->send(eventFrame("CheckProtocolVers_true", "", ""));
        QTRY_COMPARE(gateway->received.size(), 4);
        // 26 bytes: length 22, "Load_shema" (10), null receiver, null data
        QCOMPARE(gateway->received.at(3).raw.toHex(),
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
            gateway->send(piece);
            QTest::qWait(30);
        }
        // A marker behind the bytes: once its answer is there, everything before it was read.
        if (linkStays) {
            gateway->send(eventFrame("Ping", "", ""));
            QTRY_COMPARE_WITH_TIMEOUT(this->pongs(), pongs + 1, 5000);
            QCOMPARE(gateway->commands("Pong").first().raw.toHex(),
                     hex("00000010 00000004 506f6e67 00000000 00000000").toHex());
            QVERIFY(window->isLoggedIn());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!window->isLoggedIn(), 5000);
            QVERIFY2(window->lastDropReason().contains(QStringLiteral("256 MB")),
                     qPrintable(window->lastDropReason()));
            QCOMPARE(this->pongs(), 0);
        }
    }

    // A frame half read and the version check of a link that is gone spoil nothing of the next.
    void stateIsResetPerAttempt()
    {
        loggedIn();
        gateway->send(hex("00000030 0000"));
        QTest::qWait(50);
        window->CloseAdminSocket();
        QTRY_VERIFY(!window->isLoggedIn());
        for (QTimer* t : window->findChildren<QTimer*>())
            QVERIFY2(!(t->isSingleShot() && t->isActive() && t->interval() == 5000), "version check outlived the link");

        gateway->received.clear();
        loggedIn();
        gateway->send(ping());
        QTRY_COMPARE(pongs(), 1);
        QVERIFY(!prompter.boxes.join(' ').contains(QStringLiteral("Server does not answer")));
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
            gateway->send(eventFrame(answer, "", ""));
        QTRY_COMPARE_WITH_TIMEOUT(prompter.boxes, QStringList{box}, 15000);
        QVERIFY(!window->isLoggedIn());
        QVERIFY(window->windowTitle().endsWith(QStringLiteral("[disconnected]")));
        QVERIFY(gateway->commands("Load_shema").isEmpty());
    }

    void refusedLoginAsksAgain()
    {
        openLink();
        gateway->send(eventFrame("Passwd_false", "", ""));
        QTRY_COMPARE(prompter.hostAsked, 2);
        QTRY_COMPARE_WITH_TIMEOUT(gateway->commands("Autorization").size(), 2, 15000);
        QCOMPARE(prompter.loginAsked, 2);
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
        window->show();
        openLink();
        gateway->send(eventFrame(command, "", "", record));
        gateway->send(ping());
        QTRY_COMPARE(pongs(), 1);
        QTest::qWait(20);
        if (command == "CommandCloseAllClients")
            QTRY_COMPARE(window->isVisible(), !acts);
        else
            QCOMPARE(gateway->commands("CheckProtocolVers").size(), acts ? 1 : 0);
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
        gateway->dropAll();
        QTRY_VERIFY(window->windowTitle().endsWith(QStringLiteral("[disconnected]")));
        QVERIFY2(window->lastDropReason().contains(reason), qPrintable(window->lastDropReason()));
        QVERIFY(window->statusBar()->currentMessage().contains(reason));
        QCOMPARE(window->updateClient()->requestPending(), false);
    }

    // A box opened by a frame runs after the reader returns: pings are answered while it is up,
    // and a server's text is shown as plain text.
    void readingGoesOnWhileABoxIsOpen()
    {
        loggedIn();
        int pongsWhileOpen = -1;
        Qt::TextFormat format = Qt::AutoText;
        prompter.onDialog = [&](QDialog* dialog) -> int {
            if (auto* box = qobject_cast<QMessageBox*>(dialog))
                format = box->textFormat();
            gateway->send(ping());
            fake::waitFor([&] { return pongs() == 1; }, 5000);
            pongsWhileOpen = pongs();
            return int(QDialog::Accepted);
        };
        gateway->send(eventFrame("About", "<img src=/dev/zero>", "", 3));
        QTRY_COMPARE_WITH_TIMEOUT(pongsWhileOpen, 1, 10000);
        QCOMPARE(prompter.boxes, QStringList{QStringLiteral("About |<img src=/dev/zero>")});
        QCOMPARE(format, Qt::PlainText);
    }

    void sendWithoutLinkIsRefused()
    {
        QVERIFY(!window->sendCommandMessageData("Load_shema", QByteArray(), QByteArray()));
        openLink();
        window->CloseAdminSocket();
        QVERIFY(!window->sendCommandMessageData("Load_shema", QByteArray(), QByteArray()));
    }

    // Rows sorted by login; a version other than the panel's own (here "7:abc") on yellow; a login
    // missing from the versions map shows "Unknown".
    void activeUsers()
    {
        QFile version(app->filePath("version.ini"));
        QVERIFY(version.open(QIODevice::WriteOnly));
        version.write("[Base]\nrevision=7:abc\n");
        version.close();
        loggedIn();
        MobData none;
        const QMap<QString, QString> hosts{{"petrov", "10.0.0.7:5100"}, {"admin", "127.0.0.1:40000"}};
        const QMap<QString, QString> versions{{"admin", "7:abc"}, {"ghost", "1:1"}};
        gateway->send(eventFrame("ActiveConnectionList", "", v11([&](QDataStream& s) { s << none << hosts << versions; })));
        QStandardItemModel* model = window->activeUsersModel();
        QTRY_COMPARE(model->rowCount(), 2);
        QCOMPARE(model->item(0, 0)->text(), QStringLiteral("admin"));
        QCOMPARE(model->item(0, 1)->text(), QStringLiteral("127.0.0.1:40000"));
        QCOMPARE(model->item(0, 2)->background().style(), Qt::NoBrush);
        QCOMPARE(model->item(1, 0)->text(), QStringLiteral("petrov"));
        QCOMPARE(model->item(1, 2)->text(), QStringLiteral("Unknown"));
        QCOMPARE(model->item(1, 2)->background().color(), QColor(Qt::yellow));

        auto* table = window->findChild<QTableView*>(QStringLiteral("tableView"));
        QVERIFY(table);
        window->onDisconnectUser(); // nothing selected: nothing sent
        table->selectRow(1);
        window->onDisconnectUser();
        QTRY_COMPARE(gateway->commands("DisconnectUser").size(), 1);
        QCOMPARE(gateway->commands("DisconnectUser").first().receiver, QByteArray("10.0.0.7:5100"));
        QVERIFY(gateway->commands("DisconnectUser").first().raw.endsWith(hex("ffffffff")));

        prompter.onDialog = [](QDialog*) { return int(QDialog::Rejected); };
        window->onSentMessageToUser();
        prompter.onDialog = [](QDialog* d) {
            d->findChild<QTextEdit*>()->setPlainText(QStringLiteral("Перезапуск в 18:00"));
            return int(QDialog::Accepted);
        };
        window->onSentMessageToUser();
        QTRY_COMPARE(gateway->commands("MessageToUserFromAdmin").size(), 1);
        QCOMPARE(gateway->commands("MessageToUserFromAdmin").first().receiver, QByteArray("10.0.0.7:5100"));
        QCOMPARE(QString::fromUtf8(gateway->commands("MessageToUserFromAdmin").first().data),
                 QStringLiteral("Перезапуск в 18:00"));

        window->CloseAdminSocket();
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Version"));
    }
};

QTEST_MAIN(TestMorvaneLink)
#include "tst_morvane_link.moc"
