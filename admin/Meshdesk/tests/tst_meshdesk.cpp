// Meshdesk headless: the plug-in object on the stand-in panel; device lists built by hand.
#include <QtTest>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>

#include "admin/Meshdesk/dialog.h"
#include "admin/Meshdesk/meshdesk.h"
#include "admin/Meshdesk/resetdialog.h"
#include "admin/framework/testing/standinpanel.h"

namespace {

// Encodes a device list as AnswerFromServer reads it: a quint32 count, then a length and the bytes
// for each UIN. {"A"} gives 00000001 00000001 41. The stream version must match the one set there.
QByteArray uinList(const QList<QByteArray>& uins)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << uins;
    return data;
}

} // namespace

// Drives the plug-in as a user would: a test sets the server name on a menu action, triggers it
// and compares what the panel recorded as sent. Qt Test runs init() and cleanup() around each data
// row, so no row sees the counts or commands of another.
class TestMeshdesk : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void menu();
    void immediateCommands_data();
    void immediateCommands();
    void deviceChoice_data();
    void deviceChoice();
    void unaskedListIgnored();
    void atCommand_data();
    void atCommand();

private:
    QAction* action(const QString& text) const;

    StandinPanel* panel = nullptr;
    AdminPrompter* prompter = nullptr;
    Meshdesk* plugin = nullptr;
};

void TestMeshdesk::init()
{
    panel = new StandinPanel;
    // The plug-in reaches its prompter through ClientPrompter::active(), and the tests count on
    // that being this object; its onExec plays the user in front of a dialog.
    prompter = new AdminPrompter;
    plugin = new Meshdesk;
    plugin->SetKernelInterface(panel);
}

void TestMeshdesk::cleanup()
{
    // The plug-in goes first, since it still holds the panel as its kernel.
    delete plugin;
    delete panel;
    delete prompter;
}

// Matches the visible text letter for letter, so the texts in the data tables must follow the
// menu; nullptr when no action fits.
QAction* TestMeshdesk::action(const QString& text) const
{
    for (QAction* a : *plugin->ListMenuActions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

void TestMeshdesk::menu()
{
    QCOMPARE(plugin->NamePlugins(), QStringList{QStringLiteral("ZController")});
    QStringList texts;
    for (QAction* a : *plugin->ListMenuActions()) {
        texts << a->text();
        QCOMPARE(a->whatsThis(), QStringLiteral("ZController"));
    }
    // Comparing whole lists fixes the order and the number of the entries as well as their texts.
    QCOMPARE(texts, (QStringList{"Query counter", "Query all counters", "Reset KS", "Send counter number to KS",
                                 "Send counters numbers to all KS", "Send main UIN", "Send AT-command",
                                 "Send KI nuber to KS"}));
}

// The first three rows are complete commands. The other four name only the request for devices,
// the first of two steps; deviceChoice() covers the second.
void TestMeshdesk::immediateCommands_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("command");
    QTest::newRow("query all") << "Query all counters" << "Need_query";
    QTest::newRow("numbers to all") << "Send counters numbers to all KS" << "Send_counters_numbers";
    QTest::newRow("main UIN") << "Send main UIN" << "Send_main_UIN";
    QTest::newRow("query one: its devices first") << "Query counter" << "Get_ZDevices_for_query_counter";
    QTest::newRow("reset: its devices first") << "Reset KS" << "Get_ZDevices_for_reset";
    QTest::newRow("counter number: its devices first") << "Send counter number to KS"
                                                       << "Get_ZDevices_for_send_counter_number";
    QTest::newRow("KI number: its devices first") << "Send KI nuber to KS" << "Get_ZDevices_for_send_ki_number";
}

void TestMeshdesk::immediateCommands()
{
    QFETCH(QString, text);
    QFETCH(QString, command);
    QAction* a = action(text);
    // A name other than the plain kind "ZController" shows that the receiver is taken from the
    // action's data.
    a->setData(QByteArray("ZController2"));
    a->trigger();
    // A list of one entry also proves that the click sent nothing else.
    QCOMPARE(panel->sentNames(), QStringList{QStringLiteral("ZController2/") + command});
    QVERIFY(panel->sent.first().data.isEmpty());
}

void TestMeshdesk::deviceChoice_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QByteArray>>("uins");
    QTest::addColumn<int>("pick");   // combo row chosen; -1 keeps the start
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("followUp");
    QTest::addColumn<QByteArray>("sentUin"); // empty: nothing sent
    // Listed as A, B, C, the UINs appear as C, B, A, so row 1 is B and the starting choice, A,
    // sits in row 2.
    const QList<QByteArray> abc{"A", "B", "C"};
    QTest::newRow("reset, Ok: the first listed") << "Reset KS" << abc << -1 << true << QStringList{"C", "B", "A"}
                                                << "Reset_KS" << QByteArray("A");
    QTest::newRow("another item chosen") << "Query counter" << abc << 1 << true << QStringList{"C", "B", "A"}
                                         << "Query_counter" << QByteArray("B");
    QTest::newRow("cancel sends nothing") << "Send counter number to KS" << abc << -1 << false
                                          << QStringList{"C", "B", "A"} << QString() << QByteArray();
    // Shown up to the zero byte, sent whole.
    QTest::newRow("bytes as received") << "Send KI nuber to KS" << QList<QByteArray>{QByteArray("A1\0\xff", 4)} << -1
                                       << true << QStringList{"A1"} << "Send_KI_number" << QByteArray("A1\0\xff", 4);
}

// Walks through both steps: the click sends the request, a hand-made list answers it, and the
// dialog's result decides whether a second command follows.
void TestMeshdesk::deviceChoice()
{
    QFETCH(QString, text);
    QFETCH(QList<QByteArray>, uins);
    QFETCH(int, pick);
    QFETCH(bool, accept);
    QFETCH(QStringList, shown);
    QFETCH(QString, followUp);
    QFETCH(QByteArray, sentUin);
    QAction* a = action(text);
    a->setData(QByteArray("ZController1"));
    a->trigger();
    // The answer repeats the command the plug-in really sent, because AnswerFromServer accepts a
    // list only under the server and command it has counted.
    const QByteArray request = panel->sent.first().command;
    QStringList items;
    int execs = 0;
    // Called while chooseDevice runs the dialog. The lambda works on this function's locals by
    // reference, so the dialog must come and go before the function returns; the QTRY_COMPARE
    // below waits for that.
    prompter->onExec = [&](QDialog* d) {
        ++execs;
        // Found by object name, so renaming "cbUINS" in ResetDialog breaks this lookup.
        auto* box = d->findChild<QComboBox*>(QStringLiteral("cbUINS"));
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        // Changing the row emits currentIndexChanged, which carries the pick to setII just as a
        // user's choice would. With -1 the starting row is left alone.
        if (pick >= 0)
            box->setCurrentIndex(pick);
        return accept ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    QVERIFY(panel->deliver("ZController1", request, uinList(uins)));
    QCOMPARE(execs, 0); // not inside the answer's handler
    // The choice waits on a zero timer, which fires only when events are processed; QTRY_COMPARE
    // does that while it waits.
    QTRY_COMPARE(execs, 1);
    QCOMPARE(items, shown);
    // The request is always the first entry; an accepted choice adds the second.
    QCOMPARE(panel->sent.size(), sentUin.isEmpty() ? 1 : 2);
    if (!sentUin.isEmpty()) {
        const SentCommand& c = panel->sent.at(1);
        QCOMPARE(c.receiver, QByteArray("ZController1"));
        QCOMPARE(QString::fromLatin1(c.command), followUp);
        // One QByteArray: quint32 length, then the bytes.
        QByteArray expected(4, '\0');
        // The length is big-endian, so a short UIN needs only the last byte: four bytes give 00 00
        // 00 04. This holds for lengths up to 127 whether or not char is signed.
        expected[3] = char(sentUin.size());
        QCOMPARE(c.data.toHex(), (expected + sentUin).toHex());
    }
}

void TestMeshdesk::unaskedListIgnored()
{
    // An answer nobody asked for here, then an empty list: neither opens a choice nor sends.
    QByteArray server("ZController1"), command("Get_ZDevices_for_reset"), data = uinList({"A"});
    // With no request out, devicesAsked has no such key and the list is dropped before it is
    // decoded.
    plugin->AnswerFromServer(server, command, data);
    QAction* a = action(QStringLiteral("Reset KS"));
    a->setData(QByteArray("ZController1"));
    // From here a request is counted, so the empty list below gets past that check and reaches
    // chooseDevice.
    a->trigger();
    int execs = 0;
    // Counts the call and accepts, so a dialog opened by mistake would show in both execs and the
    // sent commands.
    prompter->onExec = [&](QDialog*) { return ++execs, int(QDialog::Accepted); };
    QVERIFY(panel->deliver("ZController1", "Get_ZDevices_for_reset", uinList({})));
    // Waiting for the message runs the event loop, which also gives a choice wrongly queued by the
    // first answer the chance to open before execs is checked.
    QTRY_COMPARE(prompter->warned, QStringList{QStringLiteral("ZController1 reports no devices.")});
    QCOMPARE(execs, 0);
    // The single command is the request itself.
    QCOMPARE(panel->sent.size(), 1);
}

void TestMeshdesk::atCommand_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QByteArray>("payload");
    // QByteArray: quint32 length, then the bytes; "ATZ" + CR LF is 5 bytes.
    QTest::newRow("ATZ") << "ATZ" << true << QByteArray::fromHex("00000005" "41545a0d0a");
    // "Ж" is d0 96 in UTF-8: "AT+Ж" + CR LF is 7 bytes.
    QTest::newRow("non-ASCII") << QString::fromUtf8("AT+Ж") << true << QByteArray::fromHex("00000007" "41542bd0960d0a");
    // The payload stays empty because atCommand() returns before comparing it.
    QTest::newRow("cancel") << "ATZ" << false << QByteArray();
}

void TestMeshdesk::atCommand()
{
    QFETCH(QString, line);
    QFETCH(bool, accept);
    QFETCH(QByteArray, payload);
    QString title;
    // Unlike the device choice, this dialog opens inside the slot, so the lambda has run by the
    // time trigger() returns and no waiting is needed. The title is copied here because the dialog
    // is a local of OnATcommand and is gone afterwards.
    prompter->onExec = [&](QDialog* d) {
        title = d->windowTitle();
        d->findChild<QLineEdit*>(QStringLiteral("AT_line"))->setText(line);
        return accept ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    QAction* a = action(QStringLiteral("Send AT-command"));
    a->setData(QByteArray("ZController1"));
    a->trigger();
    QCOMPARE(title, QStringLiteral("AT-command"));
    if (!accept) {
        QVERIFY(panel->sent.isEmpty());
        return;
    }
    QCOMPARE(panel->sentNames(), QStringList{QStringLiteral("ZController1/Write_direct_in_port")});
    // Compared as hex so that a mismatch prints readable bytes.
    QCOMPARE(panel->sent.first().data.toHex(), payload.toHex());
}

QTEST_MAIN(TestMeshdesk)
#include "tst_meshdesk.moc"
