// Parameters of the accident report 21: the accident place picked on the map and the zone radius
// around it (metres), drawn on the map as a marker and a circle in the report's map region.
#pragma once

#include <QPointer>
#include <QVector>
#include <QWidget>

class KernelInterface;
class MapInterface;
class Notifyer;
class QMouseEvent;
class QSpinBox;
class QToolButton;
namespace MapQt {
class DinamicMapModel;
class MapCar;
class MapLayer;
class MapObject;
class MapPolygon;
class MapRegion;
}  // namespace MapQt

class wdtreport21class : public QWidget {
  Q_OBJECT
 public:
  explicit wdtreport21class(QWidget* parent = nullptr);
  ~wdtreport21class() override;
  static wdtreport21class* Instance(QWidget* parent = nullptr);

  // The picked place in 1e-7 degree; 0 until one is picked. Read by the request of report 21.
  int x = 0;
  int y = 0;

  // Written by the shell before each SetMapModel.
  void setKernelInterface(KernelInterface* kernel);
  void SetMapModel(MapQt::DinamicMapModel* model, int mapIndex);
  // Metres; 0 for a text that is no number.
  double getRadius() const;
  QToolButton* pickButton() const;
  QSpinBox* radiusBox() const;
  // The 17 vertices (the last repeats the first) of a circle of radius metres around (x, y).
  static QVector<QPoint> circlePoints(int x, int y, double radius);
  // Hides the marker and the circle (the place stays); a new pick or radius draws them again.
  void clearMark();

 public slots:
  void OnMapMouseDown(int x, int y, QMouseEvent* me);
  void clikedLine();

 private:
  void ensureInModel();

  KernelInterface* m_kernel = nullptr;
  MapInterface* m_map = nullptr;
  MapQt::MapCar* m_marker = nullptr;
  Notifyer* m_notifyer = nullptr;
  MapQt::DinamicMapModel* m_model = nullptr;
  int m_mapIndex = 0;
  MapQt::MapRegion* m_region = nullptr;
  MapQt::MapLayer* m_layer = nullptr;
  MapQt::MapObject* m_object = nullptr;
  MapQt::MapPolygon* m_circle = nullptr;
  QSpinBox* m_radius;
  QToolButton* m_pick;
  static QPointer<wdtreport21class> _instance;
};
