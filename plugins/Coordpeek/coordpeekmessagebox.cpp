/*
 * Builds a small two-row label window in code and keeps its width in step with its texts. The
 * constructor makes the four labels, nests a row layout for each coordinate in a vertical one,
 * then fixes position and size. The labels are public and get their texts from outside, so
 * fitContents has to run after a text change: a fixed size does not follow the layout by itself.
 * Closing hides the window and is announced by a signal.
 */
#include "plugins/Coordpeek/coordpeekmessagebox.h"

#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

namespace {
QPalette textPalette(const QColor& text)
{
    QPalette p;
    // The Disabled group is left out, so a disabled label keeps the application's colours.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setBrush(g, QPalette::Window, QBrush(Qt::white));
        p.setBrush(g, QPalette::WindowText, QBrush(text));
    }
    return p;
}

QLabel* label(QWidget* parent, const QPalette& palette, const QString& name)
{
    auto* l = new QLabel(parent);
    // The object name is what findChild looks the label up by.
    l->setObjectName(name);
    l->setFont(QFont(QStringLiteral("Tahoma"), 12, 50));
    l->setPalette(palette);
    // Only our own figures go in, but never read as markup.
    l->setTextFormat(Qt::PlainText);
    return l;
}
} // namespace

CoordpeekMessageBox::CoordpeekMessageBox(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("CoordpeekMessageBox"));
    const QPalette red = textPalette(QColor(255, 51, 51));
    const QPalette blue = textPalette(QColor(0, 0, 255));
    longitudeValue = label(this, blue, QStringLiteral("longitudeValue"));
    latitudeValue = label(this, red, QStringLiteral("latitudeValue"));
    longitudeCaption = label(this, blue, QStringLiteral("longitudeCaption"));
    latitudeCaption = label(this, red, QStringLiteral("latitudeCaption"));
    longitudeCaption->setVisible(true);
    latitudeCaption->setVisible(true);

    auto* box = new QVBoxLayout(this);
    box->setSpacing(1);
    box->setContentsMargins(1, 1, 1, 1);
    auto* latitudeRow = new QHBoxLayout;
    latitudeRow->addWidget(latitudeCaption);
    latitudeRow->addWidget(latitudeValue);
    auto* longitudeRow = new QHBoxLayout;
    longitudeRow->addWidget(longitudeCaption);
    longitudeRow->addWidget(longitudeValue);
    box->addLayout(latitudeRow);
    box->addLayout(longitudeRow);
    move(550, 600);
    setFixedSize(200, 50);
}

// The width only grows: if a text needs 230 pixels the window goes from 200 to 230 and stays there
// for shorter texts, so it does not jump while the mouse moves.
void CoordpeekMessageBox::fitContents()
{
    // A longitude of three degree digits in the 12-point font does not fit 200 pixels: it was cut.
    // The labels' new texts, not the hints the rows cached before them.
    for (int i = 0; i < layout()->count(); ++i)
        if (QLayout* row = layout()->itemAt(i)->layout())
            row->invalidate();
    // The outer layout caches a size hint of its own, so clearing the rows alone would still give
    // the old width.
    layout()->invalidate();
    const int need = layout()->sizeHint().width();
    if (need > width())
        setFixedSize(need, height());
    // Places the labels at once instead of at the next layout event.
    layout()->activate();
}

void CoordpeekMessageBox::closeEvent(QCloseEvent* event)
{
    // The signal leaves while the window is still visible, as Qt hides it after this handler
    // returns. The constructor sets no delete-on-close attribute, so the same object can be shown
    // again.
    event->accept();
    emit closed();
}
