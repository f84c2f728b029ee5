/*
 * Lays out the map views of one window in nested splitters and provides the dialog that asks for
 * their number. SetCountWndMaps does the main work: it removes or adds views, discards the old
 * splitter tree and builds a new one, always keeping the active view. New views receive the
 * window's notifier, byte counter and model as they are made, so these should be set beforehand.
 * The dialog only records the number picked and leaves it to its caller to apply it.
 */
#include "plugins/Lumo/mainwidget.h"

#include <QGridLayout>
#include <QPointer>
#include <QSplitter>
#include <QToolButton>

#include "common/interfaces.h"
#include "plugins/Lumo/mapview.h"

namespace NSMap {

// A model passed in stays the caller's; with null the window makes its own, and ownsModel tells
// the destructor to delete it.
TMainWidget::TMainWidget(QWidget* parent, MapQt::DinamicMapModel* m) : QWidget(parent)
{
    if (m) {
        model = m;
        ownsModel = false;
    } else {
        model = new MapQt::DinamicMapModel;
        ownsModel = true;
    }
}

TMainWidget::~TMainWidget()
{
    // Views first: they draw the model until they go. Some are children of the splitters.
    QList<QPointer<TMapControl>> own;
    for (TMapControl* v : qAsConst(views))
        own << v;
    views.clear();
    active = nullptr;
    // Takes the views inside the splitters with it. Their QPointers turn null, so the loop below
    // deletes only views that were outside and none twice.
    delete splitter;
    splitter = nullptr;
    for (const QPointer<TMapControl>& v : qAsConst(own))
        delete v.data();
    if (ownsModel)
        delete model;
    model = nullptr;
}

int TMainWidget::ActiveMap() const
{
    return views.indexOf(active);
}

// An index out of range leaves the active view as it is, and the result is 1 in both cases.
int TMainWidget::SetActiveMap(int index)
{
    if (index >= 0 && index < views.size())
        active = views.at(index);
    return 1;
}

void TMainWidget::SetMapDirectory(char* path)
{
    Q_UNUSED(path);
    for (TMapControl* v : qAsConst(views))
        v->SetMapDirectory();
}

int TMainWidget::SetCountWndMaps(int count)
{
    // Below one view the first step would never end: one view at least.
    if (count < 1)
        count = 1;
    // Removes views from the front but moves the active one to the end. With A, B, C, A active and
    // a count of 1, the list becomes B, C, A, then C, A, then A.
    while (views.size() > count) {
        TMapControl* v = views.takeFirst();
        if (v == active) {
            views.append(v);
            continue;
        }
        // Sent before the delete, while the followed object still exists.
        if (v->followed && notifier)
            emit notifier->OnOffCenterDinObjectSignal(v->followed);
        v->setParent(nullptr);
        delete v;
    }
    if (active && !views.contains(active))
        views.append(active);
    while (views.size() < count) {
        auto* v = new TMapControl(loadedBytes, nullptr, nullptr);
        v->notifyer = notifier;
        v->SetMapDirectory();
        v->setMouseTracking(true);
        v->mapModel = model;
        v->mainWidget = this;
        // A new view opens at the scale and centre of the active one.
        if (active) {
            v->SetScale(active->scale, false);
            int lon = 0, lat = 0;
            active->GetMapCoordinate(lon, lat);
            v->SetMapCoordinate(lon, lat, false);
        }
        views.append(v);
    }
    if (splitter) {
        // Views move to the new layout; the old splitters go.
        for (TMapControl* v : qAsConst(views))
            v->setParent(nullptr);
        // A splitter deletes its children, so the views had to leave it first.
        splitter->setParent(nullptr);
        splitter->close();
        splitter->deleteLater();
        splitter = nullptr;
    }
    const int n = views.size();
    auto row = [&](QSplitter* parent, int from, int to) {
        auto* s = new QSplitter(Qt::Horizontal, parent);
        connect(s, &QSplitter::splitterMoved, this, &TMainWidget::on_splitterMoved);
        for (int i = from; i <= to; ++i)
            s->addWidget(views.at(i));
        return s;
    };
    // First and last view of each row, both included: five views give two above and three below.
    QList<QPair<int, int>> rows;
    switch (n) {
    case 1: {
        splitter = new QSplitter(Qt::Vertical, this);
        if (active) {
            splitter->addWidget(active);
            active->mapModel = model;
            active->show();
        }
        splitter->show();
        splitter->resize(size());
        return 1;
    }
    case 2:
    // One row is enough, so the row itself becomes the outer splitter and rows stays empty.
    case 3:
        splitter = row(nullptr, 0, n - 1);
        break;
    case 4: rows = {{0, 1}, {2, 3}}; break;
    case 5: rows = {{0, 1}, {2, 4}}; break;
    case 6: rows = {{0, 2}, {3, 5}}; break;
    case 8: rows = {{0, 3}, {4, 7}}; break;
    case 9: rows = {{0, 2}, {3, 5}, {6, 8}}; break;
    default:
        // Seven views: they exist, none is shown.
        for (TMapControl* v : qAsConst(views))
            v->hide();
        return 1;
    }
    if (!rows.isEmpty()) {
        splitter = new QSplitter(Qt::Vertical);
        connect(splitter, &QSplitter::splitterMoved, this, &TMainWidget::on_splitterMoved);
        for (const auto& r : qAsConst(rows))
            splitter->addWidget(row(splitter, r.first, r.second));
    }
    splitter->setParent(this);
    splitter->setGeometry(rect());
    splitter->setStyleSheet(QStringLiteral("*:handle{background-color: rgb(0, 93, 139);}"));
    if (rows.isEmpty())
        connect(splitter, &QSplitter::splitterMoved, this, &TMainWidget::on_splitterMoved);
    for (TMapControl* v : qAsConst(views))
        v->show();
    splitter->show();
    return 1;
}

void TMainWidget::on_splitterMoved(int pos, int index)
{
    Q_UNUSED(pos);
    Q_UNUSED(index);
}

void TMainWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The splitter is in no layout, so it has to follow the window size by hand.
    if (splitter)
        splitter->resize(rect().width(), rect().height());
}

} // namespace NSMap

TDiagCountMaps::TDiagCountMaps(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Number of maps"));
    auto* grid = new QGridLayout(this);
    for (int k = 1; k <= 8; ++k) {
        auto* b = new QToolButton(this);
        b->setText(QString::number(k));
        b->setIcon(QIcon(QStringLiteral(":/CountMaps/Resources/t%1").arg(k)));
        b->setIconSize(QSize(100, 70));
        connect(b, &QToolButton::clicked, this, &TDiagCountMaps::ButtonClicked);
        // Three buttons to a row: number 5 lands in row 1, column 1, counted from 0.
        grid->addWidget(b, (k - 1) / 3, (k - 1) % 3);
        buttons << b;
    }
}

void TDiagCountMaps::ButtonClicked()
{
    if (auto* b = qobject_cast<QToolButton*>(sender())) {
        // The number is read back from the button's text, which must therefore stay a plain
        // number.
        count = b->text().toInt();
        chosen = true;
    }
    close();
}
