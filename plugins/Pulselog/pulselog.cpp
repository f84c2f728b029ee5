// Pulselog: the screen, the requests and the server's rows and notices.

#include "plugins/Pulselog/pulselog.h"

#include "common/busidentifiers.h"
#include "common/clientlanguage.h"
#include "common/clientprompter.h"
#include "common/profilerefusal.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

static void initPulselogResources()
{
    Q_INIT_RESOURCE(pulselog);
}

Pulselog::Pulselog(QObject* parent) : QObject(parent)
{
    initPulselogResources();
    const QString appDir = clientApplicationDir();
    if (loadClientTranslation(&translator, appDir, appDir + QStringLiteral("/plugins"), QStringLiteral("Pulselog")))
        QCoreApplication::installTranslator(&translator);
    listened << QByteArray(kPulselogBusIdentifier);

    central = new QWidget;
    clock = new QTimer(this);
    split = new QSplitter(central);
    split->addWidget(buildForm());
    split->addWidget(buildJournal());
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(split);
    connect(clock, &QTimer::timeout, this, &Pulselog::DateTimeTimeout);
    connect(currentTime, &QCheckBox::toggled, this, &Pulselog::UseCurrentDateTime);
    connect(filterSwitch, &QCheckBox::toggled, this, &Pulselog::UseFilter);
    currentTime->setChecked(true);
}

Pulselog::~Pulselog()
{
    delete central;
}

QWidget* Pulselog::buildForm()
{
    auto* left = new QWidget;
    driverField = new QLineEdit(left);
    driverField->setObjectName(QStringLiteral("pulselogDriver"));
    vehicleField = new QComboBox(left);
    vehicleField->setObjectName(QStringLiteral("pulselogVehicle"));
    vehicleField->setModel(&vehicles);
    timeField = new QDateTimeEdit(QDateTime::currentDateTime(), left);
    timeField->setObjectName(QStringLiteral("pulselogTime"));
    timeField->setDisplayFormat(clientDateTimeFormat());
    currentTime = new QCheckBox(left);
    currentTime->setObjectName(QStringLiteral("pulselogCurrentTime"));
    temperature = new QDoubleSpinBox(left);
    temperature->setObjectName(QStringLiteral("pulselogTemperature"));
    temperature->setRange(15.0, 50.0);
    temperature->setDecimals(1);
    pulse = new QSpinBox(left);
    pulse->setObjectName(QStringLiteral("pulselogPulse"));
    pulse->setRange(0, 300);
    upper = new QSpinBox(left);
    upper->setObjectName(QStringLiteral("pulselogUpper"));
    upper->setRange(0, 400);
    lower = new QSpinBox(left);
    lower->setObjectName(QStringLiteral("pulselogLower"));
    lower->setRange(0, 200);
    alcohol = new QCheckBox(left);
    alcohol->setObjectName(QStringLiteral("pulselogAlcohol"));
    drugs = new QCheckBox(left);
    drugs->setObjectName(QStringLiteral("pulselogDrugs"));
    permit = new QCheckBox(left);
    permit->setObjectName(QStringLiteral("pulselogPermit"));
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // A field goes under its label where both do not fit beside each other.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->addRow(tr("Driver"), driverField);
    form->addRow(tr("Vehicle"), vehicleField);
    form->addRow(tr("Use current time"), currentTime);
    form->addRow(tr("Current time"), timeField);
    form->addRow(tr("Temperature"), temperature);
    form->addRow(tr("Pulse"), pulse);
    form->addRow(tr("Top arterial pressure"), upper);
    form->addRow(tr("Lower arterial pressure"), lower);
    form->addRow(tr("Alcohol intoxication"), alcohol);
    form->addRow(tr("Drug intoxication"), drugs);
    form->addRow(tr("Exit permit"), permit);
    auto* add = new QPushButton(tr("Add"), left);
    add->setObjectName(QStringLiteral("pulselogAdd"));
    auto* clear = new QPushButton(tr("Clear"), left);
    connect(add, &QPushButton::clicked, this, &Pulselog::AddRow);
    connect(clear, &QPushButton::clicked, this, &Pulselog::ClearForm);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(clear);
    auto* column = new QVBoxLayout(left);
    column->addLayout(form);
    column->addLayout(buttons);
    column->addStretch();
    return left;
}

QWidget* Pulselog::buildJournal()
{
    auto* right = new QWidget;
    filterBox = new QGroupBox(tr("Filter"), right);
    filterSwitch = new QCheckBox(tr("Use filter"), filterBox);
    filterSwitch->setObjectName(QStringLiteral("pulselogFilter"));
    driverPattern = new QLineEdit(filterBox);
    driverPattern->setObjectName(QStringLiteral("pulselogDriverPattern"));
    driverPattern->setPlaceholderText(tr("Driver..."));
    vehiclePattern = new QLineEdit(filterBox);
    vehiclePattern->setObjectName(QStringLiteral("pulselogVehiclePattern"));
    vehiclePattern->setPlaceholderText(tr("Vehicle..."));
    auto* completer = new QCompleter(&vehicles, vehiclePattern);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    vehiclePattern->setCompleter(completer);
    permittedOnly = new QCheckBox(tr("Exit permit"), filterBox);
    permittedOnly->setObjectName(QStringLiteral("pulselogPermittedOnly"));
    refusedOnly = new QCheckBox(tr("Exit not permit"), filterBox);
    refusedOnly->setObjectName(QStringLiteral("pulselogRefusedOnly"));
    periodStart = new QDateEdit(QDate::currentDate().addDays(-1), filterBox);
    periodStart->setObjectName(QStringLiteral("pulselogFrom"));
    periodEnd = new QDateEdit(QDate::currentDate(), filterBox);
    periodEnd->setObjectName(QStringLiteral("pulselogTo"));
    for (QDateEdit* e : {periodStart, periodEnd})
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    auto* apply = new QPushButton(tr("Apply"), filterBox);
    apply->setObjectName(QStringLiteral("pulselogApply"));
    auto* clear = new QPushButton(tr("Clear"), filterBox);
    connect(apply, &QPushButton::clicked, this, &Pulselog::ApplyFilter);
    connect(clear, &QPushButton::clicked, this, &Pulselog::ClearFilter);
    filterControls = {driverPattern, vehiclePattern, permittedOnly, refusedOnly, periodStart, periodEnd, apply, clear};
    // In two columns: in one row the page was wider than the central area of a 1280-pixel screen.
    auto* rows = new QGridLayout;
    for (int i = 0; i < filterControls.size(); ++i)
        rows->addWidget(filterControls.at(i), i / 2, i % 2);
    auto* box = new QVBoxLayout(filterBox);
    box->addWidget(filterSwitch);
    box->addLayout(rows);

    auto* table = new QTableView(right);
    table->setObjectName(QStringLiteral("pulselogJournal"));
    journal.setHorizontalHeaderLabels(tr("time;driver;vehicle #;temp;pulse;AP;AI;DI;EP;FIO").split(QLatin1Char(';')));
    table->setModel(&journal);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setVisible(true);
    for (int c = 0; c < 10; ++c)
        table->horizontalHeader()->setSectionResizeMode(
            c, c == 1 || c == 2 || c == 9 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    auto* column = new QVBoxLayout(right);
    column->addWidget(filterBox);
    column->addWidget(table);
    return right;
}

void Pulselog::SetKernelInterface(KernelInterface* kernel)
{
    host = kernel;
    if (!host)
        return;
    connect(host->GetKernelNotifyer(), &KernelNotifyer::OnProfileRecievedSignal, this, &Pulselog::LoadProfile);
    connect(host->GetKernelNotifyer(), &KernelNotifyer::OnObjectsReceivedSignal, this, &Pulselog::LoadObjects);
}

void Pulselog::send(const QByteArray& receiver, const QByteArray& command, const QByteArray& data)
{
    ConnectionInterface* link = host ? host->GetConnectionInterface() : nullptr;
    if (!link)
        return;
    QByteArray r = receiver, c = command, d = data;
    link->SetCommand(r, c, d, this);
}

void Pulselog::LoadObjects()
{
    vehicles.clear();
    QStandardItemModel* objects = host ? host->GetModelVehicle() : nullptr;
    for (int r = 0; objects && r < objects->rowCount(); ++r)
        CreateListVehicleModel(objects->item(r, 0));
    send(QByteArrayLiteral("Pulselog_Server1"), QByteArrayLiteral("Pulselog_Login"), QByteArray());
    UseFilter(false);
}

void Pulselog::CreateListVehicleModel(const QStandardItem* item)
{
    if (!item)
        return;
    if (item->hasChildren()) {
        for (int r = 0; r < item->rowCount(); ++r)
            CreateListVehicleModel(item->child(r, 0));
        return;
    }
    const auto* record = reinterpret_cast<const MobData*>(quintptr(item->data(Qt::UserRole + 1).toULongLong()));
    if (!record)
        return;
    auto* entry = new QStandardItem(item->text());
    entry->setData(quint32(record->id), Qt::UserRole + 10);
    vehicles.appendRow(entry);
}

void Pulselog::UseCurrentDateTime(bool on)
{
    if (on)
        clock->start(1000);
    else
        clock->stop();
    timeField->setEnabled(!on);
}

void Pulselog::DateTimeTimeout()
{
    timeField->setDateTime(QDateTime::currentDateTime());
}

void Pulselog::ClearForm()
{
    driverField->clear();
    vehicleField->setCurrentIndex(vehicles.rowCount() > 0 ? 0 : -1);
    currentTime->setChecked(true);
    temperature->setValue(15.0);
    pulse->setValue(0);
    upper->setValue(0);
    lower->setValue(0);
    alcohol->setChecked(false);
    drugs->setChecked(false);
    permit->setChecked(false);
}

void Pulselog::AddRow()
{
    const qint32 objectId = vehicleField->currentIndex() >= 0 ? vehicleField->currentData(Qt::UserRole + 10).toInt() : 0;
    QString refusal;
    if (driverField->text().isEmpty())
        refusal = tr("Driver cannot be empty!");
    else if (driverField->text().size() <= 2)
        refusal = tr("Driver too short!");
    else if (!timeField->dateTime().isValid())
        refusal = tr("DateTime format not valid!");
    else if (pulse->value() == 0)
        refusal = tr("Pulse cannot be 0");
    else if (upper->value() == 0)
        refusal = tr("Upper arterial pressure cannot be 0");
    else if (lower->value() == 0)
        refusal = tr("Lower arterial pressure cannot be 0");
    else if (objectId == 0)
        refusal = tr("Vehicle not selected!"); // a check stored under object 0 belongs to no vehicle
    if (!refusal.isEmpty()) {
        ClientPrompter::active()->critical(central, tr("Error"), refusal);
        return;
    }
    PulselogWire::Check c;
    c.time = timeField->dateTime();
    c.driver = driverField->text();
    c.objectId = objectId;
    c.temperature = temperature->value();
    c.pulse = pulse->value();
    c.upper = upper->value();
    c.lower = lower->value();
    c.alcohol = alcohol->isChecked();
    c.drugs = drugs->isChecked();
    c.permit = permit->isChecked();
    send(QByteArrayLiteral("Pulselog_Server1"), QByteArrayLiteral("Pulselog_AddNewRow"), PulselogWire::newRow(c));
    ClearForm();
}

void Pulselog::GetRows(QDate from, QDate to, QString driver, QString vehicle, bool permittedOnly_, bool refusedOnly_)
{
    // The rows stay until the answer comes: two requests in flight must not show rows twice.
    ++pendingRows;
    send(QByteArrayLiteral("Pulselog_Server1"), QByteArrayLiteral("Pulselog_GetRows"),
         PulselogWire::rowsRequest({from, to, driver, vehicle, permittedOnly_, refusedOnly_}));
}

void Pulselog::UseFilter(bool on)
{
    for (QWidget* w : qAsConst(filterControls))
        w->setVisible(on);
    if (!on) {
        ClearFilter(false);
        GetRows(QDate::currentDate(), QDate::currentDate(), QString(), QString(), false, false);
    }
}

void Pulselog::ApplyFilter(bool)
{
    GetRows(periodStart->date(), periodEnd->date(), driverPattern->text(), vehiclePattern->text(),
            permittedOnly->isChecked(), refusedOnly->isChecked());
}

void Pulselog::ClearFilter(bool)
{
    driverPattern->clear();
    vehiclePattern->clear();
    permittedOnly->setChecked(false);
    refusedOnly->setChecked(false);
    periodStart->setDate(QDate::currentDate().addDays(-1));
    periodEnd->setDate(QDate::currentDate());
}

void Pulselog::SessionEnded(SessionEnd why)
{
    Q_UNUSED(why)
    journal.removeRows(0, journal.rowCount());
    vehicles.clear();
    // The rows asked on the link that ended never come: one that comes unasked is not taken
    // for them.
    pendingRows = 0;
}

void Pulselog::AnswerFromServer(QByteArray& command, QByteArray& data)
{
    if (command == "Save_profile") {
        // Saved at close: no window is left to tell.
        ProfileRefusal::logNotStored(data, {QStringLiteral("Pulselog_splitterSize")}, "Pulselog");
        return;
    }
    if (command != "GetRows" || pendingRows <= 0)
        return;
    --pendingRows;
    showRows(data);
}

void Pulselog::showRows(const QByteArray& data)
{
    QList<PulselogWire::Row> rows;
    if (!PulselogWire::readRows(data, &rows))
        qWarning("Pulselog: a row answer ends before its count; the whole rows are shown");
    journal.removeRows(0, journal.rowCount());
    const QIcon yes(QStringLiteral(":/icon/icon/Yes.png")), no(QStringLiteral(":/icon/icon/No.png"));
    for (const PulselogWire::Row& r : qAsConst(rows)) {
        QList<QStandardItem*> cells{
            new QStandardItem(QDateTime::fromSecsSinceEpoch(r.time).toString(QStringLiteral("dd.MM.yyyy hh:mm"))),
            new QStandardItem(r.driver),
            new QStandardItem(r.vehicle),
            new QStandardItem(QString::number(r.temperature, 'g', 6)),
            new QStandardItem(QString::number(r.pulse)),
            new QStandardItem(QStringLiteral("%1/%2").arg(r.upper).arg(r.lower))};
        for (bool flag : {r.alcohol, r.drugs, r.permit}) {
            auto* cell = new QStandardItem(QString());
            cell->setIcon(flag ? yes : no);
            cell->setData(flag, Qt::UserRole + 10);
            cells << cell;
        }
        cells << new QStandardItem(r.recordedBy);
        journal.appendRow(cells);
    }
}

void Pulselog::MessageFromServer(QByteArray& identifier, QByteArray& data)
{
    if (identifier != QByteArray(kPulselogBusIdentifier) || !PulselogWire::isNewRow(data))
        return;
    if (filterSwitch->isChecked())
        ApplyFilter(true);
    else
        GetRows(QDate::currentDate(), QDate::currentDate(), QString(), QString(), false, false);
}

void Pulselog::LoadProfile()
{
    QMap<QString, QByteArray>* profile = host ? host->GetProfile() : nullptr;
    if (profile && profile->contains(QStringLiteral("Pulselog_splitterSize")))
        split->restoreState(profile->value(QStringLiteral("Pulselog_splitterSize")));
}

void Pulselog::closeEvent(QCloseEvent* event)
{
    send(QByteArrayLiteral("Profilekeep1"), QByteArrayLiteral("Save_profile"), PulselogWire::splitterProfile(split->saveState()));
    send(QByteArrayLiteral("Pulselog_Server1"), QByteArrayLiteral("Pulselog_Logout"), QByteArray());
    if (event)
        event->accept();
}
