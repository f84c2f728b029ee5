// The accident place picker of report 21: see wdtreport21class.h.
#include "plugins/Report/forms/wdtreport21class.h"

#include "common/dinamicmapmodel.h"
#include "common/interfaces.h"
#include "plugins/Report/forms/forminstance.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSpinBox>
#include <QToolButton>

#include <cmath>

// Lets the user mark one place on the map and shows it as a marker with a circle of the chosen
// radius around it. SetMapModel ties the form to one map: it finds or builds the region, layer,
// object and two primitives in the model and connects the map's mouse signal. A click then passes
// through OnMapMouseDown, which stores the place, to clikedLine, which computes the circle and
// repaints; editing the radius enters at clikedLine directly. The kernel must be set before
// SetMapModel, since the map interface is fetched there.
QPointer<wdtreport21class> wdtreport21class::_instance;

namespace {

const double kEarthRadius = 6378140.0;
const double kUnitAngle = M_PI / (180 * 1e7);  // radians of one map unit (1e-7 degree)
// Sixteen steps of 22.5 degrees and one closing point.
const int kVertices = 17;

template <class T>
void appendOnce(QList<T*>& list, T* item) {
  if (!list.contains(item))
    list.append(item);
}

}  // namespace

wdtreport21class::wdtreport21class(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("wdtreport21class"));
  setWindowTitle(QStringLiteral("Form"));
  auto* grid = new QGridLayout(this);
  m_radius = new QSpinBox(this);
  m_radius->setObjectName(QStringLiteral("lineEdit"));
  m_radius->setRange(0, 1000000);
  m_radius->setValue(150);
  m_pick = new QToolButton(this);
  m_pick->setObjectName(QStringLiteral("toolButton"));
  m_pick->setCheckable(true);
  m_pick->setText(QStringLiteral("..."));
  m_pick->setIcon(QIcon(QStringLiteral(":/new/prefix1/icons/alarm.png")));
  m_pick->setIconSize(QSize(24, 24));
  m_pick->setToolTip(tr("Mark the accident place on the map."));
  grid->addWidget(new QLabel(tr("Zone radius"), this), 0, 0);
  grid->addWidget(m_radius, 0, 1);
  grid->addWidget(new QLabel(tr("m"), this), 0, 2);
  grid->addWidget(m_pick, 0, 3);
  grid->setColumnStretch(4, 1);
  grid->setRowStretch(1, 1);
}

// The map plug-in outlives the others: the mark leaves its model with the picker.
wdtreport21class::~wdtreport21class() {
  // The mark is removed only if the model still holds this form's own region under the key; a
  // region put there by someone else stays.
  if (m_map && m_model && m_model->region(MapQt::RegionReport) == m_region) {
    m_model->removeRegion(MapQt::RegionReport);
    m_map->RepaintMap(m_mapIndex);
  }
}

wdtreport21class* wdtreport21class::Instance(QWidget* parent) { return formInstance(_instance, parent); }

void wdtreport21class::setKernelInterface(KernelInterface* kernel) { m_kernel = kernel; }
QToolButton* wdtreport21class::pickButton() const { return m_pick; }
QSpinBox* wdtreport21class::radiusBox() const { return m_radius; }

// Parses the displayed text, so the box must not be given a suffix or prefix, which would make the
// number unreadable and the radius 0.
double wdtreport21class::getRadius() const {
  bool ok = false;
  const double r = m_radius->text().toDouble(&ok);
  return ok ? r : 0.0;
}

// A null model changes nothing. Without a kernel or map interface the primitives are still set up,
// but no click arrives and nothing is repainted.
void wdtreport21class::SetMapModel(MapQt::DinamicMapModel* model, int mapIndex) {
  if (!model)
    return;
  m_mapIndex = mapIndex;
  m_model = model;
  m_map = m_kernel ? m_kernel->GetMapInterface() : nullptr;
  m_notifyer = m_map ? m_map->GetMapNotifyer(mapIndex) : nullptr;
  MapQt::MapRegion* region = model->region(MapQt::RegionReport);
  // Only the nesting and the number of primitives are tested, so the casts below rely on the order
  // in which the other branch appends them: marker first, circle second.
  const bool reuse = region && !region->layers.isEmpty() && !region->layers.first()->objects.isEmpty() &&
                     region->layers.first()->objects.first()->primitives.size() >= 2;
  if (reuse) {
    m_region = region;
    m_layer = region->layers.first();
    m_object = m_layer->objects.first();
    m_marker = static_cast<MapQt::MapCar*>(m_object->primitives.at(0));
    m_circle = static_cast<MapQt::MapPolygon*>(m_object->primitives.at(1));
  } else {
    if (region)  // a region of the key in a shape the picker did not make: replaced
      model->removeRegion(MapQt::RegionReport);
    m_region = new MapQt::MapRegion;
    m_layer = new MapQt::MapLayer;
    m_object = new MapQt::MapObject;
    m_marker = new MapQt::MapCar;
    // Hidden until a click gives it a position.
    m_marker->visible = false;
    m_marker->pixmap = m_pick->icon().pixmap(16, 16, QIcon::Normal, QIcon::Off);
    m_circle = new MapQt::MapPolygon;
    m_circle->pen = new QPen(Qt::blue, 1);
    // Alpha 0 leaves the map visible inside the blue outline.
    m_circle->brush = new QBrush(QColor(0, 0, 0, 0), Qt::SolidPattern);
    m_object->primitives << m_marker << m_circle;
    m_layer->objects << m_object;
    m_region->layers << m_layer;
    model->insert(MapQt::RegionReport, m_region);
  }
  if (m_notifyer)
    connect(m_notifyer, &Notifyer::OnMapMouseDownSignal, this, &wdtreport21class::OnMapMouseDown,
            Qt::UniqueConnection);
  else
    qWarning("wdtreport21class: no map event relay for map %d, the accident place cannot be picked there", mapIndex);
  // The unique connection keeps a repeated SetMapModel from making one edit redraw the circle
  // several times.
  connect(m_radius, &QSpinBox::editingFinished, this, &wdtreport21class::clikedLine, Qt::UniqueConnection);
}

// Restores missing links from the region down to the primitives without duplicating those present.
// It does not put the region itself into the model.
void wdtreport21class::ensureInModel() {
  appendOnce(m_object->primitives, static_cast<MapQt::MapPrimitive*>(m_marker));
  appendOnce(m_object->primitives, static_cast<MapQt::MapPrimitive*>(m_circle));
  appendOnce(m_layer->objects, m_object);
  appendOnce(m_region->layers, m_layer);
}

// A click counts only while the pick button is down, and the button is released at the end, so
// each press of it picks one place. The coordinates are stored before clikedLine runs because it
// reads them from x and y.
void wdtreport21class::OnMapMouseDown(int px, int py, QMouseEvent*) {
  if (!m_pick->isChecked() || !m_marker)
    return;
  x = px;
  y = py;
  m_marker->x = px;
  m_marker->y = py;
  m_marker->visible = true;
  ensureInModel();
  clikedLine();
  m_pick->setChecked(false);
}

QVector<QPoint> wdtreport21class::circlePoints(int x, int y, double radius) {
  QVector<QPoint> pts(kVertices);
  for (int i = 0; i < kVertices - 1; ++i) {
    const double theta = i * M_PI / 8;
    const double s = i == 0 ? 0.0 : std::sin(theta);
    const double c = i == 0 ? 1.0 : std::cos(theta);
    // Latitude of the vertex in radians: the centre's latitude plus the northward part of the
    // radius as an angle. For 150 m the vertex at i = 4 lies about 13474 units north of the
    // centre.
    const double phi = (radius * s + kEarthRadius * kUnitAngle * y) / kEarthRadius;
    // Meridians converge towards the poles, so the eastward part is divided by the cosine of the
    // latitude: at 60 degrees 150 m east is about 26949 units, twice the figure at the equator.
    pts[i] = QPoint(x + int(radius * c / kEarthRadius / std::cos(phi) / kUnitAngle), int(phi / kUnitAngle));
  }
  pts[kVertices - 1] = pts[0];
  return pts;
}

// Returns without a repaint when neither shape is visible. x and y are kept, so clikedLine can
// still redraw the circle.
void wdtreport21class::clearMark() {
  if (!m_marker || !m_circle || (!m_marker->visible && !m_circle->visible))
    return;
  m_marker->visible = false;
  m_circle->visible = false;
  if (m_map)
    m_map->RepaintMap(m_mapIndex);
}

// The pair (0, 0) means that no place was picked, so editing the radius before the first pick
// draws nothing.
void wdtreport21class::clikedLine() {
  if ((x == 0 && y == 0) || !m_circle)
    return;
  m_circle->setPoints(circlePoints(x, y, getRadius()));
  m_circle->visible = true;
  ensureInModel();
  if (m_map)
    m_map->RepaintMap(m_mapIndex);
}
