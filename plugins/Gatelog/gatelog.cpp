// Gatelog: the screen, the object list behind the "Object" field, the profile's responsible
// persons and the small slots of the entry form.

#include "plugins/Gatelog/gatelog.h"

#include "common/clientlanguage.h"
#include "common/clientprompter.h"
#include "common/records.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDataStream>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

// Q_INIT_RESOURCE has to expand in a function outside any namespace, hence this small wrapper. The
// constructor calls it before it makes icons from ":/icon" paths.
static void initGatelogResources()
{
    Q_INIT_RESOURCE(gatelog);
}

Gatelog::Gatelog(QObject* parent) : QObject(parent)
{
    initGatelogResources();
    yesIcon = QIcon(QStringLiteral(":/icon/icon/Yes.png"));
    noIcon = QIcon(QStringLiteral(":/icon/icon/No.png"));
    inIcon = QIcon(QStringLiteral(":/icon/icon/In_blue.png"));
    outIcon = QIcon(QStringLiteral(":/icon/icon/Out1.png"));
    const QString appDir = clientApplicationDir();
    // The translator goes in before the first tr() of the page, because the widgets keep the text
    // they are built with. It is a member, so it lives as long as the plug-in.
    if (loadClientTranslation(&translator, appDir, appDir + QStringLiteral("/plugins"), QStringLiteral("Gatelog")))
        QCoreApplication::installTranslator(&translator);

    central = new QWidget;
    // Made before buildForm, which hands this model to the responsible field.
    responsible = new QStandardItemModel(this);
    auto* addBox = new QGroupBox(tr("Add record"), central);
    buildForm(addBox);
    filterBox = new QGroupBox(tr("Filter"), central);
    buildFilter(filterBox);

    table = new QTableView(central);
    table->setObjectName(QStringLiteral("gatelogJournal"));
    // One translated string supplies all nine headers, so a translation must keep the eight
    // semicolons. The labels also give the model its nine columns, in the order in which PrintSlot
    // reads them.
    journal.setHorizontalHeaderLabels(tr("time;garage #;in/out;fuel;mileage;NB;SWE;SLF;responsible").split(QLatin1Char(';')));
    table->setModel(&journal);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    QHeaderView* header = table->horizontalHeader();
    const QHeaderView::ResizeMode modes[9] = {QHeaderView::ResizeToContents, QHeaderView::Stretch,
                                              QHeaderView::ResizeToContents, QHeaderView::Stretch,
                                              QHeaderView::Stretch, QHeaderView::ResizeToContents,
                                              QHeaderView::ResizeToContents, QHeaderView::ResizeToContents,
                                              QHeaderView::ResizeToContents};
    // A resize mode can be set only for a section that exists, so the labelled model must already
    // be in the table when this loop runs.
    for (int c = 0; c < 9; ++c)
        header->setSectionResizeMode(c, modes[c]);

    auto* row = new QHBoxLayout(central);
    row->addWidget(addBox, 2);
    auto* right = new QVBoxLayout;
    right->addWidget(filterBox);
    right->addWidget(table);
    row->addLayout(right, 3);

    refresh = new QTimer(this);
    // Needs every widget of both boxes and the timer, so it comes after they are all made.
    connectAll();
    // Checked only after connectAll: the box starts unchecked, so this emits toggled and
    // UseCurrentDateTimeSlot locks the time field. Before the connection the field would stay
    // editable while the timer overwrites it.
    currentTime->setChecked(true);
    refresh->start(10000);
    selectedObject = 0;
}

// central is a QPointer, so it reads as null when the shell has already destroyed the page, and
// nothing is deleted twice.
Gatelog::~Gatelog()
{
    // The shell owns the page once placed; a page never placed goes with us.
    if (central && !central->parent())
        delete central;
}

void Gatelog::buildForm(QWidget* box)
{
    objectField = new QLineEdit(box);
    objectField->setObjectName(QStringLiteral("gatelogObject"));
    // The completer has no model yet and is not attached to the field; LoadObjectsSignal does both
    // once the vehicles are known.
    completer = new QCompleter(objectField);
    timeField = new QDateTimeEdit(now(), box);
    timeField->setObjectName(QStringLiteral("gatelogTime"));
    timeField->setDisplayFormat(clientDateTimeFormat());
    currentTime = new QCheckBox(tr("Use current time"), box);
    currentTime->setObjectName(QStringLiteral("gatelogCurrentTime"));
    mileageField = new QSpinBox(box);
    mileageField->setObjectName(QStringLiteral("gatelogMileage"));
    // A QSpinBox stops at 99 by default, so both number fields need their own maximum. Larger
    // values are clamped: a fuel total of 12000 shows as 9999, and a negative one as 0.
    mileageField->setMaximum(9999999);
    fuelField = new QSpinBox(box);
    fuelField->setObjectName(QStringLiteral("gatelogFuel"));
    fuelField->setMaximum(9999);
    nbBox = new QCheckBox(tr("NB normal"), box);
    nbBox->setObjectName(QStringLiteral("gatelogNB"));
    sweBox = new QCheckBox(tr("SWE normal"), box);
    sweBox->setObjectName(QStringLiteral("gatelogSWE"));
    slfBox = new QCheckBox(tr("SLF normal"), box);
    slfBox->setObjectName(QStringLiteral("gatelogSLF"));
    directionField = new QComboBox(box);
    directionField->setObjectName(QStringLiteral("gatelogDirection"));
    // addItem stores its value under Qt::UserRole, so the same number is set again under
    // JournalValueRole, the role the journal cells use. 0 is in and 1 is out.
    directionField->addItem(tr("In"), 0);
    directionField->setItemData(0, 0, JournalValueRole);
    directionField->addItem(tr("Out"), 1);
    directionField->setItemData(1, 1, JournalValueRole);
    responsibleField = new QComboBox(box);
    responsibleField->setEditable(true);
    // The field shares the model with Load_profile and saveResponsible, so rows they add or remove
    // show up here without further calls.
    responsibleField->setModel(responsible);
    responsibleField->setContextMenuPolicy(Qt::CustomContextMenu);
    responsibleField->setObjectName(QStringLiteral("gatelogResponsible"));
    responsibleMenu = new QMenu(central);
    // The numbers are the action codes that ContextMenuRequestedSlot passes on to saveResponsible:
    // 1 adds the name, 0 removes the selected one.
    responsibleMenu->addAction(tr("Save"))->setData(1);
    responsibleMenu->addAction(tr("Del"))->setData(0);
    addButton = new QPushButton(tr("Add"), box);
    addButton->setObjectName(QStringLiteral("gatelogAdd"));
    clearButton = new QPushButton(tr("Clear"), box);
    saveButton = new QPushButton(tr("Save"), box);
    // PrintSlot serves both this button and Print and tells them apart by this object name, so
    // renaming it would turn saving into printing.
    saveButton->setObjectName(QStringLiteral("save"));
    printButton = new QPushButton(tr("Print"), box);
    printButton->setObjectName(QStringLiteral("print"));

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // A field goes under its label where both do not fit beside each other.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->addRow(tr("Object"), objectField);
    form->addRow(currentTime);
    form->addRow(tr("Time"), timeField);
    form->addRow(tr("Mileage"), mileageField);
    form->addRow(tr("Fuel"), fuelField);
    form->addRow(nbBox);
    form->addRow(sweBox);
    form->addRow(slfBox);
    form->addRow(tr("Direction of motion"), directionField);
    form->addRow(tr("Responsible"), responsibleField);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addButton);
    buttons->addWidget(clearButton);
    form->addRow(buttons);
    auto* column = new QVBoxLayout(box);
    column->addLayout(form);
    column->addSpacing(2);
    column->addWidget(saveButton);
    column->addWidget(printButton);
    column->addStretch();
}

// The radio buttons are children of the outer box, which makes them exclude each other. The manual
// criteria are children of manualBox, so FilterOnSlot can switch them off together and leave the
// radio buttons usable.
void Gatelog::buildFilter(QWidget* box)
{
    manualBox = new QGroupBox(tr("Manual"), box);
    manualBox->setObjectName(QStringLiteral("gatelogManualBox"));
    inGarage = new QRadioButton(tr("In garage"), box);
    inGarage->setObjectName(QStringLiteral("gatelogInGarage"));
    inTrip = new QRadioButton(tr("In trip"), box);
    inTrip->setObjectName(QStringLiteral("gatelogInTrip"));
    noNb = new QRadioButton(tr("Do not work NB"), box);
    noNb->setObjectName(QStringLiteral("gatelogNoNB"));
    noSlf = new QRadioButton(tr("Do not work SLF"), box);
    noSlf->setObjectName(QStringLiteral("gatelogNoSLF"));
    manual = new QRadioButton(tr("Manual"), box);
    manual->setObjectName(QStringLiteral("gatelogManual"));
    onlyOut = new QCheckBox(tr("Only out"), manualBox);
    onlyOut->setObjectName(QStringLiteral("gatelogOnlyOut"));
    onlyIn = new QCheckBox(tr("Only in"), manualBox);
    onlyIn->setObjectName(QStringLiteral("gatelogOnlyIn"));
    manualNb = new QCheckBox(tr("Do not work NB"), manualBox);
    manualSwe = new QCheckBox(tr("Do not work SWE"), manualBox);
    manualSlf = new QCheckBox(tr("Do not work SLF"), manualBox);
    nameField = new QLineEdit(manualBox);
    nameField->setObjectName(QStringLiteral("gatelogName"));
    // Both ends come from one reading of the clock, so they span exactly one calendar day even if
    // midnight passes meanwhile: opened on a Tuesday, the period runs from Tuesday 00:00 to
    // Wednesday 00:00. FilterOffSlot later puts the shift's bounds here.
    const QDateTime t = now();
    periodStart = new QDateTimeEdit(QDateTime(t.date(), QTime::fromString(QStringLiteral("00:00:00"), QStringLiteral("hh:mm:ss"))), manualBox);
    periodEnd = new QDateTimeEdit(QDateTime(t.addDays(1).date(), QTime::fromString(QStringLiteral("00:00:00"), QStringLiteral("hh:mm:ss"))), manualBox);
    periodStart->setObjectName(QStringLiteral("gatelogPeriodStart"));
    periodEnd->setObjectName(QStringLiteral("gatelogPeriodEnd"));
    periodStart->setDisplayFormat(clientDateTimeFormat());
    periodEnd->setDisplayFormat(clientDateTimeFormat());
    enterButton = new QPushButton(tr("Enter"), manualBox);
    enterButton->setObjectName(QStringLiteral("gatelogEnter"));
    resetButton = new QPushButton(tr("Clear"), manualBox);
    resetButton->setObjectName(QStringLiteral("gatelogReset"));

    // In two columns: in one row the Russian labels made the page wider than the central area
    // of a 1280-pixel screen.
    const auto inColumns = [](const QList<QWidget*>& widgets, QGridLayout* grid, int firstRow) {
        // The integer division picks the row and the remainder the column: five widgets from row 0
        // go to rows 0, 0, 1, 1 and 2, the last one alone on the left.
        for (int i = 0; i < widgets.size(); ++i)
            grid->addWidget(widgets.at(i), firstRow + i / 2, i % 2);
        return grid;
    };
    auto* quick = inColumns({inTrip, inGarage, noNb, noSlf, manual}, new QGridLayout, 0);
    auto* criteria = inColumns({onlyOut, onlyIn, manualNb, manualSwe, manualSlf}, new QGridLayout, 0);
    auto* second = new QGridLayout;
    // rowCount() is read anew for each widget, so every field gets a fresh row across both
    // columns, and the two buttons then go below the last one.
    for (QWidget* w : {static_cast<QWidget*>(nameField), static_cast<QWidget*>(periodStart), static_cast<QWidget*>(periodEnd)})
        second->addWidget(w, second->rowCount(), 0, 1, 2);
    inColumns({enterButton, resetButton}, second, second->rowCount());
    auto* manualLayout = new QVBoxLayout(manualBox);
    manualLayout->addLayout(criteria);
    manualLayout->addLayout(second);
    auto* layout = new QVBoxLayout(box);
    layout->addLayout(quick);
    layout->addWidget(manualBox);
}

void Gatelog::connectAll()
{
    connect(table, &QTableView::doubleClicked, this, &Gatelog::OnObjectClicket);
    connect(addButton, &QPushButton::clicked, this, &Gatelog::AddNewRowSlot);
    connect(clearButton, &QPushButton::clicked, this, &Gatelog::ClearSlot);
    connect(currentTime, &QCheckBox::toggled, this, &Gatelog::UseCurrentDateTimeSlot);
    // The index overload is needed because ObjectSelectSlot reads the object's id from the item;
    // the text alone could not tell two vehicles of the same name apart.
    connect(completer, QOverload<const QModelIndex&>::of(&QCompleter::activated), this, &Gatelog::ObjectSelectSlot);
    connect(responsibleField, &QComboBox::customContextMenuRequested, this, &Gatelog::ContextMenuRequestedSlot);
    connect(enterButton, &QPushButton::clicked, this, &Gatelog::FilterOnSlot);
    connect(resetButton, &QPushButton::clicked, this, &Gatelog::FilterOffSlot);
    // clicked rather than toggled: toggled would also fire for the button that loses its check,
    // and for the setChecked in FilterOffSlot, and so send extra requests.
    for (QRadioButton* b : {inTrip, inGarage, noNb, noSlf, manual})
        connect(b, &QRadioButton::clicked, this, &Gatelog::FilterOnSlot);
    // Here toggled is wanted, so that unchecking from code in FilterOffSlot also enables the
    // opposite box again.
    connect(onlyIn, &QCheckBox::toggled, this, &Gatelog::OnlyOneSlot);
    connect(onlyOut, &QCheckBox::toggled, this, &Gatelog::OnlyOneSlot);
    connect(refresh, &QTimer::timeout, this, &Gatelog::UpdateDateTimeSlot);
    connect(saveButton, &QPushButton::clicked, this, &Gatelog::PrintSlot);
    connect(printButton, &QPushButton::clicked, this, &Gatelog::PrintSlot);
}

void Gatelog::SetKernelInterface(KernelInterface* kernel)
{
    host = kernel;
    if (!host)
        return;
    connect(host->GetKernelNotifyer(), &KernelNotifyer::OnProfileRecievedSignal, this, &Gatelog::Load_profile);
    connect(host->GetKernelNotifyer(), &KernelNotifyer::OnObjectsReceivedSignal, this, &Gatelog::LoadObjectsSignal);
    // Only the pointer is kept; Load_profile reads the map through it each time the host signals a
    // profile.
    profile = host->GetProfile();
}

// Without a host or a connection the command is dropped, and the caller gets no sign of it.
void Gatelog::send(const QByteArray& receiver, const QByteArray& command, const QByteArray& data)
{
    ConnectionInterface* link = host ? host->GetConnectionInterface() : nullptr;
    if (!link)
        return;
    // Local copies, so that nothing SetCommand does to its arguments can reach the caller's
    // arrays.
    QByteArray r = receiver, c = command, d = data;
    link->SetCommand(r, c, d, this);
}

// Rebuilds the completer's list from the host's vehicle tree; with no tree the list just becomes
// empty. It ends with FilterOffSlot, so each arrival of objects also resets the filter and asks
// for the current shift's rows.
void Gatelog::LoadObjectsSignal()
{
    QStandardItemModel* objects = host ? host->GetModelVehicle() : nullptr;
    vehicles.clear();
    for (int r = 0; objects && r < objects->rowCount(); ++r)
        CreateListVehicleModel(objects->item(r, 0));
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setModel(&vehicles);
    objectField->setCompleter(completer);
    FilterOffSlot();
}

// Walks the tree depth first and takes only items without children, so group names never appear as
// objects to choose. The result is a flat list of names, each with its id.
void Gatelog::CreateListVehicleModel(const QStandardItem* item)
{
    if (!item)
        return;
    if (item->hasChildren()) {
        for (int r = 0; r < item->rowCount(); ++r)
            CreateListVehicleModel(item->child(r, 0));
        return;
    }
    // The tree item carries the record's address as an integer. A missing value converts to 0 and
    // so to a null pointer, and the item is skipped.
    const auto* record = reinterpret_cast<const MobData*>(quintptr(item->data(Qt::UserRole + 1).toULongLong()));
    if (!record)
        return;
    auto* entry = new QStandardItem(item->text());
    // The id is copied out, so the list does not depend on the record after this call.
    entry->setData(quint32(record->id), JournalValueRole);
    vehicles.appendRow(entry);
}

void Gatelog::ObjectSelectSlot(const QModelIndex& index)
{
    // All three boxes start as normal and the sensor loop only takes checks away. An object
    // without a record or sensors therefore shows as normal, with no fuel.
    nbBox->setChecked(true);
    slfBox->setChecked(true);
    sweBox->setChecked(true);
    if (!index.isValid()) {
        fuelField->setValue(0);
        mileageField->setValue(0);
        return;
    }
    selectedObject = index.data(JournalValueRole).toInt();
    // The list entry holds just a name and an id, so the record with the current sensor values is
    // looked up in the host's map. An unknown id gives null.
    QStandardItem* item = host && host->GetObjectsMap() ? host->GetObjectsMap()->value(uint(selectedObject), nullptr) : nullptr;
    const auto* record = item ? reinterpret_cast<const MobData*>(quintptr(item->data(Qt::UserRole + 1).toULongLong())) : nullptr;
    if (!record || record->sensors.isEmpty()) {
        slfBox->setChecked(true);
        fuelField->setValue(0);
        mileageField->setValue(0);
        return;
    }
    int total = 0;
    bool slf = true;
    for (const Sensor& s : record->sensors) {
        if (s.type == 150 || s.type == 151) {
            // The sum is cut to a whole number after each sensor, not once at the end: readings of
            // 10.6 and 5.7 give 10 and then 15, though together they make 16.3.
            total = int(double(total) + double(s.value));
            if (s.status != 0)
                slf = false;
        } else if (s.type == 49 && s.value > 3.0f) {
            // Exactly 3.0 still counts as normal. No later sensor sets the check again, so one
            // such reading decides, whatever the order.
            nbBox->setChecked(false);
        } else if (s.type == 145 && s.value == 0.0f) {
            sweBox->setChecked(false);
        }
    }
    slfBox->setChecked(slf);
    fuelField->setValue(total);
    mileageField->setValue(0);
}

void Gatelog::Load_profile()
{
    if (!profile)
        return;
    // Set before the entry is looked up: a user whose profile has no such entry yet must still be
    // able to save a first name.
    profileArrived = true;
    const auto it = profile->constFind(QStringLiteral("Gatelog_users"));
    if (it == profile->constEnd())
        return;
    // The old rows go first, otherwise a profile received twice would list every name twice.
    responsible->removeRows(0, responsible->rowCount());
    for (const QString& name : GatelogWire::readUsers(it.value()))
        responsible->appendRow(new QStandardItem(name));
}

void Gatelog::OnObjectClicket(const QModelIndex& index)
{
    if (!host || !index.isValid())
        return;
    // The object's id is kept on the cell of column 1, so the row is what counts and a double
    // click in any column works.
    QStandardItem* cell = journal.item(index.row(), 1);
    if (cell)
        host->GetKernelNotifyer()->OnSelectIdObject(quint32(cell->data(JournalObjectIdRole).toInt()));
}

void Gatelog::UseCurrentDateTimeSlot(bool checked)
{
    timeField->setReadOnly(checked);
    timeField->setEnabled(!checked);
    // The shown time can be up to one timer period old, so manual editing starts from a fresh one.
    // On checking, the field catches up at the next tick.
    if (!checked)
        timeField->setDateTime(now());
}

void Gatelog::UpdateDateTimeSlot()
{
    // The timer keeps running in manual mode; this check protects a time the user has typed.
    if (currentTime->isChecked())
        timeField->setDateTime(now());
}

// Each box disables the other while it is checked, so both cannot be chosen together, though both
// may be off. It depends on sender(), so a direct call changes nothing.
void Gatelog::OnlyOneSlot(bool checked)
{
    if (sender() == onlyIn)
        onlyOut->setEnabled(!checked);
    else if (sender() == onlyOut)
        onlyIn->setEnabled(!checked);
}

// Unlike ObjectSelectSlot, this leaves the three state boxes unchecked: with no object chosen,
// nothing is claimed to be normal.
void Gatelog::ClearSlot()
{
    objectField->clear();
    nbBox->setChecked(false);
    slfBox->setChecked(false);
    sweBox->setChecked(false);
    fuelField->setValue(0);
    mileageField->setValue(0);
    currentTime->setChecked(true);
    selectedObject = 0;
}
