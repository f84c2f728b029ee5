// Parameters of the route reports 31 and 33: the button that asks for the route tree.
#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;

class WdtReport31Class : public QWidget {
  Q_OBJECT
 public:
  explicit WdtReport31Class(QWidget* parent = nullptr);
  ~WdtReport31Class() override;
  static WdtReport31Class* Instance(QWidget* parent = nullptr);

  // The shell connects its clicked() to the route tree request.
  QPushButton* routesButton;

 private:
  static QPointer<WdtReport31Class> _instance;
};
