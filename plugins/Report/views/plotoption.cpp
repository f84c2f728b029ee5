// The chart's options dialog: see plotoption.h.
#include "plugins/Report/views/plotoption.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>

namespace {

// Lays out two rotation sliders and a grid check box, and holds no chart logic: Plot connects to
// the public controls and applies their changes. The starting values must match the state Plot
// sets up itself, because they are set before Plot connects and so reach no slot.
QSlider* makeSlider(QWidget* parent, const char* name, int min, int max, int value) {
  auto* s = new QSlider(Qt::Horizontal, parent);
  s->setObjectName(QLatin1String(name));
  s->setRange(min, max);
  s->setValue(value);
  s->setTickPosition(QSlider::NoTicks);
  s->setTickInterval(0);
  return s;
}

}  // namespace

PlotOption::PlotOption(QWidget* parent) : QDialog(parent) {
  if (objectName().isEmpty())
    setObjectName(QStringLiteral("PlotOption"));
  resize(280, 152);
  setWindowTitle(tr("Chart settings"));
  setWindowModality(Qt::WindowModal);
  auto* outer = new QGridLayout(this);
  outer->setObjectName(QStringLiteral("gridLayout_2"));
  auto* rotation = new QGroupBox(tr("Label rotation angle"), this);
  rotation->setObjectName(QStringLiteral("groupBox"));
  auto* inner = new QGridLayout(rotation);
  inner->setObjectName(QStringLiteral("gridLayout"));
  auto* labelX = new QLabel(QStringLiteral("X"), rotation);
  labelX->setObjectName(QStringLiteral("label"));
  auto* labelY = new QLabel(QStringLiteral("Y"), rotation);
  labelY->setObjectName(QStringLiteral("label_2"));
  // 90 and 0 mirror the starting rotationX and rotationY of Plot; a different value here would
  // show an angle the chart does not have.
  SliderX = makeSlider(rotation, "SliderX", 30, 90, 90);
  SliderY = makeSlider(rotation, "SliderY", 0, 90, 0);
  inner->addWidget(labelX, 0, 0);
  inner->addWidget(SliderX, 0, 1);
  inner->addWidget(labelY, 1, 0);
  inner->addWidget(SliderY, 1, 1);
  auto* grid = new QGroupBox(tr("Grid"), this);
  grid->setObjectName(QStringLiteral("groupBox_2"));
  // The group has no layout, so the box is placed by hand: it ends at 20 + 21 = 41 px, within this
  // least height.
  grid->setMinimumHeight(50);
  checkGrid = new QCheckBox(tr("Show grid"), grid);
  checkGrid->setObjectName(QStringLiteral("checkGrid"));
  checkGrid->setGeometry(10, 20, 161, 21);
  // Agrees with the setGrid(true) in Plot's constructor. Plot listens to clicked, which setChecked
  // does not emit.
  checkGrid->setChecked(true);
  outer->addWidget(rotation, 0, 0);
  outer->addWidget(grid, 1, 0);
}

PlotOption::~PlotOption() = default;
