// The login dialog and the objects-and-period dialog.

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include "common/calendar.h"
#include "common/dialogs.h"
#include "common/treeobjcheckable.h"
#include "testsupport/scopedtranslation.h"

// Drives the two dialogs through their public widgets and compares what a user would see or get
// back: texts, visibility, dates, search results and dialog results. Each test builds its own
// dialog on the stack, so no state passes from one test to the next. The login tests check the
// accepted text and the translated captions. The period tests follow a date from a calendar button
// through the shared calendar into one of the two date fields, with calendarTarget holding which
// field is waiting. The rest cover the tree search, its label, the status text and closing.
class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void loginDialog();
    void loginDialogInClientLanguage_data();
    void loginDialogInClientLanguage();
    void objectsDialogAtConstruction();
    void objectsDialogShowsItsPictures();
    void calendarChangesOneField_data();
    void calendarChangesOneField();
    void calendarRetargets();
    void periodShownInFigures();
    void searchReport_data();
    void searchReport();
    void showWithStatusKeepsOrClearsSearch();
    void closingClosesCalendar();
};

void TestDialogs::loginDialog()
{
    fdPassword d;
    QCOMPARE(d.size(), QSize(238, 135));
    QCOMPARE(d.windowTitle(), QStringLiteral("Login"));
    QCOMPARE(d.lineEditPassword->echoMode(), QLineEdit::Password);
    QVERIFY(d.labelMessage->isHidden());
    QVERIFY(!d.parent());
    // The spy must be connected before the click, because it records just the signals emitted
    // after its construction.
    QSignalSpy accepted(&d, &QDialog::accepted);
    d.show();
    d.lineEditLogin->setText(QStringLiteral("operator"));
    auto* ok = d.findChild<QPushButton*>();
    QCOMPARE(ok->text(), QStringLiteral("Ok"));
    ok->click();
    QCOMPARE(accepted.size(), 1);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.lineEditLogin->text(), QStringLiteral("operator"));
}

// The login dialog speaks the client's language, from the shared translation.
void TestDialogs::loginDialogInClientLanguage_data()
{
    QTest::addColumn<QString>("qm");
    QTest::addColumn<QStringList>("texts"); // title, labels, button
    QTest::newRow("English") << QString()
                             << QStringList{"Login", "Login name", "Password", "Ok"};
    QTest::newRow("Russian") << QStringLiteral(COMMON_QM)
                             << QStringList{"Вход", "Пользователь", "Пароль", "ОК"};
}

void TestDialogs::loginDialogInClientLanguage()
{
    QFETCH(QString, qm);
    QFETCH(QStringList, texts);
    ScopedTranslation translation(qm);
    QVERIFY(translation.ok(qm));
    fdPassword d;
    QStringList shown{d.windowTitle()};
    // labelMessage is left out because it is the hidden message line, not a caption. The other
    // labels are compared in the order findChildren() returns them, so swapping their creation
    // order in the dialog breaks the expected list.
    for (QLabel* l : d.findChildren<QLabel*>())
        if (l != d.labelMessage)
            shown << l->text();
    shown << d.findChild<QPushButton*>()->text();
    QCOMPARE(shown, texts);
}

// The period dialog's search and calendar buttons show their pictures in a process that loaded
// no plug-in: the host builds it before any plug-in.
void TestDialogs::objectsDialogShowsItsPictures()
{
    DialogObjsFromTo d;
    for (QToolButton* b : {d.buttonPrevious, d.buttonNext, d.buttonClear}) {
        // An icon whose picture can't be loaded reports no sizes, so this catches a picture
        // resource that isn't registered in the process.
        QVERIFY2(!b->icon().availableSizes().isEmpty(), qPrintable(b->toolTip()));
        QVERIFY2(b->text().isEmpty(), qPrintable(b->text()));
    }
    const QList<QPushButton*> buttons = d.findChildren<QPushButton*>();
    int calendars = 0;
    for (QPushButton* b : buttons)
        if (b->text() == QStringLiteral("Calendar")) {
            ++calendars;
            QVERIFY(!b->icon().availableSizes().isEmpty());
        }
    QCOMPARE(calendars, 2);
}

void TestDialogs::objectsDialogAtConstruction()
{
    DialogObjsFromTo d;
    QVERIFY(!d.parent());
    QCOMPARE(d.windowTitle(), QStringLiteral("Select objects"));
    QVERIFY(d.radioOnlyReports->isChecked());
    QVERIFY(!d.radioOnlyPlayer->isChecked());
    QVERIFY(!d.radioPlayerWithReports->isChecked());
    // isHidden() is used because the dialog itself is never shown here: isVisible() would be false
    // for each child, while isHidden() is true just for those hidden explicitly.
    for (QWidget* w : {static_cast<QWidget*>(d.radioOnlyReports), static_cast<QWidget*>(d.radioOnlyPlayer),
                       static_cast<QWidget*>(d.radioPlayerWithReports), static_cast<QWidget*>(d.checkViewLogs),
                       static_cast<QWidget*>(d.checkViewPackets)})
        QVERIFY(w->isHidden());
    QVERIFY(!d.checkRememberSelection->isChecked());
    // calendarTarget is 0 while no field waits for a date, 1 for the start field and 2 for the end
    // field.
    QCOMPARE(d.calendarTarget, 0);
    QCOMPARE(d.calendar->parent(), static_cast<QObject*>(&d));
    QCOMPARE(d.lineEditFind->width(), 70);
    // The three radio buttons form one exclusive group.
    d.radioOnlyPlayer->setChecked(true);
    QVERIFY(!d.radioOnlyReports->isChecked());
}

void TestDialogs::calendarChangesOneField_data()
{
    QTest::addColumn<bool>("fromButton");
    QTest::addColumn<bool>("accept");
    QTest::newRow("start row, accepted") << true << true;
    QTest::newRow("end row, accepted") << false << true;
    QTest::newRow("start row, cancelled") << true << false;
}

void TestDialogs::calendarChangesOneField()
{
    QFETCH(bool, fromButton);
    QFETCH(bool, accept);
    DialogObjsFromTo d;
    const QDateTime from(QDate(2024, 5, 1), QTime(8, 30, 15));
    const QDateTime to(QDate(2024, 5, 2), QTime(17, 45, 0));
    d.dateTimeEditFrom->setDateTime(from);
    d.dateTimeEditTo->setDateTime(to);
    auto buttons = d.findChildren<QPushButton*>();
    QPushButton* button = nullptr;
    int seen = 0;
    // The two buttons share one text, so they are told apart by order: the first is the start
    // row's, the second the end row's. seen++ runs only after the text matched, so other buttons
    // don't count.
    for (QPushButton* b : buttons)
        if (b->text() == QStringLiteral("Calendar") && seen++ == (fromButton ? 0 : 1))
            button = b;
    QVERIFY(button);
    button->click();
    QCOMPARE(d.calendarTarget, fromButton ? 1 : 2);
    QCOMPARE(d.calendar->calendarWidget->selectedDate(), fromButton ? from.date() : to.date());
    d.calendar->calendarWidget->setSelectedDate(QDate(2023, 12, 31));
    if (accept)
        d.calendar->accept();
    else
        d.calendar->reject();
    QCOMPARE(d.calendarTarget, 0);
    // The calendar replaces the date and keeps the field's own time: the start 01.05.2024 08:30:15
    // becomes 31.12.2023 08:30:15. In the end row the new end lies before the start, and the start
    // must still stay as it was.
    const QDateTime changed(QDate(2023, 12, 31), fromButton ? from.time() : to.time());
    QCOMPARE(d.dateTimeEditFrom->dateTime(), accept && fromButton ? changed : from);
    QCOMPARE(d.dateTimeEditTo->dateTime(), accept && !fromButton ? changed : to);
}

// Asks for the end date while the calendar is still open for the start. The second request must
// win: the calendar moves to 6 June, and accepting 7 July changes the end field alone. The slots
// are called by name at run time, so renaming them means changing these strings too.
void TestDialogs::calendarRetargets()
{
    DialogObjsFromTo d;
    d.dateTimeEditFrom->setDate(QDate(2024, 1, 1));
    d.dateTimeEditTo->setDate(QDate(2024, 6, 6));
    QMetaObject::invokeMethod(&d, "OnDateStart_clicked");
    QMetaObject::invokeMethod(&d, "OnDateEnd_clicked");
    QCOMPARE(d.calendar->calendarWidget->selectedDate(), QDate(2024, 6, 6));
    d.calendar->calendarWidget->setSelectedDate(QDate(2024, 7, 7));
    d.calendar->accept();
    QCOMPARE(d.dateTimeEditFrom->date(), QDate(2024, 1, 1));
    QCOMPARE(d.dateTimeEditTo->date(), QDate(2024, 7, 7));
}

void TestDialogs::periodShownInFigures()
{
    DialogObjsFromTo d;
    d.dateTimeEditFrom->setDateTime(QDateTime(QDate(2024, 5, 1), QTime(8, 30, 15)));
    d.dateTimeEditTo->setDateTime(QDateTime(QDate(2024, 12, 31), QTime(17, 45, 0)));
    QCOMPARE(d.dateTimeEditFrom->text(), QStringLiteral("01.05.2024 08:30:15"));
    QCOMPARE(d.dateTimeEditTo->text(), QStringLiteral("31.12.2024 17:45:00"));
}

void TestDialogs::searchReport_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");
    QTest::newRow("two hits") << QStringLiteral("ka") << QStringLiteral("Match: 2");
    QTest::newRow("no hit") << QStringLiteral("zil") << QStringLiteral("Match not found");
    QTest::newRow("cleared") << QString() << QStringLiteral("Find");
}

void TestDialogs::searchReport()
{
    QFETCH(QString, text);
    QFETCH(QString, label);
    // The model is declared before the dialog so that it is destroyed after it, as the dialog's
    // tree works on this model without owning it here.
    QStandardItemModel src;
    auto* g = new QStandardItem(QStringLiteral("Trucks"));
    for (const char* n : {"Kamaz 1", "Kamaz 2", "Volvo"}) {
        auto* o = new QStandardItem(QString::fromLatin1(n));
        o->setData(1, kTreeIdRole);
        g->appendRow(o);
    }
    src.appendRow(g);
    DialogObjsFromTo d;
    d.treeObjs->setModelAndCheckedO(&src, nullptr);
    // A first search makes the next line a real change. Without it the "cleared" row would set an
    // empty text on an empty field, no change signal would come, and neither the label nor the
    // collapsed group would be tested.
    d.lineEditFind->setText(QStringLiteral("kamaz"));
    d.lineEditFind->setText(text);
    QCOMPARE(d.labelFind->text(), label);
    if (text.isEmpty())
        QVERIFY(!d.treeObjs->getTreeView()->isExpanded(d.treeObjs->getTreeView()->model()->index(0, 0)));
    d.lineEditFind->setText(QStringLiteral("kamaz"));
    d.buttonClear->click();
    QVERIFY(d.lineEditFind->text().isEmpty());
    QCOMPARE(d.labelFind->text(), QStringLiteral("Find"));
}

// Showing a hidden dialog starts a fresh search, while a call on a visible one replaces the status
// text and leaves the typed search alone. The order of the two calls is therefore the test.
void TestDialogs::showWithStatusKeepsOrClearsSearch()
{
    DialogObjsFromTo d;
    d.lineEditFind->setText(QStringLiteral("abc"));
    d.showWithStatus(QStringLiteral("first"));
    QVERIFY(d.isVisible());
    QVERIFY(d.lineEditFind->text().isEmpty());
    QCOMPARE(d.statusBar.currentMessage(), QStringLiteral("first"));
    d.lineEditFind->setText(QStringLiteral("abc"));
    d.showWithStatus(QStringLiteral("second"));
    QCOMPARE(d.lineEditFind->text(), QStringLiteral("abc"));
    QCOMPARE(d.statusBar.currentMessage(), QStringLiteral("second"));
}

// The calendar is a window of its own, so rejecting the dialog has to close it too and drop the
// waiting target; otherwise a later accept could still write into a field.
void TestDialogs::closingClosesCalendar()
{
    DialogObjsFromTo d;
    d.show();
    QMetaObject::invokeMethod(&d, "OnDateStart_clicked");
    QVERIFY(d.calendar->isVisible());
    d.reject();
    QVERIFY(!d.calendar->isVisible());
    QCOMPARE(d.calendarTarget, 0);
}

// Widgets need a QApplication, which this macro creates. The moc include below is needed because
// the Q_OBJECT class lives in a source file.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
