#include "renewal/renewal.h"
#include "renewal/renewaldialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TestRenewalDialogs : public QObject
{
    Q_OBJECT
private slots:
    void question_data();
    void question();
    void countdownBoxes();

private:
    // Presses the given button of the next modal box and remembers what the box showed.
    void pressLater(QMessageBox::StandardButton button)
    {
        QTimer::singleShot(0, this, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                pressLater(button);
                return;
            }
            seenTitle = box->windowTitle();
            seenText = box->text();
            seenDefault = box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
            seenButtons = box->standardButtons();
            box->button(button)->click();
        });
    }

    QString seenTitle;
    QString seenText;
    QMessageBox::StandardButton seenDefault = QMessageBox::NoButton;
    QMessageBox::StandardButtons seenButtons;
};

void TestRenewalDialogs::question_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("questionTimerAfter");
    QTest::newRow("no asks again later") << int(QMessageBox::No) << true;
    QTest::newRow("yes goes on") << int(QMessageBox::Yes) << false;
}

void TestRenewalDialogs::question()
{
    QFETCH(int, button);
    QFETCH(bool, questionTimerAfter);
    installRenewalDialogs();
    QVERIFY(Renewal::defaultPrompter());
    Renewal r;
    r.setApplicationDir(QDir::tempPath() + QStringLiteral("/renewal-dialogs-none"));
    pressLater(QMessageBox::StandardButton(button));
    // Yes still fails: no archive was received.
    QVERIFY(!r.OnQuestionStartUpdate(QStringLiteral("-admin"), false));
    QCOMPARE(seenTitle, QStringLiteral("Update"));
    QCOMPARE(seenText, QStringLiteral("Available the new version!\nFor update require the restart program.\nDo now this?"));
    QCOMPARE(seenButtons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(seenDefault, QMessageBox::NoButton);
    QCOMPARE(r.timerQuestionUpdate->isActive(), questionTimerAfter);
}

void TestRenewalDialogs::countdownBoxes()
{
    installRenewalDialogs();
    Renewal r;
    QByteArray refused = QByteArray::fromHex("ffffffff0000000462757379");
    pressLater(QMessageBox::Ok);
    r.CloseServerCommandOnStartTimer_Answer(refused);
    QCOMPARE(seenTitle, QStringLiteral("Update of the server is impossible!"));
    QCOMPARE(seenText, QStringLiteral("busy"));

    QByteArray notice = QByteArray::fromHex("0000012c000000026869");
    pressLater(QMessageBox::Ok);
    r.CloseServerCommandOnStartTimer_Answer(notice);
    QVERIFY(seenTitle.isEmpty());
    QVERIFY(seenText.startsWith(QStringLiteral("Сообщение: (")));
    QVERIFY(seenText.endsWith(QStringLiteral(")\nhi")));
    QCOMPARE(seenButtons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

QTEST_MAIN(TestRenewalDialogs)
#include "tst_renewaldialogs.moc"
