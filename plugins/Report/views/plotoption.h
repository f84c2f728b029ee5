// The chart's options dialog: label rotation of both axes and the grid; every change applies at once.
#pragma once

#include <QDialog>

class QCheckBox;
class QSlider;

class PlotOption : public QDialog {
  Q_OBJECT
 public:
  explicit PlotOption(QWidget* parent = nullptr);
  ~PlotOption() override;

  QSlider* SliderX;
  QSlider* SliderY;
  QCheckBox* checkGrid;
};
