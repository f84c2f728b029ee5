/*
 * Builds the small tool window that shows the ruler's two distances. It only lays out the labels
 * and the button; Ruler fills in the texts, connects the button and decides when the box is shown.
 */
#include "plugins/Ruler/rulermessagebox.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Sets the active and inactive groups alike, so the colours stay the same when the window loses
// focus.
QPalette textPalette(const QColor& text)
{
    QPalette p;
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setBrush(g, QPalette::Window, QBrush(Qt::white));
        p.setBrush(g, QPalette::WindowText, QBrush(text));
    }
    return p;
}

QLabel* label(QWidget* parent, const QPalette& palette, const QString& name)
{
    auto* l = new QLabel(parent);
    // The name lets findChild pick out one label among four of the same type.
    l->setObjectName(name);
    l->setFont(QFont(QStringLiteral("Tahoma"), 12, 50));
    l->setPalette(palette);
    return l;
}
} // namespace

RulerMessageBox::RulerMessageBox()
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("RulerMessageBox"));
    // Caption and value of a row share a palette: red for the total, blue for the last segment.
    const QPalette red = textPalette(QColor(255, 51, 51));
    const QPalette blue = textPalette(QColor(0, 0, 255));
    totalValue = label(this, red, QStringLiteral("totalValue"));
    segmentValue = label(this, blue, QStringLiteral("segmentValue"));
    totalCaption = label(this, red, QStringLiteral("totalCaption"));
    segmentCaption = label(this, blue, QStringLiteral("segmentCaption"));
    // Ruler sets this text again after construction, as it does for the captions.
    cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setMaximumSize(80, 30);

    auto* box = new QVBoxLayout(this);
    box->setSpacing(1);
    box->setContentsMargins(1, 1, 1, 1);
    auto* totalRow = new QHBoxLayout;
    totalRow->addWidget(totalCaption);
    totalRow->addWidget(totalValue);
    auto* segmentRow = new QHBoxLayout;
    segmentRow->addWidget(segmentCaption);
    segmentRow->addWidget(segmentValue);
    box->addLayout(totalRow);
    box->addLayout(segmentRow);
    box->addWidget(cancelButton);
    move(550, 600);
    resize(200, 50);
    hide();
}
