#include "renewal/renewal.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Answers questions from a script and remembers what it was shown.
class FakePrompter : public RenewalPrompter
{
public:
    Answer answer = Other;
    QStringList questions;
    QStringList warnings;
    QStringList informations;
    Answer question(const QString& title, const QString& text) override
    {
        questions << title + QLatin1Char('|') + text;
        return answer;
    }
    void warning(const QString& title, const QString& text) override { warnings << title + QLatin1Char('|') + text; }
    void information(const QString& text) override { informations << text; }
};

QByteArray answerPayload(const QString& revision, const QByteArray& archive)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << revision << archive;
    return data;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestRenewalExchange : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void requestBytes_data();
    void requestBytes();
    void answerSaved();
    void answerTwice();
    void answerDropped_data();
    void answerDropped();
    void answerMalformed_data();
    void answerMalformed();
    void answerMissingFolder();
    void answerTrailingNewlineRevision();
    void timers();
    void questionNo();
    void questionOther();
    void questionBeforeAnswer();
    void questionQt48();
    void countdownAnswer_data();
    void countdownAnswer();
    void countdownMalformed();

private:
    // A fresh application directory <tmp>/app with its updates folder <tmp>/Updates.
    void prepare(Renewal& r)
    {
        QVERIFY(QDir(tmp->path()).mkpath(QStringLiteral("app")));
        QVERIFY(QDir(tmp->path()).mkpath(QStringLiteral("Updates")));
        r.setApplicationDir(tmp->path() + QStringLiteral("/app"));
        r.logs->folder = tmp->path();
        r.logs->fileName = QStringLiteral("update.log");
        r.setPrompter(&prompter);
    }
    QStringList updates() const
    {
        return QDir(tmp->path() + QStringLiteral("/Updates")).entryList(QDir::Files | QDir::Hidden);
    }
    QString log() const { return QString::fromUtf8(readAll(tmp->path() + QStringLiteral("/update.log"))); }

    QScopedPointer<QTemporaryDir> tmp;
    FakePrompter prompter;
};

void TestRenewalExchange::init()
{
    tmp.reset(new QTemporaryDir);
    QVERIFY(tmp->isValid());
    prompter = FakePrompter();
}

void TestRenewalExchange::requestBytes_data()
{
    QTest::addColumn<QString>("installed");  // "-" for no version.ini
    QTest::addColumn<QByteArray>("expected");
    const QByteArray head = QByteArray::fromHex("00000008" "00690036003800360000000800740062007a0032");
    QTest::newRow("installed 574") << "574" << head + QByteArray::fromHex("00000006" "003500370034");
    QTest::newRow("no version.ini") << "-" << head + QByteArray::fromHex("00000000");
}

void TestRenewalExchange::requestBytes()
{
    QFETCH(QString, installed);
    QFETCH(QByteArray, expected);
    Renewal r;
    prepare(r);
    if (installed != QLatin1String("-"))
        QVERIFY(r.putToVersionINI(QStringLiteral("revision"), installed, r.applicationDir()));
    QVERIFY(!r.requestPending());
    QCOMPARE(r.ExamineUpdateVersion(), expected);
    QVERIFY(r.requestPending());
}

void TestRenewalExchange::answerSaved()
{
    Renewal r;
    prepare(r);
    r.sessionStarted(true);
    r.timerUpdateSetState(true);
    r.ExamineUpdateVersion();
    // "574" and the archive bytes, written out by hand.
    QByteArray data = QByteArray::fromHex("00000006003500370034" "00000005") + QByteArray("ARC\0X", 5);
    QVERIFY(r.ExamineUpdateVersion_answer(data));
    QCOMPARE(readAll(tmp->path() + QStringLiteral("/Updates/velt-574-i686.tbz2")), QByteArray("ARC\0X", 5));
    QCOMPARE(updates(), QStringList{QStringLiteral("velt-574-i686.tbz2")});
    QCOMPARE(r.revision, QStringLiteral("574"));
    QVERIFY(r.savedArchiveTrusted());
    QVERIFY(!r.timerUpdate->isActive());
    QVERIFY(r.timerQuestionUpdate->isActive());
    QCOMPARE(r.timerQuestionUpdate->interval(), 900000);
}

void TestRenewalExchange::answerTwice()
{
    Renewal r;
    prepare(r);
    r.sessionStarted(true);
    r.ExamineUpdateVersion();
    QByteArray first = answerPayload(QStringLiteral("574"), QByteArray(100000, 'a'));
    QVERIFY(r.ExamineUpdateVersion_answer(first));
    QByteArray second = answerPayload(QStringLiteral("574"), QByteArray("short"));
    QVERIFY(r.ExamineUpdateVersion_answer(second));
    QCOMPARE(readAll(tmp->path() + QStringLiteral("/Updates/velt-574-i686.tbz2")), QByteArray("short"));
    QByteArray third = answerPayload(QStringLiteral("575.qt48"), QByteArray("q"));
    QVERIFY(r.ExamineUpdateVersion_answer(third));
    QCOMPARE(r.revision, QStringLiteral("575.qt48"));
    QCOMPARE(readAll(tmp->path() + QStringLiteral("/Updates/velt-575.qt48-i686.tbz2")), QByteArray("q"));
    QVERIFY(r.timerQuestionUpdate->isActive());
}

void TestRenewalExchange::answerDropped_data()
{
    QTest::addColumn<bool>("checksOn");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("relogin");
    QTest::addColumn<bool>("verified");
    QTest::addColumn<QString>("revision");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("checks off") << false << true << false << true << "574" << "update checks are off";
    QTest::newRow("no request") << true << false << false << true << "574" << "no update request was sent";
    QTest::newRow("request before the last login") << true << true << true << true << "574" << "no update request was sent";
    QTest::newRow("unverified link") << true << true << false << false << "574" << "certificate was not verified";
    QTest::newRow("slash") << true << true << false << true << "5/../../x" << "cannot name an update archive";
    QTest::newRow("backslash") << true << true << false << true << "5\\x" << "cannot name an update archive";
    QTest::newRow("dot dot") << true << true << false << true << ".." << "cannot name an update archive";
    QTest::newRow("letters") << true << true << false << true << "574b" << "cannot name an update archive";
    QTest::newRow("hyphen") << true << true << false << true << "5-7" << "cannot name an update archive";
    QTest::newRow("empty revision") << true << true << false << true << "" << "cannot name an update archive";
    QTest::newRow("other marker") << true << true << false << true << "574.qt47" << "cannot name an update archive";
}

void TestRenewalExchange::answerDropped()
{
    QFETCH(bool, checksOn);
    QFETCH(bool, sent);
    QFETCH(bool, relogin);
    QFETCH(bool, verified);
    QFETCH(QString, revision);
    QFETCH(QString, logLine);
    Renewal r;
    prepare(r);
    r.setUpdateChecksEnabled(checksOn);
    r.sessionStarted(verified);
    r.timerUpdateSetState(true);
    if (sent)
        r.ExamineUpdateVersion();
    if (relogin)
        r.sessionStarted(verified);
    QByteArray data = answerPayload(revision, QByteArray("archive"));
    QVERIFY(!r.ExamineUpdateVersion_answer(data));
    QVERIFY(updates().isEmpty());
    QVERIFY(QDir(tmp->path()).entryList({QStringLiteral("velt*")}, QDir::Files).isEmpty());
    QVERIFY(r.revision.isEmpty());
    QVERIFY(r.timerUpdate->isActive());
    QVERIFY(!r.timerQuestionUpdate->isActive());
    QVERIFY2(log().contains(logLine), qPrintable(log()));
}

void TestRenewalExchange::answerMalformed_data()
{
    QTest::addColumn<QByteArray>("data");
    const QByteArray good = answerPayload(QStringLiteral("574"), QByteArray("0123456789"));
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("revision only") << answerPayload(QStringLiteral("574"), QByteArray()).left(10);
    QTest::newRow("archive cut short") << good.left(good.size() - 1);
    QTest::newRow("length field cut") << good.left(12);
    QTest::newRow("trailing bytes") << good + QByteArray("x");
    QTest::newRow("empty archive") << answerPayload(QStringLiteral("574"), QByteArray(""));
    QTest::newRow("null archive") << answerPayload(QStringLiteral("574"), QByteArray());
    QTest::newRow("huge declared length") << QByteArray::fromHex("00000006003500370034" "7ffffff0" "4142");
    QTest::newRow("odd text length") << QByteArray::fromHex("00000005003500370034");
}

void TestRenewalExchange::answerMalformed()
{
    QFETCH(QByteArray, data);
    Renewal r;
    prepare(r);
    r.sessionStarted(true);
    r.timerUpdateSetState(true);
    r.ExamineUpdateVersion();
    QVERIFY(!r.ExamineUpdateVersion_answer(data));
    QVERIFY(updates().isEmpty());
    QVERIFY(r.revision.isEmpty());
    QVERIFY(r.timerUpdate->isActive());
    QVERIFY(!r.timerQuestionUpdate->isActive());
    QVERIFY(log().contains(QStringLiteral("incomplete or malformed")));
}

void TestRenewalExchange::answerMissingFolder()
{
    Renewal r;
    prepare(r);
    QVERIFY(QDir(tmp->path() + QStringLiteral("/Updates")).removeRecursively());
    r.sessionStarted(true);
    r.timerUpdateSetState(true);
    r.ExamineUpdateVersion();
    QByteArray data = answerPayload(QStringLiteral("574"), QByteArray("archive"));
    QVERIFY(!r.ExamineUpdateVersion_answer(data));
    QVERIFY(!QDir(tmp->path() + QStringLiteral("/Updates")).exists());
    QVERIFY(r.timerUpdate->isActive());
    QVERIFY(r.revision.isEmpty());
}

void TestRenewalExchange::answerTrailingNewlineRevision()
{
    Renewal r;
    prepare(r);
    r.sessionStarted(true);
    r.ExamineUpdateVersion();
    QByteArray data = answerPayload(QStringLiteral("574\n"), QByteArray("archive"));
    QVERIFY(!r.ExamineUpdateVersion_answer(data));
    QVERIFY(updates().isEmpty());
}

void TestRenewalExchange::timers()
{
    Renewal r;
    r.timerUpdateSetState(true);
    QVERIFY(r.timerUpdate->isActive());
    QVERIFY(!r.timerUpdate->isSingleShot());
    QCOMPARE(r.timerUpdate->interval(), 1800000);
    r.timerUpdateSetState(false);
    QVERIFY(!r.timerUpdate->isActive());
    r.timerQuestionUpdateSetState(true);
    QVERIFY(r.timerQuestionUpdate->isActive());
    QVERIFY(!r.timerQuestionUpdate->isSingleShot());
    QCOMPARE(r.timerQuestionUpdate->interval(), 900000);
    r.timerQuestionUpdateSetState(false);
    QVERIFY(!r.timerQuestionUpdate->isActive());
}

void TestRenewalExchange::questionNo()
{
    Renewal r;
    prepare(r);
    prompter.answer = RenewalPrompter::No;
    r.timerQuestionUpdateSetState(true);
    QVERIFY(!r.OnQuestionStartUpdate(QStringLiteral("-client"), false));
    QCOMPARE(prompter.questions,
             QStringList{QStringLiteral("Update|Available the new version!\nFor update require the restart "
                                        "program.\nDo now this?")});
    QVERIFY(r.timerQuestionUpdate->isActive());  // asked again in 15 minutes
}

void TestRenewalExchange::questionOther()
{
    Renewal r;
    prepare(r);
    prompter.answer = RenewalPrompter::Other;
    r.timerQuestionUpdateSetState(true);
    QVERIFY(!r.OnQuestionStartUpdate(QStringLiteral("-admin"), false));
    QCOMPARE(prompter.questions.size(), 1);
    QVERIFY(!r.timerQuestionUpdate->isActive());
}

void TestRenewalExchange::questionBeforeAnswer()
{
    Renewal r;
    prepare(r);
    prompter.answer = RenewalPrompter::Yes;
    r.timerQuestionUpdateSetState(true);
    QVERIFY(!r.OnQuestionStartUpdate(QStringLiteral("-client"), true));
    QVERIFY(prompter.questions.isEmpty());  // skipped
    QVERIFY(!r.timerQuestionUpdate->isActive());
}

void TestRenewalExchange::questionQt48()
{
    Renewal r;
    prepare(r);
    r.sessionStarted(true);
    r.ExamineUpdateVersion();
    QByteArray data = answerPayload(QStringLiteral("574.qt48"), QByteArray("archive"));
    QVERIFY(r.ExamineUpdateVersion_answer(data));
    prompter.answer = RenewalPrompter::Yes;
    QVERIFY(!r.OnQuestionStartUpdate(QStringLiteral("-client"), false));
    QCOMPARE(prompter.warnings.size(), 1);
    QVERIFY(prompter.warnings.first().startsWith(QStringLiteral("Update is impossible!|You try update VELT to version 574.qt48.")));
    QVERIFY(log().contains(QStringLiteral("is incompatible with this updates")));
}

void TestRenewalExchange::countdownAnswer_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("information");
    // code, then the UTF-8 text as a byte array, written out by hand.
    QTest::newRow("refused") << QByteArray::fromHex("ffffffff" "00000003" "6e6f21") << "Update of the server is impossible!|no!" << "";
    QTest::newRow("code 0") << QByteArray::fromHex("00000000" "00000002" "d0b1") << "" << QString(QChar(0x0431));
    QTest::newRow("300 s, cut at zero byte") << QByteArray::fromHex("0000012c" "00000005" "6869006869") << "" << "hi";
}

void TestRenewalExchange::countdownAnswer()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, warning);
    QFETCH(QString, information);
    Renewal r;
    prepare(r);
    r.CloseServerCommandOnStartTimer_Answer(data);
    if (!warning.isEmpty()) {
        QCOMPARE(prompter.warnings, QStringList{warning});
        QVERIFY(prompter.informations.isEmpty());
    } else {
        QVERIFY(prompter.warnings.isEmpty());
        QCOMPARE(prompter.informations.size(), 1);
        const QString text = prompter.informations.first();
        QVERIFY2(QRegularExpression(QStringLiteral("\\AСообщение: \\(\\d\\d:\\d\\d:\\d\\d\\)\\n")).match(text).hasMatch(),
                 qPrintable(text));
        QVERIFY(text.endsWith(QLatin1Char('\n') + information));
    }
}

void TestRenewalExchange::countdownMalformed()
{
    Renewal r;
    prepare(r);
    QByteArray data = QByteArray::fromHex("000001");
    r.CloseServerCommandOnStartTimer_Answer(data);
    QVERIFY(prompter.warnings.isEmpty());
    QVERIFY(prompter.informations.isEmpty());
    QVERIFY(log().contains(QStringLiteral("malformed")));
}

QTEST_GUILESS_MAIN(TestRenewalExchange)
#include "tst_renewalexchange.moc"
