// "Settings/Report.ini", the options page, the profile entries and report 30's column dialog.
#include "plugins/Report/qveltreport.h"

#include "common/clientprompter.h"
#include "common/profilerefusal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDataStream>
#include <QDialog>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTimeEdit>

#include "plugins/Report/forms/settingsdialogreport30.h"
#include "plugins/Report/forms/wdtreport23class.h"
#include "plugins/Report/forms/wdtreport2class.h"
#include "plugins/Report/qveltreportoptions.h"
#include "plugins/Report/qveltreportpage.h"

namespace {
// Used for writing the work-day begin and for both reads of it, so the three must agree. A text
// without seconds, such as "08:30", parses to an invalid QTime.
const QString kTimeForm = QStringLiteral("hh:mm:ss");

// "ResolvedReports": numbers above 0 in text order; the rest is dropped.
QList<int> parseResolved(const QString& text)
{
    QList<int> numbers;
    for (const QString& part : text.split(QLatin1Char(','), Qt::KeepEmptyParts)) {
        // toInt gives 0 for an empty or non-numeric part, so the test below drops those too:
        // "3,,x,12" yields 3 and 12. Duplicates stay in the list.
        const int n = part.toInt(nullptr, 10);
        if (n > 0)
            numbers.append(n);
    }
    return numbers;
}
} // namespace

QString QVeltReport::settingsPath() const
{
    return applicationDir() + QStringLiteral("/Settings/Report.ini");
}

// Refills the report selector from the ini file; SaveSettings calls it again after each write, so
// the selector is cleared first.
void QVeltReport::LoadSettings()
{
    QSettings s(settingsPath(), QSettings::IniFormat);
    m_mapIndex = s.value(QStringLiteral("MapSettings/MapIndex"), 0).toInt();
    m_workDayBegin = QTime::fromString(s.value(QStringLiteral("ResolveSettings/TimeBeginWork")).toString(), kTimeForm);
    const QString resolved = s.value(QStringLiteral("ResolveSettings/ResolvedReports")).toString();
    m_viewEmpty = s.value(QStringLiteral("ReportsByRoutes/viewEmpty"), false).toBool();
    m_ui->comboBox->clear();
    for (int n : parseResolved(resolved)) {
        // A number past the catalogue names no report.
        if (n > m_titles.size()) {
            qWarning("Report: \"ResolvedReports\" names report %d, which does not exist; left out", n);
            continue;
        }
        // The item carries the report number (1-based) while titles are indexed from 0: report 3
        // shows m_titles.at(2). setTitle finds a report's row by this number, not by its position.
        m_ui->comboBox->addItem(m_titles.at(n - 1), n);
    }
}

// Builds the options page and wires its controls to the slots below, which reach it through
// m_options.
QWidget* QVeltReport::GetOptionWidget()
{
    auto* page = new QVeltReportOptions(m_titles);
    m_options = page;
    connect(page->ok, &QPushButton::clicked, this, &QVeltReport::SaveAndCloseSettings);
    connect(page->save, &QPushButton::clicked, this, &QVeltReport::SaveSettings);
    connect(page->cancel, &QPushButton::clicked, this, &QVeltReport::ReadSettings);
    connect(page->selectAll, &QCheckBox::clicked, this, &QVeltReport::CheckUncheckReports);
    for (QCheckBox* box : page->reports)
        connect(box, &QCheckBox::toggled, this, &QVeltReport::CheckUncheckReports);
    // The boxes already drive CheckUncheckReports here, so "Select all" follows the values being
    // read. isChanged is connected after this call, so the first filling does not count as a
    // user's edit.
    ReadSettings();
    connect(page->mapIndex, QOverload<int>::of(&QSpinBox::valueChanged), this, &QVeltReport::isChanged);
    for (QCheckBox* box : page->reports)
        connect(box, &QCheckBox::toggled, this, &QVeltReport::isChanged);
    return page;
}

void QVeltReport::ReadSettings()
{
    if (!m_options)
        return;
    QSettings s(settingsPath(), QSettings::IniFormat);
    m_options->mapIndex->setValue(s.value(QStringLiteral("MapSettings/MapIndex"), 0).toInt());
    const QTime t = QTime::fromString(s.value(QStringLiteral("ResolveSettings/TimeBeginWork")).toString(), kTimeForm);
    // A missing or unreadable time leaves the editor at the value it has.
    if (t.isValid())
        m_options->timeBegin->setTime(t);
    for (int n : parseResolved(s.value(QStringLiteral("ResolveSettings/ResolvedReports")).toString())) {
        // The map is keyed by catalogue index, and value() gives null for a key it lacks. Report
        // 10 looks up key 9, which gets no box, and is passed over.
        if (QCheckBox* box = m_options->reports.value(n - 1))
            box->setChecked(true);
    }
    // Must come last: on a later read the setters above fire isChanged, which enables both
    // buttons.
    m_options->cancel->setEnabled(false);
    m_options->save->setEnabled(false);
}

void QVeltReport::SaveSettings()
{
    if (!m_options)
        return;
    QStringList numbers;
    // QMap iterates in ascending key order, so the numbers are written sorted; keys 0 and 4 become
    // "1,5".
    for (auto it = m_options->reports.cbegin(); it != m_options->reports.cend(); ++it) {
        if (it.value()->isChecked())
            numbers.append(QString::number(it.key() + 1));
    }
    {
        // The inner block ends this QSettings before LoadSettings opens its own on the same path.
        // sync() writes at once, so that status() below can tell of a failed write.
        QSettings s(settingsPath(), QSettings::IniFormat);
        s.setValue(QStringLiteral("MapSettings/MapIndex"), m_options->mapIndex->value());
        s.setValue(QStringLiteral("ResolveSettings/TimeBeginWork"), m_options->timeBegin->time().toString(kTimeForm));
        s.setValue(QStringLiteral("ResolveSettings/ResolvedReports"), numbers.join(QLatin1Char(',')));
        s.sync();
        if (s.status() != QSettings::NoError)
            qWarning("Report: %s not written", qPrintable(settingsPath()));
    }
    LoadSettings();
    m_options->cancel->setEnabled(false);
    m_options->save->setEnabled(false);
}

// Serves both directions: "Select all" sets every box, and a box updates "Select all". sender()
// tells which one called.
void QVeltReport::CheckUncheckReports(bool checked)
{
    if (!m_options)
        return;
    QObject* from = sender();
    if (from == m_options->selectAll) {
        // Each box that changes emits toggled and re-enters this slot through the branch below.
        // With three clear boxes, the first two leave "Select all" unchecked and the third checks
        // it again; `checked` is a copy, so the loop is not disturbed.
        for (QCheckBox* box : m_options->reports)
            box->setChecked(checked);
        return;
    }
    bool known = false;
    for (QCheckBox* box : m_options->reports)
        known = known || box == from;
    if (!known)
        return;
    bool all = checked;
    for (QCheckBox* box : m_options->reports)
        all = all && box->isChecked();
    // This does not come back as a "Select all" command: that box is connected by clicked, which
    // setChecked does not emit.
    m_options->selectAll->setChecked(all);
}

void QVeltReport::SaveAndCloseSettings()
{
    SaveSettings();
    QWidget* w = m_options;
    // Climbs at most three parents from the page to reach the window around it, stopping early at
    // a widget without a parent. A page that has no parent is left open.
    for (int i = 0; i < 3 && w && w->parentWidget(); ++i)
        w = w->parentWidget();
    if (w && w != m_options)
        w->close();
}

void QVeltReport::isChanged()
{
    if (!m_options)
        return;
    m_options->cancel->setEnabled(true);
    m_options->save->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Profile

void QVeltReport::LoadProfileSettings()
{
    if (!m_kernel)
        return;
    // Stands in when the kernel has no profile, so the forms are always handed a valid map. Being
    // static, it outlives the call.
    static const QMap<QString, QByteArray> none;
    const QMap<QString, QByteArray>* profile = m_kernel->GetProfile();
    WdtReport23Class::Instance(m_page)->loadSettings(profile ? profile : &none);
    wdtreport2class::Instance(m_page)->loadSettingsReport2(profile ? profile : &none);
}

void QVeltReport::SaveProfileSettings(QMap<QString, QByteArray> settings)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // The stream version fixes the byte layout of the map; the other streams in this class use the
    // same one.
    out.setVersion(QDataStream::Qt_4_5);
    out << settings;
    // Kept for takeProfileSaved, which needs the entry names when the answer arrives.
    m_savedEntries = settings.keys();
    sendCommand(QByteArrayLiteral("Profilekeep1"), QByteArrayLiteral("Save_profile"), data);
}

// The form's settings are saved when a report is asked for; refused, they are lost on the next start.
void QVeltReport::takeProfileSaved(const QByteArray& data)
{
    // An empty reason means the entries were stored, and the user is told nothing.
    const QString why = ProfileRefusal::whyNotStored(data, m_savedEntries, "Report");
    if (why.isEmpty())
        return;
    ClientPrompter::active()->warning(m_page.data(), tr("Warning"),
                                      tr("The report settings were not saved: %1. They are kept until the program "
                                         "closes.")
                                          .arg(why));
}

// Reports 2, 23 and 30 have settings to save; other numbers do nothing. For 30 the dialog must
// exist, which takes an earlier catalogue answer.
void QVeltReport::saveProfileOf(int number)
{
    if (number == 2)
        SaveProfileSettings(wdtreport2class::Instance(m_page)->settings());
    else if (number == 23)
        SaveProfileSettings(WdtReport23Class::Instance(m_page)->settings());
    else if (number == 30 && m_dialog30)
        SaveProfileSettings(m_dialog30->settings());
}

// The catalogue answer: qint32 n, then n times id, name, caption, type. A new dialog replaces the
// current one; the session's choice, when there is one, is carried over (the profile as loaded
// at login would give back an older choice).
void QVeltReport::readCatalogue30(const QByteArray& data)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 n = 0;
    in >> n;
    QList<setReport30> entries;
    // The count comes from the answer, so the stream status bounds the loop as well: a count
    // larger than the data stops at the first short read, and a negative one reads nothing.
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        qint32 id = 0, type = 0;
        QString name, caption;
        in >> id >> name >> caption >> type;
        // An entry cut off midway is dropped; the complete ones before it are still offered.
        if (in.status() != QDataStream::Ok)
            break;
        entries.append(setReport30{id, name, caption, type});
    }
    if (in.status() != QDataStream::Ok)
        qWarning("Report: the column catalogue of report 30 ends after %d of %d entries", int(entries.size()), int(n));
    auto* dialog = new SettingsDialogReport30;
    dialog->setCatalogue(entries);
    dialog->writeCheckBox();
    if (m_dialog30) {
        // The choice must be read from the old dialog before that is deleted on the next line.
        dialog->setCheckedNames(m_dialog30->getCheckedNameColumn());
        delete m_dialog30.data();
    } else {
        static const QMap<QString, QByteArray> none;
        const QMap<QString, QByteArray>* profile = m_kernel ? m_kernel->GetProfile() : nullptr;
        dialog->loadSettingsReport30(profile ? profile : &none);
    }
    m_dialog30 = dialog;
}

void QVeltReport::pushSettingsButton()
{
    if (m_columnMode != 30 || !m_dialog30)
        return;
    // setParent replaces the window flags, so Qt::Dialog is passed to keep this a window of its
    // own instead of a child embedded in the page. It also hides the widget, hence the show() that
    // follows each time.
    m_dialog30->setParent(m_page, Qt::Dialog);
    m_dialog30->show();
}
