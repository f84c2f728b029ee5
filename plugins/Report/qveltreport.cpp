// Construction, the kernel's services, the page's busy and idle states, destruction.
#include "plugins/Report/qveltreport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>

#include "common/clientlanguage.h"
#include "common/clientprompter.h"
#include "common/dialogs.h"
#include "common/treeobjcheckable.h"
#include "plugins/Report/export/kvtableexporter.h"
#include "plugins/Report/export/reportexportcommands.h"
#include "plugins/Report/forms/settingsdialogreport30.h"
#include "plugins/Report/forms/wdtreport13class.h"
#include "plugins/Report/forms/wdtreport16class.h"
#include "plugins/Report/forms/wdtreport19class.h"
#include "plugins/Report/forms/wdtreport1class.h"
#include "plugins/Report/forms/wdtreport21class.h"
#include "plugins/Report/forms/wdtreport23class.h"
#include "plugins/Report/forms/wdtreport25class.h"
#include "plugins/Report/forms/wdtreport26class.h"
#include "plugins/Report/forms/wdtreport27class.h"
#include "plugins/Report/forms/wdtreport29class.h"
#include "plugins/Report/forms/wdtreport2class.h"
#include "plugins/Report/forms/wdtreport31class.h"
#include "plugins/Report/forms/wdtreport32class.h"
#include "plugins/Report/forms/wdtreport4class.h"
#include "plugins/Report/forms/wdtreport5class.h"
#include "plugins/Report/forms/wdtreport9class.h"
#include "plugins/Report/qveltreportpage.h"
#include "plugins/Report/views/kvitemmodel.h"
#include "plugins/Report/views/kvtableview.h"
#include "plugins/Report/views/plot.h"

// The page's icons live in the static library: their resource registers on first use.
static void initReportResources()
{
    // The macro declares an external function and so must not be used inside a namespace; that is
    // why this wrapper stands outside the anonymous one below.
    Q_INIT_RESOURCE(report);
}

namespace {
QString& applicationDirOverride()
{
    // A local static is created on first use, so setApplicationDir may be called before any
    // plug-in object exists. All instances share it.
    static QString dir;
    return dir;
}
} // namespace

QVeltReport::QVeltReport()
{
    // Comes before setupUi, which may already ask for the icons.
    initReportResources();
    m_ui = new QVeltReportPage;
    // "<name>_<language>.qm" beside the plug-ins, for the client's language: the shell's own and
    // those of its views and forms, which are built into separate files. Children of the plug-in,
    // so they leave the application with it.
    for (const QString& name : {QStringLiteral("Report"), QStringLiteral("report_views"), QStringLiteral("report_forms")}) {
        // Translators must be installed before buildPage and the titles: tr() yields a finished
        // string when it is called, and texts already set would stay untranslated.
        auto* translator = new QTranslator(this);
        if (loadClientTranslation(translator, applicationDir(), applicationDir() + QStringLiteral("/plugins"), name))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
    buildPage();
    // Position is meaning here: report n has its title at index n - 1, so a new title goes at the
    // end and none may be removed or moved. Equal texts, as for reports 2 and 12, are separate
    // entries.
    m_titles = {tr("Statistical report"), tr("Mileage report"), tr("In connect report"), tr("Actions Report"),
                tr("Zone report"), tr("Patrol percent report"), tr("Map"), tr("System message report"),
                tr("Fuel Report"), tr("Mixer Report"), tr("Mixer alarms Report"), tr("Mileage report"),
                tr("Parking Report"), tr("Dayly Report"), tr("Crane Report"), tr("Route history"),
                tr("Ship's Fuell Report"), tr("Ship's Specification"), tr("Ship's Motion Time"), tr("Run Report"),
                tr("Accident Report"), tr("Ship's Working Time Report"), tr("Consolidated report"),
                tr("Plan to intercept"), tr("Graphic report"), tr("Report about objects without regard"),
                tr("Analytic report"), tr("Alarms report"), tr("Graphic report on the sensors"),
                tr("Kards of objects"), tr("Statistic by routes"), tr("Report for 1C"),
                tr("Verbose statistic report by routes")};
    LoadSettings();
    // Before SetKernelInterface this skips the steps that need the kernel (report 29's sensors,
    // report 30's catalogue); SetKernelInterface runs it again.
    currentIndexChanged(m_ui->comboBox->currentIndex());
    // The export and the signal connections come last, so filling the page and the first
    // currentIndexChanged call above trigger no slots through wire().
    buildExport();
    wire();
}

// The export bar's commands: they reach the page through accessors and export copies of the
// models on the exporter's own thread.
void QVeltReport::buildExport()
{
    m_exporter = new KVTableExporter(this);
    m_view->setExporter(m_exporter);
    ReportExportCommands::Page page;
    page.parent = m_page;
    // The accessors capture the plug-in, not the present values, so each call sees the models,
    // selection and visibility of that moment. This one returns a copy of the list, which later
    // changes to m_objectModels leave alone.
    page.objectModels = [this] { return m_objectModels; };
    page.summaryModel = [this] { return summaryModel(); };
    page.daily = [this] { return m_ui->Daily->isChecked(); };
    // isVisibleTo asks whether the view would show if the page did. Plain isVisible would be false
    // for both table and chart while the page sits on a hidden tab.
    page.tableShown = [this] { return m_view->isVisibleTo(m_page); };
    page.chartShown = [this] { return m_plot->isVisibleTo(m_page); };
    page.currentObject = [this] { return m_ui->comboObjects->currentIndex(); };
    // Changing the index emits currentIndexChanged, which wire() connects to objectChange, so the
    // page switches to that object as if the user had chosen it. Setting the index it already has
    // emits nothing.
    page.showObject = [this](int index) { m_ui->comboObjects->setCurrentIndex(index); };
    page.saveChart = [this](const QString& path) { m_plot->scrin(path); };
    page.intoCurrentDocument = [this] { return m_ui->needNewDocument->isChecked(); };
    page.reportText = [this] { return m_ui->comboBox->currentText(); };
    page.tempFile = [this](const QString& name) { return getTempFolderPath(name); };
    m_export = new ReportExportCommands(page, m_exporter, m_exporter->runner(), this);
    m_export->setExportBar(m_ui->exportProgress, m_ui->exportCancel);
    connect(m_ui->pushToOdt, &QToolButton::clicked, m_export, &ReportExportCommands::exportToOdtDialog);
    connect(m_ui->pushToXls, &QToolButton::clicked, m_export, &ReportExportCommands::exportToOdsDialog);
}

QVeltReport::~QVeltReport()
{
    // takeLast removes the pointer from the list before the model is deleted, so code that runs
    // during the deletion finds no dead entry in the list.
    while (!m_objectModels.isEmpty())
        delete m_objectModels.takeLast();
    while (!m_summaryModels.isEmpty())
        delete m_summaryModels.takeLast();
    qDeleteAll(m_retired);
    m_retired.clear();
    // The page's widgets go after the form's pointers: the filter on the upper pane would read
    // them while the page's children are removed.
    if (m_page) {
        // Entered only while the page lives: m_page is a QPointer and turns null if someone else
        // deleted the page, and the widgets behind m_ui would be gone with it.
        if (QWidget* upper = m_ui->splitter->widget(0))
            upper->removeEventFilter(this);
        m_ui->splitter->removeEventFilter(this);
        for (QWidget* w : paneParts())
            w->removeEventFilter(this);
    }
    delete m_ui;
    // These are QPointers because a widget may already have gone with its parent, such as a form
    // that a layout placed on the page. The pointer is then null and the delete does nothing,
    // where a raw pointer would be deleted twice.
    delete m_page.data();
    delete m_dialog30.data();
    delete m_form19.data();
    delete m_form25.data();
    delete m_form29.data();
}

// Both wire() and the destructor take the widgets from here, so the event filter is removed from
// the same set it was installed on, less any form deleted meanwhile. It needs m_forms filled,
// hence buildForms before wire().
QList<QWidget*> QVeltReport::paneParts() const
{
    QList<QWidget*> parts{m_ui->wdtTitle};
    for (const QPointer<QWidget>& form : m_forms) {
        if (form)
            parts << form;
    }
    return parts;
}

void QVeltReport::buildPage()
{
    // Has no parent at first; CentralTab hands it out, and the destructor deletes it if it still
    // exists.
    m_page = new QWidget;
    m_page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_ui->setupUi(m_page);
    // The result parts start hidden; endBlock shows the title bar, and the lower bar once there
    // are models.
    m_ui->wdtTitle->hide();
    m_ui->wdtDownToolBar->hide();
    m_ui->pushKillReport->hide();
    m_ui->progressBar->hide();
    // The table and the chart share gridLayout_4; at the start the table alone is visible.
    m_ui->showPlot->hide();

    m_view = new KVTableView;
    m_view->setObjectName(QStringLiteral("reportView"));
    m_view->setMinimumHeight(150);
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The view's own model is kept so that it can be told from the result models, which come and
    // go.
    m_viewModel = m_view->itemModel();
    m_ui->gridLayout_4->addWidget(m_view);

    m_plot = new Plot(m_page);
    m_plot->setObjectName(QStringLiteral("reportChart"));
    m_plot->setFormat(TimeScaleDraw::DateTime);
    m_plot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_ui->gridLayout_4->addWidget(m_plot);
    m_plot->hide();
    buildForms();
}

void QVeltReport::buildForms()
{
    // Made directly and not through Instance, so these three belong to this plug-in object alone;
    // the destructor deletes what is left of them.
    m_form19 = new WdtReport19Class;
    m_form25 = new WdtReport25Class;
    m_form29 = new WdtReport29Class;
    QWidget* p = m_page;
    // Pairs each form with the reports that use it: choosing report 12 brings up the form of
    // report 2, and 17 that of 23. A number absent here, such as 6 or 30, has no entry in m_formOf
    // and so no form.
    const QList<QPair<QWidget*, QList<int>>> forms{
        {wdtreport1class::Instance(p), {1}},       {wdtreport2class::Instance(p), {2, 12}},
        {wdtreport4class::Instance(p), {4}},       {WdtReport5Class::Instance(p), {5}},
        {wdtreport9class::Instance(p), {3, 9, 20}}, {WdtReport13Class::Instance(p), {13}},
        {WdtReport16Class::Instance(p), {16}},     {m_form19.data(), {19}},
        {wdtreport21class::Instance(p), {21}},     {WdtReport23Class::Instance(p), {17, 23}},
        {m_form25.data(), {25}},                   {WdtReport26Class::Instance(p), {26}},
        {WdtReport27Class::Instance(p), {27}},     {m_form29.data(), {29}},
        {WdtReport31Class::Instance(p), {31, 33}}, {WdtReport32Class::Instance(p), {32}}};
    for (const auto& f : forms) {
        m_ui->ReportLayout->addWidget(f.first);
        m_forms.append(f.first);
        // Several numbers may map to one form, while m_forms holds that form once, so enabling or
        // filtering by m_forms touches it a single time.
        for (int n : f.second)
            m_formOf.insert(n, f.first);
    }
}

void QVeltReport::wire()
{
    m_ui->splitter->widget(0)->installEventFilter(this);
    m_ui->splitter->installEventFilter(this);
    for (QWidget* w : paneParts())
        w->installEventFilter(this);
    connect(m_ui->pushRefresh, &QToolButton::clicked, this, &QVeltReport::pushRefresh);
    connect(m_ui->pushKillReport, &QToolButton::clicked, this, &QVeltReport::killReport);
    // currentIndexChanged can be overloaded in QComboBox; QOverload names the int version, without
    // which the address would be ambiguous.
    connect(m_ui->comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &QVeltReport::currentIndexChanged);
    connect(m_ui->comboObjects, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &QVeltReport::objectChange);
    // clicked comes from the user and not from setChecked, so code that sets the box has to call
    // dailyClicked itself, as endBlock does.
    connect(m_ui->Daily, &QCheckBox::clicked, this, &QVeltReport::dailyClicked);
    connect(tableView(), &QTableView::doubleClicked, this, &QVeltReport::on_dcl_i);
    connect(m_ui->showPlot, &QCheckBox::clicked, this, &QVeltReport::showPlotClicked);
    connect(m_ui->selectColumnButton, &QPushButton::clicked, this, &QVeltReport::pushSettingsButton);
    // Both route buttons lead to the same slot, which gets no hint from the signal about which
    // form it came from.
    connect(WdtReport16Class::Instance(m_page)->routesButton, &QPushButton::clicked, this, &QVeltReport::refreshRoutes);
    connect(WdtReport31Class::Instance(m_page)->routesButton, &QPushButton::clicked, this, &QVeltReport::refreshRoutes);
}

QString QVeltReport::Name()
{
    return QStringLiteral("VeltReportPlugin");
}

QString QVeltReport::Hint()
{
    return QStringLiteral("VeltReport");
}

QWidget* QVeltReport::CentralTab()
{
    return m_page.data();
}

// May run more than once: UniqueConnection keeps the slots from being connected twice, which would
// handle each signal twice.
void QVeltReport::SetKernelInterface(KernelInterface* k)
{
    m_kernel = k;
    if (!k)
        return;
    m_connection = k->GetConnectionInterface();
    m_find = k->GetFindInterface();
    m_player = k->GetPlayerInterface();
    m_map = k->GetMapInterface();
    // The player and each notifier may be absent; their signals are then simply not connected and
    // the rest goes on.
    if (m_player) {
        if (PlayerNotifyer* n = m_player->GetPlayerNotifyer())
            connect(n, &PlayerNotifyer::OnSelectObjectsSignal, this, &QVeltReport::on_hide_show, Qt::UniqueConnection);
    }
    if (KernelNotifyer* n = k->GetKernelNotifyer()) {
        connect(n, &KernelNotifyer::OnProfileRecievedSignal, this, &QVeltReport::LoadProfileSettings,
                Qt::UniqueConnection);
        // A route tree asked on a lost link never comes: a late one must not open the choice.
        connect(n, &KernelNotifyer::OnConnectionStateChangedSignal, this, [this](bool connected, const QString&) {
            if (!connected)
                m_pending.remove("Get_tree_rulecheck");
        });
    }
    // The first report's kernel steps were skipped by the constructor.
    currentIndexChanged(m_ui->comboBox->currentIndex());
}

void QVeltReport::SetMapModel(MapQt::DinamicMapModel* model, int mapIndex)
{
    wdtreport21class* form = wdtreport21class::Instance(m_page);
    // The form gets the kernel before the model. It is the pointer SetKernelInterface stored, so
    // it is null if that has not run yet.
    form->setKernelInterface(m_kernel);
    form->SetMapModel(model, mapIndex);
}

QWidget* QVeltReport::page() const
{
    return m_page.data();
}

int QVeltReport::selectedReport() const
{
    const int i = m_ui->comboBox->currentIndex();
    // The number is kept in the item's data, not derived from the row, so the selector may list
    // reports in any order or leave some out. An empty selector has index -1 and gives 0.
    return i < 0 ? 0 : m_ui->comboBox->itemData(i, Qt::UserRole).toInt();
}

QString QVeltReport::reportTitle(int number) const
{
    // Number 12 reads index 11; 0 and 34 fall outside the 33 titles and give an empty string.
    return number >= 1 && number <= m_titles.size() ? m_titles.at(number - 1) : QString();
}

QList<int> QVeltReport::checkedObjects() const
{
    QList<int> ids;
    DialogObjsFromTo* panel = m_kernel ? m_kernel->GetDialogObjsFromTo() : nullptr;
    // Without a kernel, panel or tree the list stays empty, so callers cannot tell that case from
    // nothing being ticked. The invalid index starts the walk at the root.
    if (panel && panel->treeObjs)
        panel->treeObjs->getCheckedObjs(&ids, QModelIndex());
    return ids;
}

uint QVeltReport::periodFrom() const
{
    DialogObjsFromTo* panel = m_kernel ? m_kernel->GetDialogObjsFromTo() : nullptr;
    // 0 stands for a missing panel, not for a chosen moment.
    return panel ? uint(panel->dateTimeEditFrom->dateTime().toSecsSinceEpoch()) : 0;
}

uint QVeltReport::periodTo() const
{
    DialogObjsFromTo* panel = m_kernel ? m_kernel->GetDialogObjsFromTo() : nullptr;
    if (!panel)
        return 0;
    // The comparison is made on 64-bit seconds and only the result is narrowed. With the end set
    // to 23:59 today and the clock at 14:00 the request ends at 14:00. now() obeys the test clock
    // as well.
    return uint(qMin(panel->dateTimeEditTo->dateTime().toSecsSinceEpoch(), now().toSecsSinceEpoch()));
}

bool QVeltReport::sendCommand(const QByteArray& receiver, const QByteArray& command, const QByteArray& data)
{
    // Report, objects and period are read from the page at this moment; later changes on the page
    // do not alter what the answer is matched with.
    return sendCommand(receiver, command, data, selectedReport(), checkedObjects(), periodFrom(), periodTo());
}

bool QVeltReport::sendCommand(const QByteArray& receiver, const QByteArray& command, const QByteArray& data, int report,
                              const QList<int>& objects, uint from, uint to)
{
    // Checked before anything is stored: an entry for an unsent command would leave the page
    // waiting for an answer that cannot come.
    if (!m_connection) {
        qWarning("Report: %s not sent: no connection", command.constData());
        return false;
    }
    // Stored before sending, so the entry is there even if an answer arrives from within
    // SetCommand. The key is the command name, so a second request with the same command replaces
    // the first one's entry.
    m_pending.insert(command, Pending{report, objects, from, to});
    // SetCommand is given modifiable copies, since the parameters here are const.
    QByteArray r = receiver, c = command, d = data;
    m_connection->SetCommand(r, c, d, this);
    return true;
}

void QVeltReport::refuse(const QString& text)
{
    ClientPrompter::active()->critical(m_page.data(), tr("Error"), text);
}

QDateTime QVeltReport::now() const
{
    // An unset std::function tests false, and the system clock is used.
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void QVeltReport::setApplicationDir(const QString& dir)
{
    // Affects later reads of applicationDir() only; the constructor looks for its translations
    // there, so call this before creating the plug-in.
    applicationDirOverride() = dir;
}

QString QVeltReport::applicationDir()
{
    const QString& dir = applicationDirOverride();
    return clientApplicationDir(dir);
}

// The busy state of a running request; the answer's end block undoes it.
void QVeltReport::setBusy(bool busy)
{
    // With false this line is all that happens; the buttons, title and progress bar are restored
    // by endBlock.
    m_ui->wdtUpToolBar->setEnabled(!busy);
    if (busy) {
        m_ui->wdtDownToolBar->hide();
        m_ui->wdtTitle->setEnabled(false);
        // A toggle, so it counts on the idle state with refresh shown and cancel hidden; a second
        // busy call without endBlock would swap them back.
        btnSwap();
        m_ui->progressBar->show();
    }
}

void QVeltReport::btnSwap()
{
    // isHidden reads the widget's own flag. isVisible would also be false while the page itself is
    // not shown, and the swap would go wrong there.
    m_ui->pushRefresh->setVisible(m_ui->pushRefresh->isHidden());
    m_ui->pushKillReport->setVisible(m_ui->pushKillReport->isHidden());
}

// Sets every part outright instead of toggling, so it gives the idle state from any state, even
// when setBusy(true) was not called before.
void QVeltReport::endBlock()
{
    enableForms(true);
    // With no models there is nothing to work on, so the lower bar stays as it is.
    if (!m_objectModels.isEmpty() || !m_summaryModels.isEmpty())
        m_ui->wdtDownToolBar->show();
    m_ui->wdtUpToolBar->setEnabled(true);
    m_ui->wdtTitle->setEnabled(true);
    m_ui->wdtTitle->show();
    m_ui->progressBar->hide();
    m_ui->pushKillReport->hide();
    m_ui->pushRefresh->show();
    // Comes last, once the bars are back, and by direct call, since no click on the box has taken
    // place.
    dailyClicked();
}

QComboBox* QVeltReport::objectCombo() const
{
    return m_ui->comboObjects;
}

QCheckBox* QVeltReport::dailyBox() const
{
    return m_ui->Daily;
}

QCheckBox* QVeltReport::showPlotBox() const
{
    return m_ui->showPlot;
}

QComboBox* QVeltReport::reportCombo() const
{
    // The rows are not report numbers: selectedReport() reads those from the items' data.
    return m_ui->comboBox;
}
