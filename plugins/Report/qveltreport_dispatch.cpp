// Starting a report (refresh, the selector's change, report 29's sensors) and the answers.
#include "plugins/Report/qveltreport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDataStream>
#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>

#include "common/dialogs.h"
#include "plugins/Report/forms/settingsdialogreport30.h"
#include "plugins/Report/forms/wdtreport29class.h"
#include "plugins/Report/forms/wdtreport2class.h"
#include "plugins/Report/qveltreportpage.h"
#include "plugins/Report/reportbodies.h"
#include "plugins/Report/views/kvitemmodel.h"
#include "plugins/Report/views/kvtableview.h"
#include "plugins/Report/views/plot.h"

namespace {
const QByteArray kReportServer = QByteArrayLiteral("Report_Server1");
const QByteArray kRouteServer = QByteArrayLiteral("Routewatch1");

// "Report_<N>" with N in 1..33: N; else 0.
int reportNumberOf(const QByteArray& command)
{
    if (!command.startsWith("Report_"))
        return 0;
    bool ok = false;
    const int n = command.mid(7).toInt(&ok);
    return ok && n >= 1 && n <= 33 && command == "Report_" + QByteArray::number(n) ? n : 0;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Refresh

void QVeltReport::pushRefresh()
{
    m_cancel = false;
    const int n = selectedReport();
    setProgressValue(0, 0, 0);
    if (n == 7) {
        // A refused picture leaves the result shown before it as it was (and its title).
        const ReportRefreshFn fn = ReportBodies::body(7).refresh;
        const int shown = m_shownReport;
        m_shownReport = 7;
        if (fn && fn(*this)) {
            m_ui->comboObjects->hide();
            m_ui->Daily->hide();
        } else {
            m_shownReport = shown;
        }
        return;
    }
    if (n == 30 && !m_dialog30) {
        // Its column choice comes with the catalogue answer: nothing to ask for yet.
        refuse(tr("The column list of this report has not arrived yet; select the report again."));
        return;
    }
    const ReportRefreshFn fn = ReportBodies::body(n).refresh;
    const bool sent = fn && fn(*this);
    if (sent) {
        if (n == 16) {
            m_ui->progressBar->show();
        } else {
            // The forms that a running report reads again when its answer comes.
            static const QList<int> locked{9, 13, 17, 19, 20, 23, 25, 26};
            if (QWidget* form = m_formOf.value(n); form && locked.contains(n))
                form->setEnabled(false);
            setBusy(true);
            if (n == 21)
                m_ui->wdtTitle->hide();
        }
    }
    saveProfileOf(n);
}

void QVeltReport::showForms(int number)
{
    const QWidget* own = m_formOf.value(number);
    for (QWidget* w : qAsConst(m_forms)) {
        if (w)
            w->setVisible(w == own);
    }
    // A widget shown or hidden invalidates only its parent's top layout; the forms' own layout
    // would go on reporting the last form's height to the pane until the page is next laid out
    // on screen.
    m_ui->ReportLayout->invalidate();
}

void QVeltReport::enableForms(bool enable)
{
    for (QWidget* w : qAsConst(m_forms)) {
        if (w)
            w->setEnabled(enable);
    }
}

void QVeltReport::currentIndexChanged(int cur)
{
    showForms(0);
    m_ui->showPlot->hide();
    m_ui->wdtTitle->hide();
    m_ui->Daily->hide();
    m_ui->comboObjects->hide();
    m_ui->selectColumnButton->hide();
    m_ui->pushToXls->setEnabled(!m_ui->needNewDocument->isChecked());
    m_ui->Daily->setText(tr("Daily"));
    m_ui->Daily->setEnabled(true);
    m_columnMode = 0;
    spl_moved();
    const int n = cur < 0 ? 0 : m_ui->comboBox->itemData(cur, Qt::UserRole).toInt();
    if (n == 29) {
        if (m_kernel) // the sensor choice needs the kernel's panel
            setupWdt29();
    }
    showForms(n);
    if (QWidget* b = wdtreport2class::Instance(m_page)->findChild<QWidget*>(QStringLiteral("SettingsButton")))
        b->setVisible(n == 2);
    // Sized again for the form now shown (larger or smaller than the one before).
    spl_moved();
    switch (n) {
    case 9:
        m_ui->showPlot->show();
        m_ui->Daily->setText(tr("One object"));
        m_ui->Daily->setEnabled(!m_ui->showPlot->isChecked());
        break;
    case 25:
    case 29:
        m_ui->pushToXls->setEnabled(false);
        break;
    case 30:
        m_ui->wdtTitle->show();
        m_ui->Daily->hide();
        m_ui->comboObjects->hide();
        m_ui->selectColumnButton->show();
        m_columnMode = 30;
        if (m_kernel) // asked again once the kernel is there
            sendCommand(kReportServer, QByteArrayLiteral("SettingsDialogReport30"), QByteArray());
        break;
    default:
        break;
    }
}

void QVeltReport::on_hide_show()
{
    DialogObjsFromTo* panel = m_kernel ? m_kernel->GetDialogObjsFromTo() : nullptr;
    // "Only Player" chosen in the panel: the report page is not wanted.
    if (panel && m_page && panel->radioOnlyPlayer)
        m_page->setVisible(!panel->radioOnlyPlayer->isChecked());
    if (selectedReport() == 29)
        setupWdt29();
}

void QVeltReport::setupWdt29()
{
    const QList<int> ids = checkedObjects();
    if (ids.isEmpty()) {
        refuse(tr("Incorrect objects selection."));
        return;
    }
    if (ids.size() > 1) {
        refuse(tr("You have chosen more than one object"));
        return;
    }
    QHash<short, SensorInfo> sensors;
    if (QMap<int, QHash<short, SensorInfo>>* all = m_kernel ? m_kernel->GetSensorsCatalog() : nullptr)
        sensors = all->value(ids.first());
    // Each box keeps its own sensor number: two sensors of one name stay two curves.
    const QList<WdtReport29Class::Sensor> list = WdtReport29Class::sensorsOf(sensors);
    m_names29.clear();
    m_types29.clear();
    m_captions29.clear();
    for (const WdtReport29Class::Sensor& s : list) {
        m_names29.append(s.name);
        m_captions29.append(s.caption);
        m_types29.insert(s.name, s.type);
    }
    if (m_form29)
        m_form29->setupSensors(list);
}

QList<WdtReport29Class::Sensor> QVeltReport::checkedSensors29() const
{
    return m_form29 ? m_form29->checkedSensors() : QList<WdtReport29Class::Sensor>();
}

void QVeltReport::refreshRoutes()
{
    sendCommand(kRouteServer, QByteArrayLiteral("Get_tree_rulecheck"), QByteArray());
}

void QVeltReport::killReport()
{
    m_cancel = true;
    // The route-check server has no cancel: its late history answer is dropped instead.
    const bool history = m_pending.remove("Get_history4report") + m_pending.remove("Get_history4report_verbose") > 0;
    sendCommand(kReportServer, QByteArrayLiteral("KillReport"), QByteArray());
    // The report server has nothing running then and will not answer the cancel: its answer is
    // made here (queued like one while a reader runs).
    if (history && !requestPending()) {
        QByteArray command = QByteArrayLiteral("KillReport"), none;
        AnswerFromServer(command, none);
    }
}

// ---------------------------------------------------------------------------------------------
// Answers

void QVeltReport::AnswerFromServer(QByteArray& command, QByteArray& data)
{
    const int zero = command.indexOf('\0');
    const QByteArray name = zero < 0 ? command : command.left(zero);
    if (name == "Progress") {
        Progress(data);
        return;
    }
    // Test switch: the last answer of each command stays readable on the page (end-to-end
    // checks decode the very bytes the server sent).
    static const bool keep = qEnvironmentVariableIsSet("TESSIL_REPORT_KEEP_ANSWERS");
    if (keep && m_page)
        m_page->setProperty(QByteArray("answer:" + name).constData(), data);
    // A reader processing events: what it fills must not change under it.
    if (m_readers > 0) {
        m_queue.append(qMakePair(name, data));
        return;
    }
    dispatch(name, data);
    drainQueue();
    // The answer may have shown or hidden the title bar and changed the form.
    fitPaneLater();
}

void QVeltReport::drainQueue()
{
    while (m_readers == 0 && !m_queue.isEmpty()) {
        const QPair<QByteArray, QByteArray> next = m_queue.takeFirst();
        dispatch(next.first, next.second);
    }
}

void QVeltReport::dispatch(const QByteArray& command, const QByteArray& data)
{
    if (command == "Save_profile") {
        takeProfileSaved(data);
        return;
    }
    const bool waited = m_pending.contains(command);
    const Pending asked = m_pending.take(command);
    if (command.contains("Get_tree_rulecheck")) {
        // Another plug-in's tree, or a second answer: the route choice opens only when asked.
        if (waited)
            openRouteTree(data);
        else
            qWarning("Report: %s dropped: the route choice did not ask for it", command.constData());
        return;
    }
    const bool history = command == "Get_history4report" || command == "Get_history4report_verbose";
    if (history && !asked.report) {
        // Killed, or never asked for: no report to render it as.
        qWarning("Report: %s dropped: no request of it is waiting", command.constData());
        return;
    }
    if (!command.contains("Report") && !command.contains("Get_history4report"))
        return;
    if (reportNumberOf(command) && !asked.report) {
        // Cancelled, or never asked for: it must not replace what the page shows.
        qWarning("Report: %s dropped: no request of it is waiting", command.constData());
        return;
    }
    m_viewModel->clear();
    m_ui->Daily->setChecked(true);
    if (command == "KillReport") {
        answerKill(data);
        return;
    }
    if (command == "SettingsDialogReport30") {
        readCatalogue30(data);
        // Another report still running keeps the page busy.
        if (!requestPending())
            endBlock();
        return;
    }
    if (history) {
        m_history = asked;
        prepareAnswer(16);
        if (!runReader(-1, data))
            return;
        m_ui->comboObjects->show();
        endBlock();
        return;
    }
    const int n = reportNumberOf(command);
    if (!n || !ReportBodies::body(n).creating || n == 7 || n == 10 || n == 11 || n == 14 || n == 15 || n == 22)
        return;
    if (n == 31 || n == 33) {
        answerRoute(n, data);
        return;
    }
    prepareAnswer(n);
    if (!runReader(n, data))
        return;
    tailAnswer(n);
    showWhenEmpty();
    // A cancel asked for meanwhile: its answer ends the busy state.
    if (!m_pending.contains("KillReport"))
        endBlock();
}

void QVeltReport::expectAnswer(const QByteArray& command)
{
    if (m_pending.contains(command))
        return;
    Pending p;
    p.report = reportNumberOf(command);
    p.objects = checkedObjects();
    p.from = periodFrom();
    p.to = periodTo();
    m_pending.insert(command, p);
}

bool QVeltReport::requestPending() const
{
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (it.key().startsWith("Report_") || it.key().startsWith("Get_history4report"))
            return true;
    }
    return false;
}

bool QVeltReport::runReader(int number, const QByteArray& data)
{
    ++m_readers;
    m_shownReport = number < 0 ? m_history.report : number;
    if (number < 0) {
        if (ReportHistoryFn fn = ReportBodies::history())
            fn(*this, data, m_history.report);
    } else if (ReportCreatingFn fn = ReportBodies::body(number).creating) {
        fn(*this, data);
    }
    --m_readers;
    // The session ended while the reader processed events: what it read was that session's.
    if (m_readers == 0 && m_endedInRead) {
        m_endedInRead = false;
        forgetShown(true);
        return false;
    }
    return true;
}

void QVeltReport::answerKill(const QByteArray& data)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 code = 0;
    QString reason;
    in >> code;
    if (code != 0)
        in >> reason;
    createKillReport(code, reason);
    endBlock();
    // The message is no report: no title bar naming the one shown before it (the end of the
    // block shows the bar again, so it is hidden after it).
    m_ui->Daily->hide();
    m_ui->wdtTitle->hide();
    m_ui->progressBar->hide();
}

void QVeltReport::answerRoute(int number, const QByteArray& data)
{
    if (!runReader(number, data))
        return;
    bool sent = false;
    if (const ReportFollowUpFn follow = ReportBodies::followUp(number))
        sent = follow(*this, data);
    if (!sent)
        endBlock();
}

// The view, chart and Daily box for an answer, before its reader.
void QVeltReport::prepareAnswer(int n)
{
    KVTableView* view = tableView();
    Plot* plot = chart();
    view->show();
    if (plot)
        plot->hide();
    const QString one = tr("One object");
    const QString daily = tr("Daily");
    auto setDaily = [this](bool shown, const QString& caption) {
        m_ui->Daily->setVisible(shown);
        m_ui->Daily->setText(caption);
    };
    switch (n) {
    case 1: case 5: case 13:
        setDaily(true, one);
        dailyClicked();
        break;
    case 2: case 3: case 12: case 17: case 18: case 23:
        setDaily(true, daily);
        break;
    case 4: case 21:
        setDaily(true, one);
        m_ui->wdtTitle->hide();
        break;
    case 6: case 8: case 30: case 32:
        setDaily(false, daily);
        break;
    case 9:
        if (plot)
            plot->setVisible(m_ui->showPlot->isChecked());
        setPlotRight(false);
        setPlotDateTime();
        setDaily(true, one);
        m_ui->Daily->setEnabled(false);
        showPlotClicked();
        dailyClicked();
        break;
    case 16:
        setDaily(true, one);
        break;
    case 19:
        setDaily(false, daily);
        m_ui->Daily->setChecked(true);
        dailyClicked();
        break;
    case 20:
        m_ui->comboObjects->hide();
        setDaily(false, daily);
        break;
    case 24:
        setDaily(false, daily);
        m_ui->Daily->setChecked(true);
        m_ui->comboObjects->hide();
        break;
    case 25:
        view->hide();
        if (plot)
            plot->show();
        setPlotDateTime();
        setDaily(false, daily);
        break;
    case 26:
        setDaily(false, daily);
        m_ui->comboObjects->hide();
        break;
    case 27:
        setPlotRight(true);
        setDaily(false, daily);
        break;
    case 28:
        setDaily(true, tr("All users"));
        m_ui->Daily->setChecked(false);
        break;
    case 29:
        view->hide();
        if (plot)
            plot->show();
        setPlotRight(false);
        setDaily(false, daily);
        break;
    default:
        break;
    }
}

void QVeltReport::tailAnswer(int n)
{
    switch (n) {
    case 24: case 26:
        break;
    case 8: case 28: case 29: case 30: case 32:
        m_ui->comboObjects->hide();
        break;
    default:
        m_ui->comboObjects->show();
        break;
    }
}
