/*
 * Lays out the options page: general fields, a two-column grid of report boxes, and a button row.
 * No signal is connected here; QVeltReport::GetOptionWidget does that and fills in the values.
 */
#include "plugins/Report/qveltreportoptions.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

QVeltReportOptions::QVeltReportOptions(const QList<QString>& titles)
{
    auto* box = new QGroupBox(tr("Reports"), this);
    auto* form = new QFormLayout(box);
    form->setLabelAlignment(Qt::AlignLeft);
    mapIndex = new QSpinBox(box);
    // The spin box clamps what is set on it, so an index outside 0 to 999 in the ini file shows as
    // the nearest bound.
    mapIndex->setRange(0, 999);
    mapIndex->setFixedWidth(65);
    timeBegin = new QTimeEdit(box);
    timeBegin->setDisplayFormat(QStringLiteral("hh:mm"));
    timeBegin->setFixedWidth(65);
    selectAll = new QCheckBox(tr("Select all"), box);
    form->addRow(tr("Map index"), mapIndex);
    form->addRow(tr("Time of begin work"), timeBegin);
    form->addRow(selectAll);
    auto* grid = new QGridLayout;
    // Counts the boxes placed, apart from the catalogue index, so skipped reports leave no gap:
    // index 11 follows index 8 at place 9, which is row 4, column 1.
    int place = 0;
    for (int i = 0; i < titles.size(); ++i) {
        if (!offered(i))
            continue;
        auto* check = new QCheckBox(titles.at(i), box);
        reports.insert(i, check);
        grid->addWidget(check, place / 2, place % 2);
        ++place;
    }
    form->addRow(grid);

    ok = new QPushButton(tr("OK"), this);
    cancel = new QPushButton(tr("Cancel"), this);
    save = new QPushButton(tr("Save"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    buttons->addStretch(2);
    auto* page = new QVBoxLayout(this);
    page->addWidget(box);
    page->addLayout(buttons);
    setObjectName(tr("Reports"));
}
