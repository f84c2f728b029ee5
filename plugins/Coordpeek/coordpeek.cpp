/*
 * Shows the geographic position under the mouse in a small window, driven by one checkable action.
 * Toggling it on subscribes to mouse moves from the active map's notifier, and each move rewrites
 * both values. Closing the window unchecks the action, so both ways of stopping end in OnActivate.
 */
#include "plugins/Coordpeek/coordpeek.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QTranslator>

#include "common/clientlanguage.h"
#include "common/clientprompter.h"
#include "plugins/Coordpeek/coordpeekmessagebox.h"

// Outside any namespace: the macro declares the resource's initialiser.
static void initCoordpeekResources()
{
    Q_INIT_RESOURCE(coordpeek);
}

// Takes ten-millionths of a degree and truncates at each step rather than rounding: 557558260
// gives 55 degrees, 45 minutes, 20 seconds and 97 hundredths.
QString coord2str(int value)
{
    const int degrees = value / 10000000;
    // The remainder stays below 10000000 in magnitude, so multiplying by 60 fits a 32-bit int. It
    // keeps the sign of value, hence the qAbs calls below.
    int r = (value - degrees * 10000000) * 60;
    const int minutes = r / 10000000;
    r = (r - minutes * 10000000) * 60;
    const int seconds = r / 10000000;
    r = r - seconds * 10000000;
    const int hundredths = r / 100000;
    // Between -1 and 0 degrees the whole degrees are 0: the sign goes on the zero.
    const QString deg = (value < 0 && degrees == 0) ? QStringLiteral("-0") : QString::number(degrees);
    return QStringLiteral("%1%2%3%4%5.%6%7")
        .arg(deg, 3)
        .arg(QChar(0x00B0))
        .arg(qAbs(minutes), 2, 10, QLatin1Char('0'))
        .arg(QLatin1Char('\''))
        .arg(qAbs(seconds), 2, 10, QLatin1Char('0'))
        .arg(qAbs(hundredths), 2, 10, QLatin1Char('0'))
        .arg(QLatin1Char('"'));
}

Coordpeek::Coordpeek()
{
    initCoordpeekResources();
    const QString dir = clientApplicationDir();
    translator = new QTranslator(this);
    // Must precede the tr() calls below, which fetch their texts only once.
    if (loadClientTranslation(translator, dir, dir + QStringLiteral("/plugins"), QStringLiteral("Coordpeek")))
        QCoreApplication::installTranslator(translator);

    const QIcon icon(QStringLiteral(":/Pic/resources/coordpeek.png"));
    action = new QAction(icon, tr("Coordpeek"), nullptr);
    action->setObjectName(QStringLiteral("coordpeekAction"));
    action->setCheckable(true);
    action->setWhatsThis(QStringLiteral("Coordpeek"));
    connect(action, &QAction::toggled, this, &Coordpeek::OnActivate);
    actions.append(action);

    window = new CoordpeekMessageBox;
    window->latitudeCaption->setText(tr("latitude: "));
    window->longitudeCaption->setText(tr("longitude: "));
    window->setWindowTitle(tr("Coordinates"));
    window->setWindowIcon(icon);
    window->hide();
    connect(window, &CoordpeekMessageBox::closed, this, &Coordpeek::OnClosed);
}

Coordpeek::~Coordpeek()
{
    // Neither object was given a parent, unlike the translator, which Qt deletes as a child.
    delete window;
    delete action;
}

QWidget* Coordpeek::Window() const
{
    return window;
}

void Coordpeek::OnActivate(bool on)
{
    window->setVisible(on);
    if (on) {
        map = kernel ? kernel->GetMapInterface() : nullptr;
        if (!map)
            return;
        notifier = map->GetMapNotifyer(activeMap);
        // UniqueConnection stops a repeated activation from delivering each move twice.
        if (notifier)
            connect(notifier, &Notifyer::OnMapMouseMoveSignal, this, &Coordpeek::OnMapMouseMove,
                    Qt::UniqueConnection);
        return;
    }
    // Uses the notifier stored at activation, so a later change of activeMap does not matter.
    if (notifier)
        disconnect(notifier, &Notifyer::OnMapMouseMoveSignal, this, &Coordpeek::OnMapMouseMove);
    map = nullptr;
    notifier = nullptr;
}

void Coordpeek::OnMapMouseMove(int x, int y, QMouseEvent*)
{
    window->longitudeValue->setText(coord2str(x));
    window->latitudeValue->setText(coord2str(y));
    window->fitContents();
    window->show();
}

void Coordpeek::OnClosed()
{
    // If the action was checked, this emits toggled and runs OnActivate(false), which disconnects.
    action->setChecked(false);
}
