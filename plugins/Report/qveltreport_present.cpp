// The result models and their presentation: object choice, Daily, chart, spans, title, the
// double click that moves the players; progress and cancellation.
#include "plugins/Report/qveltreport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDataStream>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "common/clientprompter.h"
#include "plugins/Report/forms/routetreedialog.h"
#include "plugins/Report/qveltreportpage.h"
#include "plugins/Report/views/kvitemmodel.h"
#include "plugins/Report/views/kvtableview.h"
#include "plugins/Report/views/plot.h"

KVItemModel* QVeltReport::objectModel(int index) const
{
    if (m_objectModels.isEmpty())
        return nullptr;
    return index >= 0 && index < m_objectModels.size() ? m_objectModels.at(index) : m_objectModels.first();
}

KVItemModel* QVeltReport::summaryModel() const
{
    return m_summaryModels.isEmpty() ? nullptr : m_summaryModels.first();
}

void QVeltReport::SessionEnded(SessionEnd why)
{
    Q_UNUSED(why)
    m_queue.clear();
    // The requests out on the link that ended are never answered: the page waits for none of
    // them, and an answer that comes for one is not taken for a later request's.
    const bool waiting = requestPending() || m_pending.contains("KillReport");
    m_pending.clear();
    // A reader running stops adding rows and goes on with the models it holds; what it read is
    // dropped when it returns.
    if (m_readers > 0) {
        m_cancel = true;
        m_endedInRead = true;
        return;
    }
    forgetShown(waiting);
}

void QVeltReport::forgetShown(bool waiting)
{
    cleanModels(1);
    // The object list belonged to the models just replaced.
    m_ui->comboObjects->blockSignals(true);
    m_ui->comboObjects->clear();
    m_ui->comboObjects->blockSignals(false);
    m_ui->comboObjects->hide();
    if (waiting)
        endBlock();
}

void QVeltReport::cleanModels(int count)
{
    // The view waits on its own empty model until objectChange: a shown model that grows row by
    // row costs a layout per row.
    tableView()->setModel(m_viewModel);
    m_fittedRows = -1;
    retire(&m_objectModels);
    retire(&m_summaryModels);
    for (int i = 0; i < qMax(count, 1); ++i)
        m_objectModels.append(new KVItemModel);
    m_summaryModels.append(new KVItemModel);
}

void QVeltReport::retire(QList<KVItemModel*>* models)
{
    m_retired += *models;
    models->clear();
    if (m_retired.isEmpty())
        return;
    if (!m_retireTimer) {
        m_retireTimer = new QTimer(this);
        m_retireTimer->setInterval(0);
        connect(m_retireTimer, &QTimer::timeout, this, &QVeltReport::retireSlice);
    }
    m_retireTimer->start();
}

void QVeltReport::retireSlice()
{
    // About a frame's worth of work a turn; rows go from the end, where removing them moves
    // nothing.
    constexpr int kSliceMs = 8;
    constexpr int kRows = 500;
    QElapsedTimer slice;
    slice.start();
    while (!m_retired.isEmpty() && slice.elapsed() < kSliceMs) {
        KVItemModel* m = m_retired.last();
        const int n = m->rowCount();
        if (n == 0) {
            delete m_retired.takeLast();
            continue;
        }
        const int take = qMin(n, kRows);
        m->removeRows(n - take, take);
    }
    if (m_retired.isEmpty())
        m_retireTimer->stop();
}

bool QVeltReport::readerMayGo(const KVItemModel* model) const
{
    if (m_cancel || !model)
        return false;
    for (const KVItemModel* m : m_objectModels) {
        if (m == model)
            return true;
    }
    for (const KVItemModel* m : m_summaryModels) {
        if (m == model)
            return true;
    }
    return false;
}

namespace {

// Rows as tall as their texts. A small table has each row measured; on a large one the tallest of
// its first and last rows serves them all: measuring every row of 100,000 took seconds without
// events, and a report's rows differ in content, not in their number of lines.
void fitRows(QTableView* view, int rows)
{
    constexpr int kMeasured = 200;
    if (rows <= kMeasured) {
        view->resizeRowsToContents();
        return;
    }
    int height = 0;
    for (int r = 0; r < kMeasured / 2; ++r)
        height = qMax(height, static_cast<QAbstractItemView*>(view)->sizeHintForRow(r));
    for (int r = rows - kMeasured / 2; r < rows; ++r)
        height = qMax(height, static_cast<QAbstractItemView*>(view)->sizeHintForRow(r));
    if (height > 0)
        view->verticalHeader()->setDefaultSectionSize(height);
}

} // namespace

void QVeltReport::objectChange(int index)
{
    KVTableView* view = tableView();
    if (view->isVisibleTo(m_page) && index >= 0 && index < m_objectModels.size()) {
        KVItemModel* model = m_ui->Daily->isChecked() ? m_objectModels.at(index) : summaryModel();
        if (model && view->model() == model && m_fittedRows == model->rowCount()) {
            // Shown and fitted already (the end of the answer shows it again): the spans, widths
            // and heights stand, and measuring them again cost as long again without events.
            setTitle();
        } else if (model) {
            view->clearSpans();
            view->setModel(model);
            split(view, model);
            setTitle();
            // Widths from the rows in sight and a few hundred more: the default thousand cost
            // a tenth of a second on a large table.
            view->horizontalHeader()->setResizeContentsPrecision(200);
            view->resizeColumnsToContents();
            fitRows(view, model->rowCount());
            m_fittedRows = model->rowCount();
        }
    }
    Plot* plot = chart();
    if (plot && plot->isVisibleTo(m_page)) {
        const int id = m_ui->comboObjects->currentData(Qt::UserRole).toInt();
        plot->replot(id);
    }
}

void QVeltReport::dailyClicked()
{
    m_ui->comboObjects->setEnabled(m_ui->Daily->isChecked());
    objectChange(m_ui->comboObjects->currentIndex());
}

void QVeltReport::showPlotClicked()
{
    Plot* plot = chart();
    const bool shown = m_ui->showPlot->isChecked();
    if (plot)
        plot->setVisible(shown);
    if (shown) {
        m_ui->Daily->setChecked(true);
        m_ui->Daily->setEnabled(false);
        dailyClicked();
    } else {
        m_ui->Daily->setEnabled(true);
    }
}

void QVeltReport::split(QTableView* view, QStandardItemModel* model)
{
    for (int r = 0; r < model->rowCount(); ++r) {
        for (int c = 0; c < model->columnCount(); ++c) {
            const QStandardItem* item = model->item(r, c);
            if (!item)
                continue;
            const QString span = item->data(SpanRole).toString();
            if (span.isEmpty())
                continue;
            const QStringList sizes = span.section(QLatin1Char(';'), 1).split(QLatin1Char(':'));
            if (sizes.size() != 2)
                continue;
            const int rows = sizes.at(0).toInt(), columns = sizes.at(1).toInt();
            if (rows >= 1 && columns >= 1 && (rows > 1 || columns > 1))
                view->setSpan(r, c, rows, columns);
        }
    }
}

void QVeltReport::setTitle()
{
    m_ui->wdtTitle->show();
    fitPaneLater();
    // The combo may have moved on since the answer's request went out.
    const int row = m_ui->comboBox->findData(m_shownReport, Qt::UserRole);
    m_ui->titleReport->setText(row >= 0 ? m_ui->comboBox->itemText(row) : m_ui->comboBox->currentText());
}

bool QVeltReport::eventFilter(QObject* watched, QEvent* event)
{
    // A form or the title bar shown, hidden or grown changes what the pane needs (the pane, the
    // part or the splitter hears of it, not always all); a resized page gives the splitter room.
    const bool pane = event->type() == QEvent::LayoutRequest
                      && (watched == m_ui->splitter->widget(0) || watched->parent() == m_ui->splitter->widget(0));
    const bool room = watched == m_ui->splitter && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest);
    if (pane || room)
        fitPaneLater();
    return QObject::eventFilter(watched, event);
}

void QVeltReport::fitPaneLater()
{
    // Once events settle: the pane's layout has run by then.
    if (m_fitQueued)
        return;
    m_fitQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_fitQueued = false;
            spl_moved();
        },
        Qt::QueuedConnection);
}

void QVeltReport::spl_moved()
{
    // The upper pane exactly as high as its content, the result area the rest. Sizes in pixels
    // that add up to the splitter's room: given as proportions ({need, 100000}) they left the
    // pane a sliver wherever the splitter's reading of its minimum lagged behind, and a minimum
    // set alone resizes the pane over the result area without the splitter moving the latter.
    QSplitter* splitter = m_ui->splitter;
    QWidget* upper = splitter->widget(0);
    const int need = std::max(upper->minimumSizeHint().height(), 1);
    if (upper->minimumHeight() != need)
        upper->setMinimumHeight(need);
    const int room = splitter->height() - splitter->handleWidth();
    const QList<int> sizes{need, std::max(room - need, 1)};
    if (splitter->sizes() != sizes || upper->height() != need)
        splitter->setSizes(sizes);
    // The title bar shown again may keep the place it had in a taller pane, a form that grew its
    // squeezed height: laid out again then (only then: invalidating posts the layout request
    // that brings us here).
    QLayout* layout = upper->layout();
    const QList<QWidget*> parts = upper->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    const bool stale = std::any_of(parts.cbegin(), parts.cend(), [upper](const QWidget* w) {
        return w->isVisibleTo(upper)
               && (w->geometry().bottom() >= upper->height() || w->height() < w->minimumSizeHint().height());
    });
    // With less room than the pane needs, squeezed parts are expected: no new layout request.
    if (layout && stale && upper->height() >= need) {
        layout->invalidate();
        layout->activate();
    }
}

void QVeltReport::on_dcl_i()
{
    KVTableView* view = tableView();
    const QModelIndex cell = view->currentIndex();
    if (!cell.isValid())
        return;
    const QString text = cell.data(Qt::DisplayRole).toString();
    auto timeOf = [](const QString& t, const QString& format) -> qint64 {
        const QDateTime d = QDateTime::fromString(t, format);
        return d.isValid() ? qint64(qint32(d.toSecsSinceEpoch())) : 0;
    };
    qint64 time = 0;
    for (const char* f : {"hh:mm dd.MM.yyyy", "hh:mm:ss dd.MM.yyyy", "hh:mm:ss dd.MM.yy", "dd.MM.yyyy hh:mm:ss"}) {
        time = timeOf(text, QString::fromLatin1(f));
        if (time > 0)
            break;
    }
    if (time <= 0) {
        const QStringList parts = text.split(QLatin1Char('.'));
        if (parts.size() == 3)
            time = timeOf(parts.at(0) + QLatin1Char('.') + parts.at(1) + QStringLiteral(".20") + parts.at(2),
                          QStringLiteral("hh:mm:ss dd.MM.yyyy"));
    }
    if (time <= 0)
        time = cell.data(RowTimeRole).toInt();
    if (time <= 0)
        return;
    if (KernelNotifyer* n = m_kernel ? m_kernel->GetKernelNotifyer() : nullptr)
        emit n->OnTimeSelectedByReportSignal(uint(time));
}

// ---------------------------------------------------------------------------------------------
// Progress and cancellation

void QVeltReport::setProgressValue(int step, int count, int percent)
{
    if (step == 0 && count == 0 && percent == 0) {
        m_ui->progressBar->setValue(0);
        m_ui->progressBar->setFormat(QStringLiteral("%p%(%1)").arg(tr("Waiting")));
        return;
    }
    m_ui->progressBar->setValue(qBound(0, percent, 100));
    m_ui->progressBar->setFormat(QStringLiteral("%p%(%1/%2)").arg(step + 1).arg(count));
}

void QVeltReport::Progress(const QByteArray& data)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 count = 0, step = 0, percent = 0;
    in >> count >> step >> percent;
    setProgressValue(step, count, percent);
}

void QVeltReport::createKillReport(qint32 code, const QString& reason)
{
    // A refused report's request will get no other answer.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it.key().startsWith("Report_"))
            it = m_pending.erase(it);
        else
            ++it;
    }
    showMessage(code == 0 || reason.isEmpty() ? tr("Canceled user") : tr("Refused: %1").arg(reason));
}

void QVeltReport::showMessage(const QString& text)
{
    cleanModels(1);
    KVItemModel* model = m_objectModels.first();
    auto* cell = new QStandardItem(text);
    cell->setData(int(Qt::AlignLeft | Qt::AlignVCenter), Qt::TextAlignmentRole);
    cell->setData(true, ExportAsTextRole);
    model->setItem(0, 0, cell);
    auto* head = new QStandardItem(tr("Message"));
    head->setData(QStringLiteral("insertTextIntoCell(table, 0,  0,"), ScriptHeadRole);
    head->setData(QStringLiteral("mergeCells(table,0, 0, 0, 0) \n"), ScriptTailRole);
    head->setData(QStringLiteral("!hor"), PageOrientationRole);
    head->setData(m_ui->comboBox->currentText(), DocumentTitleRole);
    model->horizontalHeaderModel->setItem(0, 0, head);
    model->setHorizontalHeaderItem(0, new QStandardItem(tr("Message")));
    // The object list belonged to the models just replaced.
    m_ui->comboObjects->blockSignals(true);
    m_ui->comboObjects->clear();
    m_ui->comboObjects->blockSignals(false);
    tableView()->setModel(model);
    tableView()->resizeColumnsToContents();
}

void QVeltReport::showWhenEmpty()
{
    // An answer of no objects (empty, or one whose object count no answer could hold) leaves
    // the table without rows: the page says so instead of staying blank.
    KVTableView* view = tableView();
    if (!view->isVisibleTo(m_page) || (view->model() && view->model()->rowCount() > 0))
        return;
    showMessage(tr("No data for the chosen objects and period"));
    m_ui->comboObjects->hide();
    setTitle();
}

void QVeltReport::setPlotRight(bool visible)
{
    m_plot->setRightVisible(visible);
}

void QVeltReport::setPlotDateTime()
{
    m_plot->setFormat(TimeScaleDraw::DateTime);
}

void QVeltReport::openRouteTree(const QByteArray& data)
{
    QByteArray copy = data;
    RouteTreeDialog dialog(&m_routeIds, copy, m_page);
    dialog.setWindowModality(Qt::WindowModal);
    if (!dialog.answerComplete())
        qWarning("Report: the route tree answer ends early; the routes read so far are offered");
    ClientPrompter::active()->exec(&dialog);
}
