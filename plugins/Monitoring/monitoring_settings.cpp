// Monitoring: settings. State colours, the options page and reading and saving the ini.

#include "plugins/Monitoring/monitoring.h"

#include "common/clientprompter.h"
#include "common/treesortfilterproxymodel.h"
#include "plugins/Monitoring/monitoring_p.h"
#include "plugins/Monitoring/monitoringsortproxy.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace MonitoringDetail;

// Keeps the plugin's settings in Settings/Monitoring.ini and moves them between that file, the
// running plugin and an options page. LoadSettings fills the plugin's own fields, while
// ReadSettings and SaveSettings fill and store the page's widgets, so an edit takes effect only
// after it is saved and loaded again. Colours are matched by position: row i of the page belongs
// to entry i of the key list, so the keys and the page's captions must keep the same order and
// length. isChanged enables Cancel and Save, and reading or saving disables them.
const QList<QPair<QString, QString>>& MonitoringDetail::colourKeys()
{
    static const QList<QPair<QString, QString>> keys{
        {QStringLiteral("Immobility"), QStringLiteral("transparent")},
        {QStringLiteral("Motion"), QStringLiteral("#0000FF")},
        {QStringLiteral("FastMotion"), QStringLiteral("#00B4FF")},
        {QStringLiteral("VeryFastMotion"), QStringLiteral("#0078FF")},
        {QStringLiteral("Alarm"), QStringLiteral("red")},
        {QStringLiteral("Inactive"), QStringLiteral("white")},
        {QStringLiteral("NoNavigation"), QStringLiteral("transparent")},
        {QStringLiteral("InArea"), QString()}};
    return keys;
}

QColor Monitoring::GetColor(const QString& text)
{
    QColor c;
    const QStringList parts = text.split(QLatin1Char(','));
    // Four parts are red, green, blue and alpha, as in "255, 0, 0, 125". Other texts go to
    // setNamedColor, which knows "red" and "#00B4FF" and leaves the colour invalid for a name it
    // does not know.
    if (parts.size() == 4) {
        int v[4];
        for (int i = 0; i < 4; ++i)
            v[i] = parts.at(i).trimmed().toInt();
        // One part out of range makes the whole colour invalid instead of being clamped. A part
        // that is not a number has become 0 and passes.
        for (int i = 0; i < 4; ++i)
            if (v[i] < 0 || v[i] > 255)
                return QColor();
        c.setRgb(v[0], v[1], v[2], v[3]);
        return c;
    }
    c.setNamedColor(text);
    return c;
}

void Monitoring::LoadSettings()
{
    QSettings s(appDir + QStringLiteral("/Settings/Monitoring.ini"), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("CircleColors"));
    for (const auto& k : colourKeys())
        colours.insert(k.first, GetColor(s.value(k.first, k.second).toString()));
    s.endGroup();
    s.beginGroup(QStringLiteral("Main"));
    showCoordinates = s.value(QStringLiteral("ShowCoordinates"), false).toBool();
    // The defaults here and in ReadSettings must agree, or the page would show a value other than
    // the one in use when the key is missing.
    daysToShowObjectInAlarms = s.value(QStringLiteral("DaysToShowObjectInAlarms"), 14).toInt();
    repaintMainMapTimeout = s.value(QStringLiteral("RepaintMainMapTimeout"), 333).toInt();
    s.endGroup();
    s.beginGroup(QStringLiteral("Base"));
    mainModelIsTable = s.value(QStringLiteral("MainModelIsTable"), false).toBool();
    tableIsDynamicSorted = s.value(QStringLiteral("TableIsDynamicSorted"), false).toBool();
    s.endGroup();
    // The stored sorting flag counts only together with the table model, as on the page.
    if (sortProxy)
        sortProxy->setLive(mainModelIsTable && tableIsDynamicSorted);
    // Starting a running timer again gives it the new interval at once; a stopped one stays
    // stopped.
    if (repaintTimer.isActive())
        repaintTimer.start(repaintMainMapTimeout);
}

QWidget* Monitoring::GetOptionWidget()
{
    page = new QWidget;
    page->setObjectName(tr("Monitoring  "));
    auto* mainBox = new QGroupBox(tr("Main"));
    auto* mainForm = new QFormLayout(mainBox);
    repaintSpin = new QSpinBox;
    // The spin box clamps what it is given: 5 in the file shows as 10, and the next save stores
    // 10.
    repaintSpin->setRange(10, 1000);
    repaintSpin->setFixedWidth(70);
    daysSpin = new QSpinBox;
    daysSpin->setRange(0, 999);
    daysSpin->setFixedWidth(70);
    coordinatesCheck = new QCheckBox(tr("Show coordinates"));
    tableCheck = new QCheckBox(tr("Objects model as table"));
    sortedCheck = new QCheckBox(tr("Enable dynamic sorting in table"));
    mainForm->addRow(tr("Main map repaint timeout, msecs"), repaintSpin);
    mainForm->addRow(tr("Day to show object in alarm"), daysSpin);
    mainForm->addRow(coordinatesCheck);
    mainForm->addRow(tableCheck);
    mainForm->addRow(sortedCheck);
    auto* colourBox = new QGroupBox(tr("Circle colors"));
    auto* grid = new QGridLayout(colourBox);
    const QStringList captions{tr("Immobility"), tr("Motion"), tr("Fast motion"), tr("Very fast motion"),
                               tr("Alarm"), tr("Inactive"), tr("No navigation"), tr("In area")};
    // The page can be asked for again. Entries of an earlier one would shift the rows away from
    // their keys.
    colourEdits.clear();
    colourPickers.clear();
    for (int i = 0; i < captions.size(); ++i) {
        auto* edit = new QLineEdit;
        colourEdits << edit;
        grid->addWidget(new QLabel(captions.at(i)), i, 0);
        grid->addWidget(edit, i, 1);
        auto* pick = new QPushButton(tr("Set color"));
        colourPickers << pick;
        grid->addWidget(pick, i, 2);
        connect(pick, &QPushButton::clicked, this, &Monitoring::SelectColor);
    }
    auto* ok = new QPushButton(tr("OK"));
    cancelButton = new QPushButton(tr("Cancel"));
    saveButton = new QPushButton(tr("Save"));
    connect(ok, &QPushButton::clicked, this, &Monitoring::SaveAndCloseSettings);
    connect(cancelButton.data(), &QPushButton::clicked, this, &Monitoring::ReadSettings);
    connect(saveButton.data(), &QPushButton::clicked, this, &Monitoring::SaveSettings);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancelButton);
    buttons->addWidget(saveButton);
    buttons->addStretch(2);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(mainBox);
    layout->addWidget(colourBox);
    layout->addLayout(buttons);
    // Filled before the change signals are connected, so the first filling does not count as an
    // edit.
    ReadSettings();
    for (QCheckBox* c : {coordinatesCheck.data(), tableCheck.data(), sortedCheck.data()})
        connect(c, &QCheckBox::toggled, this, &Monitoring::isChanged);
    for (QSpinBox* sp : {repaintSpin.data(), daysSpin.data()})
        connect(sp, QOverload<int>::of(&QSpinBox::valueChanged), this, &Monitoring::isChanged);
    for (const QPointer<QLineEdit>& e : qAsConst(colourEdits))
        connect(e.data(), &QLineEdit::textChanged, this, &Monitoring::isChanged);
    return page;
}

void Monitoring::ReadSettings()
{
    if (!page)
        return;
    QSettings s(appDir + QStringLiteral("/Settings/Monitoring.ini"), QSettings::IniFormat);
    repaintSpin->setValue(s.value(QStringLiteral("Main/RepaintMainMapTimeout"), 333).toInt());
    daysSpin->setValue(s.value(QStringLiteral("Main/DaysToShowObjectInAlarms"), 14).toInt());
    coordinatesCheck->setChecked(s.value(QStringLiteral("Main/ShowCoordinates"), false).toBool());
    tableCheck->setChecked(s.value(QStringLiteral("Base/MainModelIsTable"), false).toBool());
    sortedCheck->setChecked(s.value(QStringLiteral("Base/TableIsDynamicSorted"), false).toBool());
    for (int i = 0; i < colourEdits.size(); ++i)
        colourEdits.at(i)->setText(
            s.value(QStringLiteral("CircleColors/") + colourKeys().at(i).first, colourKeys().at(i).second).toString());
    sortedCheck->setEnabled(tableCheck->isChecked());
    // This must come last: when Cancel runs this method, the setters above trigger isChanged,
    // which enables both buttons.
    cancelButton->setEnabled(false);
    saveButton->setEnabled(false);
}

void Monitoring::SaveSettings()
{
    if (!page)
        return;
    {
        QSettings s(appDir + QStringLiteral("/Settings/Monitoring.ini"), QSettings::IniFormat);
        s.setValue(QStringLiteral("Main/ShowCoordinates"), coordinatesCheck->isChecked());
        s.setValue(QStringLiteral("Main/DaysToShowObjectInAlarms"), daysSpin->value());
        s.setValue(QStringLiteral("Main/RepaintMainMapTimeout"), repaintSpin->value());
        s.setValue(QStringLiteral("Base/MainModelIsTable"), tableCheck->isChecked());
        s.setValue(QStringLiteral("Base/TableIsDynamicSorted"), sortedCheck->isChecked());
        for (int i = 0; i < colourEdits.size(); ++i)
            s.setValue(QStringLiteral("CircleColors/") + colourKeys().at(i).first, colourEdits.at(i)->text());
        // The new values must be in the file before the notice below, because LoadSettings opens
        // the file anew.
        s.sync();
    }
    if (kernelNotifyer)
        kernelNotifyer->OnSettingsChanged();
    else
        LoadSettings();
    cancelButton->setEnabled(false);
    saveButton->setEnabled(false);
}

void Monitoring::SaveAndCloseSettings()
{
    SaveSettings();
    QWidget* w = page;
    // Climbs three parents up from the page and closes the widget found there. With fewer parents
    // w becomes null and nothing is closed.
    for (int i = 0; i < 3 && w; ++i)
        w = w->parentWidget();
    if (w)
        w->close();
}

void Monitoring::isChanged()
{
    if (sortedCheck && tableCheck)
        sortedCheck->setEnabled(tableCheck->isChecked());
    if (cancelButton)
        cancelButton->setEnabled(true);
    if (saveButton)
        saveButton->setEnabled(true);
}

QLineEdit* Monitoring::colourEdit(int row) const
{
    // A row out of range gives a null pointer, so callers must check the result.
    return colourEdits.value(row).data();
}

QList<QPushButton*> Monitoring::colourButtons() const
{
    QList<QPushButton*> out;
    // A destroyed button stays in the list as null, which keeps each index equal to its row.
    for (const QPointer<QPushButton>& b : colourPickers)
        out << b.data();
    return out;
}

void Monitoring::SelectColor()
{
    // The clicked button's position is its row. If it is not found, the row is -1, value() gives
    // null and the check below ends the call.
    const int row = colourPickers.indexOf(qobject_cast<QPushButton*>(sender()));
    QLineEdit* edit = colourEdits.value(row);
    if (!edit)
        return;
    const QColor c = ClientPrompter::active()->getColor(GetColor(edit->text()), nullptr, QString());
    if (!c.isValid())
        return;
    // name() drops the alpha, so a translucent colour is written as four numbers; GetColor reads
    // both forms. The new text also triggers isChanged.
    edit->setText(c.alpha() == 255 ? c.name()
                                   : QStringLiteral("%1, %2, %3, %4").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha()));
}
