// The panel's live data viewer (entries, dump, filter, file, autoclear, decoded bus frames and
// record text) and its log viewer (request, answer, date choice), offscreen. Times are UTC.

#include "admin/Morvane/arrow.h"
#include "admin/Morvane/diagramitem.h"
#include "admin/Morvane/diagramscene.h"
#include "admin/Morvane/mwmorvane.h"
#include "admin/Morvane/undocommands.h"
#include "admin/Morvane/testing/panelprompter.h"
#include "admin/Morvane/viewdata.h"
#include "admin/Morvane/viewlogs.h"
#include "common/recordmessage.h"
#include "plugins/Linkgate/tests/fakegateway.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QtTest>

namespace {

// Callers pass three blanks for each byte missing from a 16-byte dump line, so that the tab stays
// in one column: two bytes leave (16 - 2) * 3 = 42.
QString blanks(int n)
{
    return QString(n, QLatin1Char(' '));
}

// 2026-12-15 14:05:09 UTC as Unix seconds (calendar.timegm of that date).
constexpr int kSampleTime = 1797343509;

// Anchored at both ends, so a line counts only when the stamp is the whole of it; a stamp inside a
// title line is not taken for an entry. The milliseconds are required.
const QRegularExpression kStamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"));

// The expected texts of arrowData_data, recordFilteredByItsText_data, recordText_data and
// recordTextAppends are written from these values, so a change here must be made there too. sens_1
// and sens_2 come out as X and Y, sens_3 as the speed, sens_4 as the course.
MobData sampleRecord()
{
    MobData m;
    m.id = 17;
    m.sens_1 = 300;
    m.sens_2 = 500;
    m.sens_3 = 60;
    m.sens_4 = 90;
    m.time_unix = kSampleTime;
    // Shown as "SensorType     3: 12.5,  0x00": the second argument is the number, the third the
    // value, the fourth the status byte. The 255 appears nowhere in the text.
    m.sensors.append(Sensor(255, 3, 12.5f, 0));
    return m;
}

// The supervisor's "PluginsInfo" for the kinds named and "Shema" for servers given as
// "number kind name running link...".
QByteArray kindsInfo(const QStringList& kinds)
{
    // The layout is a 16-bit count, then for each kind its name and the same fixed fields. Only
    // the names differ between tests; a field of another width would shift all that follows it in
    // the stream.
    return fake::v11([&](QDataStream& s) {
        s << qint16(kinds.size());
        for (const QString& kind : kinds)
            s << kind.toUtf8() << qint8(0) << qint16(1) << qint8(10) << qint8(20) << qint8(30) << qint8(-1);
    });
}

// Each text is split at its blanks, so no field may hold one, and the first four are required. The
// result carries no scheme version: tests that need one append it as a last byte array.
QByteArray schemeOf(const QStringList& servers)
{
    return fake::v11([&](QDataStream& s) {
        s << qint16(servers.size());
        int x = 0;
        for (const QString& server : servers) {
            const QStringList f = server.split(' ');
            // x grows before it is written, so the servers stand at x = 200, 400, 600 in the order
            // given, all at y = 100. The second server is therefore loaded at (400, 100), which
            // supervisorRestartReconnects gives as the old position of its move.
            s << qint16(f.at(0).toInt()) << f.at(1).toUtf8() << f.at(2).toUtf8() << QRect(-50, -20, 100, 40)
              << QPoint(x += 200, 100) << (f.at(3) == "1") << qint16(f.size() - 4);
            // Whatever follows the four fixed words is a link, and the count written before is
            // f.size() - 4: "1 Gos Gos9601Inlet1 1 Watchserver1" has five words and so one link,
            // "2 Watch Watchserver1 1" has none.
            for (int i = 4; i < f.size(); ++i)
                s << f.at(i).toUtf8();
        }
    });
}

// The panel's prompter with answers for the viewer's file and font choices.
class ViewerPrompter : public PanelPrompter
{
public:
    // The empty default stands for a cancelled file dialog.
    QString saveFile;
    QFont font;
    bool fontChosen = false;
    QString getSaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return saveFile; }
    QFont getFont(bool* ok, const QFont& initial, QWidget*) override
    {
        *ok = fontChosen;
        // As in QFontDialog, a cancelled choice sets *ok to false and hands back the initial font.
        return fontChosen ? font : initial;
    }
};

// Counts entries by their stamp lines, so the result does not depend on how many title or dump
// lines each entry has. A filtered or cleared entry leaves no stamp and is not counted.
int entries(const QString& text)
{
    int n = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        n += kStamp.match(line).hasMatch() ? 1 : 0;
    return n;
}

} // namespace

class TestMorvaneViewers : public QObject
{
    Q_OBJECT

private slots:
    void dump_data();
    void dump();
    void filter_data();
    void filter();
    void entryLayout();
    void plainTextOnly();
    void fileWrite();
    void fileUnwritable_data();
    void fileUnwritable();
    void autoclear_data();
    void autoclear();
    void scrolling();
    void arrowData_data();
    void arrowData();
    void recordFilteredByItsText_data();
    void recordFilteredByItsText();
    void recordText_data();
    void recordText();
    void recordTextAppends();
    void closingSignals();
    void fileAndFontChoice_data();
    void fileAndFontChoice();

    void logQuery();
    void panelIcons_data();
    void panelIcons();
    void logOutput();
    void logDateChoice_data();
    void logDateChoice();

    // The window against the fake gateway.
    void windowViewers();
    void windowClosesViewersOnClose_data();
    void windowClosesViewersOnClose();
    void windowLogs();
    void windowServerCommands();
    void windowAsksSettingsAgain_data();
    void windowAsksSettingsAgain();
    void windowSaveBusName_data();
    void windowSaveBusName();
    void windowSaveAnswered_data();
    void windowSaveAnswered();
    void supervisorRestartReconnects_data();
    void supervisorRestartReconnects();
    void schemeAgainOverEdits_data();
    void schemeAgainOverEdits();
    void closingWithSchemeEdits_data();
    void closingWithSchemeEdits();

    void initTestCase();
    void cleanup();

private:
    void panelWithScheme();
    DiagramItem* server(const QString& name) const;
    Arrow* arrow(const QString& from, const QString& to) const;
    void select(const QList<QGraphicsItem*>& items);
    // from is an index into the gateway's raw list of received commands, not into the filtered
    // list returned here.
    QStringList sent(int from = 0) const;

    // Made once in initTestCase and used by each panelWithScheme, for the gateway and for the
    // client's folder alike.
    fake::Certificates certs;
    // The panel's own folder, new for each test that opens the window, so that nothing one panel
    // writes there reaches the next.
    std::unique_ptr<QTemporaryDir> app;
    std::unique_ptr<fake::Gateway> gateway;
    std::unique_ptr<mwMorvane> window;
    // Registered by address in initTestCase. It is destroyed before the window member would be,
    // which does no harm because cleanup has already deleted the window by then.
    ViewerPrompter prompter;

    static void setFilter(ViewData& v, bool on, const QString& text)
    {
        // setChecked emits no clicked(), so filterChanged is called by hand rather than left to
        // depend on which signal of the box the viewer listens to.
        v.findChild<QCheckBox*>("filter")->setChecked(on);
        v.filterChanged();
        v.findChild<QLineEdit*>("filterText")->setText(text);
    }
};

void TestMorvaneViewers::dump_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("dump");
    QTest::newRow("empty") << QByteArray() << QString();
    // Three bytes: nine characters, (16 - 3) * 3 = 39 blanks, so the tab follows 48 characters.
    QTest::newRow("three bytes") << QByteArray("ABC") << QString("41 42 43 " + blanks(39) + "\tABC\r\n");
    QByteArray sixteen;
    // Both columns are built from the same bytes, 0x30 to 0x3f. They all print as visible ASCII
    // and have two hexadecimal digits, so QString::number needs no leading zero.
    QString hex, chars;
    for (int i = 0; i < 16; ++i) {
        sixteen.append(char(0x30 + i));
        hex += QString::number(0x30 + i, 16) + ' ';
        chars += QChar(0x30 + i);
    }
    // A full line has no padding: the 48 characters of the hexadecimal column, the last of them a
    // blank, are followed by the tab at once.
    QTest::newRow("16 bytes, one line") << sixteen << QString(hex + '\t' + chars + "\r\n");
    // 17 bytes: one whole line, then "5a " and (16 - 1) * 3 = 45 blanks.
    QTest::newRow("17 bytes, two lines") << sixteen + 'Z'
                                         << QString(hex + '\t' + chars + "\r\n" + "5a " + blanks(45) + "\tZ\r\n");
    // The hexadecimal column keeps 0a and 0d, while the character column holds U+0000 in their
    // place, so a dump line ends only at its own CR LF.
    QTest::newRow("line feed and return never break a line")
        << QByteArray("\nA\r") << QString("0a 41 0d " + blanks(39) + '\t' + QChar(0) + 'A' + QChar(0) + "\r\n");
    // Each byte becomes the character of the same code, U+00FF and U+00E9. Read as UTF-8 these two
    // bytes would be invalid and the column would lose them.
    QTest::newRow("high bytes as Latin-1") << QByteArray("\xff\xe9") << QString("ff e9 " + blanks(42) + "\t\u00ff\u00e9\r\n");
}

void TestMorvaneViewers::dump()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, dump);
    QCOMPARE(ViewData::dumpText(data), dump);
}

// An entry passes when the filter is off or its text is empty, when the text is in the title or
// the data, or when the hexadecimal digits picked out of the text, read as bytes, are in the data.
// Each row reaches its result by one of these ways, or by none.
void TestMorvaneViewers::filter_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("shown");
    QTest::newRow("filter off") << false << "abc" << QByteArray("t") << QByteArray("d") << true;
    QTest::newRow("empty filter text") << true << "" << QByteArray("t") << QByteArray("d") << true;
    QTest::newRow("text in the title") << true << "abc" << QByteArray("xxabcxx") << QByteArray("d") << true;
    QTest::newRow("text in the data") << true << "abc" << QByteArray("t") << QByteArray("zzabc") << true;
    // "abc" holds three digits: paired from the end, 0a bc.
    QTest::newRow("hexadecimal form in the data") << true << "abc" << QByteArray("t") << QByteArray("\x01\x0a\xbc") << true;
    // The data shares only the first byte of 0a bc, so this row fails if the bytes are looked for
    // one by one instead of as a sequence.
    QTest::newRow("nothing matches") << true << "abc" << QByteArray("t") << QByteArray("\x0a\xbb") << false;
    // "xyz" is in neither the title nor the data, yet the entry is shown: with no digit to pick
    // out, the byte form is empty and excludes nothing.
    QTest::newRow("no hexadecimal digit passes all") << true << "xyz" << QByteArray("t") << QByteArray("d") << true;
    // "Hello" holds one digit, e: the byte 0e, absent.
    QTest::newRow("text compared case-sensitively") << true << "Hello" << QByteArray("hello") << QByteArray("x") << false;
    // The data is the text "01", whose bytes are 30 and 31. The typed text itself occurs nowhere,
    // so only the byte form can match.
    QTest::newRow("digits 3031 found as bytes 30 31") << true << "3031" << QByteArray("t") << QByteArray("01") << true;
}

void TestMorvaneViewers::filter()
{
    QFETCH(bool, on);
    QFETCH(QString, text);
    QFETCH(QByteArray, title);
    QFETCH(QByteArray, data);
    QFETCH(bool, shown);
    ViewData v;
    setFilter(v, on, text);
    v.InputData(title, data);
    // Entries are gathered and written out on a later pass of the event loop; flush does it now,
    // so the view can be read on the next line.
    v.flush();
    QCOMPARE(entries(v.viewText()), shown ? 1 : 0);
}

void TestMorvaneViewers::entryLayout()
{
    ViewData v;
    // The line feed inside the title makes it two lines of the view, which the indexes below count
    // on.
    v.InputData(QByteArray("Received from 10.0.0.5:4051\nsecond line"), QByteArray("ABC"), Qt::red);
    // The length is given because the constructor would otherwise stop at the NUL, and the title
    // would be "cut" before the viewer had to cut it.
    v.InputData(QByteArray("cut\0hidden", 10), QByteArray());
    v.flush();
    const QStringList lines = v.viewText().split('\n');
    // A blank line, the stamp, the title lines, the dump; the next entry after a blank line.
    QCOMPARE(lines.size(), 9);
    QCOMPARE(lines.at(0), QString());
    QVERIFY2(kStamp.match(lines.at(1)).hasMatch(), qPrintable(lines.at(1)));
    QCOMPARE(lines.at(2), QStringLiteral("Received from 10.0.0.5:4051"));
    QCOMPARE(lines.at(3), QStringLiteral("second line"));
    // dumpText ends this line with CR LF, but the view keeps no CR, and the line feed does not add
    // a line of its own: the blank line at index 5 already belongs to the next entry.
    QCOMPARE(lines.at(4), QString("41 42 43 " + blanks(39) + "\tABC"));
    QCOMPARE(lines.at(5), QString());
    QVERIFY(kStamp.match(lines.at(6)).hasMatch());
    QCOMPARE(lines.at(7), QStringLiteral("cut")); // up to the NUL
    QCOMPARE(lines.at(8), QString());             // empty data: an empty dump line
}

// Device bytes are shown as they are: markup in a title is text, never rendered.
void TestMorvaneViewers::plainTextOnly()
{
    ViewData v;
    v.InputData(QByteArray("<img src=/dev/zero><b>bold</b>"), QByteArray("<i>"));
    v.flush();
    // Finding the tags in the view's text shows that they were not interpreted; rendered as
    // markup, the title would read only "bold".
    QVERIFY(v.viewText().contains("<img src=/dev/zero><b>bold</b>"));
    QVERIFY(v.viewText().contains("\t<i>"));
}

void TestMorvaneViewers::fileWrite()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("live.txt");
    ViewData v;
    v.findChild<QCheckBox*>("writeToFile")->setChecked(true);
    // The path field is disabled until this slot has seen the ticked box, which the next line
    // checks.
    v.writeToFileSettingChanged();
    QVERIFY(v.findChild<QLineEdit*>("filePath")->isEnabled());
    v.findChild<QLineEdit*>("filePath")->setText(path);
    // Seven bytes with a NUL in the middle. The view would cut this title at the NUL, as
    // entryLayout shows, but the file must hold it whole.
    v.InputData(QByteArray("one\0two", 7), QByteArray("AB"));
    v.InputData(QByteArray("three"), QByteArray());
    // Both entries are handed over before the event loop runs, so they are expected in the same
    // write: a size above zero is enough to go on and read the two of them. flush is not called,
    // which leaves the writing to the viewer's own timing.
    QTRY_VERIFY(QFileInfo(path).size() > 0); // written on the next pass of the event loop
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // Per entry: LF, stamp, LF, the whole title, LF, the dump lines ended by CR LF.
    const QRegularExpression form(QStringLiteral("^\n\\S+ \\S+\none\\x00two\n41 42 %1\tAB\r\n\n\\S+ \\S+\nthree\n$")
                                      .arg(blanks(42)));
    // fromLatin1 with the size maps each byte to one character and keeps the NUL for the pattern
    // to match. The failure message is in hexadecimal because a NUL would end it early.
    QVERIFY2(form.match(QString::fromLatin1(text.constData(), text.size())).hasMatch(), text.toHex().constData());
}

void TestMorvaneViewers::fileUnwritable_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("empty path") << QString();
    QTest::newRow("missing folder") << QStringLiteral("/no/such/folder/live.txt");
}

void TestMorvaneViewers::fileUnwritable()
{
    QFETCH(QString, path);
    ViewData v;
    v.findChild<QCheckBox*>("writeToFile")->setChecked(true);
    v.writeToFileSettingChanged();
    v.findChild<QLineEdit*>("filePath")->setText(path);
    v.InputData(QByteArray("title"), QByteArray("x"));
    v.flush();
    // A file that cannot be opened must not cost the entry on the screen.
    QCOMPARE(entries(v.viewText()), 1);
    // The viewer must not create the missing folder to get its file written.
    QVERIFY(!QFile::exists(path) || path.isEmpty());
}

void TestMorvaneViewers::autoclear_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("before"); // entries after 400
    QTest::addColumn<int>("after");  // entries after 401
    // A 100-byte dump is 7 lines (6 whole, 1 of 4 bytes). The first entry adds 9 line feeds (blank
    // line, stamp, title, 6 between the dump lines), every later one 10: 10n - 1 after n entries,
    // 3999 after 400, 4009 > 4000 after 401, which clears the view with that entry.
    QTest::newRow("on") << true << 400 << 0;
    QTest::newRow("off") << false << 400 << 401;
}

void TestMorvaneViewers::autoclear()
{
    QFETCH(bool, on);
    QFETCH(int, before);
    QFETCH(int, after);
    ViewData v;
    // Set in both rows, so the test does not depend on the state the box starts in.
    v.findChild<QCheckBox*>("autoclear")->setChecked(on);
    // 100 bytes are six dump lines of 16 and one of 4.
    const QByteArray packet(100, 'p');
    for (int i = 0; i < 400; ++i)
        v.InputData(QByteArray("InData"), packet);
    v.flush();
    QCOMPARE(entries(v.viewText()), before);
    // Holds in both rows: after 400 entries the limit of 4000 line feeds is not yet passed, so the
    // change seen after the next entry is due to that entry alone.
    QCOMPARE(v.viewText().count('\n'), 3999);
    v.InputData(QByteArray("InData"), packet);
    v.flush();
    QCOMPARE(entries(v.viewText()), after);
    v.InputData(QByteArray("InData"), packet);
    v.flush();
    // The view goes on after a clear: the next entry is the first of an emptied view (0 + 1), or
    // with the box off the 402nd.
    QCOMPARE(entries(v.viewText()), after + 1);
}

void TestMorvaneViewers::scrolling()
{
    ViewData v;
    v.resize(400, 200);
    v.show();
    QPlainTextEdit* view = v.findChild<QPlainTextEdit*>();
    for (int i = 0; i < 50; ++i)
        v.InputData(QByteArray("line"), QByteArray("x"));
    v.flush();
    // The document's count includes the last paragraph's separator, after which no cursor can
    // stand, so the end of the text is the count less one. The scrolling box was not touched, so
    // this also fixes that following is on from the start.
    QCOMPARE(view->textCursor().position(), view->document()->characterCount() - 1);
    v.findChild<QCheckBox*>("scrolling")->setChecked(false);
    // Away from the end, so that a view still following new entries would be caught moving the
    // cursor.
    view->moveCursor(QTextCursor::Start);
    v.InputData(QByteArray("more"), QByteArray("y"));
    v.flush();
    // Text added at the end leaves the cursor at the start, so someone reading older entries is
    // not pulled away from them.
    QCOMPARE(view->textCursor().position(), 0);
}

// Type "0" is a record and is shown as text with no dump, "1" is an information message of which
// only the text is shown, and other types are shown as their name over a dump of the payload.
void TestMorvaneViewers::arrowData_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("shown"); // the entry's lines after the stamp

    RecordMessage r;
    r.record = sampleRecord();
    // Does not appear among the expected lines: the view shows the decoded fields, not the
    // device's packet.
    r.packet = "raw packet bytes";
    r.kind = RecordMessage::KindLive;
    // The first line is "r" for a live record and "a" for a stored one. Two empty strings end the
    // list because the record text itself ends with a line feed, and another one separates it from
    // the empty dump.
    QTest::newRow("record") << QByteArray("0") << r.encode()
                            << QStringList{"r", "KeyNumber: 17", "X, Y: 300, 500", "Speed: 60", "Course: 90",
                                           "SensorType     3: 12.5,  0x00", "Time: 14:05:09 15.12.2026", "", ""};
    r.kind = RecordMessage::KindStored;
    // The message of the row before is used again, so the lines expected differ from its own just
    // by the first letter and the missing sensor line.
    r.record.sensors.clear();
    QTest::newRow("stored record without sensors")
        << QByteArray("0") << r.encode()
        << QStringList{"a", "KeyNumber: 17", "X, Y: 300, 500", "Speed: 60", "Course: 90", "Time: 14:05:09 15.12.2026", "", ""};
    InformationMessage info;
    info.record = sampleRecord();
    info.text = "Connection lost {104}";
    info.level = 3;
    // One empty string at the end, not two: this text has no line feed of its own. The level and
    // the record in the message leave no trace in the view.
    QTest::newRow("information") << QByteArray("1") << info.encode() << QStringList{"Connection lost {104}", ""};
    QTest::newRow("other type dumped") << QByteArray("2") << QByteArray("ABC")
                                       << QStringList{"2", "41 42 43 " + blanks(39) + "\tABC"};
    // The type is compared as bytes. Read as a number, "00" and the " 0" of the next row would
    // both be 0, and their payloads would be decoded as records.
    QTest::newRow("two zeros are no record") << QByteArray("00") << QByteArray("A")
                                             << QStringList{"00", "41 " + blanks(45) + "\tA"};
    QTest::newRow("blank and zero are no record") << QByteArray(" 0") << QByteArray("A")
                                                  << QStringList{" 0", "41 " + blanks(45) + "\tA"};
}

void TestMorvaneViewers::arrowData()
{
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, shown);
    ViewData v;
    v.ArrowData(type, payload, Qt::green);
    v.flush();
    QStringList lines = v.viewText().split('\n');
    // Skips the blank line and the stamp, whose time is not known in advance.
    QCOMPARE(lines.mid(2), shown);
}

void TestMorvaneViewers::recordFilteredByItsText_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("shown");
    QTest::newRow("its object") << "KeyNumber: 17" << true;
    // Another object: not in the text, and its digits (e b e 1 8: 0e be 18) not in the empty data.
    QTest::newRow("another object") << "KeyNumber: 18" << false;
}

// The filter sees a watched record as its text, not as the frame's bytes.
void TestMorvaneViewers::recordFilteredByItsText()
{
    QFETCH(QString, filter);
    QFETCH(bool, shown);
    RecordMessage r;
    r.record = sampleRecord();
    ViewData v;
    // Set before the record is handed over, so that the filter applies to it.
    setFilter(v, true, filter);
    v.ArrowData("0", r.encode());
    v.flush();
    QCOMPARE(entries(v.viewText()), shown ? 1 : 0);
}

// Expected texts use the sample's Y, speed and course, which recordText does not replace. In the
// row of %g values 999999.9f is held as 999999.875, which six significant digits round up to
// 1e+06, and 0.0001f is the smallest power of ten still written without an exponent.
void TestMorvaneViewers::recordText_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("x");
    QTest::addColumn<QList<Sensor>>("sensors");
    QTest::addColumn<int>("time");
    QTest::addColumn<QString>("text");
    const QString head = "KeyNumber: 17\nX, Y: 300, 500\nSpeed: 60\nCourse: 90\n";
    QTest::newRow("no sensors") << 17 << 300 << QList<Sensor>() << 0 << QString(head + "Time: 00:00:00 01.01.1970\n");
    // -1 read as unsigned 32 bits: 4294967295.
    QTest::newRow("negative id and X")
        << -1 << -1 << QList<Sensor>() << 0
        << QString("KeyNumber: 4294967295\nX, Y: 4294967295, 500\nSpeed: 60\nCourse: 90\nTime: 00:00:00 01.01.1970\n");
    // The number is right-aligned to five characters and keeps its sign, while the status byte is
    // printed as unsigned: 10 gives 0x0a and -1 gives 0xff. The sensors keep their order, and a
    // repeated number gets a line each time.
    QTest::newRow("sensor numbers and status bytes")
        << 17 << 300 << QList<Sensor>{Sensor(255, 12345, 3.0f, 10), Sensor(255, -1, 0.0f, qint8(-1)), Sensor(255, 12345, 1.0f, 0)}
        << kSampleTime
        << QString(head + "SensorType 12345: 3,  0x0a\nSensorType    -1: 0,  0xff\nSensorType 12345: 1,  0x00\n"
                   "Time: 14:05:09 15.12.2026\n");
    // printf %g: six significant digits, exponent form from 1e-5 down and from 1e6 up.
    QTest::newRow("values as %g")
        << 17 << 300
        << QList<Sensor>{Sensor(255, 1, 0.0001f, 0), Sensor(255, 2, 1e7f, 0), Sensor(255, 3, 999999.9f, 0),
                         Sensor(255, 4, 0.00001f, 0), Sensor(255, 5, -2.25f, 0)}
        << 0
        << QString(head + "SensorType     1: 0.0001,  0x00\nSensorType     2: 1e+07,  0x00\nSensorType     3: 1e+06,  0x00\n"
                          "SensorType     4: 1e-05,  0x00\nSensorType     5: -2.25,  0x00\nTime: 00:00:00 01.01.1970\n");
}

void TestMorvaneViewers::recordText()
{
    QFETCH(int, id);
    QFETCH(int, x);
    QFETCH(QList<Sensor>, sensors);
    QFETCH(int, time);
    QFETCH(QString, text);
    // Starts from the sample so that the fields without a column have known values; only the four
    // set below vary from row to row.
    MobData m = sampleRecord();
    m.id = id;
    m.sens_1 = x;
    m.sensors = sensors;
    m.time_unix = time;
    QString out;
    ViewData::setOperativeData(&m, out);
    QCOMPARE(out, text);
}

// setOperativeData adds to the string it is given and clears nothing, so a caller can put lines
// before the record and one that wants the record alone must pass an empty string.
void TestMorvaneViewers::recordTextAppends()
{
    MobData m = sampleRecord();
    QString out = "before\n";
    ViewData::setOperativeData(&m, out);
    ViewData::setOperativeData(&m, out);
    QCOMPARE(out.count("KeyNumber: 17\n"), 2);
    QVERIFY(out.startsWith("before\nKeyNumber: 17\n"));
    QVERIFY(out.contains("Time: 14:05:09 15.12.2026\nKeyNumber: 17\n"));
}

void TestMorvaneViewers::closingSignals()
{
    // On the heap, unlike the viewers of the other tests: the window deletes itself once closed,
    // and an object on the stack would then be destroyed twice.
    auto* v = new ViewData;
    QPointer<ViewData> guard(v);
    QSignalSpy spy(v, &ViewData::closing);
    v->show();
    QVERIFY(v->close());
    // The signal must come from close() itself, before the event loop runs again; the deletion
    // waits for the loop, which QTRY_VERIFY turns.
    QCOMPARE(spy.count(), 1);
    QTRY_VERIFY(guard.isNull()); // deletes itself on close
}

void TestMorvaneViewers::fileAndFontChoice_data()
{
    QTest::addColumn<QString>("chosenFile");
    QTest::addColumn<bool>("fontChosen");
    QTest::newRow("file and font chosen") << "/tmp/live.txt" << true;
    QTest::newRow("both dialogs cancelled: the path is emptied") << "" << false;
}

void TestMorvaneViewers::fileAndFontChoice()
{
    QFETCH(QString, chosenFile);
    QFETCH(bool, fontChosen);
    ViewData v;
    auto* path = v.findChild<QLineEdit*>("filePath");
    // An old path is put in first, so that a cancelled dialog can be seen to empty the field
    // rather than leave it as it was.
    path->setText("/old/path.txt");
    prompter.saveFile = chosenFile;
    prompter.fontChosen = fontChosen;
    // A size the default font is unlikely to have, so that a chosen font shows as a change.
    prompter.font = QFont("Serif", 31);
    v.selectFile();
    QCOMPARE(path->text(), chosenFile);
    const QFont before = v.findChild<QPlainTextEdit*>()->font();
    v.selectFont();
    // Unlike the path, the font is left alone when its dialog is cancelled.
    QCOMPARE(v.findChild<QPlainTextEdit*>()->font().pointSize(), fontChosen ? 31 : before.pointSize());
}

void TestMorvaneViewers::logQuery()
{
    ViewLogs log(QStringLiteral("Routewatch1"));
    QSignalSpy spy(&log, &ViewLogs::sendCommand);
    // Text from an earlier answer, which query must remove at once: kept, it would stand under the
    // title of the new date until the supervisor answers.
    log.output("old text");
    log.query(QDate(2026, 12, 15));
    QCOMPARE(log.windowTitle(), QStringLiteral("Routewatch1 : Log, 15.12.2026"));
    QCOMPARE(log.viewText(), QString());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toByteArray(), QByteArray("Read_Plugin_Logs"));
    QCOMPARE(spy.at(0).at(1).toByteArray(), QByteArray("Routewatch1"));
    // The date of stream version 11: its Julian day 2461390 (2451545 for 2000-01-01 plus 9845
    // days) as 32 bits, big-endian.
    QCOMPARE(spy.at(0).at(2).toByteArray(), QByteArray::fromHex("00258ece"));
    // The date kept here is the one the calendar opens on, as logDateChoice checks.
    QCOMPARE(log.shownDate(), QDate(2026, 12, 15));
}

void TestMorvaneViewers::panelIcons_data()
{
    QTest::addColumn<QString>("icon");
    for (const char* name : {"Reload", "add", "background", "calendar1", "fileclose", "filenew", "fileopen",
                             "filesave", "mouse2", "ok", "redo", "remove", "strelka2", "triangle", "undo"})
        QTest::newRow(name) << QStringLiteral(":/icons/%1.png").arg(QLatin1String(name));
}

// Every icon the panel's buttons and actions name is in its resources and reads as a picture.
void TestMorvaneViewers::panelIcons()
{
    QFETCH(QString, icon);
    // Loading through QImage decodes the picture, so a resource that is listed but cannot be read
    // as an image fails as well as a missing one.
    QImage image(icon);
    QVERIFY2(!image.isNull(), qPrintable(icon));
    QVERIFY(image.width() >= 16 && image.height() >= 16);
    // The row of the calendar icon also checks that the button carries it, not just that the
    // resource exists.
    if (icon.contains("calendar1")) {
        ViewLogs log(QStringLiteral("keldrun"));
        QVERIFY(!log.findChild<QPushButton*>(QStringLiteral("selectDate"))->icon().isNull());
    }
}

void TestMorvaneViewers::logOutput()
{
    ViewLogs log(QStringLiteral("keldrun"));
    // A small window and 201 lines, so that the text cannot fit and where the view stands matters.
    log.resize(300, 100);
    log.show();
    QByteArray text = QString::fromUtf8("Сервер запущен <b>x</b>\n").toUtf8();
    for (int i = 0; i < 200; ++i)
        text += "line " + QByteArray::number(i) + '\n';
    log.output(text);
    QVERIFY(log.viewText().startsWith(QString::fromUtf8("Сервер запущен <b>x</b>\nline 0\n")));
    QTextEdit* view = log.findChild<QTextEdit*>();
    // The log opens at its beginning, unlike the live viewer, which follows its end.
    QCOMPARE(view->textCursor().position(), 0);
    // output replaces the text and does not append to it, so an empty answer leaves an empty view
    // instead of the log shown before.
    log.output(QByteArray());
    QCOMPARE(log.viewText(), QString());
}

void TestMorvaneViewers::logDateChoice_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("accepted") << true;
    QTest::newRow("rejected") << false;
}

void TestMorvaneViewers::logDateChoice()
{
    QFETCH(bool, accepted);
    ViewLogs log(QStringLiteral("Watchserver1"));
    log.query(QDate(2026, 12, 15));
    log.output("kept");
    // Created after the first query, so that it counts only what the date dialog leads to.
    QSignalSpy spy(&log, &ViewLogs::sendCommand);
    log.findChild<QPushButton*>("selectDate")->click();
    // The click returns while the dialog is open, so the test can go on to use it; a dialog that
    // ran its own loop would block here.
    QVERIFY(log.dateDialog()->isVisible());
    QCOMPARE(log.dateDialog()->calendarWidget->selectedDate(), QDate(2026, 12, 15));
    // Choosing a day in the calendar sends nothing yet. Only accept() turns it into a query, which
    // sets the title, empties the view and sends one command; reject() leaves all three as they
    // were.
    log.dateDialog()->calendarWidget->setSelectedDate(QDate(2026, 12, 1));
    if (accepted)
        log.dateDialog()->accept();
    else
        log.dateDialog()->reject();
    QCOMPARE(spy.count(), accepted ? 1 : 0);
    QCOMPARE(log.windowTitle(), accepted ? QStringLiteral("Watchserver1 : Log, 01.12.2026")
                                         : QStringLiteral("Watchserver1 : Log, 15.12.2026"));
    QCOMPARE(log.viewText(), accepted ? QString() : QStringLiteral("kept"));
}

void TestMorvaneViewers::initTestCase()
{
    QVERIFY2(certs.make(), qPrintable(certs.error));
    // From here on the viewers' and the panel's dialogs are answered by this object, so no test
    // stops at a real one waiting for a user.
    ClientPrompter::setActive(&prompter);
}

void TestMorvaneViewers::cleanup()
{
    // Runs after each data row as well. The window goes first, while the gateway it is linked to
    // and the folder it was given still exist; the folder is removed last.
    window.reset();
    gateway.reset();
    app.reset();
}

// Logged in, with Gos9601Inlet1 (1) and Objectkeep1 (3) sending to Watchserver1 (2), running.
void TestMorvaneViewers::panelWithScheme()
{
    app.reset(new QTemporaryDir);
    // The client's certificate must be in the folder before the window that is given this folder
    // connects.
    QVERIFY(certs.installClient(app->path()));
    gateway.reset(new fake::Gateway(certs));
    QVERIFY(gateway->listen(QHostAddress::LocalHost));
    // Assigning through the base class puts back the defaults of PanelPrompter's part, so that
    // boxes starts empty and yes is as new for each test. The file and font choices of
    // ViewerPrompter are not touched.
    static_cast<PanelPrompter&>(prompter) = PanelPrompter();
    // The gateway listens on a port the system picks, so the address can be made only after
    // listen().
    prompter.host = QStringLiteral("127.0.0.1:%1").arg(gateway->serverPort());
    prompter.login = "ad";
    prompter.password = "p";
    window.reset(new mwMorvane(nullptr, app->path()));
    window->Open();
    // The gateway answers only after the login has arrived. The long limit leaves time for the
    // encrypted link to be set up.
    QTRY_COMPARE_WITH_TIMEOUT(gateway->commands("Autorization").size(), 1, 15000);
    gateway->send(fake::eventFrame("Passwd_true", "", ""));
    gateway->send(fake::eventFrame("PluginsInfo", "", kindsInfo({"Gos", "Watch", "Keeper"})));
    gateway->send(fake::eventFrame("Shema", "", schemeOf({"1 Gos Gos9601Inlet1 1 Watchserver1", "2 Watch Watchserver1 1",
                                                           "3 Keeper Objectkeep1 0 Watchserver1"})));
    // Objectkeep1 is the last server of the scheme, so with it and its arrow in place the rest has
    // been drawn too.
    QTRY_VERIFY(server("Objectkeep1") && arrow("Objectkeep1", "Watchserver1"));
}

DiagramItem* TestMorvaneViewers::server(const QString& name) const
{
    for (QGraphicsItem* item : window->schemeScene()->items()) {
        // The scene holds arrows as well as servers; the type is checked first because the cast
        // itself checks nothing.
        if (item->type() == DiagramItem::Type && static_cast<DiagramItem*>(item)->name == name)
            return static_cast<DiagramItem*>(item);
    }
    // Tests rely on the null result: they wait for !server(name) to see that a new scheme has
    // replaced the old one.
    return nullptr;
}

Arrow* TestMorvaneViewers::arrow(const QString& from, const QString& to) const
{
    for (QGraphicsItem* item : window->schemeScene()->items()) {
        auto* a = item->type() == Arrow::Type ? static_cast<Arrow*>(item) : nullptr;
        // The direction counts: the arrow from Gos9601Inlet1 to Watchserver1 is not found when
        // asked for the other way round.
        if (a && a->startItem->name == from && a->endItem->name == to)
            return a;
    }
    return nullptr;
}

void TestMorvaneViewers::select(const QList<QGraphicsItem*>& items)
{
    // What an earlier step selected must go, or the next action would apply to it as well. The
    // order of items is not the order in which the panel later goes through the selection.
    window->schemeScene()->clearSelection();
    for (QGraphicsItem* item : items)
        item->setSelected(true);
}

// The commands the gateway got, as "command receiver", from the given one on; the login's left out.
QStringList TestMorvaneViewers::sent(int from) const
{
    QStringList out;
    for (int i = from; i < gateway->received.size(); ++i) {
        const fake::Command& c = gateway->received.at(i);
        if (c.command != "Autorization" && c.command != "CheckProtocolVers" && c.command != "GetSystemSetting"
            && c.command != "Pong" && c.command != "ExamineUpdateVersion")
            out << QString::fromUtf8(c.command + ' ' + c.receiver);
    }
    // A command without a receiver keeps the blank after its name, as in "Reread ".
    return out;
}

void TestMorvaneViewers::windowViewers()
{
    panelWithScheme();
    const int from = gateway->received.size();
    select({server("Watchserver1"), arrow("Gos9601Inlet1", "Watchserver1")});
    window->ViewData_On();
    QTRY_COMPARE(sent(from).size(), 2);
    const QStringList first = sent(from);
    // Compared as a set because the order in which the panel goes through the selected items is
    // not fixed. An arrow's command goes to the server it points to.
    QCOMPARE(QSet<QString>(first.begin(), first.end()),
             (QSet<QString>{"Input_Data_On Watchserver1", "Watch_Arrow_On Watchserver1"}));
    QList<ViewData*> viewers = window->findChildren<ViewData*>();
    QCOMPARE(viewers.size(), 2);
    // The two windows can come in either order; kind() tells the input viewer from the arrow
    // viewer.
    ViewData* input = viewers.at(0)->kind() == "InData" ? viewers.at(0) : viewers.at(1);
    ViewData* watch = viewers.at(0)->kind() == "InData" ? viewers.at(1) : viewers.at(0);
    QCOMPARE(input->windowTitle(), QStringLiteral("Watchserver1  : Input Data"));
    QCOMPARE(watch->windowTitle(), QStringLiteral("Watchserver1 : Watch Arrow From Gos9601Inlet1"));
    // The number Watchserver1 has in the scheme. The panel finds the viewer of an event by it,
    // since the events below carry this number and not the name.
    QCOMPARE(input->pluginId(), quint16(2));

    // The second arrow into the same server shares the window; the switch goes again.
    select({arrow("Objectkeep1", "Watchserver1")});
    window->ViewData_On();
    QTRY_COMPARE(sent(from).size(), 3);
    QCOMPARE(sent(from).last(), QStringLiteral("Watch_Arrow_On Watchserver1"));
    QCOMPARE(window->findChildren<ViewData*>().size(), 2);
    QCOMPARE(watch->windowTitle(), QStringLiteral("Watchserver1 : Watch Arrow From Gos9601Inlet1"));

    // Events by record number: 2 has viewers, 1 has none.
    RecordMessage r;
    r.record = sampleRecord();
    gateway->send(fake::eventFrame("InData", "Received from 10.0.0.5:4051", "*HQ,1", 2));
    // Sent before the record and over the same link, so by the time the record is on show this
    // event has been dealt with as well, and its absence from the input viewer means that it was
    // left out.
    gateway->send(fake::eventFrame("InData", "other server", "x", 1));
    gateway->send(fake::eventFrame("Watch_Arrow", "0", r.encode(), 2));
    QTRY_VERIFY(watch->viewText().contains("KeyNumber: 17"));
    QTRY_VERIFY(input->viewText().contains("Received from 10.0.0.5:4051"));
    QVERIFY(!input->viewText().contains("other server"));

    // Closing switches off and stops the events.
    QPointer<ViewData> gone = watch;
    watch->close();
    input->close();
    QTRY_COMPARE(sent(from).size(), 5);
    // Three switches on came before. The two arrows share one window, so closing it sends one
    // switch off, not two.
    QCOMPARE(sent(from).mid(3), (QStringList{"Watch_Arrow_Off Watchserver1", "Input_Data_Off Watchserver1"}));
    QTRY_VERIFY(gone.isNull());
    gateway->send(fake::eventFrame("InData", "late", "x", 2));
    // The ping follows the late event on the same link, so its answer shows that the event was
    // handled first and opened no window.
    gateway->send(fake::eventFrame("Ping", "", ""));
    QTRY_COMPARE(gateway->commands("Pong").size(), 1);
    QCOMPARE(window->findChildren<ViewData*>().size(), 0);
}

void TestMorvaneViewers::windowClosesViewersOnClose_data()
{
    QTest::addColumn<bool>("exit");
    QTest::newRow("&Close") << false;
    QTest::newRow("exit, the window deleted at once") << true;
}

// Switches stay on in the servers for every panel: "&Close" and leaving the program turn the
// open viewers off first.
void TestMorvaneViewers::windowClosesViewersOnClose()
{
    QFETCH(bool, exit);
    panelWithScheme();
    // The server and the arrow's target differ on purpose, so the receivers checked below show
    // that each switch is turned off where it was turned on.
    select({server("Gos9601Inlet1"), arrow("Objectkeep1", "Watchserver1")});
    window->ViewData_On();
    QTRY_COMPARE(gateway->commands("Watch_Arrow_On").size(), 1);
    if (exit) {
        QVERIFY(window->close());
        // The window is deleted with no turn of the event loop after close(), so the switches off
        // must have left the panel by then; any still queued would be lost with the socket.
        window.reset();
    } else {
        window->CloseAdminSocket();
    }
    QTRY_COMPARE(gateway->commands("Input_Data_Off").size(), 1);
    QCOMPARE(gateway->commands("Input_Data_Off").at(0).receiver, QByteArray("Gos9601Inlet1"));
    QTRY_COMPARE(gateway->commands("Watch_Arrow_Off").size(), 1);
    QCOMPARE(gateway->commands("Watch_Arrow_Off").at(0).receiver, QByteArray("Watchserver1"));
}

void TestMorvaneViewers::windowLogs()
{
    panelWithScheme();
    QByteArray today;
    {
        QDataStream out(&today, QIODevice::WriteOnly);
        // In this stream version a date is a 32-bit Julian day; the versions from Qt 5.0 on write
        // 64 bits, which would not equal the panel's request.
        out.setVersion(QDataStream::Qt_4_5);
        out << QDate::currentDate();
    }
    // Nothing selected, or only an arrow: the supervisor's own log; twice: one window.
    select({});
    window->ReadLogs();
    select({arrow("Gos9601Inlet1", "Watchserver1")});
    window->ReadLogs();
    // With a server in the selection its log is asked for, and the arrow beside it is ignored.
    select({arrow("Gos9601Inlet1", "Watchserver1"), server("Watchserver1")});
    window->ReadLogs();
    QTRY_COMPARE(gateway->commands("Read_Plugin_Logs").size(), 3);
    const QList<fake::Command> asked = gateway->commands("Read_Plugin_Logs");
    QCOMPARE(asked.at(0).receiver, QByteArray("keldrun"));
    QCOMPARE(asked.at(1).receiver, QByteArray("keldrun"));
    QCOMPARE(asked.at(2).receiver, QByteArray("Watchserver1"));
    QCOMPARE(asked.at(2).data, today);
    // Three requests but two windows: the second request for keldrun reuses the first one's.
    QCOMPARE(window->findChildren<ViewLogs*>().size(), 2);
    gateway->send(fake::eventFrame("Read_Plugin_Logs", "keldrun", QString::fromUtf8("Запуск <b>\n").toUtf8()));
    ViewLogs* own = window->findChild<ViewLogs*>("keldrun");
    QTRY_COMPARE(own->viewText(), QString::fromUtf8("Запуск <b>\n"));
    // The answer names its server, and only the window of that name takes the text.
    QCOMPARE(window->findChild<ViewLogs*>("Watchserver1")->viewText(), QString());
}

void TestMorvaneViewers::windowServerCommands()
{
    panelWithScheme();
    int from = gateway->received.size();
    // Running Watchserver1: its menu entry stops it; Objectkeep1 is started.
    server("Watchserver1")->startStopAction->trigger();
    server("Objectkeep1")->startStopAction->trigger();
    window->RestartProgramm();
    window->Reread();
    // The arrow takes no part in either command: the list below holds settings and about requests
    // for the two servers alone.
    select({server("Watchserver1"), server("Objectkeep1"), arrow("Gos9601Inlet1", "Watchserver1")});
    window->Plugin_Settings();
    window->About_Plugin();
    window->getServersName();
    // Ten commands of the list below and one GetSystemSetting, which sent() leaves out.
    QTRY_COMPARE(gateway->received.size() - from >= 11, true);
    QStringList got = sent(from);
    // The two servers of a selection can be asked in either order, so each pair is sorted before
    // comparing: places 5 and 6 hold the settings, 7 and 8 the about requests. The order of the
    // rest is checked as sent.
    std::sort(got.begin() + 5, got.begin() + 7);
    std::sort(got.begin() + 7, got.begin() + 9);
    QCOMPARE(got, (QStringList{"Stop_programm Watchserver1", "Start_programm Objectkeep1", "Restart_programms ",
                               "Load_shema ", "Reread ", "Get_Plugin_Settings Objectkeep1",
                               "Get_Plugin_Settings Watchserver1", "About Objectkeep1", "About Watchserver1",
                               "GetServersName "}));
    // After "Reread" the settings map is asked again.
    QCOMPARE(gateway->commands("GetSystemSetting").size(), 2);
}

void TestMorvaneViewers::windowAsksSettingsAgain_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("scheme saved") << "Save_shema";
    QTest::newRow("server kind added") << "Add_new_plugin";
    QTest::newRow("entries reread") << "Reread";
}

// Each of these rewrites server entries or "CountPlugins" in the supervisor: the settings map
// is asked again right after, so the pages never write back a stale value.
void TestMorvaneViewers::windowAsksSettingsAgain()
{
    QFETCH(QString, command);
    panelWithScheme();
    // The login's own request must arrive first; counted later, it could be taken for the one that
    // follows the change.
    QTRY_COMPARE(gateway->commands("GetSystemSetting").size(), 1);
    if (command == "Save_shema") {
        window->Save();
    } else if (command == "Add_new_plugin") {
        window->addNewPluginInSettings();
        auto* dialog = window->findChild<QLineEdit*>(QStringLiteral("Name of server"));
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // The field is searched among the top-level windows only when it is not a child of the
            // panel, since the dialog may have been opened without a parent. Despite its name,
            // dialog is the line edit, and its window() is the dialog.
            if (!dialog)
                dialog = top->findChild<QLineEdit*>(QStringLiteral("Name of server"));
        }
        QVERIFY(dialog);
        dialog->setText(QStringLiteral("Fresh"));
        auto* combo = dialog->window()->findChild<QComboBox*>();
        // The list is replaced by one known entry, so the choice does not depend on what the
        // dialog filled in.
        combo->clear();
        combo->addItem(QStringLiteral("Watchserver"));
        window->buttonOk();
        dialog->window()->hide();
    } else {
        window->Reread();
    }
    QTRY_COMPARE(gateway->commands(command.toUtf8()).size(), 1);
    // No box: the command went out without a question or a complaint.
    QCOMPARE(prompter.boxes, QStringList());
    QTRY_COMPARE(gateway->commands("GetSystemSetting").size(), 2);
    // Asked after the change, not before it.
    int changed = -1, asked = -1;
    for (int i = 0; i < gateway->received.size(); ++i) {
        if (gateway->received.at(i).command == command.toUtf8())
            changed = i;
        if (gateway->received.at(i).command == "GetSystemSetting")
            asked = i;
    }
    // Each index is that of the last such command, so this compares the change with the second
    // settings request, not with the one at login.
    QVERIFY(changed < asked);
}

void TestMorvaneViewers::windowSaveBusName_data()
{
    QTest::addColumn<bool>("told");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("no settings yet") << false << QString() << QByteArray("Admin");
    QTest::newRow("name left empty") << true << QString() << QByteArray("Admin");
    QTest::newRow("own name") << true << QStringLiteral("Hub7") << QByteArray("Hub7");
    QTest::newRow("non-ASCII name in UTF-8") << true << QStringLiteral("Узел") << QStringLiteral("Узел").toUtf8();
}

// The supervisor writes the save's first field as every server's "AdminServerName": the panel
// sends the name the supervisor told it, "Admin" only when it told none.
void TestMorvaneViewers::windowSaveBusName()
{
    QFETCH(bool, told);
    QFETCH(QString, name);
    // The first field expected in the save; in this test the name hides the method sent().
    QFETCH(QByteArray, sent);
    panelWithScheme();
    if (told) {
        QMap<QString, QVariant> map;
        map.insert(QStringLiteral("Base/AdminServerName"), name);
        map.insert(QStringLiteral("Base/CountPlugins"), 3);
        const int before = window->framesHandled("GetSystemSetting");
        gateway->send(fake::eventFrame("GetSystemSetting", "", fake::v11([&](QDataStream& s) { s << map; })));
        // The panel must have taken in the settings before Save, or the save would still go out
        // under "Admin".
        QTRY_COMPARE(window->framesHandled("GetSystemSetting"), before + 1);
    }
    window->Save();
    QTRY_COMPARE(gateway->commands("Save_shema").size(), 1);
    QDataStream in(gateway->commands("Save_shema").at(0).data);
    in.setVersion(QDataStream::Qt_4_5);
    QByteArray hub;
    // Only the start of the save is read: the name, then the number of servers, three in the
    // scheme of panelWithScheme.
    qint16 count = 0;
    in >> hub >> count;
    QCOMPARE(hub, sent);
    QCOMPARE(count, qint16(3));
}

void TestMorvaneViewers::windowSaveAnswered_data()
{
    QTest::addColumn<QByteArray>("why");
    QTest::addColumn<bool>("twice");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("undoLeft");
    QTest::addColumn<QByteArray>("nextVersion");
    QTest::newRow("stored: confirmed, the next save carries the new version")
        << QByteArray() << false << "The scheme was saved" << 0 << QByteArray("v2");
    QTest::newRow("stale: the reason shown, the edits kept")
        << QByteArray("the scheme was changed by someone else since it was loaded") << false
        << "The supervisor did not save the scheme: the scheme was changed by someone else since it was loaded" << 1
        << QByteArray("v1");
    QTest::newRow("saved again before the answer: the second goes with the version stored")
        << QByteArray() << true << "The scheme was saved" << 0 << QByteArray("v3");
    QTest::newRow("saved again before a refusal: the second is not sent")
        << QByteArray("the scheme file cannot be written") << true
        << "The supervisor did not save the scheme: the scheme file cannot be written" << 1 << QByteArray("v1");
}

// The save carries the version the scheme was loaded with; the supervisor's answer is shown, and
// only a stored save lets the edits go. A second save before the answer waits for it and goes with
// the version it stored: sent at once, it would be refused as changed by someone else.
void TestMorvaneViewers::windowSaveAnswered()
{
    QFETCH(QByteArray, why);
    QFETCH(bool, twice);
    QFETCH(QString, box);
    QFETCH(int, undoLeft);
    QFETCH(QByteArray, nextVersion);
    panelWithScheme();
    QByteArray versioned = schemeOf({"2 Watch Watchserver1 1"});
    // The version is the last field of the scheme, after the servers, which is why it can be
    // appended to what schemeOf returns.
    versioned += fake::v11([](QDataStream& s) { s << QByteArray("v1"); });
    gateway->send(fake::eventFrame("Shema", "", versioned));
    QTRY_VERIFY(server("Watchserver1") && !server("Objectkeep1"));
    // The stream has no field marks, so everything before the version must be read with its exact
    // type: the name, each server with its links, then a count of 16-bit counters and the counters
    // themselves.
    auto versionOf = [](const QByteArray& request) {
        QDataStream in(request);
        in.setVersion(QDataStream::Qt_4_5);
        QByteArray hub, kind, name, link, version;
        qint16 count = 0, links = 0, counters = 0, counter = 0;
        QRect rect;
        QPoint pos;
        in >> hub >> count;
        for (int i = 0; i < count; ++i) {
            in >> kind >> name >> rect >> pos >> links;
            for (int j = 0; j < links; ++j)
                in >> link;
        }
        in >> counters;
        for (int j = 0; j < counters; ++j)
            in >> counter;
        in >> version;
        return version;
    };
    // What the panel sent up to a request sent after it: the link keeps the order.
    auto settle = [this] {
        const int names = gateway->commands("GetServersName").size();
        window->getServersName();
        QTRY_COMPARE(gateway->commands("GetServersName").size(), names + 1);
    };
    DiagramScene* scene = window->schemeScene();
    // The last argument is the position before the move. The server was loaded at (200, 100), so
    // the step counts as a change and the undo stack is no longer empty.
    scene->undoStack()->push(new MoveDiagramItemCommand(scene, server("Watchserver1"), QPointF(0, 0)));
    window->Save();
    if (twice) {
        // (One undo step with the first: moves of one item merge.)
        scene->undoStack()->push(new MoveDiagramItemCommand(scene, server("Watchserver1"), QPointF(5, 5)));
        window->Save();
    }
    settle();
    // One save even when Save was called twice: the second is held back until the answer.
    QCOMPARE(gateway->commands("Save_shema").size(), 1);
    QCOMPARE(versionOf(gateway->commands("Save_shema").at(0).data), QByteArray("v1"));
    QCOMPARE(prompter.boxes, QStringList());
    // An empty reason means stored. The refusal carries "v2" too, yet the rows expect the next
    // save to go with "v1": a version is taken over only from a stored save.
    gateway->send(fake::eventFrame("Save_shema", "", fake::v11([&](QDataStream& s) { s << why << QByteArray("v2"); })));
    int sent = 1;
    // After a stored answer the held save goes out by itself, with the version just received;
    // after a refusal it is dropped and sent stays 1.
    if (twice && why.isEmpty()) {
        QTRY_COMPARE(gateway->commands("Save_shema").size(), 2);
        QCOMPARE(versionOf(gateway->commands("Save_shema").at(1).data), QByteArray("v2"));
        gateway->send(fake::eventFrame("Save_shema", "", fake::v11([](QDataStream& s) { s << QByteArray() << QByteArray("v3"); })));
        sent = 2;
    }
    // One box in each row: with two saves the user is told once, after the second has been
    // answered.
    QTRY_COMPARE(prompter.boxes.size(), 1);
    QVERIFY2(prompter.boxes.at(0).contains(box), qPrintable(prompter.boxes.at(0)));
    // Gives a save sent by mistake the time to arrive before the count is compared.
    settle();
    QCOMPARE(gateway->commands("Save_shema").size(), sent);
    QCOMPARE(scene->undoStack()->count(), undoLeft);
    window->Save();
    QTRY_COMPARE(gateway->commands("Save_shema").size(), sent + 1);
    // sent is also the index of this last save. In the row with two stored saves the versions run
    // "v1", "v2", "v3" at indexes 0, 1 and 2.
    QCOMPARE(versionOf(gateway->commands("Save_shema").at(sent).data), nextVersion);
}

void TestMorvaneViewers::supervisorRestartReconnects_data()
{
    QTest::addColumn<bool>("takeover");
    QTest::addColumn<bool>("notice");
    QTest::addColumn<bool>("demoted");
    QTest::newRow("supervisor restarted: back with the same login, the edits kept") << false << false << false;
    QTest::newRow("another login of the user took over: the panel stays off") << true << true << false;
    QTest::newRow("taken over, the notice lost: the gateway is up, the panel stays off") << true << false << false;
    QTest::newRow("the user lost the administrator's right: told so, the panel stays off") << true << false << true;
}

// A link that was working closes: a takeover is told as such and the panel stays off; a restart of
// the supervisor is followed by a new link with the kept login, and the unsaved scheme edits stay.
void TestMorvaneViewers::supervisorRestartReconnects()
{
    QFETCH(bool, takeover);
    QFETCH(bool, notice);
    QFETCH(bool, demoted);
    panelWithScheme();
    window->setReconnectInterval(100);
    gateway->send(fake::eventFrame("GetSystemSetting", "", fake::v11([](QDataStream& s) { s << QMap<QString, QVariant>(); })));
    QTRY_COMPARE(window->framesHandled("GetSystemSetting"), 1);
    DiagramScene* scene = window->schemeScene();
    server("Watchserver1")->setPos(QPointF(900, 900));
    // (400, 100) is where schemeOf placed the server, the second of its list. The item itself
    // already stands at (900, 900).
    scene->undoStack()->push(new MoveDiagramItemCommand(scene, server("Watchserver1"), QPointF(400, 100)));
    if (notice) {
        gateway->send(fake::eventFrame("Information", "User with same name login from 127.0.0.1:4000", ""));
        // The notice must be handled before the link drops, because it is what tells the panel
        // why.
        QTRY_COMPARE(window->framesHandled("Information"), 1);
    }
    if (demoted) {
        gateway->send(fake::eventFrame("Information", "Connection closed: the user holds no administrator's right", ""));
        QTRY_COMPARE(window->framesHandled("Information"), 1);
    }
    // A restarting supervisor is down for a while; one that took the session over is up.
    const quint16 port = gateway->serverPort();
    if (!takeover)
        gateway->close();
    // close() only ends the listening; the link already open is dropped here. In the takeover rows
    // the gateway keeps listening, so a new attempt would succeed and be seen.
    gateway->dropAll();
    QTRY_VERIFY(!window->isLoggedIn());
    if (takeover) {
        const QString told = demoted ? QStringLiteral("administrator's right") : QStringLiteral("logged in elsewhere");
        QTRY_VERIFY2(window->lastDropReason().contains(told), qPrintable(window->lastDropReason()));
        // Leaves time for an attempt to reconnect; the login count staying at 1 shows that none
        // was made.
        QTest::qWait(600);
        QCOMPARE(gateway->commands("Autorization").size(), 1);
        return;
    }
    QTRY_VERIFY(window->lastDropReason().contains(QStringLiteral("reconnecting")));
    // The gateway is down meanwhile, so attempts made now fail and no second login arrives.
    QTest::qWait(300);
    QCOMPARE(gateway->commands("Autorization").size(), 1);
    // The same port, because the panel goes back to the address it was opened with.
    QVERIFY(gateway->listen(QHostAddress::LocalHost, port));
    QTRY_COMPARE_WITH_TIMEOUT(gateway->commands("Autorization").size(), 2, 20000);
    QCOMPARE(gateway->commands("Autorization").at(1).data, gateway->commands("Autorization").at(0).data);
    gateway->send(fake::eventFrame("Passwd_true", "", ""));
    gateway->send(fake::eventFrame("PluginsInfo", "", kindsInfo({"Gos", "Watch", "Keeper"})));
    gateway->send(fake::eventFrame("Shema", "", schemeOf({"1 Gos Gos9601Inlet1 1 Watchserver1", "2 Watch Watchserver1 1",
                                                           "3 Keeper Objectkeep1 0 Watchserver1"})));
    // The first was handled in panelWithScheme. Waiting for the second makes sure the edits are
    // checked after the scheme has arrived again, not before.
    QTRY_COMPARE(window->framesHandled("Shema"), 2);
    QVERIFY(window->isLoggedIn());
    QCOMPARE(scene->undoStack()->count(), 1);
    QVERIFY(server("Watchserver1"));
    QCOMPARE(server("Watchserver1")->pos(), QPointF(900, 900));
}

void TestMorvaneViewers::schemeAgainOverEdits_data()
{
    QTest::addColumn<QString>("how");   // reread, restart or unasked
    QTest::addColumn<bool>("edited");
    QTest::addColumn<bool>("yes");      // the answer to the question
    QTest::addColumn<bool>("asked");    // whether the panel asked the supervisor again
    QTest::addColumn<bool>("kept");     // whether the edits stay on show
    QTest::newRow("Reread with edits, No: nothing asked, the edits stay") << "reread" << true << false << false << true;
    QTest::newRow("Reread with edits, Yes: the stored scheme replaces them") << "reread" << true << true << true << false;
    QTest::newRow("Reread without edits: no question") << "reread" << false << false << true << false;
    QTest::newRow("Restart with edits, No: nothing asked, the edits stay") << "restart" << true << false << false << true;
    QTest::newRow("Restart with edits, Yes: the stored scheme replaces them") << "restart" << true << true << true << false;
    QTest::newRow("a new kind sent to every panel: the edits stay, said so") << "unasked" << true << false << false << true;
    QTest::newRow("a new kind sent to every panel, no edits: the scheme replaced") << "unasked" << false << false << false << false;
}

// A scheme the supervisor sends again never takes a user's unsaved diagram edits silently: a
// Reread or Restart asked for with edits asks first, and one arriving unasked (a new server kind)
// leaves the edits on show, whose save then goes with the version they were made on.
void TestMorvaneViewers::schemeAgainOverEdits()
{
    QFETCH(QString, how);
    QFETCH(bool, edited);
    QFETCH(bool, yes);
    QFETCH(bool, asked);
    QFETCH(bool, kept);
    panelWithScheme();
    QByteArray versioned = schemeOf({"1 Gos Gos9601Inlet1 1 Watchserver1", "2 Watch Watchserver1 1"});
    versioned += fake::v11([](QDataStream& s) { s << QByteArray("v1"); });
    gateway->send(fake::eventFrame("Shema", "", versioned));
    QTRY_VERIFY(server("Watchserver1") && !server("Objectkeep1"));
    DiagramScene* scene = window->schemeScene();
    const QPointF loaded = server("Watchserver1")->pos();
    if (edited) {
        server("Watchserver1")->setPos(QPointF(900, 900));
        scene->undoStack()->push(new MoveDiagramItemCommand(scene, server("Watchserver1"), loaded));
    }
    prompter.yes = yes;
    // In the unasked rows Reread is counted as well, to show that the panel sends none of its own
    // accord.
    const QByteArray command = how == "restart" ? "Load_shema" : "Reread";
    const int before = gateway->commands(command).size();
    if (how == "reread")
        window->Reread();
    else if (how == "restart")
        window->RestartProgramm();
    const bool question = edited && how != "unasked";
    // Read without waiting: the prompter answers inside the call, so a question has been recorded
    // by the time Reread or RestartProgramm returns.
    QCOMPARE(prompter.boxes.size(), question ? 1 : 0);
    if (question)
        QVERIFY2(prompter.boxes.at(0).contains("unsaved"), qPrintable(prompter.boxes.at(0)));
    // What the panel sent up to a request sent after it: the link keeps the order.
    const int names = gateway->commands("GetServersName").size();
    window->getServersName();
    QTRY_COMPARE(gateway->commands("GetServersName").size(), names + 1);
    QCOMPARE(gateway->commands(command).size(), before + (asked ? 1 : 0));
    // Where the user answered No, nothing was asked and no scheme is sent; the checks below then
    // see the edits just as they were.
    if (asked || how == "unasked") {
        const int shemas = window->framesHandled("Shema");
        QByteArray stored = schemeOf({"1 Gos Gos9601Inlet1 1 Watchserver1", "2 Watch Watchserver1 1"});
        // A newer version than the one loaded, so the save at the end shows which of the two the
        // panel kept.
        stored += fake::v11([](QDataStream& s) { s << QByteArray("v2"); });
        gateway->send(fake::eventFrame("PluginsInfo", "", kindsInfo({"Gos", "Watch", "Keeper", "Fresh"})));
        gateway->send(fake::eventFrame("Shema", "", stored));
        QTRY_COMPARE(window->framesHandled("Shema"), shemas + 1);
    }
    QVERIFY(server("Watchserver1"));
    QCOMPARE(server("Watchserver1")->pos(), kept ? QPointF(900, 900) : loaded);
    // A scheme that replaces the edits also empties the undo stack, whose steps refer to the items
    // it replaced.
    QCOMPARE(scene->undoStack()->count(), kept ? 1 : 0);
    if (how == "unasked" && kept) {
        QVERIFY2(window->statusBar()->currentMessage().contains("kept"), qPrintable(window->statusBar()->currentMessage()));
        window->resize(1000, 600);
        // The picture is for a person to look at; no check depends on it.
        window->grab().save(QDir::temp().filePath(QStringLiteral("morvane-kept-edits.png")));
    }
    if (!kept)
        return;
    // The kept edits are saved on the version they were made on.
    window->Save();
    QTRY_COMPARE(gateway->commands("Save_shema").size(), 1);
    // The version is the last field of the save, so comparing the end is enough. "v2" here would
    // pass the old edits off as made on the newer scheme.
    QVERIFY(gateway->commands("Save_shema").at(0).data.endsWith(fake::v11([](QDataStream& s) { s << QByteArray("v1"); })));
}

void TestMorvaneViewers::closingWithSchemeEdits_data()
{
    QTest::addColumn<QByteArray>("save"); // none, stored or refused: a save sent before closing
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("closes");
    QTest::newRow("unsaved edits, No: the panel stays") << QByteArray("none") << false << false;
    QTest::newRow("unsaved edits, Yes: closes") << QByteArray("none") << true << true;
    QTest::newRow("a save on its way, stored: closes after the answer, nothing asked") << QByteArray("stored") << false << true;
    QTest::newRow("a save on its way, refused: told, then asked, No stays") << QByteArray("refused") << false << false;
}

// Closing the panel with unsaved diagram edits asks first; a save sent just before is waited for,
// so that a refusal is told and the edits asked about rather than lost with the panel.
void TestMorvaneViewers::closingWithSchemeEdits()
{
    QFETCH(QByteArray, save);
    QFETCH(bool, yes);
    QFETCH(bool, closes);
    panelWithScheme();
    // Shown because the checks below tell an open panel from a closed one by isVisible().
    window->show();
    DiagramScene* scene = window->schemeScene();
    const QPointF loaded = server("Watchserver1")->pos();
    server("Watchserver1")->setPos(QPointF(900, 900));
    scene->undoStack()->push(new MoveDiagramItemCommand(scene, server("Watchserver1"), loaded));
    prompter.yes = yes;
    if (save != "none") {
        window->Save();
        QTRY_COMPARE(gateway->commands("Save_shema").size(), 1);
    }
    window->close();
    if (save != "none") {
        // While the answer to the save is awaited the panel neither asks nor closes.
        QCOMPARE(prompter.boxes, QStringList());
        QTest::qWait(300);
        QVERIFY(window->isVisible());
        const QByteArray why = save == "stored" ? QByteArray() : QByteArray("the scheme file cannot be written");
        gateway->send(fake::eventFrame("Save_shema", "", fake::v11([&](QDataStream& s) { s << why << QByteArray("v2"); })));
        QTRY_VERIFY(!prompter.boxes.isEmpty());
        QVERIFY2(prompter.boxes.at(0).contains(save == "stored" ? "The scheme was saved" : "did not save the scheme"),
                 qPrintable(prompter.boxes.at(0)));
    }
    if (closes) {
        // close() is not called again: the panel finishes the closing it put off once the save is
        // stored. In that row the prompter would answer No, so a question would have kept the
        // panel open.
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 15000);
    } else {
        // Without a save the question is the only box; after a refusal it is the second, following
        // the reason.
        QTRY_VERIFY(prompter.boxes.size() == (save == "none" ? 1 : 2));
        QVERIFY2(prompter.boxes.last().contains("Close anyway?"), qPrintable(prompter.boxes.last()));
        QVERIFY(window->isVisible());
        QCOMPARE(scene->undoStack()->count(), 1);
    }
}

int main(int argc, char** argv)
{
    // Both variables are set before QApplication exists: the platform is chosen in its
    // constructor, and the expected "14:05:09" holds only when local time is UTC.
    qputenv("TZ", "UTC");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Declared after the application, so it and any window it still holds are destroyed first;
    // widgets must not outlive QApplication.
    TestMorvaneViewers t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_morvane_viewers.moc"
