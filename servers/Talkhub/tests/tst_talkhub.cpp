// The chat hub's commands in the test process; logins come from a test database of its own and
// the bus messages it would send are kept in the test, decoded as the chat clients read them.

#include "common/busidentifiers.h"
#include "servers/Talkhub/talkhub.h"
#include "testsupport/builders.h"
#include "common/tlog.h"
#include "servers/Profilekeep/tests/capturingkernel.h"
#include "testsupport/testdb.h"
#include "testsupport/writerguards.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A bus message as "<id>:<kind>" plus its fields joined by '|'.
QString decode(const QByteArray& first, const QByteArray& second, int id)
{
    if (first != kChatBusIdentifier)
        return QStringLiteral("<wrong identifier>");
    QDataStream in(second);
    in.setVersion(QDataStream::Qt_4_5);
    QByteArray kind;
    in >> kind;
    QStringList fields;
    if (kind == "ListUsers") {
        qint32 n = 0;
        in >> n;
        fields.append(QString::number(n));
    }
    while (!in.atEnd() && in.status() == QDataStream::Ok) {
        QByteArray f;
        in >> f;
        fields.append(QString::fromUtf8(f));
    }
    if (in.status() != QDataStream::Ok)
        fields.append(QStringLiteral("<bad stream>"));
    return QStringLiteral("%1:%2 %3").arg(id).arg(QString::fromUtf8(kind), fields.join(QLatin1Char('|')));
}

class Kernel : public Capturing<Talkhub>
{
public:
    QStringList messages;
    using Capturing<Talkhub>::command;
    // The fields as a stream of byte arrays, as the chat clients write them.
    void command(const QByteArray& name, int userId, const QList<QByteArray>& fields = {})
    {
        QByteArray d;
        QDataStream out(&d, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_5);
        for (const QByteArray& f : fields)
            out << f;
        command(name, d, userId);
    }
    QStringList take()
    {
        const QStringList m = messages;
        messages.clear();
        return m;
    }

protected:
    void sendBusMessage(const QByteArray& first, const QByteArray& second, int id) override
    {
        messages.append(decode(first, second, id));
    }
};

} // namespace

class TestTalkhub : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void everyCommandIsPlaced();

    void loginRegisters();
    void listUsersInIdOrder();
    void publicMessages();
    void privateMessagesAndFileSteps_data();
    void privateMessagesAndFileSteps();
    void userLeaves();
    void sharedLoginStaysReachable_data();
    void sharedLoginStaysReachable();
    void oversizedTextsAndPiecesAreDropped_data();
    void oversizedTextsAndPiecesAreDropped();
    void aboutInputDataAndQuit();

private:
    TestDatabase tdb;
    QTemporaryDir dir;
    Kernel* k = nullptr;
    int anna = 0, boris = 0, anna2 = 0, nameless = 0;
};

void TestTalkhub::initTestCase()
{
    REQUIRE_TEST_DB(tdb);
    anna = TestBuild::addUserStored(tdb.db(), QStringLiteral("u1"), QStringLiteral("x"), false, QStringLiteral("Анна"));
    boris = TestBuild::addUserStored(tdb.db(), QStringLiteral("u2"), QStringLiteral("x"), false, QStringLiteral("Boris"));
    anna2 = TestBuild::addUserStored(tdb.db(), QStringLiteral("u3"), QStringLiteral("x"), false, QStringLiteral("Анна"));
    nameless = TestBuild::addUserStored(tdb.db(), QStringLiteral("u4"), QStringLiteral("x"), false, QString());
    QVERIFY(anna < boris && boris < anna2);
}

void TestTalkhub::init()
{
    const QString ini = dir.filePath(QStringLiteral("Talkhub.ini"));
    QFile::remove(ini);
    {
        QSettings s(ini, QSettings::IniFormat);
        tdb.writeBaseKeys(s);
        s.setValue(QStringLiteral("Main/MaxTextBytes"), 100);
        s.setValue(QStringLiteral("Main/MaxPieceBytes"), 1000);
        s.sync();
    }
    k = new Kernel;
    QVERIFY(k->LoadSettings(ini));
}

void TestTalkhub::cleanup()
{
    delete k;
    k = nullptr;
}

void TestTalkhub::loginRegisters()
{
    k->command("Chat_Login", anna);
    QCOMPARE(k->take(), QStringList{QStringLiteral("%1:Login Анна").arg(anna)});
    QCOMPARE(k->usersById.value(anna), QStringLiteral("Анна").toUtf8());
    QCOMPARE(k->usersByLogin.value(QStringLiteral("Анна").toUtf8()), anna);

    // No name, or no such user: told so, not registered.
    k->command("Chat_Login", nameless);
    k->command("Chat_Login", 999999);
    QCOMPARE(k->take(), (QStringList{QStringLiteral("%1:Login ").arg(nameless), QStringLiteral("999999:Login ")}));
    QCOMPARE(k->usersById.keys(), QList<int>{anna});
    QVERIFY(k->sent.isEmpty());
}

void TestTalkhub::listUsersInIdOrder()
{
    k->command("Chat_Login", anna2);
    k->command("Chat_Login", boris);
    k->command("Chat_Login", anna);
    k->take();
    // From one who has not joined: the joined get it, he does not.
    k->command("Chat_All_Users", nameless);
    const QString list = QStringLiteral("ListUsers 3|Анна|Boris|Анна");
    QCOMPARE(k->take(), (QStringList{QStringLiteral("%1:").arg(anna) + list, QStringLiteral("%1:").arg(boris) + list,
                                     QStringLiteral("%1:").arg(anna2) + list}));
}

void TestTalkhub::publicMessages()
{
    k->command("Chat_Login", anna);
    k->command("Chat_Login", boris);
    k->take();
    k->command("Chat_Message", boris, {"hello"});
    QCOMPARE(k->take(), (QStringList{QStringLiteral("%1:Message Boris|hello").arg(anna),
                                     QStringLiteral("%1:Message Boris|hello").arg(boris)}));
    // One who never joined sends with no name and is joined from then on.
    k->command("Chat_Message", 999999, {"hi"});
    QCOMPARE(k->take(), (QStringList{QStringLiteral("%1:Message |hi").arg(anna), QStringLiteral("%1:Message |hi").arg(boris),
                                     QStringLiteral("999999:Message |hi")}));
    k->command("Chat_All_Users", anna);
    QCOMPARE(k->take().last(), QStringLiteral("999999:ListUsers 3|Анна|Boris|"));
}

void TestTalkhub::privateMessagesAndFileSteps_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QList<QByteArray>>("fields");
    QTest::addColumn<QString>("expected"); // to boris, or empty for nothing
    QTest::newRow("private") << QByteArray("Chat_Private_Message") << QList<QByteArray>{"psst", "Boris"}
                             << QStringLiteral("PrivateMessage Анна|psst");
    QTest::newRow("request") << QByteArray("Chat_File_Send_Request") << QList<QByteArray>{"f.txt;10", "Boris"}
                             << QStringLiteral("FileSendRequest Анна|f.txt;10");
    QTest::newRow("accept") << QByteArray("Chat_File_Send_Accept") << QList<QByteArray>{"f.txt;10", "Boris"}
                            << QStringLiteral("FileSendAccept Анна|f.txt;10");
    QTest::newRow("piece") << QByteArray("Chat_File_Pice") << QList<QByteArray>{"f.txt;10", "Boris", QByteArray("\0\1\2", 3)}
                           << QStringLiteral("FilePice Анна|f.txt;10|") + QString::fromUtf8(QByteArray("\0\1\2", 3));
    QTest::newRow("unknown login") << QByteArray("Chat_Private_Message") << QList<QByteArray>{"psst", "Nobody"}
                                   << QString();
    QTest::newRow("empty login") << QByteArray("Chat_Private_Message") << QList<QByteArray>{"psst", ""} << QString();
    QTest::newRow("fields missing") << QByteArray("Chat_File_Pice") << QList<QByteArray>{} << QString();
}

void TestTalkhub::privateMessagesAndFileSteps()
{
    QFETCH(QByteArray, command);
    QFETCH(QList<QByteArray>, fields);
    QFETCH(QString, expected);
    k->command("Chat_Login", anna);
    k->command("Chat_Login", boris);
    k->command("Chat_Login", nameless);
    k->take();
    k->command(command, anna, fields);
    QCOMPARE(k->take(), expected.isEmpty() ? QStringList{} : QStringList{QStringLiteral("%1:").arg(boris) + expected});
}

void TestTalkhub::userLeaves()
{
    k->command("Chat_Login", anna);
    k->command("Chat_Login", boris);
    k->take();
    k->command("ClientDisconnected", anna);
    QCOMPARE(k->take(), QStringList{QStringLiteral("%1:UserExits Анна").arg(boris)});
    QVERIFY(!k->usersByLogin.contains(QStringLiteral("Анна").toUtf8()));
    // One who never joined: still announced, with no name.
    k->command("ClientDisconnected", 55);
    QCOMPARE(k->take(), QStringList{QStringLiteral("%1:UserExits ").arg(boris)});
    k->command("Chat_Private_Message", boris, {"x", "Анна"});
    QVERIFY(k->take().isEmpty());
}

void TestTalkhub::sharedLoginStaysReachable_data()
{
    QTest::addColumn<QString>("leaving"); // which holder of the login goes: "first" or "last"
    QTest::addColumn<QString>("how");     // "disconnect" or "relogin"
    QTest::newRow("first leaves") << QStringLiteral("first") << QStringLiteral("disconnect");
    QTest::newRow("last leaves") << QStringLiteral("last") << QStringLiteral("disconnect");
    QTest::newRow("last logs in anew under another name") << QStringLiteral("last") << QStringLiteral("relogin");
}

// Two users share the login "Анна"; when one goes, private messages reach the other.
void TestTalkhub::sharedLoginStaysReachable()
{
    QFETCH(QString, leaving);
    QFETCH(QString, how);
    k->command("Chat_Login", anna);
    k->command("Chat_Login", anna2);
    k->command("Chat_Login", boris);
    k->take();
    // The one who joined last gets them while both are there.
    k->command("Chat_Private_Message", boris, {"1", "Анна"});
    QCOMPARE(k->take(), QStringList{QStringLiteral("%1:PrivateMessage Boris|1").arg(anna2)});

    const int goes = leaving == QLatin1String("first") ? anna : anna2;
    const int stays = goes == anna ? anna2 : anna;
    if (how == QLatin1String("disconnect")) {
        k->command("ClientDisconnected", goes);
    } else {
        QVERIFY(tdb.exec(QStringLiteral("UPDATE \"Connections\" SET \"Description\" = 'Ann' WHERE \"Id\" = ?"), {goes}));
        k->command("Chat_Login", goes);
        QVERIFY(tdb.exec(QStringLiteral("UPDATE \"Connections\" SET \"Description\" = 'Анна' WHERE \"Id\" = ?"), {goes}));
        QCOMPARE(k->usersByLogin.value("Ann"), goes);
    }
    k->take();
    k->command("Chat_Private_Message", boris, {"2", "Анна"});
    QCOMPARE(k->take(), QStringList{QStringLiteral("%1:PrivateMessage Boris|2").arg(stays)});

    // And once the other goes too, nobody.
    k->command("ClientDisconnected", stays);
    k->take();
    k->command("Chat_Private_Message", boris, {"3", "Анна"});
    QVERIFY(k->take().isEmpty());
}

void TestTalkhub::oversizedTextsAndPiecesAreDropped_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QList<QByteArray>>("fields");
    QTest::addColumn<bool>("relayed");
    // Caps of the test ini: 100 bytes of text, 1000 of piece.
    QTest::newRow("text at the cap") << QByteArray("Chat_Message") << QList<QByteArray>{QByteArray(100, 't')} << true;
    QTest::newRow("text over it") << QByteArray("Chat_Message") << QList<QByteArray>{QByteArray(101, 't')} << false;
    QTest::newRow("private over it") << QByteArray("Chat_Private_Message")
                                     << QList<QByteArray>{QByteArray(101, 't'), "Boris"} << false;
    QTest::newRow("piece at the cap") << QByteArray("Chat_File_Pice")
                                      << QList<QByteArray>{"d", "Boris", QByteArray(1000, 'p')} << true;
    QTest::newRow("piece over it") << QByteArray("Chat_File_Pice")
                                   << QList<QByteArray>{"d", "Boris", QByteArray(1001, 'p')} << false;
    QTest::newRow("description over it") << QByteArray("Chat_File_Send_Request")
                                         << QList<QByteArray>{QByteArray(101, 'd'), "Boris"} << false;
}

void TestTalkhub::oversizedTextsAndPiecesAreDropped()
{
    QFETCH(QByteArray, command);
    QFETCH(QList<QByteArray>, fields);
    QFETCH(bool, relayed);
    k->command("Chat_Login", boris);
    k->take();
    k->command(command, boris, fields);
    QCOMPARE(k->take().size(), relayed ? 1 : 0);
}

void TestTalkhub::aboutInputDataAndQuit()
{
    k->command("Chat_Login", anna);
    k->command("Chat_Message", 9, {"x"});
    k->command("About", 3);
    QCOMPARE(k->sent.size(), 1);
    QCOMPARE(QString::fromUtf8(k->sent.at(0).a2),
             QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: 5.4.22:97b9d8b87b81\nВерсия Tessil: %1\n\n"
                               "----\nИнформация о работе модуля.\nАктивных пользователей: 2")
                 .arg(getTessilVersion()));
    QCOMPARE(k->sent.at(0).colour, QColor(Qt::red));
    QCOMPARE(k->sent.at(0).id, 3);
    k->command("Input_Data_On", -1);
    QVERIFY(k->inputDataFlag);
    k->command("Input_Data_Off", -1);
    QVERIFY(!k->inputDataFlag);
    k->command("QuitSignal", anna);
    QVERIFY(k->quits.isEmpty());
    k->command("QuitSignal", -1);
    QCOMPARE(k->quits, QList<int>{0});
}

// Every name the dispatch compares with is placed as a writer or a reader, so a branch added to it
// must be placed.
void TestTalkhub::everyCommandIsPlaced()
{
    const QList<QByteArray> taken = WriterGuards::dispatchedNames(QStringLiteral(TESSIL_SOURCE_DIR "/servers/Talkhub/talkhub.cpp"));
    QVERIFY(taken.size() >= 12);
    QCOMPARE(WriterGuards::placementProblem(taken, Talkhub::writingCommands(), Talkhub::readingCommands()), QString());
}

QTEST_MAIN(TestTalkhub)
#include "tst_talkhub.moc"
