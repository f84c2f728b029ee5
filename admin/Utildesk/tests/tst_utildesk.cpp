// Utildesk headless: the plug-in object on the stand-in panel; report answers built by hand.
#include <QtTest>

#include <QAction>
#include <QMainWindow>
#include <QTextEdit>

#include "admin/Utildesk/checkseq.h"
#include "admin/Utildesk/utildesk.h"
#include "admin/framework/testing/standinpanel.h"

namespace {

// Encodes a report the way the window reads it: streaming a QByteArray writes a four-byte
// big-endian length and then the bytes, so "whole" becomes 00 00 00 05 followed by five letters.
// There is no line count in front; the end of the data ends the report.
QByteArray lines(const QList<QByteArray>& l)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    for (const QByteArray& line : l)
        out << line;
    return data;
}

} // namespace

class TestUtildesk : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void menu();
    void oneWindowRetargeted();
    void report_data();
    void report();
    void unaskedAnswerIgnored();

private:
    void check(const QByteArray& server);

    StandinPanel* panel = nullptr;
    Utildesk* plugin = nullptr;
};

// Each test gets its own panel and plug-in, so no window or count of expected answers carries
// over. The panel is handed over before any action fires, because the report window takes the
// kernel pointer when it is made.
void TestUtildesk::init()
{
    panel = new StandinPanel;
    plugin = new Utildesk;
    plugin->SetKernelInterface(panel);
}

void TestUtildesk::cleanup()
{
    delete panel;
    delete plugin;
}

// Plays the panel's menu: the server's name travels in the action's data, and trigger() runs
// onCheckSeq() before it returns, so the request is already out when the caller goes on.
void TestUtildesk::check(const QByteArray& server)
{
    QAction* a = plugin->ListMenuActions()->first();
    a->setData(server);
    a->trigger();
}

void TestUtildesk::menu()
{
    QCOMPARE(plugin->NamePlugins(), QStringList{QStringLiteral("Utils_Server")});
    QCOMPARE(plugin->ListMenuActions()->size(), 1);
    QCOMPARE(plugin->ListMenuActions()->first()->text(), QStringLiteral("Check Sequences in DB"));
    QCOMPARE(plugin->ListMenuActions()->first()->whatsThis(), QStringLiteral("Utils_Server"));
    QVERIFY(plugin->mayClose());
}

void TestUtildesk::oneWindowRetargeted()
{
    check("Utils_Server1");
    CheckSeq* w = plugin->window();
    QVERIFY(w);
    QCOMPARE(panel->MainWindow()->dockWidgetArea(w), Qt::BottomDockWidgetArea);
    QCOMPARE(w->windowTitle(), QStringLiteral("Utils_Server1: Sequences in the database"));
    QVERIFY(panel->deliver("Utils_Server1", "Start_Check_Seq", lines({"first"})));
    check("Utils_Server2");
    // The same pointer shows that the second server reuses the window instead of getting one of
    // its own.
    QCOMPARE(plugin->window(), w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Utils_Server2: Sequences in the database"));
    QCOMPARE(panel->sentNames(), (QStringList{QStringLiteral("Utils_Server1/Start_Check_Seq"),
                                              QStringLiteral("Utils_Server2/Start_Check_Seq")}));
    QVERIFY(panel->sent.at(1).data.isEmpty());
    QVERIFY(panel->deliver("Utils_Server2", "Start_Check_Seq", lines({"second"})));
    // "first" must be gone here, since every accepted report starts by clearing the view.
    QCOMPARE(w->report()->toPlainText(), QStringLiteral("second"));
}

void TestUtildesk::report_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("shown");
    // toPlainText() joins the appended paragraphs with a newline, so the expected text has none
    // after the last line.
    QTest::newRow("three lines in order") << lines({"a: 1", "b: 2", "c: 3"}) << QStringLiteral("a: 1\nb: 2\nc: 3");
    QTest::newRow("UTF-8") << lines({QStringLiteral("Проверено: 2").toUtf8()}) << QString::fromUtf8("Проверено: 2");
    QTest::newRow("empty answer") << QByteArray() << QString();
    // The second line claims 100 bytes and holds 2: the report ends with the first.
    QTest::newRow("a line cut short") << lines({"whole"}) + QByteArray::fromHex("000000644142") << QStringLiteral("whole");
}

void TestUtildesk::report()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, shown);
    check("Utils_Server1");
    QVERIFY(panel->deliver("Utils_Server1", "Start_Check_Seq", answer));
    QTextEdit* view = plugin->window()->report();
    QCOMPARE(view->toPlainText(), shown);
    QVERIFY(view->isReadOnly());
    // Position 0 shows that the cursor went back to the start after the last append.
    QCOMPARE(view->textCursor().position(), 0);
}

void TestUtildesk::unaskedAnswerIgnored()
{
    check("Utils_Server1");
    QVERIFY(panel->deliver("Utils_Server1", "Start_Check_Seq", lines({"kept"})));
    QByteArray server("Utils_Server1"), command("Start_Check_Seq"), data = lines({"stray"});
    // Calls the plug-in directly. The single request was used up by the "kept" answer, so asked is
    // 0 and "stray" has to be dropped without clearing the view.
    plugin->AnswerFromServer(server, command, data);
    QCOMPARE(plugin->window()->report()->toPlainText(), QStringLiteral("kept"));
}

QTEST_MAIN(TestUtildesk)
#include "tst_utildesk.moc"
