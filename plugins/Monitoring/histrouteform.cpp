#include "plugins/Monitoring/histrouteform.h"

#include "common/servertexts.h"

#include <QDataStream>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// A history cell as the operator reads it: the event codes ("{58}") the server appends for the
// programs are left out, and so are the empty sentences (". .") of parts without text.
QString shownCell(const QString& wire)
{
    static const QRegularExpression code(QStringLiteral("\\{\\d+\\}"));
    static const QRegularExpression emptySentence(QStringLiteral("\\.(\\s+\\.)+"));
    QString text = ServerTexts::show(QString(wire).remove(code));
    text.replace(emptySentence, QStringLiteral("."));
    text = text.trimmed();
    return text == QLatin1String(".") ? QString() : text;
}
} // namespace

HistoryRouteForm::HistoryRouteForm(QWidget* parent) : QWidget(parent)
{
    refreshTimer.setInterval(15000);
    connect(&refreshTimer, &QTimer::timeout, this, &HistoryRouteForm::refresh);
    answerTimer.setSingleShot(true);
    answerTimer.setInterval(30000);
    connect(&answerTimer, &QTimer::timeout, this, &HistoryRouteForm::onAnswerTimeout);

    queryButton.setText(tr("Query"));
    // 50 pixels, or what the text in the client's language needs.
    queryButton.setFixedWidth(qMax(50, queryButton.fontMetrics().horizontalAdvance(queryButton.text())
                                           + 2 * queryButton.style()->pixelMetric(QStyle::PM_ButtonMargin)));
    connect(&queryButton, &QPushButton::clicked, this, &HistoryRouteForm::onButQuery);
    firstOnlyBox.setText(tr("Show only first in/out"));
    firstOnlyBox.setChecked(true);
    connect(&firstOnlyBox, &QCheckBox::stateChanged, this, &HistoryRouteForm::onFirstChange);
    nameLabel.setFixedWidth(150);
    QFont bold = font();
    bold.setWeight(75);
    nameLabel.setFont(bold);
    waitLabel.setText(tr("Waiting answer..."));
    waitLabel.hide();
    table.setModel(&model);
    table.setSortingEnabled(true);
    table.horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);

    auto* top = new QHBoxLayout;
    top->addWidget(&nameLabel);
    top->addWidget(&queryButton);
    top->addWidget(&firstOnlyBox);
    top->addWidget(&waitLabel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(&table);
}

void HistoryRouteForm::setup(bool shown, int id, const QString& name)
{
    if (busy) {
        pendingSetup = true;
        pendingShown = shown;
        pendingObjectId = id;
        pendingName = name;
        return;
    }
    setupInternal(shown, id, name);
}

void HistoryRouteForm::setupInternal(bool shown, int id, const QString& name)
{
    if (id > 0)
        objectId = id;
    if (!name.isEmpty())
        nameLabel.setText(name);
    if (shown && objectId > 0) {
        refresh();
    } else {
        busy = false;
        answerTimer.stop();
        refreshTimer.stop();
    }
}

void HistoryRouteForm::refresh()
{
    refreshTimer.stop();
    if (objectId < 1)
        return;
    waitLabel.setText(tr("Waiting answer..."));
    waitLabel.show();
    model.clear();
    busy = true;
    answerTimer.start();
    emit makeQuery(objectId);
}

void HistoryRouteForm::onButQuery()
{
    setup(true, -1, QString());
}

void HistoryRouteForm::onFirstChange(int)
{
    setup(true, -1, QString());
}

void HistoryRouteForm::leaveWaiting()
{
    answerTimer.stop();
    busy = false;
    if (pendingSetup) {
        pendingSetup = false;
        setupInternal(pendingShown, pendingObjectId, pendingName);
    } else {
        refreshTimer.start();
    }
}

void HistoryRouteForm::onAnswerTimeout()
{
    // A server that never answers must not hold the form (and every later selection) for ever.
    if (!busy)
        return;
    waitLabel.setText(tr("No answer from the server"));
    leaveWaiting();
}

void HistoryRouteForm::notSent()
{
    if (!busy)
        return;
    waitLabel.setText(tr("No link to the server"));
    leaveWaiting();
}

void HistoryRouteForm::forget()
{
    answerTimer.stop();
    refreshTimer.stop();
    busy = false;
    pendingSetup = false;
    pendingName.clear();
    objectId = -1;
    nameLabel.clear();
    waitLabel.hide();
    model.clear();
}

void HistoryRouteForm::readDetails(QDataStream& in)
{
    waitLabel.hide();
    const int sortColumn = table.horizontalHeader()->sortIndicatorSection();
    const Qt::SortOrder order = table.horizontalHeader()->sortIndicatorOrder();
    model.clear();
    qint32 id = 0;
    in >> id;
    if (in.status() == QDataStream::Ok && id == objectId) {
        int row = 0;
        for (;;) {
            qint32 kind = 0;
            in >> kind;
            if (in.status() != QDataStream::Ok || kind == 0)
                break;
            bool first = false;
            qint32 colour = 0;
            QStringList cells;
            in >> first >> colour >> cells;
            if (in.status() != QDataStream::Ok)
                break;
            if (kind == 1) {
                for (int i = 0; i < cells.size(); ++i)
                    model.setHorizontalHeaderItem(i, new QStandardItem(ServerTexts::show(cells.at(i))));
            } else if (kind == 2 && (first || !firstOnlyBox.isChecked())) {
                const QColor background = QColor::fromRgb(QRgb(quint32(colour))).toRgb();
                for (int i = 0; i < cells.size(); ++i) {
                    auto* item = new QStandardItem(shownCell(cells.at(i)));
                    item->setData(QColor(background.red(), background.green(), background.blue()), Qt::BackgroundRole);
                    model.setItem(row, i, item);
                }
                ++row;
            }
        }
    }
    table.resizeColumnsToContents();
    table.sortByColumn(sortColumn, order);
    leaveWaiting();
}
