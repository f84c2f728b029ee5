// The parameter forms of the reports: getters and their conversions, the profile entries of
// reports 2, 23 and 30 written and restored, the column choices, the sensor boxes of report 29.
#include "common/dinamicmapmodel.h"
#include "common/records.h"
#include "plugins/Report/forms/columnchoice.h"
#include "plugins/Report/forms/settingsdialogreport2.h"
#include "plugins/Report/forms/settingsdialogreport30.h"
#include "plugins/Report/forms/wdtreport13class.h"
#include "plugins/Report/forms/wdtreport19class.h"
#include "plugins/Report/forms/wdtreport1class.h"
#include "plugins/Report/forms/wdtreport21class.h"
#include "plugins/Report/forms/wdtreport23class.h"
#include "plugins/Report/forms/wdtreport25class.h"
#include "plugins/Report/forms/wdtreport26class.h"
#include "plugins/Report/forms/wdtreport29class.h"
#include "plugins/Report/forms/wdtreport2class.h"
#include "plugins/Report/forms/wdtreport4class.h"
#include "plugins/Report/forms/wdtreport9class.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

using Profile = QMap<QString, QByteArray>;
using Columns = QMap<int, bool>;
// Exercises the report parameter forms and column dialogs through their getters, reaching child
// widgets by object name where a click or typed text is needed. Where a test has a partner ending
// in _data, Qt Test runs it once per row of that partner, and the fetched names and types must
// match the columns declared there. The profile tests load an unlike state first and the tested
// one second, so that a value left over from before shows up. The aliases exist because a comma
// inside a macro argument would split the type in two.
Q_DECLARE_METATYPE(Profile)
Q_DECLARE_METATYPE(Columns)

namespace {

// Keys come out in ascending order, so the expected lists have to be written that way too.
QList<int> checkedKeys(const Columns& columns) {
  QList<int> keys;
  for (auto it = columns.cbegin(); it != columns.cend(); ++it)
    if (it.value())
      keys << it.key();
  return keys;
}

// Must agree with the list in SettingsDialogReport2::clickedDefaultButton(); changing the defaults
// means changing both.
const QList<int> kDefault2{2, 4, 5, 6, 7, 9, 16, 19, 20};

// A stored map with a count of five and no entries: ends before the map does.
QByteArray truncatedChoice() { return QByteArray::fromHex("00000005"); }

// The name has to be that of an existing check box, since callers use the result directly. The
// word template is needed because the type of w depends on W.
template <class W>
QCheckBox* box(W* w, const char* name) {
  return w->template findChild<QCheckBox*>(QLatin1String(name));
}

}  // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared; a
// slot ending in _data is not run as a test but supplies rows to its namesake.
class TestReportForms : public QObject {
  Q_OBJECT
 private slots:
  void singleInstance();
  void eventFlags();
  void eventNames_data();
  void eventNames();
  void report2Profile_data();
  void report2Profile();
  void report2SettingsRoundTrip();
  void report2Columns();
  void report23Profile_data();
  void report23Profile();
  void report30Catalogue_data();
  void report30Catalogue();
  void report30Profile_data();
  void report30Profile();
  void report30SettingsBytes();
  void report30CarryOver();
  void fuelThresholds_data();
  void fuelThresholds();
  void report19Minutes_data();
  void report19Minutes();
  void report25Step_data();
  void report25Step();
  void report26Hours_data();
  void report26Hours();
  void report13Pairs();
  void report4Kind();
  void report29Boxes();
  void report29SensorsOfOneName();
  void accidentCircle_data();
  void accidentCircle();
  void accidentPick();
};

// The parent counts only in the call that makes the form: the second call passes a page, yet gets
// the same form, still without a parent. The form made after the delete belongs to the page and
// goes with it at the end of the test.
void TestReportForms::singleInstance() {
  QWidget page;
  wdtreport4class* first = wdtreport4class::Instance(nullptr);
  QVERIFY(!first->parent());
  QCOMPARE(wdtreport4class::Instance(&page), first);
  QVERIFY(!first->parent());
  delete first;
  // Once deleted, the next call makes a new one rather than handing out a dangling pointer.
  wdtreport4class* second = wdtreport4class::Instance(&page);
  QCOMPARE(second->parent(), &page);
}

// "checkBox" switches all 25 flags at once, and "checkBox_3" drives the flag at index 2. Clearing
// that one flag leaves "checkBox" checked, so the next click on it unchecks it and clears the
// rest.
void TestReportForms::eventFlags() {
  wdtreport1class w;
  QCOMPARE(w.getFlags(), QVector<bool>(25, false).toList());
  box(&w, "checkBox")->click();
  box(&w, "checkBox_3")->click();
  QList<bool> expected = QVector<bool>(25, true).toList();
  expected[2] = false;
  QCOMPARE(w.getFlags(), expected);
  QVERIFY(box(&w, "checkBox")->isChecked());
  box(&w, "checkBox")->click();
  QCOMPARE(w.getFlags(), QVector<bool>(25, false).toList());
}

// Valid indexes run from 0 to 24; the rows on either side, -1 and 25, expect an empty name.
void TestReportForms::eventNames_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("name");
  QTest::newRow("first") << 0 << "No satellite fix";
  QTest::newRow("sixteenth, first of the right column") << 15 << "Alarm: attack";
  QTest::newRow("last") << 24 << "Case opened";
  QTest::newRow("past the end") << 25 << "";
  QTest::newRow("negative") << -1 << "";
}

void TestReportForms::eventNames() {
  QFETCH(int, index);
  QFETCH(QString, name);
  wdtreport1class w;
  QCOMPARE(w.getFlagName(index), name);
}

// Each row gives only the entries it is about; the other settings are expected at their defaults,
// which are 5 for both numbers, on for the three flags, and the default columns.
void TestReportForms::report2Profile_data() {
  QTest::addColumn<Profile>("profile");
  QTest::addColumn<int>("minSliv");
  QTest::addColumn<int>("minFuel");
  QTest::addColumn<QList<bool>>("flags");  // disconnect, satellites, engine
  QTest::addColumn<QList<int>>("columns");
  const QList<bool> all{true, true, true};
  QTest::newRow("no entries: defaults") << Profile{} << 5 << 5 << all << kDefault2;
  QTest::newRow("empty entries: defaults")
      << Profile{{"Settings for report 2", ""}, {"minSliv", ""}, {"NeedSat", ""}} << 5 << 5 << all << kDefault2;
  QTest::newRow("numbers clamped to 0..200") << Profile{{"minSliv", "250"}, {"minFuel", "-3"}} << 200 << 0 << all << kDefault2;
  QTest::newRow("leading zeros") << Profile{{"minSliv", "007"}} << 7 << 5 << all << kDefault2;
  QTest::newRow("number that is no number: default") << Profile{{"minFuel", "x"}} << 5 << 5 << all << kDefault2;
  // A stored number other than 1 turns a flag off, as the 2 shows, whereas text that is no number
  // leaves the default, which is on.
  QTest::newRow("flags 1, 0, 2")
      << Profile{{"NeedDisconnect", "1"}, {"NeedSat", "0"}, {"NeedSens_145", "2"}} << 5 << 5
      << QList<bool>{true, false, false} << kDefault2;
  QTest::newRow("flag text yes: default") << Profile{{"NeedSat", "yes"}} << 5 << 5 << all << kDefault2;
  // Columns 3 and 21 stay checked. Column 4 is stored as false, and the other 18 have no key,
  // among them default columns such as 2; all of these end up unchecked.
  QTest::newRow("stored columns: a missing key unchecks")
      << Profile{{"Settings for report 2", ColumnChoice::encode({{3, true}, {4, false}, {21, true}})}} << 5 << 5 << all
      << QList<int>{3, 21};
  QTest::newRow("stored columns cut short: defaults")
      << Profile{{"Settings for report 2", truncatedChoice()}} << 5 << 5 << all << kDefault2;
  QTest::newRow("stored empty choice: defaults")
      << Profile{{"Settings for report 2", ColumnChoice::encode({})}} << 5 << 5 << all << kDefault2;
  // Two bytes are too few even for the four-byte count, so decoding fails before any entry is
  // read.
  QTest::newRow("stored columns of garbage bytes: defaults")
      << Profile{{"Settings for report 2", "\x01\x02"}} << 5 << 5 << all << kDefault2;
}

void TestReportForms::report2Profile() {
  QFETCH(Profile, profile);
  QFETCH(int, minSliv);
  QFETCH(int, minFuel);
  QFETCH(QList<bool>, flags);
  QFETCH(QList<int>, columns);
  wdtreport2class w;
  // Start from a state unlike every default, so each entry must be applied.
  w.columnDialog()->selectedStateAllCheck(Qt::Checked);
  const Profile unlike{{"minSliv", "1"}, {"minFuel", "1"}, {"NeedDisconnect", "0"}, {"NeedSat", "0"},
                       {"NeedSens_145", "0"}};
  w.loadSettingsReport2(&unlike);
  // The second load has to put defaults back for whatever the profile leaves out, instead of
  // keeping the values of the first load.
  w.loadSettingsReport2(&profile);
  QCOMPARE(w.getMinSliv(), minSliv);
  QCOMPARE(w.getMinFuel(), minFuel);
  QCOMPARE(QList<bool>({w.getNeedDisconnect(), w.getNeedSat(), w.getNeedSens_145()}), flags);
  QCOMPARE(checkedKeys(w.getCurrentColumn()), columns);
  // The map holds one entry per box, checked or not, so its size does not depend on the choice.
  QCOMPARE(w.getCurrentColumn().size(), 21);
}

// Writing normalizes what was read: "007" comes back as "7", and settings that were absent are
// written with their defaults. The six entries are two numbers, three flags and the column choice.
// A second form loaded from them must produce the same six.
void TestReportForms::report2SettingsRoundTrip() {
  wdtreport2class w;
  const Profile first{{"minSliv", "007"}, {"NeedSat", "0"},
                      {"Settings for report 2", ColumnChoice::encode({{1, true}, {17, true}})}};
  w.loadSettingsReport2(&first);
  const Profile stored = w.settings();
  QCOMPARE(stored.value("minSliv"), QByteArray("7"));
  QCOMPARE(stored.value("minFuel"), QByteArray("5"));
  QCOMPARE(stored.value("NeedDisconnect"), QByteArray("1"));
  QCOMPARE(stored.value("NeedSat"), QByteArray("0"));
  QCOMPARE(stored.size(), 6);
  wdtreport2class again;
  again.loadSettingsReport2(&stored);
  QCOMPARE(checkedKeys(again.getCurrentColumn()), QList<int>({1, 17}));
  QCOMPARE(again.settings(), stored);
  QCOMPARE(again.getNameColumn().value(1), QStringLiteral("Distance \nto the ruler, km"));
}

// A new dialog has nothing checked; the defaults come from the button's slot. Columns 20 and 19
// lie on either side of the limit in choiceUsable(): 20 alone is refused, 19 alone is enough.
void TestReportForms::report2Columns() {
  SettingsDialogReport2 d;
  QVERIFY(checkedKeys(d.getCheckedColumn()).isEmpty());
  d.clickedDefaultButton();
  QCOMPARE(checkedKeys(d.getCheckedColumn()), kDefault2);
  // setChecked() emits stateChanged, which the dialog passes on to all its boxes, so no mouse
  // click is needed.
  d.findChild<QCheckBox*>(QStringLiteral("selectAll"))->setChecked(true);
  QCOMPARE(checkedKeys(d.getCheckedColumn()).size(), 21);
  d.setCheckedColumn({{20, true}});
  QVERIFY2(!d.choiceUsable(), "the average columns alone make no table");
  d.setCheckedColumn({{19, true}});
  QVERIFY(d.choiceUsable());
  QCOMPARE(d.findChild<QCheckBox*>(QStringLiteral("column_1"))->text(), QStringLiteral("Distance to the ruler, km"));
}

// The seconds are the hours times 3600, so the lowest step of 0.1 h gives 360 s. Text that is no
// number falls back to the default, while a number that is too low is raised to the minimum: "6,5"
// gives 24 h, but "0" gives 0.1 h.
void TestReportForms::report23Profile_data() {
  QTest::addColumn<Profile>("profile");
  QTest::addColumn<double>("density");
  QTest::addColumn<double>("hours");
  QTest::addColumn<int>("seconds");
  QTest::newRow("no entries: 0.83 kg/l, 24 h = 86400 s") << Profile{} << 0.83 << 24.0 << 86400;
  QTest::newRow("step 0 clamped to 0.1 h = 360 s") << Profile{{"consolidated_report_time_step", "0"}} << 0.83 << 0.1 << 360;
  QTest::newRow("step 1e1 = 10 h") << Profile{{"consolidated_report_time_step", "1e1"}} << 0.83 << 10.0 << 36000;
  QTest::newRow("step 1.5 h = 5400 s") << Profile{{"consolidated_report_time_step", "1.5"}} << 0.83 << 1.5 << 5400;
  QTest::newRow("step with a comma is no number: default")
      << Profile{{"consolidated_report_time_step", "6,5"}} << 0.83 << 24.0 << 86400;
  QTest::newRow("density 0.8") << Profile{{"consolidated_report_fuel_density", "0.8"}} << 0.8 << 24.0 << 86400;
  // The density keeps three decimals, so 0.8326 becomes 0.833, and the value written back is the
  // rounded one.
  QTest::newRow("density rounded to 3 decimals") << Profile{{"consolidated_report_fuel_density", "0.8326"}} << 0.833 << 24.0 << 86400;
  QTest::newRow("density 0 clamped to 0.001") << Profile{{"consolidated_report_fuel_density", "0"}} << 0.001 << 24.0 << 86400;
}

void TestReportForms::report23Profile() {
  QFETCH(Profile, profile);
  QFETCH(double, density);
  QFETCH(double, hours);
  QFETCH(int, seconds);
  WdtReport23Class w;
  // Neither value is a default or an expected result of the rows, so a load that skipped an entry
  // would be noticed.
  const Profile unlike{{"consolidated_report_time_step", "3"}, {"consolidated_report_fuel_density", "0.5"}};
  w.loadSettings(&unlike);
  w.loadSettings(&profile);
  QCOMPARE(w.fuelDensity(), density);
  QCOMPARE(w.timeStepHours(), hours);
  QCOMPARE(w.timeStepSeconds(), seconds);
  // What is written reads back the same.
  const Profile stored = w.settings();
  // Format 'g' drops trailing zeros: 0.83 is stored as "0.83", not "0.830".
  QCOMPARE(stored.value("consolidated_report_fuel_density"), QString::number(density, 'g', 6).toUtf8());
  WdtReport23Class again;
  again.loadSettings(&stored);
  QCOMPARE(again.fuelDensity(), density);
  QCOMPARE(again.timeStepHours(), hours);
}

// The cells follow the split in writeCheckBox(). With two properties there are six entries and
// three rows per column, so key 4, "time_ir", lands at row 4 % 3 = 1, column 4 / 3 = 1. The
// default names are listed in key order, as getCheckedNameColumn() returns them.
void TestReportForms::report30Catalogue_data() {
  QTest::addColumn<QStringList>("properties");
  QTest::addColumn<QStringList>("cells");  // "name row,column" per key
  QTest::addColumn<QStringList>("defaults");
  QTest::newRow("no properties: 2 x 2")
      << QStringList{} << QStringList{"Id 0,0", "last_message 1,0", "time_ir 0,1", "prim 1,1"}
      << QStringList{"Id", "last_message", "time_ir", "prim"};
  QTest::newRow("one property: the fifth alone in column 2")
      << QStringList{"modem"} << QStringList{"Id 0,0", "modem 1,0", "last_message 0,1", "time_ir 1,1", "prim 0,2"}
      << QStringList{"Id", "modem", "last_message", "time_ir", "prim"};
  QTest::newRow("two properties, one outside the defaults")
      << QStringList{"modem", "colour"}
      << QStringList{"Id 0,0", "modem 1,0", "colour 2,0", "last_message 0,1", "time_ir 1,1", "prim 2,1"}
      << QStringList{"Id", "modem", "last_message", "time_ir", "prim"};
}

void TestReportForms::report30Catalogue() {
  QFETCH(QStringList, properties);
  QFETCH(QStringList, cells);
  QFETCH(QStringList, defaults);
  SettingsDialogReport30 d;
  QList<setReport30> list;
  // All properties share id 1 here; keys come from the position in the list, so equal ids do no
  // harm to what is compared.
  for (const QString& p : properties)
    list << setReport30{1, p, p + QStringLiteral(" caption"), 10};
  d.setCatalogue(list);
  d.writeCheckBox();
  QStringList got;
  for (auto it = d.mapCheckBox.cbegin(); it != d.mapCheckBox.cend(); ++it) {
    int row = 0, column = 0, rs = 0, cs = 0;
    d.boxGrid()->getItemPosition(d.boxGrid()->indexOf(it.value()), &row, &column, &rs, &cs);
    got << QStringLiteral("%1 %2,%3").arg(d.mapColumn.value(it.key()).name).arg(row).arg(column);
  }
  QCOMPARE(got, cells);
  // An empty profile leads to the default choice. Names such as "sim_number" that are not in the
  // catalogue simply do not appear.
  const Profile none;
  d.loadSettingsReport30(&none);
  QCOMPARE(d.getCheckedNameColumn(), defaults);
}

// The catalogue used by the test has keys 0 "Id", 1 "modem", 2 "colour", 3 "last_message", 4
// "time_ir" and 5 "prim". A stored key 2 therefore means "colour", and key 5 alone means "prim".
void TestReportForms::report30Profile_data() {
  QTest::addColumn<QByteArray>("stored");
  QTest::addColumn<QStringList>("checked");
  const QStringList defaults{"Id", "modem", "last_message", "time_ir", "prim"};
  QTest::newRow("no entry: defaults") << QByteArray() << defaults;
  QTest::newRow("keys 0 and 2 whatever stands there")
      << ColumnChoice::encode({{0, true}, {2, true}}) << QStringList{"Id", "colour"};
  QTest::newRow("a missing key unchecks") << ColumnChoice::encode({{5, true}}) << QStringList{"prim"};
  QTest::newRow("count without entries: defaults") << truncatedChoice() << defaults;
  QTest::newRow("stored empty map: defaults") << ColumnChoice::encode({}) << defaults;
}

void TestReportForms::report30Profile() {
  QFETCH(QByteArray, stored);
  QFETCH(QStringList, checked);
  SettingsDialogReport30 d;
  d.setCatalogue({{1, "modem", "Modem", 10}, {2, "colour", "Colour", 10}});
  d.writeCheckBox();
  // With all boxes checked beforehand, a box that loading failed to uncheck would add its name to
  // the result.
  d.selectedStateAllCheck(Qt::Checked);
  Profile profile;
  // The first row then tests a profile without the entry, not one holding an empty value.
  if (!stored.isEmpty())
    profile.insert(QStringLiteral("Settings for report 30"), stored);
  d.loadSettingsReport30(&profile);
  QCOMPARE(d.getCheckedNameColumn(), checked);
}

// Pins the stored bytes, because profiles already written must stay readable. The catalogue has
// five entries and all five are stored, checked or not: four bytes of count, then four bytes of
// key and one of state for each, 4 + 5 x 5 = 29 bytes.
void TestReportForms::report30SettingsBytes() {
  SettingsDialogReport30 d;
  d.setCatalogue({{1, "modem", "Modem", 10}});
  d.writeCheckBox();
  d.setCheckedColumn({{3, true}});
  // Count 5, then keys from the highest down: 4 false, 3 true, 2 false, 1 false, 0 false.
  QCOMPARE(d.settings().value("Settings for report 30").toHex(),
           QByteArray("00000005" "0000000400" "0000000301" "0000000200" "0000000100" "0000000000"));
  QVERIFY(d.choiceUsable());
  d.setCheckedColumn({{0, true}});
  QVERIFY2(!d.choiceUsable(), "Id alone makes no card");
}

void TestReportForms::report30CarryOver() {
  SettingsDialogReport30 old;
  old.setCatalogue({{1, "modem", "Modem", 10}, {2, "owner", "Owner", 10}});
  old.writeCheckBox();
  // Key 2 is "owner" and key 4 is "time_ir" in the old catalogue. Carried over by key, the choice
  // would become "gos_znak" and "time_ir", since key 2 of the newer one is "gos_znak".
  old.setCheckedColumn({{2, true}, {4, true}});
  // A newer catalogue moves "owner" to key 1: the choice follows the names.
  SettingsDialogReport30 fresh;
  fresh.setCatalogue({{2, "owner", "Owner", 10}, {3, "gos_znak", "Plate", 10}});
  fresh.writeCheckBox();
  fresh.setCheckedNames(old.getCheckedNameColumn());
  QCOMPARE(fresh.getCheckedNameColumn(), QStringList({"owner", "time_ir"}));
}

// The litres are compared only in accepted rows; the 0 in a refused row is a filler. An empty
// field is accepted and read as 0.
void TestReportForms::fuelThresholds_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<int>("litres");
  QTest::newRow("whole litres") << "12" << true << 12;
  QTest::newRow("fraction refused") << "5.5" << false << 0;
  QTest::newRow("letters refused") << "abc" << false << 0;
  QTest::newRow("negative refused") << "-3" << false << 0;
  QTest::newRow("empty sends 0") << "" << true << 0;
}

void TestReportForms::fuelThresholds() {
  QFETCH(QString, text);
  QFETCH(bool, accepted);
  QFETCH(int, litres);
  wdtreport9class w;
  for (const char* name : {"minSliv", "minFueling"}) {
    auto* edit = w.findChild<QLineEdit*>(QLatin1String(name));
    QCOMPARE(edit->text(), QStringLiteral("5"));
    // The field starts with "5", so without clearing it, typing "12" would be added to that text.
    edit->clear();
    // Keys are sent one by one so that the field can refuse them; setText() would put the text in
    // without that check. A refused key never reaches the field, and the comparison below then
    // finds a text different from the one typed.
    QTest::keyClicks(edit, text);
    QCOMPARE(edit->text() == text, accepted);
    if (accepted)
      QCOMPARE(QString(name) == "minSliv" ? w.getMinSliv() : w.getMinFueling(), litres);
  }
}

// The getter turns minutes into seconds, fractions and sign included: 1.5 x 60 = 90 and -0.5 x 60
// = -30.
void TestReportForms::report19Minutes_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("seconds");
  QTest::newRow("15 min = 900 s") << "15" << 900;
  QTest::newRow("1.5 min = 90 s") << "1.5" << 90;
  QTest::newRow("-0.5 min = -30 s") << "-0.5" << -30;
  QTest::newRow("no number: 0") << "abc" << 0;
}

void TestReportForms::report19Minutes() {
  QFETCH(QString, text);
  QFETCH(int, seconds);
  WdtReport19Class w;
  // The defaults are 15 and 30 minutes, given in seconds.
  QCOMPARE(w.getMinParkingTime(), 900);
  QCOMPARE(w.getMotionDetalization(), 1800);
  // setText() puts the text in whole, so that even "abc" reaches the conversion.
  w.findChild<QLineEdit*>(QStringLiteral("lineMinParkingTime"))->setText(text);
  QCOMPARE(w.getMinParkingTime(), seconds);
}

// A refused key is dropped and typing goes on, so "1,5" ends as "15" and means 15 minutes, not one
// and a half. Zero can be typed but does not count as a valid step.
void TestReportForms::report25Step_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("valid");
  QTest::addColumn<double>("minutes");
  QTest::newRow("1.5 min (90 s)") << "1.5" << "1.5" << true << 1.5;
  QTest::newRow("0 min makes no rows") << "0" << "0" << false << 0.0;
  QTest::newRow("letters refused") << "ab" << "" << false << 0.0;
  QTest::newRow("a comma is not typed") << "1,5" << "15" << true << 15.0;
}

void TestReportForms::report25Step() {
  QFETCH(QString, typed);
  QFETCH(QString, text);
  QFETCH(bool, valid);
  QFETCH(double, minutes);
  WdtReport25Class w;
  // One flag per curve, the first four on in a new form; the flags and curveNames must both stay
  // at seven.
  QCOMPARE(w.getCurvesList(), QList<bool>({true, true, true, true, false, false, false}));
  QCOMPARE(w.curveNames.value(3), QStringLiteral("Speed, km/h (x20)"));
  QCOMPARE(w.curveNames.size(), 7);
  QVERIFY(w.detalisationValid());
  auto* edit = w.findChild<QLineEdit*>(QStringLiteral("detaLisationTime"));
  edit->clear();
  QTest::keyClicks(edit, typed);
  QCOMPARE(edit->text(), text);
  QCOMPARE(w.detalisationValid(), valid);
  QCOMPARE(w.getDetalisationTime(), minutes);
}

// An empty text yields -1 along with a false flag, so the failure can be told from a real zero.
void TestReportForms::report26Hours_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<double>("seconds");
  QTest::newRow("24 h") << "24" << true << 86400.0;
  QTest::newRow("1.5 h = 5400 s") << "1.5" << true << 5400.0;
  QTest::newRow("empty: refused") << "" << false << -1.0;
}

void TestReportForms::report26Hours() {
  QFETCH(QString, text);
  QFETCH(bool, ok);
  QFETCH(double, seconds);
  // Starting from the opposite of the expected flag proves that the function sets it in both
  // cases.
  bool got = !ok;
  QCOMPARE(WdtReport26Class::hoursToSeconds(text, &got), seconds);
  QCOMPARE(got, ok);
}

// The spin box stops at 99, so 150 becomes 99 minutes, or 5940 seconds. An output option depends
// on its "need" box: once "needDisconnect" is clicked off, "outputDisconnect" is disabled and its
// getter says false, although it had been checked just before.
void TestReportForms::report13Pairs() {
  WdtReport13Class w;
  auto* parking = w.findChild<QSpinBox*>(QStringLiteral("lineMinParkingTime"));
  parking->setValue(150);
  QCOMPARE(w.getMinParkingTime(), 99 * 60);
  QCOMPARE(w.getMotionDetalization(), 30 * 60);
  box(&w, "outputDisconnect")->setChecked(true);
  QVERIFY(w.needOutputDisconnect());
  box(&w, "needDisconnect")->click();
  QVERIFY(!w.needOutputDisconnect());
  QVERIFY(!box(&w, "outputDisconnect")->isEnabled());
  QVERIFY(!w.needOutputSat());
}

void TestReportForms::report4Kind() {
  wdtreport4class w;
  QCOMPARE(w.getFlag(), 0);
  QCOMPARE(w.getMaxSpeed(), 60);
  // The position of a name in this array is the number getFlag() must return for that button, from
  // 0 for "radioSpeed" to 4 for "radioFormolizeMess".
  const char* const names[] = {"radioSpeed", "radioSensor", "radioDisconnect", "radioSystemMess", "radioFormolizeMess"};
  for (int i = 0; i < 5; ++i) {
    w.findChild<QRadioButton*>(QLatin1String(names[i]))->setChecked(true);
    QCOMPARE(w.getFlag(), i);
  }
}

// Sensor boxes fill the grid two to a row starting at row 1, so "e", at index 4, lands at row 1 +
// 4 / 2 = 3, column 0.
void TestReportForms::report29Boxes() {
  WdtReport29Class w;
  w.SetupCheckBox({"a", "b", "c", "d", "e"});
  QStringList places;
  for (QCheckBox* cb : w.sensorBoxes()) {
    int row = 0, column = 0, rs = 0, cs = 0;
    auto* grid = static_cast<QGridLayout*>(w.layout());
    grid->getItemPosition(grid->indexOf(cb), &row, &column, &rs, &cs);
    places << QStringLiteral("%1 %2,%3").arg(cb->text()).arg(row).arg(column);
  }
  QCOMPARE(places, QStringList({"a 1,0", "b 1,1", "c 2,0", "d 2,1", "e 3,0"}));
  w.sensorBoxes().at(1)->setChecked(true);
  // A second call replaces the boxes: two flags remain of the five, and the check set on the old
  // second box does not pass to "y".
  w.SetupCheckBox({"x", "y"});
  QCOMPARE(w.getFlags(), QList<bool>({false, false}));
  auto* distance = box(&w, "cbDistance");
  auto* asX = box(&w, "cbDistanceAsX");
  QVERIFY(!asX->isEnabled());
  distance->click();
  asX->click();
  // Switching the distance off disables "cbDistanceAsX" but keeps its check, so distanceAsX()
  // still says true. That getter has to be read together with needDistance().
  distance->click();
  QVERIFY(!asX->isEnabled());
  QVERIFY(w.distanceAsX());
  QVERIFY(!w.needDistance());
}

// Covers the way from the sensor table to the boxes. The speed entry comes first without being in
// the table, "Door" gets no box, and a sensor without a measure has a caption without a comma. A
// QHash has no order of its own, so the expected order has to come from the form.
void TestReportForms::report29SensorsOfOneName() {
  QHash<short, SensorInfo> sensors;
  auto add = [&](short type, const char* name, const char* measure, char vid) {
    SensorInfo s;
    s.Name = QString::fromUtf8(name);
    s.Measure = QString::fromUtf8(measure);
    s.Type = type;
    s.Vid = vid;
    sensors.insert(type, s);
  };
  add(9, "Fuel", "l", 'f');
  add(7, "Fuel", "l", 'f');
  add(4, "Door", "", 'b');
  add(12, "Temp", "", 'i');
  WdtReport29Class w;
  w.setupSensors(WdtReport29Class::sensorsOf(sensors));
  QStringList captions;
  for (QCheckBox* cb : w.sensorBoxes())
    captions << cb->text();
  QCOMPARE(captions, QStringList({"Speed, km/h", "Fuel, l", "Fuel, l", "Temp"}));
  w.sensorBoxes().at(1)->setChecked(true);
  w.sensorBoxes().at(2)->setChecked(true);
  QList<short> types;
  // The captions of both fuel sensors are equal, so the type is what tells them apart; 7 comes
  // before 9 although 9 was added first.
  for (const auto& s : w.checkedSensors())
    types << s.type;
  // Two sensors of one name stay two sensors, in caption order.
  QCOMPARE(types, QList<short>({7, 9}));
}

// Coordinates are in units of 1e-7 degree, so 30 degrees are 300000000 units. One unit is
// 1.7453292519943295e-9 radians, which turns metres along the equator into units after division by
// the earth radius.
void TestReportForms::accidentCircle_data() {
  QTest::addColumn<double>("radius");
  QTest::addColumn<QList<QPoint>>("compass");  // vertices 0 (east), 4 (north), 8 (west), 12 (south)
  // On the equator at 30 degrees east (300000000 units): 1000 m / (6378140 m x 1.7453292519943295e-9
  // rad) = 89831.49 units, truncated to 89831; north and south keep x, east and west keep y = 0.
  QTest::newRow("1000 m on the equator")
      << 1000.0
      << QList<QPoint>{{300089831, 0}, {300000000, 89831}, {299910169, 0}, {300000000, -89831}};
  QTest::newRow("radius 0: every vertex on the point")
      << 0.0 << QList<QPoint>{{300000000, 0}, {300000000, 0}, {300000000, 0}, {300000000, 0}};
}

void TestReportForms::accidentCircle() {
  QFETCH(double, radius);
  QFETCH(QList<QPoint>, compass);
  const QVector<QPoint> pts = wdtreport21class::circlePoints(300000000, 0, radius);
  // Sixteen directions 22.5 degrees apart, with the first point repeated to close the ring; four
  // steps therefore make a quarter turn, and index 16 equals index 0.
  QCOMPARE(pts.size(), 17);
  QCOMPARE(QList<QPoint>({pts[0], pts[4], pts[8], pts[12]}), compass);
  QCOMPARE(pts[16], pts[0]);
}

// Follows one form through its picking: nothing shown at first, a press ignored while the button
// is up, then a press that sets the point, marker and circle. After that come repeated picks and a
// second call with the same model, neither of which may add anything to the map.
void TestReportForms::accidentPick() {
  wdtreport21class w;
  MapQt::DinamicMapModel model;
  // Has to stand before the call that warns. It also makes the warning required: the test fails if
  // the message does not come.
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no map event relay"));
  w.SetMapModel(&model, 0);
  MapQt::MapRegion* region = model.region(MapQt::RegionReport);
  QVERIFY(region);
  MapQt::MapObject* object = region->layers.value(0)->objects.value(0);
  QCOMPARE(object->primitives.size(), 2);
  // The casts rely on the order in which the form adds its primitives, marker first and circle
  // second.
  auto* marker = static_cast<MapQt::MapCar*>(object->primitives.at(0));
  auto* circle = static_cast<MapQt::MapPolygon*>(object->primitives.at(1));
  QVERIFY(!marker->visible);
  // The radius edited before any point: nothing drawn.
  w.clikedLine();
  QCOMPARE(circle->count, 0);
  // A press while the button is up was not meant for the picker.
  w.OnMapMouseDown(300000000, 0, nullptr);
  QCOMPARE(w.x, 0);
  w.pickButton()->setChecked(true);
  w.OnMapMouseDown(300000000, 0, nullptr);
  QCOMPARE(QPoint(w.x, w.y), QPoint(300000000, 0));
  QVERIFY(marker->visible);
  QCOMPARE(QPoint(marker->x, marker->y), QPoint(300000000, 0));
  QCOMPARE(circle->count, 17);
  // The default 150 m: 150 / (6378140 x 1.7453292519943295e-9) = 13474.72, truncated 13474.
  QCOMPARE(circle->points[0], QPoint(300013474, 0));
  // One press uses up the pick and releases the button, so the press at (5, 5) that follows must
  // leave the point where it was.
  QVERIFY(!w.pickButton()->isChecked());
  w.OnMapMouseDown(5, 5, nullptr);
  QCOMPARE(w.x, 300000000);
  // Ten picks, each with a redraw by clikedLine(), must move the existing marker and circle; the
  // counts below would grow if new ones were made each time.
  for (int i = 0; i < 10; ++i) {
    w.pickButton()->setChecked(true);
    w.OnMapMouseDown(300000000 + i, 10, nullptr);
    w.clikedLine();
  }
  QCOMPARE(object->primitives.size(), 2);
  QCOMPARE(region->layers.value(0)->objects.size(), 1);
  QCOMPARE(region->layers.size(), 1);
  // The same model again: its region, marker and circle are reused.
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no map event relay"));
  w.SetMapModel(&model, 0);
  QCOMPARE(model.region(MapQt::RegionReport), region);
  QCOMPARE(model.size(), 1);
}

// Supplies main() with the application object that widgets need. The moc output is included after
// it because the test class, with its Q_OBJECT, is declared in this source and not in a header.
QTEST_MAIN(TestReportForms)
#include "tst_report_forms.moc"
